/*
 * Gathers what a run left behind into counts and examples, and lays them out as text.
 * ReadRecording checks the CSV's header, sorts its rows into running, idle and malformed, notes
 * the rows past the caps, then counts library calls and problems in the journal. FormatSummary
 * only prints a filled Summary; the log counts, host problems, scenario name and times in it are
 * not set by ReadRecording. Both rely on the entry-point prefix that the journal filter tests for.
 */
#include "tools/host/summary.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/motion-recorder/recording.h"

namespace host {
namespace {

// Above the cap, or not a number at all: either way not what a seat should be given.
bool Exceeds(double value, double cap) { return !(std::fabs(value) <= cap); }

// Takes column indices, not values. A row with an empty frame cell was recorded while no frame was
// playing.
std::string Where(const std::vector<std::string>& row, std::size_t frame, std::size_t time) {
    if (row[frame].empty()) return "outside a frame";
    return "frame " + row[frame] + " (t " + row[time] + " s)";
}

// The format must take exactly one double. Output past 63 characters is cut, which "%.0f" can
// reach with a huge value.
std::string Number(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A linear search over a vector rather than a map, so that the entries stay in the order of their
// first call.
void CountCall(Summary& summary, const std::string& entry) {
    ++summary.libraryCalls;
    for (auto& call : summary.calls) {
        if (call.first == entry) {
            ++call.second;
            return;
        }
    }
    summary.calls.emplace_back(entry, 1);
}

}  // namespace

// Adds to the counts already in summary, so it should be given a fresh one. A missing CSV fails
// like a wrong header, at the first getline; a missing journal is no error and just adds no calls
// or problems.
bool ReadRecording(const std::filesystem::path& csv, const std::filesystem::path& journal,
                   Summary& summary, std::string& error) {
    std::ifstream rows(csv);
    std::string line;
    std::string header;
    for (std::size_t i = 0; i < recording::kColumnCount; ++i) {
        header += (i == 0 ? "" : ",") + std::string(recording::kColumns[i]);
    }
    if (!std::getline(rows, line) || line != header) {
        error = csv.string() + " does not start with the recorder's header";
        return false;
    }
    const std::size_t frame = recording::ColumnIndex("frame"), time = recording::ColumnIndex("time");
    const std::size_t state = recording::ColumnIndex("state"), mask = recording::ColumnIndex("mask");
    const char* const kRates[] = {"yaw_rate_deg", "pitch_rate_deg", "roll_rate_deg"};
    const char* const kAccelerations[] = {"accel1", "accel2", "accel3"};
    // The record's order is X, Z, Y of the host's frame.
    const char* const kAccelerationAxes[] = {"X", "Z", "Y"};
    while (std::getline(rows, line)) {
        const std::vector<std::string> row = recording::SplitRow(line);
        // A row of the wrong width is malformed but not a record, and the skip keeps the column
        // indices below within the row.
        if (row.size() != recording::kColumnCount) {
            ++summary.malformed;
            continue;
        }
        ++summary.records;
        // The cells are compared as text, state and mask together. A full-width row that matches
        // neither pair counts as both a record and malformed.
        if (row[state] == "0" && row[mask] == "0x6036") {
            ++summary.running;
        } else if (row[state] == "1" && row[mask] == "0x0002") {
            ++summary.idle;
        } else {
            ++summary.malformed;
        }
        std::string rateNote;
        for (const char* name : kRates) {
            // An empty cell reads as 0 and passes; "nan" and "inf" are parsed as such and are
            // caught by Exceeds.
            const double value = std::strtod(row[recording::ColumnIndex(name)].c_str(), nullptr);
            // Only the first rate past the cap is named, so a row counts once however many of its
            // axes exceed it. A yaw_rate_deg of 4500 gives "yaw_rate 4500 deg/s".
            if (Exceeds(value, kRateCapDegrees) && rateNote.empty()) {
                std::string axis = name;
                axis.resize(axis.size() - 4);  // the "_deg"
                rateNote = axis + " " + Number(value, "%.0f") + " deg/s";
            }
        }
        if (!rateNote.empty()) {
            // The examples stop at kExamplesNamed, the count below does not; FormatSummary prints
            // the difference.
            if (summary.rateExamples.size() < kExamplesNamed) {
                summary.rateExamples.push_back(Where(row, frame, time) + ": " + rateNote);
            }
            ++summary.rateFrames;
        }
        std::string accelerationNote;
        for (std::size_t i = 0; i < 3; ++i) {
            const double value = std::strtod(row[recording::ColumnIndex(kAccelerations[i])].c_str(), nullptr);
            // The sign is ignored in the test but kept in the text: -30 on accel1 gives "accel1
            // (X) -30.0 m/s^2, -3.1 g". Exactly 29.43 still passes.
            if (Exceeds(value, kAccelerationCap) && accelerationNote.empty()) {
                accelerationNote = std::string(kAccelerations[i]) + " (" + kAccelerationAxes[i] +
                                   ") " + Number(value, "%.1f") + " m/s^2, " +
                                   Number(value / 9.81, "%.1f") + " g";
            }
        }
        if (!accelerationNote.empty()) {
            if (summary.accelerationExamples.size() < kExamplesNamed) {
                summary.accelerationExamples.push_back(Where(row, frame, time) + ": " +
                                                       accelerationNote);
            }
            ++summary.accelerationFrames;
        }
    }
    std::ifstream lines(journal);
    while (std::getline(lines, line)) {
        std::stringstream fields(line);
        std::string where, entry;
        // The first field is read only to get past it. A line without a tab leaves entry empty.
        std::getline(fields, where, '\t');
        std::getline(fields, entry, '\t');
        if (entry == recording::kProblem) {
            ++summary.recordProblems;
        } else if (entry.rfind("TiltruneMI_", 0) == 0) {
            CountCall(summary, entry);
        }
    }
    return true;
}

std::string FormatSummary(const Summary& s) {
    std::ostringstream out;
    char clock[64];
    std::snprintf(clock, sizeof clock, "%.3f", s.seconds);
    out << "Summary of " << s.scenario << ": " << s.frames << (s.frames == 1 ? " frame, " : " frames, ") << clock
        << " s of host time\n";
    out << "  records sent      " << s.records << " (running " << s.running << ", idle " << s.idle;
    if (s.malformed != 0) out << ", malformed " << s.malformed;
    out << ")\n";
    for (const std::string& note : s.noRecordNotes) out << "      " << note << "\n";
    out << "  library calls     " << s.libraryCalls;
    for (std::size_t i = 0; i < s.calls.size(); ++i) {
        // Drops the 11 characters of "TiltruneMI_". ReadRecording admits only names with that
        // prefix; substr would throw on a name shorter than it.
        out << (i == 0 ? ": " : ", ") << s.calls[i].first.substr(11) << " " << s.calls[i].second;
    }
    out << "\n";
    out << "  plug-in log       " << s.infos << " info, " << s.warnings << " warnings, " << s.errors
        << " errors\n";
    out << "  host problems     " << s.hostProblems << (s.hostProblems != 0 ? " (see host.log)" : "")
        << "\n";
    out << "  record problems   " << s.recordProblems
        << (s.recordProblems != 0 ? " (see library-journal.txt)" : "") << "\n";
    // With a count of 8 and 5 examples named, the last line reads "... and 3 more".
    auto examples = [&out](const char* title, long count, const std::vector<std::string>& named) {
        out << title << count << (count == 1 ? " frame" : " frames") << "\n";
        for (const std::string& example : named) out << "      " << example << "\n";
        if (count > static_cast<long>(named.size())) {
            out << "      ... and " << count - static_cast<long>(named.size()) << " more\n";
        }
    };
    // The caps are written out in these two titles, so they must change along with kRateCapDegrees
    // and kAccelerationCap.
    examples("  rates over 4000 deg/s      ", s.rateFrames, s.rateExamples);
    examples("  accelerations over 3 g     ", s.accelerationFrames, s.accelerationExamples);
    return out.str();
}

}  // namespace host
