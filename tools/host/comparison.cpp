/*
 * Reads the recorder CSVs of two runs side by side, counts where they differ, and lays the counts
 * out as a text table or as CSV. CompareRuns opens a Records reader on each file and merges the
 * two by frame number. Each reader tallies the full-width rows it takes in into the shared
 * Comparison under its run's index, while CompareFrame counts the frames whose text differs.
 * ComparisonCells turns the counts into cells for both FormatComparison and ComparisonCsv.
 * CompareRuns does not set held, the settings or the folder, so the caller has to fill them.
 */
#include "tools/host/comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "tools/host/os.h"
#include "tools/host/summary.h"
#include "tools/motion-recorder/recording.h"

namespace host {

// A channel's position here is also its index in Comparison::channels and its row in the table.
// The column names are looked up with recording::ColumnIndex, so they must match the recorder's.
const ComparedChannel kComparedChannel[kComparedChannels] = {
    {"yaw_rate_deg", "yaw rate deg/s", "%.0f", kRateCapDegrees},
    {"pitch_rate_deg", "pitch rate deg/s", "%.0f", kRateCapDegrees},
    {"roll_rate_deg", "roll rate deg/s", "%.0f", kRateCapDegrees},
    {"accel1", "accel1 X m/s^2", "%.1f", kAccelerationCap},
    {"accel2", "accel2 Z m/s^2", "%.1f", kAccelerationCap},
    {"accel3", "accel3 Y m/s^2", "%.1f", kAccelerationCap},
};

namespace {

using Row = std::vector<std::string>;

// The records of one run, a frame at a time; every record read is tallied into its channels.
class Records {
public:
    Records(const std::filesystem::path& file, std::size_t run, Comparison& comparison)
        : file_(file), in_(file, std::ios::binary), run_(run), comparison_(comparison) {
        for (std::size_t c = 0; c < kComparedChannels; ++c) {
            columns_[c] = recording::ColumnIndex(kComparedChannel[c].column);
        }
    }

    // Has to run before NextFrame: it consumes the header and reads the first record ahead into
    // next_. A file that could not be opened fails here too, as getline then yields nothing.
    bool Open(std::string& error) {
        std::string header, line;
        for (std::size_t i = 0; i < recording::kColumnCount; ++i) {
            header += (i == 0 ? "" : ",") + std::string(recording::kColumns[i]);
        }
        if (!std::getline(in_, line) || line != header) {
            error = Utf8FromPath(file_) + " does not start with the recorder's header";
            return false;
        }
        pending_ = Read(next_);
        return true;
    }

    // The records of the next frame (a record sent outside a frame has no place to be compared
    // in, and is only tallied); false after the last.
    bool NextFrame(long long& frame, std::vector<Row>& rows) {
        rows.clear();
        while (pending_ && next_[0].empty()) pending_ = Read(next_);
        if (!pending_) return false;
        frame = std::strtoll(next_[0].c_str(), nullptr, 10);
        do {
            // The end of a frame shows only in the record after it, so one record is held back:
            // with frames 7, 7, 8 the call returns two rows and keeps 8 in next_. next_ is moved
            // from here until Read refills it, and holds a usable record only while pending_ is
            // true, which is why pending_ is tested first.
            rows.push_back(std::move(next_));
            pending_ = Read(next_);
        } while (pending_ && !next_[0].empty() && std::strtoll(next_[0].c_str(), nullptr, 10) == frame);
        return true;
    }

private:
    bool Read(Row& row) {
        std::string line;
        while (std::getline(in_, line)) {
            row = recording::SplitRow(line);
            // A row with another number of columns, such as a last line cut short, is passed over:
            // neither tallied nor compared.
            if (row.size() != recording::kColumnCount) continue;
            for (std::size_t c = 0; c < kComparedChannels; ++c) {
                Comparison::Channel& channel = comparison_.channels[c];
                const double value = std::strtod(row[columns_[c]].c_str(), nullptr);
                // Written as a negation so that a NaN, for which every comparison is false, counts
                // as past the cap. With a cap of 10, a value of -10 is within it and -10.5 is past
                // it.
                if (!(std::fabs(value) <= kComparedChannel[c].cap)) ++channel.over[run_];
                // std::max would silently keep the old largest when handed a NaN, so the NaN is
                // remembered in a flag of its own.
                if (std::isnan(value)) {
                    channel.notANumber[run_] = true;
                } else {
                    channel.largest[run_] = std::max(channel.largest[run_], std::fabs(value));
                }
            }
            return true;
        }
        return false;
    }

    std::filesystem::path file_;
    std::ifstream in_;
    std::size_t run_;
    Comparison& comparison_;
    std::size_t columns_[kComparedChannels];
    bool pending_ = false;
    Row next_;
};

// One frame's records of both runs, compared as text from "state" on (the clock is the same);
// true when they differ.
bool CompareFrame(const std::vector<Row>& a, const std::vector<Row>& b, Comparison& comparison) {
    using recording::kFirstRecordColumn;
    ++comparison.frames;
    // Unequal record counts mark every channel as differing and skip the loop below, which would
    // otherwise index past the end of b.
    bool differs = a.size() != b.size();
    bool channelDiffers[kComparedChannels];
    std::fill(std::begin(channelDiffers), std::end(channelDiffers), differs);
    for (std::size_t r = 0; r < a.size() && !differs; ++r) {
        // The fields are compared as text, not as numbers: "1.0" and "1.00" differ.
        differs = !std::equal(a[r].begin() + kFirstRecordColumn, a[r].end(),
                              b[r].begin() + kFirstRecordColumn);
        for (std::size_t c = 0; c < kComparedChannels; ++c) {
            const std::size_t column = recording::ColumnIndex(kComparedChannel[c].column);
            if (a[r][column] != b[r][column]) channelDiffers[c] = true;
        }
    }
    if (differs) ++comparison.differ;
    for (std::size_t c = 0; c < kComparedChannels; ++c) {
        if (channelDiffers[c]) ++comparison.channels[c].differ;
    }
    return differs;
}

std::string Frames(long count) { return std::to_string(count) + (count == 1 ? " frame" : " frames"); }

}  // namespace

bool CompareRuns(const std::filesystem::path& a, const std::filesystem::path& b,
                 Comparison& comparison, std::string& error,
                 const std::function<void(long long)>& differs) {
    Records runA(a, 0, comparison), runB(b, 1, comparison);
    if (!runA.Open(error) || !runB.Open(error)) return false;
    long long frameA = 0, frameB = 0;
    std::vector<Row> rowsA, rowsB;
    const std::vector<Row> none;
    bool moreA = runA.NextFrame(frameA, rowsA), moreB = runB.NextFrame(frameB, rowsB);
    while (moreA || moreB) {
        // A merge that relies on ascending frame numbers in both files. With A at 10, 12 and B at
        // 10, 11, frame 10 is compared as a pair, then B's 11 and A's 12 each against no records,
        // which makes them differ in every channel.
        if (moreA && moreB && frameA == frameB) {
            if (CompareFrame(rowsA, rowsB, comparison) && differs) differs(frameA);
            moreA = runA.NextFrame(frameA, rowsA);
            moreB = runB.NextFrame(frameB, rowsB);
        } else if (moreA && (!moreB || frameA < frameB)) {
            CompareFrame(rowsA, none, comparison);
            if (differs) differs(frameA);
            moreA = runA.NextFrame(frameA, rowsA);
        } else {
            CompareFrame(none, rowsB, comparison);
            if (differs) differs(frameB);
            moreB = runB.NextFrame(frameB, rowsB);
        }
    }
    return true;
}

std::vector<std::vector<std::string>> ComparisonCells(const Comparison& c) {
    std::vector<std::vector<std::string>> cells = {
        {"channel", "largest A", "largest B", "past caps A", "past caps B", "held by limit A",
         "held by limit B", "frames differ"}};
    for (std::size_t i = 0; i < kComparedChannels; ++i) {
        const ComparedChannel& channel = kComparedChannel[i];
        const Comparison::Channel& counts = c.channels[i];
        const auto largest = [&](std::size_t run) {
            return counts.notANumber[run] ? std::string("nan") : Number(channel.format, counts.largest[run]);
        };
        cells.push_back({channel.label, largest(0), largest(1), std::to_string(counts.over[0]),
                         std::to_string(counts.over[1]), std::to_string(counts.held[0]),
                         std::to_string(counts.held[1]), std::to_string(counts.differ)});
    }
    return cells;
}

std::string FormatComparison(const Comparison& c) {
    std::ostringstream out;
    out << "Compared with run B, in " << c.folderB << ":\n";
    out << "  run A             " << c.settingsA << "\n";
    out << "  run B             " << c.settingsB << "\n";
    // A failed run B has no counts worth showing, so the table and the closing line are left out.
    if (!c.failedB.empty()) {
        out << "  run B failed      " << c.failedB << "\n";
        return out.str();
    }
    // The channel's name to the left, every number to the right of its column.
    constexpr int kWidths[] = {16, 11, 11, 11, 11, 15, 15, 13};
    for (const std::vector<std::string>& row : ComparisonCells(c)) {
        char cell[64];
        out << " ";
        for (std::size_t i = 0; i < row.size(); ++i) {
            std::snprintf(cell, sizeof cell, i == 0 ? " %-*s" : " | %*s", kWidths[i], row[i].c_str());
            out << cell;
        }
        out << "\n";
    }
    out << "  records differ    " << Frames(c.differ) << " of " << c.frames << "\n";
    return out.str();
}

std::string ComparisonCsv(const Comparison& c) {
    std::string text;
    for (const std::vector<std::string>& row : ComparisonCells(c)) {
        // Cells are joined without quoting, so no label, heading or formatted number may contain a
        // comma, a quote or a line break.
        for (std::size_t i = 0; i < row.size(); ++i) text += (i == 0 ? "" : ",") + row[i];
        text += "\n";
    }
    return text;
}

}  // namespace host
