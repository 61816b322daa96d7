// The plug-in file as the host loads it, and the quiet motion library it connects to.
#pragma once

#include "lean_host.h"
#include "motion/motion_api.h"
#include "plugin/host_api.h"

struct TelemetryRecord;

namespace bench {

// The four tables that RegisterAPI_v6 handed to the lean host's registration function.
struct Plugin {
    const ComponentAPI* component;
    const ApplicationListenerAPI* application;
    const DebugUIListenerAPI* debugUi;
    const MissionListenerAPI* mission;
};

// The quiet library as the benchmark itself calls it: the same send the plug-in calls.
struct QuietMotion {
    void* module;
    void* instance;
    TiltruneMI_SendTelemetryFn send;
    void (*capture)(TelemetryRecord* into);
};

// Loads the quiet library by its full path, checks that the bare file name now finds that very
// object, then loads the plug-in file and registers it. Exits with a message when any of this
// fails; later calls answer what the first one loaded.
const Plugin& LoadPlugin();
const QuietMotion& Motion();

// Settings folders beside the benchmark: "connected" holds a typical settings.json (platform
// enabled, all three groups on); "not-connected" is the same without "enabled"; "captured" is
// "connected" with capture on, into its folder captures/; "shaped" is "connected" with every
// shaping key on (unwrap_angles, settle_after_gaps, rate_limit 1000, acceleration_limit 2), and
// "shaped-captured" that with capture on.
enum class Settings { Connected, NotConnected, Captured, Shaped, ShapedCaptured };

// SetComponentPath to the settings' folder, then StartComponent with the host's manager.
void StartPlugin(Settings settings, HostKind host);
void StopPlugin();

}  // namespace bench
