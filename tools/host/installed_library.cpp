/*
 * Gets a run's records out of the plug-in's own capture when the platform's library is in use.
 * PrepareComponentFolder has to come before the plug-in is given its folder, TakeCapture after
 * shutdown, and Report last. Each step leaves a flag for the next: staged_ lets TakeCapture look
 * for a capture, and captured_ lets Report replay it. Take fills capture_ and finishes line_, the
 * sentence Report puts in the summary.
 */
#include "tools/host/installed_library.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tools/host/capture_comparison.h"
#include "tools/host/capture_name.h"
#include "tools/host/capture_settings.h"
#include "tools/host/files.h"
#include "tools/host/float_format.h"
#include "tools/host/host_log.h"
#include "tools/host/os.h"
#include "tools/host/outputs.h"
#include "tools/host/review.h"
#include "tools/host/summary.h"

namespace host {

std::filesystem::path InstalledLibrary::PrepareComponentFolder(
    const std::filesystem::path& settings, const std::filesystem::path& otherwise, HostLog& log) {
    if (!Active()) return otherwise;
    // The folder is new, in the work folder: no earlier run's capture can be taken for this one's.
    std::string error;
    // The settings are written only once the folder exists, and staged_ is set only when both
    // steps worked; otherwise the run goes on with the folder it would have had.
    if (MakeFolder(folder_, error) &&
        WriteSettingsWithCapture(settings, folder_ / kSettingsFile, kSeatCaptureFolder, error)) {
        staged_ = true;
        log.Say("capture turned on in a copy of the settings, " +
                Utf8FromPath(committed_ / kSettingsFile) +
                ": the summary is taken from the plug-in's capture");
        return folder_;
    }
    log.Say("capture cannot be turned on (" + error +
                 "): what the plug-in sends to that library is not known");
    line_ = "the platform's own, in " + installed_ + "; capture could not be turned on (" + error +
            "), so no record is known";
    return otherwise;
}

bool InstalledLibrary::TakeCapture(const std::filesystem::path& telemetry) {
    // Without a staged folder there is nothing to search, and line_ keeps the reason set earlier.
    if (!staged_) return false;
    std::string error;
    captured_ = Take(telemetry, error);
    if (!captured_) std::fprintf(stderr, "orrindale-host: %s\n", error.c_str());
    return captured_;
}

bool InstalledLibrary::Report(RunOutputs& outputs, std::string& lines,
                              std::string& error) const {
    if (!Active()) return true;
    lines = "  motion library    " + line_ + "\n";
    if (!captured_) return true;
    // The capture's own times: its records are those of telemetry, nothing to compare them with.
    std::string more;
    CaptureComparison comparison(capture_);
    RunReview review({}, nullptr, comparison);
    // The order matters: Begin prepares the outputs, the replay feeds the frames through review,
    // and End adds its lines to more. The first failure stops the chain with its reason in error.
    if (!comparison.Begin(outputs, CaptureComparison::CapturedRecords::NotCompared,
                          CaptureComparison::CapturedTimes::Summarised, error) ||
        !ReviewAgain(capture_, capture_.Frames(), review, error) ||
        !comparison.End(capture_.Frames(), more, error)) {
        return false;
    }
    lines += more;
    return true;
}

bool InstalledLibrary::Take(const std::filesystem::path& telemetry, std::string& error) {
    Scenario& capture = capture_;
    const std::filesystem::path folder = folder_ / kSeatCaptureFolder;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With ec given, a folder that cannot be opened yields no entries instead of throwing, and so
    // ends as "no capture" below.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = Utf8FromPath(entry.path().filename());
        if (name.rfind(kCapturePrefix, 0) == 0 && entry.path().extension() == ".csv") {
            files.push_back(entry.path());
        }
    }
    line_ = "the platform's own, in " + installed_ + "; ";
    if (files.empty()) {
        error = "the plug-in left no capture in " + Utf8FromPath(folder);
        line_ += "the plug-in left no capture, so no record is known";
        return false;
    }
    // One start-up, one file; should there be more (the plug-in started again, as a step back
    // does), the latest start-up's.
    const std::filesystem::path file = LatestStartUp(files);
    // The capture is read from the work folder, but the summary names the place where it will
    // stand in the output folder.
    const std::filesystem::path named = committed_ / kSeatCaptureFolder / file.filename();
    OutputFile out;
    try {
        capture = ReadScenarioFile(Utf8FromPath(file), 60.0, 0);
        // Checked before telemetry is opened, so a capture without records does not replace that
        // file.
        if (!capture.Notes().records) {
            error = Utf8FromPath(file) + " holds no records";
            line_ += "its capture holds no records";
            return false;
        }
        if (!out.Open(telemetry, error)) return false;
        out << RecorderHeader() << '\n';
        Scenario::Reader reader = capture.Read();
        Frame frame;
        while (reader.Next(frame)) {
            // A frame during which nothing was sent has no record, so it gets no row.
            if (frame.sent == 0) continue;
            out << frame.frame << ',' << ClockText(reader.Clock());
            for (std::size_t i = 0; i < frame.sentValues.size(); ++i) {
                out << ',' << RecordValueText(i, frame.sentValues[i]);
            }
            out << '\n';
        }
    } catch (const ScenarioError& e) {
        error = e.what();
        line_ += "its capture cannot be read";
        return false;
    }
    if (!out.Close(error)) return false;
    line_ += "records from the plug-in's capture " + Utf8FromPath(named) +
             "; the library's calls are not journalled";
    return true;
}

}  // namespace host
