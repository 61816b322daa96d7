// The Windows side of the platform layer: the real registry, loader and debugger output.
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h defines FreeModule as a macro for FreeLibrary, which would rename ours.
#undef FreeModule

#include <string>

namespace platform {
namespace {

std::wstring Widen(const char* text) {
    std::wstring out;
    for (; *text != 0; ++text) out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return out;
}

}  // namespace

static_assert(sizeof(wchar_t) == sizeof(PathChar), "Windows wide text is UTF-16");

ModuleHandle LoadModule(const PathChar* path) {
    if (path == nullptr) return nullptr;
    return reinterpret_cast<ModuleHandle>(LoadLibraryW(reinterpret_cast<const wchar_t*>(path)));
}

void* FindSymbol(ModuleHandle module, const char* name) {
    if (module == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void FreeModule(ModuleHandle module) {
    if (module != nullptr) FreeLibrary(static_cast<HMODULE>(module));
}

bool ReadRegistryString(const char* key, const char* value, PathChar* buffer,
                        std::size_t bufferBytes) {
    HKEY opened = nullptr;
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, Widen(key).c_str(), &opened) != ERROR_SUCCESS) {
        return false;
    }
    DWORD size = static_cast<DWORD>(bufferBytes);
    const LONG result = RegQueryValueExW(opened, Widen(value).c_str(), nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(opened);
    return result == ERROR_SUCCESS;
}

void WriteDebugOutput(const char* text) { OutputDebugStringA(text); }

}  // namespace platform
