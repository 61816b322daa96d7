// The jolts of a run: the frames whose running records would jerk the seat. Each of the six
// channels the seat is sent (three rates, three accelerations) is judged from the host's answers
// in the frame and in the one before, and from what was sent:
//   - an angle wrap: a component of the player's orientation moved more than 180 degrees since
//     the frame before (both took it), and the rate sent for it is larger in magnitude than 180
//     degrees over the frame time (an unwrapped turn is not);
//   - a gap jolt: in a gap frame of the channel's kind (the rates' differences taken against an
//     orientation, the accelerations' against a velocity, that the frame before did not take), a
//     value past the caps, or more than twice the largest magnitude of that channel in the
//     drive's other running records and more than 10 deg/s or 0.1 g;
//   - a jump: any other value past the caps, or not a number.
// A gap jolt within the caps is known only once the drive has ended: the frames that may hold
// one wait in a file of their own beside spikes.csv, so that memory does not grow with the drive.
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "tools/host/files.h"
#include "tools/host/scenario.h"

namespace host {

constexpr double kGapRateFloor = 10.0;  // deg/s
constexpr double kGapAccelerationFloor = 0.1 * 9.80665;  // m/s^2, 0.1 g

// What the jolts of a run come to, for the summary and for --suggest. Kind 0 is the rates (deg/s),
// kind 1 the accelerations (m/s^2).
struct Jolts {
    long frames = 0;                         // frames with a jolt
    long wraps = 0, gaps = 0, jumps = 0;     // frames with a channel of that cause
    std::vector<std::string> examples;       // the first jolt frames, each channel named
    long firstFrame = -1;                    // the first jolt frame's number, -1 without one
    // --suggest's measures: the jumps of each kind (a wrap whose shortest turn is still past the
    // caps counts as a rates' jump), the smallest finite magnitude among them, and the largest
    // magnitude of each kind in the running records that are not jolts.
    long jumpFrames[2] = {0, 0};
    double smallestJump[2] = {std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::infinity()};
    double largest[2] = {0.0, 0.0};
    long wrapsPastCaps = 0;  // wraps whose shortest turn is still past the caps
};

// The channel's rule in spikes.csv.
enum class JoltRule { None, Wrap, Gap, Jump };

class JoltFinder {
public:
    JoltFinder() = default;
    JoltFinder(const JoltFinder&) = delete;
    JoltFinder& operator=(const JoltFinder&) = delete;
    ~JoltFinder();

    // spikes: where every jolt is written (spikes.csv), a row per channel; the frames that wait
    // for the drive's end are kept in a file beside it. False, with the reason, when either
    // cannot be written.
    bool Open(const std::filesystem::path& spikes, std::string& error);
    // A running record of the recorder's CSV, split (recording::kColumns), and its six channels'
    // values; played and before as RecordTally::Add has them.
    void Add(const std::vector<std::string_view>& row, const double (&values)[6],
             const Frame* played, const Frame* before);
    // At the drive's end: every jolt decided and written. False, with the reason, when spikes.csv
    // could not be written or the waiting frames not read back.
    bool Close(Jolts& jolts, std::string& error);

private:
    // The waiting frames read back, each gap jolt within the caps decided, every jolt written.
    bool Decide(Jolts& jolts, std::string& error);

    std::filesystem::path waitingFile_;
    OutputFile spikes_, waiting_;
    bool open_ = false;
    // The largest magnitude of each channel in running records that are neither gap frames of
    // its kind nor wrap frames, nor past the caps.
    double largest_[6] = {0, 0, 0, 0, 0, 0};
    // The largest magnitude of each kind in the frames already known to hold no jolt.
    double plainLargest_[2] = {0.0, 0.0};
};

// The jolts' summary lines: "  jolts  N frames: ..." and its examples.
std::string FormatJolts(const Jolts& jolts);

}  // namespace host
