// The recording tables and their slots. A slot that the host left null stays null, so that the
// sampler meets exactly what it would meet without the capture.
#include "capture/shims.h"

#include <cstring>

namespace orrindale {
namespace {

// The host's tables as the registry held them when the shims went in.
struct HostTables {
    ::MissionAPI* mission;
    ::LifeformAspectAPI* lifeform;
    ::PlatformAspectAPI* platform;
    ::TransformationAspectAPI* transformation;
    ::WorldAPI* world;
    ::EnvironmentAPI* environment;
};

// Plain data with constant initialisation: nothing here is built or destroyed at load or exit.
HostTables gHost;
::MissionAPI gMission;
::LifeformAspectAPI gLifeform;
::PlatformAspectAPI gPlatform;
::TransformationAspectAPI gTransformation;
::WorldAPI gWorld;
::EnvironmentAPI gEnvironment;
CapturedAnswers gScratch;
CapturedAnswers* gTarget = &gScratch;

template <typename T>
void Copy3(T (&to)[3], const T* from) {
    std::memcpy(to, from, sizeof to);
}

int32_t GetPauseState(int32_t* paused) {
    const int32_t result = gHost.mission->getPauseState(paused);
    gTarget->paused = *paused;
    return result;
}

int32_t GetPlayer(ObjectId* player) {
    const int32_t result = gHost.mission->getPlayer(player);
    gTarget->playerResult = result;
    gTarget->player = *player;
    return result;
}

int32_t GetVehicle(ObjectId player, ObjectId* vehicle, uint64_t* unused) {
    const int32_t result = gHost.lifeform->getVehicle(player, vehicle, unused);
    gTarget->vehicleResult = result;
    gTarget->vehicle = *vehicle;
    return result;
}

int32_t GetEngineRunning(ObjectId vehicle, int32_t* running) {
    const int32_t result = gHost.platform->getEngineRunning(vehicle, running);
    gTarget->engineResult = result;
    gTarget->engineRunning = *running;
    return result;
}

int32_t GetEngineRpm(ObjectId vehicle, float* rpm) {
    const int32_t result = gHost.platform->getEngineRpm(vehicle, rpm);
    gTarget->rpmResult = result;
    gTarget->rpm = *rpm;
    return result;
}

int32_t GetVelocity(ObjectId object, float* xyz) {
    const int32_t result = gHost.transformation->getVelocity(object, xyz);
    gTarget->velocityResult = result;
    Copy3(gTarget->velocity, xyz);
    return result;
}

// The sampler asks for the vehicle's orientation first and the player's second.
int32_t GetOrientation(ObjectId object, double* yawPitchRoll) {
    const int32_t result = gHost.transformation->getOrientation(object, yawPitchRoll);
    CapturedAnswers& a = *gTarget;
    if (a.orientationCalls == 0) {
        a.vehicleOrientationResult = result;
        Copy3(a.vehicleOrientation, yawPitchRoll);
    } else if (a.orientationCalls == 1) {
        a.playerOrientationResult = result;
        Copy3(a.playerOrientation, yawPitchRoll);
    }
    ++a.orientationCalls;
    return result;
}

int32_t GetPosition(ObjectId object, double* xyz) {
    const int32_t result = gHost.transformation->getPosition(object, xyz);
    gTarget->positionResult = result;
    Copy3(gTarget->position, xyz);
    return result;
}

int32_t ConvertPosition(Position3d position, double* metres) {
    const int32_t result = gHost.world->convertPosition(position, metres);
    gTarget->convertResult = result;
    Copy3(gTarget->worldPosition, metres);
    return result;
}

// The names themselves are taken from the sample's buffers at the end of the frame.
int32_t GetSurfaceMaterial(double x, double y, char* name, uint8_t* a, uint8_t* b) {
    const int32_t result = gHost.environment->getSurfaceMaterial(x, y, name, a, b);
    gTarget->surfaceResult = result;
    return result;
}

template <typename Fn>
void Shim(Fn& slot, Fn shim) {
    if (slot != nullptr) slot = shim;
}

// One API: remember the host's table, copy it whole into ours, put the shims in our used slots
// and our table in the registry.
template <typename Api, typename Fill>
void Install(Api*& field, Api*& host, Api& table, Fill fill) {
    if (field == nullptr) return;
    host = field;
    std::memcpy(&table, field, sizeof table);
    fill(table);
    field = &table;
}

template <typename Api>
void Remove(Api*& field, Api* host, Api& table) {
    if (field == &table) field = host;
}

}  // namespace

void AimShims(CapturedAnswers* answers) { gTarget = answers != nullptr ? answers : &gScratch; }

void InstallShims(Pellix& r) {
    Install(r.MissionAPI, gHost.mission, gMission, [](::MissionAPI& t) {
        Shim(t.getPauseState, &GetPauseState);
        Shim(t.getPlayer, &GetPlayer);
    });
    Install(r.LifeformAspectAPI, gHost.lifeform, gLifeform,
            [](::LifeformAspectAPI& t) { Shim(t.getVehicle, &GetVehicle); });
    Install(r.PlatformAspectAPI, gHost.platform, gPlatform, [](::PlatformAspectAPI& t) {
        Shim(t.getEngineRunning, &GetEngineRunning);
        Shim(t.getEngineRpm, &GetEngineRpm);
    });
    Install(r.TransformationAspectAPI, gHost.transformation, gTransformation,
            [](::TransformationAspectAPI& t) {
                Shim(t.getVelocity, &GetVelocity);
                Shim(t.getOrientation, &GetOrientation);
                Shim(t.getPosition, &GetPosition);
            });
    Install(r.WorldAPI, gHost.world, gWorld,
            [](::WorldAPI& t) { Shim(t.convertPosition, &ConvertPosition); });
    Install(r.EnvironmentAPI, gHost.environment, gEnvironment,
            [](::EnvironmentAPI& t) { Shim(t.getSurfaceMaterial, &GetSurfaceMaterial); });
}

void RemoveShims(Pellix& r) {
    Remove(r.MissionAPI, gHost.mission, gMission);
    Remove(r.LifeformAspectAPI, gHost.lifeform, gLifeform);
    Remove(r.PlatformAspectAPI, gHost.platform, gPlatform);
    Remove(r.TransformationAspectAPI, gHost.transformation, gTransformation);
    Remove(r.WorldAPI, gHost.world, gWorld);
    Remove(r.EnvironmentAPI, gHost.environment, gEnvironment);
}

}  // namespace orrindale
