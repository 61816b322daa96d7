// One frame as the capture keeps it: what the host answered (noted by the sampler), the record
// that was sent and how long the frame and the send took. Plain data, copied into the capture's buffer on the host's
// thread and read by the writer.
#pragma once

#include <cstdint>

#include "telemetry/answers.h"
#include "telemetry/record.h"

namespace orrindale {

// The material names as the sample holds them, each in its own 260 bytes.
constexpr int kCapturedNameBytes = 260;

struct CapturedFrame {
    uint64_t frame;          // since start-up, from 0, dropped frames included
    uint32_t missionStarts;  // OnMissionStart calls since the frame before
    uint32_t droppedBefore;  // frames the buffer had no room for, just before this one
    float dt;
    int32_t sent;            // 1: record went to the library
    HostAnswers answers;
    // The left and right material names as the buffers stood at the end of the frame.
    char surface[2][kCapturedNameBytes];
    TelemetryRecord record;
    int64_t frameTicks;      // platform::MonotonicTicks units
    int64_t sendTicks;
};

}  // namespace orrindale
