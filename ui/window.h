// The diagnostics window: the toggle "Orrindale" and the "Motion Data" window over the sample.
#pragma once

#include <cstdint>

#include "plugin/host_api.h"
#include "telemetry/sample.h"

namespace orrindale {

// Draws the toggle and, while it is on, the window. Draws nothing when the host granted no
// IMGuiAPI.
void OnDebugDraw();

// The rows of the window, from the first separator to the last surface row.
void DrawMotionData(const IMGuiAPI& gui, const MotionSample& sample);

// The window's open flag: 0 at load, set and cleared only by the host through the pointers that
// OnDebugDraw hands it.
int32_t& WindowOpen();

}  // namespace orrindale
