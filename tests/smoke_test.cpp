/*
 * Checks that the test program builds and one gravel name is classified.
 */
#include <gtest/gtest.h>
#include "telemetry/surface.h"
TEST(Smoke, Builds) { EXPECT_EQ(orrindale::ClassifySurface("zorva_Gravel"), orrindale::SurfaceGravel); }
