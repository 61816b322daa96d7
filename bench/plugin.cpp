// Loading as the engine loads: the built file loaded by path (support/loaded_library.h), RegisterAPI_v6 found by name and called
// with the host's registration function.
#include "plugin.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "plugin/entry.h"
#include "support/loaded_library.h"

namespace bench {
namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "orrindale_bench: %s\n", what.c_str());
    std::exit(2);
}

// Both modules stay loaded until the process ends.
QuietMotion LoadQuietMotion() {
    static const fake::LoadedLibrary quiet(QUIET_MOTION_PATH);
    if (!quiet.Loaded()) Fail("cannot load " QUIET_MOTION_PATH ": " + quiet.Error());
    QuietMotion m{};
    m.module = quiet.Handle();
    // The plug-in asks for the bare file name. glibc answers that with an object already loaded
    // whose SONAME is the same name, so the plug-in connects to this library and no other.
    void* byName = dlopen(TILTRUNE_MI_FILE_NAME, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (byName != m.module) {
        Fail("the bare name " TILTRUNE_MI_FILE_NAME
             " does not find the quiet library: is its SONAME " TILTRUNE_MI_FILE_NAME "?");
    }
    dlclose(byName);
    auto create = reinterpret_cast<TiltruneMI_CreateFn>(quiet.Symbol(TILTRUNE_MI_CREATE));
    m.send = reinterpret_cast<TiltruneMI_SendTelemetryFn>(quiet.Symbol(TILTRUNE_MI_SEND_TELEMETRY));
    m.capture = reinterpret_cast<void (*)(TelemetryRecord*)>(quiet.Symbol("QuietMotion_Capture"));
    if (create == nullptr || m.send == nullptr || m.capture == nullptr) {
        Fail("the quiet library lacks an entry point");
    }
    m.instance = create();
    return m;
}

Plugin LoadPluginFile() {
    static const fake::LoadedLibrary plugin(ORRINDALE_PLUGIN_PATH);
    if (!plugin.Loaded()) Fail("cannot load " ORRINDALE_PLUGIN_PATH ": " + plugin.Error());
    auto registerApi = reinterpret_cast<RegisterApiV6Fn>(plugin.Symbol(ORRINDALE_REGISTER_API_V6));
    if (registerApi == nullptr) Fail("the plug-in exports no RegisterAPI_v6");
    registerApi(Register);
    Plugin p{
        static_cast<const ComponentAPI*>(RegisteredTable(kComponentApiName)),
        static_cast<const ApplicationListenerAPI*>(RegisteredTable(kApplicationListenerApiName)),
        static_cast<const DebugUIListenerAPI*>(RegisteredTable(kDebugUIListenerApiName)),
        static_cast<const MissionListenerAPI*>(RegisteredTable(kMissionListenerApiName)),
    };
    if (p.component == nullptr || p.application == nullptr || p.debugUi == nullptr ||
        p.mission == nullptr) {
        Fail("the plug-in registered fewer than four tables");
    }
    return p;
}

}  // namespace

const QuietMotion& Motion() {
    static const QuietMotion motion = LoadQuietMotion();
    return motion;
}

const Plugin& LoadPlugin() {
    Motion();  // first: the plug-in's bare-name load must find it
    static const Plugin plugin = LoadPluginFile();
    return plugin;
}

void StartPlugin(Settings settings, HostKind host) {
    const Plugin& p = LoadPlugin();
    const char* folder = BENCH_SETTINGS_DIR "/not-connected/";
    switch (settings) {
    case Settings::Connected: folder = BENCH_SETTINGS_DIR "/connected/"; break;
    case Settings::NotConnected: break;
    case Settings::Captured: folder = BENCH_SETTINGS_DIR "/captured/"; break;
    case Settings::Shaped: folder = BENCH_SETTINGS_DIR "/shaped/"; break;
    case Settings::ShapedCaptured: folder = BENCH_SETTINGS_DIR "/shaped-captured/"; break;
    }
    p.component->setComponentPath(folder);
    p.component->startComponent(Manager(host), Proxy());
}

void StopPlugin() { LoadPlugin().component->shutdownComponent(); }

}  // namespace bench
