// The choice of debug user interface: one row per implementation.
#include "tools/host/gui.h"

#include <stdexcept>

namespace host {
namespace {

struct GuiChoice {
    const char* name;
    std::unique_ptr<HostGui> (*make)(HostLog&, GuiOutput);
};

std::unique_ptr<HostGui> Journal(HostLog& log, GuiOutput) { return MakeTextGui(log); }

#ifndef ORRINDALE_HOST_IMGUI
std::unique_ptr<HostGui> NoImGui(HostLog&, GuiOutput) {
    throw std::runtime_error(
        "--gui imgui: this build of orrindale-host has no Dear ImGui interface, which window "
        "shots and --interactive draw with; it is built on Linux only");
}
#endif

const GuiChoice kGuis[] = {
    {"journal", Journal},
#ifdef ORRINDALE_HOST_IMGUI
    {"imgui", MakeImGuiGui},
#else
    {"imgui", NoImGui},
#endif
};

}  // namespace

std::vector<std::string> GuiNames() {
    std::vector<std::string> names;
    for (const GuiChoice& g : kGuis) names.emplace_back(g.name);
    return names;
}

std::unique_ptr<HostGui> MakeGui(const std::string& name, HostLog& log, GuiOutput output) {
    for (const GuiChoice& g : kGuis) {
        if (name == g.name) return g.make(log, output);
    }
    return nullptr;
}

}  // namespace host
