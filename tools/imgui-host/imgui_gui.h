// The host's debug user interface drawn by Dear ImGui: the screen, the IMGuiAPI table, window
// shots off screen, and on screen a scenario held to real time with pause and step keys.
#pragma once

#include <chrono>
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

class ImGuiGui {
public:
    // Null, with the reason in *error, when there is no display or no OpenGL context.
    static std::unique_ptr<ImGuiGui> Open(Output output, const IMGuiAPI& journal, std::string* error);

    IMGuiAPI* Api() { return table_.Api(); }
    Output Where() const { return screen_->Where(); }
    const std::string& Renderer() const { return screen_->Renderer(); }

    // Around each OnDebugDraw: one frame of the host's debug UI, with status at its top.
    void BeginFrame(const std::string& status);
    void EndFrame();

    // Off screen: draws the debug UI (draw calls OnDebugDraw) until it has settled and writes
    // the last frame to png, kShotWidth by kShotHeight pixels.
    bool Shot(const std::function<void()>& draw, const std::filesystem::path& png,
              std::string* error);

    // On screen, after each simulation frame: keeps drawing the debug UI until the next frame
    // of seconds is due. Space pauses and goes on; while paused, right arrow or N lets one
    // frame through. False once the window has been closed.
    bool Pace(double seconds, const std::function<void()>& draw);

private:
    ImGuiGui(std::unique_ptr<Screen> screen, const IMGuiAPI& journal);
    void Redraw(const std::function<void()>& draw, const char* note);

    std::unique_ptr<Screen> screen_;
    ImGuiTable table_;
    std::string status_;
    bool paused_ = false;
    std::chrono::steady_clock::time_point due_{};
};

}  // namespace imgui_host
