// Playing a capture: what the simulator says before it plays one (a cut last line, settings
// other than those the capture was made with), and after it (each record the recorder saw
// against the one the capture holds, the frames the capture dropped, and the times the capture
// measured in the engine, also written to send-times.csv for charts).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/host/scenario.h"

namespace host {

class HostLog;
class RunOutputs;

constexpr int64_t kSlowSendNs = 1000000;  // a library send longer than this makes a host stutter

class CaptureReplay {
public:
    explicit CaptureReplay(const Scenario& scenario) : scenario_(scenario) {}

    // Before playing, on standard error and in the host log; settingsFile is the file whose
    // settings the plug-in will read, whose names it for the message.
    void Announce(const std::filesystem::path& settingsFile, const std::string& whose, HostLog& log);

    // After the first played rows have been played: the summary's lines about the capture (empty
    // for a scenario that is none), with send-times.csv written among the outputs. False, with
    // the reason, when the recorder's CSV cannot be read.
    // records: whether the recorder's records are checked against the capture's; times: whether
    // the capture's times are summarised (a run with a capture of its own has newer ones).
    bool Report(std::size_t played, const std::filesystem::path& telemetry, RunOutputs& outputs,
                std::string& lines, std::string& error, bool records = true,
                bool times = true) const;

private:
    // sent: for each played row, the records the recorder saw in that frame, from "state" on.
    using SentRecords = std::vector<std::vector<std::vector<std::string>>>;
    std::string Records(std::size_t played, const SentRecords& sent) const;
    std::string Dropped(std::size_t played) const;
    std::string Times(std::size_t played, RunOutputs& outputs, std::string& error) const;

    const Scenario& scenario_;
    bool settingsDiffer_ = false;
};

// The nearest-rank percentile (0 < p <= 100) of values, which it sorts; 0 for none.
int64_t Percentile(std::vector<int64_t>& values, double p);

}  // namespace host
