/*
 * Wraps the operating system's calls in two sets of the same functions, one for Windows and one
 * for Linux, of which a build compiles one. A module handle travels as a void pointer from
 * OpenModule through ModuleSymbol to CloseModule, which ignores null. EnsureLibrarySearchPath has
 * to run before a module that needs the folder is opened, because it settles where the loader
 * looks.
 */
#include "tools/host/os.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include "motion/motion_api.h"

namespace host {

#ifdef _WIN32

namespace {
std::string LastError() {
    // Read first, since a later system call could replace the code.
    const DWORD code = GetLastError();
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    std::string out = text;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return "error " + std::to_string(code) + (out.empty() ? "" : ": " + out);
}
}  // namespace

void* OpenModule(const std::filesystem::path& path, std::string& error) {
    HMODULE module = LoadLibraryW(path.wstring().c_str());
    if (module == nullptr) error = LastError();
    return reinterpret_cast<void*>(module);
}

void* ModuleSymbol(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void CloseModule(void* module) {
    if (module != nullptr) FreeLibrary(static_cast<HMODULE>(module));
}

void SetEnvironment(const char* name, const std::string& value) {
    SetEnvironmentVariableA(name, value.c_str());
}

std::filesystem::path ExecutableDirectory() {
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
    return std::filesystem::path(std::wstring(buffer, length)).parent_path();
}

bool EnsureLibrarySearchPath(const std::filesystem::path& dir, char**, std::string& error) {
    if (SetDllDirectoryW(dir.wstring().c_str()) == 0) {
        error = "cannot add " + dir.string() + " to the DLL search: " + LastError();
        return false;
    }
    return true;
}

std::string InstalledMotionLibraryFolder() {
    HKEY key = nullptr;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, TILTRUNE_REGISTRY_KEY, &key) != ERROR_SUCCESS) return {};
    char value[1040] = "";
    // One byte is held back, so the zero-filled buffer still ends in a zero when the stored value
    // has none.
    DWORD size = sizeof value - 1;
    const LONG result =
        RegQueryValueExA(key, TILTRUNE_REGISTRY_VALUE, nullptr, nullptr,
                         reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? std::string(value) : std::string();
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

#else

void* OpenModule(const std::filesystem::path& path, std::string& error) {
    // RTLD_NOW makes an unresolved symbol fail here, with a reason, rather than at some later
    // call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "dlopen failed";
        // dlerror starts with the path, which the caller names already.
        const std::string named = path.string() + ": ";
        if (error.rfind(named, 0) == 0) error.erase(0, named.size());
    }
    return module;
}

void* ModuleSymbol(void* module, const char* name) { return dlsym(module, name); }

void CloseModule(void* module) {
    if (module != nullptr) dlclose(module);
}

void SetEnvironment(const char* name, const std::string& value) {
    setenv(name, value.c_str(), 1);
}

std::filesystem::path ExecutableDirectory() {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
}

bool EnsureLibrarySearchPath(const std::filesystem::path& dir, char** argv, std::string& error) {
    constexpr const char* kVariable = "LD_LIBRARY_PATH";
    constexpr const char* kRestarted = "ORRINDALE_HOST_RESTARTED";
    const char* current = std::getenv(kVariable);
    const std::string path = current != nullptr ? current : "";
    const std::string first = path.substr(0, path.find(':'));
    // Only the first entry counts. This is also how the restarted program gets past here: it finds
    // dir in front and goes on.
    if (first == dir.string()) return true;
    // The marker shows that a restart has been tried, so a path that still does not fit ends in an
    // error and not in endless restarts.
    if (std::getenv(kRestarted) != nullptr) {
        error = std::string(kVariable) + " does not start with " + dir.string() +
                " even after a restart";
        return false;
    }
    // No colon is added to an empty path, as the loader would take the empty entry for the current
    // folder.
    const std::string wanted = path.empty() ? dir.string() : dir.string() + ":" + path;
    setenv(kVariable, wanted.c_str(), 1);
    setenv(kRestarted, "1", 1);
    // execv returns only when it failed; on success nothing below runs.
    execv("/proc/self/exe", argv);
    error = std::string("cannot restart with ") + kVariable + " set: " + std::strerror(errno);
    return false;
}

std::string InstalledMotionLibraryFolder() { return {}; }

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

#endif

}  // namespace host
