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
#include "tools/host/host_apis.h"
#include "tools/host/host_log.h"
#include "tools/host/no_records.h"
#include "tools/host/options.h"
#include "tools/host/os.h"
#include "tools/host/outputs.h"
#include "tools/host/plugin.h"
#include "tools/host/real_seat.h"
#include "tools/host/replay.h"
#include "tools/host/report.h"
#include "tools/host/scenario.h"
#include "tools/host/summary.h"
#include "tools/motion-recorder/recording.h"

namespace host {
namespace {

std::string ClockText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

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

void At(HostLog& log, const std::string& where) {
    log.SetPhase(where);
    SetEnvironment(recording::kAtVariable, where);
}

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
    SetEnvironment(recording::kCsvVariable, outputs.Part(kTelemetryFile).string());
    SetEnvironment(recording::kJournalVariable, outputs.Part(kJournalFile).string());
    log.Host("scenario " + scenario.name + ": " + std::to_string(scenario.frames.size()) + " frames");
    CheckRecorderPlace(log);
    RealSeat seat(InstalledMotionLibraryFolder(), outputs.Final(kSeatFolder));
    CaptureReplay replay(scenario);
    replay.Announce(std::filesystem::absolute(o.plugin).parent_path() / "settings.json", log);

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
    std::string settingsMissingIn;
    Summary summary;
    summary.scenario = scenario.name;
    {
        const std::filesystem::path file = std::filesystem::absolute(o.plugin);
        std::unique_ptr<Plugin> plugin;
        try {
            plugin = std::make_unique<Plugin>(file, log);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "orrindale-host: %s\n", e.what());
            return kFailed;
        }
        const ProvidedTables& tables = plugin->Tables();
        HostApis apis(log, *gui, *plugin, o.denied);
        apis.SetFrame(scenario.frames.front());

        // The folder that holds the plug-in and its settings.json, with a trailing separator.
        At(log, "SetComponentPath");
        const std::string folder =
            (seat.ComponentFolder(file.parent_path(), log) / "").make_preferred().string();
        if (!std::filesystem::exists(file.parent_path() / "settings.json")) {
            log.Host("no settings.json in " + folder);
            settingsMissingIn = folder;
        }
        log.Host("SetComponentPath " + folder + " answered " +
                 std::to_string(tables.component->setComponentPath(folder.c_str())));

        At(log, "StartComponent");
        log.Host("StartComponent answered " +
                 std::to_string(tables.component->startComponent(apis.Manager(), apis.Proxy())));
        const auto missionStart = [&log, &tables] {
            At(log, "OnMissionStart");
            if (tables.missionListener != nullptr) {
                log.Host("OnMissionStart answered " +
                         std::to_string(tables.missionListener->onMissionStart()));
            }
        };
        // A capture's mission starts come where the engine made them, between frames.
        if (!scenario.notes.missionStarts) missionStart();

        Progress progress(scenario.frames.size(), !o.quiet);
        const std::function<void()> drawDebugUI = [&tables] {
            if (tables.debugUIListener != nullptr) tables.debugUIListener->onDebugDraw();
        };
        // A host that pauses passes 0 as the frame time, and still draws at its frame rate.
        const double idleFrame = 1.0 / o.rate;
        bool windowOpen = true;
        std::size_t played = 0;
        double clock = 0.0;
        for (std::size_t k = 0; k < scenario.frames.size(); ++k) {
            const Frame& frame = scenario.frames[k];
            for (int32_t m = 0; m < frame.missionStarts; ++m) missionStart();
            clock += static_cast<double>(frame.dt);
            apis.SetFrame(frame);
            At(log, "frame " + std::to_string(k) + " " + ClockText(clock));
            const int32_t result = tables.applicationListener->onFrameUpdate(frame.dt);
            if (result != 0) log.Problem("OnFrameUpdate answered " + std::to_string(result));
            if (tables.debugUIListener != nullptr) {
                gui->BeginFrame();
                tables.debugUIListener->onDebugDraw();
                gui->EndFrame();
            }
            played = k + 1;
            if (o.shots.count(k) != 0) {
                if (tables.debugUIListener == nullptr) {
                    failure = "--window-shot: the plug-in registered no DebugUIListenerAPI to draw";
                    break;
                }
                if (!WriteWindowShot(*gui, drawDebugUI, outputs, k, failure)) break;
            }
            if (o.interactive) {
                const double seconds = frame.dt > 0.0f ? static_cast<double>(frame.dt) : idleFrame;
                windowOpen = gui->Pace(seconds, drawDebugUI);
                if (!windowOpen) {
                    log.Host("the window was closed at frame " + std::to_string(k));
                    break;
                }
            }
            progress.Frame(k + 1);
        }
        progress.Done();
        // The last frame stays on screen until the window is closed.
        while (o.interactive && windowOpen && failure.empty()) {
            gui->BeginFrame();
            drawDebugUI();
            gui->EndFrame();
            windowOpen = gui->Pace(idleFrame, drawDebugUI);
        }
        summary.frames = played;
        summary.seconds = clock;

        At(log, "ShutdownComponent");
        log.Host("ShutdownComponent answered " +
                 std::to_string(tables.component->shutdownComponent()));
        if (o.report) facts.pluginVersion = ComponentIdentity(*tables.component);
        apis.CheckReleased();
        At(log, "unload");
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "orrindale-host: %s\n", failure.c_str());
        return kFailed;
    }
    log.Host("played " + std::to_string(summary.frames) + " frames");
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
        std::ofstream out(outputs.Part(kSummaryFile), std::ios::binary);
        out << text;
    }
    if (!outputs.Commit(error)) {
        std::fprintf(stderr, "orrindale-host: %s\n", error.c_str());
        return kFailed;
    }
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
    const std::vector<std::string> guis = GuiNames();
    if (std::find(guis.begin(), guis.end(), options.gui) == guis.end()) {
        std::fprintf(stderr, "orrindale-host: no debug interface named '%s'\n",
                     options.gui.c_str());
        return kBadInput;
    }
    std::string error;
    if (!EnsureLibrarySearchPath(RecorderFolder(), argv, error)) {
        std::fprintf(stderr, "orrindale-host: %s\n", error.c_str());
        return kFailed;
    }
    return Play(options);
}

}  // namespace
}  // namespace host

int main(int argc, char** argv) {
    try {
        return host::Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orrindale-host: %s\n", e.what());
        return 1;
    }
}
