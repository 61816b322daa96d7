#include "tools/host/replay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/host/capture_settings.h"
#include "tools/host/host_log.h"
#include "tools/host/outputs.h"
#include "tools/host/summary.h"
#include "tools/motion-recorder/recording.h"

namespace host {
namespace {

// The record's fields start after the recorder's frame and time.
constexpr std::size_t kFirstRecordColumn = 2;

std::string Micros(int64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f us", static_cast<double>(ns) / 1000.0);
    return text;
}

std::string Clock(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

std::string Frames(int64_t count) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

std::string Span(int64_t first, int64_t last) {
    return first == last ? std::to_string(first)
                         : std::to_string(first) + " to " + std::to_string(last);
}

void Say(HostLog& log, const std::string& text) {
    log.Host(text);
    std::fprintf(stderr, "orrindale-host: %s\n", text.c_str());
}

}  // namespace

int64_t Percentile(std::vector<int64_t>& values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(p / 100.0 * static_cast<double>(values.size()));
    const std::size_t index = rank < 1.0 ? 0 : static_cast<std::size_t>(rank) - 1;
    return values[std::min(index, values.size() - 1)];
}

void CaptureReplay::Announce(const std::filesystem::path& settingsFile, const std::string& whose,
                             HostLog& log) {
    const ScenarioNotes& notes = scenario_.notes;
    if (!notes.cutLine.empty()) {
        Say(log, "warning: " + notes.cutLine + ": the last line has no line feed (" +
                     notes.cutReason + "): it is cut short and ignored");
    }
    if (notes.settings.empty()) return;
    const std::string difference = SettingsDifference(notes.settings, settingsFile, whose);
    settingsDiffer_ = !difference.empty();
    if (settingsDiffer_) Say(log, difference);
}

bool CaptureReplay::Report(std::size_t played, const std::filesystem::path& telemetry,
                           RunOutputs& outputs, std::string& lines, std::string& error,
                           bool records, bool times) const {
    const ScenarioNotes& notes = scenario_.notes;
    std::ostringstream out;
    if (notes.capture || !notes.plugin.empty()) {
        out << "  capture           " << (notes.plugin.empty() ? "of an unnamed plug-in" : notes.plugin);
        if (!notes.started.empty()) out << ", started " << notes.started;
        if (notes.ended) {
            out << "; ended: " << notes.endedWritten << " frames written, " << notes.endedDropped
                << " dropped";
        } else {
            out << "; no end line: the host did not shut the plug-in down";
        }
        out << "\n";
    }
    if (!notes.stopped.empty()) out << "  capture stopped   " << notes.stopped << "\n";
    if (!notes.cutLine.empty()) {
        out << "  cut last line     " << notes.cutLine << " ignored (" << notes.cutReason << ")\n";
    }
    if (settingsDiffer_) out << "  settings          not those of the capture (see host.log)\n";
    if (notes.records && records) {
        std::ifstream in(telemetry, std::ios::binary);
        std::string line;
        if (!std::getline(in, line)) {
            error = "cannot read " + telemetry.string();
            return false;
        }
        SentRecords sent(played);
        while (std::getline(in, line)) {
            std::vector<std::string> row = recording::SplitRow(line);
            if (row.size() != recording::kColumnCount || row[0].empty()) continue;
            const std::size_t frame = std::strtoull(row[0].c_str(), nullptr, 10);
            if (frame >= played) continue;
            row.erase(row.begin(), row.begin() + kFirstRecordColumn);
            sent[frame].push_back(std::move(row));
        }
        out << "  records as captured: " << Records(played, sent) << "\n";
    }
    if (records && (notes.records || notes.times)) out << Dropped(played);
    if (notes.times && times) {
        const std::string timed = Times(played, outputs, error);
        if (!error.empty()) return false;
        out << timed;
    }
    lines = out.str();
    return true;
}

// Compared up to the first frame the capture dropped: from there on the plug-in in the engine
// took its differences against frames the replay never had.
std::string CaptureReplay::Records(std::size_t played, const SentRecords& sent) const {
    const std::vector<Frame>& frames = scenario_.frames;
    long compared = 0, same = 0;
    std::string first;
    std::size_t k = 0;
    for (; k < played; ++k) {
        const Frame& frame = frames[k];
        const int64_t expected = k == 0 ? 0 : frames[k - 1].frame + 1;
        if (frame.frame != expected) break;
        const std::vector<std::vector<std::string>>& replayed = sent[k];
        if (frame.sent == 0 && replayed.empty()) continue;
        ++compared;
        std::string difference;
        const std::string where = "frame " + std::to_string(frame.frame);
        if (replayed.size() > 1) {
            difference = where + ": the replay sent " + std::to_string(replayed.size()) + " records";
        } else if (frame.sent == 0) {
            difference = where + ": the replay sent a record, the capture has none";
        } else if (replayed.empty()) {
            difference = where + ": the replay sent no record, the capture has one";
        } else {
            for (std::size_t i = 0; i < replayed[0].size() && difference.empty(); ++i) {
                if (replayed[0][i] == frame.sentFields[i]) continue;
                difference = where + ", " + recording::kColumns[kFirstRecordColumn + i] +
                             ": captured " + frame.sentFields[i] + ", replayed " + replayed[0][i];
            }
        }
        if (difference.empty()) {
            ++same;
        } else if (first.empty()) {
            first = difference;
        }
    }
    std::string text = std::to_string(same) + " of " + std::to_string(compared);
    if (!first.empty()) text += "; the first to differ: " + first;
    if (k < played) {
        text += k == 0 ? "; none compared, the capture dropped the frames before frame " +
                             std::to_string(frames[0].frame)
                       : "; compared up to frame " + std::to_string(frames[k - 1].frame) +
                             ", where the capture dropped frames";
    }
    return text;
}

// The gaps in the frame numbers, and what the end line counts beyond the last row.
std::string CaptureReplay::Dropped(std::size_t played) const {
    const std::vector<Frame>& frames = scenario_.frames;
    int64_t total = 0;
    long gaps = 0;
    std::string named;
    for (std::size_t k = 0; k < played; ++k) {
        const int64_t expected = k == 0 ? 0 : frames[k - 1].frame + 1;
        if (frames[k].frame == expected) continue;
        total += frames[k].frame - expected;
        if (++gaps <= static_cast<long>(kExamplesNamed)) {
            named += (named.empty() ? "" : ", ") + Span(expected, frames[k].frame - 1);
        }
    }
    const ScenarioNotes& notes = scenario_.notes;
    int64_t after = 0;
    if (played == frames.size() && notes.ended && notes.endedDropped > total) {
        after = notes.endedDropped - total;
    }
    if (total == 0 && after == 0) return {};
    std::string text = "  capture dropped   " + Frames(total + after);
    if (gaps != 0) {
        text += ": " + named;
        if (gaps > static_cast<long>(kExamplesNamed)) {
            text += " and " + std::to_string(gaps - static_cast<long>(kExamplesNamed)) +
                    " more gaps";
        }
    }
    if (after != 0) {
        text += gaps != 0 ? "; " + std::to_string(after) + " after the last row" : " after the last row";
    }
    return text + "\n";
}

// The plug-in's frame and the library's send as the engine timed them, never compared.
std::string CaptureReplay::Times(std::size_t played, RunOutputs& outputs,
                                 std::string& error) const {
    const std::filesystem::path file = outputs.Extra(kSendTimesFile);
    std::ofstream csv(file, std::ios::binary);
    csv << "frame,time,frame_ns,send_ns\n";
    std::vector<int64_t> frameNs, sendNs;
    std::vector<std::string> slow;
    long slowCount = 0;
    double clock = 0.0;
    for (std::size_t k = 0; k < played; ++k) {
        const Frame& frame = scenario_.frames[k];
        clock += static_cast<double>(frame.dt);
        csv << frame.frame << ',' << Clock(clock) << ',' << frame.frameNs << ',';
        if (frame.sendNs >= 0) csv << frame.sendNs;
        csv << '\n';
        frameNs.push_back(frame.frameNs);
        if (frame.sendNs < 0) continue;
        sendNs.push_back(frame.sendNs);
        if (frame.sendNs <= kSlowSendNs) continue;
        if (++slowCount <= static_cast<long>(kExamplesNamed)) {
            char ms[32];
            std::snprintf(ms, sizeof ms, "%.3f ms", static_cast<double>(frame.sendNs) / 1e6);
            slow.push_back("frame " + std::to_string(frame.frame) + " (t " + Clock(clock) +
                           " s): " + ms);
        }
    }
    if (!csv) {
        error = "cannot write " + file.string();
        return {};
    }
    std::ostringstream out;
    auto stats = [&out](const char* title, std::vector<int64_t>& values, const char* what) {
        out << title;
        if (values.empty()) {
            out << "none timed\n";
            return;
        }
        const std::size_t count = values.size();
        const int64_t median = Percentile(values, 50.0);
        const int64_t p99 = Percentile(values, 99.0);
        out << "median " << Micros(median) << ", 99th percentile " << Micros(p99) << ", max "
            << Micros(values.back()) << " (" << count << " " << what << ")\n";
    };
    stats("  plug-in frame     ", frameNs, frameNs.size() == 1 ? "frame" : "frames");
    stats("  library send      ", sendNs, sendNs.size() == 1 ? "send" : "sends");
    out << "  sends over 1 ms   " << Frames(slowCount) << "\n";
    for (const std::string& example : slow) out << "      " << example << "\n";
    if (slowCount > static_cast<long>(slow.size())) {
        out << "      ... and " << slowCount - static_cast<long>(slow.size()) << " more\n";
    }
    return out.str();
}

}  // namespace host
