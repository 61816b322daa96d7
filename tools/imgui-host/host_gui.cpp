// The "imgui" debug interface of orrindale-host: Dear ImGui draws the plug-in's window, and the
// text interface beside it checks every call and keeps the rows, so that --print-window and the
// window shots' text files show what the picture shows.
#include <imgui.h>

#include <stdexcept>

#include "tools/host/gui.h"
#include "tools/host/host_log.h"
#include "tools/imgui-host/imgui_gui.h"

namespace host {
namespace {

class ImGuiHostGui : public HostGui {
public:
    ImGuiHostGui(HostLog& log, std::unique_ptr<HostGui> journal,
                 std::unique_ptr<imgui_host::ImGuiGui> gui)
        : log_(log), journal_(std::move(journal)), gui_(std::move(gui)) {}

    IMGuiAPI* Api() override { return gui_->Api(); }

    void BeginFrame() override {
        journal_->BeginFrame();
        gui_->BeginFrame(log_.Phase());
    }

    void EndFrame() override {
        gui_->EndFrame();
        journal_->EndFrame();
    }

    std::vector<std::string> LastFrame() const override { return journal_->LastFrame(); }

    bool Shot(const std::function<void()>& draw, const std::filesystem::path& png,
              std::string& error) override {
        return gui_->Shot(Journalled(draw), png, &error);
    }

    bool Pace(double seconds, const std::function<void()>& draw) override {
        return gui_->Pace(seconds, Journalled(draw));
    }

private:
    // A frame drawn again is a frame for the journal too: its rows are those of the last one.
    std::function<void()> Journalled(const std::function<void()>& draw) {
        return [this, draw] {
            journal_->BeginFrame();
            draw();
            journal_->EndFrame();
        };
    }

    HostLog& log_;
    std::unique_ptr<HostGui> journal_;
    std::unique_ptr<imgui_host::ImGuiGui> gui_;
};

}  // namespace

std::unique_ptr<HostGui> MakeImGuiGui(HostLog& log, GuiOutput output) {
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
