// Capturing a drive inside the host: start-up opens a new file and starts the writer thread;
// each frame writes the host's answers, the record it sends and three readings of the clock
// into a slot of a buffer made at start-up (no allocation, no wait, no system call), and the
// writer formats them; shutdown ends the file. Everything the capture logs is logged here, on
// the host's thread.
//
// A frame that finds the buffer full is dropped. What the frames of such a run leave behind (the
// sample's state, a reset or an engine off among them, the names a material query returned, the
// elapsed time before them) is kept in storage made at start-up, and goes into a slot of its own
// ahead of the next frame the buffer takes, from which the writer makes the catch-up rows.
//
// The three calls the frame makes are declared in telemetry/capture_hook.h, and defined here.
#pragma once

#include <cstdint>
#include <string>

#include "capture/captured_frame.h"
#include "telemetry/capture_hook.h"

namespace orrindale {

// Ends a capture still running, then starts one into a new file in folder (relative to the
// component's folder unless absolute, created if missing), stopping at limitMiB. The file's
// first lines name plugin (name and version), the local start time and settingsLine, the
// settings document on one line. heldLimits names the shaping limits on ("rate_limit,
// acceleration_limit", or empty), whose holds a run of dropped frames can take. Logs "Capturing
// to FILE." or, when the folder or the file cannot be used, one warning, and captures nothing
// and leaves no file (one it made, whose header could not be written, say, is removed).
void StartCapture(const std::string& folder, double limitMiB, const std::string& settingsLine,
                  const std::string& plugin, const std::string& heldLimits = "");

// Ends a running capture: the writer finishes the file and is joined, the faults not yet
// reported are logged (a file that its path no longer leads to among them), and one LogInfo
// names the file, the frames' rows that the file holds ("written") and the frames begun but not
// in it ("dropped"). Does nothing without a capture.
void StopCapture();

// Whether a capture runs. Start-up chooses the captured frame by it (ChooseFrame), so that the
// frame itself never asks; a mission start asks it before it counts itself for the capture.
bool CaptureOn();

// A capture left running ended, with nothing logged, and the writer's test seams back to their
// real behaviour (ReturnToStateAtLoad).
void ResetCaptureToLoad();

// [host thread, OnMissionStart, capture on] Counts it for the next frame, and logs, once each,
// the faults met since the last report.
void CountMissionStart();

}  // namespace orrindale
