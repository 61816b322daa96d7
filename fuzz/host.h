// The fuzz host's state and its checks, shared by harness.cpp (the manager, the registration,
// the harness's calls into the component) and host_tables.cpp (the host APIs' tables, filled
// once). Internal to the fuzz targets.
#pragma once

#include <cstdint>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "plugin/host_api.h"
#include "support/host_api_list.h"

namespace fuzzing {

// Prints what was seen and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Breach(const char* what);
void Check(bool condition, const char* what);
// A text handed to the host: not null, and terminated.
void CheckText(const char* text, const char* what);

enum class Phase { Idle, StartUp, Shutdown, MissionStart, Frame, Draw, Other };

// The host's APIs, by their place in fake::kHostApis.
using Api = fake::HostApiIndex;
constexpr int kApiCount = static_cast<int>(fake::kHostApiCount);
using fake::Route;

struct HostTables {
    LogAPI log{};
    MissionAPI mission{};
    LifeformAspectAPI lifeform{};
    PlatformAspectAPI platform{};
    TransformationAspectAPI transformation{};
    WorldAPI world{};
    EnvironmentAPI environment{};
    IMGuiAPI gui{};
    // The component's own tables as the host hands them back through the proxy. Nothing may
    // call through them, so their slots stay null: a call would fault at once.
    ComponentAPI componentBack{};
    ApplicationListenerAPI applicationBack{};
    MissionListenerAPI missionBack{};
    DebugUIListenerAPI debugBack{};
};

HostTables& Tables();

struct HostState {
    Phase phase = Phase::Idle;
    bool handedOut[kApiCount] = {};
    std::vector<void*> outstanding;  // given by AllocateAPI, not yet released
    bool inWindow = false;
    int frame = 0;  // frames of this input, for the plain drive
    int proxyToken = 0;
    void* proxy = nullptr;  // as given to the last start-up
};

HostState& Host();

// The answers: from the fuzzer's script while it lasts, else those of a plain drive. Script() is
// the script while bytes remain in it, else null.
FuzzedDataProvider* Script();
int32_t Result(int32_t plain);
int32_t Integer(int32_t plain);
bool WritesOnFailure();  // whether a failing query writes its outputs all the same
double Real(double plain);
float Single(float plain);
ObjectId Id(ObjectId plain);
void WriteMaterial(char* name);

// The checks of each kind of host call.
void Use(Api api);
void Query(Api api);
void Log(const char* text);
void Gui();
void Row();

// Answers a query: the result, and the outputs written on success (and, if the script says
// so, on failure too).
template <typename Write>
int32_t Reply(bool success, int32_t result, Write write) {
    if (success || WritesOnFailure()) write();
    return result;
}

// The plain drive: a vehicle that turns slowly, so that rates and accelerations are not zero.
double PlainAngle(double base);

// Fills the host APIs' tables with operations that check every call and answer from the script.
void FillHostTables();

}  // namespace fuzzing
