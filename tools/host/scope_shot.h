// scope-FRAME.png and scope-FRAME.txt: the telemetry scope at a frame, beside window-FRAME.png.
#pragma once

#include <cstddef>
#include <string>

namespace host {

class HostGui;
class RunOutputs;
class ScopeFeed;

// False, with the reason, when the picture or its text cannot be written.
bool WriteScopeShot(HostGui& gui, ScopeFeed& feed, RunOutputs& outputs, std::size_t frame,
                    std::string& error);

}  // namespace host
