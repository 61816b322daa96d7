// orrindale-host: plays a scenario to a plug-in as the host engine would. It loads the plug-in
// file through RegisterAPI_v6, hands it the host APIs, calls SetComponentPath, StartComponent,
// OnMissionStart, then OnFrameUpdate and OnDebugDraw once per frame, and ShutdownComponent;
// the motion recorder beside this program stands in for the platform's library. Exit status: 0
// when the scenario was played, 1 when the run failed, 2 for a bad command line or scenario.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>

#include "motion/motion_api.h"
#include "tools/host/gui.h"
#include "tools/host/host_log.h"
#include "tools/host/no_records.h"
#include "tools/host/options.h"
#include "tools/host/os.h"
#include "tools/host/outputs.h"
#include "tools/host/real_seat.h"
#include "tools/host/replay.h"
#include "tools/host/report.h"
#include "tools/host/scenario.h"
#include "tools/host/scope_feed.h"
#include "tools/host/scope_shot.h"
#include "tools/host/seek.h"
#include "tools/host/session.h"
#include "tools/host/summary.h"
#include "tools/motion-recorder/recording.h"

namespace host {
namespace {

// Frames done and frames per second, about once a second, on standard error.
class Progress {
public:
    Progress(std::size_t total, bool enabled)
        : total_(total), enabled_(enabled), terminal_(StderrIsTerminal()) {}

    // The clock is read only at every 32nd frame, and a line is printed only when a second has
    // passed since the last one. With 640 of 1200 frames done after 2 seconds it shows 53% and 320
    // frames/s. On a terminal the carriage return lets the next line overwrite this one; elsewhere
    // each gets a line of its own.
    void Frame(std::size_t done) {
        if (!enabled_ || done % 32 != 0) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::seconds(1)) return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        std::fprintf(stderr, "orrindale-host: frame %zu of %zu (%.0f%%), %.0f frames/s%s", done,
                     total_, 100.0 * static_cast<double>(done) / static_cast<double>(total_),
                     static_cast<double>(done) / seconds, terminal_ ? "\r" : "\n");
        shown_ = true;
    }

    // Pads an empty string to 70 blanks to wipe the progress line that the last carriage return
    // left standing. Nothing is printed if no progress was shown on a terminal.
    void Done() {
        if (shown_ && terminal_) std::fprintf(stderr, "%70s\r", "");
    }

private:
    std::size_t total_;
    bool enabled_, terminal_;
    bool shown_ = false;
    // Must stay declared before last_, which is initialised from it. The first progress line thus
    // comes no sooner than a second after construction, and the division by the elapsed seconds
    // never meets zero.
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_ = start_;
};

// Opening for output cuts an existing file to nothing, which a seek backwards relies on to drop
// the earlier play's records. An empty firstLine leaves zero bytes, not a blank line.
bool CreateEmpty(const std::filesystem::path& file, const std::string& firstLine) {
    std::ofstream out(file, std::ios::binary);
    if (!firstLine.empty()) out << firstLine << '\n';
    return static_cast<bool>(out);
}

// Joins the names in recording::kColumns, so the heading follows when a column is added there. It
// carries no line end, as CreateEmpty writes that.
std::string CsvHeader() {
    std::string header;
    for (std::size_t i = 0; i < recording::kColumnCount; ++i) {
        header += (i == 0 ? "" : ",") + std::string(recording::kColumns[i]);
    }
    return header;
}

// window-FRAME.png, and window-FRAME.txt with the rows of that same picture.
bool WriteWindowShot(HostGui& gui, const std::function<void()>& draw, RunOutputs& outputs,
                     std::size_t frame, std::string& error) {
    const std::string name = kWindowShotPrefix + std::to_string(frame);
    if (!gui.Shot(draw, outputs.Extra(name + ".png"), error)) return false;
    const std::filesystem::path rows = outputs.Extra(name + ".txt");
    std::ofstream out(rows, std::ios::binary);
    for (const std::string& row : gui.LastFrame()) out << row << '\n';
    // Tested after the writing, which also catches a file that could not be opened, since the
    // stream is then already failed.
    if (!out) {
        error = "cannot write " + rows.string();
        return false;
    }
    return true;
}

// The recorder lies in a folder of its own beside this program, under a name that says what it
// is, so that nobody takes it for the platform's library and copies it beside the host engine.
std::filesystem::path RecorderFolder() { return ExecutableDirectory() / ORRINDALE_RECORDER_FOLDER; }

// Where the plug-in will find its motion library, as far as the host can tell.
void CheckRecorderPlace(HostLog& log) {
    // Both findings are only warnings: they go to the log and to standard error, even with
    // --quiet, and Play carries on.
    const std::filesystem::path recorder = RecorderFolder() / TILTRUNE_MI_FILE_NAME;
    std::error_code ec;
    if (!std::filesystem::exists(recorder, ec)) {
        const std::string text = "no motion recorder at " + recorder.string() +
                                 ": the plug-in will not find its motion library";
        log.Host(text);
        std::fprintf(stderr, "orrindale-host: %s\n", text.c_str());
    } else {
        log.Host("motion recorder: " + recorder.string());
    }
    const std::string installed = InstalledMotionLibraryFolder();
    if (!installed.empty()) {
        const std::string text = "the registry names a motion library folder, " + installed +
                                 ": the plug-in loads the library from there, not the recorder";
        log.Host(text);
        std::fprintf(stderr, "orrindale-host: %s\n", text.c_str());
    }
}

// The log, telemetry, journal and summary are written to paths from outputs.Part, and Commit comes
// near the end, so each earlier return leaves the run uncommitted. Locals are destroyed in reverse
// order: on an early return the session goes before the gui, the log and the seat it was built
// with.
int Play(const Options& o) {
    ReportFacts facts{o.scenario, std::filesystem::absolute(o.plugin).string(), "",
                      o.rate, LocalTimeNow(), {o.denied.begin(), o.denied.end()}};
    RunOutputs outputs(o.out);
    std::string error;
    if (!outputs.Prepare(error)) {
        std::fprintf(stderr, "orrindale-host: %s\n", error.c_str());
        return kFailed;
    }
    Scenario scenario;
    try {
        scenario = LoadScenario(o.scenario, o.rate, o.frames);
    } catch (const ScenarioError& e) {
        std::fprintf(stderr, "orrindale-host: %s\n", e.what());
        return kBadInput;
    }

    HostLog log;
    if (!log.Open(outputs.Part(kHostLogFile)) ||
        !CreateEmpty(outputs.Part(kTelemetryFile), CsvHeader()) ||
        !CreateEmpty(outputs.Part(kJournalFile), "")) {
        std::fprintf(stderr, "orrindale-host: cannot write into %s\n", o.out.c_str());
        return kFailed;
    }
    // Set before the first Session loads the plug-in and left alone on a reload: the files are
    // then emptied under the same names, so the variables still hold.
    SetEnvironment(recording::kCsvVariable, outputs.Part(kTelemetryFile).string());
    SetEnvironment(recording::kJournalVariable, outputs.Part(kJournalFile).string());
    log.Host("scenario " + scenario.name + ": " + std::to_string(scenario.frames.size()) + " frames");
    CheckRecorderPlace(log);
    RealSeat seat(InstalledMotionLibraryFolder(), outputs.Final(kSeatFolder));
    CaptureReplay replay(scenario);
    replay.Announce(std::filesystem::absolute(o.plugin).parent_path() / "settings.json", log);

    // The set is ordered, so its last element is the largest frame asked for and one test covers
    // them all. Frames count from 0: with 1200 frames, 1199 is accepted and 1200 refused. The
    // plug-in is not loaded yet, so a bad list costs no play.
    if (!o.shots.empty() && *o.shots.rbegin() >= scenario.frames.size()) {
        std::fprintf(stderr, "orrindale-host: --window-shot: frame %zu is past the last frame, %zu\n",
                     *o.shots.rbegin(), scenario.frames.size() - 1);
        return kBadInput;
    }
    std::unique_ptr<HostGui> gui;
    try {
        gui = MakeGui(o.gui, log, o.interactive ? GuiOutput::OnScreen : GuiOutput::OffScreen);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "orrindale-host: %s\n", e.what());
        return kFailed;
    }
    std::string failure;
    Summary summary;
    summary.scenario = scenario.name;
    const std::filesystem::path file = std::filesystem::absolute(o.plugin);
    std::unique_ptr<Session> session;
    // Made once, for the first load: a plug-in loaded anew is given the same folder.
    std::filesystem::path componentFolder;
    const auto folderToGive = [&]() {
        if (componentFolder.empty()) componentFolder = seat.ComponentFolder(file.parent_path(), log);
        return componentFolder;
    };
    // Serves the first load and each reload after a seek backwards. If the constructor throws,
    // session stays as it was, which is null in both cases, and both callers end the run with
    // kFailed.
    const auto start = [&]() -> bool {
        try {
            session = std::make_unique<Session>(file, folderToGive, log, *gui, o.denied,
                                                scenario.frames.front(), !scenario.notes.missionStarts);
            return true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "orrindale-host: %s\n", e.what());
            return false;
        }
    };
    if (!start()) return kFailed;
    ScopeFeed scope(outputs.Part(kTelemetryFile), o.scopeSeconds);
    gui->ShowScope(scope);

    const std::vector<double> clocks = HostClocks(scenario);
    // Reversed so that pop_back yields the requests in the order given: step, back, close is
    // stored as close, back, step.
    std::vector<Request> script(o.control.rbegin(), o.control.rend());  // taken from the back
    Progress progress(scenario.frames.size(), !o.quiet);
    // A host that pauses passes 0 as the frame time, and still draws at its frame rate.
    const double idleFrame = 1.0 / o.rate;
    const std::size_t last = scenario.frames.size() - 1;
    std::size_t k = 0;
    std::size_t quietUntil = 0;  // the frames before it are on the way to a seek's target
    bool closed = false;
    while (!closed) {
        const Frame& frame = scenario.frames[k];
        // Frames on the way to a target are still played to the plug-in, which needs them to reach
        // the state of an ordinary play, but they take no shots, no progress and no requests.
        const bool quiet = k < quietUntil;
        gui->Quiet(quiet);
        scope.At(k, clocks[k]);
        session->Play(k, frame, clocks[k]);
        summary.frames = k + 1;
        summary.seconds = clocks[k];
        if (quiet) {
            ++k;
            continue;
        }
        if (o.shots.count(k) != 0) {
            // A failed shot only leaves the loop here. The message is printed and turned into
            // kFailed further down, once the session has been stopped.
            if (!session->HasDebugUI()) {
                failure = "--window-shot: the plug-in registered no DebugUIListenerAPI to draw";
                break;
            }
            if (!WriteWindowShot(*gui, session->DrawDebugUI(), outputs, k, failure)) break;
            if (!WriteScopeShot(*gui, scope, outputs, k, failure)) break;
        }
        progress.Frame(k + 1);
        if (!o.interactive) {
            // Leaving without advancing keeps k at the last frame, which the test before
            // MissionStarts below looks for.
            if (k == last) break;
            ++k;
            continue;
        }
        // The last frame stays on screen until the window is closed or another frame is asked for.
        for (;;) {
            // A request moves on to another frame, closes the window, or is answered on the spot;
            // in the last case the next one is asked for without playing the current frame again.
            Request request;
            if (!script.empty()) {
                request = script.back();
                script.pop_back();
                if (script.empty()) gui->Hold();
            } else {
                // Pace is given the frame's own dt, except for a paused frame with dt 0 and for
                // the last frame, which get one frame at the chosen rate: about 16.7 ms at 60 Hz.
                const double seconds = frame.dt > 0.0f && k != last ? static_cast<double>(frame.dt) : idleFrame;
                request = gui->Pace(seconds, session->DrawDebugUI());
            }
            if (request.kind == Request::Kind::Close) {
                log.Host("the window was closed at frame " + std::to_string(k));
                closed = true;
                break;
            }
            if (request.kind == Request::Kind::Next) {
                if (k != last) {
                    ++k;
                    break;
                }
                // No frame is left to play, so a step only draws the window again; k stays where
                // it is and another request is taken.
                gui->BeginFrame();
                session->DrawDebugUI()();
                gui->EndFrame();
                continue;
            }
            const SeekPlan plan = PlanSeek(k, ResolveSeek(request.target, k, clocks));
            if (plan.none) continue;
            if (plan.restart) {
                log.Host("back to frame " + std::to_string(plan.target) +
                         ": the plug-in is loaded anew and played again from frame 0");
                // The order matters: the old session is stopped and destroyed before its files are
                // emptied and before start builds its successor, so two loads never overlap.
                session->Stop();
                session.reset();
                // The recorder's files and the log's counts start again with the plug-in, so that
                // the results are those of one play up to the frame shown.
                if (!CreateEmpty(outputs.Part(kTelemetryFile), CsvHeader()) ||
                    !CreateEmpty(outputs.Part(kJournalFile), "")) {
                    std::fprintf(stderr, "orrindale-host: cannot write into %s\n", o.out.c_str());
                    return kFailed;
                }
                scope.Restart();
                log.ResetCounts();
                gui->PluginReloaded();
                if (!start()) return kFailed;
            } else {
                log.Host("on to frame " + std::to_string(plan.target));
            }
            // With first 0 and target 1199, frames 0 to 1198 are played quietly, and 1199 is the
            // first to be shown and to take requests again.
            k = plan.first;
            quietUntil = plan.target;
            break;
        }
    }
    progress.Done();
    gui->Quiet(false);
    // Only a run that ended at the last frame without a failure gets these; closing the window
    // earlier leaves them out. The call has to come before Stop, while the session is still
    // running.
    if (failure.empty() && k == last) session->MissionStarts(scenario.notes.missionStartsAfter);
    const std::string settingsMissingIn = session->SettingsMissingIn();
    session->Stop([&](const ComponentAPI& component) {
        if (o.report) facts.pluginVersion = ComponentIdentity(component);
    });
    if (!failure.empty()) {
        std::fprintf(stderr, "orrindale-host: %s\n", failure.c_str());
        return kFailed;
    }
    log.Host("played " + std::to_string(summary.frames) + " frames");
    // After a seek backwards these counts cover only the latest load, since ResetCounts ran before
    // it. They are taken before the log is closed.
    summary.infos = log.Count(Level::Info);
    summary.warnings = log.Count(Level::Warning);
    summary.errors = log.Count(Level::Error);
    summary.hostProblems = log.Problems();
    log.Close();

    seat.TakeCapture(outputs.Part(kTelemetryFile));
    if (!ReadRecording(outputs.Part(kTelemetryFile), outputs.Part(kJournalFile), summary, error)) {
        std::fprintf(stderr, "orrindale-host: %s\n", error.c_str());
        return kFailed;
    }
    if (summary.records == 0) summary.noRecordNotes = WhyNoRecords(log, settingsMissingIn);
    std::string captureLines, seatLines;
    if (!replay.Report(summary.frames, outputs.Part(kTelemetryFile), outputs, captureLines, error,
                       true, !seat.Captured()) ||
        !seat.Report(outputs.Part(kTelemetryFile), outputs, seatLines, error)) {
        std::fprintf(stderr, "orrindale-host: %s\n", error.c_str());
        return kFailed;
    }
    const std::string text = FormatSummary(summary) + seatLines + captureLines;
    {
        // The inner block closes the summary file before Commit is called.
        std::ofstream out(outputs.Part(kSummaryFile), std::ios::binary);
        out << text;
    }
    if (!outputs.Commit(error)) {
        std::fprintf(stderr, "orrindale-host: %s\n", error.c_str());
        return kFailed;
    }
    // Follows Commit because the report goes into the final folder. A note from it is printed but
    // leaves the exit status at kPlayed, as the run itself is done by then.
    if (o.report) {
        const std::string note = WriteReport(outputs.Final(""), facts);
        if (!note.empty()) std::fprintf(stderr, "orrindale-host: %s\n", note.c_str());
    }
    if (!o.quiet) std::fputs(text.c_str(), stdout);
    if (o.printWindow) {
        std::fputs("Debug window, last frame:\n", stdout);
        for (const std::string& row : gui->LastFrame()) std::printf("  %s\n", row.c_str());
    }
    return kPlayed;
}

int Run(int argc, char** argv) {
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "orrindale-host: %s; see --help\n", e.what());
        return kBadInput;
    }
    // ParseOptions does not check the name against this list, so it is done here, also for the
    // imgui that --window-shot and --interactive imply.
    const std::vector<std::string> guis = GuiNames();
    if (std::find(guis.begin(), guis.end(), options.gui) == guis.end()) {
        std::string names;
        for (const std::string& name : guis) names += (names.empty() ? "" : ", ") + name;
        std::fprintf(stderr,
                     "orrindale-host: --gui: no debug interface named '%s'; the names are %s; "
                     "see --help\n",
                     options.gui.c_str(), names.c_str());
        return kBadInput;
    }
    std::string error;
    // On Linux this may start the program again with the same arguments, and Run then begins anew.
    // It therefore comes after the argument checks, so that mistakes are reported without a
    // restart, and before Play prepares any output.
    if (!EnsureLibrarySearchPath(RecorderFolder(), argv, error)) {
        std::fprintf(stderr, "orrindale-host: %s\n", error.c_str());
        return kFailed;
    }
    return Play(options);
}

}  // namespace
}  // namespace host

int main(int argc, char** argv) {
    // Takes the exceptions that no inner handler does, such as a filesystem_error from
    // std::filesystem::absolute. The 1 equals kFailed.
    try {
        return host::Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orrindale-host: %s\n", e.what());
        return 1;
    }
}
