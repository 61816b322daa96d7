// What a run's limits ("rate_limit", "acceleration_limit") took: the rates and accelerations a
// running record carries before the limits, made as the plug-in's sampler and its shaping stages
// make them (the plain differences, then "unwrap_angles" and "settle_after_gaps"), from the
// host's answers frame by frame, and held against the run's limits as the plug-in holds them.
// For the table of --compare, which counts the frames each run's limits held.
#pragma once

#include "tools/host/scenario.h"

namespace host {

// The shaping keys of a settings document's vendor member, as the plug-in reads them: a truth
// test true only for true, a limit only for a number above 0 (0 here: none); and whether the
// accelerations are sent at all ("heaveswaysurge", a presence test).
struct ShapingKeys {
    bool unwrapAngles = false;
    bool settleAfterGaps = false;
    double rateLimit = 0.0;          // deg/s
    double accelerationLimit = 0.0;  // g
    bool accelerations = false;
};

class LimitModel {
public:
    explicit LimitModel(const ShapingKeys& keys);

    // Whether the run has a limit: without one nothing is held, and Frame need not be called.
    bool Limits() const { return keys_.rateLimit > 0.0 || keys_.accelerationLimit > 0.0; }
    // Frame played, once, in the order played: held[c] says whether channel c (the three rates,
    // then the accelerations in the record's order X, Z, Y) of its record, were it running, was
    // past its limit before the limit.
    void Frame(const Frame& played, bool held[6]);

private:
    ShapingKeys keys_;
    float accelerationLimit_;        // m/s^2, the largest float not above the limit
    double orientation_[3] = {0, 0, 0};  // the player's, as the sampler holds it
    float velocity_[3] = {0, 0, 0};
    unsigned missed_;  // what the frame before did not take: 1 the orientation, 2 the velocity
};

}  // namespace host
