// Recording the host's answers without touching the sampler: while a capture runs, the registry
// holds small tables of ours in place of the six query APIs. Each slot the sampler uses calls
// the host's own slot once, with the same arguments, and copies its result and outputs into the
// frame being captured; every other slot is the host's own.
#pragma once

#include "capture/captured_frame.h"
#include "plugin/registry.h"

namespace orrindale {

// Where the shims write from now on: the answers of the frame being captured, or with null a
// scratch record (outside a frame, and in a frame that the buffer has no room for).
void AimShims(CapturedAnswers* answers);

// Puts the shims in place of the registry's non-null query APIs.
void InstallShims(Pellix& registry);

// Gives the registry back the host's tables wherever it still holds a shim.
void RemoveShims(Pellix& registry);

}  // namespace orrindale
