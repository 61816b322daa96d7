/*
 * Plays the engine's side of plug-in registration. Register is static and finds the current
 * Registrar through gRegistrar, records each call and answers from results; the typed getters then
 * look up the recorded tables by name. Registrars nest, each putting back the previous one, so
 * they must end in reverse order.
 */
#include "support/plugin_loader.h"

#include <cstring>
#include <stdexcept>

#include "support/environment.h"


namespace fake {
namespace {

Registrar* gRegistrar = nullptr;

}  // namespace

Registrar::Registrar() : previous_(gRegistrar) { gRegistrar = this; }
Registrar::~Registrar() { gRegistrar = previous_; }

int32_t Registrar::Register(const char* name, RegistrationRecord* record) {
    Registrar& self = *gRegistrar;
    const std::size_t index = self.calls.size();
    if (self.throwAt >= 0 && index == static_cast<std::size_t>(self.throwAt)) {
        // Cleared so that it throws once. The throwing call is not recorded, so a retry has the
        // same index and would otherwise throw again.
        self.throwAt = -1;
        throw std::runtime_error("registration refused by throwing");
    }
    self.calls.push_back(Registration{name != nullptr ? name : "(null)",
                                      record != nullptr ? record->version : 0,
                                      record != nullptr ? record->table : 0});
    // Calls beyond the scripted results succeed with 0: with results {0, -1}, the second call gets
    // -1 and the third 0.
    return index < self.results.size() ? self.results[index] : 0;
}

// Returns the first record of that name, even if Register answered it with a refusal. The table is
// kept as an integer and turned back into a pointer here.
const void* Registrar::Table(const char* name) const {
    for (const Registration& call : calls) {
        if (call.name == name) return reinterpret_cast<const void*>(static_cast<uintptr_t>(call.table));
    }
    return nullptr;
}

const ComponentAPI* Registrar::Component() const {
    return static_cast<const ComponentAPI*>(Table("ComponentAPI"));
}
const ApplicationListenerAPI* Registrar::ApplicationListener() const {
    return static_cast<const ApplicationListenerAPI*>(Table("ApplicationListenerAPI"));
}
const DebugUIListenerAPI* Registrar::DebugUIListener() const {
    return static_cast<const DebugUIListenerAPI*>(Table("DebugUIListenerAPI"));
}
const MissionListenerAPI* Registrar::MissionListener() const {
    return static_cast<const MissionListenerAPI*>(Table("MissionListenerAPI"));
}


std::string PluginPath(const std::string& fileName) { return ExecutableFolder() + "../" + fileName; }

}  // namespace fake
