// The per-frame sampler. Differences are plain backward differences over one frame, with no
// filtering, clamping or unwrapping: the platform's own software shapes the motion.
//
// Every interface pointer is read from the registry at the moment of its call. A pointer that
// is null (before start-up, after shutdown) counts as a failed query, so no call goes through a
// missing interface.
#include "telemetry/sample.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "plugin/registry.h"

namespace orrindale {
namespace {

constexpr double kPauseThreshold = 1e-6;

void Reset(MotionSample& s) {
    s.playerId = ObjectId{};
    s.vehicleId = ObjectId{};
    for (int i = 0; i < 3; ++i) {
        s.position[i] = 0.0;
        s.worldPosition[i] = 0.0;
        s.vehicleOrientation[i] = 0.0;
        s.playerOrientation[i] = 0.0;
        s.velocity[i] = 0.0f;
        s.acceleration[i] = 0.0f;
    }
    s.engineOn = 0;
    s.engineRpm = 0.0f;
    s.elapsedTime = 0.0f;
    s.paused = 1;
}

// One orientation and its rate: on success the rate against the previous angle, else both zero.
void SampleOrientation(const Pellix& registry, ObjectId object, double t, double (&orientation)[3],
                       double (&rate)[3]) {
    const ::TransformationAspectAPI* api = registry.TransformationAspectAPI;
    double angles[3] = {0.0, 0.0, 0.0};
    if (api != nullptr && api->getOrientation(object, angles) == 0) {
        for (int i = 0; i < 3; ++i) {
            rate[i] = (angles[i] - orientation[i]) / t;
            orientation[i] = angles[i];
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            orientation[i] = 0.0;
            rate[i] = 0.0;
        }
    }
}

}  // namespace

std::string_view MaterialName(const char (&name)[kMaterialNameBytes]) {
    const void* end = std::memchr(name, 0, kMaterialNameBytes);
    return std::string_view(name, static_cast<std::size_t>(end != nullptr
                                                               ? static_cast<const char*>(end) - name
                                                               : kMaterialNameBytes));
}

MotionSample& GetMotionSample() {
    static MotionSample sample = [] {
        MotionSample s{};
        s.paused = 1;
        return s;
    }();
    return sample;
}

void SampleMotion(MotionSample& s, float seconds) {
    // The registry object lives as long as the library, so its address is taken once rather than
    // asked of Instance() every frame, a dozen instructions for an answer that never changes. Its
    // API pointers are still read at each call, below.
    static Pellix* const kRegistry = &Pellix::Instance();
    const Pellix& registry = *kRegistry;
    const float t = std::isnan(seconds) ? 0.0f : seconds;
    const double tWide = static_cast<double>(t);
    uint8_t surfaceA = 20;
    uint8_t surfaceB = 22;

    const ::MissionAPI* mission = registry.MissionAPI;
    int32_t hostPaused = 0;
    if (mission != nullptr) mission->getPauseState(&hostPaused);
    s.paused = (hostPaused != 0 || tWide < kPauseThreshold) ? 1 : 0;

    ObjectId player{};
    mission = registry.MissionAPI;
    if (mission == nullptr || mission->getPlayer(&player) != 0) {
        Reset(s);
        return;
    }
    const ::LifeformAspectAPI* lifeform = registry.LifeformAspectAPI;
    ObjectId vehicle{};
    uint64_t unused = 0;
    if (lifeform == nullptr || lifeform->getVehicle(player, &vehicle, &unused) != 0) {
        Reset(s);
        return;
    }
    s.playerId = player;
    s.vehicleId = vehicle;

    const ::PlatformAspectAPI* engine = registry.PlatformAspectAPI;
    if (engine == nullptr || engine->getEngineRunning(vehicle, &s.engineOn) != 0) {
        s.engineOn = 0;
        return;
    }
    if (s.engineOn == 0) return;

    s.elapsedTime = t + s.elapsedTime;

    const ::TransformationAspectAPI* transformation = registry.TransformationAspectAPI;
    float v[3] = {0.0f, 0.0f, 0.0f};
    if (transformation != nullptr && transformation->getVelocity(vehicle, v) == 0) {
        for (int i = 0; i < 3; ++i) {
            s.acceleration[i] = (v[i] - s.velocity[i]) / t;
            s.velocity[i] = v[i];
        }
    } else {
        for (float& a : s.acceleration) a = 0.0f;
    }

    SampleOrientation(registry, vehicle, tWide, s.vehicleOrientation, s.vehicleAngularRate);

    engine = registry.PlatformAspectAPI;
    if (engine == nullptr || engine->getEngineRpm(vehicle, &s.engineRpm) != 0) s.engineRpm = 0.0f;

    SampleOrientation(registry, player, tWide, s.playerOrientation, s.playerAngularRate);

    transformation = registry.TransformationAspectAPI;
    if (transformation != nullptr && transformation->getPosition(vehicle, s.position) == 0) {
        const ::WorldAPI* world = registry.WorldAPI;
        const Position3d copy{s.position[0], s.position[1], s.position[2]};
        if (world == nullptr || world->convertPosition(copy, s.worldPosition) != 0) {
            for (double& p : s.worldPosition) p = 0.0;
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            s.position[i] = 0.0;
            s.worldPosition[i] = 0.0;
        }
    }

    // The host is handed the left name's buffer and no length. Whether its query also fills the
    // right name that follows is the host's matter; each is read within its own 260 bytes.
    const ::EnvironmentAPI* environment = registry.EnvironmentAPI;
    if (environment == nullptr ||
        environment->getSurfaceMaterial(s.position[0], s.position[1], s.surfaceMaterialLeft,
                                        &surfaceA, &surfaceB) == 0) {
        return;
    }
    s.surfaceLeft = ClassifySurface(MaterialName(s.surfaceMaterialLeft));
    s.surfaceRight = ClassifySurface(MaterialName(s.surfaceMaterialRight));
}

}  // namespace orrindale
