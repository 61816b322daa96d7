#include "support/child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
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
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
#endif
}

#ifdef _WIN32
// A variable of this process's environment, which a child inherits, set for the life of the
// object.
class SetForChild {
public:
    SetForChild(const wchar_t* name, const std::wstring& value) : name_(name) {
        had_ = Get(name, old_);
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~SetForChild() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }
    SetForChild(const SetForChild&) = delete;
    SetForChild& operator=(const SetForChild&) = delete;

    static bool Get(const wchar_t* name, std::wstring& value) {
        std::vector<wchar_t> buffer(32767);
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD n = GetEnvironmentVariableW(name, buffer.data(), size);
        value.assign(buffer.data(), n < buffer.size() ? n : 0);
        return n > 0 && n < buffer.size();
    }

private:
    const wchar_t* name_;
    std::wstring old_;
    bool had_ = false;
};
#endif

// Runs this executable on the one test, with the stand-in's folder on the search path when asked
// and temp as its temporary folder; the exit code, or -1 when it could not be started.
int RunChild(const std::string& test, bool onSearchPath, const ScratchFolder& temp) {
    std::string folder = StandInFolder("good");
    folder.pop_back();
    const std::string filter = "--gtest_filter=" + test;
    const std::string executable = ExecutablePath();
#ifdef _WIN32
    // PATH is where LoadLibrary's search ends; GetTempPath takes TMP, else TEMP.
    std::wstring path;
    SetForChild::Get(L"PATH", path);
    if (onSearchPath) {
        // The folder is GetModuleFileNameA's, in the ANSI code page.
        wchar_t wide[MAX_PATH + 1];
        const int n = MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, wide, MAX_PATH + 1);
        path = std::wstring(wide, n > 0 ? static_cast<std::size_t>(n - 1) : 0) + L";" + path;
    }
    const SetForChild searchPath(L"PATH", path);
    const SetForChild tmp(L"TMP", temp.Dir().wstring());
    const SetForChild tempVariable(L"TEMP", temp.Dir().wstring());
    const std::wstring childName(kChildVariable, kChildVariable + std::strlen(kChildVariable));
    const SetForChild child(childName.c_str(), std::wstring(test.begin(), test.end()));
    std::string command = "\"" + executable + "\" " + filter;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(executable.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
        return -1;
    }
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
        if (onSearchPath && variable.rfind("LD_LIBRARY_PATH=", 0) == 0) continue;
        if (variable.rfind("TMPDIR=", 0) == 0) continue;
        if (variable.rfind(std::string(kChildVariable) + "=", 0) == 0) continue;
        variables.push_back(variable);
    }
    if (onSearchPath) variables.push_back("LD_LIBRARY_PATH=" + folder);
    variables.push_back("TMPDIR=" + temp.Dir().string());
    variables.push_back(std::string(kChildVariable) + "=" + test);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = executable;
    std::string filterArgument = filter;
    char* argv[] = {program.data(), filterArgument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// Whether this process is the child that runs the current test; if not, runs it.
bool RunsHere(bool onSearchPath) {
    const std::string test = CurrentTestName();
    const char* child = std::getenv(kChildVariable);
    if (child != nullptr && test == child) return true;
    const ScratchFolder temp;
    const int code = RunChild(test, onSearchPath, temp);
    EXPECT_EQ(code, 0) << "the child process that ran " << test
                       << (onSearchPath ? " with the stand-in on its search path" : "")
                       << " failed (its output is above)";
    return false;
}

}  // namespace

bool RunsHereOnSearchPath() { return RunsHere(true); }

bool RunsHereInAChild() { return RunsHere(false); }

}  // namespace fake
