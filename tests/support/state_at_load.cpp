#include "support/state_at_load.h"

#include <json/json.h>

#include "capture/capture.h"
#include "capture/writer.h"
#include "component/component.h"
#include "motion/link.h"
#include "plugin/component_path.h"
#include "plugin/registry.h"
#include "settings/settings.h"
#include "telemetry/frame.h"
#include "telemetry/sample.h"
#include "telemetry/shaping.h"
#include "ui/window.h"

namespace fake {

void ReturnToStateAtLoad() {
    using namespace orrindale;
    PlatformSettings& settings = GetPlatformSettings();
    DestroyMotionLink(settings.link);
    settings = PlatformSettings{};
    // With no manager the registry asks nothing of anyone and forgets every pointer.
    Pellix& registry = Pellix::Instance();
    registry.RequestAll(nullptr, nullptr);
    registry.ReleaseAll();
    // A capture a test left running ends here, with no log left to tell.
    HoldCaptureWriterForTests(false);
    ChooseFrame(false, false);
    StopCapture();
    ResetShaping(ShapingSettings{});
    DummyMode() = 0;
    WindowOpen() = 0;
    MotionSample& sample = GetMotionSample();
    sample = MotionSample{};
    sample.paused = 1;
    SettingsDocument() = Json::Value();
    ComponentPath().clear();
    // The next capture's writer pauses for real.
    SetCaptureWriterPauseForTests(nullptr);
}

}  // namespace fake
