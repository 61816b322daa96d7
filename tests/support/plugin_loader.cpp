#include "support/plugin_loader.h"

#include <cstring>
#include <stdexcept>

#include "support/environment.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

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
        self.throwAt = -1;
        throw std::runtime_error("registration refused by throwing");
    }
    self.calls.push_back(Registration{name != nullptr ? name : "(null)",
                                      record != nullptr ? record->version : 0,
                                      record != nullptr ? record->table : 0});
    return index < self.results.size() ? self.results[index] : 0;
}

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

#ifdef _WIN32
LoadedLibrary::LoadedLibrary(const std::string& path) {
    std::string native = path;
    for (char& c : native) {
        if (c == '/') c = '\\';
    }
    const int n = MultiByteToWideChar(CP_UTF8, 0, native.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, native.c_str(), -1, &wide[0], n);
    handle_ = reinterpret_cast<void*>(LoadLibraryW(wide.c_str()));
    if (handle_ == nullptr) error_ = "LoadLibraryW failed with " + std::to_string(GetLastError());
}

void* LoadedLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void LoadedLibrary::Unload() {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}
#else
LoadedLibrary::LoadedLibrary(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : "dlopen failed";
    }
}

void* LoadedLibrary::Symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

void LoadedLibrary::Unload() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
}
#endif

LoadedLibrary::~LoadedLibrary() { Unload(); }

std::string PluginPath(const std::string& fileName) { return ExecutableFolder() + "../" + fileName; }

}  // namespace fake
