// The summary of a run: what the recorder saw (read back from its CSV and journal), what the
// plug-in logged, what the host found wrong, and the frames whose values pass the caps that
// motion software commonly applies. The plug-in sends what its record defines; this only reports.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tools/host/scenario.h"

namespace host {

// 1 g, the standard acceleration of gravity: every conversion to g and every cap in g of the
// bench, as the plug-in's "acceleration_limit" counts it.
constexpr double kStandardGravity = 9.80665;  // m/s^2
constexpr double kRateCapDegrees = 4000.0;    // deg/s
constexpr double kAccelerationCap = 3.0 * kStandardGravity;  // m/s^2, 3 g
constexpr std::size_t kExamplesNamed = 5;

struct Summary {
    std::string scenario;
    std::string settings;  // the settings file the run played with, and where it was
    std::size_t frames = 0;
    double seconds = 0.0;  // the host's clock at the end
    long records = 0, running = 0, idle = 0, malformed = 0;
    std::vector<std::string> noRecordNotes;  // why none was sent, when none was
    long libraryCalls = 0;
    std::vector<std::pair<std::string, long>> calls;  // per entry point, in order of first call
    long recordProblems = 0;
    long infos = 0, warnings = 0, errors = 0;
    long hostProblems = 0;
    long rateFrames = 0, accelerationFrames = 0;
    std::vector<std::string> rateExamples, accelerationExamples;
};

// Reads the recorder's files into summary; false, with the reason, when the CSV does not have
// the recorder's header or spikes cannot be written. frames: the frames played, by the
// recorder's frame numbers, whose host answers tell the cause of each value past its limit;
// spikes: where every such value is written with its cause (spikes.csv).
bool ReadRecording(const std::filesystem::path& csv, const std::filesystem::path& journal,
                   const std::vector<Frame>& frames, const std::filesystem::path& spikes,
                   Summary& summary, std::string& error);

std::string FormatSummary(const Summary& summary);

}  // namespace host
