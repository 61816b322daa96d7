// What a test can see of the motion library beyond the stand-in's journal: the path from which
// the system loaded a module, registry values with exact bytes, and copies of a library file.
#pragma once

#include <cstddef>
#include <string>

namespace fake {

// The path the system's loader recorded for a loaded module: on POSIX the text handed to dlopen
// (for a bare name, the file that the search found), on Windows GetModuleFileName's answer.
std::string LoadedModulePath(void* module);

// Sets the motion library's registry value to exactly these UTF-16 units, with a terminator only
// when asked for one, so that a value can fill a reader's buffer without ending in zero. Removes
// the key again with the object.
class RegistryUnits {
public:
    RegistryUnits(const std::u16string& units, bool terminated);
    ~RegistryUnits();
    RegistryUnits(const RegistryUnits&) = delete;
    RegistryUnits& operator=(const RegistryUnits&) = delete;
};

// Copies a file byte for byte; false when either side cannot be opened.
bool CopyFileTo(const std::string& from, const std::string& to);

// The separator of the target's paths.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

}  // namespace fake
