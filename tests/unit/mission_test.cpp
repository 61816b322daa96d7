// Motion control at mission start: while connected, the three library calls in order with the
// profile named in the settings file as it reads now; otherwise nothing, and no log line.
//
// MissionInRegistry.* connect the stand-in library found through the registry (one at a time,
// see tests/CMakeLists.txt); Mission.* connect nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "motion/mission.h"
#include "settings/settings.h"
#include "support/environment.h"
#include "support/started_component.h"

namespace orrindale {
namespace {

using Lines = std::vector<std::string>;

const std::string kEveryFeature =
    R"({"Karvoss": {"enabled": true, "surface": true, "velocity": true, "heaveswaysurge": true,
                    "telemetry": "Default"}})";

const std::string kNotATextWarning =
    "warning: Karvoss telemetry profile in the settings file is not a text, a number or a truth "
    "value; the empty profile is activated.";

Lines Sequence(const std::string& profile) {
    return {std::string("TiltruneMI_SetAppID instance \"") + kApplicationId + "\"",
            "TiltruneMI_ActivateProfile instance \"" + profile + "\"",
            "TiltruneMI_BeginMotionControl instance"};
}

Lines Twice(const Lines& lines) {
    Lines both = lines;
    both.insert(both.end(), lines.begin(), lines.end());
    return both;
}

std::string FolderValue(const std::string& variant) {
    std::string folder = fake::StandInFolder(variant);
    folder.pop_back();
    return folder;
}

// A component started with the good stand-in connected; NewCalls answers the library calls since
// start-up or since it was last asked.
struct Connected {
    explicit Connected(const std::string& settings)
        : registry(fake::Utf16(FolderValue("good"))), env(settings) {
        seen = journal.Calls().size();
    }
    Lines NewCalls() {
        const Lines all = journal.Calls();
        const Lines fresh(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
        return fresh;
    }
    fake::RegistryValue registry;
    fake::StandInJournal journal;
    fake::StartedComponent env;
    std::size_t seen = 0;
};

TEST(Mission, ApplicationIdentifierIs32LowercaseLettersAndDigits) {
    const std::string id = kApplicationId;
    EXPECT_EQ(id.size(), 32u);
    for (char c : id) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << id;
}

TEST(MissionInRegistry, ConnectedSetsTheIdentifierActivatesTheProfileAndBegins) {
    Connected c(kEveryFeature);
    ASSERT_TRUE(GetPlatformSettings().connected);
    EXPECT_EQ(c.journal.Calls(), (Lines{"load", "TiltruneMI_Create"}));
    EXPECT_EQ(OnMissionStart(), 0);
    EXPECT_EQ(c.NewCalls(), Sequence("Default"));
    EXPECT_EQ(c.env.host.logLines, Lines{});
}

TEST(MissionInRegistry, TwoMissionStartsAreTwoWholeSequencesWithNoEndBetween) {
    Connected c(kEveryFeature);
    OnMissionStart();
    OnMissionStart();
    EXPECT_EQ(c.NewCalls(), Twice(Sequence("Default")));
}

// The profile is read from the file as it is at this mission start; the flags and the connection
// stay as start-up left them.
TEST(MissionInRegistry, ProfileIsTheTelemetryValueAsText) {
    struct Case {
        const char* vendor;
        std::string profile;
    };
    const Case cases[] = {
        {R"({"enabled": true})", ""},
        {R"({"enabled": true, "telemetry": 2})", "2"},
        {R"({"enabled": true, "telemetry": "Sport"})", "Sport"},
        {R"({"enabled": true, "telemetry": ""})", ""},
        {R"({"enabled": true, "telemetry": null})", ""},
        {R"({"enabled": true, "telemetry": true})", "true"},
        {R"({"enabled": true, "telemetry": -7})", "-7"},
        {R"({"telemetry": "Race"})", "Race"},  // "enabled" gone: still connected
    };
    Connected c(kEveryFeature);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.vendor);
        c.env.folder.Write(std::string(R"({"Karvoss": )") + k.vendor + "}");
        EXPECT_EQ(OnMissionStart(), 0);
        EXPECT_EQ(c.NewCalls(), Sequence(k.profile));
        EXPECT_EQ(c.env.host.logLines, Lines{});
        const PlatformSettings& settings = GetPlatformSettings();
        EXPECT_TRUE(settings.connected && settings.surfaceFlag && settings.velocityFlag &&
                    settings.hssFlag);
    }
}

// jsoncpp throws when asked for an array or an object as text; the mission start goes on with
// the empty profile and says why in one warning.
TEST(MissionInRegistry, ArrayOrObjectProfileWarnsOnceAndActivatesTheEmptyProfile) {
    const char* cases[] = {"[]", R"(["Sport"])", "{}", R"({"name": "Sport"})"};
    Connected c(kEveryFeature);
    for (const char* profile : cases) {
        SCOPED_TRACE(profile);
        c.env.host.logLines.clear();
        c.env.folder.Write(std::string(R"({"Karvoss": {"enabled": true, "telemetry": )") + profile +
                           "}}");
        EXPECT_NO_THROW(EXPECT_EQ(OnMissionStart(), 0));
        EXPECT_EQ(c.NewCalls(), Sequence(""));
        EXPECT_EQ(c.env.host.Messages(), Lines{kNotATextWarning});
    }
}

TEST(MissionInRegistry, NotConnectedCallsNothingAndLogsNothing) {
    Connected c(kEveryFeature);
    GetPlatformSettings().connected = false;  // the link is still there to be misused
    EXPECT_EQ(OnMissionStart(), 0);
    GetPlatformSettings().connected = true;   // so that shutdown ends and frees it
    EXPECT_EQ(c.NewCalls(), Lines{});
    EXPECT_EQ(c.env.host.logLines, Lines{});
}

TEST(Mission, PlatformNotEnabledCallsNothingAndLogsNothing) {
    fake::StandInJournal journal;
    fake::StartedComponent env(R"({"Karvoss": {"telemetry": "Default", "surface": true}})");
    ASSERT_FALSE(GetPlatformSettings().connected);
    EXPECT_EQ(OnMissionStart(), 0);
    EXPECT_EQ(journal.Lines(), Lines{});
    EXPECT_EQ(env.host.logLines, Lines{});
}

TEST(MissionInRegistry, SettingsFileGoneSinceStartUpCallsNothing) {
    Connected c(kEveryFeature);
    c.env.folder.Remove();
    EXPECT_EQ(OnMissionStart(), 0);
    EXPECT_EQ(c.NewCalls(), Lines{});
    EXPECT_EQ(c.env.host.logLines, Lines{});

    c.env.folder.Write(kEveryFeature);  // back again: the next mission start goes ahead
    OnMissionStart();
    EXPECT_EQ(c.NewCalls(), Sequence("Default"));
}

TEST(MissionInRegistry, EmptyDocumentOrVendorMemberMissingOrEmptyCallsNothing) {
    const char* cases[] = {
        "{}",
        "[]",
        "null",
        R"({"Other": {"enabled": true, "telemetry": "Default"}})",
        R"({"Karvoss": {}})",
        R"({"Karvoss": []})",
        R"({"Karvoss": null})",
    };
    Connected c(kEveryFeature);
    for (const char* file : cases) {
        SCOPED_TRACE(file);
        c.env.folder.Write(file);
        EXPECT_EQ(OnMissionStart(), 0);
        EXPECT_EQ(c.NewCalls(), Lines{});
        EXPECT_EQ(c.env.host.logLines, Lines{});
    }
    c.env.folder.Write(kEveryFeature);
    OnMissionStart();
    EXPECT_EQ(c.NewCalls(), Sequence("Default"));
}

// A file that cannot be used at this mission start is one error naming it, and the platform stays
// connected for the next mission start, which goes ahead once the file is good again.
TEST(MissionInRegistry, UnusableSettingsFileIsOneErrorAndCallsNothingUntilItIsGoodAgain) {
    struct Case {
        const char* name;
        std::string file;
        std::string reason;  // ours, after "Settings file <path> can not be used: "; empty: jsoncpp's
    };
    const Case cases[] = {
        {"not JSON", "Karvoss enabled", ""},
        {"number root", "5", "its root is not an object."},
        {"vendor member a number", R"({"Karvoss": 5})", "the member \"Karvoss\" is not an object."},
    };
    Connected c(kEveryFeature);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.env.host.logLines.clear();
        c.env.folder.Write(k.file);
        int32_t result = -1;
        EXPECT_NO_THROW(result = OnMissionStart());
        EXPECT_EQ(result, 0);
        EXPECT_EQ(c.NewCalls(), Lines{});
        const std::string prefix =
            "error: Settings file " + c.env.folder.Path() + "settings.json can not be used: ";
        const Lines messages = c.env.host.Messages();
        ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(messages);
        if (!k.reason.empty()) {
            EXPECT_EQ(messages[0], prefix + k.reason);
        } else {
            // jsoncpp's own wording: only the place it names is held.
            EXPECT_THAT(messages[0], testing::StartsWith(prefix));
            EXPECT_TRUE(fake::NamesLineAndColumn(messages[0], 1, 1)) << messages[0];
        }
        EXPECT_TRUE(GetPlatformSettings().connected);

        c.env.host.logLines.clear();
        c.env.folder.Write(kEveryFeature);
        EXPECT_EQ(OnMissionStart(), 0);
        EXPECT_EQ(c.NewCalls(), Sequence("Default"));
        EXPECT_EQ(c.env.host.logLines, Lines{});
    }
}

}  // namespace
}  // namespace orrindale
