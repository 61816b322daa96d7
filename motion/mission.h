// The start of motion control at each mission start.
#pragma once

#include <cstdint>

namespace orrindale {

// Identifies Orrindale to the motion library: 32 lowercase letters and digits.
constexpr const char* kApplicationId = "orrindale0c6f2e4a9b71d58e3f0a6c2";

// Reads the settings again and, while connected, sets the application identifier, activates the
// configured profile and begins motion control. Always 0.
int32_t OnMissionStart();

}  // namespace orrindale
