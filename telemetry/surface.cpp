// The material table. A name matches only whole: same length, same bytes, same case.
#include "telemetry/surface.h"

namespace orrindale {
namespace {

struct Material {
    std::string_view name;
    SurfaceClass surface;
};

constexpr Material kMaterials[] = {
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
};

// The lengths the table's names have, a bit each: a name of any other length (the empty one
// among them, which a host that fills only the left name leaves on the right) is unlisted at
// once, without a comparison per entry.
constexpr uint32_t ListedLengths() {
    uint32_t lengths = 0;
    for (const Material& material : kMaterials) lengths |= 1u << material.name.size();
    return lengths;
}
constexpr bool EveryLengthHasABit() {
    for (const Material& material : kMaterials) {
        if (material.name.size() >= 32) return false;
    }
    return true;
}
static_assert(EveryLengthHasABit(), "a listed name is too long for the bit of its length");
constexpr uint32_t kListedLengths = ListedLengths();

}  // namespace

SurfaceClass ClassifySurface(std::string_view name) {
    if (name.size() >= 32 || ((kListedLengths >> name.size()) & 1u) == 0) return SurfaceHard;
    // string_view equality tests the lengths before it compares bytes. Unrolled, each
    // comparison is with a name of known length, which the compiler does without a call.
#pragma GCC unroll 16
    for (const Material& material : kMaterials) {
        if (material.name == name) return material.surface;
    }
    return SurfaceHard;
}

}  // namespace orrindale
