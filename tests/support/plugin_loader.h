// The plug-in as the engine sees it: a registration function that records what RegisterAPI_v6
// hands over, and the built plug-in file loaded by path and searched by symbol name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/entry.h"
#include "plugin/host_api.h"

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

// A dynamic library loaded by path (dlopen on POSIX, LoadLibraryW on Windows) and freed with
// the object.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const std::string& path);
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    // Why loading failed, for a test's message.
    const std::string& Error() const { return error_; }
    void* Symbol(const char* name) const;
    // Frees the library now; the object is empty afterwards.
    void Unload();

private:
    void* handle_ = nullptr;
    std::string error_;
};

// The built plug-in file: it sits in the build folder, one above the test executables.
std::string PluginPath(const std::string& fileName);

}  // namespace fake
