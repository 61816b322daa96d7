/*
 * Runs ClassifySurface over a table of names and checks the class of each, with near misses
 * showing that a name must match exactly, in case, length and spacing, or fall back to
 * SurfaceHard.
 */
#include <gtest/gtest.h>

#include <string>

#include "telemetry/surface.h"

namespace orrindale {
namespace {

TEST(Surface, ClassifiesEveryListedNameAndFallsBackToHard) {
    struct Case {
        std::string name;
        SurfaceClass expected;
    };
    // The last name is 11 characters long: "zorva_Mud" is 9, then a NUL and an x. The explicit
    // length keeps them; built from the bare literal, the string would stop at the NUL and
    // classify as SurfaceEarth.
    const Case cases[] = {
        {"zorva_Unknown", SurfaceUnknown},
        {"zorva_Concrete", SurfaceHard},
        {"zorva_Asphalt", SurfaceHard},
        {"zorva_Cement", SurfaceHard},
        {"zorva_Sandstone", SurfaceHard},
        {"zorva_Limestone", SurfaceHard},
        {"zorva_Gravel", SurfaceGravel},
        {"zorva_Grass", SurfaceVegetation},
        {"zorva_VegetationGeneric", SurfaceVegetation},
        {"zorva_Soil", SurfaceEarth},
        {"zorva_Mud", SurfaceEarth},
        {"zorva_Clay", SurfaceEarth},
        {"", SurfaceHard},
        {"zorva_gravel", SurfaceHard},
        {"ZORVA_GRAVEL", SurfaceHard},
        {"zorva_Gravel ", SurfaceHard},
        {" zorva_Gravel", SurfaceHard},
        {"Gravel", SurfaceHard},
        {"zorva_Gravels", SurfaceHard},
        {"zorva_Grave", SurfaceHard},
        {"zorva_Unknow", SurfaceHard},
        {"zorva_Unknown2", SurfaceHard},
        {"zorva_Ice", SurfaceHard},
        {"zorva_", SurfaceHard},
        {std::string("zorva_Mud\0x", 11), SurfaceHard},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(ClassifySurface(c.name)), static_cast<int>(c.expected))
            << "name \"" << c.name << "\"";
    }
}

}  // namespace
}  // namespace orrindale
