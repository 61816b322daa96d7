/*
 * Gives tests a look at loader and registry details through each platform's own calls: the
 * recorded path of a module, a registry value of exact length, and a file copy. RegistryUnits
 * writes on construction and removes through RegistryValue, so the earlier value is not restored.
 */
#include "support/motion_probe.h"

#include <fstream>
#include <iterator>

#include "motion/motion_api.h"
#include "support/environment.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>

#include "platform/platform.h"
#endif

namespace fake {

std::string LoadedModulePath(void* module) {
    if (module == nullptr) return std::string();
#ifdef _WIN32
    wchar_t buffer[4096];
    const DWORD n = GetModuleFileNameW(static_cast<HMODULE>(module), buffer, 4096);
    std::string out;
    // Units outside ASCII become '?', so compare only ASCII paths. A failed query gives n = 0 and
    // an empty string.
    for (DWORD i = 0; i < n; ++i) out += static_cast<char>(buffer[i] < 128 ? buffer[i] : '?');
    return out;
#else
    struct link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return std::string();
    return map->l_name != nullptr ? map->l_name : "";
#endif
}

RegistryUnits::RegistryUnits(const std::u16string& units, bool terminated) {
    // One unit more than is stored, and not a zero: a registry that adds a forgotten
    // terminator when it sees one right after the data has nothing to add.
    std::u16string data = units + (terminated ? u'\0' : u'x');
    // The extra unit is left out of the size unless it is the terminator: "ab" is stored as 4
    // bytes unterminated and 6 terminated, though data holds 6 both times.
    const std::size_t bytes = (units.size() + (terminated ? 1 : 0)) * sizeof(char16_t);
#ifdef _WIN32
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, TILTRUNE_REGISTRY_KEY, 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) == ERROR_SUCCESS) {
        RegSetValueExW(key, L"" TILTRUNE_REGISTRY_VALUE, 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(bytes));
        RegCloseKey(key);
    }
#else
    platform::SetRegistryBytes(TILTRUNE_REGISTRY_KEY, TILTRUNE_REGISTRY_VALUE, data.data(), bytes);
#endif
}

RegistryUnits::~RegistryUnits() { RegistryValue::Remove(); }

bool CopyFileTo(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!in || !out) return false;
    // Copies the whole stream buffer; binary mode on both sides keeps Windows from translating
    // line ends.
    out << in.rdbuf();
    return static_cast<bool>(out);
}

}  // namespace fake
