// What the per-frame operation hands a capture while one runs. The frame calls these; the
// capture defines them (capture/capture.cpp), so that telemetry/ includes nothing of capture/
// while the calls stay direct ones, which the compiler can inline; the plain frame makes none of
// them.
#pragma once

#include <cstdint>

#include "telemetry/answers.h"
#include "telemetry/record.h"
#include "telemetry/sample.h"

namespace orrindale {

// What a captured frame writes as it goes, straight into the capture's slot for the frame. The
// slot comes all zero (the writer hands each one back so, and a dropped frame's scratch is
// cleared for it), so the frame writes only what it has: a query it does not make, a record it
// does not send, leave their zeros. The record is built in the slot and sent from there; the
// writer turns the clock's readings into times.
struct FrameNotes {
    HostAnswers answers;
    TelemetryRecord record;
    int32_t sent;  // 1: record went to the library
    // CaptureClock at the frame's start, before the send, and at the end of the plug-in's work.
    int64_t startTicks;
    int64_t sendTicks;
    int64_t endTicks;
};

// The capture's clock, platform::MonotonicTicks.
int64_t CaptureClock();

// [host thread, first in OnFrameUpdate, capture on, before the sampler] Takes a slot for this
// frame (none when the buffer is full: the frame is dropped and counted, and noted in a scratch
// slot; after dropped frames it takes two, the first for their catch-up from sample as they left
// it), reads the clock into it and gives it for the frame to note in.
FrameNotes& BeginCapturedFrame(float seconds, const MotionSample& sample);

// [host thread, last in OnFrameUpdate, capture on] Completes the frame noted in notes (which
// BeginCapturedFrame gave) with the two material buffers of sample as they stand, and publishes
// it. A dropped frame notes what its catch-up needs. A frame logs nothing: what the writer or a
// full buffer has to report waits for the next mission start or the shutdown.
void EndCapturedFrame(FrameNotes& notes, const MotionSample& sample);

}  // namespace orrindale
