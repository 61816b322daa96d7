// What the host answered in one frame, as the sampler met it: each query's result and its
// outputs as the call left them, which is what the host wrote, also on a failed query. The
// sampler fills it only for the capture, starting from all zeros; made says which queries the
// frame made, and a query it did not make reads as result 0 and values 0.
#pragma once

#include <cstdint>

#include "plugin/host_api.h"

namespace orrindale {

enum HostQuery : uint32_t {
    kPauseQuery = 1u << 0,
    kPlayerQuery = 1u << 1,
    kVehicleQuery = 1u << 2,
    kEngineRunningQuery = 1u << 3,
    kRpmQuery = 1u << 4,
    kVelocityQuery = 1u << 5,
    kVehicleOrientationQuery = 1u << 6,
    kPlayerOrientationQuery = 1u << 7,
    kPositionQuery = 1u << 8,
    kConvertQuery = 1u << 9,
    kSurfaceQuery = 1u << 10,
};

struct HostAnswers {
    uint32_t made;  // HostQuery bits; every other field is valid only under its bit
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
    // When surfaceResult is nonzero: the two material names' lengths (up to the first zero byte,
    // at most 260) as the sampler measured them to classify them, so that the capture copies
    // them without measuring them again.
    uint16_t surfaceLength[2];
};

}  // namespace orrindale
