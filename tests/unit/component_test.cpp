// Start-up and shutdown: the log a host and a user read, the debug output when the log or a
// needed API is missing, dummy mode, and the motion library calls over start, shutdown and start
// again.
//
// Component.* connect nothing; ComponentOnSearchPath.* find the good stand-in library by its
// bare name; ComponentInRegistry.* name a stand-in's folder in the registry, or remove the value
// (see link_test.cpp for what the suffixes ask of CTest).
#include <gtest/gtest.h>
#include <json/json.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "component/component.h"
#include "motion/mission.h"
#include "plugin/component_path.h"
#include "motion/motion_api.h"
#include "platform/platform.h"
#include "plugin/registry.h"
#include "settings/settings.h"
#include "support/child_process.h"
#include "support/environment.h"
#include "support/fake_host.h"
#include "telemetry/sample.h"
#include "ui/window.h"

namespace orrindale {
namespace {

using Lines = std::vector<std::string>;

// The lines a granted log records ahead of all else in a start. The tests compare whole vectors,
// so the order counts: any API warnings come after these five lines, and the settings lines after
// the warnings.
const Lines kLogOpened = {"SetLogName Orrindale", "OpenLogFile Orrindale.log 1", "slot0",
                          "slot4", "info: Component start..."};
const std::string kLoading = "info: Loading settings...";
const std::string kNotFound = "warning: Settings file settings.json can not be found.";
const std::string kClosed = "info: Component closed.";
const std::string kCannotConnect = "error: Can not connect to Karvoss platform.";
const std::string kNoLog = "Orrindale component could not initialize Log API";

// This text has "enabled": true besides the feature flags, so a start that reads it goes on to try
// a connection. Texts without that key, such as {"Karvoss": {"surface": 1}}, log the platform as
// disabled.
const std::string kEveryFeature =
    R"({"Karvoss": {"enabled": true, "surface": true, "velocity": true, "heaveswaysurge": true,
                    "telemetry": "Default"}})";
// What a start logs after kLoading when it reads kEveryFeature. A failed connection adds
// kCannotConnect after these lines; a successful one adds nothing.
const Lines kEveryFeatureLog = {
    "info: Settings loaded.",
    "info: Settings found for following motion platforms:\n  Karvoss\n",
    "info: Karvoss surface integration is enabled in the settings file.",
    "info: Karvoss velocity integration is enabled in the settings file.",
    "info: Karvoss hss integration is enabled in the settings file.",
    "info: Karvoss platform integration enabled.",
};

// Builds the bare text, as the debug output shows it. The log holds the same text behind "warning:
// ", which the tests put in front themselves. Missing("WorldAPI", 3) starts with "API WorldAPI
// version 3 was not initialized."
std::string Missing(const std::string& api, int version) {
    return "API " + api + " version " + std::to_string(version) +
           " was not initialized. Component 'Orrindale' will not work correctly.";
}

// Flattens the parts in the order given, so an expected log can be put together from shared pieces
// and literal lines. An empty part adds nothing.
Lines Joined(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A host and the component's own folder, where a test may put settings.json.
struct ComponentHost {
    // An empty set denies nothing. The folder's path is stored outside this struct, so the host
    // constructed last decides where a start looks for settings.json.
    explicit ComponentHost(std::set<std::string> denied = {}) {
        host.denied = std::move(denied);
        ComponentPath() = folder.Path();
    }
    // Kept apart from the constructor so that a test can first write its settings and begin
    // capturing the debug output. One host can also be started repeatedly, with its log lines
    // adding up.
    int32_t Start() { return StartComponent(host.Manager(), host.Proxy()); }
    fake::FakeHost host;
    fake::ScratchFolder folder;
};

// The number 1 switches surface on just as true would. Keys left out count as off, so velocity,
// hss and the platform itself are logged as disabled.
TEST(Component, AllApisGrantedOpensTheLogAndReadsTheSettings) {
    ComponentHost env;
    env.folder.Write(R"({"Karvoss": {"surface": 1}})");
    fake::DebugOutput debug;
    EXPECT_EQ(env.Start(), 0);
    EXPECT_EQ(debug.Messages(), Lines{});
    EXPECT_EQ(DummyMode(), 0);
    EXPECT_EQ(env.host.logLines,
              Joined({kLogOpened,
                      {kLoading, "info: Settings loaded.",
                       "info: Settings found for following motion platforms:\n  Karvoss\n",
                       "info: Karvoss surface integration is enabled in the settings file.",
                       "info: Karvoss velocity integration is disabled in the settings file.",
                       "info: Karvoss hss integration is disabled in the settings file.",
                       "info: Karvoss platform integration is disabled in the settings file."}}));
}

// A missing API from these groups leaves no trace in the log, the debug output or dummy mode; the
// log is the same as with everything granted and no settings file.
TEST(Component, UntestedApisMissingReportNothingAndLeaveDummyModeOff) {
    const std::set<std::string> cases[] = {
        {"IMGuiAPI"},
        {"EnvironmentAPI"},
        {"IMGuiAPI", "EnvironmentAPI"},
        {"ComponentAPI", "ApplicationListenerAPI", "MissionListenerAPI", "DebugUIListenerAPI"},
    };
    for (const std::set<std::string>& denied : cases) {
        // The set is sorted, so the trace names its alphabetically first entry: the third case
        // shows EnvironmentAPI, as the second does, and the fourth shows ApplicationListenerAPI. A
        // case must hold at least one name, because begin() of an empty set can't be dereferenced.
        SCOPED_TRACE(*denied.begin());
        ComponentHost env(denied);
        fake::DebugOutput debug;
        EXPECT_EQ(env.Start(), 0);
        EXPECT_EQ(debug.Messages(), Lines{});
        // Dummy mode outlasts a shutdown, so expecting 0 needs a process in which no earlier start
        // has set it.
        EXPECT_EQ(DummyMode(), 0);
        EXPECT_EQ(env.host.logLines, Joined({kLogOpened, {kLoading, kNotFound}}));
        // Ends each round's start before its host goes out of scope, so that the next case does
        // not begin on a running component.
        EXPECT_EQ(ShutdownComponent(), 0);
    }
}

// Missing APIs do not stop the start: it still returns 0 and goes on to the settings step after
// both warnings.
TEST(Component, MissingMissionAndWorldApisAreWarnedInTestOrder) {
    ComponentHost env({"WorldAPI", "MissionAPI"});
    fake::DebugOutput debug;
    EXPECT_EQ(env.Start(), 0);
    const Lines missing = {Missing("MissionAPI", 2), Missing("WorldAPI", 3)};
    EXPECT_EQ(debug.Messages(), missing);
    EXPECT_EQ(DummyMode(), 1);
    EXPECT_EQ(env.host.logLines, Joined({kLogOpened,
                                         {"warning: " + missing[0], "warning: " + missing[1],
                                          kLoading, kNotFound}}));
}

// The expected order is not alphabetical, whereas the set of denied names is sorted and would put
// LifeformAspectAPI first. The order therefore comes from the component's own checks and not from
// the fake host's set.
TEST(Component, EveryTestedApiMissingIsWarnedWithItsVersion) {
    ComponentHost env({"TransformationAspectAPI", "PlatformAspectAPI", "MissionAPI",
                       "LifeformAspectAPI", "WorldAPI"});
    fake::DebugOutput debug;
    env.Start();
    const Lines missing = {Missing("TransformationAspectAPI", 3), Missing("PlatformAspectAPI", 3),
                           Missing("MissionAPI", 2), Missing("LifeformAspectAPI", 1),
                           Missing("WorldAPI", 3)};
    EXPECT_EQ(debug.Messages(), missing);
    EXPECT_EQ(DummyMode(), 1);
    // The log must repeat the debug lines one for one, so its expected warnings are derived from
    // the same list.
    Lines warnings;
    for (const std::string& m : missing) warnings.push_back("warning: " + m);
    EXPECT_EQ(env.host.logLines, Joined({kLogOpened, warnings, {kLoading, kNotFound}}));
}

TEST(Component, DummyModeOutlivesShutdownAndAFullyGrantedStartUp) {
    {
        // The inner block destroys the first host and its debug capture before the second start,
        // so only the dummy mode value can carry over. The message check comes after the shutdown
        // and so also shows that shutting down adds no debug line.
        ComponentHost env({"LifeformAspectAPI"});
        fake::DebugOutput debug;
        env.Start();
        ShutdownComponent();
        EXPECT_EQ(debug.Messages(), Lines{Missing("LifeformAspectAPI", 1)});
    }
    ComponentHost env;
    fake::DebugOutput debug;
    env.Start();
    EXPECT_EQ(debug.Messages(), Lines{});
    // Nothing was missing this time, yet the value is still 1: a full grant does not reset it.
    EXPECT_EQ(DummyMode(), 1);
}

// The log API is reported with its own message and does not switch dummy mode on, unlike the five
// tested APIs.
TEST(Component, OnlyLogApiMissingIsOneDebugLineAndNoLogOrReleaseAtShutdown) {
    ComponentHost env({"LogAPI"});
    env.folder.Write(R"({"Karvoss": {"surface": 1}})");
    fake::DebugOutput debug;
    EXPECT_EQ(env.Start(), 0);
    EXPECT_EQ(debug.Messages(), Lines{kNoLog});
    EXPECT_EQ(DummyMode(), 0);
    EXPECT_EQ(env.host.logLines, Lines{});
    EXPECT_TRUE(GetPlatformSettings().surfaceFlag);  // the settings step ran all the same

    // Drops the calls made by the start, so that what is compared below comes from the shutdown
    // alone. No log was granted, so there is nothing to release.
    env.host.managerCalls.clear();
    EXPECT_EQ(ShutdownComponent(), 0);
    EXPECT_EQ(env.host.logLines, Lines{});
    EXPECT_EQ(env.host.managerCalls, Lines{});
}

// With no manager no log can be had either, so the warnings reach the debug output only, after the
// line about the log. The empty managerCalls show that the host's own manager was not reached by
// another way.
TEST(Component, NullManagerReportsTheLogAndEveryTestedApiOnTheDebugOutput) {
    ComponentHost env;
    env.folder.Write(R"({"Karvoss": {"velocity": 1}})");
    fake::DebugOutput debug;
    EXPECT_EQ(StartComponent(nullptr, env.host.Proxy()), 0);
    EXPECT_EQ(debug.Messages(), (Lines{kNoLog, Missing("TransformationAspectAPI", 3),
                                       Missing("PlatformAspectAPI", 3), Missing("MissionAPI", 2),
                                       Missing("LifeformAspectAPI", 1), Missing("WorldAPI", 3)}));
    EXPECT_EQ(DummyMode(), 1);
    EXPECT_EQ(env.host.managerCalls, Lines{});
    EXPECT_EQ(env.host.logLines, Lines{});
    EXPECT_TRUE(GetPlatformSettings().velocityFlag);
}

// The four tables expected to be null are the ones the fourth case of
// UntestedApisMissingReportNothingAndLeaveDummyModeOff denies, and the outcome is the same: no
// message and dummy mode off. IMGuiAPI is still set, since it does not depend on the proxy.
TEST(Component, NullProxyLeavesOnlyTheOwnTablesMissingAndReportsNothing) {
    ComponentHost env;
    fake::DebugOutput debug;
    EXPECT_EQ(StartComponent(env.host.Manager(), nullptr), 0);
    EXPECT_EQ(debug.Messages(), Lines{});
    EXPECT_EQ(DummyMode(), 0);
    const Pellix& registry = Pellix::Instance();
    EXPECT_EQ(registry.ComponentAPI, nullptr);
    EXPECT_EQ(registry.ApplicationListenerAPI, nullptr);
    EXPECT_EQ(registry.MissionListenerAPI, nullptr);
    EXPECT_EQ(registry.DebugUIListenerAPI, nullptr);
    EXPECT_NE(registry.IMGuiAPI, nullptr);
    EXPECT_EQ(env.host.logLines, Joined({kLogOpened, {kLoading, kNotFound}}));
}

TEST(Component, ShutdownWithoutPlatformLogsClosedAndReleasesTheLog) {
    ComponentHost env;
    fake::StandInJournal journal;
    env.Start();
    env.host.logLines.clear();
    env.host.managerCalls.clear();
    EXPECT_EQ(ShutdownComponent(), 0);
    EXPECT_EQ(env.host.logLines, Lines{kClosed});
    // Only the log API is handed back to the manager, although the pointer to MissionAPI is
    // cleared as well.
    EXPECT_EQ(env.host.managerCalls, Lines{"ReleaseAPI LogAPI"});
    EXPECT_EQ(journal.Lines(), Lines{});
    EXPECT_EQ(Pellix::Instance().LogAPI, nullptr);
    EXPECT_EQ(Pellix::Instance().MissionAPI, nullptr);
}

// A LogAPI whose slot for one level is null: the component logs at the other two as it would,
// through start-up, a mission start and shutdown, and calls nothing through the null slot.
TEST(Component, LogApiWithoutOneLevelStillLogsTheOthers) {
    // A missing API is a warning, a settings file that is not JSON an error at start-up and
    // again at mission start; the rest is info.
    fake::ScratchFolder folder;
    folder.Write(R"({"Karvoss": })");
    const auto run = [&folder](LogTextFn LogAPI::*nulled) {
        fake::FakeHost host;
        host.denied = {"WorldAPI"};
        if (nulled != nullptr) host.log.*nulled = nullptr;
        ComponentPath() = folder.Path();
        EXPECT_EQ(StartComponent(host.Manager(), host.Proxy()), 0);
        EXPECT_EQ(OnMissionStart(), 0);
        EXPECT_EQ(ShutdownComponent(), 0);
        return host.Messages();
    };
    const Lines whole = run(nullptr);
    struct Level {
        const char* prefix;
        LogTextFn LogAPI::*slot;
    };
    const Level levels[] = {{"info: ", &LogAPI::logInfo},
                            {"warning: ", &LogAPI::logWarning},
                            {"error: ", &LogAPI::logError}};
    for (const Level& level : levels) {
        SCOPED_TRACE(level.prefix);
        Lines others;
        for (const std::string& line : whole) {
            if (line.rfind(level.prefix, 0) != 0) others.push_back(line);
        }
        EXPECT_LT(others.size(), whole.size()) << "the run logs nothing at this level";
        EXPECT_EQ(run(level.slot), others);
    }
}

// The return to the state at load that the test builds make between cases: each process-wide
// record, moved away from its state at load, is back there afterwards.
TEST(Component, ReturnToStateAtLoadPutsEachRecordBack) {
    struct Case {
        const char* record;
        void (*change)();
        bool (*atLoad)();
    };
    const Case cases[] = {
        {"dummy mode", [] { DummyMode() = 1; }, [] { return DummyMode() == 0; }},
        {"the window's open flag", [] { WindowOpen() = 1; }, [] { return WindowOpen() == 0; }},
        {"the component path", [] { ComponentPath() = "C:\\earlier\\"; },
         [] { return ComponentPath().empty(); }},
        {"the settings document", [] { SettingsDocument()["Karvoss"]["enabled"] = true; },
         [] { return SettingsDocument().isNull(); }},
        {"the platform settings",
         [] {
             PlatformSettings& settings = GetPlatformSettings();
             settings.surfaceFlag = settings.velocityFlag = settings.hssFlag = true;
         },
         [] {
             const PlatformSettings& settings = GetPlatformSettings();
             return !settings.connected && !settings.surfaceFlag && !settings.velocityFlag &&
                    !settings.hssFlag && settings.link == nullptr;
         }},
        {"the motion sample",
         [] {
             GetMotionSample().paused = 0;
             GetMotionSample().engineRpm = 800.0f;
         },
         [] { return GetMotionSample().paused == 1 && GetMotionSample().engineRpm == 0.0f; }},
        {"the registry's API pointers",
         [] {
             static int table = 0;
             Pellix& registry = Pellix::Instance();
             for (const ApiEntry& api : kApiCatalogue) *api.field(registry) = &table;
         },
         [] {
             Pellix& registry = Pellix::Instance();
             for (const ApiEntry& api : kApiCatalogue) {
                 if (*api.field(registry) != nullptr) return false;
             }
             return registry.Allocated().empty();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        c.change();
        ASSERT_FALSE(c.atLoad());
        ReturnToStateAtLoad();
        EXPECT_TRUE(c.atLoad());
    }
}

// ---- With the stand-in library where the system's search finds it ------------------------

TEST(ComponentOnSearchPath, StartShutdownStartSeesExactlyTheLibraryCallsAndLogLines) {
    // Without the search path set up, the test returns here and counts as passed without having
    // checked anything.
    if (!fake::RunsHereOnSearchPath()) return;
    // With a value left in the registry, the library could be found by that route instead of by
    // its bare name.
    fake::RegistryValue::Remove();
    fake::StandInJournal journal;
    ComponentHost env;
    env.folder.Write(kEveryFeature);
    fake::DebugOutput debug;

    env.Start();
    EXPECT_TRUE(GetPlatformSettings().connected);
    ShutdownComponent();
    EXPECT_FALSE(GetPlatformSettings().connected);
    EXPECT_EQ(GetPlatformSettings().link, nullptr);
    env.Start();
    EXPECT_TRUE(GetPlatformSettings().connected);

    // Seven lines: two from the first start, three from the shutdown, two from the second start.
    // The instance must be ended and deleted before the unload, because the library's code can't
    // be called once it is gone. The second start loads the library afresh.
    EXPECT_EQ(journal.Lines(), (Lines{
                                   "load",
                                   "TiltruneMI_Create",
                                   "TiltruneMI_EndMotionControl instance",
                                   "TiltruneMI_Delete instance",
                                   "unload",
                                   "load",
                                   "TiltruneMI_Create",
                               }));
    const Lines startLog = Joined({kLogOpened, {kLoading}, kEveryFeatureLog});
    EXPECT_EQ(env.host.logLines, Joined({startLog, {kClosed}, startLog}));
    EXPECT_EQ(debug.Messages(), Lines{});
    EXPECT_EQ(DummyMode(), 0);
    // The second start left a connection open; it is closed while the host and the journal still
    // exist.
    ShutdownComponent();
}

TEST(ComponentOnSearchPath, StartUpAfterShutdownWithThePlatformDisabledConnectsNothing) {
    if (!fake::RunsHereOnSearchPath()) return;
    fake::RegistryValue::Remove();
    fake::StandInJournal journal;
    ComponentHost env;
    env.folder.Write(kEveryFeature);
    env.Start();
    ShutdownComponent();
    // A snapshot after one full cycle. Comparing the journal with it at the end proves that the
    // second start and shutdown made no library call at all.
    const Lines firstRun = journal.Lines();
    // Guards that comparison: had the first start not connected, two empty journals would match
    // and prove nothing.
    ASSERT_EQ(firstRun.size(), 5u);  // load, create, end, delete, unload

    env.folder.Write(R"({"Karvoss": {"surface": true}})");
    env.host.logLines.clear();
    env.Start();
    EXPECT_FALSE(GetPlatformSettings().connected);
    EXPECT_EQ(GetPlatformSettings().link, nullptr);
    ShutdownComponent();
    EXPECT_EQ(journal.Lines(), firstRun);
    EXPECT_EQ(env.host.logLines,
              Joined({kLogOpened,
                      {kLoading, "info: Settings loaded.",
                       "info: Settings found for following motion platforms:\n  Karvoss\n",
                       "info: Karvoss surface integration is enabled in the settings file.",
                       "info: Karvoss velocity integration is disabled in the settings file.",
                       "info: Karvoss hss integration is disabled in the settings file.",
                       "info: Karvoss platform integration is disabled in the settings file.",
                       kClosed}}));
}

// The library calls are the same seven as for start, shutdown, start, but the log has no
// "Component closed." between the two runs, since the start itself ends the old link.
TEST(ComponentOnSearchPath, SecondStartWhileConnectedEndsTheFirstLinkBeforeTheNext) {
    if (!fake::RunsHereOnSearchPath()) return;
    fake::RegistryValue::Remove();
    fake::StandInJournal journal;
    ComponentHost env;
    env.folder.Write(kEveryFeature);
    env.Start();
    env.Start();
    EXPECT_TRUE(GetPlatformSettings().connected);
    EXPECT_EQ(journal.Lines(), (Lines{
                                   "load",
                                   "TiltruneMI_Create",
                                   "TiltruneMI_EndMotionControl instance",
                                   "TiltruneMI_Delete instance",
                                   "unload",
                                   "load",
                                   "TiltruneMI_Create",
                               }));
    const Lines startLog = Joined({kLogOpened, {kLoading}, kEveryFeatureLog});
    EXPECT_EQ(env.host.logLines, Joined({startLog, startLog}));

    ShutdownComponent();
    const Lines all = journal.Lines();
    // Only the tail is new here: seven lines from the two starts plus three from the shutdown make
    // ten. The range needs at least three lines in the journal.
    EXPECT_EQ(Lines(all.end() - 3, all.end()),
              (Lines{"TiltruneMI_EndMotionControl instance", "TiltruneMI_Delete instance",
                     "unload"}));
}

// ---- With the registry naming a stand-in's folder, or without a value --------------------

std::string FolderValue(const std::string& variant) {
    std::string folder = fake::StandInFolder(variant);
    folder.pop_back();
    return folder;
}

const Lines kFirstLinkEnded = {"load", "TiltruneMI_Create", "TiltruneMI_EndMotionControl instance",
                               "TiltruneMI_Delete instance", "unload"};

TEST(ComponentInRegistry, NoLibraryByEitherRouteIsAnErrorAndShutdownCallsNothing) {
    fake::RegistryValue::Remove();
    // Checks the test's own premise, that the bare name finds nothing here. The module is freed
    // before the assertion, because a failing ASSERT leaves the test at once and would keep the
    // library loaded.
    platform::ModuleHandle found = platform::LoadModule(fake::Utf16(TILTRUNE_MI_FILE_NAME).c_str());
    platform::FreeModule(found);
    ASSERT_EQ(found, nullptr) << "the bare name finds a library on this search path";

    fake::StandInJournal journal;
    ComponentHost env;
    env.folder.Write(kEveryFeature);
    env.Start();
    EXPECT_EQ(env.host.logLines, Joined({kLogOpened, {kLoading}, kEveryFeatureLog, {kCannotConnect}}));
    EXPECT_FALSE(GetPlatformSettings().connected);
    EXPECT_EQ(GetPlatformSettings().link, nullptr);

    env.host.logLines.clear();
    ShutdownComponent();
    EXPECT_EQ(env.host.logLines, Lines{kClosed});
    EXPECT_EQ(journal.Lines(), Lines{});
}

TEST(ComponentInRegistry, SecondStartWhoseLinkCannotBeMadeStillEndsTheFirstAndConnectsNothing) {
    struct Case {
        const char* name;
        std::optional<std::string> variant;  // in the registry at the second start; none: no value
        Lines secondTry;                     // what the stand-in journals of the second start's try
    };
    // In the first case the library loads but is unloaded again without a create call. In the
    // second nothing is loaded, so the journal gains no line.
    const Case cases[] = {
        {"eleven of twelve entry points", "missing-entry", {"load", "unload"}},
        {"no library", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::StandInJournal journal;
        ComponentHost env;
        env.folder.Write(kEveryFeature);
        {
            // The value lives only for the first start. It has to be gone by the second, or the
            // case without a variant would find the good library again.
            fake::RegistryValue registry(fake::Utf16(FolderValue("good")));
            env.Start();
        }
        ASSERT_TRUE(GetPlatformSettings().connected);

        // Declared outside the if so that the value lasts through the second start and the
        // shutdown. With no variant it stays empty and no value is written.
        std::optional<fake::RegistryValue> registry;
        if (c.variant) registry.emplace(fake::Utf16(FolderValue(*c.variant)));
        env.host.logLines.clear();
        env.Start();
        EXPECT_EQ(env.host.logLines,
                  Joined({kLogOpened, {kLoading}, kEveryFeatureLog, {kCannotConnect}}));
        EXPECT_FALSE(GetPlatformSettings().connected);
        EXPECT_EQ(GetPlatformSettings().link, nullptr);
        // The old link is ended before the new one is tried, so its five lines come first: seven
        // lines in all for "missing-entry", five for no library.
        const Lines afterSecondStart = Joined({kFirstLinkEnded, c.secondTry});
        EXPECT_EQ(journal.Lines(), afterSecondStart);

        env.host.logLines.clear();
        ShutdownComponent();
        EXPECT_EQ(env.host.logLines, Lines{kClosed});
        // The failed start left no link, so the shutdown logs its line but makes no further
        // library call.
        EXPECT_EQ(journal.Lines(), afterSecondStart);
    }
}

}  // namespace
}  // namespace orrindale
