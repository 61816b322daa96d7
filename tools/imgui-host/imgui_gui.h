// The host's debug user interface drawn by Dear ImGui: the screen, the IMGuiAPI table, window
// shots off screen and the scenario played on screen in real time.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "plugin/host_api.h"
#include "tools/imgui-host/imgui_table.h"
#include "tools/imgui-host/screen.h"

namespace imgui_host {

// Auto-resized windows take their size from the frame before, and the value column its place
// from the widest label of the frame before: a shot draws this many frames and keeps the last.
constexpr int kSettleFrames = 4;

// What the scenario gives the window on screen.
struct Playback {
    double frameSeconds = 1.0 / 60.0;         // one simulation frame
    std::function<bool()> step;               // runs one frame; false once the scenario has ended
    std::function<std::string()> status;      // the host's status line
    std::function<void()> draw;               // the plug-in's OnDebugDraw
};

class ImGuiGui {
public:
    // Null, with the reason in *error, when there is no display or no OpenGL context.
    static std::unique_ptr<ImGuiGui> Open(Output output, const IMGuiAPI& journal, std::string* error);

    IMGuiAPI* Api() { return table_.Api(); }
    const std::string& Renderer() const { return screen_->Renderer(); }

    // One frame of the host's debug UI; draw calls the plug-in's OnDebugDraw.
    void Frame(const std::string& status, const std::function<void()>& draw);

    // Off screen: draws the debug UI until it has settled and writes the last frame to png,
    // kShotWidth by kShotHeight pixels.
    bool Shot(const std::string& status, const std::function<void()>& draw,
              const std::filesystem::path& png, std::string* error);

    // On screen, until the window is closed: the scenario in real time; space pauses and goes
    // on, right arrow or N runs one frame while paused. At its end the last frame stays shown.
    void Play(const Playback& playback);

private:
    ImGuiGui(std::unique_ptr<Screen> screen, const IMGuiAPI& journal);

    std::unique_ptr<Screen> screen_;
    ImGuiTable table_;
};

}  // namespace imgui_host
