// --suggest: the shaping keys that would remove a run's jolts (jolts.h) and nothing else, and the
// proof of them in run B. An angle wrap calls for "unwrap_angles", a jolt after a gap for
// "settle_after_gaps", a jump of a rate (or a wrap still past the caps once unwrapped) for
// "rate_limit", a jump of an acceleration for "acceleration_limit". A limit is the smallest of
// 1, 2, 5, 10, 20, 50, ... deg/s (0.1, 0.2, 0.5, 1, ... g) at least 1.5 times the drive's largest
// value of that kind outside its jolts, if that is below the smallest jump; else the largest such
// step between the two; else none, for any lower limit would hold real motion.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/host/jolts.h"
#include "tools/host/limit_model.h"
#include "tools/host/scenario.h"

namespace host {

struct Suggestion {
    // The keys to set: true for a truth test, above 0 for a limit; the rest are left as they are.
    ShapingKeys keys;
    bool any = false;  // a key to set
    // The summary's lines, each ending in a line feed: every key and the jolts that call for it,
    // and every limit that cannot be, with why.
    std::string lines;
};

Suggestion Suggest(const Jolts& jolts);

// The smallest step of 1, 2, 5 times a power of ten, from unit on, that is at least 1.5 times
// largest and below jump; else the largest step above largest and below jump; 0 when there is
// none. jump may be infinite (no finite jump).
double LimitStep(double largest, double jump, double unit);

// The frames whose differences between run A and run B a suggestion excuses: run A's jolt frames
// (its spikes.csv) and the gap frames of either kind (from the scenario's host answers). Asked of
// frames in increasing order, each read once.
class ExcusedFrames {
public:
    ExcusedFrames(const Scenario& scenario, const std::filesystem::path& spikes);
    bool Excused(long long frame);

private:
    Scenario::Reader reader_;
    Frame rows_[2];
    long long read_ = -1;  // the frame index read last
    std::ifstream spikes_;
    long long jolt_ = -1;  // the next jolt frame of spikes.csv, or past the last
    bool joltsLeft_ = true;
};

// The proof's line: run B's jolts, and its frames that differ from run A's outside the frames
// excused, each with the first.
std::string ProofLine(long joltsB, long firstJoltB, long differ, long long firstDiffer);

}  // namespace host
