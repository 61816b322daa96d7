/*
 * Loads a plug-in module, calls its entry point and keeps the interface tables it hands over. The
 * constructor drives this: while the entry point runs, the plug-in calls back into Register, which
 * passes each record to Accept. Accept checks it against kExpected, whose positions are also those
 * of registered_, and Table later answers lookups from the same two arrays.
 */
#include "tools/host/plugin.h"

#include <stdexcept>

#include "tools/host/host_log.h"
#include "tools/host/os.h"

namespace host {
namespace {

constexpr const char* kEntryPoint = ORRINDALE_REGISTER_API_V6;

// The tables a plug-in registers, in the order the engine expects them.
struct Expected {
    const char* name;
    int32_t version;
};

const Expected kExpected[] = {
    {kComponentApiName, kComponentApiVersion},
    {kApplicationListenerApiName, kApplicationListenerApiVersion},
    {kDebugUIListenerApiName, kDebugUIListenerApiVersion},
    {kMissionListenerApiName, kMissionListenerApiVersion},
};
static_assert(sizeof(kExpected) / sizeof(kExpected[0]) == Plugin::kTableCount, "");

// The object whose constructor is calling the entry point. The callback has no context argument,
// so Register finds its object here; it is null again once the entry point returns, and a later
// registration gets -1.
Plugin* gRegistering = nullptr;

}  // namespace

Plugin::Plugin(const std::filesystem::path& file, HostLog& log) : log_(log) {
    std::string error;
    module_ = OpenModule(file, error);
    if (module_ == nullptr) throw std::runtime_error("cannot load " + Utf8FromPath(file) + ": " + error);
    log_.Host("loaded " + Utf8FromPath(file));
    void* entry = ModuleSymbol(module_, kEntryPoint);
    if (entry == nullptr) {
        // No destructor runs for an object whose constructor throws, so the module is closed by
        // hand before each throw that follows a successful load.
        CloseModule(module_);
        throw std::runtime_error(Utf8FromPath(file) + " exports no " + kEntryPoint);
    }
    gRegistering = this;
    const int32_t result = reinterpret_cast<RegisterApiV6Fn>(entry)(Register);
    gRegistering = nullptr;
    log_.Host(std::string(kEntryPoint) + " answered " + std::to_string(result));
    // Accept counts refused calls too, so four registrations with one wrong version pass this
    // check. A wrong count is only logged; a missing component or application listener table ends
    // the load.
    if (registrations_ != kTableCount) {
        log_.Problem(std::to_string(registrations_) + " registrations where " + std::to_string(kTableCount) + " were expected");
    }
    if (tables_.component == nullptr || tables_.applicationListener == nullptr) {
        CloseModule(module_);
        throw std::runtime_error(Utf8FromPath(file) + " registered no " +
                                 (tables_.component == nullptr ? kComponentApiName
                                                               : kApplicationListenerApiName));
    }
}

std::vector<std::string> Plugin::TableNames() {
    std::vector<std::string> names;
    for (const Expected& e : kExpected) names.emplace_back(e.name);
    return names;
}

Plugin::~Plugin() {
    CloseModule(module_);
    log_.Host("unloaded the plug-in");
}

int32_t Plugin::Register(const char* name, RegistrationRecord* record) {
    if (gRegistering == nullptr) return -1;
    gRegistering->Accept(name, record);
    return 0;
}

void Plugin::Accept(const char* name, const RegistrationRecord* record) {
    const int order = registrations_++;
    if (name == nullptr || record == nullptr) {
        log_.Problem("a registration without a name or record");
        return;
    }
    const std::string text = name;
    log_.Host("registered " + text + " version " + std::to_string(record->version));
    // A wrong order is only logged, since the slot is found by name: a mission listener registered
    // third (order 2) is reported as registration 3 and still lands in slot 3. The bound keeps a
    // fifth call from reading past kExpected.
    if (order < kTableCount && text != kExpected[order].name) {
        log_.Problem("registration " + std::to_string(order + 1) + " is " + text + " where " +
                     kExpected[order].name + " was expected");
    }
    const void* table = reinterpret_cast<const void*>(static_cast<uintptr_t>(record->table));
    for (const Expected& e : kExpected) {
        if (text != e.name) continue;
        if (record->version != static_cast<uint64_t>(e.version)) {
            log_.Problem(text + " registered with version " + std::to_string(record->version) +
                         " where " + std::to_string(e.version) + " was expected");
            return;
        }
        if (table == nullptr) {
            log_.Problem(text + " registered with a null table");
            return;
        }
        // The entry's position in kExpected is the slot. When a name is registered twice, the
        // later table replaces the earlier one.
        registered_[&e - kExpected] = table;
        tables_ = ProvidedTables{static_cast<const ComponentAPI*>(registered_[0]),
                                 static_cast<const ApplicationListenerAPI*>(registered_[1]),
                                 static_cast<const DebugUIListenerAPI*>(registered_[2]),
                                 static_cast<const MissionListenerAPI*>(registered_[3])};
        return;
    }
    log_.Problem("registration of an unknown interface " + text);
}

void* Plugin::Table(const std::string& name, int32_t version) const {
    for (std::size_t i = 0; i < kTableCount; ++i) {
        if (name == kExpected[i].name && version == kExpected[i].version) {
            // Still null when name and version match but that table was never accepted.
            return const_cast<void*>(registered_[i]);
        }
    }
    return nullptr;
}

}  // namespace host
