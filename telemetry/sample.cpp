// The per-frame sampler. Differences are plain backward differences over one frame, with no
// filtering, clamping or unwrapping: the platform's own software shapes the motion.
//
// Every interface pointer is read from the registry at the moment of its call. A pointer that
// is null (before start-up, after shutdown) counts as a failed query, so no call goes through a
// missing interface.
//
// One body samples every frame. It tells an observer what the host answered to each query it
// made, right after the call: the plain frame's observer does nothing and compiles away, and
// the capture's notes each answer (telemetry/answers.h).
#include "telemetry/sample.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "plugin/registry.h"

namespace orrindale {
namespace {

constexpr double kPauseThreshold = 1e-6;

// gGaps holds the SampleGap bits. It is constant-initialised, so that the sampler reaches it
// without a guard.
uint8_t gGaps = 0;

// The two bytes handed to the material query hold 20 and 22: values fixed by the host's
// interface and passed as given. Their meaning is the host's; they are not read back.
constexpr uint8_t kMaterialQueryFirstByte = 20;
constexpr uint8_t kMaterialQuerySecondByte = 22;

// Makes the sample as the process creates it: every field zero but paused, which is 1.
constexpr MotionSample SampleAtLoad() {
    MotionSample created{};
    created.paused = 1;
    return created;
}

// NoObserver is the plain frame's observer. The host writes the identifiers, the velocity and
// the orientations into the sampler's own zeroed storage, and no answer is kept.
struct NoObserver {
    ObjectId& PlayerOutput(ObjectId& own) { return own; }
    ObjectId& VehicleOutput(ObjectId& own) { return own; }
    float (&VelocityOutput(float (&own)[3]))[3] { return own; }
    double (&VehicleOrientationOutput(double (&own)[3]))[3] { return own; }
    double (&PlayerOrientationOutput(double (&own)[3]))[3] { return own; }

    void Pause(int32_t) {}
    void Player(int32_t) {}
    void Vehicle(int32_t) {}
    void EngineRunning(int32_t, int32_t) {}
    void Velocity(int32_t) {}
    void VehicleOrientation(int32_t) {}
    void Rpm(int32_t, float) {}
    void PlayerOrientation(int32_t) {}
    void Position(int32_t, const double (&)[3]) {}
    void WorldPosition(int32_t, const double (&)[3]) {}
    void Surface(int32_t) {}
    void SurfaceNames(std::size_t, std::size_t) {}
};

// NotingObserver is the capture's observer: it notes each query as made, with its result and what
// the host wrote, in answers that start all zero. The host writes the identifiers, the velocity and
// the orientations straight into the answers, where the sampler reads them, as they start zero as
// the sampler's own storage does; the rest it copies.
struct NotingObserver {
    HostAnswers& a;

    ObjectId& PlayerOutput(ObjectId&) { return a.player; }
    ObjectId& VehicleOutput(ObjectId&) { return a.vehicle; }
    float (&VelocityOutput(float (&)[3]))[3] { return a.velocity; }
    double (&VehicleOrientationOutput(double (&)[3]))[3] { return a.vehicleOrientation; }
    double (&PlayerOrientationOutput(double (&)[3]))[3] { return a.playerOrientation; }

    void Pause(int32_t paused) {
        a.made |= kPauseQuery;
        a.paused = paused;
    }
    void Player(int32_t result) {
        a.made |= kPlayerQuery;
        a.playerResult = result;
    }
    void Vehicle(int32_t result) {
        a.made |= kVehicleQuery;
        a.vehicleResult = result;
    }
    void EngineRunning(int32_t result, int32_t running) {
        a.made |= kEngineRunningQuery;
        a.engineResult = result;
        a.engineRunning = running;
    }
    void Velocity(int32_t result) {
        a.made |= kVelocityQuery;
        a.velocityResult = result;
    }
    void VehicleOrientation(int32_t result) {
        a.made |= kVehicleOrientationQuery;
        a.vehicleOrientationResult = result;
    }
    void Rpm(int32_t result, float rpm) {
        a.made |= kRpmQuery;
        a.rpmResult = result;
        a.rpm = rpm;
    }
    void PlayerOrientation(int32_t result) {
        a.made |= kPlayerOrientationQuery;
        a.playerOrientationResult = result;
    }
    void Position(int32_t result, const double (&position)[3]) {
        a.made |= kPositionQuery;
        a.positionResult = result;
        std::memcpy(a.position, position, sizeof a.position);
    }
    void WorldPosition(int32_t result, const double (&position)[3]) {
        a.made |= kConvertQuery;
        a.convertResult = result;
        std::memcpy(a.worldPosition, position, sizeof a.worldPosition);
    }
    void Surface(int32_t result) {
        a.made |= kSurfaceQuery;
        a.surfaceResult = result;
    }
    // Keeps the lengths the sampler measured to classify the names, so that the capture copies
    // the names without measuring them again.
    // Speed: docs/performance.md, "The names copied as far as the sampler measured them".
    void SurfaceNames(std::size_t left, std::size_t right) {
        a.surfaceLength[0] = static_cast<uint16_t>(left);
        a.surfaceLength[1] = static_cast<uint16_t>(right);
    }
};

// Resets the sample when there is no player in a vehicle: every value back to zero but the rates
// and the surface.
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

// Takes the angles of an orientation query that succeeded, with their rates against the angles
// before; after a failed one, sets both to zero. Returns whether it took them. The host's angles
// never overlap the sample, which __restrict tells the compiler.
// Speed: docs/performance.md, "The host's answers apart from the sample".
bool TakeOrientation(bool answered, const double (&__restrict angles)[3], double t,
                     double (&orientation)[3], double (&rate)[3]) {
    if (!answered) {
        for (int i = 0; i < 3; ++i) {
            orientation[i] = 0.0;
            rate[i] = 0.0;
        }
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        rate[i] = (angles[i] - orientation[i]) / t;
        orientation[i] = angles[i];
    }
    return true;
}

// Makes one frame's queries, always in the same order. A query whose interface is missing
// is not made and counts as failed; the observer hears of each query that is made. The capture's
// answers, where the host writes, never overlap the sample, which __restrict tells the compiler.
// Speed: docs/performance.md, "The host's answers apart from the sample".
template <typename Observer>
void Sample(MotionSample& __restrict sample, float seconds, Observer observer) {
    // The API pointers are read from the registry at each call, below.
    const Pellix& registry = Pellix::Instance();
    // A NaN frame time counts as 0. The pause test and the angular rates take it widened.
    const float t = std::isnan(seconds) ? 0.0f : seconds;
    const double tAsDouble = static_cast<double>(t);

    // Asks whether the host pauses.
    const ::MissionAPI* mission = registry.MissionAPI;
    int32_t hostPaused = 0;
    if (mission != nullptr) {
        mission->getPauseState(&hostPaused);
        observer.Pause(hostPaused);
    }
    sample.paused = (hostPaused != 0 || tAsDouble < kPauseThreshold) ? 1 : 0;

    // Asks for the player.
    ObjectId ownPlayer{};
    ObjectId& player = observer.PlayerOutput(ownPlayer);
    mission = registry.MissionAPI;
    if (mission == nullptr) {
        Reset(sample);
        return;
    }
    const int32_t playerResult = mission->getPlayer(&player);
    observer.Player(playerResult);
    if (playerResult != 0) {
        Reset(sample);
        return;
    }

    // Asks for the player's vehicle.
    const ::LifeformAspectAPI* lifeform = registry.LifeformAspectAPI;
    if (lifeform == nullptr) {
        Reset(sample);
        return;
    }
    ObjectId ownVehicle{};
    ObjectId& vehicle = observer.VehicleOutput(ownVehicle);
    uint64_t unused = 0;
    const int32_t vehicleResult = lifeform->getVehicle(player, &vehicle, &unused);
    observer.Vehicle(vehicleResult);
    if (vehicleResult != 0) {
        Reset(sample);
        return;
    }
    sample.playerId = player;
    sample.vehicleId = vehicle;

    // Asks whether the engine runs. Nothing more is sampled while it does not.
    const ::PlatformAspectAPI* engine = registry.PlatformAspectAPI;
    if (engine == nullptr) {
        sample.engineOn = 0;
        return;
    }
    const int32_t engineResult = engine->getEngineRunning(vehicle, &sample.engineOn);
    observer.EngineRunning(engineResult, sample.engineOn);
    if (engineResult != 0) {
        sample.engineOn = 0;
        return;
    }
    if (sample.engineOn == 0) return;
    sample.elapsedTime = t + sample.elapsedTime;

    // Takes the vehicle's velocity, and its acceleration against the frame before.
    const ::TransformationAspectAPI* transformation = registry.TransformationAspectAPI;
    float ownVelocity[3] = {0.0f, 0.0f, 0.0f};
    float (&velocity)[3] = observer.VelocityOutput(ownVelocity);
    int32_t velocityResult = 1;
    if (transformation != nullptr) {
        velocityResult = transformation->getVelocity(vehicle, velocity);
        observer.Velocity(velocityResult);
    }
    if (velocityResult == 0) {
        for (int i = 0; i < 3; ++i) {
            sample.acceleration[i] = (velocity[i] - sample.velocity[i]) / t;
            sample.velocity[i] = velocity[i];
        }
    } else {
        for (float& a : sample.acceleration) a = 0.0f;
        gGaps |= kVelocityGap;
    }

    // Takes the vehicle's orientation. Its rates are not sent, so nothing needs to know when its
    // query failed.
    transformation = registry.TransformationAspectAPI;
    double ownVehicleAngles[3] = {0.0, 0.0, 0.0};
    double (&vehicleAngles)[3] = observer.VehicleOrientationOutput(ownVehicleAngles);
    int32_t vehicleOrientationResult = 1;
    if (transformation != nullptr) {
        vehicleOrientationResult = transformation->getOrientation(vehicle, vehicleAngles);
        observer.VehicleOrientation(vehicleOrientationResult);
    }
    TakeOrientation(vehicleOrientationResult == 0, vehicleAngles, tAsDouble,
                    sample.vehicleOrientation, sample.vehicleAngularRate);

    // Takes the engine speed.
    engine = registry.PlatformAspectAPI;
    int32_t rpmResult = 1;
    if (engine != nullptr) {
        rpmResult = engine->getEngineRpm(vehicle, &sample.engineRpm);
        observer.Rpm(rpmResult, sample.engineRpm);
    }
    if (rpmResult != 0) sample.engineRpm = 0.0f;

    // Takes the player's orientation, whose rates the record sends.
    transformation = registry.TransformationAspectAPI;
    double ownPlayerAngles[3] = {0.0, 0.0, 0.0};
    double (&playerAngles)[3] = observer.PlayerOrientationOutput(ownPlayerAngles);
    int32_t playerOrientationResult = 1;
    if (transformation != nullptr) {
        playerOrientationResult = transformation->getOrientation(player, playerAngles);
        observer.PlayerOrientation(playerOrientationResult);
    }
    if (!TakeOrientation(playerOrientationResult == 0, playerAngles, tAsDouble,
                         sample.playerOrientation, sample.playerAngularRate)) {
        gGaps |= kPlayerOrientationGap;
    }

    // Takes the position, and the same in metres.
    transformation = registry.TransformationAspectAPI;
    int32_t positionResult = 1;
    if (transformation != nullptr) {
        positionResult = transformation->getPosition(vehicle, sample.position);
        observer.Position(positionResult, sample.position);
    }
    if (positionResult == 0) {
        const ::WorldAPI* world = registry.WorldAPI;
        const Position3d copy{sample.position[0], sample.position[1], sample.position[2]};
        int32_t convertResult = 1;
        if (world != nullptr) {
            convertResult = world->convertPosition(copy, sample.worldPosition);
            observer.WorldPosition(convertResult, sample.worldPosition);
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

    // Takes the ground's material under the position, and its class. The host is handed the left
    // name's buffer and no length. Whether its query also fills the right name that follows is
    // the host's matter; each is read within its own 260 bytes.
    const ::EnvironmentAPI* environment = registry.EnvironmentAPI;
    if (environment == nullptr) return;
    uint8_t materialFirstByte = kMaterialQueryFirstByte;
    uint8_t materialSecondByte = kMaterialQuerySecondByte;
    const int32_t named =
        environment->getSurfaceMaterial(sample.position[0], sample.position[1],
                                        sample.surfaceMaterialLeft, &materialFirstByte,
                                        &materialSecondByte);
    observer.Surface(named);
    if (named == 0) return;
    const std::string_view left = MaterialName(sample.surfaceMaterialLeft);
    sample.surfaceLeft = ClassifySurface(left);
    const std::string_view right = MaterialName(sample.surfaceMaterialRight);
    sample.surfaceRight = ClassifySurface(right);
    observer.SurfaceNames(left.size(), right.size());
}

}  // namespace

std::string_view MaterialName(const char (&name)[kMaterialNameBytes]) {
    // The empty name goes without a scan: the right one stays empty unless the host fills it.
    if (name[0] == '\0') return std::string_view(name, 0);
    const void* end = std::memchr(name, 0, kMaterialNameBytes);
    return std::string_view(name, static_cast<std::size_t>(end != nullptr
                                                               ? static_cast<const char*>(end) - name
                                                               : kMaterialNameBytes));
}

uint8_t& SampleGaps() { return gGaps; }

MotionSample& GetMotionSample() {
    static MotionSample sample = SampleAtLoad();
    return sample;
}

void ResetSampleToLoad() {
    GetMotionSample() = SampleAtLoad();
    gGaps = 0;
}

void SampleMotion(MotionSample& sample, float seconds) { Sample(sample, seconds, NoObserver{}); }

void SampleMotionNoting(MotionSample& sample, float seconds, HostAnswers& answers) {
    Sample(sample, seconds, NotingObserver{answers});
}

}  // namespace orrindale
