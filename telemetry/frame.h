// The per-frame operation: refresh the sample, then, while connected, one record to the library.
#pragma once

#include <cstdint>

#include "settings/settings.h"
#include "telemetry/record.h"
#include "telemetry/sample.h"

namespace orrindale {

// Fills record (which the caller has zeroed) in its idle or running form.
//
// Integer fields from floats are defined for every value: the engine speed is truncated to a
// signed 64-bit integer (NaN gives 0, beyond the range the nearest end) whose low 32 bits are
// sent, so +inf and anything from 2^63 up send 4294967295, -inf and anything below -2^63 send
// 0; the elapsed milliseconds are truncated to a signed 32-bit integer (NaN gives 0, and the
// count stays at 2147483647 once about 24.8 days of engine time have passed).
void BuildRecord(const MotionSample& sample, const PlatformSettings& settings,
                 TelemetryRecord& record);

// Samples (unless in dummy mode) and sends one record while connected. Always 0.
int32_t OnFrameUpdate(float seconds);

// [host thread, start-up and shutdown] The frame that OnFrameUpdate runs from now on: the plain
// one, or one that also notes the host's answers for the capture, shapes what it sends, or both.
// With neither, the frame is the plain one but for one test of a flag.
void ChooseFrame(bool capture, bool shaping);

}  // namespace orrindale
