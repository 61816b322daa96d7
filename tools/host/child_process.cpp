#include "tools/host/child_process.h"

#include "tools/host/os.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;
#endif

namespace host {

std::string WindowsCommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& arg : argv) {
        if (!line.empty()) line += ' ';
        if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += arg;
            continue;
        }
        // Inside quotes, backslashes are literal unless a quote follows them: then each one
        // is doubled, and the quote itself escaped.
        line += '"';
        std::size_t backslashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') {
                line.append(2 * backslashes + 1, '\\');
            } else {
                line.append(backslashes, '\\');
            }
            backslashes = 0;
            line += c;
        }
        line.append(2 * backslashes, '\\');
        line += '"';
    }
    return line;
}

#ifdef _WIN32

ProgramRun RunProgram(const std::vector<std::string>& argv) {
    ProgramRun run;
    if (argv.empty()) {
        run.error = "no program";
        return run;
    }
    // Wide, as the program's own wmain or CommandLineToArgvW reads it back: paths in any language.
    std::wstring line = Wide(WindowsCommandLine(argv));
    STARTUPINFOW startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    std::memset(&process, 0, sizeof process);
    // The program is named apart from the command line, so that nothing in it is searched for.
    if (!CreateProcessW(Wide(argv[0]).c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        run.error = "cannot start " + argv[0] + ": " + LastError();
        return run;
    }
    run.started = true;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    run.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

std::string FindOnPath(const std::string& name) {
    // The folders of PATH alone: the default search looks in the current folder first, where
    // a received capture's folder could hold a program of the same name.
    const std::string path = GetEnvironment("PATH");
    if (path.empty()) return {};
    wchar_t found[MAX_PATH * 4];
    const DWORD size = sizeof found / sizeof found[0];
    const DWORD length = SearchPathW(Wide(path).c_str(), Wide(name).c_str(), nullptr, size, found, nullptr);
    if (length == 0 || length >= size) return {};
    return Utf8(std::wstring(found, length));
}

#else

ProgramRun RunProgram(const std::vector<std::string>& argv) {
    ProgramRun run;
    if (argv.empty()) {
        run.error = "no program";
        return run;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), environ);
    if (failed != 0) {
        run.error = "cannot start " + argv[0] + ": " + std::strerror(failed);
        return run;
    }
    run.started = true;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            run.error = std::string("cannot wait for ") + argv[0] + ": " + std::strerror(errno);
            return run;
        }
    }
    if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.error = argv[0] + " ended by signal " + std::to_string(WTERMSIG(status));
    }
    return run;
}

#endif

}  // namespace host
