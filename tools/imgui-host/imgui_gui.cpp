#include "tools/imgui-host/imgui_gui.h"

#include <imgui.h>

#include <algorithm>
#include <thread>

#include "tools/imgui-host/png.h"

namespace imgui_host {
namespace {

using Clock = std::chrono::steady_clock;

const char* const kPausedNote = "paused: space goes on, right/N steps, left/B steps back";
// How often a paused window is drawn again and input looked at.
constexpr std::chrono::milliseconds kIdle(10);

}  // namespace

std::unique_ptr<ImGuiGui> ImGuiGui::Open(Output output, const IMGuiAPI& journal,
                                         std::string* error) {
    std::unique_ptr<Screen> screen = Screen::Open(output, "orrindale-host", error);
    if (screen == nullptr) return nullptr;
    return std::unique_ptr<ImGuiGui>(new ImGuiGui(std::move(screen), journal));
}

ImGuiGui::ImGuiGui(std::unique_ptr<Screen> screen, const IMGuiAPI& journal)
    : screen_(std::move(screen)), table_(journal) {}

void ImGuiGui::BeginFrame(const std::string& status) {
    status_ = status;
    if (quiet_) return;
    screen_->NewFrame();
    table_.BeginDebugUI(status);
}

void ImGuiGui::EndFrame() {
    if (quiet_) return;
    table_.EndDebugUI();
    DrawBeside();
    // Off screen, only a shot needs pixels; the frames between are laid out, not rasterised.
    screen_->Render(screen_->Where() == Output::OnScreen);
}

void ImGuiGui::Redraw(const std::function<void()>& draw, const char* note) {
    screen_->NewFrame();
    table_.BeginDebugUI(note != nullptr ? status_ + "\n" + note : status_);
    draw();
    table_.EndDebugUI();
    DrawBeside();
    screen_->Render(true);
}

// Window shots show the debug UI alone: the host's windows beside it have shots of their own.
void ImGuiGui::DrawBeside() {
    if (beside_ && screen_->Where() == Output::OnScreen) beside_();
}

bool ImGuiGui::WindowShot(const std::function<void()>& window, std::string* png,
                          std::string* error) {
    if (screen_->Where() != Output::OffScreen) {
        *error = "window shots are taken off screen only";
        return false;
    }
    for (int i = 0; i < kSettleFrames; ++i) {
        screen_->NewFrame();
        window();
        screen_->Render(true);
    }
    return EncodePng(kShotWidth, kShotHeight, screen_->ReadPixels(), png, error);
}

bool ImGuiGui::Shot(const std::function<void()>& draw, std::string* png, std::string* error) {
    if (screen_->Where() != Output::OffScreen) {
        *error = "window shots are taken off screen only";
        return false;
    }
    for (int i = 0; i < kSettleFrames; ++i) Redraw(draw, nullptr);
    return EncodePng(kShotWidth, kShotHeight, screen_->ReadPixels(), png, error);
}

ImGuiGui::Paced ImGuiGui::Pace(double seconds, const std::function<void()>& draw) {
    const auto frame =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // The first frame, and one that ran late, count from now: the scenario does not race to
    // catch up with time it lost.
    const Clock::time_point start = Clock::now();
    if (due_ == Clock::time_point{} || due_ + frame < start) due_ = start;
    due_ += frame;
    for (;;) {
        Input input = screen_->PollInput();
        if (input.closed) return Paced::Closed;
        // Keys typed into a text field of the host's are text, not controls.
        if (ImGui::GetIO().WantTextInput) input.pauses = input.steps = 0;
        input.steps += steps_;
        steps_ = 0;
        if (input.pauses % 2 != 0) paused_ = !paused_;
        if (asked_) {
            asked_ = false;
            return Paced::Asked;
        }
        const Clock::time_point now = Clock::now();
        if (paused_) {
            due_ = now;
            if (input.steps > 0) return Paced::Next;
            Redraw(draw, kPausedNote);
            std::this_thread::sleep_for(kIdle);
            continue;
        }
        if (now >= due_) return Paced::Next;
        std::this_thread::sleep_until(std::min(due_, now + kIdle));
    }
}

}  // namespace imgui_host
