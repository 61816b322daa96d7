// The simulator's own calls to the operating system: loading the plug-in file, the environment
// it hands the motion recorder, where the simulator's executable lies, and the loader's search
// path on which the plug-in finds the recorder. The plug-in has its own platform layer; the
// simulator keeps its OS calls here, apart from it.
#pragma once

#include <filesystem>
#include <string>

namespace host {

// Null on failure, with the system's reason in error (which does not repeat the path).
void* OpenModule(const std::filesystem::path& path, std::string& error);
void* ModuleSymbol(void* module, const char* name);
void CloseModule(void* module);

void SetEnvironment(const char* name, const std::string& value);

std::filesystem::path ExecutableDirectory();

// Makes the bare file name of a library in dir reachable through the loader's search. On Windows
// dir becomes the DLL directory, searched right after the executable's folder. On Linux the
// loader reads LD_LIBRARY_PATH only when a program starts, so the program is started again with
// dir put in front of it (argv as given); false when that is impossible.
bool EnsureLibrarySearchPath(const std::filesystem::path& dir, char** argv, std::string& error);

// The registry value through which the plug-in would find a motion library installed on this
// machine instead of the recorder; empty when there is none (always empty on Linux, whose
// stand-in registry lives inside the plug-in).
std::string InstalledMotionLibraryFolder();

bool StderrIsTerminal();

}  // namespace host
