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

// The capture's clock, platform::MonotonicTicks.
int64_t CaptureClock();

// [host thread, first in OnFrameUpdate, capture on, before the sampler] Takes a slot for this
// frame (none when the buffer is full: the frame is dropped and counted; after dropped frames it
// takes two, the first for their catch-up from sample as they left it) and gives the answers for
// the sampler to note in (a scratch record for a dropped frame).
HostAnswers& BeginCapturedFrame(float seconds, const MotionSample& sample);

// [host thread, last in OnFrameUpdate, capture on] Completes the frame with the two material
// buffers of sample as they stand and, when a record went out, that record and its send time,
// and publishes it; endTicks is the clock at the end of the plug-in's own work. A dropped frame
// notes what its catch-up needs. A frame logs nothing: what the writer or a full buffer has to
// report waits for the next mission start or the shutdown.
void EndCapturedFrame(const MotionSample& sample, const TelemetryRecord* sent, int64_t sendTicks,
                      int64_t endTicks);

}  // namespace orrindale
