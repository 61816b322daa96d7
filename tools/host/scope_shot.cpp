#include "tools/host/scope_shot.h"

#include "tools/host/files.h"
#include "tools/host/gui.h"
#include "tools/host/os.h"
#include "tools/host/outputs.h"
#include "tools/host/scope_feed.h"

namespace host {

bool WriteScopeShot(HostGui& gui, ScopeFeed& feed, RunOutputs& outputs, std::size_t frame,
                    std::string& error) {
    const std::string name = kScopeShotPrefix + std::to_string(frame);
    const std::filesystem::path png = outputs.Part(name + ".png");
    std::string picture;
    if (!gui.ScopeShot(picture, error)) {
        error = "scope shot " + Utf8FromPath(png) + ": " + error;
        return false;
    }
    // The text of the window the picture was drawn from: nothing was played in between.
    return WriteWholeFile(png, picture, error) &&
           WriteWholeFile(outputs.Part(name + ".txt"), FormatScopeText(feed.Window()), error);
}

}  // namespace host
