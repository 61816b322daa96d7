// One frame as the capture keeps it: what the host answered, the record that was sent and how
// long the frame and the send took. Plain data, copied into the capture's buffer on the host's
// thread and read by the writer.
#pragma once

#include <cstdint>

#include "plugin/host_api.h"
#include "telemetry/record.h"

namespace orrindale {

constexpr int kCapturedNameBytes = 260;

// Zeroed at the start of every frame, so that a query the frame did not make reads as result 0
// and values 0. The values are the outputs as each call left them: what the host wrote, also on
// a failed query.
struct CapturedAnswers {
    int32_t paused;
    int32_t playerResult;
    ObjectId player;
    int32_t vehicleResult;
    ObjectId vehicle;
    int32_t engineResult;
    int32_t engineRunning;
    int32_t rpmResult;
    float rpm;
    int32_t velocityResult;
    float velocity[3];
    int32_t vehicleOrientationResult;
    double vehicleOrientation[3];
    int32_t playerOrientationResult;
    double playerOrientation[3];
    int32_t positionResult;
    double position[3];
    int32_t convertResult;
    double worldPosition[3];
    int32_t surfaceResult;
    int32_t orientationCalls;  // the first GetOrientation of a frame is the vehicle's
};

struct CapturedFrame {
    uint64_t frame;          // since start-up, from 0, dropped frames included
    uint32_t missionStarts;  // OnMissionStart calls since the frame before
    uint32_t droppedBefore;  // frames the buffer had no room for, just before this one
    float dt;
    int32_t sent;            // 1: record went to the library
    CapturedAnswers answers;
    // The left and right material names as the buffers stood at the end of the frame.
    char surface[2][kCapturedNameBytes];
    TelemetryRecord record;
    int64_t frameTicks;      // platform::MonotonicTicks units
    int64_t sendTicks;
};

}  // namespace orrindale
