#include "support/child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/environment.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves it to the program to declare this variable.
extern char** environ;
#endif

namespace fake {
namespace {

// Names the test that a child process runs; set only in the child's environment.
constexpr const char* kChildVariable = "ORRINDALE_TEST_CHILD";

// Gives the Suite.Name form that --gtest_filter takes. GoogleTest has a current test only while
// one is running, so this must be called from within a test.
std::string CurrentTestName() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

std::string ExecutablePath() {
#ifdef _WIN32
    char buffer[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return std::string(buffer, n);
#else
    char buffer[4096];
    // readlink adds no terminator, so the string is built from the returned length; a failure (-1)
    // gives an empty path.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
#endif
}

// Runs this executable on the one test, with the stand-in's folder on the search path; the exit
// code, or -1 when it could not be started.
int RunChild(const std::string& test) {
    std::string folder = StandInFolder("good");
    // Drops the separator that StandInFolder() leaves at the end.
    folder.pop_back();
    const std::string filter = "--gtest_filter=" + test;
    const std::string executable = ExecutablePath();
#ifdef _WIN32
    // The child inherits this environment; PATH is where LoadLibrary's search ends.
    char old[32767];
    // On success this is the length without the terminator; if the buffer is too small it is the
    // size needed, hence the comparisons with sizeof old.
    const DWORD oldLength = GetEnvironmentVariableA("PATH", old, sizeof old);
    const std::string path = folder + ";" + std::string(old, oldLength < sizeof old ? oldLength : 0);
    SetEnvironmentVariableA("PATH", path.c_str());
    SetEnvironmentVariableA(kChildVariable, test.c_str());
    // The quotes keep a path with spaces together as one argument.
    std::string command = "\"" + executable + "\" " + filter;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Together with the TRUE for handle inheritance below, this sends the child's output to the
    // parent's own streams.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(executable.c_str(), command.data(), nullptr, nullptr, TRUE,
                                        0, nullptr, nullptr, &startup, &process);
    // Restored before the result is checked, so a failed start does not leave the parent with the
    // child's settings.
    SetEnvironmentVariableA(kChildVariable, nullptr);
    SetEnvironmentVariableA("PATH", oldLength < sizeof old ? old : nullptr);
    if (!started) return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
#else
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        // The old entries are left out so that the ones added below are the only ones of their
        // name.
        if (variable.rfind("LD_LIBRARY_PATH=", 0) == 0) continue;
        if (variable.rfind(std::string(kChildVariable) + "=", 0) == 0) continue;
        variables.push_back(variable);
    }
    variables.push_back("LD_LIBRARY_PATH=" + folder);
    variables.push_back(std::string(kChildVariable) + "=" + test);
    std::vector<char*> envp;
    // These pointers lead into the strings of variables, which must not be changed or grown before
    // the spawn.
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = executable;
    std::string filterArgument = filter;
    char* argv[] = {program.data(), filterArgument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    // A child killed by a signal has no exit code and gives -1, so a crash also fails the test.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

}  // namespace

bool RunsHereOnSearchPath() {
    const std::string test = CurrentTestName();
    const char* child = std::getenv(kChildVariable);
    // Without this check the child would start a child of its own, and so on without end.
    if (child != nullptr && test == child) return true;
    const int code = RunChild(test);
    EXPECT_EQ(code, 0) << "the child process that ran " << test
                       << " with the stand-in on its search path failed (its output is above)";
    return false;
}

}  // namespace fake
