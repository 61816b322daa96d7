/*
 * Tails a CSV that is still being written and turns its newest rows into a window of recent
 * records, then prints that window as text. Window() pulls in the appended bytes through ReadNew,
 * which cuts them into whole lines for Add to parse and queue. It then copies out the records up
 * to the current frame and works out idle runs, marks and scales from that copy. The read offset,
 * the header flag and the unfinished row describe one position in the file and have to change
 * together. At() must give the frame and clock before Window() is asked, because both the trimming
 * and the cut depend on them.
 */
#include "tools/host/scope_feed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tools/host/summary.h"
#include "tools/motion-recorder/recording.h"

namespace host {

// The position in this table is the strip's number everywhere: it indexes values, low, high and
// ScopeMark::strip, so rows can be reordered only as a whole. A cap of 0 turns marking off for the
// last two.
const ScopeStrip kScopeStrips[kScopeStripCount] = {
    {"yaw_rate_deg", "yaw rate", "deg/s", ScopeScale::Symmetric, 1.0, kRateCapDegrees, 1},
    {"pitch_rate_deg", "pitch rate", "deg/s", ScopeScale::Symmetric, 1.0, kRateCapDegrees, 1},
    {"roll_rate_deg", "roll rate", "deg/s", ScopeScale::Symmetric, 1.0, kRateCapDegrees, 1},
    {"accel1", "accel1 X", "m/s2", ScopeScale::Symmetric, 0.1, kAccelerationCap, 2},
    {"accel2", "accel2 Z", "m/s2", ScopeScale::Symmetric, 0.1, kAccelerationCap, 2},
    {"accel3", "accel3 Y", "m/s2", ScopeScale::Symmetric, 0.1, kAccelerationCap, 2},
    {"rpm", "engine", "rpm", ScopeScale::FromZero, 1000.0, 0.0, 0},
    {"surface1", "surface", "class", ScopeScale::Classes, 4.0, 0.0, 0},
};

namespace {

// The comparison is negated so that a NaN, for which every comparison is false, counts as marked.
// A value exactly at the cap is not marked, and a strip without a cap marks nothing, not even a
// NaN.
bool Marked(double value, const ScopeStrip& strip) {
    return strip.cap > 0.0 && !(std::fabs(value) <= strip.cap);
}

}  // namespace

ScopeFeed::ScopeFeed(std::filesystem::path csv, double seconds)
    : csv_(std::move(csv)), seconds_(seconds) {}

// Only stores the position. Records are dropped against it later, in Add and Window.
void ScopeFeed::At(std::size_t frame, double clock) {
    frame_ = frame;
    clock_ = clock;
}

// After this the next line read is taken as a header again and skipped. mostHeld_ is kept, so it
// spans restarts.
void ScopeFeed::Restart() {
    offset_ = 0;
    headerRead_ = false;
    partial_.clear();
    records_.clear();
}

// The new rows, a bounded piece of the file at a time: a scope opened late in a long drive
// keeps only its window of them.
void ScopeFeed::ReadNew() {
    constexpr std::size_t kPiece = 1 << 20;
    // Binary mode keeps offset_ a true byte count to seek to. The carriage returns this may leave
    // in are stripped line by line below.
    std::ifstream in(csv_, std::ios::binary);
    if (!in) return;
    in.seekg(0, std::ios::end);
    // The size is taken once, so rows appended during the loop wait for the next call.
    const std::streamoff size = in.tellg();
    // Shorter than what was read: emptied behind our back. Read it anew.
    if (size < 0 || static_cast<std::uintmax_t>(size) < offset_) Restart();
    std::string chunk;
    while (static_cast<std::uintmax_t>(size) > offset_) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uintmax_t>(kPiece, static_cast<std::uintmax_t>(size) - offset_));
        in.seekg(static_cast<std::streamoff>(offset_));
        chunk.resize(want);
        in.read(&chunk[0], static_cast<std::streamsize>(want));
        // A short read counts only for the bytes that arrived. When none did, offset_ stays put
        // and the next call tries again from there.
        chunk.resize(static_cast<std::size_t>(in.gcount()));
        if (chunk.empty()) return;
        offset_ += chunk.size();
        partial_ += chunk;
        std::size_t start = 0;
        // Only lines closed by a newline are handed on. With "a,b\nc," in the buffer, "a,b" is
        // taken and "c," stays in partial_ until the rest of its row is written.
        for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = partial_.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!headerRead_) {
                headerRead_ = true;
                continue;
            }
            Add(line);
        }
        partial_.erase(0, start);
    }
}

// One row of the recorder's CSV. Rows sent outside a frame (no frame number) have no place on
// the host's clock and are left out, as are rows that are not the recorder's.
void ScopeFeed::Add(const std::string& line) {
    const std::vector<std::string> fields = recording::SplitRow(line);
    if (fields.size() != recording::kColumnCount) return;
    // Static, so these three columns are looked up once rather than for every row.
    static const std::size_t kFrame = recording::ColumnIndex("frame"), kTime = recording::ColumnIndex("time"),
                             kState = recording::ColumnIndex("state");
    if (fields[kFrame].empty()) return;
    ScopeRecord record;
    record.frame = static_cast<std::size_t>(std::strtoull(fields[kFrame].c_str(), nullptr, 10));
    record.time = std::strtod(fields[kTime].c_str(), nullptr);
    record.idle = fields[kState] == "1";
    for (std::size_t s = 0; s < kScopeStripCount; ++s) {
        // strtod gives 0 for a blank or unreadable field, so such a value is plotted as zero,
        // while a written "nan" stays NaN and can be marked.
        record.values[s] = std::strtod(fields[recording::ColumnIndex(kScopeStrips[s].column)].c_str(), nullptr);
    }
    records_.push_back(record);
    // Older than the window of the frame being played: let go as it comes.
    while (!records_.empty() && records_.front().time <= clock_ - seconds_) records_.pop_front();
    // Measured after the trimming, so a long backlog read in one go does not inflate it.
    if (records_.size() > mostHeld_) mostHeld_ = records_.size();
}

// The result refers to window_, which the next call overwrites; copy it to keep it longer.
const ScopeWindow& ScopeFeed::Window() {
    ReadNew();
    // Trimmed here as well, since the clock may have moved with no new row to trigger it in Add.
    // The lower bound is excluded: at clock 30 with 10 seconds, a record at 20 goes and one at
    // 20.1 stays.
    const double from = clock_ - seconds_;
    while (!records_.empty() && records_.front().time <= from) records_.pop_front();

    ScopeWindow& w = window_;
    w.frame = frame_;
    w.clock = clock_;
    w.seconds = seconds_;
    w.records.clear();
    for (const ScopeRecord& r : records_) {
        // Records of later frames are hidden but stay queued, so they appear once the position
        // reaches them.
        if (r.frame <= frame_) w.records.push_back(r);
    }
    w.current = !w.records.empty() && w.records.back().frame == frame_;
    w.idle.clear();
    w.marks.clear();
    for (std::size_t i = 0; i < w.records.size(); ++i) {
        const ScopeRecord& r = w.records[i];
        if (r.idle) {
            // Extends the last run only when this record directly follows it: idle records 3, 4
            // and 6 give the runs 3 to 4 and 6 to 6.
            if (!w.idle.empty() && w.idle.back().last + 1 == i) {
                w.idle.back().last = i;
            } else {
                w.idle.push_back({i, i});
            }
        }
        for (std::size_t s = 0; s < kScopeStripCount; ++s) {
            if (Marked(r.values[s], kScopeStrips[s])) w.marks.push_back({i, s, r.values[s]});
        }
    }
    for (std::size_t s = 0; s < kScopeStripCount; ++s) {
        const ScopeStrip& strip = kScopeStrips[s];
        // The scale starts at the strip's least top and grows to 10% above the largest value. An
        // rpm peak of 5000 gives about 5500, while a peak of 800 gives 880 and leaves the top at
        // 1000.
        double top = strip.least;
        if (strip.scale != ScopeScale::Classes) {
            // The marked values are left out, or one spike would flatten the rest of the strip.
            for (const ScopeRecord& r : w.records) {
                const double v = std::fabs(r.values[s]);
                // The finite check matters for strips without a cap: Marked is false there, and an
                // infinite value would make the scale infinite.
                if (!Marked(r.values[s], strip) && std::isfinite(v)) top = std::max(top, v * 1.1);
            }
        }
        w.high[s] = top;
        w.low[s] = strip.scale == ScopeScale::Symmetric ? -top : 0.0;
    }
    return w;
}

std::string ScopeNumber(double value, std::size_t strip) {
    // Spelled out here because printf may write a NaN with a sign, depending on the platform.
    if (std::isnan(value)) return "nan";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", kScopeStrips[strip].decimals, value);
    // A small negative value rounds to "-0.0": shown as the zero it reads as.
    std::string shown = text;
    // Only a minus followed by nothing but zeros and the point is dropped: -0.04 at one decimal
    // becomes "0.0", while "-0.5" and "-inf" keep their sign.
    if (shown[0] == '-' && shown.find_first_not_of("0.", 1) == std::string::npos) shown.erase(0, 1);
    return shown;
}

std::string FormatScopeText(const ScopeWindow& w) {
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "Telemetry scope at frame %zu, t %.3f s: the last %g s\n",
                  w.frame, w.clock, w.seconds);
    out += line;
    if (w.records.empty()) {
        out += "records: none\n";
    } else {
        std::snprintf(line, sizeof line, "records: %zu, frames %zu to %zu (t %.3f to %.3f s)\n",
                      w.records.size(), w.records.front().frame, w.records.back().frame,
                      w.records.front().time, w.records.back().time);
        out += line;
    }
    if (w.current) {
        out += std::string("this frame: ") + (w.records.back().idle ? "idle" : "running") + "\n";
    } else {
        out += "this frame: no record sent\n";
    }
    for (std::size_t s = 0; s < kScopeStripCount; ++s) {
        const ScopeStrip& strip = kScopeStrips[s];
        // Without a record at this very frame a dash is shown, not the last known value, which
        // would pass for a current one.
        const std::string value = w.current ? ScopeNumber(w.records.back().values[s], s) : "-";
        std::snprintf(line, sizeof line, "  %-12s %-6s %12s   scale %s to %s\n", strip.label,
                      strip.unit, value.c_str(), ScopeNumber(w.low[s], s).c_str(),
                      ScopeNumber(w.high[s], s).c_str());
        out += line;
    }
    out += "idle records:";
    if (w.idle.empty()) out += " none";
    for (const ScopeRun& run : w.idle) {
        std::snprintf(line, sizeof line, " frames %zu to %zu;", w.records[run.first].frame,
                      w.records[run.last].frame);
        out += line;
    }
    // Each run was written with a closing semicolon; the last one is taken off again.
    if (!w.idle.empty()) out.pop_back();
    out += "\n";
    out += "marked:";
    if (w.marks.empty()) out += " none";
    out += "\n";
    for (const ScopeMark& m : w.marks) {
        // The mark holds an index, valid only within the records of the same window.
        const ScopeRecord& r = w.records[m.record];
        std::snprintf(line, sizeof line, "  frame %zu (t %.3f s): %s %s %s\n", r.frame, r.time,
                      kScopeStrips[m.strip].label, ScopeNumber(m.value, m.strip).c_str(),
                      kScopeStrips[m.strip].unit);
        out += line;
    }
    return out;
}

}  // namespace host
