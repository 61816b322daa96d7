// OnFrameUpdate and the record builder. The record lives on the stack for one send; nothing here
// allocates, logs or touches the platform. With capture on, the frame is also handed to the
// capture's buffer, which keeps to the same rules.
#include "telemetry/frame.h"

#include <cstring>

#include "capture/capture.h"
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

namespace {

// One body for both kinds of frame; the captured one is kept out of line so that the frame
// without capture stays as it was, one flag test aside.
template <bool kCaptured>
int32_t FrameUpdate(float seconds) {
    if constexpr (kCaptured) BeginCapturedFrame(seconds);
    MotionSample& sample = GetMotionSample();
    if (DummyMode() == 0) SampleMotion(sample, seconds);
    const PlatformSettings& settings = GetPlatformSettings();
    if (!settings.connected) {
        if constexpr (kCaptured) {
            EndCapturedFrame(sample.surfaceMaterialLeft, sample.surfaceMaterialRight, nullptr, 0,
                             CaptureClock());
        }
        return 0;
    }
    TelemetryRecord record;
    std::memset(&record, 0, sizeof record);
    BuildRecord(sample, settings, record);
    if constexpr (kCaptured) {
        const int64_t before = CaptureClock();
        SendTelemetry(settings.link, &record);
        const int64_t after = CaptureClock();
        EndCapturedFrame(sample.surfaceMaterialLeft, sample.surfaceMaterialRight, &record,
                         after - before, after);
    } else {
        SendTelemetry(settings.link, &record);
    }
    return 0;
}

[[gnu::noinline]] int32_t CapturedFrameUpdate(float seconds) { return FrameUpdate<true>(seconds); }

}  // namespace

int32_t OnFrameUpdate(float seconds) {
    if (CaptureOn()) return CapturedFrameUpdate(seconds);
    return FrameUpdate<false>(seconds);
}

}  // namespace orrindale
