// Shaping: what a frame may do to the rates and accelerations it sends, beyond the sampler's
// plain backward differences. Each stage is off unless settings.json turns it on, and they run
// in this order, on running records only:
//   1. unwrapped angles: each player orientation difference is taken as the shortest turn;
//   2. settled gaps: a rate or acceleration whose difference would be taken against a value
//      that the previous frame did not take is 0;
//   3. limits: a component past its limit, or not a number, is sent as the last value of that
//      component sent within it (a hold, not a clamp).
// The sample, and so the debug window, stays as the sampler left it; only the record changes.
#pragma once

#include "settings/settings.h"
#include "telemetry/record.h"
#include "telemetry/sample.h"

namespace orrindale {

// 1 g in m/s^2, the unit of "acceleration_limit".
constexpr double kStandardGravity = 9.80665;

// An angle difference in degrees as the shortest turn, in [-180, 180):
// degrees - 360 floor((degrees + 180) / 360), in double. NaN and the infinities give NaN.
double ShortestTurn(double degrees);

// [host thread, start-up] The stage for the shaping the settings ask for, as at load: no value
// taken before, every hold 0, the sampler's gaps cleared.
void ResetShaping(const ShapingSettings& shaping);

// [host thread, OnFrameUpdate with shaping on, before the sampler] Keeps the player's
// orientation that this frame's differences are taken against.
void BeginShapedFrame(const MotionSample& sample);

// [host thread, OnFrameUpdate with shaping on, after the sampler, every frame] Notes which of
// the values the sampler took this frame (none when sampled is false: dummy mode) and clears
// the sampler's gaps.
void EndShapedSample(const MotionSample& sample, bool sampled);

// [host thread, OnFrameUpdate with shaping on, after BuildRecord] Shapes a running record in
// place: its three rates and, when the settings send them, its three accelerations; the holds
// take what it then sends within the limits. An idle record is left as it is. seconds is the
// frame time the host passed.
void ShapeRecord(const MotionSample& sample, const PlatformSettings& settings, float seconds,
                 TelemetryRecord& record);

}  // namespace orrindale
