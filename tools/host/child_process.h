// Starting a helper program (the report's writer) by its argument list, never through a shell:
// the paths and texts in the arguments are the program's arguments and nothing else, whatever
// characters they hold.
#pragma once

#include <string>
#include <vector>

namespace host {

struct ProgramRun {
    bool started = false;
    int status = -1;    // the exit status, when it ended normally
    std::string error;  // why it did not start, or how it ended otherwise
};

// Runs argv[0] (a path, not searched for) with the arguments argv[1...], all UTF-8, inheriting
// the standard streams and the environment, and waits for it to end.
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
