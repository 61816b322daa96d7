// The one way the tests, the benchmarks and the fuzz harness load a module by path: the plug-in
// file as the engine loads it, a motion library stand-in as a test loads it beside the
// component. dlopen (RTLD_NOW | RTLD_LOCAL) on POSIX, LoadLibraryW on Windows, freed with the
// object. No GoogleTest in it, so that every program beside the product can link it.
#pragma once

#include <string>

namespace fake {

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
    // The system's handle, for a caller that asks the loader about it.
    void* Handle() const { return handle_; }
    // Frees the library now; the object is empty afterwards.
    void Unload();

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace fake
