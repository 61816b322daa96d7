// orrindale-host: plays a scenario to a plug-in as the host engine would. It loads the plug-in
// file through RegisterAPI_v6, hands it the host APIs, calls SetComponentPath, StartComponent,
// OnMissionStart, then OnFrameUpdate and OnDebugDraw once per frame, and ShutdownComponent;
// the motion recorder beside this program stands in for the platform's library. Exit status: 0
// when the scenario was played, 1 when the run failed, 2 for a bad command line, scenario or
// settings file, 3 when it was played with settings that enable the platform but no record
// reached the library. With --compare it plays the scenario a second time, run B, with other
// settings, and sets the two runs side by side. On Windows the arguments are taken wide (wmain)
// and every text is UTF-8 within (os.h).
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
#include "tools/host/comparison.h"
#include "tools/host/gui.h"
#include "tools/host/host_log.h"
#include "tools/host/no_records.h"
#include "tools/host/options.h"
#include "tools/host/os.h"
#include "tools/host/outputs.h"
#include "tools/host/plugin.h"
#include "tools/host/real_seat.h"
#include "tools/host/replay.h"
#include "tools/host/report.h"
#include "tools/host/run_settings.h"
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

bool CreateEmpty(const std::filesystem::path& file, const std::string& firstLine) {
    std::ofstream out(file, std::ios::binary);
    if (!firstLine.empty()) out << firstLine << '\n';
    return static_cast<bool>(out);
}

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
    if (!out) {
        error = "cannot write " + rows.u8string();
        return false;
    }
    return true;
}

// The recorder lies in a folder of its own beside this program, under a name that says what it
// is, so that nobody takes it for the platform's library and copies it beside the host engine.
std::filesystem::path RecorderFolder() { return ExecutableDirectory() / ORRINDALE_RECORDER_FOLDER; }

// Where the plug-in will find its motion library, as far as the host can tell.
void CheckRecorderPlace(HostLog& log) {
    const std::filesystem::path recorder = RecorderFolder() / TILTRUNE_MI_FILE_NAME;
    std::error_code ec;
    if (!std::filesystem::exists(recorder, ec)) {
        const std::string text = "no motion recorder at " + recorder.u8string() +
                                 ": the plug-in will not find its motion library";
        log.Host(text);
        std::fprintf(stderr, "orrindale-host: %s\n", text.c_str());
    } else {
        log.Host("motion recorder: " + recorder.u8string());
    }
    const std::string installed = InstalledMotionLibraryFolder();
    if (!installed.empty()) {
        const std::string text = "the registry names a motion library folder, " + installed +
                                 ": the plug-in loads the library from there, not the recorder";
        log.Host(text);
        std::fprintf(stderr, "orrindale-host: %s\n", text.c_str());
    }
}

// What a run leaves for its summary, its report and the terminal once the plug-in is shut down.
struct PlayedRun {
    int status = kPlayed;
    std::string failure;  // why it failed, as said on standard error
    Summary summary;
    std::string text;  // the summary's text, with the real seat's and the capture's lines
    ReportFacts facts;
    std::vector<std::string> window;  // the debug window's last frame
};

// Plays the scenario once, into outputs (prepared), with settings, up to the summary's text:
// summary.txt is neither written nor committed. runB: the second run of --compare, played
// straight through, its records not held against a capture's, its messages named.
PlayedRun PlayRun(const Options& o, const Scenario& scenario, const RunSettings& settings,
                  RunOutputs& outputs, bool runB) {
    PlayedRun run;
    const std::string says = runB ? "run B: " : "";
    const auto failed = [&](int status, const std::string& text) {
        std::fprintf(stderr, "orrindale-host: %s%s\n", says.c_str(), text.c_str());
        run.status = status;
        run.failure = text;
        return run;
    };
    const std::filesystem::path file = std::filesystem::absolute(o.plugin);
    run.facts.scenario = o.scenario;
    run.facts.plugin = file.u8string();
    run.facts.rate = o.rate;
    run.facts.started = LocalTimeNow();
    run.facts.denied.assign(o.denied.begin(), o.denied.end());
    run.facts.settings = settings.File().u8string();
    const std::string where = (runB ? outputs.Final("") : o.out).u8string();
    std::string error;

    HostLog log;
    log.SetSpeaker(says);
    if (!log.Open(outputs.Part(kHostLogFile)) ||
        !CreateEmpty(outputs.Part(kTelemetryFile), CsvHeader()) ||
        !CreateEmpty(outputs.Part(kJournalFile), "")) {
        return failed(kFailed, "cannot write into " + where);
    }
    SetEnvironment(recording::kCsvVariable, outputs.Part(kTelemetryFile).u8string());
    SetEnvironment(recording::kJournalVariable, outputs.Part(kJournalFile).u8string());
    log.Host("scenario " + scenario.name + ": " + std::to_string(scenario.frames.size()) + " frames");
    CheckRecorderPlace(log);
    RealSeat seat(InstalledMotionLibraryFolder(), outputs.Final(kSeatFolder));
    CaptureReplay replay(scenario);
    // Run B's settings differ from the capture's by its purpose; run A has said the rest.
    if (!runB) replay.Announce(settings.File(), settings.Whose(), log);

    std::unique_ptr<HostGui> gui;
    try {
        gui = MakeGui(o.gui, log, o.interactive ? GuiOutput::OnScreen : GuiOutput::OffScreen);
    } catch (const std::runtime_error& e) {
        return failed(kFailed, e.what());
    }
    std::string failure;
    Summary& summary = run.summary;
    summary.scenario = scenario.name;
    std::unique_ptr<Session> session;
    // Made once, for the first load: a plug-in loaded anew is given the same folder. A named
    // settings file is given in a folder of its own, made when the plug-in has loaded.
    std::filesystem::path componentFolder;
    const auto folderToGive = [&]() {
        if (componentFolder.empty()) {
            std::filesystem::path settingsFolder;
            if (!settings.ComponentFolder(outputs.Final(""), settingsFolder, error)) {
                throw std::runtime_error(error);
            }
            if (settings.Named()) outputs.KeepComponentSettings();
            componentFolder = seat.ComponentFolder(settings.File(), settingsFolder, log);
            summary.settings = settings.Describe(componentFolder);
            log.Host("settings " + summary.settings);
        }
        return componentFolder;
    };
    const auto start = [&]() -> bool {
        try {
            session = std::make_unique<Session>(file, folderToGive, o.ansiPath, log, *gui, o.denied,
                                                scenario.frames.front(), !scenario.notes.missionStarts);
            return true;
        } catch (const std::exception& e) {
            failed(kFailed, e.what());
            return false;
        }
    };
    if (!start()) return run;
    ScopeFeed scope(outputs.Part(kTelemetryFile), o.scopeSeconds);
    gui->ShowScope(scope);

    const std::vector<double> clocks = HostClocks(scenario);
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
            if (!session->HasDebugUI()) {
                failure = "--window-shot: the plug-in registered no DebugUIListenerAPI to draw";
                break;
            }
            if (!WriteWindowShot(*gui, session->DrawDebugUI(), outputs, k, failure)) break;
            if (!WriteScopeShot(*gui, scope, outputs, k, failure)) break;
        }
        progress.Frame(k + 1);
        if (!o.interactive) {
            if (k == last) break;
            ++k;
            continue;
        }
        // The last frame stays on screen until the window is closed or another frame is asked for.
        for (;;) {
            Request request;
            if (!script.empty()) {
                request = script.back();
                script.pop_back();
                if (script.empty()) gui->Hold();
            } else {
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
                gui->BeginFrame();
                session->DrawDebugUI()();
                gui->EndFrame();
                continue;
            }
            const SeekPlan plan = PlanSeek(k, ResolveSeek(request.target, k, clocks));
            if (PastTheEnd(request.target, clocks)) {
                const std::string text = "goto " + SeekTargetText(request.target) +
                                         " is past the end: the last frame is " +
                                         std::to_string(last) + ", shown instead";
                log.Host(text);
                std::fprintf(stderr, "orrindale-host: %s\n", text.c_str());
            }
            if (plan.none) continue;
            if (plan.restart) {
                log.Host("back to frame " + std::to_string(plan.target) +
                         ": the plug-in is loaded anew and played again from frame 0");
                session->Stop();
                session.reset();
                // The recorder's files and the log's counts start again with the plug-in, so that
                // the results are those of one play up to the frame shown.
                if (!CreateEmpty(outputs.Part(kTelemetryFile), CsvHeader()) ||
                    !CreateEmpty(outputs.Part(kJournalFile), "")) {
                    return failed(kFailed, "cannot write into " + where);
                }
                scope.Restart();
                log.ResetCounts();
                gui->PluginReloaded();
                if (!start()) return run;
            } else {
                log.Host("on to frame " + std::to_string(plan.target));
            }
            k = plan.first;
            quietUntil = plan.target;
            break;
        }
    }
    progress.Done();
    gui->Quiet(false);
    if (failure.empty() && k == last) session->MissionStarts(scenario.notes.missionStartsAfter);
    const std::string settingsMissingIn = session->SettingsMissingIn();
    session->Stop([&](const ComponentAPI& component) {
        if (o.report) run.facts.pluginVersion = ComponentIdentity(component);
    });
    if (!failure.empty()) return failed(kFailed, failure);
    log.Host("played " + std::to_string(summary.frames) + " frames");
    summary.infos = log.Count(Level::Info);
    summary.warnings = log.Count(Level::Warning);
    summary.errors = log.Count(Level::Error);
    summary.hostProblems = log.Problems();
    log.Close();
    run.facts.settingsWhere = summary.settings;
    run.window = gui->LastFrame();

    seat.TakeCapture(outputs.Part(kTelemetryFile));
    if (!ReadRecording(outputs.Part(kTelemetryFile), outputs.Part(kJournalFile), scenario.frames,
                       outputs.Part(kSpikesFile), summary, error)) {
        return failed(kFailed, error);
    }
    if (summary.records == 0) summary.noRecordNotes = WhyNoRecords(log, settingsMissingIn);
    std::string captureLines, seatLines;
    if (!replay.Report(summary.frames, outputs.Part(kTelemetryFile), outputs, captureLines, error,
                       !runB, !seat.Captured()) ||
        !seat.Report(outputs.Part(kTelemetryFile), outputs, seatLines, error)) {
        return failed(kFailed, error);
    }
    run.text = FormatSummary(summary) + seatLines + captureLines;
    // Settings that connect the platform, and not one record: the plug-in did not find them, or
    // did not load the library.
    if (summary.records == 0 && settings.EnablesPlatform()) {
        run.status = kNoRecord;
        std::string text = says + "no record reached the motion library, though the settings (" +
                           summary.settings + ") enable the platform (\"enabled\" in \"Karvoss\"):";
        for (const std::string& note : summary.noRecordNotes) text += "\n  " + note;
        std::fprintf(stderr, "orrindale-host: %s\n", text.c_str());
    }
    return run;
}

// Writes the run's summary.txt and gives every file of the run its real name (earlierRunB:
// RunOutputs::Commit).
bool Commit(PlayedRun& run, RunOutputs& outputs, const std::string& says, bool earlierRunB = true) {
    std::string error;
    {
        std::ofstream out(outputs.Part(kSummaryFile), std::ios::binary);
        out << run.text;
    }
    if (outputs.Commit(error, earlierRunB)) return true;
    std::fprintf(stderr, "orrindale-host: %s%s\n", says.c_str(), error.c_str());
    run.status = kFailed;
    run.failure = error;
    return false;
}

// Run B of --compare, into outputs' kComparedFolder, after run A has played; its files are
// committed when it succeeds, and comparison holds the table, or why run B failed. Run A's
// results do not depend on it.
PlayedRun PlayRunB(const Options& o, const Scenario& scenario, RunOutputs& outputs,
                   Comparison& comparison) {
    PlayedRun run;
    const std::filesystem::path folder = outputs.Final(kComparedFolder);
    comparison.folderB = folder.u8string();
    RunSettings settings(std::filesystem::absolute(o.plugin).parent_path());
    if (!o.quiet) {
        std::fprintf(stderr, "orrindale-host: run B: %s with %s, into %s\n", scenario.name.c_str(),
                     o.compare.u8string().c_str(), folder.u8string().c_str());
    }
    const auto failed = [&run](int status, const std::string& text) {
        std::fprintf(stderr, "orrindale-host: run B: %s\n", text.c_str());
        run.status = status;
        run.failure = text;
    };
    std::string error;
    {
        RunOutputs outputsB(folder);  // its parts go with it unless committed
        if (!settings.Use(o.compare, error)) {
            failed(kBadInput, "--compare: " + error);
        } else if (!outputsB.Prepare(error)) {
            failed(kFailed, error);
        } else {
            run = PlayRun(o, scenario, settings, outputsB, true);
        }
        if (Played(run.status) && Commit(run, outputsB, "run B: ") &&
            !CompareRuns(outputs.Part(kTelemetryFile), outputsB.Final(kTelemetryFile), comparison,
                         error)) {
            failed(kFailed, error);
        }
    }
    comparison.settingsB = run.summary.settings.empty()
                               ? std::filesystem::absolute(o.compare).u8string()
                               : run.summary.settings;
    if (!Played(run.status)) {
        comparison.failedB = run.failure + " (exit status " + std::to_string(run.status) + ")";
        // The folder is left without anything that looks like a result, and goes when empty; a
        // file of that name is not run B's.
        std::error_code ec;
        if (std::filesystem::is_directory(folder, ec)) {
            std::filesystem::remove(folder / kComponentFolder / kSettingsFile, ec);
            std::filesystem::remove(folder / kComponentFolder, ec);
            std::filesystem::remove(folder, ec);
        }
    }
    return run;
}

// With --ansi-path, whether every folder the plug-in may be handed has a form in the ANSI code
// page: its own, or one in the output folder (--settings, --compare, a platform's own library).
bool AnsiFoldersHold(const Options& o, const RunSettings& settings, std::string& error) {
    if (!o.ansiPath) return true;
    std::vector<std::filesystem::path> folders;
    if (!settings.Named()) folders.push_back(std::filesystem::absolute(o.plugin).parent_path());
    if (settings.Named() || !o.compare.empty() || !InstalledMotionLibraryFolder().empty()) {
        folders.push_back(std::filesystem::absolute(o.out));
    }
    std::string text;
    for (const std::filesystem::path& folder : folders) {
        if (!ComponentPathText(folder, true, text, error)) return false;
    }
    return true;
}

// Everything is checked before the output folder is looked at: a run refused leaves it as it was.
int Play(const Options& o) {
    std::string error;
    Scenario scenario;
    try {
        scenario = LoadScenario(o.scenario, o.rate, o.frames);
    } catch (const ScenarioError& e) {
        std::fprintf(stderr, "orrindale-host: %s\n", e.what());
        return kBadInput;
    }
    RunSettings settings(std::filesystem::absolute(o.plugin).parent_path());
    if (!o.settings.empty() && !settings.Use(o.settings, error)) {
        std::fprintf(stderr, "orrindale-host: --settings: %s\n", error.c_str());
        return kBadInput;
    }
    if (!o.shots.empty() && *o.shots.rbegin() >= scenario.frames.size()) {
        std::fprintf(stderr, "orrindale-host: --window-shot: frame %zu is past the last frame, %zu\n",
                     *o.shots.rbegin(), scenario.frames.size() - 1);
        return kBadInput;
    }
    if (!AnsiFoldersHold(o, settings, error)) {
        std::fprintf(stderr, "orrindale-host: --ansi-path: %s: the plug-in cannot be handed it\n",
                     error.c_str());
        return kBadInput;
    }
    RunOutputs outputs(o.out);
    if (!outputs.Prepare(error)) {
        std::fprintf(stderr, "orrindale-host: %s\n", error.c_str());
        return kFailed;
    }

    PlayedRun a = PlayRun(o, scenario, settings, outputs, false);
    if (!Played(a.status)) return a.status;
    PlayedRun b;
    if (!o.compare.empty()) {
        Comparison comparison;
        comparison.settingsA = a.summary.settings;
        b = PlayRunB(o, scenario, outputs, comparison);
        a.text += FormatComparison(comparison);
        if (Played(b.status)) a.facts.compared = comparison.folderB;
    }
    // Run B's results, committed, replace those of an earlier run B; else those go with run A's.
    if (!Commit(a, outputs, "", a.facts.compared.empty())) return a.status;
    if (o.report) {
        const auto report = [](const std::filesystem::path& dir, const ReportFacts& facts,
                               const char* says) {
            const std::string note = WriteReport(dir, facts);
            if (!note.empty()) std::fprintf(stderr, "orrindale-host: %s%s\n", says, note.c_str());
        };
        report(outputs.Final(""), a.facts, "");
        if (!a.facts.compared.empty()) report(a.facts.compared, b.facts, "run B: ");
    }
    if (!o.quiet) std::fputs(a.text.c_str(), stdout);
    if (o.printWindow) {
        std::fputs("Debug window, last frame:\n", stdout);
        for (const std::string& row : a.window) std::printf("  %s\n", row.c_str());
    }
    return o.compare.empty() ? a.status : PairStatus(a.status, b.status);
}

// --version: the simulator's, and the plug-in's as its identity queries answer, loaded and
// registered but never started.
int PrintVersions(const Options& o) {
    std::printf("orrindale-host %s\n", ORRINDALE_HOST_VERSION);
    if (o.plugin.empty()) return kPlayed;
    const std::filesystem::path file = std::filesystem::absolute(o.plugin);
    HostLog log;  // opened nowhere: loading alone
    try {
        const Plugin plugin(file, log);
        const std::string identity = ComponentIdentity(*plugin.Tables().component);
        std::printf("%s: %s\n", file.u8string().c_str(),
                    identity.empty() ? "the plug-in names no version" : identity.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orrindale-host: %s\n", e.what());
        return kFailed;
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
    if (options.version) return PrintVersions(options);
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
    if (!EnsureLibrarySearchPath(RecorderFolder(), argv, error)) {
        std::fprintf(stderr, "orrindale-host: %s\n", error.c_str());
        return kFailed;
    }
    return Play(options);
}

int Main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orrindale-host: %s\n", e.what());
        return kFailed;
    }
}

}  // namespace
}  // namespace host

#ifdef _WIN32
// The arguments as Windows holds them, wide: any folder's name, whatever the ANSI code page.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    try {
        args = host::Utf8Arguments(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orrindale-host: %s\n", e.what());
        return host::kFailed;
    }
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(&arg[0]);
    pointers.push_back(nullptr);
    return host::Main(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return host::Main(argc, argv); }
#endif
