// Starting a helper program (the report's writer) by its argument list, never through a shell:
// the paths and texts in the arguments are the program's arguments and nothing else, whatever
// characters they hold. A child never outlives the simulator: a run that is stopped must not
// find its report written later, beside the results of another.
#pragma once

#include <string>
#include <vector>

namespace host {

struct ProgramRun {
    bool started = false;
    int status = -1;    // the exit status, when it ended normally
    std::string error;  // why it did not start, or how it ended otherwise
};

// The end of a pipe from this program that a child is handed: it reads nothing from it, and
// ends when it closes, which it does when this program ends, however that happens. The child
// finds it in its environment: the file descriptor's number on POSIX, the handle's value on
// Windows, where the child is also in a job that is killed with this program.
constexpr const char* kWatchFdVariable = "ORRINDALE_WATCH_FD";
constexpr const char* kWatchHandleVariable = "ORRINDALE_WATCH_HANDLE";

// Runs argv[0] (a path, not searched for) with the arguments argv[1...], all UTF-8, inheriting
// the standard streams and the environment, with the pipe to watch, and waits for it to end.
ProgramRun RunProgram(const std::vector<std::string>& argv);

#ifdef _WIN32
// The program's full path as SearchPath finds it (the executable's folder, the system's, PATH);
// empty when there is none.
std::string FindOnPath(const std::string& name);
#endif

// A command line that the Microsoft C runtime and CommandLineToArgvW split back into exactly
// argv; on Windows a program receives its arguments only as this one text.
std::string WindowsCommandLine(const std::vector<std::string>& argv);

}  // namespace host
