// The host's debug user interface, the IMGuiAPI table the plug-in draws through. Each
// implementation sits in its own file beside the others and is picked by name (--gui); all of
// them turn the plug-in's toggle on, as a user would, and keep the rows of the last frame so
// that --print-window can show them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin/host_api.h"

namespace host {

class HostLog;

class HostGui {
public:
    virtual ~HostGui() = default;
    virtual IMGuiAPI* Api() = 0;
    // Around each OnDebugDraw.
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    // The last frame as text rows, one per row drawn.
    virtual std::vector<std::string> LastFrame() const = 0;
};

// The names MakeGui knows, the default first.
std::vector<std::string> GuiNames();
// Null for a name it does not know.
std::unique_ptr<HostGui> MakeGui(const std::string& name, HostLog& log);

// The text interface (gui_text.cpp): draws nothing on screen, keeps the rows as text.
std::unique_ptr<HostGui> MakeTextGui(HostLog& log);

}  // namespace host
