// A run on a machine whose registry names the platform's own library folder: the plug-in loads
// that library, not the recorder, so nothing it sends reaches telemetry.csv. The simulator then
// hands the plug-in a component folder of its own in the output folder, holding a copy of the
// run's settings (run_settings.h) with capture turned on (the plug-in file stays where it is),
// and after the run takes the records from the plug-in's capture, written as the recorder would
// have written them.
#pragma once

#include <filesystem>
#include <string>

#include "tools/host/scenario.h"

namespace host {

class HostLog;
class RunOutputs;

constexpr const char* kSeatFolder = "seat";           // in the output folder
constexpr const char* kSeatCaptureFolder = "capture";  // in the seat folder

class InstalledLibrary {
public:
    // installed: the folder the registry names; empty when there is none, and nothing is done.
    // folder: the component folder to make, kSeatFolder in the run's folder of the work folder;
    // committed: where it will stand in the output folder, as the summary names it.
    InstalledLibrary(std::string installed, std::filesystem::path folder,
                     std::filesystem::path committed)
        : installed_(std::move(installed)), folder_(std::move(folder)),
          committed_(std::move(committed)) {}

    bool Active() const { return !installed_.empty(); }

    // The folder to give SetComponentPath: otherwise (the folder that holds the run's settings
    // file), or the seat folder with its copy of settings. What it did, or why it could not, goes
    // to standard error and the log.
    std::filesystem::path PrepareComponentFolder(const std::filesystem::path& settings,
                                                 const std::filesystem::path& otherwise,
                                                 HostLog& log);

    // After shutdown: writes the records of the plug-in's capture into telemetry (the recorder's
    // CSV, header included), in place of the recorder's, which had none. False, with the reason
    // on standard error, when the plug-in left no capture that can be read.
    bool TakeCapture(const std::filesystem::path& telemetry);

    // The summary's lines: where the records came from, and the capture's own (what made it, its
    // times, with send-times.csv among the outputs). False, with the reason, on a write error.
    bool Report(RunOutputs& outputs, std::string& lines, std::string& error) const;

    // Whether the plug-in's capture was taken: its times, not a replayed capture's, are this run's.
    bool Captured() const { return captured_; }

private:
    bool Take(const std::filesystem::path& telemetry, std::string& error);

    Scenario capture_;
    bool captured_ = false;
    std::string installed_;
    std::filesystem::path folder_, committed_;
    bool staged_ = false;
    std::string line_;
};

}  // namespace host
