// The per-frame sampler. Differences are plain backward differences over one frame, with no
// filtering, clamping or unwrapping: the platform's own software shapes the motion.
//
// Every interface pointer is read from the registry at the moment of its call. A pointer that
// is null (before start-up, after shutdown) counts as a failed query, so no call goes through a
// missing interface.
//
// While a capture runs, the frame samples through a second instantiation of the same code that
// also notes each answer of the host (telemetry/answers.h); the frame without capture is the
// first, with nothing of the noting in it. Noting, the host writes the identifiers, the velocity
// and the orientations straight into the answers, in the capture's buffer, and the sampler reads
// them from there; the answers never overlap the sample, which the noting pointer says
// (__restrict), so that the compiler reads and writes the two without testing for an overlap.
#include "telemetry/sample.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "plugin/registry.h"

namespace orrindale {
namespace {

constexpr double kPauseThreshold = 1e-6;

// SampleGap bits. Constant-initialised, so that the sampler reaches it without a guard.
uint8_t gGaps = 0;

// The two bytes handed to the material query hold 20 and 22: values fixed by the host's
// interface and passed as given. Their meaning is the host's; they are not read back.
constexpr uint8_t kMaterialQueryFirstByte = 20;
constexpr uint8_t kMaterialQuerySecondByte = 22;

void Reset(MotionSample& sample) {
    sample.playerId = ObjectId{};
    sample.vehicleId = ObjectId{};
    for (int i = 0; i < 3; ++i) {
        sample.position[i] = 0.0;
        sample.worldPosition[i] = 0.0;
        sample.vehicleOrientation[i] = 0.0;
        sample.playerOrientation[i] = 0.0;
        sample.velocity[i] = 0.0f;
        sample.acceleration[i] = 0.0f;
    }
    sample.engineOn = 0;
    sample.engineRpm = 0.0f;
    sample.elapsedTime = 0.0f;
    sample.paused = 1;
    gGaps |= kResetGap;
}

// One orientation and its rate: on success the rate against the previous angle, else both zero.
// Kept inline, as a call of its own costs the frame more than its noting does.
template <bool kNoting>
[[gnu::always_inline]] inline void SampleOrientation(const Pellix& registry, ObjectId object, double t, double (&orientation)[3],
                       double (&rate)[3], uint8_t gap, HostAnswers* __restrict answers, HostQuery query,
                       int32_t HostAnswers::*result, double (HostAnswers::*noted)[3]) {
    const ::TransformationAspectAPI* api = registry.TransformationAspectAPI;
    // Noting, the host writes into the answers, which start at zero as these do.
    double own[3] = {0.0, 0.0, 0.0};
    double* angles = own;
    if constexpr (kNoting) angles = answers->*noted;
    int32_t answer = 1;
    if (api != nullptr) {
        answer = api->getOrientation(object, angles);
        if constexpr (kNoting) {
            answers->made |= query;
            answers->*result = answer;
        }
    }
    if (answer == 0) {
        for (int i = 0; i < 3; ++i) {
            rate[i] = (angles[i] - orientation[i]) / t;
            orientation[i] = angles[i];
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            orientation[i] = 0.0;
            rate[i] = 0.0;
        }
        gGaps |= gap;
    }
}

}  // namespace

std::string_view MaterialName(const char (&name)[kMaterialNameBytes]) {
    // The empty name without a scan: the right one stays empty unless the host fills it.
    if (name[0] == '\0') return std::string_view(name, 0);
    const void* end = std::memchr(name, 0, kMaterialNameBytes);
    return std::string_view(name, static_cast<std::size_t>(end != nullptr
                                                               ? static_cast<const char*>(end) - name
                                                               : kMaterialNameBytes));
}

uint8_t& SampleGaps() { return gGaps; }

void ResetSampleToLoad() {
    MotionSample& sample = GetMotionSample();
    sample = MotionSample{};
    sample.paused = 1;
    gGaps = 0;
}

MotionSample& GetMotionSample() {
    static MotionSample sample = [] {
        MotionSample created{};
        created.paused = 1;
        return created;
    }();
    return sample;
}

namespace {

template <bool kNoting>
void Sample(MotionSample& sample, float seconds, HostAnswers* __restrict answers) {
    // The registry object lives as long as the library, so its address is taken once rather than
    // asked of Instance() every frame, a dozen instructions for an answer that never changes. Its
    // API pointers are still read at each call, below.
    static Pellix* const kRegistry = &Pellix::Instance();
    const Pellix& registry = *kRegistry;
    // The frame time, and the same widened to double for the pause test and the angular rates.
    const float t = std::isnan(seconds) ? 0.0f : seconds;
    const double tAsDouble = static_cast<double>(t);
    uint8_t materialFirstByte = kMaterialQueryFirstByte;
    uint8_t materialSecondByte = kMaterialQuerySecondByte;

    const ::MissionAPI* mission = registry.MissionAPI;
    int32_t hostPaused = 0;
    if (mission != nullptr) {
        mission->getPauseState(&hostPaused);
        if constexpr (kNoting) {
            answers->made |= kPauseQuery;
            answers->paused = hostPaused;
        }
    }
    sample.paused = (hostPaused != 0 || tAsDouble < kPauseThreshold) ? 1 : 0;

    ObjectId ownPlayer{};
    ObjectId& player = kNoting ? answers->player : ownPlayer;
    mission = registry.MissionAPI;
    if (mission == nullptr) {
        Reset(sample);
        return;
    }
    const int32_t playerResult = mission->getPlayer(&player);
    if constexpr (kNoting) {
        answers->made |= kPlayerQuery;
        answers->playerResult = playerResult;
    }
    if (playerResult != 0) {
        Reset(sample);
        return;
    }
    const ::LifeformAspectAPI* lifeform = registry.LifeformAspectAPI;
    ObjectId ownVehicle{};
    ObjectId& vehicle = kNoting ? answers->vehicle : ownVehicle;
    uint64_t unused = 0;
    if (lifeform == nullptr) {
        Reset(sample);
        return;
    }
    const int32_t vehicleResult = lifeform->getVehicle(player, &vehicle, &unused);
    if constexpr (kNoting) {
        answers->made |= kVehicleQuery;
        answers->vehicleResult = vehicleResult;
    }
    if (vehicleResult != 0) {
        Reset(sample);
        return;
    }
    sample.playerId = player;
    sample.vehicleId = vehicle;

    const ::PlatformAspectAPI* engine = registry.PlatformAspectAPI;
    if (engine == nullptr) {
        sample.engineOn = 0;
        return;
    }
    const int32_t engineResult = engine->getEngineRunning(vehicle, &sample.engineOn);
    if constexpr (kNoting) {
        answers->made |= kEngineRunningQuery;
        answers->engineResult = engineResult;
        answers->engineRunning = sample.engineOn;
    }
    if (engineResult != 0) {
        sample.engineOn = 0;
        return;
    }
    if (sample.engineOn == 0) return;

    sample.elapsedTime = t + sample.elapsedTime;

    const ::TransformationAspectAPI* transformation = registry.TransformationAspectAPI;
    float ownVelocity[3] = {0.0f, 0.0f, 0.0f};
    float* v = ownVelocity;
    if constexpr (kNoting) v = answers->velocity;
    int32_t velocityResult = 1;
    if (transformation != nullptr) {
        velocityResult = transformation->getVelocity(vehicle, v);
        if constexpr (kNoting) {
            answers->made |= kVelocityQuery;
            answers->velocityResult = velocityResult;
        }
    }
    if (velocityResult == 0) {
        for (int i = 0; i < 3; ++i) {
            sample.acceleration[i] = (v[i] - sample.velocity[i]) / t;
            sample.velocity[i] = v[i];
        }
    } else {
        for (float& a : sample.acceleration) a = 0.0f;
        gGaps |= kVelocityGap;
    }

    // The vehicle's rates are not sent, so nothing needs to know when its query failed.
    SampleOrientation<kNoting>(registry, vehicle, tAsDouble, sample.vehicleOrientation,
                               sample.vehicleAngularRate, 0, answers,
                               kVehicleOrientationQuery,
                               &HostAnswers::vehicleOrientationResult,
                               &HostAnswers::vehicleOrientation);

    engine = registry.PlatformAspectAPI;
    int32_t rpmResult = 1;
    if (engine != nullptr) {
        rpmResult = engine->getEngineRpm(vehicle, &sample.engineRpm);
        if constexpr (kNoting) {
            answers->made |= kRpmQuery;
            answers->rpmResult = rpmResult;
            answers->rpm = sample.engineRpm;
        }
    }
    if (rpmResult != 0) sample.engineRpm = 0.0f;

    SampleOrientation<kNoting>(registry, player, tAsDouble, sample.playerOrientation, sample.playerAngularRate,
                               kPlayerOrientationGap, answers, kPlayerOrientationQuery,
                               &HostAnswers::playerOrientationResult,
                               &HostAnswers::playerOrientation);

    transformation = registry.TransformationAspectAPI;
    int32_t positionResult = 1;
    if (transformation != nullptr) {
        positionResult = transformation->getPosition(vehicle, sample.position);
        if constexpr (kNoting) {
            answers->made |= kPositionQuery;
            answers->positionResult = positionResult;
            std::memcpy(answers->position, sample.position, sizeof sample.position);
        }
    }
    if (positionResult == 0) {
        const ::WorldAPI* world = registry.WorldAPI;
        const Position3d copy{sample.position[0], sample.position[1], sample.position[2]};
        int32_t convertResult = 1;
        if (world != nullptr) {
            convertResult = world->convertPosition(copy, sample.worldPosition);
            if constexpr (kNoting) {
                answers->made |= kConvertQuery;
                answers->convertResult = convertResult;
                std::memcpy(answers->worldPosition, sample.worldPosition, sizeof sample.worldPosition);
            }
        }
        if (convertResult != 0) {
            for (double& p : sample.worldPosition) p = 0.0;
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            sample.position[i] = 0.0;
            sample.worldPosition[i] = 0.0;
        }
    }

    // The host is handed the left name's buffer and no length. Whether its query also fills the
    // right name that follows is the host's matter; each is read within its own 260 bytes.
    const ::EnvironmentAPI* environment = registry.EnvironmentAPI;
    if (environment == nullptr) return;
    const int32_t named = environment->getSurfaceMaterial(sample.position[0], sample.position[1],
                                                          sample.surfaceMaterialLeft, &materialFirstByte,
                                                          &materialSecondByte);
    if constexpr (kNoting) {
        answers->made |= kSurfaceQuery;
        answers->surfaceResult = named;
    }
    if (named == 0) return;
    const std::string_view left = MaterialName(sample.surfaceMaterialLeft);
    sample.surfaceLeft = ClassifySurface(left);
    const std::string_view right = MaterialName(sample.surfaceMaterialRight);
    sample.surfaceRight = ClassifySurface(right);
    if constexpr (kNoting) {
        answers->surfaceLength[0] = static_cast<uint16_t>(left.size());
        answers->surfaceLength[1] = static_cast<uint16_t>(right.size());
    }
}

}  // namespace

void SampleMotion(MotionSample& sample, float seconds) { Sample<false>(sample, seconds, nullptr); }

void SampleMotionNoting(MotionSample& sample, float seconds, HostAnswers& answers) {
    Sample<true>(sample, seconds, &answers);
}

}  // namespace orrindale
