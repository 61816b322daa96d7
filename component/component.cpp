// Start-up and shutdown: the order of these steps is what the host's log shows a user.
#include "component/component.h"

#include <cstdio>
#include <string>

#include "capture/capture.h"
#include "plugin/component_path.h"
#include "platform/platform.h"
#include "plugin/log.h"
#include "plugin/registry.h"
#include "settings/settings.h"
#include "telemetry/frame.h"
#include "telemetry/shaping.h"
#include "ui/window.h"

namespace orrindale {

// The value lives in a function-local static, so it starts at 0 and every caller shares it through
// the returned reference; a later start-up in the same process inherits a 1.
int32_t& DummyMode() {
    static int32_t dummyMode = 0;
    return dummyMode;
}

int32_t StartComponent(APIManager_v6* manager, void* proxy) {
    Pellix& registry = Pellix::Instance();
    registry.RequestAll(manager, proxy);

    const char* name = kComponentName;

    if (::LogAPI* log = registry.LogAPI) {
        char fileName[64];
        std::snprintf(fileName, sizeof fileName, "%s.log", name);
        if (log->setLogName != nullptr) log->setLogName(log, name);
        if (log->openLogFile != nullptr) log->openLogFile(log, fileName, 1);
        if (log->slot0 != nullptr) log->slot0(log);
        if (log->slot4 != nullptr) log->slot4(log);
        LogInfo("Component start...");
    } else {
        char message[128];
        std::snprintf(message, sizeof message, "%s component could not initialize Log API", name);
        platform::WriteDebugOutput(message);
    }

    for (const ApiEntry& api : kApiCatalogue) {
        if (!api.neededBySampler || *api.field(registry) != nullptr) continue;
        char message[128];
        std::snprintf(message, sizeof message,
                      "API %s version %i was not initialized. Component '%s' will not work "
                      "correctly.",
                      api.name, api.version, name);
        LogWarning(message);
        platform::WriteDebugOutput(message);
        DummyMode() = 1;
    }

    LogInfo("Loading settings...");
    ApplySettings();

    // A start-up that follows another without a shutdown ends the earlier capture's file. The
    // plain frame runs until both stages are settled, so that no frame meets a capture that ended.
    ChooseFrame(false, false);
    StopCapture();
    const CaptureSettings capture = ReadCaptureSettings();
    const ShapingSettings& shaping = GetPlatformSettings().shaping;
    if (capture.on) {
        StartCapture(capture.folder, capture.limitMiB, capture.settingsLine,
                     std::string(name) + " " + kComponentVersion, LimitKeys(shaping));
    }
    // The first frame after a start-up takes its differences across a gap, and holds nothing.
    ResetShaping(shaping);
    ChooseFrame(CaptureOn(), shaping.On());
    return 0;
}

int32_t ShutdownComponent() {
    DisconnectPlatform();
    ChooseFrame(false, false);
    StopCapture();
    LogInfo("Component closed.");
    Pellix::Instance().ReleaseAll();
    return 0;
}

void ReturnToStateAtLoad() {
    ResetSettingsToLoad();
    // With no manager the registry asks nothing of anyone and forgets every pointer, the log's
    // among them: what follows logs nothing.
    Pellix& registry = Pellix::Instance();
    registry.RequestAll(nullptr, nullptr);
    registry.ReleaseAll();
    // The plain frame first, so that no frame meets the capture that ends here.
    ChooseFrame(false, false);
    ResetCaptureToLoad();
    ResetShaping(ShapingSettings{});
    ResetSampleToLoad();
    DummyMode() = 0;
    WindowOpen() = 0;
    ComponentPath().clear();
}

}  // namespace orrindale
