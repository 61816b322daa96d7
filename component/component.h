// Start-up and shutdown of the component, and dummy mode.
#pragma once

#include <cstdint>

#include "plugin/host_api.h"

namespace orrindale {

constexpr const char* kComponentName = "Orrindale";
constexpr const char* kComponentVersion = "999.999.999";

// Set at start-up when an API that the sampler needs is missing; never cleared. While set the
// sampler does not run and the window says "DUMMY MODE".
int32_t& DummyMode();

// Binds the registry, opens the log, checks the sampler's APIs, reads the settings and connects
// the platform. Always 0.
int32_t StartComponent(APIManager_v6* manager, void* proxy);

// Disconnects the platform, logs the close and releases the host APIs. Always 0.
int32_t ShutdownComponent();

}  // namespace orrindale
