// What the motion recorder and the host simulator agree on: the environment variables through
// which the simulator tells the recorder where to write and which frame is being played, and the
// columns of the telemetry CSV, made from the record's table of fields. The recorder writes; the
// simulator reads back for its summary.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "telemetry/record.h"

namespace recording {

// Full path of the telemetry CSV; the recorder writes nothing without it. On Windows the paths
// are set and read wide, as the environment block holds them; elsewhere they pass as bytes.
constexpr const char* kCsvVariable = "ORRINDALE_RECORDER_CSV";
// Full path of the journal of library calls.
constexpr const char* kJournalVariable = "ORRINDALE_RECORDER_JOURNAL";
// Where the host is: a phase word ("StartComponent", "OnMissionStart", "ShutdownComponent") or
// "frame N T" while frame N (from 0) with host clock T seconds is played. The simulator, which
// loads the recorder itself, tells it through the recorder's function kAtFunction at every change
// (a call costs less than a search of the environment, at every frame); the variable is for a
// recorder that the simulator did not load.
constexpr const char* kAtVariable = "ORRINDALE_RECORDER_AT";
constexpr const char* kAtFunction = "OrrindaleRecorder_At";
using AtFunction = void (*)(const char* where);

// What the recorder did, which it leaves here for the simulator when it is loaded and again when
// it is unloaded (recorder status below): how many records it was sent, how many rows and journal
// lines it wrote whole, and the first write that failed. The simulator empties it before the
// plug-in is loaded; the counts go on across loads until then.
constexpr const char* kStatusVariable = "ORRINDALE_RECORDER_STATUS";
// A test hook (tests/README.md): the recorder's Nth write of a line fails as on a full disk.
constexpr const char* kFailAtVariable = "ORRINDALE_TEST_RECORDER_FAIL_AT";

struct RecorderStatus {
    bool unloaded = false;  // the text says "unloaded": every write of the load is counted
    long long records = 0, rows = 0, lines = 0;
    std::string error;  // the first failed write, "FILE: reason"; empty when none failed
};

// "loaded records=R rows=W lines=J" or "unloaded ...", then "; error: TEXT" after a failure.
inline std::string StatusText(const RecorderStatus& status) {
    std::string text = std::string(status.unloaded ? "unloaded" : "loaded") +
                       " records=" + std::to_string(status.records) +
                       " rows=" + std::to_string(status.rows) +
                       " lines=" + std::to_string(status.lines);
    if (!status.error.empty()) text += "; error: " + status.error;
    return text;
}

// The status that text holds; false for a text that holds none (an empty one included).
inline bool ReadStatus(const std::string& text, RecorderStatus& status) {
    status = RecorderStatus();
    char state[16] = "";
    int used = 0;
    if (std::sscanf(text.c_str(), "%15s records=%lld rows=%lld lines=%lld%n", state, &status.records,
                    &status.rows, &status.lines, &used) != 4) {
        return false;
    }
    const std::string word = state;
    if (word != "loaded" && word != "unloaded") return false;
    status.unloaded = word == "unloaded";
    const std::string rest = text.substr(static_cast<std::size_t>(used));
    const std::string mark = "; error: ";
    if (rest.empty()) return true;
    if (rest.compare(0, mark.size(), mark) != 0) return false;
    status.error = rest.substr(mark.size());
    return true;
}

// How the recorder writes a column: the frame and the host's clock, then the record's values by
// their kinds in telemetry/record.h, and the recorder's own degrees of the angles.
enum class ColumnKind : unsigned char {
    Frame,
    Time,
    UInt8,
    UInt32,
    Int8,
    Int32,
    Mask,
    Float,
    Angle,
    Degrees,
};

struct Column {
    const char* name;
    ColumnKind kind;
    std::size_t byte;  // where the value is in the record; 0 for the frame and the time
};

namespace detail {

// The record's values, one per row of the record's table, each with the name of its column in
// degrees should it be an angle.
struct Value {
    const char* name;
    const char* degrees;
    ColumnKind kind;
    std::size_t byte;
};
#define RECORDING_NONE(...)
#define RECORDING_VALUE(field, byte, size, kind, column) \
    {column, column "_deg", ColumnKind::kind, byte},
constexpr Value kValues[] = {
    ORRINDALE_RECORD_FIELDS(RECORDING_NONE, RECORDING_VALUE, RECORDING_NONE)};
#undef RECORDING_VALUE
#undef RECORDING_NONE
constexpr std::size_t kValueCount = sizeof(kValues) / sizeof(kValues[0]);

constexpr std::size_t CountAngles() {
    std::size_t angles = 0;
    for (const Value& value : kValues) angles += value.kind == ColumnKind::Angle ? 1 : 0;
    return angles;
}

}  // namespace detail

// The CSV's columns, in order: the frame and the host's clock, then the record's values in the
// order and under the names of the record's table (telemetry/record.h); right after the last
// angle come the angles again, converted from the radians sent to degrees (*_deg). accel* and
// vel* keep the record's order (X, Z, Y of the host's frame).
constexpr std::size_t kColumnCount = 2 + detail::kValueCount + detail::CountAngles();

constexpr std::array<Column, kColumnCount> MakeCsvColumns() {
    std::array<Column, kColumnCount> columns{};
    std::size_t n = 0;
    columns[n++] = {"frame", ColumnKind::Frame, 0};
    columns[n++] = {"time", ColumnKind::Time, 0};
    std::size_t lastAngle = 0;
    for (std::size_t i = 0; i < detail::kValueCount; ++i) {
        if (detail::kValues[i].kind == ColumnKind::Angle) lastAngle = i;
    }
    for (std::size_t i = 0; i < detail::kValueCount; ++i) {
        const detail::Value& value = detail::kValues[i];
        columns[n++] = {value.name, value.kind, value.byte};
        if (i != lastAngle) continue;
        for (const detail::Value& angle : detail::kValues) {
            if (angle.kind != ColumnKind::Angle) continue;
            columns[n++] = {angle.degrees, ColumnKind::Degrees, angle.byte};
        }
    }
    return columns;
}
constexpr std::array<Column, kColumnCount> kCsvColumns = MakeCsvColumns();

constexpr std::array<const char*, kColumnCount> MakeColumnNames() {
    std::array<const char*, kColumnCount> names{};
    for (std::size_t i = 0; i < kColumnCount; ++i) names[i] = kCsvColumns[i].name;
    return names;
}
constexpr std::array<const char*, kColumnCount> kColumns = MakeColumnNames();

// The record's own fields follow the frame and the time: "state" is the first of them.
constexpr std::size_t kFirstRecordColumn = 2;
constexpr std::size_t kRecordColumnCount = kColumnCount - kFirstRecordColumn;

// A column's place in the CSV; kColumnCount for a name that is none of them.
inline std::size_t ColumnIndex(const char* name) {
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        if (std::strcmp(name, kColumns[i]) == 0) return i;
    }
    return kColumnCount;
}

// A row's fields: no field of the recorder's holds a comma, so none is quoted.
inline std::vector<std::string> SplitRow(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

// A journal line is "<where>\t<entry point>[\t<details>]"; the recorder's own remarks about a
// record that breaks its layout use the entry point field "PROBLEM".
constexpr const char* kProblem = "PROBLEM";

}  // namespace recording
