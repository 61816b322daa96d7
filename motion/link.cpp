// Finding, loading and resolving the motion interface library, and the guarded calls.
#include "motion/link.h"

#include <cstring>
#include <new>

namespace orrindale {
namespace {

// Turns a library found at run time into a table of function pointers that is either whole or not
// handed out at all. CreateMotionLink loads the module, resolves the names and only then makes the
// library instance; DestroyMotionLink takes these down in reverse. In between, the guarded calls
// go through CallIfLinked, which hands the link's instance on. The caller owns the link, and no
// state is kept outside it.
constexpr char16_t kLibraryFileName[] = u"" TILTRUNE_MI_FILE_NAME;
// The terminator is not counted: TiltruneMI64.dll takes 17 units in the array, and this is 16.
constexpr int kLibraryFileNameChars = sizeof(kLibraryFileName) / sizeof(char16_t) - 1;

template <typename Fn>
bool Resolve(platform::ModuleHandle module, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(platform::FindSymbol(module, name));
    return slot != nullptr;
}

// Looks up the twelve names in the order of MotionLink's fields; false when any is missing.
bool ResolveAll(MotionLink& link) {
    platform::ModuleHandle m = link.module;
    bool all = true;
    // &= does not short-circuit, so lookups go on after a miss. On false the link may hold a mix
    // of set and null slots, which the caller has to clear.
    all &= Resolve(m, TILTRUNE_MI_CREATE, link.create);
    all &= Resolve(m, TILTRUNE_MI_DELETE, link.destroy);
    all &= Resolve(m, TILTRUNE_MI_BEGIN_MOTION_CONTROL, link.beginMotionControl);
    all &= Resolve(m, TILTRUNE_MI_END_MOTION_CONTROL, link.endMotionControl);
    all &= Resolve(m, TILTRUNE_MI_GET_PLATFORM_INFO_EX, link.getPlatformInfoEx);
    all &= Resolve(m, TILTRUNE_MI_SEND_TELEMETRY, link.sendTelemetry);
    all &= Resolve(m, TILTRUNE_MI_SEND_TOP_TABLE_POS_LOG, link.sendTopTablePosLog);
    all &= Resolve(m, TILTRUNE_MI_SEND_TOP_TABLE_POS_PHY, link.sendTopTablePosPhy);
    all &= Resolve(m, TILTRUNE_MI_SEND_TOP_TABLE_MATRIX_PHY, link.sendTopTableMatrixPhy);
    all &= Resolve(m, TILTRUNE_MI_SEND_TACTILE_FEEDBACK_EFFECTS, link.sendTactileFeedbackEffects);
    all &= Resolve(m, TILTRUNE_MI_ACTIVATE_PROFILE, link.activateProfile);
    all &= Resolve(m, TILTRUNE_MI_SET_APP_ID, link.setAppId);
    return all;
}

// Clearing by bytes works because every field is a plain pointer; a member with a constructor
// would rule it out.
void Zero(MotionLink& link) { std::memset(&link, 0, sizeof link); }

// The full path from the registry's folder, or false when the value cannot make a whole path.
bool RegistryPath(char16_t (&path)[kMotionPathChars]) {
    // A value stored without a terminator leaves the units behind it untouched; the zeros put
    // there end the length scan below.
    std::memset(path, 0, sizeof path);
    if (!platform::ReadRegistryString(TILTRUNE_REGISTRY_KEY, TILTRUNE_REGISTRY_VALUE, path,
                                      sizeof path)) {
        return false;
    }
    int length = 0;
    while (length < kMotionPathChars && path[length] != 0) ++length;
    // Room for the separator, the file name and the terminator, or the route is not taken.
    if (length + 1 + kLibraryFileNameChars + 1 > kMotionPathChars) return false;
    // The separator overwrites the terminator, and the name copied next brings its own. The
    // longest folder that gets here has 502 units: 502 + 1 + 16 + 1 = 520.
    path[length] = platform::kPathSeparator;
    std::memcpy(path + length + 1, kLibraryFileName, sizeof kLibraryFileName);
    return true;
}

}  // namespace

platform::ModuleHandle LoadMotionLibrary() {
    platform::ModuleHandle module = nullptr;
    char16_t path[kMotionPathChars];
    if (RegistryPath(path)) module = platform::LoadModule(path);
    // Reached without a usable registry path and also when loading from that path failed.
    if (module == nullptr) module = platform::LoadModule(kLibraryFileName);
    return module;
}

MotionLink* CreateMotionLink() {
    MotionLink* link = new (std::nothrow) MotionLink;
    if (link == nullptr) return nullptr;
    // Plain new leaves the fields unset, yet create is tested below even when no library was
    // loaded.
    Zero(*link);
    link->module = LoadMotionLibrary();
    if (link->module != nullptr && !ResolveAll(*link)) {
        platform::FreeModule(link->module);
        // Slots found before the miss must go too: a leftover create would pass the next test and
        // be called in freed code.
        Zero(*link);
    }
    if (link->create == nullptr) {
        delete link;
        return nullptr;
    }
    // A null instance does not undo the link; the library's contract has it passed back like any
    // other.
    link->instance = link->create();
    return link;
}

void DestroyMotionLink(MotionLink* link) {
    if (link != nullptr) {
        // destroy is code inside the module, so it has to run before the module is freed.
        if (link->destroy != nullptr) link->destroy(link->instance);
        platform::FreeModule(link->module);
        Zero(*link);
    }
    delete link;
}

namespace {

// The one guard: no link or no entry point, no call.
template <auto Entry, typename... Args>
bool CallIfLinked(const MotionLink* link, Args... args) {
    // The tests run left to right, so a null link is never read. False can mean that no call was
    // made or that the library refused; the caller cannot tell which.
    return link != nullptr && link->*Entry != nullptr && (link->*Entry)(link->instance, args...);
}

}  // namespace

bool BeginMotionControl(const MotionLink* link) {
    return CallIfLinked<&MotionLink::beginMotionControl>(link);
}
bool EndMotionControl(const MotionLink* link) { return CallIfLinked<&MotionLink::endMotionControl>(link); }
bool GetPlatformInfoEx(const MotionLink* link, void* info, uint32_t value1, uint32_t value2) {
    return CallIfLinked<&MotionLink::getPlatformInfoEx>(link, info, value1, value2);
}
// The record is not copied here, so it must stay valid until the call returns.
bool SendTelemetry(const MotionLink* link, const TelemetryRecord* record) {
    return CallIfLinked<&MotionLink::sendTelemetry>(link, record);
}
bool SendTopTablePosLog(const MotionLink* link, const void* data) {
    return CallIfLinked<&MotionLink::sendTopTablePosLog>(link, data);
}
bool SendTopTablePosPhy(const MotionLink* link, const void* data) {
    return CallIfLinked<&MotionLink::sendTopTablePosPhy>(link, data);
}
bool SendTopTableMatrixPhy(const MotionLink* link, const void* data) {
    return CallIfLinked<&MotionLink::sendTopTableMatrixPhy>(link, data);
}
bool SendTactileFeedbackEffects(const MotionLink* link, const void* data) {
    return CallIfLinked<&MotionLink::sendTactileFeedbackEffects>(link, data);
}
bool ActivateProfile(const MotionLink* link, const char* profile) {
    return CallIfLinked<&MotionLink::activateProfile>(link, profile);
}
bool SetAppID(const MotionLink* link, const char* appId) {
    return CallIfLinked<&MotionLink::setAppId>(link, appId);
}

}  // namespace orrindale
