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

}  // namespace

SurfaceClass ClassifySurface(std::string_view name) {
    for (const Material& material : kMaterials) {
        if (material.name == name) return material.surface;
    }
    return SurfaceHard;
}

}  // namespace orrindale
