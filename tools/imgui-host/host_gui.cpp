// The "imgui" debug interface of orrindale-host: Dear ImGui draws the plug-in's window, and the
// text interface beside it checks every call and keeps the rows, so that --print-window and the
// window shots' text files show what the picture shows.
#include <imgui.h>

#include <stdexcept>

#include "tools/host/gui.h"
#include "tools/host/host_log.h"
#include "tools/imgui-host/imgui_gui.h"
#include "tools/imgui-host/scope_window.h"

namespace host {
namespace {

// Sends each plug-in frame to two sides: a text journal that keeps the rows, and a Dear ImGui
// front end that draws them. The plug-in calls the drawn table, which passes its calls on to the
// journal's slots, so both must be inside a frame whenever plug-in code runs. Shots and paused
// redraws run that code again through Journalled for this reason. The playback window leaves its
// wishes in asked_, and Pace hands them to the caller once the front end reports Asked.
class ImGuiHostGui : public HostGui {
public:
    ImGuiHostGui(HostLog& log, std::unique_ptr<HostGui> journal,
                 std::unique_ptr<imgui_host::ImGuiGui> gui)
        : log_(log), journal_(std::move(journal)), gui_(std::move(gui)) {}

    IMGuiAPI* Api() override { return gui_->Api(); }

    // The journal's frame encloses the drawn one: opened first here and closed last in EndFrame,
    // so calls made while the ImGui frame is open find the journal ready.
    void BeginFrame() override {
        journal_->BeginFrame();
        gui_->BeginFrame(log_.Phase());
    }

    void EndFrame() override {
        gui_->EndFrame();
        journal_->EndFrame();
    }

    std::vector<std::string> LastFrame() const override { return journal_->LastFrame(); }
    void KeepText(bool keep) override { journal_->KeepText(keep); }

    // The drawing side calls draw several times until the layout settles (kSettleFrames is 4), and
    // each pass is a journal frame of its own.
    bool Shot(const std::function<void()>& draw, std::string& png, std::string& error) override {
        return gui_->Shot(Journalled(draw), &png, &error);
    }

    // The wrapped draw runs just while the playback is paused; a running scenario waits without
    // drawing again and adds no journal frames.
    Request Pace(double seconds, const std::function<void()>& draw) override {
        Request request;
        switch (gui_->Pace(seconds, Journalled(draw))) {
            case imgui_host::ImGuiGui::Paced::Next:
                break;
            case imgui_host::ImGuiGui::Paced::Closed:
                request.kind = Request::Kind::Close;
                break;
            case imgui_host::ImGuiGui::Paced::Asked:
                // The stored request is taken out and reset, so that one click is answered once.
                request = asked_;
                asked_ = Request();
                break;
        }
        return request;
    }

    void Hold() override { gui_->Hold(); }
    void Quiet(bool quiet) override { gui_->SetQuiet(quiet); }
    void PluginReloaded() override { gui_->PluginReloaded(); }

    // Keeps a pointer to feed, which must therefore outlive the drawing and any later ScopeShot.
    void ShowScope(ScopeFeed& feed) override {
        scope_ = &feed;
        gui_->SetBeside([this] {
            imgui_host::DrawScope(scope_->Window(), false);
            DrawPlayback();
        });
    }

    bool ScopeShot(std::string& png, std::string& error) override {
        if (scope_ == nullptr) {
            error = "no telemetry scope to draw";
            return false;
        }
        // No Journalled here, because the scope's window makes no plug-in calls.
        return gui_->WindowShot([this] { imgui_host::DrawScope(scope_->Window(), true); }, &png,
                                &error);
    }

private:
    // The playback's buttons and keys (--interactive): back, pause, step, and a frame or a time
    // to go to. A seek holds the run at the frame it reaches.
    void DrawPlayback() {
        const ImGuiIO& io = ImGui::GetIO();
        // While a text field has the keyboard, B and G are typed characters and must not act as
        // controls.
        if (!io.WantTextInput) {
            if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_LeftArrow)) || ImGui::IsKeyPressed('B')) {
                Seek(SeekTarget());
            }
            // G starts a new target: the field is emptied for it.
            if (ImGui::IsKeyPressed('G', false)) {
                focusJump_ = true;
                jump_[0] = '\0';
            }
        }
        ImGui::SetNextWindowPos(ImVec2(imgui_host::kPlaybackWindowX, imgui_host::kPlaybackWindowY),
                                ImGuiCond_FirstUseEver);
        ImGui::Begin("Playback", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
        if (ImGui::Button("< back")) Seek(SeekTarget());
        ImGui::SameLine();
        if (ImGui::Button(gui_->Paused() ? "go on" : "pause")) gui_->TogglePause();
        ImGui::SameLine();
        if (ImGui::Button("step >")) gui_->Step();
        ImGui::SameLine();
        ImGui::TextUnformatted("  go to");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(90.0f);
        if (focusJump_) {
            // Focus goes to the next widget, so this stands directly before the field. The flag is
            // cleared at once, or the field would take the keyboard back every frame.
            ImGui::SetKeyboardFocusHere();
            focusJump_ = false;
        }
        const bool entered = ImGui::InputText("##goto", jump_, sizeof jump_,
                                              ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SameLine();
        // The field's result was taken beforehand and the button is tested first, so both widgets
        // are drawn even in the frame where Enter is pressed.
        if (ImGui::Button("go") || entered) {
            SeekTarget target;
            if (ParseSeekTarget(jump_, target)) {
                jumpError_.clear();
                Seek(target);
            } else {
                // A text that cannot be parsed leaves the run alone; the message stays until a
                // valid target is entered.
                jumpError_ = std::string("'") + jump_ + "' is neither a frame (1200) nor a time (20.5s)";
            }
        }
        // The message holds typed text, so it goes in as an argument: a percent sign in "50%" is
        // shown, not read as a format.
        if (!jumpError_.empty()) ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.3f, 1.0f), "%s", jumpError_.c_str());
        ImGui::TextDisabled("%s", imgui_host::kPlaybackKeys);
        ImGui::End();
    }

    // Stores the request before raising the flag that ends the wait in Pace. If two seeks come
    // before Pace returns, the later one replaces the earlier.
    void Seek(const SeekTarget& target) {
        asked_.kind = Request::Kind::Seek;
        asked_.target = target;
        gui_->Hold();
        gui_->Ask();
    }

    // A frame drawn again is a frame for the journal too: its rows are those of the last one.
    std::function<void()> Journalled(const std::function<void()>& draw) {
        return [this, draw] {
            journal_->BeginFrame();
            draw();
            journal_->EndFrame();
        };
    }

    HostLog& log_;
    // Declared before gui_ and so destroyed after it, since the drawn table holds copies of this
    // journal's slots.
    std::unique_ptr<HostGui> journal_;
    std::unique_ptr<imgui_host::ImGuiGui> gui_;
    ScopeFeed* scope_ = nullptr;
    Request asked_;
    // Room for 31 bytes of input and the closing zero.
    char jump_[32] = "";
    std::string jumpError_;
    bool focusJump_ = false;
};

}  // namespace

std::unique_ptr<HostGui> MakeImGuiGui(HostLog& log, GuiOutput output) {
    // Made first, because opening the drawn side copies the journal's table.
    std::unique_ptr<HostGui> journal = MakeTextGui(log);
    std::string error;
    std::unique_ptr<imgui_host::ImGuiGui> gui = imgui_host::ImGuiGui::Open(
        output == GuiOutput::OnScreen ? imgui_host::Output::OnScreen : imgui_host::Output::OffScreen,
        *journal->Api(), &error);
    if (gui == nullptr) throw std::runtime_error("--gui imgui: " + error);
    log.Host(std::string("debug interface: Dear ImGui ") + IMGUI_VERSION + ", " +
             (output == GuiOutput::OnScreen ? "on screen" : "off screen") + ", OpenGL renderer " +
             gui->Renderer());
    return std::make_unique<ImGuiHostGui>(log, std::move(journal), std::move(gui));
}

}  // namespace host
