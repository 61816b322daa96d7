// The plug-in as the engine sees it: a registration function that records what RegisterAPI_v6
// hands over, and where the built plug-in file is (support/loaded_library.h loads it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/entry.h"
#include "plugin/host_api.h"
#include "support/loaded_library.h"

namespace fake {

// One call of the registration function, as the host saw it during the call.
struct Registration {
    std::string name;
    uint64_t version;
    uint64_t table;
};

// Registration functions have no context argument, so one Registrar is current at a time and
// Register finds it through that.
class Registrar {
public:
    Registrar();
    ~Registrar();
    Registrar(const Registrar&) = delete;
    Registrar& operator=(const Registrar&) = delete;

    // The RegisterFn to hand to RegisterAPI_v6.
    static int32_t Register(const char* name, RegistrationRecord* record);

    std::vector<Registration> calls;
    // Answered call by call; 0 once they run out.
    std::vector<int32_t> results;
    // The call (counted from 0) that throws std::runtime_error instead of recording; -1: none.
    int throwAt = -1;

    // The table registered under name, null when there is none.
    const void* Table(const char* name) const;
    const ComponentAPI* Component() const;
    const ApplicationListenerAPI* ApplicationListener() const;
    const DebugUIListenerAPI* DebugUIListener() const;
    const MissionListenerAPI* MissionListener() const;

private:
    Registrar* previous_;
};

// The built plug-in file: it sits in the build folder, one above the test executables.
std::string PluginPath(const std::string& fileName);

}  // namespace fake
