// The summary of a run: what the recorder saw (read back from its CSV and journal), what the
// plug-in logged, what the host found wrong, and the frames whose values pass the caps that
// motion software commonly applies. The plug-in sends what its record defines; this only reports.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/host/files.h"
#include "tools/host/jolts.h"
#include "tools/host/limit_model.h"
#include "tools/host/scenario.h"

namespace host {

// 1 g, the standard acceleration of gravity: every conversion to g and every cap in g of the
// bench, as the plug-in's "acceleration_limit" counts it.
constexpr double kStandardGravity = 9.80665;  // m/s^2
constexpr double kRateCapDegrees = 4000.0;    // deg/s
constexpr double kAccelerationCap = 3.0 * kStandardGravity;  // m/s^2, 3 g
constexpr std::size_t kExamplesNamed = 5;

// value in a printf format that takes one double ("%.1f").
inline std::string Number(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

struct Summary {
    std::string scenario;
    std::size_t checkedUpTo = 0;  // the scenario's checks stopped at this frame (--frames)
    std::string settings;  // the settings file the run played with, and where it was
    std::size_t frames = 0;
    double seconds = 0.0;  // the host's clock at the end
    long records = 0, running = 0, idle = 0, malformed = 0;
    long rows = 0;          // telemetry.csv's rows below its header, read back
    long journalLines = 0;  // library-journal.txt's lines, read back
    std::vector<std::string> noRecordNotes;  // why none was sent, when none was
    long libraryCalls = 0;
    std::vector<std::pair<std::string, long>> calls;  // per entry point, in order of first call
    long recordProblems = 0;
    long infos = 0, warnings = 0, errors = 0;
    long hostProblems = 0;
    long rateFrames = 0, accelerationFrames = 0;
    std::vector<std::string> rateExamples, accelerationExamples;
    // Frames past a limit whose rates and accelerations are taken across a hole in a damaged
    // capture (kTakenAcrossHole): the engine never sent those values, so none is listed.
    long acrossHoleFrames = 0;
    Jolts jolts;
    // The running records whose channel (the three rates, then accel1 to accel3) the run's limit
    // held: past the limit before it (limit_model.h).
    long heldByLimit[6] = {0, 0, 0, 0, 0, 0};
};

// The recorder's records tallied into a summary as they are read, each with the host's answers
// in the frame it was sent in and in the frame before, which tell the cause of a value past its
// limit and the jolts (jolts.h), which spikes.csv lists; a frame whose values are taken across a
// hole in a damaged capture is counted alone.
class RecordTally {
public:
    // shaping: the run's shaping keys, whose limits' holds are counted.
    RecordTally(Summary& summary, const ShapingKeys& shaping) : summary_(summary), limits_(shaping) {}

    // Opens spikes, where every jolt is written with its cause (spikes.csv); false, with the
    // reason, when it cannot be written.
    bool Open(const std::filesystem::path& spikes, std::string& error);
    // A frame played, before its records are added: the limits' model follows every frame.
    void Played(const Frame& frame) {
        if (limits_.Limits()) limits_.Frame(frame, held_);
    }
    // A row of the recorder's CSV, split. played: the frame it was sent in, null when it was
    // sent outside a frame or the frame is not known; before: the frame played before that one,
    // null for the first.
    void Add(const std::vector<std::string_view>& row, const Frame* played, const Frame* before);
    // The jolts decided; false, with the reason, when spikes.csv could not be written.
    bool Close(std::string& error);

private:
    Summary& summary_;
    JoltFinder jolts_;
    LimitModel limits_;
    bool held_[6] = {false, false, false, false, false, false};  // the frame played last's
};

// The library calls of the recorder's journal, by entry point, and its record problems.
void ReadJournal(const std::filesystem::path& journal, Summary& summary);

// A number of the recorder's CSV as strtod reads it ("nan", "-inf" included), without a copy
// where it can.
double FieldValue(std::string_view text);

// The header line of the recorder's CSV.
std::string RecorderHeader();

std::string FormatSummary(const Summary& summary);

}  // namespace host
