// OnFrameUpdate and the record builder. The record lives on the stack for one send; nothing here
// allocates, logs or touches the platform.
#include "telemetry/frame.h"

#include <cstring>

#include "component/component.h"
#include "motion/link.h"
#include "telemetry/convert.h"

namespace orrindale {

void BuildRecord(const MotionSample& s, const PlatformSettings& settings, TelemetryRecord& r) {
    r.recordSize = kRecordSize;
    if (s.paused != 0 || s.engineOn == 0) {
        r.contentMask = kIdleMask;
        r.state = 1;
        return;
    }
    r.contentMask = kRunningMask;
    r.state = 0;
    r.yaw = static_cast<float>(s.playerOrientation[0] * kAngleFactor);
    r.pitch = static_cast<float>(s.playerOrientation[1] * kAngleFactor);
    r.roll = static_cast<float>(s.playerOrientation[2] * kAngleFactor);
    r.yawRate = static_cast<float>(s.playerAngularRate[0] * kAngleFactor);
    r.pitchRate = static_cast<float>(s.playerAngularRate[1] * kAngleFactor);
    r.rollRate = static_cast<float>(s.playerAngularRate[2] * kAngleFactor);
    // The platform takes its vectors in the order X, Z, Y.
    if (settings.hssFlag) {
        r.acceleration[0] = s.acceleration[0];
        r.acceleration[1] = s.acceleration[2];
        r.acceleration[2] = s.acceleration[1];
    }
    if (settings.velocityFlag) {
        r.velocity[0] = s.velocity[0];
        r.velocity[1] = s.velocity[2];
        r.velocity[2] = s.velocity[1];
    }
    if (settings.surfaceFlag) {
        r.surface[0] = s.surfaceLeft;
        r.surface[1] = s.surfaceLeft;
    }
    r.engineRpm = static_cast<uint32_t>(TruncateSaturated<int64_t>(s.engineRpm));
    for (int i = 0; i < 3; ++i) r.worldPosition[i] = static_cast<float>(s.worldPosition[i]);
    r.elapsedMs = ElapsedMilliseconds(s);
}

int32_t OnFrameUpdate(float seconds) {
    MotionSample& sample = GetMotionSample();
    if (DummyMode() == 0) SampleMotion(sample, seconds);
    const PlatformSettings& settings = GetPlatformSettings();
    if (!settings.connected) return 0;
    TelemetryRecord record;
    std::memset(&record, 0, sizeof record);
    BuildRecord(sample, settings, record);
    SendTelemetry(settings.link, &record);
    return 0;
}

}  // namespace orrindale
