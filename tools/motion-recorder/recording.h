// What the motion recorder and the host simulator agree on: the environment variables through
// which the simulator tells the recorder where to write and which frame is being played, and the
// columns of the telemetry CSV. The recorder writes; the simulator reads back for its summary.
#pragma once

#include <cstddef>

namespace recording {

// Full path of the telemetry CSV; the recorder writes nothing without it.
constexpr const char* kCsvVariable = "ORRINDALE_RECORDER_CSV";
// Full path of the journal of library calls.
constexpr const char* kJournalVariable = "ORRINDALE_RECORDER_JOURNAL";
// Where the host is: a phase word ("StartComponent", "OnMissionStart", "ShutdownComponent") or
// "frame N T" while frame N (from 0) with host clock T seconds is played.
constexpr const char* kAtVariable = "ORRINDALE_RECORDER_AT";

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

// A journal line is "<where>\t<entry point>[\t<details>]"; the recorder's own remarks about a
// record that breaks its layout use the entry point field "PROBLEM".
constexpr const char* kProblem = "PROBLEM";

}  // namespace recording
