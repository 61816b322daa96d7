#include "tools/imgui-host/imgui_gui.h"

#include <chrono>

#include "tools/imgui-host/png.h"

namespace imgui_host {
namespace {

// Behind by more than this, the player drops the time rather than racing to catch up.
constexpr int kMostStepsPerFrame = 8;

}  // namespace

std::unique_ptr<ImGuiGui> ImGuiGui::Open(Output output, const IMGuiAPI& journal,
                                         std::string* error) {
    std::unique_ptr<Screen> screen = Screen::Open(output, "orrindale-host", error);
    if (screen == nullptr) return nullptr;
    return std::unique_ptr<ImGuiGui>(new ImGuiGui(std::move(screen), journal));
}

ImGuiGui::ImGuiGui(std::unique_ptr<Screen> screen, const IMGuiAPI& journal)
    : screen_(std::move(screen)), table_(journal) {}

void ImGuiGui::Frame(const std::string& status, const std::function<void()>& draw) {
    screen_->NewFrame();
    table_.BeginDebugUI(status);
    draw();
    table_.EndDebugUI();
    screen_->Render();
}

bool ImGuiGui::Shot(const std::string& status, const std::function<void()>& draw,
                    const std::filesystem::path& png, std::string* error) {
    if (screen_->Where() != Output::OffScreen) {
        *error = "window shots are taken off screen only";
        return false;
    }
    for (int i = 0; i < kSettleFrames; ++i) Frame(status, draw);
    return WritePng(png, kShotWidth, kShotHeight, screen_->ReadPixels(), error);
}

void ImGuiGui::Play(const Playback& playback) {
    using Clock = std::chrono::steady_clock;
    const std::chrono::duration<double> frame(playback.frameSeconds);
    bool paused = false;
    bool ended = false;
    Clock::time_point due = Clock::now();
    for (;;) {
        const Input input = screen_->PollInput();
        if (input.closed) return;
        if (input.pauses % 2 != 0) paused = !paused;
        const Clock::time_point now = Clock::now();
        if (paused || ended) {
            for (int i = 0; i < input.steps && !ended; ++i) ended = !playback.step();
            due = now;
        } else {
            int steps = 0;
            while (due <= now && steps < kMostStepsPerFrame && !ended) {
                ended = !playback.step();
                due += std::chrono::duration_cast<Clock::duration>(frame);
                ++steps;
            }
            if (due <= now) due = now;
        }
        std::string status = playback.status();
        if (ended) {
            status += "  (end)";
        } else if (paused) {
            status += "  (paused: space goes on, right arrow or N steps)";
        }
        Frame(status, playback.draw);
    }
}

}  // namespace imgui_host
