// Why a value past the spike limits was sent, and the key of the plug-in's shaping that would
// remove it. The cause is told from the host's answers, in the frame and in the one played
// before it, which the simulator has for a drive and a capture alike; the records alone cannot
// tell a gap from a jump. A gap follows the rule of "settle_after_gaps": a difference is fresh
// only when the sampler took the value it is taken against in the call just before, and a
// paused frame takes its values like any other.
#pragma once

#include <string>

#include "tools/host/scenario.h"

namespace host {

// What the call before a frame left for that frame's differences.
enum class Gap {
    None,               // a value taken in the call just before: the difference is fresh
    StartUp,            // no call before: the first frame played
    NoPlayerInVehicle,  // the call before found no player in a vehicle, and reset the sample
    EngineOff,          // the call before found the engine off (or could not ask), and took nothing
    FailedQuery,        // the call before failed the query: the orientation for a rate, the velocity
                        // for an acceleration
};

// What a difference is of: a rate (the player's orientation) or an acceleration (the velocity).
enum class Motion { Rate, Acceleration };

enum class SpikeKind {
    Gap,         // the first frame after a gap
    Wrap,        // the angle changed by more than 180 degrees in one frame, and was sent so
    Jump,        // any other jump
    NotANumber,  // the value is no number at all
};

struct SpikeCause {
    SpikeKind kind = SpikeKind::Jump;
    Gap gap = Gap::None;
    double change = 0.0;     // a wrap: the angle's change in the frame, degrees
    double unwrapped = 0.0;  // a wrap: the rate once the change is the shortest turn, deg/s
};

// What the call of the frame before left for this frame's differences: the player's orientation
// for a rate (Motion::Rate), the vehicle's velocity for an acceleration. previous: the frame played
// just before, null for the first.
Gap GapBefore(const Frame* previous, Motion motion);

// previous: the frame played just before, null for the first. value: the rate or acceleration
// sent, past its limit. A rate's component is 0, 1, 2 for the player's yaw, pitch and roll.
SpikeCause RateSpikeCause(const Frame* previous, const Frame& frame, int component, double value);
SpikeCause AccelerationSpikeCause(const Frame* previous, double value);

// The cause in words ("an angle wrap (yaw by -359.6 deg in one frame)", "a gap (the engine off
// the frame before)") and the key that would remove it ("\"unwrap_angles\": true"), for a rate of
// that component or an acceleration.
std::string SpikeCauseText(const SpikeCause& cause, Motion motion, int component);
std::string SpikeKeyText(const SpikeCause& cause, Motion motion);

}  // namespace host
