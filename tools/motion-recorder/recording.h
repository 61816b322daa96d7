// What the motion recorder and the host simulator agree on: the environment variables through
// which the simulator tells the recorder where to write and which frame is being played, and the
// columns of the telemetry CSV. The recorder writes; the simulator reads back for its summary.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// The CSV's columns, in order. Angles and rates come as sent (radians) and converted to degrees
// (*_deg); accel* and vel* keep the record's order (X, Z, Y of the host's frame).
constexpr const char* kColumns[] = {
    "frame",      "time",       "state",       "mask",           "rpm",
    "yaw",        "pitch",      "roll",        "yaw_rate",       "pitch_rate",
    "roll_rate",  "yaw_deg",    "pitch_deg",   "roll_deg",       "yaw_rate_deg",
    "pitch_rate_deg", "roll_rate_deg", "accel1", "accel2",       "accel3",
    "vel1",       "vel2",       "vel3",        "surface1",       "surface2",
    "pos_x",      "pos_y",      "pos_z",       "elapsed_ms",
};
constexpr std::size_t kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);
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
