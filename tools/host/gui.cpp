// The choice of debug user interface: one row per implementation.
#include "tools/host/gui.h"

namespace host {
namespace {

struct GuiChoice {
    const char* name;
    std::unique_ptr<HostGui> (*make)(HostLog&, GuiOutput);
};

// Gives MakeTextGui the signature the table needs; the output choice is dropped, as text has no
// screen.
std::unique_ptr<HostGui> Journal(HostLog& log, GuiOutput) { return MakeTextGui(log); }

// Order matters: GuiNames lists the rows as they stand, and its first name is the default.
const GuiChoice kGuis[] = {
    {"journal", Journal},
    {"imgui", MakeImGuiGui},
};

}  // namespace

std::vector<std::string> GuiNames() {
    std::vector<std::string> names;
    for (const GuiChoice& g : kGuis) names.emplace_back(g.name);
    return names;
}

std::unique_ptr<HostGui> MakeGui(const std::string& name, HostLog& log, GuiOutput output) {
    for (const GuiChoice& g : kGuis) {
        // Compares the text, not pointers, and is case-sensitive.
        if (name == g.name) return g.make(log, output);
    }
    return nullptr;
}

}  // namespace host
