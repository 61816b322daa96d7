// The motion recorder: a TiltruneMI64.dll for the host simulator. Each of the twelve entry points
// appends one line to the journal, and every telemetry record becomes one row of the telemetry
// CSV, decoded field by field. The simulator names both files and the frame being played through
// the environment (recording.h), the files' paths wide on Windows; without the file names the
// recorder writes nothing, so a stray copy on a real installation stays silent. Every write is
// checked: the recorder leaves its counts and its first failed write in the environment when it
// is loaded and unloaded, so that the simulator never takes a short file for a whole one.
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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

void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
    SetEnvironmentVariableA(name, value.c_str());  // the status is ASCII but for a path in it
#else
    setenv(name, value.c_str(), 1);
#endif
}

// What this recorder did since the plug-in took it into use, continued from the status that an
// earlier use in the same run left (the simulator empties it for each run).
recording::RecorderStatus& Status() {
    static recording::RecorderStatus status;
    return status;
}

void ContinueStatus() {
    recording::RecorderStatus& status = Status();
    if (!recording::ReadStatus(Environment(recording::kStatusVariable), status)) status = {};
    status.unloaded = false;
}

void PublishStatus() { SetEnvironment(recording::kStatusVariable, recording::StatusText(Status())); }

// The test hook's count of lines written, and whether this one is to fail as on a full disk.
bool Fault() {
    static const long long failAt = [] {
        const std::string text = Environment(recording::kFailAtVariable);
        return text.empty() ? 0LL : std::atoll(text.c_str());
    }();
    static long long written = 0;
    return failAt > 0 && ++written == failAt;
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
        if (journal_.file == nullptr && !journal_.failed) Open(journal_, recording::kJournalVariable, nullptr);
        if (Write(journal_, line)) ++Status().lines;
    }

    void CsvRow(const std::string& row) {
        if (csv_.file == nullptr && !csv_.failed) Open(csv_, recording::kCsvVariable, Header().c_str());
        if (Write(csv_, row)) ++Status().rows;
    }

    // Closed, and ready to be opened anew, by the names the environment gives then.
    void Close() {
        for (Named* named : {&journal_, &csv_}) {
            if (named->file != nullptr && std::fclose(named->file) != 0 && !named->failed) {
                Failed(*named, std::strerror(errno));
            }
            named->file = nullptr;
            named->failed = false;
        }
    }

private:
    struct Named {
        std::FILE* file = nullptr;
        const char* variable = nullptr;
        bool failed = false;  // after a failed write nothing more goes in: no row after a hole
    };

    static void Open(Named& named, const char* variable, const char* header) {
        named.variable = variable;
        named.file = OpenNamedFile(variable);
        if (named.file == nullptr) {
            // Named, and yet it cannot be opened: the simulator is told, as of a failed write.
            const int code = errno;
            if (!Environment(variable).empty()) Failed(named, std::strerror(code));
            return;
        }
        std::fseek(named.file, 0, SEEK_END);
        if (header != nullptr && std::ftell(named.file) == 0) Write(named, header);
    }

    // Flushed line by line: the simulator reads the files back while this library may still be
    // loaded, and a plug-in that never unloads it must not hide the last rows. True when the
    // whole line reached the file.
    static bool Write(Named& named, const std::string& line) {
        if (named.file == nullptr || named.failed) return false;
        if (Fault()) {
            Failed(named, std::strerror(ENOSPC));
            return false;
        }
        if (std::fputs(line.c_str(), named.file) < 0 || std::fputc('\n', named.file) == EOF ||
            std::fflush(named.file) != 0) {
            Failed(named, std::strerror(errno));
            return false;
        }
        return true;
    }

    // The first failure is kept, and left for the simulator at once.
    static void Failed(Named& named, const char* reason) {
        named.failed = true;
        recording::RecorderStatus& status = Status();
        if (!status.error.empty()) return;
        const bool csv = std::strcmp(named.variable, recording::kCsvVariable) == 0;
        status.error = std::string(csv ? "the telemetry CSV" : "the journal") + ": " + reason;
        PublishStatus();
    }

    static std::string Header() {
        std::string header;
        for (std::size_t i = 0; i < recording::kColumnCount; ++i) {
            if (i != 0) header += ',';
            header += recording::kColumns[i];
        }
        return header;
    }

    Named journal_;
    Named csv_;
};

Files& TheFiles() {
    static Files files;
    return files;
}

// Where the host is, as the simulator told it (recording.h), or as the environment says.
std::string& TheWhere() {
    static std::string where;
    return where;
}
bool gWhereTold = false;

std::string Where() {
    if (gWhereTold) return TheWhere().empty() ? "-" : TheWhere();
    std::string where = Environment(recording::kAtVariable);
    return where.empty() ? "-" : where;
}

// One journal line, where the host is being given (Where()) when it is known already.
void JournalAt(const std::string& where, const char* entry, const std::string& details = {}) {
    static std::string line;  // the recorder is called on the host's thread alone
    line.assign(where).append(1, '\t').append(entry);
    if (!details.empty()) line.append(1, '\t').append(details);
    TheFiles().JournalLine(line);
}

void Journal(const char* entry, const std::string& details = {}) {
    JournalAt(Where(), entry, details);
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
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

void AppendInteger(std::string& out, long long value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

// "frame N T": the frame and the host's clock as the simulator gives them, or false.
bool FrameAndTime(const std::string& where, unsigned long long& frame, std::string_view& time) {
    constexpr std::string_view kFrame = "frame ";
    const std::string_view text = where;
    if (text.compare(0, kFrame.size(), kFrame) == 0) {
        const char* begin = text.data() + kFrame.size();
        const char* end = text.data() + text.size();
        const auto read = std::from_chars(begin, end, frame);
        const char* space = read.ptr;
        if (read.ec == std::errc() && space != begin && space + 1 < end && *space == ' ' &&
            std::memchr(space + 1, ' ', static_cast<std::size_t>(end - space - 1)) == nullptr &&
            end - space - 1 < 64) {
            time = std::string_view(space + 1, static_cast<std::size_t>(end - space - 1));
            return true;
        }
    }
    // Any other text as the C library reads it.
    static char scanned[64];
    if (std::sscanf(where.c_str(), "frame %llu %63s", &frame, scanned) != 2) return false;
    time = scanned;
    return true;
}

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
#define RECORDER_NONE(...)
#define RECORDER_ZERO(field, byte, size) {byte, size},
    constexpr Stretch kReserved[] = {
        ORRINDALE_RECORD_FIELDS(RECORDER_NONE, RECORDER_NONE, RECORDER_ZERO)};
#undef RECORDER_ZERO
#undef RECORDER_NONE
    for (const Stretch& s : kReserved) {
        if (!AllZero(bytes + s.offset, s.size)) {
            note("reserved bytes " + std::to_string(s.offset) + ".." +
                 std::to_string(s.offset + s.size - 1) + " not zero");
        }
    }
    // An idle record holds its size, its mask and its state, and nothing after them.
    constexpr std::size_t kAfterState = offsetof(TelemetryRecord, state) + sizeof r.state;
    if (idle && !AllZero(bytes + kAfterState, sizeof r - kAfterState)) {
        note("idle record carries values");
    }
    return problems;
}

// ",0x%04X": four hex digits at least, upper case.
void AppendMask(std::string& out, uint32_t mask) {
    std::size_t digits = 4;
    while (digits < 8 && (mask >> (4 * digits)) != 0) ++digits;
    out += "0x";
    for (std::size_t d = digits; d-- > 0;) out += "0123456789ABCDEF"[(mask >> (4 * d)) & 0xF];
}

template <typename T>
T At(const TelemetryRecord& r, std::size_t byte) {
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(&r) + byte, sizeof value);
    return value;
}

// One CSV row in the order of recording::kCsvColumns, into row.
void CsvRow(const TelemetryRecord& r, const std::string& where, std::string& row) {
    using recording::ColumnKind;
    row.clear();
    // "frame N T" gives the first two columns; outside a frame they stay empty.
    unsigned long long frame = 0;
    std::string_view time;
    const bool inFrame = FrameAndTime(where, frame, time);
    for (const recording::Column& column : recording::kCsvColumns) {
        if (&column != recording::kCsvColumns.data()) row += ',';
        switch (column.kind) {
            case ColumnKind::Frame:
                if (inFrame) AppendInteger(row, static_cast<long long>(frame));
                break;
            case ColumnKind::Time:
                if (inFrame) row.append(time.data(), time.size());
                break;
            case ColumnKind::UInt8: AppendInteger(row, At<uint8_t>(r, column.byte)); break;
            case ColumnKind::UInt32: AppendInteger(row, At<uint32_t>(r, column.byte)); break;
            case ColumnKind::Int8: AppendInteger(row, At<int8_t>(r, column.byte)); break;
            case ColumnKind::Int32: AppendInteger(row, At<int32_t>(r, column.byte)); break;
            case ColumnKind::Mask: AppendMask(row, At<uint32_t>(r, column.byte)); break;
            case ColumnKind::Float:
            case ColumnKind::Angle: AppendNumber(row, At<float>(r, column.byte)); break;
            case ColumnKind::Degrees:
                AppendNumber(row,
                             static_cast<double>(At<float>(r, column.byte)) * kDegreesPerRadian);
                break;
        }
    }
}

// The plug-in's use of the library, from its load to its unload. The simulator loads the recorder
// itself before anything else (so that the plug-in's load of the library by its bare name finds
// it, and the simulator needs no search path set for it), so the recorder stays loaded from one
// plug-in to the next: its use begins with the plug-in's first call, which follows its load at
// once, and ends with TiltruneMI_Delete, which the plug-in makes just before it unloads the
// library, or with the recorder's own unload. The journal's "load" and "unload" lines stand there,
// and everything the recorder keeps starts anew with each use.
bool gInUse = false;

void BeginUse() {
    if (gInUse) return;
    gInUse = true;
    ContinueStatus();
    Journal("load");
    PublishStatus();
}

void EndUse() {
    if (!gInUse) return;
    Journal("unload");
    TheFiles().Close();
    Status().unloaded = true;
    PublishStatus();
    gInUse = false;
}

struct UnloadJournal {
    ~UnloadJournal() { EndUse(); }
} gUnloadJournal;

}  // namespace

RECORDER_EXPORT void OrrindaleRecorder_At(const char* where) {
    TheWhere() = where != nullptr ? where : "";
    gWhereTold = true;
}

RECORDER_EXPORT void* TiltruneMI_Create() {
    BeginUse();
    Journal(TILTRUNE_MI_CREATE);
    return &gInstance;
}

RECORDER_EXPORT bool TiltruneMI_Delete(void* instance) {
    BeginUse();
    Journal(TILTRUNE_MI_DELETE, InstanceText(instance));
    EndUse();
    return true;
}

RECORDER_EXPORT bool TiltruneMI_BeginMotionControl(void* instance) {
    BeginUse();
    Journal(TILTRUNE_MI_BEGIN_MOTION_CONTROL, InstanceText(instance));
    return true;
}

RECORDER_EXPORT bool TiltruneMI_EndMotionControl(void* instance) {
    BeginUse();
    Journal(TILTRUNE_MI_END_MOTION_CONTROL, InstanceText(instance));
    return true;
}

RECORDER_EXPORT bool TiltruneMI_GetPlatformInfoEx(void* instance, void* info, uint32_t a,
                                                  uint32_t b) {
    BeginUse();
    Journal(TILTRUNE_MI_GET_PLATFORM_INFO_EX, InstanceText(instance) +
                                                  (info != nullptr ? " info" : " info=null") +
                                                  " " + std::to_string(a) + " " +
                                                  std::to_string(b));
    return false;
}

RECORDER_EXPORT bool TiltruneMI_SendTelemetry(void* instance, const TelemetryRecord* record) {
    BeginUse();
    if (record == nullptr) {
        Journal(TILTRUNE_MI_SEND_TELEMETRY, InstanceText(instance) + " record=null");
        Journal(recording::kProblem, "null record");
        return false;
    }
    TelemetryRecord copy;
    std::memcpy(&copy, record, sizeof copy);
    const std::string where = Where();
    static const std::string kRunning[2][2] = {{"instance=foreign running", "instance=foreign idle"},
                                               {"instance=ok running", "instance=ok idle"}};
    JournalAt(where, TILTRUNE_MI_SEND_TELEMETRY,
              instance == nullptr ? InstanceText(instance) + (copy.state == 0 ? " running" : " idle")
                                  : kRunning[instance == &gInstance][copy.state == 0 ? 0 : 1]);
    const std::string problems = LayoutProblems(copy);
    if (!problems.empty()) JournalAt(where, recording::kProblem, problems);
    ++Status().records;
    static std::string row;
    CsvRow(copy, where, row);
    TheFiles().CsvRow(row);
    return true;
}

RECORDER_EXPORT bool TiltruneMI_SendTopTablePosLog(void* instance, const void*) {
    BeginUse();
    Journal(TILTRUNE_MI_SEND_TOP_TABLE_POS_LOG, InstanceText(instance));
    return true;
}

RECORDER_EXPORT bool TiltruneMI_SendTopTablePosPhy(void* instance, const void*) {
    BeginUse();
    Journal(TILTRUNE_MI_SEND_TOP_TABLE_POS_PHY, InstanceText(instance));
    return true;
}

RECORDER_EXPORT bool TiltruneMI_SendTopTableMatrixPhy(void* instance, const void*) {
    BeginUse();
    Journal(TILTRUNE_MI_SEND_TOP_TABLE_MATRIX_PHY, InstanceText(instance));
    return true;
}

RECORDER_EXPORT bool TiltruneMI_SendTactileFeedbackEffects(void* instance, const void*) {
    BeginUse();
    Journal(TILTRUNE_MI_SEND_TACTILE_FEEDBACK_EFFECTS, InstanceText(instance));
    return true;
}

RECORDER_EXPORT bool TiltruneMI_ActivateProfile(void* instance, const char* profile) {
    BeginUse();
    Journal(TILTRUNE_MI_ACTIVATE_PROFILE, InstanceText(instance) + " " + Quoted(profile));
    return true;
}

RECORDER_EXPORT bool TiltruneMI_SetAppID(void* instance, const char* appId) {
    BeginUse();
    Journal(TILTRUNE_MI_SET_APP_ID, InstanceText(instance) + " " + Quoted(appId));
    return true;
}
