// Capturing a drive inside the host: start-up opens a new file and starts the writer thread;
// each frame copies the host's answers, the record it sent and two times into a buffer made at
// start-up (no allocation, no wait, no system call); shutdown ends the file. Everything the
// capture logs is logged here, on the host's thread.
//
// A frame that finds the buffer full is dropped. What the frames of such a run leave behind (the
// sample's state, a reset or an engine off among them, the names a material query returned, the
// elapsed time before them) is kept in storage made at start-up, and goes into a slot of its own
// ahead of the next frame the buffer takes, from which the writer makes the catch-up rows.
#pragma once

#include <cstdint>
#include <string>

#include "capture/captured_frame.h"
#include "telemetry/answers.h"
#include "telemetry/record.h"
#include "telemetry/sample.h"

namespace orrindale {

// Ends a capture still running, then starts one into a new file in folder (relative to the
// component's folder unless absolute, created if missing), stopping at limitMiB. The file's
// first lines name plugin (name and version), the local start time and settingsLine, the
// settings document on one line. heldLimits names the shaping limits on ("rate_limit,
// acceleration_limit", or empty), whose holds a run of dropped frames can take. Logs "Capturing
// to FILE." or, when the folder or the file cannot be used, one warning, and captures nothing.
void StartCapture(const std::string& folder, double limitMiB, const std::string& settingsLine,
                  const std::string& plugin, const std::string& heldLimits = "");

// Ends a running capture: the writer finishes the file and is joined, the faults not yet
// reported are logged, and one LogInfo names the file and the frames written and dropped. Does
// nothing without a capture.
void StopCapture();

// The one test the frame path makes.
bool CaptureOn();

// A capture left running ended, with nothing logged, and the writer's test seams back to their
// real behaviour (ReturnToStateAtLoad).
void ResetCaptureToLoad();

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

// [host thread, OnMissionStart, capture on] Counts it for the next frame, and logs, once each,
// the faults met since the last report.
void CountMissionStart();

}  // namespace orrindale
