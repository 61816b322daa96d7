// The motion recorder: a TiltruneMI64.dll for the host simulator. Each of the twelve entry points
// appends one line to the journal, and every telemetry record becomes one row of the telemetry
// CSV, decoded field by field. The simulator names both files and the frame being played through
// the environment (recording.h), the files' paths wide on Windows; without the file names the
// recorder writes nothing, so a stray copy on a real installation stays silent.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "motion/motion_api.h"
#include "telemetry/record.h"
#include "tools/motion-recorder/recording.h"

#ifdef _WIN32
#define RECORDER_EXPORT extern "C" __declspec(dllexport)
#else
#define RECORDER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// The one instance handed out by TiltruneMI_Create; the calls that follow are checked against it.
int gInstance = 0;

// Read anew at each call: the simulator changes the frame between calls. The process's own
// environment block, not the C runtime's copy, is what the simulator writes on Windows.
std::string Environment(const char* name) {
#ifdef _WIN32
    char buffer[1024];
    const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer) return {};
    return std::string(buffer, length);
#else
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
#endif
}

// The file a variable names, opened to append; null when the variable is not set. On Windows the
// path is read and opened wide, so that a folder named in any language is the simulator's own.
std::FILE* OpenNamedFile(const char* variable) {
#ifdef _WIN32
    const std::wstring name(variable, variable + std::strlen(variable));  // ASCII
    const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0) return nullptr;
    std::wstring path(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name.c_str(), &path[0], size);
    if (length == 0 || length >= size) return nullptr;
    path.resize(length);
    return _wfopen(path.c_str(), L"ab");
#else
    const std::string path = Environment(variable);
    return path.empty() ? nullptr : std::fopen(path.c_str(), "ab");
#endif
}

class Files {
public:
    ~Files() { Close(); }

    // Opened on first use and in append mode, so that a library loaded a second time in one run
    // continues the files; the simulator removes old ones before it starts.
    void JournalLine(const std::string& line) {
        if (journal_ == nullptr) journal_ = Open(recording::kJournalVariable, nullptr);
        Write(journal_, line);
    }

    void CsvRow(const std::string& row) {
        if (csv_ == nullptr) csv_ = Open(recording::kCsvVariable, Header().c_str());
        Write(csv_, row);
    }

    void Close() {
        if (journal_ != nullptr) std::fclose(journal_);
        if (csv_ != nullptr) std::fclose(csv_);
        journal_ = csv_ = nullptr;
    }

private:
    static std::FILE* Open(const char* variable, const char* header) {
        std::FILE* file = OpenNamedFile(variable);
        if (file == nullptr) return nullptr;
        std::fseek(file, 0, SEEK_END);
        if (header != nullptr && std::ftell(file) == 0) Write(file, header);
        return file;
    }

    // Flushed line by line: the simulator reads the files back while this library may still be
    // loaded, and a plug-in that never unloads it must not hide the last rows.
    static void Write(std::FILE* file, const std::string& line) {
        if (file == nullptr) return;
        std::fputs(line.c_str(), file);
        std::fputc('\n', file);
        std::fflush(file);
    }

    static std::string Header() {
        std::string header;
        for (std::size_t i = 0; i < recording::kColumnCount; ++i) {
            if (i != 0) header += ',';
            header += recording::kColumns[i];
        }
        return header;
    }

    std::FILE* journal_ = nullptr;
    std::FILE* csv_ = nullptr;
};

Files& TheFiles() {
    static Files files;
    return files;
}

std::string Where() {
    std::string where = Environment(recording::kAtVariable);
    return where.empty() ? "-" : where;
}

void Journal(const char* entry, const std::string& details = {}) {
    std::string line = Where() + '\t' + entry;
    if (!details.empty()) line += '\t' + details;
    TheFiles().JournalLine(line);
}

std::string InstanceText(void* instance) {
    if (instance == nullptr) return "instance=null";
    return instance == &gInstance ? "instance=ok" : "instance=foreign";
}

std::string Quoted(const char* text) {
    return text != nullptr ? std::string("\"") + text + "\"" : std::string("(null)");
}

// Shortest text that reads back as the same double; a float widened to double reads back as
// that float, so the CSV holds exactly what was sent.
void AppendNumber(std::string& out, double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendInteger(std::string& out, long long value) { out += std::to_string(value); }

bool AllZero(const uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// What is wrong with a record's layout, as the library would see it; empty when nothing is.
std::string LayoutProblems(const TelemetryRecord& r) {
    std::string problems;
    auto note = [&problems](const std::string& text) {
        problems += problems.empty() ? text : "; " + text;
    };
    const uint8_t recordSize = r.recordSize;
    const uint32_t mask = r.contentMask;
    const uint8_t state = r.state;
    if (recordSize != kRecordSize) note("record size byte " + std::to_string(recordSize));
    const bool running = mask == kRunningMask && state == 0;
    const bool idle = mask == kIdleMask && state == 1;
    if (!running && !idle) {
        note("mask " + std::to_string(mask) + " with state " + std::to_string(state));
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    struct Stretch {
        std::size_t offset, size;
    };
    constexpr Stretch kReserved[] = {{10, 4}, {38, 12}, {74, 4}, {80, 16}, {112, 41}};
    for (const Stretch& s : kReserved) {
        if (!AllZero(bytes + s.offset, s.size)) {
            note("reserved bytes " + std::to_string(s.offset) + ".." +
                 std::to_string(s.offset + s.size - 1) + " not zero");
        }
    }
    if (idle && !AllZero(bytes + 6, sizeof r - 6)) note("idle record carries values");
    return problems;
}

// One CSV row in the order of recording::kColumns.
std::string CsvRow(const TelemetryRecord& r, const std::string& where) {
    std::string row;
    // "frame N T" gives the first two columns; outside a frame they stay empty.
    unsigned long long frame = 0;
    char time[64] = "";
    if (std::sscanf(where.c_str(), "frame %llu %63s", &frame, time) == 2) {
        AppendInteger(row, static_cast<long long>(frame));
        row += ',';
        row += time;
    } else {
        row += ',';
    }
    row += ',';
    AppendInteger(row, r.state);
    char mask[16];
    std::snprintf(mask, sizeof mask, ",0x%04X,", static_cast<unsigned>(r.contentMask));
    row += mask;
    AppendInteger(row, static_cast<long long>(r.engineRpm));
    const float angles[6] = {r.yaw, r.pitch, r.roll, r.yawRate, r.pitchRate, r.rollRate};
    for (float value : angles) {
        row += ',';
        AppendNumber(row, value);
    }
    for (float value : angles) {
        row += ',';
        AppendNumber(row, static_cast<double>(value) * kDegreesPerRadian);
    }
    for (int i = 0; i < 3; ++i) {
        row += ',';
        AppendNumber(row, r.acceleration[i]);
    }
    for (int i = 0; i < 3; ++i) {
        row += ',';
        AppendNumber(row, r.velocity[i]);
    }
    for (int i = 0; i < 2; ++i) {
        row += ',';
        AppendInteger(row, r.surface[i]);
    }
    for (int i = 0; i < 3; ++i) {
        row += ',';
        AppendNumber(row, r.worldPosition[i]);
    }
    row += ',';
    AppendInteger(row, r.elapsedMs);
    return row;
}

struct LoadJournal {
    LoadJournal() { Journal("load"); }
    ~LoadJournal() {
        Journal("unload");
        TheFiles().Close();
    }
} gLoadJournal;

}  // namespace

RECORDER_EXPORT void* TiltruneMI_Create() {
    Journal(TILTRUNE_MI_CREATE);
    return &gInstance;
}

RECORDER_EXPORT bool TiltruneMI_Delete(void* instance) {
    Journal(TILTRUNE_MI_DELETE, InstanceText(instance));
    return true;
}

RECORDER_EXPORT bool TiltruneMI_BeginMotionControl(void* instance) {
    Journal(TILTRUNE_MI_BEGIN_MOTION_CONTROL, InstanceText(instance));
    return true;
}

RECORDER_EXPORT bool TiltruneMI_EndMotionControl(void* instance) {
    Journal(TILTRUNE_MI_END_MOTION_CONTROL, InstanceText(instance));
    return true;
}

RECORDER_EXPORT bool TiltruneMI_GetPlatformInfoEx(void* instance, void* info, uint32_t a,
                                                  uint32_t b) {
    Journal(TILTRUNE_MI_GET_PLATFORM_INFO_EX, InstanceText(instance) +
                                                  (info != nullptr ? " info" : " info=null") +
                                                  " " + std::to_string(a) + " " +
                                                  std::to_string(b));
    return false;
}

RECORDER_EXPORT bool TiltruneMI_SendTelemetry(void* instance, const TelemetryRecord* record) {
    if (record == nullptr) {
        Journal(TILTRUNE_MI_SEND_TELEMETRY, InstanceText(instance) + " record=null");
        Journal(recording::kProblem, "null record");
        return false;
    }
    TelemetryRecord copy;
    std::memcpy(&copy, record, sizeof copy);
    const std::string where = Where();
    Journal(TILTRUNE_MI_SEND_TELEMETRY,
            InstanceText(instance) + (copy.state == 0 ? " running" : " idle"));
    const std::string problems = LayoutProblems(copy);
    if (!problems.empty()) Journal(recording::kProblem, problems);
    TheFiles().CsvRow(CsvRow(copy, where));
    return true;
}

RECORDER_EXPORT bool TiltruneMI_SendTopTablePosLog(void* instance, const void*) {
    Journal(TILTRUNE_MI_SEND_TOP_TABLE_POS_LOG, InstanceText(instance));
    return true;
}

RECORDER_EXPORT bool TiltruneMI_SendTopTablePosPhy(void* instance, const void*) {
    Journal(TILTRUNE_MI_SEND_TOP_TABLE_POS_PHY, InstanceText(instance));
    return true;
}

RECORDER_EXPORT bool TiltruneMI_SendTopTableMatrixPhy(void* instance, const void*) {
    Journal(TILTRUNE_MI_SEND_TOP_TABLE_MATRIX_PHY, InstanceText(instance));
    return true;
}

RECORDER_EXPORT bool TiltruneMI_SendTactileFeedbackEffects(void* instance, const void*) {
    Journal(TILTRUNE_MI_SEND_TACTILE_FEEDBACK_EFFECTS, InstanceText(instance));
    return true;
}

RECORDER_EXPORT bool TiltruneMI_ActivateProfile(void* instance, const char* profile) {
    Journal(TILTRUNE_MI_ACTIVATE_PROFILE, InstanceText(instance) + " " + Quoted(profile));
    return true;
}

RECORDER_EXPORT bool TiltruneMI_SetAppID(void* instance, const char* appId) {
    Journal(TILTRUNE_MI_SET_APP_ID, InstanceText(instance) + " " + Quoted(appId));
    return true;
}
