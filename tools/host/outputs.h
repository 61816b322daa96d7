// The files of one run. Each is written into the work folder (work_folder.h), laid out as it will
// stand in the output folder, and takes its name there only when the run commits, all of them
// at once; the commit removes what an earlier run left that this one does not write anew, an
// earlier run B's results (--compare) among them. A run that is refused, fails or is stopped
// leaves the output folder's earlier results as they were, byte for byte.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/host/work_folder.h"

namespace host {

constexpr const char* kHostLogFile = "host.log";
constexpr const char* kTelemetryFile = "telemetry.csv";
constexpr const char* kJournalFile = "library-journal.txt";
constexpr const char* kSummaryFile = "summary.txt";
// Every value past the spike limits, with its cause and the key that would remove it.
constexpr const char* kSpikesFile = "spikes.csv";
// A capture's send times, frame by frame, when the run played one (capture_comparison.h).
constexpr const char* kSendTimesFile = "send-times.csv";
// Run A and run B side by side, channel by channel (comparison.h), as the report reads them.
constexpr const char* kComparisonFile = "comparison.csv";
// The settings --suggest suggests, run A's with the shaping keys that remove its jolts (suggest.h).
constexpr const char* kSuggestedFile = "suggested.json";
// The run on one page (--report), written last, from the run's other files (report.h).
constexpr const char* kReportFile = "report.html";
// window-FRAME.png and window-FRAME.txt: the debug window at that frame (--window-shot).
constexpr const char* kWindowShotPrefix = "window-";
// scope-FRAME.png and scope-FRAME.txt: the telemetry scope at that frame, beside each window shot.
constexpr const char* kScopeShotPrefix = "scope-";
// The folder of run B (--compare), holding the same files as the output folder does.
constexpr const char* kComparedFolder = "compared";
// The component folder of a run with a settings file of its own (--settings, --compare), with
// the file as settings.json.
constexpr const char* kComponentFolder = "component";
constexpr const char* kSettingsFile = "settings.json";

// What a commit of run A does to an earlier run B's results in kComparedFolder.
enum class EarlierRunB { kRemoved, kKept };

class RunOutputs {
public:
    // The files of run A (folder empty) or run B (kComparedFolder) in work.
    RunOutputs(WorkFolder& work, std::string folder) : work_(work), folder_(std::move(folder)) {}

    // Makes the run's folder in the work folder; false, with the reason, when it cannot be made,
    // or when something other than a folder stands where it is to be committed.
    bool Prepare(std::string& error);
    // Where the run writes the file name, in the work folder.
    std::filesystem::path Part(const std::string& name) const;
    // Where name stands once committed, in the output folder.
    std::filesystem::path Final(const std::string& name) const;
    // A path in the work folder as it will stand once committed.
    std::filesystem::path Committed(const std::filesystem::path& part) const {
        return work_.Committed(part);
    }

    // What committing this run's files does, added to plan: every file it wrote takes its name
    // (a capture the plug-in wrote in a component folder of the run's keeps an earlier one of
    // its name, and takes the next free one), and what an earlier run left that this one did not
    // write anew goes: only files the simulator writes, a component folder's settings copy only
    // when nothing else is beside it, and with earlierRunB removed run B's results too.
    void Plan(CommitPlan& plan, EarlierRunB earlierRunB) const;
    // The run's files removed from the work folder: it will not be committed.
    void Abandon();

private:
    WorkFolder& work_;
    std::string folder_;
};

}  // namespace host
