// Ground material names to surface classes.
#pragma once

#include <cstdint>
#include <string_view>

namespace orrindale {

// The classes travel in the telemetry record, so their numbers are fixed.
enum SurfaceClass : int8_t {
    SurfaceUnknown = 0,
    SurfaceHard = 1,
    SurfaceVegetation = 2,
    SurfaceEarth = 3,
    SurfaceGravel = 4,
};

// The class of a material name: exact, case-sensitive equality with a listed name, and
// SurfaceHard for any other text, the empty text included.
SurfaceClass ClassifySurface(std::string_view name);

}  // namespace orrindale
