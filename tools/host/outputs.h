// The files of one run. Each is written under a temporary name (NAME.part) and given its real
// name only when the run has completed; only then are the results of an earlier run in the same
// folder removed, those of an earlier run B (--compare) in its folder too. A run that is refused,
// fails or is cut short leaves the folder's earlier results as they were, byte for byte.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace host {

constexpr const char* kHostLogFile = "host.log";
constexpr const char* kTelemetryFile = "telemetry.csv";
constexpr const char* kJournalFile = "library-journal.txt";
constexpr const char* kSummaryFile = "summary.txt";
// Every value past the spike limits, with its cause and the key that would remove it.
constexpr const char* kSpikesFile = "spikes.csv";
// A capture's send times, frame by frame, when the run played one (replay.h).
constexpr const char* kSendTimesFile = "send-times.csv";
// The run on one page (--report), written after the others are committed (report.h).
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

class RunOutputs {
public:
    explicit RunOutputs(std::filesystem::path dir) : dir_(std::move(dir)) {}
    // Without a commit: Abandon.
    ~RunOutputs();
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;

    // Creates the folder when it is missing, for the parts; nothing in it is removed or changed.
    bool Prepare(std::string& error);
    // host.log, telemetry.csv, library-journal.txt, summary.txt and spikes.csv, which every
    // completed run writes, under their temporary names.
    std::filesystem::path Part(const char* name) const;
    std::filesystem::path Final(const char* name) const { return dir_ / name; }
    // A file of this run beside the fixed ones: its part is committed and discarded with them.
    std::filesystem::path Extra(const std::string& name);
    // Before this run writes kComponentFolder's settings.json (--settings, --compare, as the
    // plug-in is given its folder): an earlier run's is set aside, put back when this run is
    // abandoned and removed when it settles, and this run's is kept when an earlier run's results
    // are removed. False, with the reason, when it cannot be set aside.
    bool OwnComponentSettings(std::string& error);
    // Renames every part to its real name, each earlier file of that name set aside first; when
    // a rename fails, every earlier file is put back and nothing of this run stays. Then, unless
    // held, settles. A held commit is settled or undone later (run B, until run A has committed).
    bool Commit(std::string& error, bool earlierRunB = true, bool held = false);
    // Removes the earlier files set aside, then what an earlier run left that this one did not
    // write anew, and with earlierRunB the results of an earlier run B (kComparedFolder; false with
    // --compare, whose run B replaces them, or leaves them when it fails). Only files the simulator
    // writes are removed, and a folder only when nothing else is left in it (a capture that the
    // plug-in wrote stays).
    void Settle(bool earlierRunB = true);
    // A held commit taken back: this run's files go and the earlier ones are back, as before it.
    void Undo();
    // This run's parts and settings copy removed, an earlier settings copy put back, and the
    // folder removed when this run made it and nothing is left in it.
    void Abandon();

private:
    std::vector<std::string> Names() const;
    void PutBack();
    static std::filesystem::path Earlier(const std::filesystem::path& file);

    std::filesystem::path dir_;
    std::vector<std::string> extra_;
    std::vector<std::string> aside_, renamed_;  // by the commit, until it settles
    bool created_ = false;
    bool ownComponentSettings_ = false;
    bool componentSettingsAside_ = false;
    bool committed_ = false;
};

}  // namespace host
