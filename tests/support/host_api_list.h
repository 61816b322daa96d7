// The twelve host APIs as a host's manager hands them out, in the order the component asks for
// them: the one list that the host stand-ins share (the fake host and its tripwires, the fault
// matrix, the fuzz harness's host, the benchmark's lean host). Written from the host's side
// rather than taken from the component's catalogue, so that the tests hold the two against each
// other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/host_api.h"

namespace fake {

// The manager operation that hands an API out.
enum class Route { Request, Allocate, Proxy };

struct HostApi {
    const char* name;
    int32_t version;
    Route route;
    bool neededBySampler;  // its absence at start-up puts the component into dummy mode
};

constexpr HostApi kHostApis[] = {
    {"TransformationAspectAPI", kTransformationAspectApiVersion, Route::Request, true},
    {"PlatformAspectAPI", kPlatformAspectApiVersion, Route::Request, true},
    {"MissionAPI", kMissionApiVersion, Route::Request, true},
    {"LifeformAspectAPI", kLifeformAspectApiVersion, Route::Request, true},
    {"LogAPI", kLogApiVersion, Route::Allocate, false},
    {"IMGuiAPI", kIMGuiApiVersion, Route::Request, false},
    {"WorldAPI", kWorldApiVersion, Route::Request, true},
    {"EnvironmentAPI", kEnvironmentApiVersion, Route::Request, false},
    {"ComponentAPI", kComponentApiVersion, Route::Proxy, false},
    {"ApplicationListenerAPI", kApplicationListenerApiVersion, Route::Proxy, false},
    {"MissionListenerAPI", kMissionListenerApiVersion, Route::Proxy, false},
    {"DebugUIListenerAPI", kDebugUIListenerApiVersion, Route::Proxy, false},
};

constexpr std::size_t kHostApiCount = sizeof kHostApis / sizeof kHostApis[0];

// Each API's place in kHostApis, for the stand-ins that keep something per API.
enum HostApiIndex : int {
    kTransformation,
    kPlatform,
    kMission,
    kLifeform,
    kLog,
    kGui,
    kWorld,
    kEnvironment,
    kComponent,
    kApplicationListener,
    kMissionListener,
    kDebugUIListener,
};
static_assert(kDebugUIListener + 1 == static_cast<int>(kHostApiCount), "one place per host API");

}  // namespace fake
