// The host's debug user interface, the IMGuiAPI table the plug-in draws through. Each
// implementation sits in its own file beside the others and is picked by name (--gui); all of
// them turn the plug-in's toggle on, as a user would, and keep the rows of the last frame so
// that --print-window can show them.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugin/host_api.h"
#include "tools/host/seek.h"

namespace host {

class HostLog;
class ScopeFeed;

class HostGui {
public:
    virtual ~HostGui() = default;
    virtual IMGuiAPI* Api() = 0;
    // Around each OnDebugDraw.
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    // The last frame as text rows, one per row drawn: of the last frame drawn while its text was
    // kept (KeepText), which every frame's is unless told otherwise.
    virtual std::vector<std::string> LastFrame() const = 0;
    // Whether the frames drawn from now on are kept as text. Nothing reads the text of most
    // frames of a run (only a window shot's, the last frame's for --print-window, and those of
    // the interactive window): the rows of the others are not made. Every check of the
    // plug-in's calls is made either way.
    virtual void KeepText(bool /*keep*/) {}

    // A picture of the debug UI as it is now (--window-shot): drawn again through draw, which
    // calls OnDebugDraw, as often as the interface needs, and put into png as PNG. False, with
    // the reason, for an interface that draws no pictures.
    virtual bool Shot(const std::function<void()>& /*draw*/, std::string& /*png*/,
                      std::string& error) {
        error = "this debug interface draws no pictures";
        return false;
    }
    // After each frame (--interactive): holds the run to real time, drawing through draw while
    // it waits, and answers what the person asked for: the next frame, another one, or the end
    // (the window closed).
    virtual Request Pace(double /*seconds*/, const std::function<void()>& /*draw*/) { return {}; }
    // Pauses the run, as the pause key does (--interactive).
    virtual void Hold() {}
    // While quiet, frames are played on the way to another: laid out, not shown, not waited for.
    virtual void Quiet(bool /*quiet*/) {}
    // The plug-in was unloaded and loaded anew: what the interface did for it once, as a person
    // would, it does again (turning its toggles as they were).
    virtual void PluginReloaded() {}

    // The telemetry scope beside the debug UI, drawn from feed, which the host keeps at the
    // frame being played. An interface that draws no pictures shows none.
    virtual void ShowScope(ScopeFeed& /*feed*/) {}
    // A picture of the scope alone, as it is now (beside each window shot).
    virtual bool ScopeShot(std::string& /*png*/, std::string& error) {
        error = "this debug interface draws no pictures";
        return false;
    }
};

// Where an interface that draws puts its pictures.
enum class GuiOutput { OffScreen, OnScreen };

// The names MakeGui knows, the default first.
std::vector<std::string> GuiNames();
// Null for a name it does not know. Throws std::runtime_error, with the reason, when the
// interface cannot start (no display, no OpenGL context, not in this build).
std::unique_ptr<HostGui> MakeGui(const std::string& name, HostLog& log, GuiOutput output);

// The text interface (gui_text.cpp): draws nothing on screen, keeps the rows as text.
std::unique_ptr<HostGui> MakeTextGui(HostLog& log);

// Dear ImGui (tools/imgui-host/host_gui.cpp): draws the window off screen or on screen and
// keeps the rows through the text interface.
std::unique_ptr<HostGui> MakeImGuiGui(HostLog& log, GuiOutput output);

}  // namespace host
