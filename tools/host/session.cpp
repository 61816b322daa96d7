/*
 * Carries one plug-in from load to unload and keeps the host's answers in step with the frame
 * being played. The constructor loads the module, builds the host APIs around it and gives them
 * the first frame before any component call, because start-up may already query them. Play then
 * swaps in each new frame ahead of the update. At names the stage for the log and the recorder
 * ahead of the life-cycle calls. Stop empties both owning pointers, so nothing that reaches the
 * plug-in may be called after it.
 */
#include "tools/host/session.h"

#include <cstdio>
#include <stdexcept>

#include "tools/host/float_format.h"
#include "tools/host/gui.h"
#include "tools/host/host_apis.h"
#include "tools/host/host_log.h"
#include "tools/host/os.h"
#include "tools/host/plugin.h"
#include "tools/motion-recorder/recording.h"

namespace host {
namespace {

}  // namespace

// The symbol is looked up on the first call alone and the answer kept for the process, a null one
// included. When there is no such function, the place is passed on through an environment variable
// instead.
void At(HostLog& log, const std::string& where) {
    log.SetPhase(where);
    static const auto tell = reinterpret_cast<recording::AtFunction>(KeptSymbol(recording::kAtFunction));
    if (tell != nullptr) {
        tell(where.c_str());
    } else {
        SetEnvironment(recording::kAtVariable, where);
    }
}

Session::Session(const std::filesystem::path& file,
                 const std::function<std::filesystem::path()>& folderToGive, bool ansi, HostLog& log,
                 HostGui& gui, const std::set<std::string>& denied, const Frame& first,
                 bool missionStartAtLoad)
    : log_(log), gui_(gui), first_(first) {
    log.SetPhase("load");
    plugin_ = std::make_unique<Plugin>(file, log);
    const ProvidedTables& tables = plugin_->Tables();
    apis_ = std::make_unique<HostApis>(log, gui, *plugin_, denied, ansi);
    apis_->SetFrame(first_);
    // Holds the table by reference, so the function must not be called once Stop has unloaded the
    // plug-in. The listener is tested at each call.
    draw_ = [&tables] {
        if (tables.debugUIListener != nullptr) tables.debugUIListener->onDebugDraw();
    };

    // The folder that holds the plug-in and its settings.json, with a trailing separator.
    At(log, "SetComponentPath");
    const std::filesystem::path given = folderToGive();
    // Joining an empty path adds a separator only where the path does not end in one: "a/b"
    // becomes "a/b/", while "a/b/" stays as it is.
    const std::filesystem::path separated = (given / "").make_preferred();
    const std::string folder = Utf8FromPath(separated);
    std::string handed, error;
    // A throw here leaves the constructor, so ~Session does not run; the members built so far are
    // destroyed in reverse order, the APIs before the plug-in.
    if (!ComponentPathText(separated, ansi, handed, error)) {
        throw std::runtime_error("--ansi-path: " + error + ": the plug-in cannot be handed it");
    }
    // A missing file does not stop the start: the folder is logged and kept for SettingsMissingIn,
    // and the plug-in is still given the path.
    if (!std::filesystem::exists(given / "settings.json")) {
        log.Host("no settings.json in " + folder);
        settingsMissingIn_ = folder;
    }
    log.Host("SetComponentPath " + folder + (ansi ? " (in the ANSI " + AnsiCodePageName() + ")" : "") +
             " answered " + std::to_string(tables.component->setComponentPath(handed.c_str())));

    At(log, "StartComponent");
    log.Host("StartComponent answered " +
             std::to_string(tables.component->startComponent(apis_->Manager(), apis_->Proxy())));
    if (missionStartAtLoad) MissionStart();
}

void Session::MissionStart() {
    const ProvidedTables& tables = plugin_->Tables();
    At(log_, "OnMissionStart");
    if (tables.missionListener != nullptr) {
        log_.Host("OnMissionStart answered " + std::to_string(tables.missionListener->onMissionStart()));
    }
}

// A count of zero or below makes no call.
void Session::MissionStarts(int32_t count) {
    for (int32_t m = 0; m < count; ++m) MissionStart();
}

// Defined here because the header only declares Plugin and HostApis, and unique_ptr needs their
// full types to delete them.
Session::~Session() = default;

bool Session::HasDebugUI() const { return plugin_->Tables().debugUIListener != nullptr; }

// Every row is played alike, a catch-up row (Frame::catchUp) too: its answers, made up by the
// capture, bring the plug-in to the state that the frames the capture dropped left it in.
void Session::Play(std::size_t k, const Frame& frame, double clock) {
    const ProvidedTables& tables = plugin_->Tables();
    // These come before SetFrame, so queries made during a mission start are still answered from
    // the frame before.
    for (int32_t m = 0; m < frame.missionStarts; ++m) MissionStart();
    apis_->SetFrame(frame);
    // Set after the mission starts, since each of those changes the phase to its own name.
    At(log_, "frame " + std::to_string(k) + " " + ClockText(clock));
    const int32_t result = tables.applicationListener->onFrameUpdate(frame.dt);
    if (result != 0) log_.Problem("OnFrameUpdate answered " + std::to_string(result));
    if (tables.debugUIListener != nullptr) {
        gui_.BeginFrame();
        tables.debugUIListener->onDebugDraw();
        gui_.EndFrame();
    }
}

void Session::Stop(const std::function<void(const ComponentAPI&)>& afterShutdown) {
    At(log_, "ShutdownComponent");
    const ComponentAPI& component = *plugin_->Tables().component;
    log_.Host("ShutdownComponent answered " + std::to_string(component.shutdownComponent()));
    // The callback gets the component's table while the module is still loaded; after the resets
    // below the reference would be dead.
    if (afterShutdown) afterShutdown(component);
    apis_->CheckReleased();
    At(log_, "unload");
    // The APIs were built with a reference to the plug-in, so they go first.
    apis_.reset();
    plugin_.reset();
}

}  // namespace host
