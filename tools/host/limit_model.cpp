/*
 * Differences each frame's orientation and velocity from the stored sample, divides by the frame
 * time, and compares the results with the limits. The sample and the missed_ flags carry over
 * between calls, so a frame skipped or passed twice falsifies the next differences. Rates are
 * worked out in double, accelerations in float.
 */
#include "tools/host/limit_model.h"

#include <cmath>
#include <limits>

#include "tools/host/summary.h"

namespace host {
namespace {

constexpr unsigned kOrientation = 1, kVelocity = 2, kNeither = kOrientation | kVelocity;

float FloatLimit(double g) {
    if (!(g > 0.0)) return std::numeric_limits<float>::infinity();
    const double limit = g * kStandardGravity;
    if (limit >= static_cast<double>(std::numeric_limits<float>::max())) {
        return std::numeric_limits<float>::max();
    }
    float below = static_cast<float>(limit);
    // The cast rounds to the nearest float, which may lie above the limit; one step toward zero
    // brings it back under.
    if (static_cast<double>(below) > limit) below = std::nextafter(below, 0.0f);
    return below;
}

}  // namespace

LimitModel::LimitModel(const ShapingKeys& keys)
    : keys_(keys), accelerationLimit_(FloatLimit(keys.accelerationLimit)), missed_(kNeither) {}

void LimitModel::Frame(const host::Frame& f, bool held[6]) {
    for (int c = 0; c < 6; ++c) held[c] = false;
    // The sampler: nothing taken without a player in a vehicle (the sample reset to zeros) or
    // with the engine off (the sample kept).
    if (f.playerResult != 0 || f.vehicleResult != 0) {
        for (int i = 0; i < 3; ++i) {
            orientation_[i] = 0.0;
            velocity_[i] = 0.0f;
        }
        missed_ = kNeither;
        return;
    }
    if (f.engineResult != 0 || f.engineRunning == 0) {
        missed_ = kNeither;
        return;
    }
    const float t = std::isnan(f.dt) ? 0.0f : f.dt;
    const double seconds = static_cast<double>(t);
    unsigned missed = 0;
    float accelerations[3] = {0.0f, 0.0f, 0.0f};
    if (f.velocityResult == 0) {
        for (int i = 0; i < 3; ++i) {
            accelerations[i] = (f.velocity[i] - velocity_[i]) / t;
            velocity_[i] = f.velocity[i];
        }
    } else {
        missed |= kVelocity;
    }
    double rates[3] = {0.0, 0.0, 0.0};
    if (f.playerOrientationResult == 0) {
        for (int i = 0; i < 3; ++i) {
            const double turn = f.playerOrientation[i] - orientation_[i];
            // Brings the turn into -180 up to but not including 180: from 5 to 355 degrees, 350 -
            // 360 * floor(530 / 360) gives -10.
            rates[i] = keys_.unwrapAngles
                           ? (turn - 360.0 * std::floor((turn + 180.0) / 360.0)) / seconds
                           : turn / seconds;
            orientation_[i] = f.playerOrientation[i];
        }
    } else {
        missed |= kOrientation;
        // A failed orientation query zeroes the stored angles, while a failed velocity query keeps
        // the old velocity.
        for (double& angle : orientation_) angle = 0.0;
    }
    // A difference needs both of its ends, so a miss in this frame or in the one before makes it
    // stale.
    const unsigned stale = missed | missed_;
    missed_ = missed;
    const bool settle = keys_.settleAfterGaps;
    if (keys_.rateLimit > 0.0) {
        for (int i = 0; i < 3; ++i) {
            const double rate = settle && (stale & kOrientation) != 0 ? 0.0 : rates[i];
            // Written as a negated <= so that NaN, as from 0 / 0 at a zero frame time, counts as
            // held.
            held[i] = !(std::fabs(rate) <= keys_.rateLimit);
        }
    }
    if (keys_.accelerationLimit > 0.0 && keys_.accelerations) {
        // The record's order is X, Z, Y of the host's frame.
        const int host[3] = {0, 2, 1};
        for (int i = 0; i < 3; ++i) {
            const float a = settle && (stale & kVelocity) != 0 ? 0.0f : accelerations[host[i]];
            held[3 + i] = !(std::fabs(a) <= accelerationLimit_);
        }
    }
}

}  // namespace host
