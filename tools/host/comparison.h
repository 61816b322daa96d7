// Run A and run B of --compare side by side, channel by channel: for the three rates and the
// three accelerations that the seat is sent, each run's largest magnitude, its frames past the
// caps and those its limit held, and the frames in which the two runs sent that channel
// differently; and the frames whose records differ at all. Read from the two recorder CSVs a frame at a time.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace host {

struct ComparedChannel {
    const char* column;  // of recording::kColumns
    const char* label;
    const char* format;  // of its numbers
    double cap;          // the cap that motion software commonly applies
};
constexpr std::size_t kComparedChannels = 6;
extern const ComparedChannel kComparedChannel[kComparedChannels];

struct Comparison {
    std::string settingsA, settingsB;  // each run's settings, described (RunSettings::Describe)
    std::string folderB;               // where run B's files are
    // Why run B has no results; empty when it played. The table is then left out.
    std::string failedB;
    struct Channel {
        double largest[2] = {0.0, 0.0};  // the largest magnitude, of runs A and B
        bool notANumber[2] = {false, false};
        long over[2] = {0, 0};  // frames past the caps, a value that is not a number included
        // Frames whose value the run's own limit held (each run's Summary::heldByLimit).
        long held[2] = {0, 0};
        long differ = 0;        // frames in which the runs sent the channel differently
    } channels[kComparedChannels];
    long frames = 0;  // frames in which either run sent a record
    long differ = 0;  // ... and whose records differ, field by field
};

// Reads run A's records (a) and run B's (b), recorder CSVs, into comparison. A frame in which
// one run sent a record and the other none, or another number of them, differs in every channel.
// False, with the reason, when a file does not start with the recorder's header. differs, when
// given, is told each frame whose records differ, in their order.
bool CompareRuns(const std::filesystem::path& a, const std::filesystem::path& b,
                 Comparison& comparison, std::string& error,
                 const std::function<void(long long)>& differs = {});

// The table as data: its head, then a row per channel, each cell the text the summary shows.
std::vector<std::vector<std::string>> ComparisonCells(const Comparison& comparison);

// The summary's lines: what each run played with, then the table, or why run B failed.
std::string FormatComparison(const Comparison& comparison);

// The table as comparison.csv, which the report reads: ComparisonCells, a line each.
std::string ComparisonCsv(const Comparison& comparison);

}  // namespace host
