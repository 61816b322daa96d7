// The host's debug user interface drawn by Dear ImGui: the screen, the IMGuiAPI table, window
// shots off screen, and on screen a scenario held to real time with pause and step keys.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "plugin/host_api.h"
#include "tools/imgui-host/imgui_api_table.h"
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
    // the last frame into *png as PNG, kShotWidth by kShotHeight pixels.
    bool Shot(const std::function<void()>& draw, std::string* png, std::string* error);

    // On screen, after each simulation frame: keeps drawing the debug UI until the next frame
    // of seconds is due. Space pauses and goes on; while paused, right arrow or N lets one
    // frame through. Closed once the window has been closed; Asked as soon as a window of the
    // host's has called Ask.
    enum class Paced { Next, Closed, Asked };
    Paced Pace(double seconds, const std::function<void()>& draw);

    // The playback's controls, for the host's windows: pause or go on, one step, and a request
    // of the host's own that ends the wait (Asked).
    bool Paused() const { return paused_; }
    void Hold() { paused_ = true; }
    void TogglePause() { paused_ = !paused_; }
    void Step() { ++steps_; }
    void Ask() { asked_ = true; }
    // Frames on the way to another make no ImGui frame: the plug-in's calls go to the journal
    // alone, and nothing is drawn or waited for.
    void SetQuiet(bool quiet) {
        quiet_ = quiet;
        table_.SetQuiet(quiet);
    }
    void PluginReloaded() { table_.PluginReloaded(); }

    // On screen: a window of the host's own drawn beside the debug UI in every frame.
    void SetBeside(std::function<void()> draw) { beside_ = std::move(draw); }
    // Off screen: draws window alone (a function that begins and ends one ImGui window) until it
    // has settled and puts the last frame into *png, as Shot does.
    bool WindowShot(const std::function<void()>& window, std::string* png, std::string* error);

private:
    ImGuiGui(std::unique_ptr<Screen> screen, const IMGuiAPI& journal);
    void Redraw(const std::function<void()>& draw, const char* note);
    void DrawBeside();

    std::unique_ptr<Screen> screen_;
    IMGuiApiTable table_;
    std::string status_;
    std::function<void()> beside_;
    bool paused_ = false;
    bool quiet_ = false;
    bool asked_ = false;
    int steps_ = 0;
    std::chrono::steady_clock::time_point due_{};
};

}  // namespace imgui_host
