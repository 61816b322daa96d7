// The library's two entry points and the four tables it hands the host. This is the one place
// where exceptions stop: the host is C and cannot unwind our frames, so every operation that
// the host can call keeps whatever is thrown below it and answers its documented result.
#include <cstdint>
#include <cstring>
#include <string>

#include "component/component.h"
#include "motion/mission.h"
#include "plugin/component_path.h"
#include "plugin/entry.h"
#include "plugin/host_api.h"
#include "telemetry/frame.h"
#include "ui/window.h"

namespace orrindale {
namespace {

constexpr int32_t kNullSize = -3;

// Runs one operation the host called and answers its result; whatever it throws stops here and
// answers 0, the result every such operation has.
template <typename Operation>
int32_t CatchAll(Operation operation) noexcept {
    try {
        return operation();
    } catch (...) {
        return 0;
    }
}

// The size a text needs with a null buffer; otherwise the text, or an empty text when the given
// size is too small. A size of zero or less gets nothing written at all.
int32_t IdentityQuery(const char* text, int32_t* size, char* buffer) {
    if (size == nullptr) return kNullSize;
    const std::size_t needed = std::strlen(text) + 1;
    if (buffer == nullptr) {
        *size = static_cast<int32_t>(needed);
        return 0;
    }
    if (*size <= 0) return 0;
    if (static_cast<std::size_t>(*size) < needed) {
        buffer[0] = 0;
    } else {
        std::memcpy(buffer, text, needed);
    }
    return 0;
}

extern "C" {

int32_t ReturnZero(void) { return 0; }
void DoNothing(void) {}

int32_t SetComponentPathSlot(const char* path) {
    return CatchAll([path] {
        ComponentPath() = path != nullptr ? path : "";
        return 0;
    });
}

int32_t StartComponentSlot(APIManager_v6* manager, void* proxy) {
    return CatchAll([=] { return StartComponent(manager, proxy); });
}

int32_t ShutdownComponentSlot(void) {
    return CatchAll([] { return ShutdownComponent(); });
}

int32_t QueryIntegerSlot(int32_t* value) {
    if (value != nullptr) *value = 0;
    return 0;
}

int32_t GetComponentNameSlot(int32_t* size, char* buffer) {
    return IdentityQuery(kComponentName, size, buffer);
}

int32_t GetComponentVersionSlot(int32_t* size, char* buffer) {
    return IdentityQuery(kComponentVersion, size, buffer);
}

int32_t OnFrameUpdateSlot(float seconds) {
    return CatchAll([seconds] { return OnFrameUpdate(seconds); });
}

void OnDebugDrawSlot(void) {
    CatchAll([] {
        OnDebugDraw();
        return 0;
    });
}

int32_t OnMissionStartSlot(void) {
    return CatchAll([] { return OnMissionStart(); });
}

}  // extern "C"

ComponentAPI gComponentTable;
ApplicationListenerAPI gApplicationListenerTable;
DebugUIListenerAPI gDebugUIListenerTable;
MissionListenerAPI gMissionListenerTable;

RegistrationRecord Registration(const void* table, int32_t version) {
    return RegistrationRecord{reinterpret_cast<uintptr_t>(table), static_cast<uint64_t>(version)};
}

}  // namespace
}  // namespace orrindale

// The tables are filled right before each is registered, so a host that looks at a table during
// its registration already sees every slot.
ORRINDALE_EXPORT int32_t RegisterAPI_v6(RegisterFn registerApi) {
    using namespace orrindale;
    if (registerApi == nullptr) return -1;
    try {
        gComponentTable = ComponentAPI{SetComponentPathSlot,  StartComponentSlot,
                                       ShutdownComponentSlot, ReturnZero,
                                       QueryIntegerSlot,      GetComponentNameSlot,
                                       GetComponentVersionSlot};
        RegistrationRecord registration = Registration(&gComponentTable, kComponentApiVersion);
        registerApi(kComponentApiName, &registration);

        gApplicationListenerTable = ApplicationListenerAPI{ReturnZero, OnFrameUpdateSlot};
        registration = Registration(&gApplicationListenerTable, kApplicationListenerApiVersion);
        registerApi(kApplicationListenerApiName, &registration);

        gDebugUIListenerTable = DebugUIListenerAPI{OnDebugDrawSlot, DoNothing, DoNothing};
        registration = Registration(&gDebugUIListenerTable, kDebugUIListenerApiVersion);
        registerApi(kDebugUIListenerApiName, &registration);

        gMissionListenerTable =
            MissionListenerAPI{OnMissionStartSlot, ReturnZero, ReturnZero, ReturnZero};
        registration = Registration(&gMissionListenerTable, kMissionListenerApiVersion);
        return registerApi(kMissionListenerApiName, &registration);
    } catch (...) {
        return -1;
    }
}

// No work belongs in the loader lock.
ORRINDALE_EXPORT int32_t DllMain(void* module, uint32_t reason, void* reserved) {
    (void)module;
    (void)reason;
    (void)reserved;
    return 1;
}
