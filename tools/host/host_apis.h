// The host APIs the simulator hands a plug-in through its APIManager_v6: LogAPI, MissionAPI, the
// aspect APIs, WorldAPI and EnvironmentAPI, each query answering from the scenario frame being
// played, and IMGuiAPI from the chosen debug interface. The proxy APIs are the plug-in's own
// tables, handed back. Every call is checked against what the host expects of a plug-in, and
// what breaks it goes to the host log as a problem.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "plugin/host_api.h"
#include "tools/host/scenario.h"

namespace host {

class HostGui;
class HostLog;
class Plugin;

// name itself when it is one of HostApis::Names(); otherwise throws std::invalid_argument with
// the names (--deny).
std::string ServedApiName(const std::string& name);

class HostApis {
public:
    // denied: names of APIs the manager refuses, as a host without them would. ansi: the plug-in
    // was handed its folder in the ANSI code page (--ansi-path), and so writes the texts it logs,
    // which the log takes in UTF-8 (os.h).
    HostApis(HostLog& log, HostGui& gui, const Plugin& plugin, std::set<std::string> denied,
             bool ansi = false);
    ~HostApis();
    HostApis(const HostApis&) = delete;
    HostApis& operator=(const HostApis&) = delete;

    APIManager_v6* Manager() { return &manager_; }
    void* Proxy() { return &proxy_; }

    // The frame whose values the queries answer until the next call.
    void SetFrame(const Frame& frame) {
        frame_ = &frame;
        orientationCalls_ = 0;
    }

    // After ShutdownComponent: allocations the plug-in never released are problems.
    void CheckReleased();

    // The names a plug-in may ask for: the host's own APIs and the plug-in's tables handed back
    // as proxies, in alphabetical order.
    static std::vector<std::string> Names();

private:
    struct LogInstance;
    enum class Grant { Request, Allocate };
    struct Catalogued {
        const char* name;
        int32_t version;
        Grant grant;
        void* table;  // null for an API allocated anew at each request
    };
    struct Served {
        const char* name;
        int32_t version;
        Grant grant;
        void* (*table)(HostApis&);  // null for an API allocated anew at each request
    };
    static const Served kServed[];

    static HostApis& Current();
    static void UnusedSlotCalled(const char* table, std::size_t slot);
    LogInstance* FindLog(LogAPI* log, const char* operation);
    bool Refused(const std::string& name, int32_t version, const char* how);

    // APIManager_v6
    static int32_t RequestApi(const char* name, int32_t version, void** api);
    static int32_t RequestProxyApi(const char* name, int32_t version, void* proxy, void** api);
    static int32_t AllocateApi(const char* name, int32_t version, void** api);
    static int32_t ReleaseApi(void** api);
    // LogAPI
    static int32_t LogSlot0(LogAPI* log);
    static int32_t LogSlot4(LogAPI* log);
    static int32_t SetLogName(LogAPI* log, const char* name);
    static int32_t OpenLogFile(LogAPI* log, const char* file, int32_t mode);
    static int32_t LogInfo(LogAPI* log, const char* text);
    static int32_t LogWarning(LogAPI* log, const char* text);
    static int32_t LogError(LogAPI* log, const char* text);
    int32_t Message(LogAPI* log, const char* text, int level);
    // The frame's queries
    static int32_t GetPlayer(ObjectId* player);
    static int32_t GetPauseState(int32_t* paused);
    static int32_t GetVehicle(ObjectId player, ObjectId* vehicle, uint64_t* unused);
    static int32_t GetEngineRunning(ObjectId vehicle, int32_t* running);
    static int32_t GetEngineRpm(ObjectId vehicle, float* rpm);
    static int32_t GetPosition(ObjectId object, double* xyz);
    static int32_t GetOrientation(ObjectId object, double* yawPitchRoll);
    static int32_t GetVelocity(ObjectId object, float* xyz);
    static int32_t ConvertPosition(Position3d position, double* metres);
    static int32_t GetSurfaceMaterial(double x, double y, char* name, uint8_t* a, uint8_t* b);

    // The objects a query may be asked about: the vehicle's own queries name only it.
    enum class Asked { PlayerOrVehicle, VehicleOnly };
    // Which object of the frame an identifier names: 1 the player, 2 the vehicle, 0 neither
    // (a problem, answered with a failure).
    int Object(const ObjectId& id, const char* operation, Asked asked);
    bool Output(const void* pointer, const char* operation);

    HostLog& log_;
    bool ansi_;
    HostGui& gui_;
    const Plugin& plugin_;
    std::set<std::string> denied_;
    const Frame* frame_ = nullptr;
    int orientationCalls_ = 0;  // GetOrientation calls since SetFrame
    int proxy_ = 0;

    APIManager_v6 manager_;
    MissionAPI mission_;
    LifeformAspectAPI lifeform_;
    PlatformAspectAPI platform_;
    TransformationAspectAPI transformation_;
    WorldAPI world_;
    EnvironmentAPI environment_;
    std::vector<Catalogued> catalogue_;
    std::vector<std::unique_ptr<LogInstance>> logs_;
};

}  // namespace host
