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

// Every process-wide record of the component back as it is when the library is loaded, for the
// test builds that run many cases in one process (the unit tests' main after each test, the fuzz
// harness after each input); the product itself never calls it, and so never resets dummy mode
// or the window flag. Each room resets its own state beside it; a room that gains a
// process-wide record adds it to its reset, and a new room adds its reset here. Calls no host: a
// link left connected is deleted and unloaded without an end of motion control, a capture left
// running is ended, and nothing is logged.
void ReturnToStateAtLoad();

}  // namespace orrindale
