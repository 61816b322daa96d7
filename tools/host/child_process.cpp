#include "tools/host/child_process.h"

#include "tools/host/os.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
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
        // An empty argument must go the quoted way, since written bare it would vanish from the
        // list.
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
                // One backslash before a quote becomes three: two that read as one literal
                // backslash, and one that escapes the quote.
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
    // The pipe's read end is inherited, its write end kept here alone.
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE watched = nullptr, held = nullptr;
    if (!CreatePipe(&watched, &held, &inherited, 0) ||
        !SetHandleInformation(held, HANDLE_FLAG_INHERIT, 0)) {
        run.error = "cannot make a pipe for " + argv[0] + ": " + LastError();
        return run;
    }
    // The job ends the child, and whatever it starts, when its last handle closes: this
    // program's, when it ends.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
        std::memset(&limits, 0, sizeof limits);
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    const std::wstring variable = Wide(kWatchHandleVariable);
    SetEnvironmentVariableW(variable.c_str(),
                            std::to_wstring(reinterpret_cast<std::uintptr_t>(watched)).c_str());
    // The program is named apart from the command line, so that nothing in it is searched for.
    const BOOL created = CreateProcessW(Wide(argv[0]).c_str(), &line[0], nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
    const std::string why = created ? std::string() : LastError();
    SetEnvironmentVariableW(variable.c_str(), nullptr);
    CloseHandle(watched);
    if (!created) {
        CloseHandle(held);
        if (job != nullptr) CloseHandle(job);
        run.error = "cannot start " + argv[0] + ": " + why;
        return run;
    }
    if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    run.started = true;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    run.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(held);
    if (job != nullptr) CloseHandle(job);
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
    // The pipe's read end is inherited, its write end kept here alone: every other file of this
    // program's that a child could keep open (the work folder's lock among them) is opened
    // close-on-exec.
    int watch[2];
    if (::pipe(watch) != 0) {
        run.error = "cannot make a pipe for " + argv[0] + ": " + std::strerror(errno);
        return run;
    }
    ::fcntl(watch[1], F_SETFD, FD_CLOEXEC);
    const std::string entry = std::string(kWatchFdVariable) + "=" + std::to_string(watch[0]);
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, kWatchFdVariable, std::strlen(kWatchFdVariable)) == 0 &&
            (*variable)[std::strlen(kWatchFdVariable)] == '=') {
            continue;
        }
        environment.push_back(*variable);
    }
    environment.push_back(const_cast<char*>(entry.c_str()));
    environment.push_back(nullptr);
    pid_t pid = 0;
    const int failed =
        posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), environment.data());
    ::close(watch[0]);
    if (failed != 0) {
        ::close(watch[1]);
        run.error = "cannot start " + argv[0] + ": " + std::strerror(failed);
        return run;
    }
    run.started = true;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            run.error = std::string("cannot wait for ") + argv[0] + ": " + std::strerror(errno);
            ::close(watch[1]);
            return run;
        }
    }
    ::close(watch[1]);
    if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.error = argv[0] + " ended by signal " + std::to_string(WTERMSIG(status));
    }
    return run;
}

#endif

}  // namespace host
