// The catch-up rows: what a capture writes in place of a run of frames that the buffer had no
// room for, so that a replay meets the next frame with the plug-in in the state the engine's
// plug-in had then. They are frames of their own, answered so that the sampler takes from them
// what the run left behind (docs/capture-format.md), and are not compared:
//   - a frame with no player in a vehicle, first, when a reset fell inside the run: the sample
//     and its elapsed time start again from there, and so do the limits' holds;
//   - one frame, or two, that the host holds paused with the engine running and every query
//     answered with success: the velocity, both orientations, the position and the engine
//     speed as the run's last frame left them in the sample, the names of the run's last
//     material query that named something (the surface classes come from them; when none did,
//     the material query fails, and the classes stay those that the frames before the run left),
//     and frame times that take the elapsed time to its value after the run. A paused frame
//     sends an idle record and moves no hold;
//   - one more when the run's last frame did not take every value: a frame with no player, with
//     the engine off, or with the failed queries of velocity or of the player's orientation, so
//     that the next frame takes its differences across the same gap as in the engine.
// An engine that was off inside the run, but no longer at its end, leaves nothing behind but
// the elapsed time it did not count, which the frame times carry.
#pragma once

#include <cstddef>

#include "capture/captured_frame.h"
#include "telemetry/answers.h"
#include "telemetry/sample.h"

namespace orrindale {

constexpr std::size_t kMaxCatchUpRows = 4;

// The answers a catch-up slot holds: the sample as the run's last frame left it (the
// identifiers, the velocity, both orientations, the position, the world position and the engine
// speed) and every other field zero. The catch-up rows answer with them, so the state goes from
// the sample to the rows through this one copy.
HostAnswers CatchUpAnswers(const MotionSample& sample);

// The rows for the catch-up slot run (CapturedFrame), each numbered as the run's last frame.
// Returns how many it wrote.
std::size_t CatchUpRows(const CapturedFrame& run, CapturedFrame (&rows)[kMaxCatchUpRows]);

// The frame times, one or two, that take the sampler's elapsed time from before to after as it
// adds them (a frame time that is not a number counts as 0): the difference in single
// precision, and when the sum rounds away from after, the step that is left. Returns their count.
int CatchUpFrameTimes(float before, float after, float (&times)[2]);

}  // namespace orrindale
