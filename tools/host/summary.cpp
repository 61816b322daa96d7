/*
 * Gathers what a run sent and logged into one Summary and prints it as text. RecordTally takes the
 * recorder's rows one at a time, sorts them by state, looks for values past the caps and passes
 * running rows on to the jolt tally. ReadJournal adds the library calls and problems from the
 * journal, and FormatSummary turns the totals into the report. The jolt totals reach the Summary
 * only through Close, so the tally must be closed before the report is made.
 */
#include "tools/host/summary.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/host/spike_cause.h"
#include "tools/motion-recorder/recording.h"

namespace host {
namespace {

// Above the cap, or not a number at all: either way not what a seat should be given.
bool Exceeds(double value, double cap) { return !(std::fabs(value) <= cap); }

// An empty frame field marks a record sent outside any frame, which has no number or time to show.
std::string Where(const std::vector<std::string_view>& row, std::size_t frame, std::size_t time) {
    if (row[frame].empty()) return "outside a frame";
    return "frame " + std::string(row[frame]) + " (t " + std::string(row[time]) + " s)";
}

// A column's place in the recorder's CSV, found by its name once.
struct TallyColumns {
    std::size_t frame = recording::ColumnIndex("frame"), time = recording::ColumnIndex("time");
    std::size_t state = recording::ColumnIndex("state"), mask = recording::ColumnIndex("mask");
    std::size_t rates[3] = {recording::ColumnIndex("yaw_rate_deg"),
                            recording::ColumnIndex("pitch_rate_deg"),
                            recording::ColumnIndex("roll_rate_deg")};
    std::size_t accelerations[3] = {recording::ColumnIndex("accel1"), recording::ColumnIndex("accel2"),
                                    recording::ColumnIndex("accel3")};
};

// A linear search keeps the entries in the order they were first seen, which is the order the
// report prints them in.
void CountCall(Summary& summary, std::string_view entry) {
    ++summary.libraryCalls;
    for (auto& call : summary.calls) {
        if (std::string_view(call.first) == entry) {
            ++call.second;
            return;
        }
    }
    summary.calls.emplace_back(std::string(entry), 1);
}

}  // namespace

// from_chars must use up the whole field to count. Anything else goes to strtod, which also takes
// a leading plus sign or space and turns a number out of range into infinity or a tiny value. An
// empty field gives 0. The copy is needed because strtod wants a terminated string and a view has
// none.
double FieldValue(std::string_view text) {
    double value = 0.0;
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
    if (read.ec == std::errc() && read.ptr == text.data() + text.size()) return value;
    return std::strtod(std::string(text).c_str(), nullptr);
}

// The names are joined with commas and no line feed at the end.
std::string RecorderHeader() {
    std::string header;
    for (std::size_t i = 0; i < recording::kColumnCount; ++i) {
        header += (i == 0 ? "" : ",") + std::string(recording::kColumns[i]);
    }
    return header;
}

bool RecordTally::Open(const std::filesystem::path& spikes, std::string& error) {
    return jolts_.Open(spikes, error);
}

// Hands the finished jolt totals to the Summary; until then its jolts stay as they were.
bool RecordTally::Close(std::string& error) { return jolts_.Close(summary_.jolts, error); }

// The order matters: a row of the wrong width is dropped before any column is read, and a row
// across a hole leaves before the jolt tally and the examples. With played null the values are
// still checked against the caps, but no cause can be told.
void RecordTally::Add(const std::vector<std::string_view>& row, const Frame* played,
                      const Frame* before) {
    Summary& summary = summary_;
    static const TallyColumns kAt;
    const std::size_t frame = kAt.frame, time = kAt.time, state = kAt.state, mask = kAt.mask;
    static const char* const kRates[] = {"yaw_rate_deg", "pitch_rate_deg", "roll_rate_deg"};
    static const char* const kAccelerations[] = {"accel1", "accel2", "accel3"};
    // The record's order is X, Z, Y of the host's frame.
    static const char* const kAccelerationAxes[] = {"X", "Z", "Y"};
    ++summary.rows;
    // Such a row counts as a row and as malformed, but not as a record, since its fields cannot be
    // matched to columns.
    if (row.size() != recording::kColumnCount) {
        ++summary.malformed;
        return;
    }
    ++summary.records;
    // State and mask are compared as text, so another spelling of the same number would not match.
    const bool running = row[state] == "0" && row[mask] == "0x6036";
    if (running) {
        ++summary.running;
    } else if (row[state] == "1" && row[mask] == "0x0002") {
        ++summary.idle;
    } else {
        // Here the width was right, so the row is both a record and malformed, and its values are
        // still checked below.
        ++summary.malformed;
    }
    // ", cause: key" for the summary's example.
    const auto cause = [&](const SpikeCause* found, Motion motion, int component) {
        if (found == nullptr) return std::string();
        return ", " + SpikeCauseText(*found, motion, component) + ": " + SpikeKeyText(*found, motion);
    };
    // The three rates, then the three accelerations, read once.
    double values[6];
    for (int c = 0; c < 3; ++c) {
        values[c] = FieldValue(row[kAt.rates[c]]);
        values[3 + c] = FieldValue(row[kAt.accelerations[c]]);
    }
    // A difference across a hole is against a frame the engine's plug-in had long left: it is
    // counted, not listed.
    if (played != nullptr && (played->afterHole & kTakenAcrossHole) != 0) {
        // One flag for all six values, so the frame is counted once however many of them are past
        // their caps.
        bool any = false;
        for (int c = 0; c < 3; ++c) {
            any = any || Exceeds(values[c], kRateCapDegrees) || Exceeds(values[3 + c], kAccelerationCap);
        }
        if (any) ++summary.acrossHoleFrames;
        return;
    }
    // Idle and malformed rows stay out of the jolt tally, though the cap checks below still see
    // them.
    if (running) {
        jolts_.Add(row, values, played, before);
        if (played != nullptr) {
            // One count for each value, in the order of values: the three rates first, then the
            // three accelerations.
            for (int c = 0; c < 6; ++c) summary.heldByLimit[c] += held_[c] ? 1 : 0;
        }
    }
    // Stays empty until a rate is past the cap, then keeps the first one found. It is both the
    // example's text and the sign that the frame counts, so a frame with two such rates counts
    // once and is named by the first.
    std::string rateNote;
    for (int c = 0; c < 3; ++c) {
        const double value = values[c];
        if (!Exceeds(value, kRateCapDegrees)) continue;
        SpikeCause found;
        if (played != nullptr) found = RateSpikeCause(before, *played, c, value);
        const std::string why = cause(played != nullptr ? &found : nullptr, Motion::Rate, c);
        if (rateNote.empty()) {
            std::string axis = kRates[c];
            // Cuts four letters, so "yaw_rate_deg" is shown as "yaw_rate"; the unit follows the
            // value instead.
            axis.resize(axis.size() - 4);  // the "_deg"
            rateNote = axis + " " + Number("%.0f", value) + " deg/s" + why;
        }
    }
    if (!rateNote.empty()) {
        // Only the examples are capped. The count below goes on, and the report uses the
        // difference to say how many frames were left out.
        if (summary.rateExamples.size() < kExamplesNamed) {
            summary.rateExamples.push_back(Where(row, frame, time) + ": " + rateNote);
        }
        ++summary.rateFrames;
    }
    // Works as the rates do, apart from them: a frame past both caps is counted and named under
    // each.
    std::string accelerationNote;
    for (int c = 0; c < 3; ++c) {
        const double value = values[3 + c];
        if (!Exceeds(value, kAccelerationCap)) continue;
        SpikeCause found;
        // Needs no component, as an acceleration has no angle that could wrap.
        if (played != nullptr) found = AccelerationSpikeCause(before, value);
        const std::string why = cause(played != nullptr ? &found : nullptr, Motion::Acceleration, c);
        if (accelerationNote.empty()) {
            accelerationNote = std::string(kAccelerations[c]) + " (" + kAccelerationAxes[c] + ") " +
                               Number("%.1f", value) + " m/s^2, " +
                               Number("%.1f", value / kStandardGravity) + " g" + why;
        }
    }
    if (!accelerationNote.empty()) {
        if (summary.accelerationExamples.size() < kExamplesNamed) {
            summary.accelerationExamples.push_back(Where(row, frame, time) + ": " + accelerationNote);
        }
        ++summary.accelerationFrames;
    }
}

// Adds to the counts already in the Summary. A journal that cannot be opened yields no lines and
// leaves them unchanged.
void ReadJournal(const std::filesystem::path& journal, Summary& summary) {
    std::ifstream lines(journal);
    std::string line;
    constexpr std::string_view kEntryPoint = "TiltruneMI_";
    while (std::getline(lines, line)) {
        ++summary.journalLines;
        // The entry point: the second field, between the first tab and the next.
        const std::string_view text = line;
        const std::size_t tab = text.find('\t');
        // A line without a tab gives an empty entry, which is counted as a line and nothing more.
        // Otherwise the text after the first tab is cut at the next one, or runs to the end of the
        // line if there is no other.
        std::string_view entry = tab == std::string_view::npos ? std::string_view() : text.substr(tab + 1);
        entry = entry.substr(0, entry.find('\t'));
        // Problem lines are told apart first, so they do not enter the library calls.
        if (entry == recording::kProblem) {
            ++summary.recordProblems;
        } else if (entry.compare(0, kEntryPoint.size(), kEntryPoint) == 0) {
            CountCall(summary, entry);
        }
    }
}

// Reads the Summary without changing it. Lines that apply only to some runs, such as the settings
// file or the holes, are left out when their value is empty or zero.
std::string FormatSummary(const Summary& s) {
    std::ostringstream out;
    char clock[64];
    std::snprintf(clock, sizeof clock, "%.3f", s.seconds);
    out << "Summary of " << s.scenario << ": " << s.frames << (s.frames == 1 ? " frame, " : " frames, ") << clock
        << " s of host time\n";
    if (s.checkedUpTo != 0) {
        out << "  scenario checked  up to frame " << s.checkedUpTo
            << " and its last lines: the rows after it were not read (--frames)\n";
    }
    if (!s.settings.empty()) out << "  settings file     " << s.settings << "\n";
    out << "  records sent      " << s.records << " (running " << s.running << ", idle " << s.idle;
    if (s.malformed != 0) out << ", malformed " << s.malformed;
    out << ")\n";
    for (const std::string& note : s.noRecordNotes) out << "      " << note << "\n";
    out << "  library calls     " << s.libraryCalls;
    for (std::size_t i = 0; i < s.calls.size(); ++i) {
        // Drops the 11 letters of "TiltruneMI_". ReadJournal counts only entries with that prefix,
        // so the cut stays within the name; a shorter name would make substr throw.
        out << (i == 0 ? ": " : ", ") << s.calls[i].first.substr(11) << " " << s.calls[i].second;
    }
    out << "\n";
    out << "  plug-in log       " << s.infos << " info, " << s.warnings
        << (s.warnings == 1 ? " warning, " : " warnings, ") << s.errors
        << (s.errors == 1 ? " error\n" : " errors\n");
    out << "  host problems     " << s.hostProblems << (s.hostProblems != 0 ? " (see host.log)" : "")
        << "\n";
    out << "  record problems   " << s.recordProblems
        << (s.recordProblems != 0 ? " (see library-journal.txt)" : "") << "\n";
    // Prints the full count, then the examples kept, then the rest as a number: 12 frames with 5
    // named end in "... and 7 more".
    auto examples = [&out](const char* title, long count, const std::vector<std::string>& named) {
        out << title << count << (count == 1 ? " frame" : " frames") << "\n";
        for (const std::string& example : named) out << "      " << example << "\n";
        if (count > static_cast<long>(named.size())) {
            out << "      ... and " << count - static_cast<long>(named.size()) << " more\n";
        }
    };
    examples("  rates over 4000 deg/s      ", s.rateFrames, s.rateExamples);
    examples("  accelerations over 3 g     ", s.accelerationFrames, s.accelerationExamples);
    out << FormatJolts(s.jolts);
    if (s.acrossHoleFrames != 0) {
        out << "  across holes               " << s.acrossHoleFrames
            << (s.acrossHoleFrames == 1 ? " frame" : " frames")
            << " past a limit, not listed: taken across a hole in the capture\n";
    }
    return out.str();
}

}  // namespace host
