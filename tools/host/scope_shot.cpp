#include "tools/host/scope_shot.h"

#include <fstream>

#include "tools/host/gui.h"
#include "tools/host/outputs.h"
#include "tools/host/scope_feed.h"

namespace host {

bool WriteScopeShot(HostGui& gui, ScopeFeed& feed, RunOutputs& outputs, std::size_t frame,
                    std::string& error) {
    const std::string name = kScopeShotPrefix + std::to_string(frame);
    if (!gui.ScopeShot(outputs.Extra(name + ".png"), error)) return false;
    // The text of the window the picture was drawn from: nothing was played in between.
    const std::filesystem::path text = outputs.Extra(name + ".txt");
    std::ofstream out(text, std::ios::binary);
    out << FormatScopeText(feed.Window());
    if (!out) {
        error = "cannot write " + text.string();
        return false;
    }
    return true;
}

}  // namespace host
