// A host for tests: a manager that grants the APIs a test allows, a LogAPI, the aspect APIs
// answering from a scripted World, and an IMGuiAPI, each recording its calls as text lines that
// a test compares against an expected table. One FakeHost is current at a time; its C callbacks
// find it through that.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "plugin/host_api.h"

namespace fake {

// What the aspect queries answer: a result and the values written on success (result 0, or
// nonzero for the surface query).
struct World {
    int32_t pauseState = 0;
    int32_t playerResult = 0;
    ObjectId player{1, 101};
    int32_t vehicleResult = 0;
    ObjectId vehicle{2, 202};
    int32_t engineRunningResult = 0;
    int32_t engineRunning = 1;
    int32_t rpmResult = 0;
    float rpm = 0.0f;
    int32_t velocityResult = 0;
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    int32_t vehicleOrientationResult = 0;
    double vehicleOrientation[3] = {0.0, 0.0, 0.0};
    int32_t playerOrientationResult = 0;
    double playerOrientation[3] = {0.0, 0.0, 0.0};
    int32_t positionResult = 0;
    double position[3] = {0.0, 0.0, 0.0};
    int32_t convertResult = 0;
    double worldPosition[3] = {0.0, 0.0, 0.0};
    // A host that writes its outputs even when it answers failure, and one whose pause query
    // writes nothing: what the component does must not depend on either.
    bool writeOnFailure = false;
    bool pauseWrites = true;
    int32_t surfaceResult = 1;
    // The material query writes surfaceBytes whatever its result, as some hosts do.
    bool surfaceWritesAlways = false;
    // Written into the name buffer byte for byte, terminator included only if present here; up
    // to 520 bytes, so that a test can fill the right-side name that follows the left one.
    std::string surfaceBytes = std::string("zorva_Asphalt", 14);

    void SetMaterial(const std::string& name) { surfaceBytes = name + std::string(1, '\0'); }
};

class FakeHost {
public:
    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    static FakeHost& Current();

    // Names of the APIs the manager refuses (a negative result and nothing written).
    std::set<std::string> denied;
    void DenyAll();
    // AllocateAPI answers this; below 0 refuses.
    int32_t allocateResult = 0;
    // The log operations throw std::runtime_error, to prove nothing crosses into the host.
    bool logThrows = false;

    APIManager_v6* Manager() { return &manager_; }
    void* Proxy() { return &proxyToken_; }

    World world;

    // Journals. managerCalls: "RequestAPI MissionAPI 2", "AllocateAPI LogAPI 1",
    // "RequestProxyAPI ComponentAPI 6", "ReleaseAPI LogAPI". logLines: "SetLogName Orrindale",
    // "OpenLogFile Orrindale.log 1", "slot0", "slot4", "info: ...", "warning: ...", "error: ...".
    // queries: "GetPauseState", "GetPlayer", "GetVehicle 1:101", "GetEngineRunning 2:202",
    // "GetEngineRpm", "GetVelocity", "GetOrientation 2:202", "GetPosition", "ConvertPosition x y z",
    // "GetSurfaceMaterial x y 20 22". gui: see the IMGuiAPI callbacks in fake_host.cpp.
    std::vector<std::string> managerCalls;
    std::vector<std::string> logLines;
    std::vector<std::string> queries;
    std::vector<std::string> gui;

    // With journal off the queries and the IMGuiAPI keep no text (and so allocate nothing, for
    // tests that count the component's allocations); calls still counts them.
    bool journal = true;
    int calls = 0;
    // BeginWindow and EndWindow calls, counted journal or not.
    int windowsBegun = 0;
    int windowsEnded = 0;

    // Only the log's "info:", "warning:" and "error:" lines.
    std::vector<std::string> Messages() const;

    // How AddToggle sets the window flag: -1 leaves it, otherwise it is written with this.
    int32_t toggleSets = -1;
    // BeginWindow clears the open flag (the user closed the window).
    bool beginWindowCloses = false;

    LogAPI log{};
    MissionAPI mission{};
    LifeformAspectAPI lifeform{};
    PlatformAspectAPI platform{};
    TransformationAspectAPI transformation{};
    WorldAPI worldApi{};
    EnvironmentAPI environment{};
    IMGuiAPI imgui{};
    // The component's own tables, as the host hands them back through the proxy.
    ComponentAPI componentTable{};
    ApplicationListenerAPI applicationTable{};
    MissionListenerAPI missionTable{};
    DebugUIListenerAPI debugTable{};

private:
    APIManager_v6 manager_{};
    int proxyToken_ = 0;
    FakeHost* previous_;
};

// "1:101" for an ObjectId.
std::string IdText(const ObjectId& id);
// A float or double as the journals print it: shortest text that reads back to the same value.
std::string Number(double value);

}  // namespace fake
