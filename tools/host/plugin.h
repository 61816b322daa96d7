// The plug-in file, loaded by path and registered exactly as the engine does it: RegisterAPI_v6
// is called with the host's registration function, which keeps the four tables the plug-in
// hands over. Unloaded when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "plugin/host_api.h"

namespace host {

class HostLog;

struct ProvidedTables {
    const ComponentAPI* component = nullptr;
    const ApplicationListenerAPI* applicationListener = nullptr;
    const DebugUIListenerAPI* debugUIListener = nullptr;
    const MissionListenerAPI* missionListener = nullptr;
};

class Plugin {
public:
    static constexpr int kTableCount = 4;

    // Throws std::runtime_error when the file does not load, lacks RegisterAPI_v6, or registers
    // no component table or no application listener, without which nothing can be played.
    Plugin(const std::filesystem::path& file, HostLog& log);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // The tables a plug-in registers, by name.
    static std::vector<std::string> TableNames();

    const ProvidedTables& Tables() const { return tables_; }
    // A registered table by name and version, for RequestProxyAPI; null when there is none.
    void* Table(const std::string& name, int32_t version) const;

private:
    static int32_t Register(const char* name, RegistrationRecord* record);
    void Accept(const char* name, const RegistrationRecord* record);

    HostLog& log_;
    void* module_ = nullptr;
    const void* registered_[kTableCount] = {};
    ProvidedTables tables_;
    int registrations_ = 0;
};

}  // namespace host
