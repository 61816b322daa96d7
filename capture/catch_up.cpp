// The writer makes the catch-up rows here, from a catch-up slot.
#include "capture/catch_up.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace orrindale {
namespace {

constexpr uint32_t kEveryQuery = (kSurfaceQuery << 1) - 1;
constexpr uint32_t kUpToTheEngine =
    kPauseQuery | kPlayerQuery | kVehicleQuery | kEngineRunningQuery;

// Gives the elapsed time after a frame of time dt, as the sampler adds it.
float Advanced(float elapsed, float dt) { return (std::isnan(dt) ? 0.0f : dt) + elapsed; }

// Tells whether every later frame and record treats two elapsed times alike: equal (0 and -0
// too), or both not a number.
bool SameElapsed(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Makes a frame the host holds paused, answering with the run's state as its slot keeps it
// (CatchUpAnswers); the queries it makes and their results are the caller's.
CapturedFrame PausedRow(const CapturedFrame& run) {
    CapturedFrame row;
    std::memset(&row, 0, sizeof row);
    row.frame = run.frame;
    row.notes.answers = run.notes.answers;
    row.notes.answers.paused = 1;
    return row;
}

CapturedFrame ResetRow(const CapturedFrame& run) {
    CapturedFrame row = PausedRow(run);
    row.notes.answers.made = kPauseQuery | kPlayerQuery;
    row.notes.answers.playerResult = 1;
    return row;
}

// Makes a frame that answers every query with success, the engine running; the material query
// names the run's last names, or fails when the run named none.
CapturedFrame StateRow(const CapturedFrame& run, float dt) {
    CapturedFrame row = PausedRow(run);
    row.dt = dt;
    row.notes.answers.made = kEveryQuery;
    row.notes.answers.engineRunning = 1;
    if ((run.catchUp & kNamesInRun) != 0) {
        row.notes.answers.surfaceResult = 1;
        std::memcpy(row.surface, run.surface, sizeof row.surface);
    }
    return row;
}

}  // namespace

HostAnswers CatchUpAnswers(const MotionSample& sample) {
    HostAnswers a{};
    a.player = sample.playerId;
    a.vehicle = sample.vehicleId;
    a.rpm = sample.engineRpm;
    for (int i = 0; i < 3; ++i) {
        a.velocity[i] = sample.velocity[i];
        a.vehicleOrientation[i] = sample.vehicleOrientation[i];
        a.playerOrientation[i] = sample.playerOrientation[i];
        a.position[i] = sample.position[i];
        a.worldPosition[i] = sample.worldPosition[i];
    }
    return a;
}

int CatchUpFrameTimes(float before, float after, float (&times)[2]) {
    if (std::isnan(after)) {
        // Only an infinity and its opposite make one.
        if (std::isnan(before)) {
            times[0] = 0.0f;
            return 1;
        }
        if (std::isinf(before)) {
            times[0] = -before;
            return 1;
        }
        times[0] = std::numeric_limits<float>::infinity();
        times[1] = -times[0];
        return 2;
    }
    times[0] = after - before;
    if (std::isnan(times[0])) times[0] = 0.0f;  // an infinity that stays
    if (std::isinf(times[0]) && std::isfinite(before) && std::isfinite(after)) {
        // A difference past the floats' range: to 0 first, exactly, then to the value.
        times[0] = -before;
        times[1] = after;
        return 2;
    }
    const float reached = Advanced(before, times[0]);
    if (SameElapsed(reached, after)) return 1;
    times[1] = after - reached;
    return 2;
}

std::size_t CatchUpRows(const CapturedFrame& run, CapturedFrame (&rows)[kMaxCatchUpRows]) {
    std::size_t count = 0;
    if ((run.catchUp & kResetInRun) != 0) rows[count++] = ResetRow(run);
    float times[2];
    const int steps = CatchUpFrameTimes(run.elapsedBefore, run.elapsedAfter, times);
    for (int i = 0; i < steps; ++i) rows[count++] = StateRow(run, times[i]);
    if ((run.catchUp & kLastReset) != 0) {
        rows[count++] = ResetRow(run);
    } else if ((run.catchUp & kLastEngineOff) != 0) {
        CapturedFrame row = PausedRow(run);
        row.notes.answers.made = kUpToTheEngine;
        rows[count++] = row;
    } else if ((run.catchUp & (kLastVelocityFailed | kLastOrientationFailed)) != 0) {
        CapturedFrame row = StateRow(run, 0.0f);
        HostAnswers& a = row.notes.answers;
        if ((run.catchUp & kLastVelocityFailed) != 0) a.velocityResult = 1;
        if ((run.catchUp & kLastOrientationFailed) != 0) a.playerOrientationResult = 1;
        rows[count++] = row;
    }
    return count;
}

}  // namespace orrindale
