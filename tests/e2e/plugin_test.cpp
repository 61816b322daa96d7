// The built plug-in file, loaded as the engine loads it and driven only through the tables that
// RegisterAPI_v6 hands over.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/entry.h"
#include "support/environment.h"
#include "support/fake_host.h"
#include "support/plugin_loader.h"

namespace {

using Strings = std::vector<std::string>;
using DllMainFn = int32_t (*)(void*, uint32_t, void*);

// A number as the fake host's journals print it.
std::string N(double value) { return fake::Number(value); }

// The plug-in loaded and registered with a recording registration function.
class PluginTest : public ::testing::Test {
protected:
    // GoogleTest's fatal assertions cannot be used in a constructor, so a failed load is only held
    // here and is reported by SetUp through Loaded() and Error().
    PluginTest() : library(fake::PluginPath(ORRINDALE_PLUGIN_FILE_NAME)) {}

    // Looks up the registration export by name, lets it hand its tables to the registrar, then
    // picks out the four the tests drive. Every check is fatal, and GoogleTest skips the test body
    // after a fatal failure in SetUp, so the tests can use the pointers without testing them.
    void SetUp() override {
        ASSERT_TRUE(library.Loaded()) << fake::PluginPath(ORRINDALE_PLUGIN_FILE_NAME) << ": "
                                      << library.Error();
        registerApi = reinterpret_cast<RegisterApiV6Fn>(library.Symbol(ORRINDALE_REGISTER_API_V6));
        ASSERT_NE(registerApi, nullptr);
        // The plain function pointer carries no object, so the fixture's registrar has to exist
        // before this call; as a member, it does.
        ASSERT_EQ(registerApi(&fake::Registrar::Register), 0);
        component = registrar.Component();
        application = registrar.ApplicationListener();
        debug = registrar.DebugUIListener();
        mission = registrar.MissionListener();
        ASSERT_NE(component, nullptr);
        ASSERT_NE(application, nullptr);
        ASSERT_NE(debug, nullptr);
        ASSERT_NE(mission, nullptr);
    }

    // Start-up with settings.json holding settingsText in a folder of its own.
    int32_t StartUp(const std::string& settingsText) {
        // The settings file and its path must both be in place before startComponent, because the
        // settings are loaded during the start.
        folder.Write(settingsText);
        component->setComponentPath(folder.Path().c_str());
        return component->startComponent(host.Manager(), host.Proxy());
    }

    fake::FakeHost host;  // outlives the library: an unload must find nothing to call
    fake::ScratchFolder folder;
    // Members are destroyed in reverse order of declaration, so the library goes before the folder
    // and the host. Moving it above host would let the plug-in outlive the object its manager and
    // proxy came from.
    fake::LoadedLibrary library;
    fake::Registrar registrar;
    RegisterApiV6Fn registerApi = nullptr;
    const ComponentAPI* component = nullptr;
    const ApplicationListenerAPI* application = nullptr;
    const DebugUIListenerAPI* debug = nullptr;
    const MissionListenerAPI* mission = nullptr;
};

TEST_F(PluginTest, ExportsTheEntryPointsAndRegistersFourTables) {
    Strings registered;
    for (const fake::Registration& call : registrar.calls) {
        registered.push_back(call.name + " " + std::to_string(call.version));
    }
    // Comparing whole vectors fixes the order of registration as well as the names and versions,
    // and an extra table would fail too.
    EXPECT_EQ(registered, (Strings{"ComponentAPI 6", "ApplicationListenerAPI 1",
                                   "DebugUIListenerAPI 2", "MissionListenerAPI 2"}));

    const auto dllMain = reinterpret_cast<DllMainFn>(library.Symbol("DllMain"));
    ASSERT_NE(dllMain, nullptr);
    // Windows defines the reasons 0 to 3: process detach, process attach, thread attach and thread
    // detach. Each must be answered with 1, for TRUE.
    for (uint32_t reason = 0; reason <= 3; ++reason) EXPECT_EQ(dllMain(nullptr, reason, nullptr), 1);

    // The identity queries, as a host asks them: the size first, then the text.
    int32_t size = 0;
    // With a null buffer only the size is reported, terminator included: nine letters of the name
    // make 10, and the eleven characters of the version below make 12.
    EXPECT_EQ(component->getComponentName(&size, nullptr), 0);
    EXPECT_EQ(size, 10);
    char name[10];
    // On this second call size is also an input: it still holds the 10 from the query and tells
    // how much room name has.
    EXPECT_EQ(component->getComponentName(&size, name), 0);
    EXPECT_STREQ(name, "Orrindale");
    EXPECT_EQ(component->getComponentVersion(&size, nullptr), 0);
    EXPECT_EQ(size, 12);
    char version[12];
    EXPECT_EQ(component->getComponentVersion(&size, version), 0);
    EXPECT_STREQ(version, "999.999.999");
    // A size of 0 with a real buffer must succeed and write nothing. The marker array has no
    // terminator, hence the explicit length when it is compared.
    size = 0;
    char untouched[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(component->getComponentName(&size, untouched), 0);
    EXPECT_EQ(std::string(untouched, 4), "####");
    // Without a size pointer the call is refused with -3, even though the buffer itself is valid.
    EXPECT_EQ(component->getComponentName(nullptr, untouched), -3);
    int32_t value = 5;
    EXPECT_EQ(component->queryInteger(&value), 0);
    EXPECT_EQ(value, 0);
}

// Each folder names a different platform, so the one that appears in the log tells which file was
// read.
TEST_F(PluginTest, SettingsAreReadFromTheLastComponentPathGiven) {
    fake::ScratchFolder earlier;
    earlier.Write("{ \"Karvoss\": {} }");
    folder.Write("{ \"Elsewhere\": {} }");
    component->setComponentPath(earlier.Path().c_str());
    component->setComponentPath(folder.Path().c_str());
    ASSERT_EQ(component->startComponent(host.Manager(), host.Proxy()), 0);
    const Strings messages = host.Messages();
    // Fatal, because the next line would index past the end of a shorter list.
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages[3], "info: Settings found for following motion platforms:\n  Elsewhere\n");
    EXPECT_EQ(component->shutdownComponent(), 0);
}

TEST_F(PluginTest, RunsAWholeSessionThroughItsTables) {
    // The inputs differ from one another, so a value that lands in the wrong field shows up in the
    // queries or in the window below.
    host.world.rpm = 2500.0f;
    host.world.velocity[0] = 4.0f;
    host.world.position[0] = 10.0;
    host.world.position[1] = 20.0;
    host.world.worldPosition[2] = 30.0;
    host.world.SetMaterial("zorva_Gravel");

    ASSERT_EQ(StartUp("{ \"Karvoss\": { \"surface\": true } }"), 0);
    // Only surface is set in the file; the other three options are left out and must be reported
    // as disabled.
    EXPECT_EQ(host.logLines,
              (Strings{"SetLogName Orrindale",
                       "OpenLogFile Orrindale.log 1",
                       "slot0",
                       "slot4",
                       "info: Component start...",
                       "info: Loading settings...",
                       "info: Settings loaded.",
                       "info: Settings found for following motion platforms:\n  Karvoss\n",
                       "info: Karvoss surface integration is enabled in the settings file.",
                       "info: Karvoss velocity integration is disabled in the settings file.",
                       "info: Karvoss hss integration is disabled in the settings file.",
                       "info: Karvoss platform integration is disabled in the settings file."}));

    // A frame asks the host for the player's vehicle, in the sampler's order.
    host.queries.clear();
    EXPECT_EQ(application->onFrameUpdate(0.02f), 0);
    // 1:101 is the player and 2:202 the vehicle found through it. Orientation is asked of both,
    // and the surface lookup comes last because it needs the position.
    EXPECT_EQ(host.queries,
              (Strings{"GetPauseState", "GetPlayer", "GetVehicle 1:101", "GetEngineRunning 2:202",
                       "GetVelocity 2:202", "GetOrientation 2:202", "GetEngineRpm 2:202",
                       "GetOrientation 1:101", "GetPosition 2:202",
                       "ConvertPosition " + N(10) + " " + N(20) + " 0",
                       "GetSurfaceMaterial " + N(10) + " " + N(20) + " 20 22"}));
    // The second frame, with the world unchanged, gives the window a time of 2 × 0.02 s = 40 ms
    // and an acceleration of zero.
    EXPECT_EQ(application->onFrameUpdate(0.02f), 0);

    // The window shows what the frames sampled.
    host.toggleSets = 1;
    debug->onDebugDraw();
    // Fatal, since the fixed indices below depend on the exact number of widgets.
    ASSERT_EQ(host.gui.size(), 50u);
    // The toggle is passed 0 and the host sets it to 1, yet the window follows in the same draw,
    // so opening it takes effect at once.
    EXPECT_EQ(host.gui.front(), "AddToggle|Orrindale|word=0");
    EXPECT_EQ(host.gui[1], "BeginWindow|Motion Data|66");
    EXPECT_EQ(host.gui.back(), "EndWindow");
    EXPECT_EQ(host.gui[4], "AddFloatValue|Time (ms)|" + N(40) + "|%.0f");
    EXPECT_EQ(host.gui[11], "AddFloatValue|Engine RPM|" + N(2500) + "|%.0f");
    EXPECT_EQ(host.gui[17], "AddFloatValue|AccelerationX (m/s2)|0|%.2f");  // the same speed twice
    EXPECT_EQ(host.gui[20], "AddFloatValue|SpeedX (m/s2)|4|%.2f");
    EXPECT_EQ(host.gui[28], "AddFloatValue|PositionZ (m)|" + N(30) + "|%.2f");
    EXPECT_EQ(host.gui[45], "AddText|Surface Type Left: zorva_Gravel");
    EXPECT_EQ(host.gui[46], "AddFloatValue|Surface Type Left: |4|%.2f");

    // Without a platform connected the mission start has nothing to log.
    const std::size_t logged = host.logLines.size();
    EXPECT_EQ(mission->onMissionStart(), 0);
    EXPECT_EQ(host.logLines.size(), logged);
    EXPECT_EQ(mission->returnZero1(), 0);
    EXPECT_EQ(application->returnZero(), 0);

    host.managerCalls.clear();
    EXPECT_EQ(component->shutdownComponent(), 0);
    EXPECT_EQ(host.logLines.back(), "info: Component closed.");
    // Only the log API is given back, and exactly once, though the session used several others.
    EXPECT_EQ(host.managerCalls, Strings{"ReleaseAPI LogAPI"});

    // After shutdown the component holds no host API: frames and drawing reach nothing.
    host.queries.clear();
    host.gui.clear();
    EXPECT_EQ(application->onFrameUpdate(0.02f), 0);
    debug->onDebugDraw();
    EXPECT_EQ(host.queries, Strings{});
    EXPECT_EQ(host.gui, Strings{});
}

TEST_F(PluginTest, MissingApiBringsDummyModeToTheWindow) {
    host.denied = {"WorldAPI"};
    Strings debugLines;
    {
        // Captures debug output only within this block, so the messages are copied out before it
        // ends.
        fake::DebugOutput output;
        ASSERT_EQ(StartUp("{}"), 0);
        debugLines = output.Messages();
    }
    const std::string message =
        "API WorldAPI version 3 was not initialized. Component 'Orrindale' will not work correctly.";
    // One missing API gives one debug line, and the same text goes to the log with a warning
    // prefix.
    EXPECT_EQ(debugLines, Strings{message});
    const Strings messages = host.Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[1], "warning: " + message);

    host.queries.clear();
    // Only WorldAPI is withheld, but the frame must not query the APIs that were granted either.
    application->onFrameUpdate(0.02f);
    EXPECT_EQ(host.queries, Strings{});
    host.toggleSets = 1;
    debug->onDebugDraw();
    // One more than the 50 of a normal draw: the dummy-mode line at index 2 pushes the later
    // widgets down, so the surface text moves from 45 to 46.
    ASSERT_EQ(host.gui.size(), 51u);
    EXPECT_EQ(host.gui[2], "AddColoredText|1,0,0,1|DUMMY MODE");
    EXPECT_EQ(host.gui[46], "AddText|Surface Type Left: ");
    EXPECT_EQ(component->shutdownComponent(), 0);
}

TEST_F(PluginTest, NothingThrownCrossesIntoTheHost) {
    fake::Registrar throwing;
    // The new registrar takes over from the fixture's, although the same function is passed below.
    // Its exception must come back as the return value -1.
    throwing.throwAt = 1;
    int32_t result = 0;
    EXPECT_NO_THROW(result = registerApi(&fake::Registrar::Register));
    EXPECT_EQ(result, -1);

    // A log that throws must not stop the start or the shutdown: both still return 0.
    host.logThrows = true;
    EXPECT_NO_THROW(result = StartUp("{}"));
    EXPECT_EQ(result, 0);
    EXPECT_NO_THROW(result = component->shutdownComponent());
    EXPECT_EQ(result, 0);
    host.logThrows = false;
    // A repeated shutdown, now with a working log, must succeed as well.
    EXPECT_EQ(component->shutdownComponent(), 0);
}

TEST_F(PluginTest, UnloadWithoutShutdownCallsNothingOfTheHost) {
    ASSERT_EQ(StartUp("{}"), 0);
    // Copies, because the host keeps adding to its journals; any call made during the unload would
    // make them differ.
    const Strings managerCalls = host.managerCalls;
    const Strings logLines = host.logLines;
    // The table pointers must not be used after this, as the code behind them may be gone.
    library.Unload();
    EXPECT_EQ(host.managerCalls, managerCalls);
    EXPECT_EQ(host.logLines, logLines);
}

}  // namespace
