// One load of the plug-in, driven as the engine drives it: the file loaded and registered, the
// host APIs handed over, SetComponentPath, StartComponent and OnMissionStart; then each frame's
// OnFrameUpdate and OnDebugDraw; at the end ShutdownComponent and the unload. Playing back to an
// earlier frame ends one session and starts another, since only a fresh load of the plug-in
// forgets the frames it has been given.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "plugin/host_api.h"
#include "tools/host/scenario.h"

namespace host {

class HostApis;
class HostGui;
class HostLog;
class Plugin;

// Where the host is, for its log and for the recorder's rows.
void At(HostLog& log, const std::string& where);

class Session {
public:
    // Loads and starts the plug-in, the first frame answering the queries of start-up, with a
    // mission start unless the scenario places its mission starts between frames (a capture's,
    // in Frame::missionStarts). Throws std::runtime_error when the file cannot be loaded or
    // registers no usable tables.
    // folderToGive answers the folder to give SetComponentPath, asked when it is given; it is
    // handed as UTF-8, or with ansi in the ANSI code page (os.h), and a folder without a form
    // there throws std::runtime_error.
    Session(const std::filesystem::path& file,
            const std::function<std::filesystem::path()>& folderToGive, bool ansi, HostLog& log,
            HostGui& gui, const std::set<std::string>& denied, const Frame& first,
            bool missionStartAtLoad);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Frame k, clock being the host's clock with it: the mission starts that come before it,
    // OnFrameUpdate, then OnDebugDraw in a frame of the debug UI. The host answers from frame
    // until the next Play or Stop, the mission starts before the next frame among them: it must
    // stay as it is until then.
    void Play(std::size_t k, const Frame& frame, double clock);
    // OnDebugDraw alone, for a debug UI drawn again; nothing when the plug-in has no listener.
    const std::function<void()>& DrawDebugUI() const { return draw_; }
    bool HasDebugUI() const;
    // The folder given to the plug-in when it holds no settings.json; empty when it does.
    const std::string& SettingsMissingIn() const { return settingsMissingIn_; }

    // OnMissionStart count times, as after the last frame of a capture that counted them there.
    void MissionStarts(int32_t count);

    // ShutdownComponent, then afterShutdown (when given) with the component's table, the check
    // of what the plug-in never released, and the unload.
    void Stop(const std::function<void(const ComponentAPI&)>& afterShutdown = nullptr);

private:
    void MissionStart();

    HostLog& log_;
    HostGui& gui_;
    Frame first_;  // answers start-up's queries
    std::unique_ptr<Plugin> plugin_;
    std::unique_ptr<HostApis> apis_;
    std::function<void()> draw_;
    std::string settingsMissingIn_;
};

}  // namespace host
