#include "tools/host/spike_cause.h"

#include <cmath>
#include <cstdio>

#include "tools/host/summary.h"

namespace host {
namespace {

constexpr const char* kComponents[] = {"yaw", "pitch", "roll"};

}  // namespace

// Whether the call of the frame before took the value that this frame's difference is taken
// against. The sampler takes neither without a player in a vehicle whose engine runs, nor from a
// failed query.
Gap GapBefore(const Frame* previous, Motion motion) {
    const bool rate = motion == Motion::Rate;
    if (previous == nullptr) return Gap::StartUp;
    const Frame& p = *previous;
    if (p.playerResult != 0 || p.vehicleResult != 0) return Gap::NoPlayerInVehicle;
    if (p.engineResult != 0 || p.engineRunning == 0) return Gap::EngineOff;
    if ((rate ? p.playerOrientationResult : p.velocityResult) != 0) return Gap::FailedQuery;
    return Gap::None;
}

SpikeCause RateSpikeCause(const Frame* previous, const Frame& frame, int component, double value) {
    SpikeCause cause;
    cause.gap = GapBefore(previous, Motion::Rate);
    if (cause.gap != Gap::None) {
        cause.kind = SpikeKind::Gap;
        return cause;
    }
    // Against the angle the host answered in the frame before, as the sampler took it; a turn
    // sent unwrapped is within half a turn over the frame time.
    const double change = frame.playerOrientation[component] - previous->playerOrientation[component];
    if (frame.playerOrientationResult == 0 && std::fabs(change) > 180.0 &&
        std::fabs(value) > 180.0 / static_cast<double>(frame.dt)) {
        cause.kind = SpikeKind::Wrap;
        cause.change = change;
        // The plug-in's "unwrap_angles": the shortest turn, in double.
        const double turn = change - 360.0 * std::floor((change + 180.0) / 360.0);
        cause.unwrapped = turn / static_cast<double>(frame.dt);
        return cause;
    }
    cause.kind = std::isnan(value) ? SpikeKind::NotANumber : SpikeKind::Jump;
    return cause;
}

SpikeCause AccelerationSpikeCause(const Frame* previous, double value) {
    SpikeCause cause;
    cause.gap = GapBefore(previous, Motion::Acceleration);
    if (cause.gap != Gap::None) {
        cause.kind = SpikeKind::Gap;
    } else {
        cause.kind = std::isnan(value) ? SpikeKind::NotANumber : SpikeKind::Jump;
    }
    return cause;
}

std::string SpikeCauseText(const SpikeCause& cause, Motion motion, int component) {
    const bool rate = motion == Motion::Rate;
    switch (cause.kind) {
        case SpikeKind::Gap:
            switch (cause.gap) {
                case Gap::NoPlayerInVehicle: return "a gap (no player in a vehicle the frame before)";
                case Gap::EngineOff: return "a gap (the engine off the frame before)";
                case Gap::FailedQuery:
                    return rate ? "a gap (the orientation query failed the frame before)"
                                : "a gap (the velocity query failed the frame before)";
                default: break;
            }
            return "a gap (the first frame after start-up)";
        case SpikeKind::Wrap:
            return std::string("an angle wrap (") + kComponents[component] + " by " +
                   Number("%.1f", cause.change) + " deg in one frame)";
        case SpikeKind::NotANumber: return "not a number";
        case SpikeKind::Jump: break;
    }
    return "a jump";
}

std::string SpikeKeyText(const SpikeCause& cause, Motion motion) {
    const bool rate = motion == Motion::Rate;
    switch (cause.kind) {
        case SpikeKind::Gap: return "\"settle_after_gaps\": true";
        case SpikeKind::Wrap:
            // A fast turn through the wrap stays past the limit once unwrapped.
            if (!(std::fabs(cause.unwrapped) <= kRateCapDegrees)) {
                return "\"unwrap_angles\": true, then \"rate_limit\" for the " +
                       Number("%.0f", cause.unwrapped) + " deg/s left";
            }
            return "\"unwrap_angles\": true";
        default: break;
    }
    return rate ? "\"rate_limit\"" : "\"acceleration_limit\"";
}

}  // namespace host
