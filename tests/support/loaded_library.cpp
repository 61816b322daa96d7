/*
 * Wraps the system's loader behind one handle: the constructor loads, Symbol looks up entry points
 * and the destructor frees through Unload. A failed load does not throw; it leaves a null handle
 * and a reason in error_.
 */
#include "support/loaded_library.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace fake {

#ifdef _WIN32
LoadedLibrary::LoadedLibrary(const std::string& path) {
    std::string native = path;
    for (char& c : native) {
        if (c == '/') c = '\\';
    }
    // A length of -1 makes the count include the terminator. If conversion fails n is 0, and the
    // one-unit buffer below keeps &wide[0] valid.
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
        // dlerror clears its state when read, so it is called once and the pointer kept.
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : "dlopen failed";
    }
}

void* LoadedLibrary::Symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

// Clearing the handle makes a second call, or the destructor after it, do nothing. Pointers
// obtained from Symbol must not be used afterwards.
void LoadedLibrary::Unload() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
}
#endif

LoadedLibrary::~LoadedLibrary() { Unload(); }

}  // namespace fake
