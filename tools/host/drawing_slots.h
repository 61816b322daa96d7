// The eight slots of IMGuiAPI through which the plug-in draws, set in one place for each of the
// simulator's debug interfaces.
#pragma once

#include "plugin/host_api.h"

namespace host {

// Sets each drawing slot of api to Impl's static function of the operation's name.
template <typename Impl>
void SetDrawingSlots(IMGuiAPI& api) {
    api.beginWindow = Impl::BeginWindow;
    api.endWindow = Impl::EndWindow;
    api.addSeparator = Impl::AddSeparator;
    api.addText = Impl::AddText;
    api.addColoredText = Impl::AddColoredText;
    api.addToggle = Impl::AddToggle;
    api.addBoolValue = Impl::AddBoolValue;
    api.addFloatValue = Impl::AddFloatValue;
}

}  // namespace host
