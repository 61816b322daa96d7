// The simulator's own calls to the operating system: loading the plug-in file, the environment
// it hands the motion recorder, where the simulator's executable lies, and the loader's search
// path on which the plug-in finds the recorder. The plug-in has its own platform layer; the
// simulator keeps its OS calls here, apart from it.
//
// Texts are UTF-8 throughout the simulator, paths among them: a path is made from its text by
// PathFromUtf8 alone and handed on as text (to a child's arguments, the report, the plug-in, a
// message) by Utf8FromPath alone. On Windows the narrow constructor and string() read and write
// the ANSI code page, so that a name outside ASCII would come back another; tests/host/
// check_paths.py holds the simulator and its recorder to the two. On Windows the wide calls take
// the texts, converted here; on POSIX they pass as bytes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The path that a UTF-8 text names (on POSIX its bytes as they are).
inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::u8path(utf8);
}
// A path as UTF-8 text (on POSIX its bytes as they are).
inline std::string Utf8FromPath(const std::filesystem::path& path) { return path.u8string(); }

#ifdef _WIN32
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
// The program's arguments (wmain's), as UTF-8.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);
// "error CODE: the system's text" for GetLastError's code.
std::string LastError();
#endif

// The text of the folder handed to the plug-in through SetComponentPath: UTF-8, or with ansi the
// bytes of the process's ANSI code page, as some hosts hand it. False, with the reason, when a
// character of the folder's name has no form in that code page (or, off Windows, for ansi).
bool ComponentPathText(const std::filesystem::path& folder, bool ansi, std::string& text,
                       std::string& error);
// "code page 1252" on Windows; empty elsewhere.
std::string AnsiCodePageName();
// A text of the plug-in's (or of a capture it wrote) in the ANSI code page, as a plug-in handed
// its folder so writes it, in UTF-8: ASCII stays as it is. Elsewhere than on Windows the bytes
// as they are.
std::string Utf8FromAnsi(const std::string& bytes);

// Null on failure, with the system's reason in error (which does not repeat the path).
void* OpenModule(const std::filesystem::path& path, std::string& error);
void* ModuleSymbol(void* module, const char* name);
void CloseModule(void* module);

// value in UTF-8; on Windows the process's environment block takes it wide, where the recorder
// reads it wide.
void SetEnvironment(const char* name, const std::string& value);
// The variable's value in UTF-8; empty when it is not set.
std::string GetEnvironment(const char* name);

std::filesystem::path ExecutableDirectory();

// Loads the library file and keeps it loaded for good: a later load of it by its bare name (the
// plug-in's of the motion library) finds it loaded, on Windows by its module name and on Linux by
// its soname. False, with the reason, when it cannot be loaded.
bool LoadForGood(const std::filesystem::path& file, std::string& error);
// A symbol of the first library LoadForGood loaded; null when there is none, or no such symbol.
void* KeptSymbol(const char* name);

// Makes the bare file name of a library in dir reachable through the loader's search. On Windows
// dir becomes the DLL directory, searched right after the executable's folder. On Linux the
// loader reads LD_LIBRARY_PATH only when a program starts, so the program is started again with
// dir put in front of it (argv as given); false when that is impossible.
bool EnsureLibrarySearchPath(const std::filesystem::path& dir, char** argv, std::string& error);

// The registry value through which the plug-in would find a motion library installed on this
// machine instead of the recorder, in UTF-8; empty when there is none (always empty on Linux,
// whose stand-in registry lives inside the plug-in).
std::string InstalledMotionLibraryFolder();

bool StderrIsTerminal();

}  // namespace host
