/*
 * Swaps the operations in a FakeHost's tables for stubs that log their own call. ArmTripwires
 * picks the APIs by name, ArmOne fills the slots of one table, and Arm generates a stub matching
 * each slot's signature. The stubs share one process-wide list, which a test reads through
 * TripwireHits.
 */
#include "support/tripwire.h"

#include <type_traits>

#include "support/host_api_list.h"

namespace fake {
namespace {


// Declared without a body, so a slot that is not a plain function pointer fails to compile.
template <int ApiIndex, int Slot, typename Fn>
struct Trip;

template <int ApiIndex, int Slot, typename R, typename... Args>
struct Trip<ApiIndex, Slot, R (*)(Args...)> {
    // A stub gets no context from its caller, so its API and slot are template arguments:
    // Trip<kLog, 15> is a function of its own that records slot 15. The arguments stay unnamed and
    // unused, which leaves the caller's output variables untouched.
    static R Call(Args...) {
        TripwireHits().push_back(std::string(kHostApis[ApiIndex].name) + " slot " + std::to_string(Slot));
        // R{} is zero for a number and null for a pointer; a void operation must skip it to
        // compile.
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

// Fn is deduced from the member itself, so the stub has exactly the type the table expects.
template <int ApiIndex, int Slot, typename Fn>
void Arm(Fn& slot) {
    slot = &Trip<ApiIndex, Slot, Fn>::Call;
}

// The member decides what is replaced; the number beside it only goes into the recorded text, so
// it must be kept equal to the slot's position by hand. An operation added to a table needs its
// line here, or it stays as it was.
void ArmOne(FakeHost& h, int api) {
    switch (api) {
        case kTransformation:
            Arm<kTransformation, 2>(h.transformation.getPosition);
            Arm<kTransformation, 3>(h.transformation.getOrientation);
            Arm<kTransformation, 6>(h.transformation.getVelocity);
            break;
        case kPlatform:
            Arm<kPlatform, 3>(h.platform.getEngineRunning);
            Arm<kPlatform, 8>(h.platform.getEngineRpm);
            break;
        case kMission:
            Arm<kMission, 0>(h.mission.getPlayer);
            Arm<kMission, 9>(h.mission.getPauseState);
            break;
        case kLifeform:
            Arm<kLifeform, 1>(h.lifeform.getVehicle);
            break;
        case kLog:
            Arm<kLog, 0>(h.log.slot0);
            Arm<kLog, 4>(h.log.slot4);
            Arm<kLog, 12>(h.log.setLogName);
            Arm<kLog, 13>(h.log.openLogFile);
            Arm<kLog, 15>(h.log.logWarning);
            Arm<kLog, 16>(h.log.logError);
            Arm<kLog, 18>(h.log.logInfo);
            break;
        case kGui:
            Arm<kGui, 6>(h.imgui.beginWindow);
            Arm<kGui, 8>(h.imgui.endWindow);
            Arm<kGui, 72>(h.imgui.addSeparator);
            Arm<kGui, 109>(h.imgui.addText);
            Arm<kGui, 111>(h.imgui.addColoredText);
            Arm<kGui, 128>(h.imgui.addToggle);
            Arm<kGui, 193>(h.imgui.addBoolValue);
            Arm<kGui, 196>(h.imgui.addFloatValue);
            break;
        case kWorld:
            Arm<kWorld, 5>(h.worldApi.convertPosition);
            break;
        case kEnvironment:
            Arm<kEnvironment, 2>(h.environment.getSurfaceMaterial);
            break;
        case kComponent:
            Arm<kComponent, 0>(h.componentTable.setComponentPath);
            Arm<kComponent, 1>(h.componentTable.startComponent);
            Arm<kComponent, 2>(h.componentTable.shutdownComponent);
            Arm<kComponent, 3>(h.componentTable.returnZero);
            Arm<kComponent, 4>(h.componentTable.queryInteger);
            Arm<kComponent, 5>(h.componentTable.getComponentName);
            Arm<kComponent, 6>(h.componentTable.getComponentVersion);
            break;
        case kApplicationListener:
            Arm<kApplicationListener, 0>(h.applicationTable.returnZero);
            Arm<kApplicationListener, 1>(h.applicationTable.onFrameUpdate);
            break;
        case kMissionListener:
            Arm<kMissionListener, 0>(h.missionTable.onMissionStart);
            Arm<kMissionListener, 1>(h.missionTable.returnZero1);
            Arm<kMissionListener, 2>(h.missionTable.returnZero2);
            Arm<kMissionListener, 3>(h.missionTable.returnZero3);
            break;
        case kDebugUIListener:
            Arm<kDebugUIListener, 0>(h.debugTable.onDebugDraw);
            Arm<kDebugUIListener, 1>(h.debugTable.doNothing1);
            Arm<kDebugUIListener, 2>(h.debugTable.doNothing2);
            break;
        default:
            break;
    }
}

}  // namespace

// Created at first use and kept until the process ends. Arming does not empty it, so hits from an
// earlier test remain until a caller clears them.
std::vector<std::string>& TripwireHits() {
    static std::vector<std::string> hits;
    return hits;
}

// The loop index serves both as the place in kHostApis and as the case in ArmOne, so the constants
// must follow the order of that list. A name the list does not hold is passed over silently.
void ArmTripwires(FakeHost& host, const std::set<std::string>& apis) {
    for (int api = 0; api < static_cast<int>(kHostApiCount); ++api) {
        if (apis.count(kHostApis[api].name) != 0) ArmOne(host, api);
    }
}

}  // namespace fake
