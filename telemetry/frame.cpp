// OnFrameUpdate and the record builder. The record lives on the stack for one send; nothing here
// allocates, logs or touches the platform. With capture on, the frame is also handed to the
// capture's buffer, which keeps to the same rules; with shaping on, the shaping stage stands
// between the sample and the record.
#include "telemetry/frame.h"

#include <cstring>

#include "component/component.h"
#include "motion/link.h"
#include "telemetry/capture_hook.h"
#include "telemetry/convert.h"
#include "telemetry/shaping.h"

namespace orrindale {

void BuildRecord(const MotionSample& sample, const PlatformSettings& settings,
                 TelemetryRecord& record) {
    record.recordSize = kRecordSize;
    if (sample.paused != 0 || sample.engineOn == 0) {
        record.contentMask = kIdleMask;
        record.state = 1;
        return;
    }
    // The mask stays the same whichever groups the flags leave out: the library's interface
    // fixes it.
    record.contentMask = kRunningMask;
    record.state = 0;
    record.yaw = static_cast<float>(sample.playerOrientation[0] * kAngleFactor);
    record.pitch = static_cast<float>(sample.playerOrientation[1] * kAngleFactor);
    record.roll = static_cast<float>(sample.playerOrientation[2] * kAngleFactor);
    record.yawRate = static_cast<float>(sample.playerAngularRate[0] * kAngleFactor);
    record.pitchRate = static_cast<float>(sample.playerAngularRate[1] * kAngleFactor);
    record.rollRate = static_cast<float>(sample.playerAngularRate[2] * kAngleFactor);
    // The platform takes its vectors in the order X, Z, Y.
    if (settings.hssFlag) {
        record.acceleration[0] = sample.acceleration[0];
        record.acceleration[1] = sample.acceleration[2];
        record.acceleration[2] = sample.acceleration[1];
    }
    if (settings.velocityFlag) {
        record.velocity[0] = sample.velocity[0];
        record.velocity[1] = sample.velocity[2];
        record.velocity[2] = sample.velocity[1];
    }
    if (settings.surfaceFlag) {
        record.surface[0] = sample.surfaceLeft;
        record.surface[1] = sample.surfaceLeft;
    }
    record.engineRpm = static_cast<uint32_t>(TruncateSaturated<int64_t>(sample.engineRpm));
    for (int i = 0; i < 3; ++i) record.worldPosition[i] = static_cast<float>(sample.worldPosition[i]);
    record.elapsedMs = ElapsedMilliseconds(sample);
}

namespace {

enum FrameStage : uint8_t {
    kCaptureStage = 1u << 0,
    kShapingStage = 1u << 1,
};

// gStages holds the stages the frame runs beyond sampling and sending, 0 at load. It is
// constant-initialised, so that the plain frame tests it without a guard.
uint8_t gStages = 0;

// One body for every kind of frame. Each kind is compiled whole, with the sampler and the record
// builder inlined into it, which the compiler does not do by itself for a sampler that several
// kinds call.
// Speed: docs/performance.md, "The kinds of frame compiled whole".
template <bool kCaptured, bool kShaped>
[[gnu::flatten]] int32_t FrameUpdate(float seconds) {
    MotionSample& sample = GetMotionSample();
    if constexpr (kShaped) BeginShapedFrame(sample);
    const bool sampled = DummyMode() == 0;
    FrameNotes* notes = nullptr;
    if constexpr (kCaptured) {
        notes = &BeginCapturedFrame(seconds, sample);
        if (sampled) SampleMotionNoting(sample, seconds, notes->answers);
    } else {
        if (sampled) SampleMotion(sample, seconds);
    }
    if constexpr (kShaped) EndShapedSample(sample, sampled);
    const PlatformSettings& settings = GetPlatformSettings();
    if (!settings.connected) {
        if constexpr (kCaptured) {
            notes->endTicks = CaptureClock();
            EndCapturedFrame(*notes, sample);
        }
        return 0;
    }
    if constexpr (kCaptured) {
        // The record is built in the capture's slot, which comes zeroed, and sent from there.
        TelemetryRecord& record = notes->record;
        BuildRecord(sample, settings, record);
        if constexpr (kShaped) ShapeRecord(sample, settings, seconds, record);
        notes->sent = 1;
        notes->sendTicks = CaptureClock();
        SendTelemetry(settings.link, &record);
        notes->endTicks = CaptureClock();
        EndCapturedFrame(*notes, sample);
    } else {
        TelemetryRecord record;
        std::memset(&record, 0, sizeof record);
        BuildRecord(sample, settings, record);
        if constexpr (kShaped) ShapeRecord(sample, settings, seconds, record);
        SendTelemetry(settings.link, &record);
    }
    return 0;
}

// The kinds with a stage, each a function of its own, are reached out of line through a table
// indexed by the stages' flag, so that the plain frame tests the flag with one compare.
// Speed: docs/performance.md, "The staged frames out of line, through a table".
using FrameKind = int32_t (*)(float seconds);
const FrameKind kStagedFrames[] = {
    nullptr,
    &FrameUpdate<true, false>,
    &FrameUpdate<false, true>,
    &FrameUpdate<true, true>,
};
static_assert(sizeof kStagedFrames / sizeof kStagedFrames[0] == (kCaptureStage | kShapingStage) + 1,
              "one kind of frame for each value of the stages' flag");

[[gnu::noinline]] int32_t StagedFrameUpdate(float seconds) { return kStagedFrames[gStages](seconds); }

}  // namespace

int32_t OnFrameUpdate(float seconds) {
    if (gStages != 0) return StagedFrameUpdate(seconds);
    return FrameUpdate<false, false>(seconds);
}

void ChooseFrame(bool capture, bool shaping) {
    gStages = static_cast<uint8_t>((capture ? kCaptureStage : 0) | (shaping ? kShapingStage : 0));
}

}  // namespace orrindale
