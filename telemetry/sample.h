// MotionSample, the picture of the player and the vehicle as of the last frame, and the sampler
// that refreshes it from the host once per frame.
#pragma once

#include <cstdint>
#include <string_view>

#include "plugin/host_api.h"
#include "telemetry/answers.h"
#include "telemetry/convert.h"
#include "telemetry/surface.h"

namespace orrindale {

constexpr int kMaterialNameBytes = 260;

struct MotionSample {
    ObjectId playerId;
    ObjectId vehicleId;
    double position[3];            // as the host reports it; [0], [1] locate the surface query
    double worldPosition[3];       // metres, X Y Z
    double vehicleOrientation[3];  // degrees, yaw pitch roll
    double playerOrientation[3];   // degrees, yaw pitch roll
    double vehicleAngularRate[3];  // degrees per second
    double playerAngularRate[3];   // degrees per second
    float velocity[3];             // m/s, X Y Z
    float acceleration[3];         // m/s^2, X Y Z
    int32_t engineOn;
    float engineRpm;
    char surfaceMaterialLeft[kMaterialNameBytes];
    char surfaceMaterialRight[kMaterialNameBytes];  // directly after the left name; see sample.cpp
    int8_t surfaceLeft;   // a SurfaceClass
    int8_t surfaceRight;  // a SurfaceClass
    float elapsedTime;    // seconds of engine-running frames since the last reset
    int32_t paused;       // 1: host pause, frame time below 1e-6 s, or no player in a vehicle
};

// A material name's text: up to its first zero byte, or all 260 bytes when the host wrote no
// terminator, so that no reader runs on into the next field.
std::string_view MaterialName(const char (&name)[kMaterialNameBytes]);

// The one sample of the process: every field zero but paused, which is 1.
MotionSample& GetMotionSample();

// What the sampler could not take since the bits were last cleared. They are set only on the
// sampler's paths that take nothing (a reset: no player in a vehicle) or fail (the velocity
// query, the player's orientation query), so that a frame whose queries succeed pays nothing
// for them. The shaping stage reads and clears them every frame; without shaping nothing reads
// them. An engine that is off needs no bit: the sample says so itself (engineOn 0).
enum SampleGap : uint8_t {
    kResetGap = 1u << 0,
    kVelocityGap = 1u << 1,
    kPlayerOrientationGap = 1u << 2,
};

uint8_t& SampleGaps();

// The sample as created and no gap noted (ReturnToStateAtLoad).
void ResetSampleToLoad();

// The elapsed time in whole milliseconds, as the record sends it and the window shows it: the
// product in single precision, truncated (and defined for every value, see convert.h).
inline int32_t ElapsedMilliseconds(const MotionSample& sample) {
    return TruncateSaturated<int32_t>(sample.elapsedTime * 1000.0f);
}

// Refreshes the sample from the host. seconds is the frame time as the host passed it; a NaN
// frame time is taken as 0, so that it pauses the frame and leaves the elapsed time as it was.
void SampleMotion(MotionSample& sample, float seconds);

// The same, noting in answers what the host answered to each query, for the capture. answers
// starts all zero: the host writes some of its outputs straight into it.
void SampleMotionNoting(MotionSample& sample, float seconds, HostAnswers& answers);

}  // namespace orrindale
