// A run of orrindale-host, in the order its stages run.
//
// Index of this file:
// - Set up: RunInputs, PluginFolder, AnsiFoldersHold, SetUpRun (the command line checked
//   against the scenario and the settings before the output folder is looked at).
// - What a run uses while it plays: Progress, ScenarioTimeline, CreateRecorderFiles,
//   WriteWindowShot, CheckRecorderPlace.
// - One run (OneRun): Play and its frames (PlayFrames, LoadAtFrameZero, ReadNextFrame,
//   PlayFrame, Steer, ShutDown), then Compare and Summarise.
// - After run A: Suggested (--suggest), WriteSummary, PlayRunB (--compare, --suggest), Report.
// - Play: the stages one after the other, and the commit.

#include "tools/host/run.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "motion/motion_api.h"
#include "tools/host/capture_comparison.h"
#include "tools/host/capture_settings.h"
#include "tools/host/comparison.h"
#include "tools/host/exit_status.h"
#include "tools/host/files.h"
#include "tools/host/gui.h"
#include "tools/host/host_log.h"
#include "tools/host/installed_library.h"
#include "tools/host/no_records.h"
#include "tools/host/options.h"
#include "tools/host/os.h"
#include "tools/host/outputs.h"
#include "tools/host/report.h"
#include "tools/host/review.h"
#include "tools/host/run_settings.h"
#include "tools/host/scenario.h"
#include "tools/host/scope_feed.h"
#include "tools/host/scope_shot.h"
#include "tools/host/seek.h"
#include "tools/host/session.h"
#include "tools/host/suggest.h"
#include "tools/host/summary.h"
#include "tools/host/work_folder.h"
#include "tools/motion-recorder/recording.h"

namespace host {
namespace {

// Set (to anything): every run is played the long way (see OneRun::PlayFrames).
constexpr const char* kLongWayVariable = "ORRINDALE_TEST_LONG_WAY";

// ---- Set up ----------------------------------------------------------------------------------

// What the command line asks to be played, checked before the output folder is looked at.
struct RunInputs {
    Scenario scenario;
    RunSettings settings;
    RunSettings compare;  // run B's, with --compare
};

// The plug-in file's folder, where its own settings.json lives.
std::filesystem::path PluginFolder(const Options& o) {
    return std::filesystem::absolute(o.plugin).parent_path();
}

// With --ansi-path, whether every folder the plug-in may be handed has a form in the ANSI code
// page: its own, or one in the output folder (--settings, --compare, a platform's own library).
bool AnsiFoldersHold(const Options& o, const RunSettings& settings, std::string& error) {
    if (!o.ansiPath) return true;
    std::vector<std::filesystem::path> folders;
    if (!settings.Named()) folders.push_back(PluginFolder(o));
    if (settings.Named() || !o.compare.empty() || o.suggest ||
        !InstalledMotionLibraryFolder().empty()) {
        folders.push_back(std::filesystem::absolute(o.out));
    }
    std::string text;
    for (const std::filesystem::path& folder : folders) {
        if (!ComponentPathText(folder, true, text, error)) return false;
    }
    return true;
}

// Set up: everything is checked before the output folder is looked at, so that a run refused
// leaves it as it was. The scenario is read through once here, every row checked and counted.
Outcome SetUpRun(const Options& o, RunInputs& in) {
    std::string error;
    try {
        in.scenario = LoadScenario(o.scenario, o.rate, o.frames);
        if (o.ansiPath) in.scenario.ConvertPluginTexts(Utf8FromAnsi);
    } catch (const ScenarioError& e) {
        std::fprintf(stderr, "orrindale-host: %s\n", e.what());
        return Outcome::BadInput;
    }
    if (!o.settings.empty() && !in.settings.Use(o.settings, "--settings", error)) {
        std::fprintf(stderr, "orrindale-host: --settings: %s\n", error.c_str());
        return Outcome::BadInput;
    }
    // Run B's settings too: a file that cannot be used is bad input, found before run A plays
    // and replaces an earlier run's results.
    if (!o.compare.empty() && !in.compare.Use(o.compare, "--compare", error)) {
        std::fprintf(stderr, "orrindale-host: --compare: %s\n", error.c_str());
        return Outcome::BadInput;
    }
    // A named file is given in a folder of the run's own, never the plug-in's.
    const auto inPluginFolder = [&o](const char* option, const std::filesystem::path& out) {
        std::error_code ec;
        const std::filesystem::path folder = out / kComponentFolder;
        if (!std::filesystem::equivalent(PluginFolder(o), folder, ec) || ec) return false;
        std::fprintf(stderr,
                     "orrindale-host: %s: the plug-in lives in %s, where the run would give it the "
                     "file as settings.json in place of its own; choose another --out\n",
                     option, Utf8FromPath(folder).c_str());
        return true;
    };
    if (!o.settings.empty() && inPluginFolder("--settings", o.out)) return Outcome::BadInput;
    if (!o.compare.empty() && inPluginFolder("--compare", o.out / kComparedFolder)) return Outcome::BadInput;
    if (o.suggest && inPluginFolder("--suggest", o.out / kComparedFolder)) return Outcome::BadInput;
    if (!o.shots.empty() && *o.shots.rbegin() >= in.scenario.Frames()) {
        std::fprintf(stderr, "orrindale-host: --window-shot: frame %zu is past the last frame, %zu\n",
                     *o.shots.rbegin(), in.scenario.Frames() - 1);
        return Outcome::BadInput;
    }
    if (!AnsiFoldersHold(o, in.settings, error)) {
        std::fprintf(stderr, "orrindale-host: --ansi-path: %s: the plug-in cannot be handed it\n",
                     error.c_str());
        return Outcome::BadInput;
    }
    return Outcome::Played;
}

// ---- What a run uses while it plays ----------------------------------------------------------

// Frames done and frames per second, about once a second, on standard error.
class Progress {
public:
    Progress(std::size_t total, bool enabled)
        : total_(total), enabled_(enabled), terminal_(StderrIsTerminal()) {}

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

    void Done() {
        if (shown_ && terminal_) std::fprintf(stderr, "%70s\r", "");
    }

private:
    std::size_t total_;
    bool enabled_, terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_ = start_;
};

// The host's clock of the scenario, for playing back and forth.
class ScenarioTimeline : public Timeline {
public:
    explicit ScenarioTimeline(const Scenario& scenario) : scenario_(scenario) {}
    std::size_t Frames() const override { return scenario_.Frames(); }
    std::size_t FirstReaching(double seconds) const override {
        return scenario_.FirstReaching(seconds);
    }

private:
    const Scenario& scenario_;
};

// The recorder's two files, empty but for the CSV's header, for a plug-in loaded anew; what the
// recorder says of its writes starts again with them.
bool CreateRecorderFiles(const RunOutputs& outputs, std::string& error) {
    SetEnvironment(recording::kStatusVariable, "");
    return WriteWholeFile(outputs.Part(kTelemetryFile), RecorderHeader() + "\n", error) &&
           WriteWholeFile(outputs.Part(kJournalFile), "", error);
}

// window-FRAME.png, and window-FRAME.txt with the rows of that same picture.
bool WriteWindowShot(HostGui& gui, const std::function<void()>& draw, RunOutputs& outputs,
                     std::size_t frame, std::string& error) {
    const std::string name = kWindowShotPrefix + std::to_string(frame);
    const std::filesystem::path png = outputs.Part(name + ".png");
    std::string picture;
    if (!gui.Shot(draw, picture, error)) {
        error = "window shot " + Utf8FromPath(png) + ": " + error;
        return false;
    }
    std::string rows;
    for (const std::string& row : gui.LastFrame()) rows += row + '\n';
    return WriteWholeFile(png, picture, error) &&
           WriteWholeFile(outputs.Part(name + ".txt"), rows, error);
}

// Where the plug-in will find its motion library, as far as the host can tell.
void CheckRecorderPlace(HostLog& log) {
    const std::filesystem::path recorder = RecorderFolder() / TILTRUNE_MI_FILE_NAME;
    std::error_code ec;
    if (!std::filesystem::exists(recorder, ec)) {
        log.Say("no motion recorder at " + Utf8FromPath(recorder) +
                ": the plug-in will not find its motion library");
    } else {
        log.Host("motion recorder: " + Utf8FromPath(recorder));
    }
    const std::string installed = InstalledMotionLibraryFolder();
    if (!installed.empty()) {
        log.Say("the registry names a motion library folder, " + installed +
                ": the plug-in loads the library from there, not the recorder");
    }
}

// ---- One run ---------------------------------------------------------------------------------

// What a run leaves for its summary, its report and the terminal once the plug-in is shut down.
struct PlayedRun {
    Outcome outcome = Outcome::Played;
    std::string failure;  // why it failed, as said on standard error
    Summary summary;
    std::string text;  // the summary's text, with the installed library's and the capture's lines
    ReportFacts facts;
    std::vector<std::string> window;  // the debug window's last frame
};

// Run A, or run B of --compare and --suggest.
enum class Which { A, B };

// One run's stages, into outputs (prepared), with settings, up to the summary's text:
// summary.txt is neither written nor committed. Run B, the second run of --compare or
// --suggest, is played straight through, its records not held against a capture's, its
// messages named.
class OneRun {
public:
    // recovered: what the start of the run recovered in the output folder, for host.log.
    OneRun(const Options& o, const Scenario& scenario, const RunSettings& settings,
           RunOutputs& outputs, Which which, std::string recovered = {})
        : o_(o), scenario_(scenario), settings_(settings), outputs_(outputs),
          runB_(which == Which::B),
          recovered_(std::move(recovered)),
          speaker_(runB_ ? "run B: " : ""),
          installed_(InstalledMotionLibraryFolder(), outputs.Part(kSeatFolder), outputs.Final(kSeatFolder)),
          comparison_(scenario) {}

    PlayedRun Run() {
        if (Play() && Compare()) Summarise();
        return std::move(run_);
    }

private:
    bool Failed(Outcome outcome, const std::string& text) {
        std::fprintf(stderr, "orrindale-host: %s%s\n", speaker_.c_str(), text.c_str());
        run_.outcome = outcome;
        run_.failure = text;
        return false;
    }
    struct Playing;
    class Steering;
    bool Play();
    bool PlayFrames(HostGui& gui);
    std::filesystem::path FolderToGive();
    bool LoadAtFrameZero(Playing& p, HostGui& gui);
    bool ReadNextFrame(Playing& p);
    bool PlayFrame(Playing& p, HostGui& gui, ScopeFeed& scope);
    void Steer(Playing& p, HostGui& gui, ScopeFeed& scope, Steering& steering);
    bool ShutDown(Playing& p);
    // The review of the records (review.h), begun: spikes.csv and the capture's comparison opened.
    bool BeginReview(std::string& error);
    bool Compare();
    void Summarise();

    const Options& o_;
    const Scenario& scenario_;
    const RunSettings& settings_;
    RunOutputs& outputs_;
    const bool runB_;
    const std::string recovered_;
    const std::string speaker_;
    PlayedRun run_;
    HostLog log_;
    InstalledLibrary installed_;
    CaptureComparison comparison_;
    std::unique_ptr<RecordTally> tally_;
    std::unique_ptr<RunReview> review_;
    std::filesystem::path componentFolder_;  // given to the plug-in, made at its first load
    std::string settingsMissingIn_;
    std::string captureLines_, installedLines_;
};

// The frames as they are played: the scenario's reading, the frame being played and the one
// before it (the host answers from the one before until the next frame's mission starts are
// made), the plug-in loaded, and why the run failed, when it did.
struct OneRun::Playing {
    Playing(const Scenario& scenario, Scenario::Records wanted)
        : records(wanted), reader(scenario.Read(wanted)), last(scenario.Frames() - 1) {}
    Scenario::Records records;
    Scenario::Reader reader;
    Frame rows[2];
    std::size_t k = 0;  // the frame being played, in rows[k % 2]
    const std::size_t last;
    std::unique_ptr<Session> session;
    std::size_t quietUntil = 0;  // the frames before it are on the way to a seek's target
    bool keepEveryText = false;  // every frame's window text made (the long way)
    bool closed = false;         // the window was closed
    std::string failure;         // never empty once the run failed (Fail)

    void Fail(const std::string& text) { failure = text.empty() ? "the run failed" : text; }
    bool Failed() const { return !failure.empty(); }
};

// Where --interactive goes next: --control's requests, taken in turn, then the window's.
class OneRun::Steering {
public:
    Steering(const Scenario& scenario, const Options& o)
        : timeline(scenario), script_(o.control.rbegin(), o.control.rend()),
          idleFrame_(1.0 / o.rate) {}

    // The next request at the frame shown; the window paces a frame at its frame time (a host
    // that pauses passes 0, and still draws at its frame rate).
    Request Next(HostGui& gui, const Frame& frame, bool last, Session& session) {
        if (!script_.empty()) {
            const Request request = script_.back();
            script_.pop_back();
            if (script_.empty()) gui.Hold();
            return request;
        }
        const double seconds = frame.dt > 0.0f && !last ? static_cast<double>(frame.dt) : idleFrame_;
        return gui.Pace(seconds, session.DrawDebugUI());
    }

    const ScenarioTimeline timeline;

private:
    std::vector<Request> script_;  // taken from the back
    double idleFrame_;
};

// Play: the files of the recorder and the log made, the plug-in loaded, every frame played.
bool OneRun::Play() {
    const std::filesystem::path file = std::filesystem::absolute(o_.plugin);
    ReportFacts& facts = run_.facts;
    facts.scenario = o_.scenario;
    facts.plugin = Utf8FromPath(file);
    facts.rate = o_.rate;
    facts.started = LocalTimeNow();
    facts.denied.assign(o_.denied.begin(), o_.denied.end());

    log_.SetSpeaker(speaker_);
    std::string error;
    if (!log_.Open(outputs_.Part(kHostLogFile), error) || !CreateRecorderFiles(outputs_, error)) {
        return Failed(Outcome::Failed, error);
    }
    // What the start of the run recovered in the output folder (work_folder.h).
    if (!recovered_.empty()) log_.Host(recovered_);
    SetEnvironment(recording::kCsvVariable, Utf8FromPath(outputs_.Part(kTelemetryFile)));
    SetEnvironment(recording::kJournalVariable, Utf8FromPath(outputs_.Part(kJournalFile)));
    log_.Host("scenario " + scenario_.Name() + ": " + std::to_string(scenario_.Frames()) + " frames");
    CheckRecorderPlace(log_);
    // Run B's settings differ from the capture's by its purpose; run A has said the rest.
    if (!runB_) comparison_.Announce(settings_.File(), settings_.Whose(), log_);

    std::unique_ptr<HostGui> gui;
    try {
        gui = MakeGui(o_.gui, log_, o_.interactive ? GuiOutput::OnScreen : GuiOutput::OffScreen);
    } catch (const std::runtime_error& e) {
        return Failed(Outcome::Failed, e.what());
    }
    if (!PlayFrames(*gui)) return false;
    Summary& summary = run_.summary;
    log_.Host("played " + std::to_string(summary.frames) + " frames");
    summary.infos = log_.Count(Level::Info);
    summary.warnings = log_.Count(Level::Warning);
    summary.errors = log_.Count(Level::Error);
    summary.hostProblems = log_.Problems();
    if (!log_.Close(error)) return Failed(Outcome::Failed, error);
    run_.window = gui->LastFrame();
    return true;
}

// Play, frame by frame: from frame 0 with the plug-in loaded (LoadAtFrameZero), each frame played
// and reviewed (PlayFrame), on to the next (ReadNextFrame), or with --interactive where the window
// asks (Steer: a step, a seek, back to frame 0 with the plug-in loaded anew, the window closed);
// then the plug-in shut down (ShutDown). A failure is kept in Playing and said once the plug-in
// has been shut down.
bool OneRun::PlayFrames(HostGui& gui) {
    Summary& summary = run_.summary;
    summary.scenario = scenario_.Name();
    summary.checkedUpTo = scenario_.Notes().checkedUpTo;
    // A run played straight through is reviewed as it plays; one played back and forth, or whose
    // records come from an installed library's capture after it, once it has ended. Playing needs no
    // captured record's values, and the review compares a record's text first: they are read
    // only where a record may have been held in frames the capture does not hold.
    // A test hook plays every run the long way, to show that the short one changes nothing:
    // reviewed after it ends, the records read back, every frame's window text made.
    const bool longWay = !GetEnvironment(kLongWayVariable).empty();
    const bool reviewAsPlayed = !o_.interactive && !installed_.Active() && !longWay;
    Playing p(scenario_, reviewAsPlayed && scenario_.Notes().holdsMayOpen
                             ? Scenario::Records::Values
                             : Scenario::Records::TextAlone);
    p.keepEveryText = longWay;
    if (LoadAtFrameZero(p, gui) && reviewAsPlayed) {
        std::string error;
        if (!BeginReview(error)) {
            p.Fail(error);
            review_.reset();
        }
    }
    ScopeFeed scope(outputs_.Part(kTelemetryFile), o_.scopeSeconds);
    gui.ShowScope(scope);
    Steering steering(scenario_, o_);
    Progress progress(scenario_.Frames(), !o_.quiet);
    while (!p.Failed() && !p.closed && PlayFrame(p, gui, scope)) {
        if (p.k < p.quietUntil) {  // on the way to a seek's target
            ReadNextFrame(p);
            continue;
        }
        progress.Frame(p.k + 1);
        if (o_.interactive) {
            Steer(p, gui, scope, steering);
        } else if (p.k == p.last) {
            break;
        } else {
            ReadNextFrame(p);
        }
    }
    progress.Done();
    gui.Quiet(false);
    return ShutDown(p);
}

// The component folder the plug-in is given, made at its first load: a plug-in loaded anew is
// given the same folder. A named settings file is given in a folder of its own in the work
// folder; the summary names it where it will stand once committed.
std::filesystem::path OneRun::FolderToGive() {
    if (!componentFolder_.empty()) return componentFolder_;
    std::filesystem::path settingsFolder;
    std::string error;
    if (!settings_.MakeComponentFolder(outputs_.Part(""), settingsFolder, error)) {
        throw std::runtime_error(error);
    }
    componentFolder_ = installed_.PrepareComponentFolder(settings_.File(), settingsFolder, log_);
    run_.facts.settings = settings_.Facts(outputs_.Committed(componentFolder_));
    run_.summary.settings = run_.facts.settings.Line();
    log_.Host("settings " + run_.summary.settings);
    return componentFolder_;
}

// Frame 0 read, and the plug-in loaded and started on it; false, with the failure kept, when
// either fails.
bool OneRun::LoadAtFrameZero(Playing& p, HostGui& gui) {
    p.k = 0;
    try {
        p.reader = scenario_.Read(p.records);
        p.reader.Next(p.rows[0]);
        p.session = std::make_unique<Session>(std::filesystem::absolute(o_.plugin),
                                              [this] { return FolderToGive(); }, o_.ansiPath, log_,
                                              gui, o_.denied, p.rows[0],
                                              !scenario_.Notes().missionStarts);
        return true;
    } catch (const std::exception& e) {
        p.Fail(e.what());
        return false;
    }
}

// On to the next frame; false, with the failure kept, when the scenario no longer reads.
bool OneRun::ReadNextFrame(Playing& p) {
    try {
        p.reader.Next(p.rows[(p.k + 1) % 2]);
    } catch (const ScenarioError& e) {
        p.Fail(e.what());
        return false;
    }
    ++p.k;
    return true;
}

// Frame k given to the plug-in, its records reviewed, and its window and scope shot when asked
// for; false, with the failure kept, when any of it fails.
bool OneRun::PlayFrame(Playing& p, HostGui& gui, ScopeFeed& scope) {
    const std::size_t k = p.k;
    const Frame& frame = p.rows[k % 2];
    const double clock = p.reader.Clock();
    const bool quiet = k < p.quietUntil;
    gui.Quiet(quiet);
    // The window's text is made only where something reads it.
    gui.KeepText(p.keepEveryText || o_.interactive || o_.shots.count(k) != 0 ||
                 (k == p.last && o_.printWindow));
    scope.At(k, clock);
    p.session->Play(k, frame, clock);
    run_.summary.frames = k + 1;
    run_.summary.seconds = clock;
    const Frame* before = k == 0 ? nullptr : &p.rows[(k + 1) % 2];
    std::string error;
    if (review_ != nullptr && !review_->Played(k, frame, before, clock, error)) {
        p.Fail(error);
        return false;
    }
    if (quiet || o_.shots.count(k) == 0) return true;
    if (!p.session->HasDebugUI()) {
        p.Fail("--window-shot: the plug-in registered no DebugUIListenerAPI to draw");
        return false;
    }
    if (!WriteWindowShot(gui, p.session->DrawDebugUI(), outputs_, k, error) ||
        !WriteScopeShot(gui, scope, outputs_, k, error)) {
        p.Fail(error);
        return false;
    }
    return true;
}

// --interactive: the frame shown stays on screen until a request (of --control's script, else of
// the window) moves the run on: a step, a seek, or back to frame 0 with the plug-in loaded anew;
// or the window is closed, or the run fails (kept in p).
void OneRun::Steer(Playing& p, HostGui& gui, ScopeFeed& scope, Steering& steering) {
    for (;;) {
        const Request request = steering.Next(gui, p.rows[p.k % 2], p.k == p.last, *p.session);
        if (request.kind == Request::Kind::Close) {
            log_.Host("the window was closed at frame " + std::to_string(p.k));
            p.closed = true;
            return;
        }
        if (request.kind == Request::Kind::Next) {
            if (p.k != p.last) {
                ReadNextFrame(p);
                return;
            }
            // The last frame is drawn again.
            gui.BeginFrame();
            p.session->DrawDebugUI()();
            gui.EndFrame();
            continue;
        }
        // A goto by time reads the file again, which may no longer read as it did.
        SeekPlan plan;
        bool pastTheEnd = false;
        try {
            plan = PlanSeek(p.k, ResolveSeek(request.target, p.k, steering.timeline));
            pastTheEnd = PastTheEnd(request.target, steering.timeline);
        } catch (const ScenarioError& e) {
            p.Fail(e.what());
            return;
        }
        if (pastTheEnd) {
            log_.Say("goto " + SeekTargetText(request.target) + " is past the end: the last frame is " +
                     std::to_string(p.last) + ", shown instead");
        }
        if (plan.none) continue;
        if (plan.restart) {
            log_.Host("back to frame " + std::to_string(plan.target) +
                      ": the plug-in is loaded anew and played again from frame 0");
            p.session->Stop();
            p.session.reset();
            // The recorder's files and the log's counts start again with the plug-in, so that
            // the results are those of one play up to the frame shown.
            if (std::string error; !CreateRecorderFiles(outputs_, error)) {
                p.Fail(error);
                return;
            }
            scope.Restart();
            log_.ResetCounts();
            gui.PluginReloaded();
            if (!LoadAtFrameZero(p, gui)) return;
        } else {
            log_.Host("on to frame " + std::to_string(plan.target));
            ReadNextFrame(p);
        }
        p.quietUntil = plan.target;
        return;
    }
}

// The plug-in shut down, once the frames are played (and the calls after the last frame made);
// false, the failure said, when the run failed.
bool OneRun::ShutDown(Playing& p) {
    if (p.session != nullptr) {
        if (!p.Failed() && p.k == p.last) {
            p.session->MissionStarts(scenario_.Notes().missionStartsAfter);
        }
        settingsMissingIn_ = p.session->SettingsMissingIn();
        p.session->Stop([&](const ComponentAPI& component) {
            if (o_.report) run_.facts.pluginVersion = ComponentIdentity(component);
        });
    }
    return !p.Failed() || Failed(Outcome::Failed, p.failure);
}

bool OneRun::BeginReview(std::string& error) {
    tally_ = std::make_unique<RecordTally>(run_.summary, ShapingOf(settings_.Text()));
    review_ = std::make_unique<RunReview>(outputs_.Part(kTelemetryFile), tally_.get(), comparison_);
    return tally_->Open(outputs_.Part(kSpikesFile), error) &&
           comparison_.Begin(outputs_,
                             runB_ ? CaptureComparison::CapturedRecords::NotCompared
                                   : CaptureComparison::CapturedRecords::Compared,
                             installed_.Captured() ? CaptureComparison::CapturedTimes::NotSummarised
                                                   : CaptureComparison::CapturedTimes::Summarised,
                             error) &&
           review_->Open(error);
}

// Compare: the frames played, read again beside the records, for the summary's counts and
// causes and the capture's comparison and times.
bool OneRun::Compare() {
    Summary& summary = run_.summary;
    std::string error;
    const std::filesystem::path telemetry = outputs_.Part(kTelemetryFile);
    try {
        if (review_ != nullptr) {
            // Reviewed as it played: the records written after the last frame.
            if (!review_->End(error)) return Failed(Outcome::Failed, error);
        } else {
            installed_.TakeCapture(telemetry);
            if (!BeginReview(error) || !ReviewAgain(scenario_, summary.frames, *review_, error)) {
                return Failed(Outcome::Failed, error);
            }
        }
        if (!tally_->Close(error)) return Failed(Outcome::Failed, error);
    } catch (const ScenarioError& e) {
        return Failed(Outcome::Failed, e.what());
    }
    ReadJournal(outputs_.Part(kJournalFile), summary);
    // Every record the plug-in sent is a row of telemetry.csv, or the run has failed.
    if (!installed_.Captured() &&
        !CheckRecorderWrites(summary, telemetry, outputs_.Part(kJournalFile), error)) {
        return Failed(Outcome::Failed, error);
    }
    if (summary.records == 0) summary.noRecordNotes = WhyNoRecords(log_, settingsMissingIn_);
    if (!comparison_.End(summary.frames, captureLines_, error) ||
        !installed_.Report(outputs_, installedLines_, error)) {
        return Failed(Outcome::Failed, error);
    }
    return true;
}

// Summarise: the summary's text, and the exit status when nothing reached the library or the
// replay fails its capture.
void OneRun::Summarise() {
    const Summary& summary = run_.summary;
    run_.text = FormatSummary(summary) + installedLines_ + captureLines_;
    // Settings that connect the platform, and not one record: the plug-in did not find them, or
    // did not load the library.
    if (summary.records == 0 && settings_.EnablesPlatform()) {
        run_.outcome = Outcome::NoRecord;
        std::string text = speaker_ + "no record reached the motion library, though the settings (" +
                           summary.settings +
                           ") enable the platform (\"enabled\" in \"" TILTRUNE_VENDOR "\"):";
        for (const std::string& note : summary.noRecordNotes) text += "\n  " + note;
        std::fprintf(stderr, "orrindale-host: %s\n", text.c_str());
    } else if (std::string why; !runB_ && comparison_.Fails(why)) {
        run_.outcome = Outcome::Differs;
        if (!why.empty()) std::fprintf(stderr, "orrindale-host: %s\n", why.c_str());
    }
}

// ---- After run A -----------------------------------------------------------------------------

// --suggest after run A: what its jolts call for, in its summary, and the settings written into
// suggested.json for run B, which in.compare then reads; file is left empty when there is no run
// B to play (no jolt, or no key that removes one). False, with the reason said, when the file
// cannot be written.
bool Suggested(PlayedRun& a, RunInputs& in, const RunOutputs& outputs, std::filesystem::path& file) {
    file.clear();
    const Jolts& jolts = a.summary.jolts;
    if (jolts.frames == 0) {
        a.text += "  suggestion        none: the drive has no jolt (no " + std::string(kSuggestedFile) +
                  ", no run B)\n";
        return true;
    }
    const Suggestion suggestion = Suggest(jolts);
    const std::filesystem::path part = outputs.Part(kSuggestedFile);
    const std::filesystem::path final = outputs.Final(kSuggestedFile);
    if (!suggestion.any) {
        a.text += suggestion.lines + "  suggestion        none: no key removes the jolts (no " +
                  std::string(kSuggestedFile) + ", no run B)\n";
        return true;
    }
    std::string error;
    if (!WriteSuggestedSettings(in.settings.Text(), suggestion.keys, part, error) ||
        !in.compare.Use(part, "--suggest", error)) {
        std::fprintf(stderr, "orrindale-host: --suggest: %s\n", error.c_str());
        a.outcome = Outcome::Failed;
        return false;
    }
    in.compare.ShowAs(final);
    a.text += "Suggested, in " + Utf8FromPath(final) + ":\n" + suggestion.lines;
    file = final;
    return true;
}

// Writes the run's summary.txt into its folder of the work folder; false, with the failure, when
// it cannot be written.
bool WriteSummary(PlayedRun& run, const RunOutputs& outputs, const std::string& says) {
    std::string error;
    if (WriteWholeFile(outputs.Part(kSummaryFile), run.text, error)) return true;
    std::fprintf(stderr, "orrindale-host: %s%s\n", says.c_str(), error.c_str());
    run.outcome = Outcome::Failed;
    run.failure = error;
    return false;
}

// Run B of --compare with settings, into outputsB (kComparedFolder of the work folder), after
// run A has played; comparison holds the table, or why run B failed. Run A's results do not
// depend on it: a run B that fails leaves nothing in the work folder, and its commit leaves an
// earlier run B's results as they were.
// file: run B's settings file as the user knows it; differs is told each frame whose records
// differ between the two runs.
PlayedRun PlayRunB(const Options& o, const Scenario& scenario, const RunSettings& settings,
                   const std::filesystem::path& file, const WorkFolder& work,
                   const RunOutputs& outputs, RunOutputs& outputsB, Comparison& comparison,
                   const std::function<void(long long)>& differs = {}) {
    PlayedRun run;
    const std::filesystem::path folder = outputsB.Final("");
    comparison.folderB = Utf8FromPath(folder);
    if (!o.quiet) {
        std::fprintf(stderr, "orrindale-host: run B: %s with %s, into %s\n", scenario.Name().c_str(),
                     Utf8FromPath(file).c_str(), Utf8FromPath(folder).c_str());
    }
    const auto failed = [&run](Outcome outcome, const std::string& text) {
        std::fprintf(stderr, "orrindale-host: run B: %s\n", text.c_str());
        run.outcome = outcome;
        run.failure = text;
    };
    std::string error;
    if (!outputsB.Prepare(error)) {
        failed(Outcome::Failed, error);
    } else {
        run = OneRun(o, scenario, settings, outputsB, Which::B).Run();
    }
    // Run B's files must fit where they go, or run B fails alone and run A is committed.
    CommitPlan plan;
    if (Played(run.outcome) && WriteSummary(run, outputsB, "run B: ")) {
        outputsB.Plan(plan, EarlierRunB::kKept);
        if (!work.Fits(plan, error) ||
            !CompareRuns(outputs.Part(kTelemetryFile), outputsB.Part(kTelemetryFile), comparison,
                         error, differs)) {
            failed(Outcome::Failed, error);
        }
    }
    comparison.settingsB = run.summary.settings.empty() ? Utf8FromPath(std::filesystem::absolute(file))
                                                        : run.summary.settings;
    if (!Played(run.outcome)) {
        comparison.failedB =
            run.failure + " (exit status " + std::to_string(ExitStatus(run.outcome)) + ")";
        outputsB.Abandon();
    }
    return run;
}

// Report: report.html of each run that played, into its folder of the work folder, from the files
// there; false, with the reason said, when a page cannot be written.
bool Report(const PlayedRun& a, const PlayedRun& b, const RunOutputs& outputs,
            const RunOutputs& outputsB) {
    const auto report = [](const RunOutputs& run, const ReportFacts& facts, const char* says) {
        std::string error;
        const std::string note = WriteReport(run.Part(""), facts, error);
        if (!note.empty()) std::fprintf(stderr, "orrindale-host: %s%s\n", says, note.c_str());
        if (error.empty()) return true;
        std::fprintf(stderr, "orrindale-host: %s%s\n", says, error.c_str());
        return false;
    };
    return report(outputs, a.facts, "") &&
           (a.facts.compared.empty() || report(outputsB, b.facts, "run B: "));
}

}  // namespace

std::filesystem::path RecorderFolder() { return ExecutableDirectory() / ORRINDALE_RECORDER_FOLDER; }

// ---- Play ------------------------------------------------------------------------------------
Outcome Play(const Options& o) {
    RunInputs in{Scenario(), RunSettings(PluginFolder(o)), RunSettings(PluginFolder(o))};
    const Outcome setUp = SetUpRun(o, in);
    if (setUp != Outcome::Played) return setUp;
    // The output folder is taken (and what a stopped run left there recovered) only now: a run
    // refused above leaves it as it was.
    std::string error;
    bool busy = false;
    WorkFolder work(o.out);
    if (!work.Open(error, busy)) {
        std::fprintf(stderr, "orrindale-host: %s\n", error.c_str());
        return Outcome::Failed;
    }
    RunOutputs outputs(work, "");
    RunOutputs outputsB(work, kComparedFolder);

    PlayedRun a = OneRun(o, in.scenario, in.settings, outputs, Which::A, work.Recovered()).Run();
    if (!Played(a.outcome)) return a.outcome;
    PlayedRun b;
    bool runB = !o.compare.empty();
    std::filesystem::path fileB = o.compare;
    if (o.suggest) {
        if (!Suggested(a, in, outputs, fileB)) return Outcome::Failed;
        runB = !fileB.empty();
    }
    if (runB) {
        Comparison comparison;
        comparison.settingsA = a.summary.settings;
        // Run B of --suggest proves the suggestion: no jolt, and no record that differs from
        // run A's outside run A's jolt frames and the gap frames.
        ExcusedFrames excused(in.scenario, outputs.Part(kSpikesFile));
        long differ = 0;
        long long firstDiffer = -1;
        const auto differs = [&](long long frame) {
            if (excused.Excused(frame)) return;
            if (differ++ == 0) firstDiffer = frame;
        };
        b = PlayRunB(o, in.scenario, in.compare, fileB, work, outputs, outputsB, comparison,
                     o.suggest ? std::function<void(long long)>(differs)
                               : std::function<void(long long)>());
        for (std::size_t c = 0; c < kComparedChannels; ++c) {
            comparison.channels[c].held[0] = a.summary.heldByLimit[c];
            comparison.channels[c].held[1] = b.summary.heldByLimit[c];
        }
        if (o.suggest && Played(b.outcome)) {
            a.text += ProofLine(b.summary.jolts.frames, b.summary.jolts.firstFrame, differ,
                                firstDiffer);
        }
        a.text += FormatComparison(comparison);
        if (Played(b.outcome)) a.facts.compared = comparison.folderB;
        if (comparison.failedB.empty() &&
            !WriteWholeFile(outputs.Part(kComparisonFile), ComparisonCsv(comparison), error)) {
            std::fprintf(stderr, "orrindale-host: %s\n", error.c_str());
            return Outcome::Failed;
        }
    }
    // Everything is written into the work folder, the reports last, and committed at once: a run
    // B's results replace those of an earlier run B, and without --compare an earlier run B's go;
    // a run B that failed leaves them as they were.
    CommitPlan plan;
    if (!WriteSummary(a, outputs, "") || (o.report && !Report(a, b, outputs, outputsB))) {
        return Outcome::Failed;
    }
    outputs.Plan(plan, runB ? EarlierRunB::kKept : EarlierRunB::kRemoved);
    if (!a.facts.compared.empty()) outputsB.Plan(plan, EarlierRunB::kKept);
    if (!work.Commit(plan, error)) {
        std::fprintf(stderr, "orrindale-host: %s\n", error.c_str());
        return Outcome::Failed;
    }
    if (!o.quiet) std::fputs(a.text.c_str(), stdout);
    if (o.printWindow) {
        std::fputs("Debug window, last frame:\n", stdout);
        for (const std::string& row : a.window) std::printf("  %s\n", row.c_str());
    }
    return runB ? Graver(a.outcome, b.outcome) : a.outcome;
}

}  // namespace host
