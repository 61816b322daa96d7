// A lean host for the benchmarks: a manager that grants every API, and queries that only fill
// their outputs from a vehicle that drives on, one step per frame. Nothing is journalled, so
// what a benchmark measures is the caller's side of each call.
//
// Two kinds of host answer the same vehicle. The trivial host hands back its fields at once.
// The lookup host finds each object by its identifier in a hash table of a few thousand
// entities first, as an engine's entity store would: a stand-in for a host whose queries do
// real work, not a model of any particular engine.
#pragma once

#include <cstdint>

#include "plugin/host_api.h"

namespace bench {

enum class HostKind { Trivial, Lookup };

// What the vehicle does on the frames that follow.
enum class Vehicle {
    Running,     // a player in a vehicle whose engine runs
    HostPaused,  // the same, while the host holds the simulation paused
    EngineOff,   // a player in a parked vehicle
    NoPlayer,    // no player in a vehicle
};

// The host's tables, one set per kind of host. The manager hands out pointers into these.
struct HostApis {
    APIManager_v6 manager;
    LogAPI log;
    MissionAPI mission;
    LifeformAspectAPI lifeform;
    PlatformAspectAPI platform;
    TransformationAspectAPI transformation;
    WorldAPI world;
    EnvironmentAPI environment;
    IMGuiAPI gui;
};

const HostApis& Apis(HostKind kind);
APIManager_v6* Manager(HostKind kind);
void* Proxy();

void SetVehicle(Vehicle vehicle);
// The vehicle back at its first position and speed: every run that starts here sees the same
// sequence of answers.
void ResetWorld();
// The ground material that GetSurfaceMaterial reports from now on ("zorva_Asphalt" at first), up
// to 23 characters.
void SetMaterial(const char* name);
// Whether the user has turned the debug window's toggle on (AddToggle then sets the flag).
void SetUserOpensWindow(bool open);

// The registration function handed to RegisterAPI_v6: it keeps the four tables, which the
// manager gives back through RequestProxyAPI as a host does.
int32_t Register(const char* name, RegistrationRecord* record);
const void* RegisteredTable(const char* name);

}  // namespace bench
