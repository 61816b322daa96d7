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

// Nanoseconds as microseconds with one decimal: 1500 gives "1.5 us".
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

// A gap of a single frame is shown as one number, so 5 and 5 give "5" while 5 and 7 give "5 to 7".
std::string Span(int64_t first, int64_t last) {
    return first == last ? std::to_string(first)
                         : std::to_string(first) + " to " + std::to_string(last);
}

void Say(HostLog& log, const std::string& text) {
    log.Host(text);
    std::fprintf(stderr, "orrindale-host: %s\n", text.c_str());
}

// The first few of a list of frame numbers, and how many more.
std::string Named(const std::vector<int64_t>& frames) {
    std::string text;
    for (std::size_t i = 0; i < frames.size() && i < kExamplesNamed; ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(frames[i]);
    }
    if (frames.size() > kExamplesNamed) {
        text += " and " + std::to_string(frames.size() - kExamplesNamed) + " more";
    }
    return text;
}

// The record's fields that the shaping limits hold, channel by channel: each rate in radians
// and in degrees, each acceleration.
struct HeldChannel {
    const char* fields[2];  // the second null for an acceleration
    uint8_t limit;          // HeldLimit
};
constexpr HeldChannel kHeldChannels[] = {
    {{"yaw_rate", "yaw_rate_deg"}, kRateLimitHeld},
    {{"pitch_rate", "pitch_rate_deg"}, kRateLimitHeld},
    {{"roll_rate", "roll_rate_deg"}, kRateLimitHeld},
    {{"accel1", nullptr}, kAccelerationLimitHeld},
    {{"accel2", nullptr}, kAccelerationLimitHeld},
    {{"accel3", nullptr}, kAccelerationLimitHeld},
};
constexpr std::size_t kHeldChannelCount = sizeof kHeldChannels / sizeof kHeldChannels[0];

// A record as the recorder writes it, from "state" on: running or idle.
bool Running(const std::vector<std::string>* record) {
    return record != nullptr && !record->empty() && (*record)[0] == "0";
}

// What the replay knows of the limits' holds. A hold is what a channel's last running record
// sent (a held value is sent as it is held), 0 once the plug-in reset; the engine's may differ
// from the replay's after a run of dropped frames whose records took it, until a record that
// both send alike takes it again or a reset that both meet starts it from 0. A channel whose hold
// may differ is open; a record that differs from the captured one only where the replay sent its
// own hold of an open channel depends on a hold taken in dropped frames.
class Holds {
public:
    Holds() {
        for (std::size_t c = 0; c < kHeldChannelCount; ++c) {
            for (std::size_t f = 0; f < 2; ++f) {
                const char* name = kHeldChannels[c].fields[f];
                field_[c][f] = name == nullptr ? kNone
                                               : recording::ColumnIndex(name) - kFirstRecordColumn;
                held_[c][f] = "0";
            }
        }
    }

    // Before each played row's record: a catch-up row after dropped frames that took holds
    // opens their channels; a row without a player in a vehicle starts the replay's holds from
    // 0, and when it is no catch-up row the engine's too.
    void Played(const Frame& row) {
        for (std::size_t c = 0; c < kHeldChannelCount; ++c) {
            if ((row.heldInDropped & kHeldChannels[c].limit) != 0) open_[c] = true;
        }
        if (row.playerResult == 0 && row.vehicleResult == 0) return;
        reset_ = true;
        if (row.catchUp == 0) std::fill(std::begin(open_), std::end(open_), false);
    }

    // Whether two running records that differ do so only in open channels, where the replay sent
    // its own hold.
    bool OnlyHeld(const std::vector<std::string>& captured,
                  const std::vector<std::string>& replayed) const {
        for (std::size_t i = 0; i < replayed.size() && i < captured.size(); ++i) {
            if (replayed[i] == captured[i]) continue;
            std::size_t c = 0;
            while (c < kHeldChannelCount && field_[c][0] != i && field_[c][1] != i) ++c;
            if (c == kHeldChannelCount || !open_[c]) return false;
            for (std::size_t f = 0; f < 2; ++f) {
                if (field_[c][f] == kNone) continue;
                const std::string& hold = reset_ ? kZero : held_[c][f];
                if (replayed.at(field_[c][f]) != hold) return false;
            }
        }
        return true;
    }

    // After a compared frame: what its records took.
    void Took(const std::vector<std::string>* captured, const std::vector<std::string>* replayed) {
        if (!Running(replayed)) return;
        for (std::size_t c = 0; c < kHeldChannelCount; ++c) {
            bool alike = Running(captured);
            for (std::size_t f = 0; f < 2; ++f) {
                if (field_[c][f] == kNone) continue;
                held_[c][f] = replayed->at(field_[c][f]);
                alike = alike && captured->at(field_[c][f]) == held_[c][f];
            }
            if (alike) open_[c] = false;
        }
        reset_ = false;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    const std::string kZero = "0";
    std::size_t field_[kHeldChannelCount][2];
    std::string held_[kHeldChannelCount][2];  // the replay's, as its records wrote them
    bool open_[kHeldChannelCount] = {};
    bool reset_ = false;  // the replay's holds start from 0 at its next running record
};

}  // namespace

// The rank is rounded up and then turned into an index. For 10 values, p = 50 gives rank 5 and
// index 4, and p = 99 gives 9.9, rounded up to 10, so index 9, the largest. The vector is left
// sorted, which Times uses to read the maximum.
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
        out << Records(played, sent);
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

// Compared up to the first gap in the frame numbers that no catch-up rows bridge: from there on
// the plug-in in the engine took its differences against frames the replay never had. Across a
// gap that they bridge, every frame is compared, but for those whose records depend on a hold
// taken in the dropped frames, which are named.
std::string CaptureReplay::Records(std::size_t played, const SentRecords& sent) const {
    const std::vector<Frame>& frames = scenario_.frames;
    long compared = 0, same = 0;
    std::vector<int64_t> held;
    std::string first;
    Holds holds;
    int64_t previous = -1;  // the last compared row's frame
    bool caughtUp = false;  // catch-up rows since it
    std::size_t k = 0;
    for (; k < played; ++k) {
        const Frame& frame = frames[k];
        holds.Played(frame);
        if (frame.catchUp != 0) {
            caughtUp = true;
            continue;
        }
        if (frame.frame != previous + 1 && !caughtUp) break;
        previous = frame.frame;
        caughtUp = false;
        const std::vector<std::vector<std::string>>& replayed = sent[k];
        if (frame.sent == 0 && replayed.empty()) continue;
        const std::vector<std::string>* captured = frame.sent != 0 ? &frame.sentFields : nullptr;
        const std::vector<std::string>* own = replayed.size() == 1 ? &replayed[0] : nullptr;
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
            ++compared;
            ++same;
        } else if (Running(captured) && Running(own) && holds.OnlyHeld(*captured, *own)) {
            held.push_back(frame.frame);
        } else {
            ++compared;
            if (first.empty()) first = difference;
        }
        holds.Took(captured, own);
    }
    std::string text = "  records as captured: " + std::to_string(same) + " of " + std::to_string(compared);
    if (!first.empty()) text += "; the first to differ: " + first;
    if (k < played) {
        text += previous < 0 ? "; none compared, the capture dropped the frames before frame " +
                                   std::to_string(frames[0].frame)
                             : "; compared up to frame " + std::to_string(previous) +
                                   ", where the capture dropped frames";
    }
    text += "\n";
    if (!held.empty()) {
        text += "  held from drops   " + Frames(static_cast<int64_t>(held.size())) +
                " sent what a limit held in dropped frames, not compared: " + Named(held) + "\n";
    }
    return text;
}

// The gaps in the frame numbers, what the end line counts beyond the last row, and the catch-up
// rows played in the gaps' place.
std::string CaptureReplay::Dropped(std::size_t played) const {
    const std::vector<Frame>& frames = scenario_.frames;
    int64_t total = 0, previous = -1;
    long gaps = 0, catchUps = 0;
    std::string named;
    for (std::size_t k = 0; k < played; ++k) {
        if (frames[k].catchUp != 0) {
            ++catchUps;
            continue;
        }
        const int64_t expected = previous + 1;
        previous = frames[k].frame;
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
    if (catchUps != 0) {
        text += "; " + std::to_string(catchUps) + " catch-up " + (catchUps == 1 ? "frame" : "frames") +
                " played in their place, not compared";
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
        // The engine timed the frames a catch-up row stands for, not the row.
        if (frame.catchUp != 0) continue;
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
