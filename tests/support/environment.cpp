#include "support/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "motion/motion_api.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <tlhelp32.h>
#else
#include <unistd.h>
#include "platform/platform.h"
#endif

namespace fake {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// An empty value removes the variable: _putenv_s does so by itself, and the other branch matches
// it with unsetenv.
void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    if (value.empty()) {
        unsetenv(name);
    } else {
        setenv(name, value.c_str(), 1);
    }
#endif
}

}  // namespace

// Each byte becomes one UTF-16 unit without any UTF-8 decoding, so this is meant for ASCII text.
// Going through unsigned char avoids sign extension: 0xE9 becomes 0x00E9, not 0xFFE9.
std::u16string Utf16(const std::string& text) {
    std::u16string out;
    for (unsigned char c : text) out += static_cast<char16_t>(c);
    return out;
}

bool NamesLineAndColumn(const std::string& text, int line, int column) {
    const std::string place = "Line " + std::to_string(line) + ", Column " + std::to_string(column);
    for (std::size_t at = text.find(place); at != std::string::npos; at = text.find(place, at + 1)) {
        const std::size_t after = at + place.size();
        if (after == text.size() || text[after] < '0' || text[after] > '9') return true;
    }
    return false;
}

std::string ExecutableFolder() {
#ifdef _WIN32
    char buffer[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    std::string path(buffer, n);
#else
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
#endif
    // Keeps the final separator, so names can be appended directly. If the path is empty, npos + 1
    // wraps to 0 and the result is empty too.
    return path.substr(0, path.find_last_of("/\\") + 1);
}

// For an executable in /b/tests/ and the variant "good" this gives /b/tests/../standin/good/.
// RunChild() relies on the separator at the end.
std::string StandInFolder(const std::string& variant) {
    // Test executables live in <build>/tests/, the stand-ins in <build>/standin/<variant>/.
    return ExecutableFolder() + ".." + kSeparator + "standin" + kSeparator + variant + kSeparator;
}

int ThreadCount() {
#ifdef _WIN32
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry;
    // Thread32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // The snapshot holds the threads of the whole system, so those of other processes are
        // skipped.
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    }
    CloseHandle(snapshot);
    return count;
#else
    int count = 0;
    std::error_code error;
    // Linux keeps one entry here for each thread of the process; if the folder cannot be read, the
    // count is 0.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        (void)entry;
        ++count;
    }
    return count;
#endif
}

int AnsiCodePage() {
#ifdef _WIN32
    return static_cast<int>(GetACP());
#else
    return 0;
#endif
}

StandInJournal::StandInJournal() : path_(folder_.Path() + "journal.txt") {
    SetEnv("ORRINDALE_STANDIN_JOURNAL", path_);
}

StandInJournal::~StandInJournal() { SetEnv("ORRINDALE_STANDIN_JOURNAL", ""); }

std::vector<std::string> StandInJournal::Lines() const {
    std::vector<std::string> lines;
    std::ifstream file(path_, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) lines.push_back(line);
    return lines;
}

// Leaves out telemetry lines by their prefix; the "load" and "unload" lines stay in, in journal
// order.
std::vector<std::string> StandInJournal::Calls() const {
    std::vector<std::string> calls;
    for (const std::string& line : Lines()) {
        if (line.rfind(TILTRUNE_MI_SEND_TELEMETRY, 0) != 0) calls.push_back(line);
    }
    return calls;
}

std::vector<TelemetryRecord> StandInJournal::Records() const {
    std::vector<TelemetryRecord> records;
    const std::string prefix = std::string(TILTRUNE_MI_SEND_TELEMETRY) + " instance ";
    for (const std::string& line : Lines()) {
        if (line.rfind(TILTRUNE_MI_SEND_TELEMETRY, 0) != 0) continue;
        // The hex is whatever follows the last space, so "TiltruneMI_SendTelemetry instance 0a1f"
        // gives "0a1f".
        const std::string hex = line.substr(line.find_last_of(' ') + 1);
        TelemetryRecord record;
        // Bytes that a shorter dump does not cover keep the value 0xEE instead of being
        // indeterminate.
        std::memset(&record, 0xEE, sizeof record);
        auto* bytes = reinterpret_cast<unsigned char*>(&record);
        // Stops at the end of the record or when a full pair of digits is no longer there: with 5
        // digits, two bytes are read and the last digit is ignored. Text that is not hex, such as
        // the "(null)" of a null record, makes std::stoul throw.
        for (std::size_t i = 0; i < sizeof record && 2 * i + 1 < hex.size(); ++i) {
            bytes[i] = static_cast<unsigned char>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
        }
        records.push_back(record);
    }
    return records;
}

RegistryValue::RegistryValue(const std::u16string& folder) {
#ifdef _WIN32
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, TILTRUNE_REGISTRY_KEY, 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) == ERROR_SUCCESS) {
        // The size is in bytes and includes the terminator: a folder of 3 characters gives (3 + 1)
        // * 2 = 8.
        RegSetValueExW(key, L"" TILTRUNE_REGISTRY_VALUE, 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
        RegCloseKey(key);
    }
#else
    platform::SetRegistryString(TILTRUNE_REGISTRY_KEY, TILTRUNE_REGISTRY_VALUE, folder.c_str());
#endif
}

RegistryValue::~RegistryValue() { Remove(); }

// A test may call this early; the destructor calls it again, and the result of the deletion is not
// checked.
void RegistryValue::Remove() {
#ifdef _WIN32
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, TILTRUNE_REGISTRY_KEY);
#else
    platform::SetRegistryString(TILTRUNE_REGISTRY_KEY, TILTRUNE_REGISTRY_VALUE, nullptr);
#endif
}

#ifdef _WIN32
namespace {
std::mutex gDebugMutex;
std::vector<std::string>* gDebugSink = nullptr;

// OutputDebugStringA raises this exception with the text's address as its second parameter. It may
// come from any thread, hence the lock. The search goes on in each case, so a debugger or other
// handler still sees the exception.
LONG CALLBACK CatchDebugString(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2) {
        std::lock_guard<std::mutex> lock(gDebugMutex);
        if (gDebugSink != nullptr) {
            const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
            gDebugSink->push_back(text != nullptr ? text : "");
        }
    }
    return EXCEPTION_CONTINUE_SEARCH;
}
void* gHandler = nullptr;
}  // namespace

DebugOutput::DebugOutput() {
    std::lock_guard<std::mutex> lock(gDebugMutex);
    gDebugSink = &collected_;
    // The 1 puts the handler at the front of the chain.
    gHandler = AddVectoredExceptionHandler(1, CatchDebugString);
    capturing_ = true;
}

DebugOutput::~DebugOutput() {
    std::lock_guard<std::mutex> lock(gDebugMutex);
    if (gHandler != nullptr) RemoveVectoredExceptionHandler(gHandler);
    gHandler = nullptr;
    // Cleared under the lock, so a handler call that comes later finds null and not the vector of
    // a destroyed object.
    gDebugSink = nullptr;
}

// Returns a copy, so the caller can read it while other threads go on adding messages.
std::vector<std::string> DebugOutput::Messages() {
    std::lock_guard<std::mutex> lock(gDebugMutex);
    return collected_;
}
#else
DebugOutput::DebugOutput() {
    // GoogleTest allows one capture of stderr at a time, so two of these must not live together.
    testing::internal::CaptureStderr();
    capturing_ = true;
}

DebugOutput::~DebugOutput() {
    // Ends the capture if Messages() has not done so; otherwise stderr would stay redirected and
    // the next capture would abort.
    if (capturing_) testing::internal::GetCapturedStderr();
}

// The first call ends the capture and splits the text into lines. Later calls return the same
// lines, and anything written to stderr after the first call is not collected.
std::vector<std::string> DebugOutput::Messages() {
    if (capturing_) {
        std::istringstream text(testing::internal::GetCapturedStderr());
        capturing_ = false;
        std::string line;
        while (std::getline(text, line)) collected_.push_back(line);
    }
    return collected_;
}
#endif

}  // namespace fake
