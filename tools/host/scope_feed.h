// What the telemetry scope shows: the records the motion recorder wrote to its CSV, read back as
// they come (the recorder flushes every row), cut to the last seconds of host time up to the
// frame being played, one strip per quantity, with the runs of idle records and the values past
// the caps that motion software applies. It reads the recorder's file and nothing of the
// plug-in: what it shows is what was sent.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace host {

enum class ScopeScale {
    Symmetric,  // about zero, to the largest value within the cap
    FromZero,   // from zero to the largest value
    Classes,    // the fixed range of a class number
};

struct ScopeStrip {
    const char* column;  // of recording::kColumns
    const char* label;
    const char* unit;
    ScopeScale scale;
    double least;  // the smallest top of the scale, so that a still signal stays flat
    double cap;    // values past it (or not numbers) are marked; 0: none are
    int decimals;  // of the numbers shown
};

// The three angular rates, the three accelerations (the record's order, X Z Y), the engine
// speed and the surface class.
constexpr std::size_t kScopeStripCount = 8;
extern const ScopeStrip kScopeStrips[kScopeStripCount];

struct ScopeRecord {
    std::size_t frame = 0;
    double time = 0.0;
    bool idle = false;
    double values[kScopeStripCount] = {};
};

// A value past its strip's cap: the record (an index into ScopeWindow::records) and the strip.
struct ScopeMark {
    std::size_t record;
    std::size_t strip;
    double value;
};

struct ScopeRun {
    std::size_t first, last;  // indices into ScopeWindow::records, both included
};

struct ScopeWindow {
    std::size_t frame = 0;  // the frame being played
    double clock = 0.0;     // the host's clock at it
    double seconds = 0.0;
    std::vector<ScopeRecord> records;  // sent within (clock - seconds, clock], oldest first
    bool current = false;              // records.back() was sent at this frame
    std::vector<ScopeRun> idle;
    std::vector<ScopeMark> marks;
    double low[kScopeStripCount] = {};
    double high[kScopeStripCount] = {};
};

class ScopeFeed {
public:
    ScopeFeed(std::filesystem::path csv, double seconds);

    // The frame being played and the host's clock at it; records older than the window are let go.
    void At(std::size_t frame, double clock);
    // The recorder's CSV was emptied and the scenario plays again from its first frame.
    void Restart();
    // Reads the rows the recorder has added since, and forms the window.
    const ScopeWindow& Window();

    double Seconds() const { return seconds_; }
    // The most records held at once: near the window's count, however long the drive.
    std::size_t MostHeld() const { return mostHeld_; }

private:
    void ReadNew();
    void Add(const std::string& line);

    std::filesystem::path csv_;
    double seconds_;
    std::size_t frame_ = 0;
    double clock_ = 0.0;
    std::uintmax_t offset_ = 0;  // bytes of the CSV read so far, its header included
    bool headerRead_ = false;
    std::string partial_;        // a row not yet ended
    std::deque<ScopeRecord> records_;
    std::size_t mostHeld_ = 0;
    ScopeWindow window_;
};

// The window as text: the frame and the span, the current record's numbers as shown, the
// strips' scales, the runs of idle records and every marked value (scope-FRAME.txt).
std::string FormatScopeText(const ScopeWindow& window);

// A strip's number as the scope shows it ("12.35", "nan").
std::string ScopeNumber(double value, std::size_t strip);

}  // namespace host
