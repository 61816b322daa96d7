// A MotionSample as text, one field a line, so that comparing a sample with the one a test
// expects shows every field that differs at once.
#pragma once

#include <string>

#include "telemetry/sample.h"

namespace fake {

// A sample as GetMotionSample creates it: every field zero, paused 1.
orrindale::MotionSample FreshSample();

std::string SampleText(const orrindale::MotionSample& sample);

}  // namespace fake
