#include "tools/host/os.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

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

namespace {
void*& KeptModule() {
    static void* module = nullptr;
    return module;
}
}  // namespace

bool LoadForGood(const std::filesystem::path& file, std::string& error) {
    void* module = OpenModule(file, error);  // never closed
    if (module != nullptr && KeptModule() == nullptr) KeptModule() = module;
    return module != nullptr;
}

void* KeptSymbol(const char* name) {
    return KeptModule() != nullptr ? ModuleSymbol(KeptModule(), name) : nullptr;
}

#ifdef _WIN32

std::string LastError() {
    const DWORD code = GetLastError();
    wchar_t text[512] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text / sizeof text[0], nullptr);
    std::string out = Utf8(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return "error " + std::to_string(code) + (out.empty() ? "" : ": " + out);
}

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

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, &wide[0], length);
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    if (length > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, &utf8[0], length, nullptr, nullptr);
    return utf8;
}

std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(Utf8(argv[i]));
    return args;
}

namespace {
// The bytes of wide in the ANSI code page; false when a character has no form there (Windows
// would put a '?' or a look-alike in its place, and the plug-in would look in another folder).
bool InAnsiCodePage(const std::wstring& wide, std::string& bytes) {
    bytes.clear();
    if (wide.empty()) return true;
    const int size = static_cast<int>(wide.size());
    BOOL defaulted = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr,
                                           0, nullptr, &defaulted);
    if (length <= 0 || defaulted) return false;
    bytes.assign(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, &bytes[0], length, nullptr,
                        &defaulted);
    // And back: the plug-in reads the bytes in the same code page.
    const int back = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    std::wstring read(static_cast<std::size_t>(back > 0 ? back : 0), L'\0');
    if (back > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, &read[0], back);
    return !defaulted && read == wide;
}
}  // namespace

std::string AnsiCodePageName() { return "code page " + std::to_string(GetACP()); }

std::string Utf8FromAnsi(const std::string& bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return bytes;
    }
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0) return bytes;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, &wide[0], length);
    return Utf8(wide);
}

bool ComponentPathText(const std::filesystem::path& folder, bool ansi, std::string& text,
                       std::string& error) {
    const std::wstring wide = folder.wstring();
    // Under a UTF-8 ANSI code page the two forms are one.
    if (!ansi || GetACP() == CP_UTF8) {
        text = Utf8(wide);
        return true;
    }
    if (InAnsiCodePage(wide, text)) return true;
    // The first character without a form, a surrogate pair taken whole.
    std::string missing;
    std::string ignored;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size();
        const std::wstring character = wide.substr(i, pair ? 2 : 1);
        if (!InAnsiCodePage(character, ignored)) {
            missing = Utf8(character);
            break;
        }
        if (pair) ++i;
    }
    error = Utf8(wide) + ": " + (missing.empty() ? "its name" : "'" + missing + "'") +
            " has no form in the ANSI " + AnsiCodePageName() + " of this process";
    return false;
}

void SetEnvironment(const char* name, const std::string& value) {
    SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
}

std::string GetEnvironment(const char* name) {
    const std::wstring wide = Wide(name);
    const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wide.c_str(), &value[0], size);
    if (length == 0 || length >= size) return {};
    value.resize(length);
    return Utf8(value);
}

std::filesystem::path ExecutableDirectory() {
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
    return PathFromUtf8(Utf8(std::wstring(buffer, length))).parent_path();
}

bool EnsureLibrarySearchPath(const std::filesystem::path& dir, char**, std::string& error) {
    if (SetDllDirectoryW(dir.wstring().c_str()) == 0) {
        error = "cannot add " + Utf8FromPath(dir) + " to the DLL search: " + LastError();
        return false;
    }
    return true;
}

std::string InstalledMotionLibraryFolder() {
    HKEY key = nullptr;
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, Wide(TILTRUNE_REGISTRY_KEY).c_str(), &key) != ERROR_SUCCESS) {
        return {};
    }
    wchar_t value[1040] = L"";
    DWORD size = sizeof value - sizeof value[0];
    const LONG result =
        RegQueryValueExW(key, Wide(TILTRUNE_REGISTRY_VALUE).c_str(), nullptr, nullptr,
                         reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? Utf8(value) : std::string();
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

#else

void* OpenModule(const std::filesystem::path& path, std::string& error) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "dlopen failed";
        // dlerror starts with the path, which the caller names already.
        const std::string named = Utf8FromPath(path) + ": ";
        if (error.rfind(named, 0) == 0) error.erase(0, named.size());
    }
    return module;
}

void* ModuleSymbol(void* module, const char* name) { return dlsym(module, name); }

void CloseModule(void* module) {
    if (module != nullptr) dlclose(module);
}

std::string AnsiCodePageName() { return {}; }

std::string Utf8FromAnsi(const std::string& bytes) { return bytes; }

bool ComponentPathText(const std::filesystem::path& folder, bool ansi, std::string& text,
                       std::string& error) {
    if (ansi) {
        error = "only Windows has an ANSI code page: here a path is handed on as its bytes";
        return false;
    }
    text = Utf8FromPath(folder);
    return true;
}

// setenv keeps every text it was ever given (glibc does, so that no pointer getenv answered goes
// bad), and a variable set anew every frame would pile them up: each variable set here has one
// buffer of its own, rewritten in place and handed to putenv, which keeps the pointer itself. The
// buffers outlive every reader of the environment: they are never let go, not even at exit.
void SetEnvironment(const char* name, const std::string& value) {
    static auto& buffers = *new std::map<std::string, std::vector<char>>();
    std::vector<char>& buffer = buffers[name];
    const std::string entry = std::string(name) + "=" + value;
    if (entry.size() + 1 > buffer.size()) {
        std::vector<char> larger(std::max(entry.size() + 1, 2 * buffer.size()));
        std::memcpy(larger.data(), entry.c_str(), entry.size() + 1);
        putenv(larger.data());
        // The old buffer goes once the environment no longer points at it.
        buffer.swap(larger);
        return;
    }
    std::memcpy(buffer.data(), entry.c_str(), entry.size() + 1);
    putenv(buffer.data());
}

std::string GetEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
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
    const std::string folder = Utf8FromPath(dir);
    if (first == folder) return true;
    if (std::getenv(kRestarted) != nullptr) {
        error = std::string(kVariable) + " does not start with " + folder + " even after a restart";
        return false;
    }
    const std::string wanted = path.empty() ? folder : folder + ":" + path;
    setenv(kVariable, wanted.c_str(), 1);
    setenv(kRestarted, "1", 1);
    execv("/proc/self/exe", argv);
    error = std::string("cannot restart with ") + kVariable + " set: " + std::strerror(errno);
    return false;
}

std::string InstalledMotionLibraryFolder() { return {}; }

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

#endif

}  // namespace host
