// settings.json: what the start-up step logs for each kind of file, the presence switches, the
// document that a later start-up runs on, and malformed files that must leave the host running.
//
// Settings.* connect nothing; SettingsInRegistry.* and SettingsOnSearchPath.* connect the
// stand-in library (see link_test.cpp for what the suffixes ask of CTest).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <optional>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <string>
#include <vector>

#include "motion/link.h"
#include "plugin/component_path.h"
#include "plugin/registry.h"
#include "settings/settings.h"
#include "support/child_process.h"
#include "support/environment.h"
#include "support/fake_host.h"

namespace orrindale {
namespace {

using Lines = std::vector<std::string>;

// The messages are compared whole, level prefix included, so a change of wording in the settings
// code has to be made here too.
const std::string kLoaded = "info: Settings loaded.";
const std::string kNotFound = "warning: Settings file settings.json can not be found.";
const std::string kSurfaceOff = "info: Karvoss surface integration is disabled in the settings file.";
const std::string kSurfaceOn = "info: Karvoss surface integration is enabled in the settings file.";
const std::string kVelocityOff =
    "info: Karvoss velocity integration is disabled in the settings file.";
const std::string kVelocityOn =
    "info: Karvoss velocity integration is enabled in the settings file.";
const std::string kHssOff = "info: Karvoss hss integration is disabled in the settings file.";
const std::string kHssOn = "info: Karvoss hss integration is enabled in the settings file.";
const std::string kPlatformOff =
    "info: Karvoss platform integration is disabled in the settings file.";
// Unlike the other switch texts, this one does not mention the settings file.
const std::string kPlatformOn = "info: Karvoss platform integration enabled.";
const std::string kCannotConnect = "error: Can not connect to Karvoss platform.";

// The whole list is one message with line breaks inside it, the last name's included. Names must
// be passed in the order they are logged, which is byte order: capitals come before small letters,
// so "Zeta" precedes "zorva".
std::string Listed(std::initializer_list<const char*> names) {
    std::string text = "info: Settings found for following motion platforms:\n";
    for (const char* name : names) text += std::string("  ") + name + "\n";
    return text;
}

// The three presence switches as one value, so that a test compares them in a single check.
struct Flags {
    bool surface, velocity, hss;
    bool operator==(const Flags& o) const {
        return surface == o.surface && velocity == o.velocity && hss == o.hss;
    }
};

// Lets GoogleTest print the switches by name when a comparison fails; without it the value would
// appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const Flags& f) {
    return out << "{surface " << f.surface << ", velocity " << f.velocity << ", hss " << f.hss
               << "}";
}

Flags CurrentFlags() {
    const PlatformSettings& s = GetPlatformSettings();
    return {s.surfaceFlag, s.velocityFlag, s.hssFlag};
}

// The settings belong to the process and outlive a test, so tests that depend on the earlier flags
// set them first.
void SetFlags(bool value) {
    PlatformSettings& s = GetPlatformSettings();
    s.surfaceFlag = s.velocityFlag = s.hssFlag = value;
}

// A host whose LogAPI the registry holds, and a component folder of its own.
struct SettingsHost {
    // The refusal has to be in place before RequestAll, which is when the registry asks the host
    // for its interfaces. The component path is pointed at the scratch folder here, so
    // ApplySettings looks for settings.json there and not beside the test program.
    explicit SettingsHost(bool withLog = true) {
        if (!withLog) host.denied.insert("LogAPI");
        ComponentPath() = folder.Path();
        Pellix::Instance().RequestAll(host.Manager(), host.Proxy());
    }
    // ApplySettings, with what it wrote to standard error.
    std::string Apply() {
        // Callers that keep the result expect it to be empty: nothing may be written to standard
        // error, not even by a malformed file or without LogAPI.
        testing::internal::CaptureStderr();
        ApplySettings();
        return testing::internal::GetCapturedStderr();
    }
    fake::FakeHost host;
    fake::ScratchFolder folder;
};

// ---- What each kind of file logs and sets ------------------------------------------------

struct FileCase {
    // One kind of file with its expected outcome. An unset file means that none is written, which
    // is not the same as an empty file: that one is malformed.
    const char* name;
    std::optional<std::string> file;  // none: no settings.json at all
    Lines messages;
    std::optional<Flags> flags;  // none: the flags stay as they were
};

// An empty or null root logs the same as a missing file. Once the root has members the list is
// logged, and the switch texts follow only if the vendor member has content. A switch is on when
// its key is present with any value but null, so false, 0 and "" turn it on. Keys of the same name
// under another member, as in "no vendor member", have no effect.
const FileCase kFileCases[] = {
    {"no file", std::nullopt, {kNotFound}, std::nullopt},
    {"empty object", "{}", {kNotFound}, std::nullopt},
    {"empty array", "[ ]", {kNotFound}, std::nullopt},
    {"null", "null", {kNotFound}, std::nullopt},
    {"comment and empty object", "// nothing yet\n{ }\n", {kNotFound}, std::nullopt},
    {"Zeta and an empty Karvoss", R"({"Zeta": {"enabled": true}, "Karvoss": {}})",
     {kLoaded, Listed({"Karvoss", "Zeta"})}, std::nullopt},
    {"members in byte order", R"({"zorva": 1, "Zeta": 2, "Karvoss": [], "Abel": null})",
     {kLoaded, Listed({"Abel", "Karvoss", "Zeta", "zorva"})}, std::nullopt},
    {"no vendor member", R"({"Zeta": {"enabled": true, "surface": true}})",
     {kLoaded, Listed({"Zeta"})}, std::nullopt},
    {"vendor member null", R"({"Karvoss": null})", {kLoaded, Listed({"Karvoss"})}, std::nullopt},
    {"surface null", R"({"Karvoss": {"surface": null}})",
     {kLoaded, Listed({"Karvoss"}), kSurfaceOff, kVelocityOff, kHssOff, kPlatformOff},
     Flags{false, false, false}},
    {"false, 0 and empty text are present",
     R"({"Karvoss": {"surface": false, "velocity": 0, "heaveswaysurge": ""}})",
     {kLoaded, Listed({"Karvoss"}), kSurfaceOn, kVelocityOn, kHssOn, kPlatformOff},
     Flags{true, true, true}},
    {"values of every kind",
     R"({"Karvoss": {"velocity": {"x": 1}, "heaveswaysurge": [1], "enabled": null,
                     "telemetry": "Rally"}})",
     {kLoaded, Listed({"Karvoss"}), kSurfaceOff, kVelocityOn, kHssOn, kPlatformOff},
     Flags{false, true, true}},
    {"comments anywhere",
     "/* Orrindale */\n{\n  // the seat\n  \"Karvoss\": { \"surface\": true /* on */ }\n}\n",
     {kLoaded, Listed({"Karvoss"}), kSurfaceOn, kVelocityOff, kHssOff, kPlatformOff},
     Flags{true, false, false}},
};

TEST(Settings, EachKindOfFileLogsAndSetsWhatItHolds) {
    for (const FileCase& c : kFileCases) {
        // Each file runs with the flags off and on before, because a flag that is kept and a flag
        // that is set to the same value cannot be told apart from one run.
        for (bool before : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (before ? ", flags on before" : ", flags off before"));
            // Without this the document of the case before would still be there, and a case
            // without a file would run on it.
            SettingsDocument() = Json::Value();  // as at load
            SetFlags(before);
            SettingsHost env;
            if (c.file) env.folder.Write(*c.file);
            EXPECT_EQ(env.Apply(), "");
            EXPECT_EQ(env.host.Messages(), c.messages);
            // Where the case names no flags, the ones from before must have survived.
            EXPECT_EQ(CurrentFlags(), c.flags.value_or(Flags{before, before, before}));
            EXPECT_FALSE(GetPlatformSettings().connected);
            EXPECT_EQ(GetPlatformSettings().link, nullptr);
        }
    }
}

// ---- Files that jsoncpp would throw or assert on -----------------------------------------

TEST(Settings, MalformedFileIsOneErrorAndConnectsNothing) {
    // Our reasons are exact; jsoncpp's are its own wording, so only their shape is held: the
    // line and column it names for a syntax error, some text for its nesting limit.
    struct Case {
        const char* name;
        std::string file;
        std::string reason;  // ours, after "Settings file <path> can not be used: "; empty: jsoncpp's
        int line = 0;        // jsoncpp's syntax error at line and column; 0: its nesting limit
        int column = 0;
    };
    const Case cases[] = {
        {"no value", R"({"Karvoss": })", "", 1, 13},
        {"unterminated object", "{\"Karvoss\": {\"enabled\": true}\n", "", 2, 1},
        {"empty file", "", "", 1, 1},
        {"comment alone", "// Orrindale\n", "", 2, 1},
        {"array of objects", R"([{"Karvoss": {"enabled": true}}])", "its root is not an object."},
        {"number", "5", "its root is not an object."},
        {"text", R"("Karvoss")", "its root is not an object."},
        {"true", "true", "its root is not an object."},
        {"false", "false", "its root is not an object."},
        {"100000 brackets", std::string(100000, '['), ""},
        {"nested too deep under the vendor",
         R"({"Karvoss": {"telemetry": )" + std::string(70, '[') + std::string(70, ']') + "}}", ""},
    };
    for (const Case& c : cases) {
        // A file that cannot be used must leave the flags alone, whether they were on or off.
        for (bool before : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (before ? ", flags on before" : ", flags off before"));
            SettingsDocument() = Json::Value();
            SetFlags(before);
            SettingsHost env;
            env.folder.Write(c.file);
            EXPECT_EQ(env.Apply(), "");
            const std::string prefix =
                "error: Settings file " + env.folder.Path() + "settings.json can not be used: ";
            const Lines messages = env.host.Messages();
            // An assertion and not an expectation, since the checks below index the first message.
            ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(messages);
            if (!c.reason.empty()) {
                EXPECT_EQ(messages[0], prefix + c.reason);
            } else {
                EXPECT_THAT(messages[0], testing::StartsWith(prefix));
                EXPECT_GT(messages[0].size(), prefix.size()) << "no reason after the file";
                // The parser's own text may have several lines; in the log it has to arrive as
                // one.
                EXPECT_EQ(messages[0].find('\n'), std::string::npos) << "not one line";
                if (c.line != 0) {
                    EXPECT_TRUE(fake::NamesLineAndColumn(messages[0], c.line, c.column))
                        << messages[0];
                }
            }
            EXPECT_EQ(CurrentFlags(), (Flags{before, before, before}));
            EXPECT_FALSE(GetPlatformSettings().connected);
        }
    }
}

TEST(Settings, VendorMemberThatIsNotAnObjectIsOneErrorAfterTheList) {
    // Each of these is neither an object nor empty. An empty array or null for the vendor member
    // is not an error but counts as empty, as the file cases above show.
    const char* const members[] = {"5", "\"on\"", "[true]", "true", "false", "0"};
    for (const char* member : members) {
        SCOPED_TRACE(member);
        SettingsDocument() = Json::Value();
        SetFlags(true);
        SettingsHost env;
        env.folder.Write(std::string(R"({"Zeta": {}, "Karvoss": )") + member + "}");
        EXPECT_EQ(env.Apply(), "");
        // The root itself was usable, so the document is loaded and listed before the member is
        // found to be wrong.
        EXPECT_EQ(env.host.Messages(),
                  (Lines{kLoaded, Listed({"Karvoss", "Zeta"}),
                         "error: Settings file " + env.folder.Path() +
                             "settings.json can not be used: the member \"Karvoss\" is not an "
                             "object."}));
        EXPECT_EQ(CurrentFlags(), (Flags{true, true, true}));
        EXPECT_FALSE(GetPlatformSettings().connected);
    }
}

#ifndef _WIN32
// A settings.json that opens but cannot be read (a folder, on POSIX) is not a file without
// members: what was read of it is not taken, and the document keeps what it held.
TEST(Settings, FileThatCannotBeReadIsOneErrorAndKeepsTheDocument) {
    SettingsHost env;
    env.folder.Write(R"({"Karvoss": {"surface": 1}})");
    env.Apply();
    env.host.logLines.clear();
    // The file has to go first, since mkdir fails when the name is taken. The same name then
    // belongs to a folder, which opens but gives no content.
    env.folder.Remove();
    ASSERT_EQ(::mkdir((env.folder.Path() + "settings.json").c_str(), 0700), 0);
    EXPECT_EQ(env.Apply(), "");
    EXPECT_EQ(env.host.Messages(),
              (Lines{"error: Settings file " + env.folder.Path() +
                     "settings.json can not be used: it cannot be read."}));
    // Membership is tested before the lookup, because operator[] on a non-const jsoncpp value adds
    // a missing key as null and would change the very document being checked.
    EXPECT_TRUE(SettingsDocument().isMember("Karvoss") &&
                SettingsDocument()["Karvoss"].isMember("surface"));
    ::rmdir((env.folder.Path() + "settings.json").c_str());
}
#endif

// ---- A later start-up reads into the document that the earlier one left ------------------

TEST(Settings, LaterStartUpRunsOnTheDocumentTheEarlierReadsLeft) {
    SettingsHost env;
    env.folder.Write(R"({"Zeta": {}})");
    env.Apply();
    // Only Zeta is listed: the list is logged before the lookup that adds the null vendor member.
    EXPECT_EQ(env.host.Messages(), (Lines{kLoaded, Listed({"Zeta"})}));

    // The file is gone: the document still holds Zeta, and the null Karvoss that the lookup of
    // the vendor member added.
    env.host.logLines.clear();
    env.folder.Remove();
    env.Apply();
    // The added member is listed now, but as it is null no switch texts follow it.
    EXPECT_EQ(env.host.Messages(), (Lines{kLoaded, Listed({"Karvoss", "Zeta"})}));

    // A file that can be read replaces the document whole.
    env.host.logLines.clear();
    env.folder.Write(R"({"Karvoss": {"surface": 1}})");
    env.Apply();
    // Zeta is no longer in the list, so the new content was not merged into the old.
    EXPECT_EQ(env.host.Messages(), (Lines{kLoaded, Listed({"Karvoss"}), kSurfaceOn, kVelocityOff,
                                          kHssOff, kPlatformOff}));

    // One that cannot leaves the document as it was, and the next start-up without a file runs
    // on that.
    env.host.logLines.clear();
    env.folder.Write("[1]");
    // The log is not cleared between this start-up and the next, so the expected list holds the
    // error of the one followed by the full messages of the other.
    env.Apply();
    env.folder.Remove();
    env.Apply();
    EXPECT_EQ(env.host.Messages(),
              (Lines{"error: Settings file " + env.folder.Path() +
                         "settings.json can not be used: its root is not an object.",
                     kLoaded, Listed({"Karvoss"}), kSurfaceOn, kVelocityOff, kHssOff,
                     kPlatformOff}));
}

// Once the vendor member has content, all three switches are set from it, and those it does not
// name go off. After {surface, heaveswaysurge}, an empty member keeps on, off, on; a member with
// velocity alone then gives off, on, off.
TEST(Settings, FlagsKeepTheirValuesOnlyWhileTheVendorMemberIsEmpty) {
    SettingsHost env;
    env.folder.Write(R"({"Karvoss": {"surface": 1, "heaveswaysurge": 1}})");
    env.Apply();
    EXPECT_EQ(CurrentFlags(), (Flags{true, false, true}));
    env.folder.Write(R"({"Karvoss": {}})");
    env.Apply();
    EXPECT_EQ(CurrentFlags(), (Flags{true, false, true}));
    env.folder.Write(R"({"Karvoss": {"velocity": 1}})");
    env.Apply();
    EXPECT_EQ(CurrentFlags(), (Flags{false, true, false}));
}

// ---- The shaping keys --------------------------------------------------------------------

const std::string kUnwrapWrong =
    "warning: Karvoss unwrap_angles in the settings file is not true or false; angle differences "
    "are not unwrapped.";
const std::string kSettleWrong =
    "warning: Karvoss settle_after_gaps in the settings file is not true or false; differences "
    "are taken across gaps.";
const std::string kRateWrong =
    "warning: Karvoss rate_limit in the settings file is not a number above 0; rates are not "
    "limited.";
const std::string kAccelerationWrong =
    "warning: Karvoss acceleration_limit in the settings file is not a number above 0; "
    "accelerations are not limited.";

// Text form of the four shaping values, so that a failed comparison shows them all at once. The
// two truth values print as 0 or 1.
std::string Shaping(const ShapingSettings& s) {
    return "{unwrap " + std::to_string(s.unwrapAngles) + ", settle " +
           std::to_string(s.settleAfterGaps) + ", rate " + testing::PrintToString(s.rateLimit) +
           ", acceleration " + testing::PrintToString(s.accelerationLimit) + "}";
}

// What a vendor member with the given keys beside "surface" logs after the three integration
// texts (before the platform's own), and the shaping it sets.
struct ShapingCase {
    // The keys are pasted as raw JSON after "surface", separated by commas but without a leading
    // one; an empty text adds nothing.
    const char* name;
    const char* keys;
    Lines between;
    ShapingSettings shaping;
};

// False and null turn a key off silently, while 0 does not: as a truth test it is the wrong kind,
// and as a limit it is not above 0, so either way it is warned about. Warnings come in the order
// unwrap, settle, rate, acceleration, wherever the keys that work stand among them. One info line
// naming those follows last, and is left out when none is on.
const ShapingCase kShapingCases[] = {
    {"no shaping key", "", {}, {}},
    {"every key false or null",
     R"("unwrap_angles": false, "settle_after_gaps": null, "rate_limit": false,
        "acceleration_limit": null)",
     {}, {}},
    {"every key on",
     R"("unwrap_angles": true, "settle_after_gaps": true, "rate_limit": 1000,
        "acceleration_limit": 2)",
     {"info: Karvoss shaping: unwrap_angles, settle_after_gaps, rate_limit 1000 deg/s, "
      "acceleration_limit 2 g."},
     {true, true, 1000.0, 2.0}},
    {"one key", R"("settle_after_gaps": true)", {"info: Karvoss shaping: settle_after_gaps."},
     {false, true, 0.0, 0.0}},
    {"limits of any size", R"("rate_limit": 0.5, "acceleration_limit": 1e-3)",
     {"info: Karvoss shaping: rate_limit 0.5 deg/s, acceleration_limit 0.001 g."},
     {false, false, 0.5, 0.001}},
    {"a truth test that is not true or false", R"("unwrap_angles": 1)", {kUnwrapWrong}, {}},
    {"a text for a truth test", R"("settle_after_gaps": "true")", {kSettleWrong}, {}},
    {"a limit of 0", R"("rate_limit": 0)", {kRateWrong}, {}},
    {"a limit below 0", R"("acceleration_limit": -1.5)", {kAccelerationWrong}, {}},
    {"a limit that is true", R"("rate_limit": true)", {kRateWrong}, {}},
    {"a limit as text", R"("acceleration_limit": "2")", {kAccelerationWrong}, {}},
    {"every key of the wrong kind",
     R"("unwrap_angles": [true], "settle_after_gaps": {}, "rate_limit": "1000",
        "acceleration_limit": [2])",
     {kUnwrapWrong, kSettleWrong, kRateWrong, kAccelerationWrong}, {}},
    {"wrong kinds beside keys that work",
     R"("unwrap_angles": "yes", "settle_after_gaps": true, "rate_limit": -1,
        "acceleration_limit": 3)",
     {kUnwrapWrong, kRateWrong, "info: Karvoss shaping: settle_after_gaps, acceleration_limit 3 g."},
     {false, true, 0.0, 3.0}},
};

TEST(Settings, ShapingKeysAreTruthTestsAndLimitsEachOffAloneWhenOfTheWrongKind) {
    for (const ShapingCase& c : kShapingCases) {
        SCOPED_TRACE(c.name);
        SettingsDocument() = Json::Value();
        // Everything is on beforehand, with limits that no case uses, so a value left over from an
        // earlier start-up would show.
        GetPlatformSettings().shaping = ShapingSettings{true, true, 7.0, 7.0};  // an earlier start-up's
        SettingsHost env;
        // Two objects are left open here and closed by the "}}" below. "surface" is always there,
        // so the vendor member is never empty and the switch texts are logged in each case.
        std::string member = R"({"Karvoss": {"surface": true)";
        if (*c.keys != 0) member += std::string(", ") + c.keys;
        env.folder.Write(member + "}}");
        EXPECT_EQ(env.Apply(), "");
        Lines expected{kLoaded, Listed({"Karvoss"}), kSurfaceOn, kVelocityOff, kHssOff};
        // The shaping messages stand between the third switch text and the platform's own.
        expected.insert(expected.end(), c.between.begin(), c.between.end());
        expected.push_back(kPlatformOff);
        EXPECT_EQ(env.host.Messages(), expected);
        EXPECT_EQ(Shaping(GetPlatformSettings().shaping), Shaping(c.shaping));
        // An info line, if there is one, is the last of the shaping messages, so looking at the
        // last is enough: shaping is on exactly when it begins with "info: ". The rfind from
        // position 0 is a test for that beginning.
        EXPECT_EQ(GetPlatformSettings().shaping.On(), !c.between.empty() &&
                                                          c.between.back().rfind("info: ", 0) == 0);
        EXPECT_EQ(CurrentFlags(), (Flags{true, false, false}));
    }
}

// Unlike the presence switches, shaping holds for one start-up only.
TEST(Settings, ShapingIsOffAtAStartUpWhoseFileDoesNotTurnItOn) {
    // An empty vendor member, none at all, one of the wrong kind, a wrong root and text that is
    // not JSON. The keys under "Zeta" must not count. With the last two the document keeps the
    // earlier vendor member, whose unwrap_angles is still true, and shaping must be off
    // nevertheless.
    const char* const later[] = {
        R"({"Karvoss": {}})",
        R"({"Zeta": {"unwrap_angles": true}})",
        R"({"Karvoss": 5})",
        "[1]",
        "not JSON",
    };
    for (const char* file : later) {
        SCOPED_TRACE(file);
        SettingsDocument() = Json::Value();
        SettingsHost env;
        env.folder.Write(R"({"Karvoss": {"unwrap_angles": true, "rate_limit": 100}})");
        env.Apply();
        // Makes sure that the first start-up really turned shaping on; otherwise the check after
        // the second would prove nothing.
        ASSERT_TRUE(GetPlatformSettings().shaping.On());
        env.host.logLines.clear();
        env.folder.Write(file);
        env.Apply();
        EXPECT_FALSE(GetPlatformSettings().shaping.On()) << Shaping(GetPlatformSettings().shaping);
        for (const std::string& message : env.host.Messages()) {
            EXPECT_EQ(message.find("shaping"), std::string::npos) << message;
        }
    }
}

// ---- Connecting the platform -------------------------------------------------------------

std::string StandInFolderValue(const std::string& variant) {
    // Drops the last character of the folder's text. The text must not be empty, since pop_back on
    // an empty string is undefined.
    std::string folder = fake::StandInFolder(variant);
    folder.pop_back();
    return folder;
}

// The "enabled" key is a presence switch like the others: false is a value, so the platform
// connects. Only null or a missing key leaves it off.
TEST(SettingsOnSearchPath, EnabledFalseLogsTheSwitchesAndConnects) {
    // Returning here counts as a pass, so a run outside the prepared environment reports success
    // without having checked anything.
    if (!fake::RunsHereOnSearchPath()) return;
    fake::RegistryValue::Remove();
    // Set up before ApplySettings, because loading the library is the first entry expected.
    fake::StandInJournal journal;
    SettingsHost env;
    env.folder.Write(R"({"Karvoss": {"enabled": false}})");
    env.Apply();
    EXPECT_EQ(env.host.Messages(), (Lines{kLoaded, Listed({"Karvoss"}), kSurfaceOff, kVelocityOff,
                                          kHssOff, kPlatformOn}));
    EXPECT_TRUE(GetPlatformSettings().connected);
    EXPECT_NE(GetPlatformSettings().link, nullptr);
    // The last three journal entries come from the disconnection: motion control is ended, the
    // instance is deleted, and only then is the library unloaded. The journal must therefore be
    // read after this call.
    DisconnectPlatform();
    EXPECT_EQ(journal.Lines(), (Lines{"load", "TiltruneMI_Create", "TiltruneMI_EndMotionControl instance",
                                      "TiltruneMI_Delete instance", "unload"}));
}

TEST(SettingsOnSearchPath, WithoutLogApiFlagsAndConnectionAreAsWithIt) {
    if (!fake::RunsHereOnSearchPath()) return;
    fake::RegistryValue::Remove();
    struct Case {
        const char* file;
        Flags flags;
        bool connected;
    };
    // An "enabled" of 0 connects, while a missing one and null do not. The flags follow the same
    // rule: empty text, an empty array and an empty object are all present, and null is not.
    const Case cases[] = {
        {R"({"Karvoss": {"enabled": 0, "velocity": false}})", {false, true, false}, true},
        {R"({"Karvoss": {"surface": "", "heaveswaysurge": null}})", {true, false, false}, false},
        {R"({"Karvoss": {"enabled": null, "surface": [], "velocity": {}, "heaveswaysurge": 0}})",
         {true, true, true}, false},
    };
    for (const Case& c : cases) {
        for (bool withLog : {true, false}) {
            SCOPED_TRACE(std::string(c.file) + (withLog ? " with LogAPI" : " without LogAPI"));
            SettingsDocument() = Json::Value();
            // Starts all flags from the opposite of the expected surface flag, so at least that
            // one has to change. In the first case velocity begins on and is expected on, so there
            // it proves only that the flag is not cleared.
            SetFlags(!c.flags.surface);
            SettingsHost env(withLog);
            env.folder.Write(c.file);
            EXPECT_EQ(env.Apply(), "");
            EXPECT_EQ(CurrentFlags(), c.flags);
            EXPECT_EQ(GetPlatformSettings().connected, c.connected);
            EXPECT_EQ(GetPlatformSettings().link != nullptr, c.connected);
            // With LogAPI something must be logged and without it nothing, while flags and
            // connection agree in both runs.
            EXPECT_EQ(env.host.logLines.empty(), !withLog);
            // Also runs in the cases that never connected, so it has to accept a platform without
            // a link.
            DisconnectPlatform();
        }
    }
}

// A shaping key of the wrong kind costs only that key. All four are wrong here, each brings its
// own warning, and the connection is made just as without them.
TEST(SettingsOnSearchPath, ShapingKeysOfTheWrongKindLeaveThePlatformToConnect) {
    if (!fake::RunsHereOnSearchPath()) return;
    fake::RegistryValue::Remove();
    fake::StandInJournal journal;
    SettingsHost env;
    env.folder.Write(R"({"Karvoss": {"enabled": true, "unwrap_angles": 0, "settle_after_gaps": [],
                                     "rate_limit": "fast", "acceleration_limit": 0}})");
    env.Apply();
    EXPECT_EQ(env.host.Messages(), (Lines{kLoaded, Listed({"Karvoss"}), kSurfaceOff, kVelocityOff,
                                          kHssOff, kUnwrapWrong, kSettleWrong, kRateWrong,
                                          kAccelerationWrong, kPlatformOn}));
    EXPECT_TRUE(GetPlatformSettings().connected);
    EXPECT_FALSE(GetPlatformSettings().shaping.On());
    DisconnectPlatform();
    EXPECT_EQ(journal.Lines(), (Lines{"load", "TiltruneMI_Create", "TiltruneMI_EndMotionControl instance",
                                      "TiltruneMI_Delete instance", "unload"}));
}

TEST(SettingsInRegistry, LinkThatCannotBeMadeIsLoggedAndLeavesThePlatformUnconnected) {
    fake::RegistryValue registry(fake::Utf16(StandInFolderValue("missing-entry")));
    SettingsHost env;
    env.folder.Write(R"({"Karvoss": {"enabled": true}})");
    env.Apply();
    // The platform's "enabled" text is logged before the attempt to connect, so it is there even
    // though the error follows. On its own it is no sign of a connection.
    EXPECT_EQ(env.host.Messages(), (Lines{kLoaded, Listed({"Karvoss"}), kSurfaceOff, kVelocityOff,
                                          kHssOff, kPlatformOn, kCannotConnect}));
    EXPECT_FALSE(GetPlatformSettings().connected);
    EXPECT_EQ(GetPlatformSettings().link, nullptr);
}

// The connection counts as made once the library is loaded and its create call has returned, even
// if that call returned null. Code that uses the link must therefore expect a null instance behind
// a link that is not null.
TEST(SettingsInRegistry, NullInstanceCountsAsConnected) {
    fake::RegistryValue registry(fake::Utf16(StandInFolderValue("null-create")));
    fake::StandInJournal journal;
    SettingsHost env;
    env.folder.Write(R"({"Karvoss": {"enabled": true}})");
    env.Apply();
    EXPECT_EQ(env.host.Messages(), (Lines{kLoaded, Listed({"Karvoss"}), kSurfaceOff, kVelocityOff,
                                          kHssOff, kPlatformOn}));
    EXPECT_TRUE(GetPlatformSettings().connected);
    // An assertion, since the next check reads through the link.
    ASSERT_NE(GetPlatformSettings().link, nullptr);
    EXPECT_EQ(GetPlatformSettings().link->instance, nullptr);
    DisconnectPlatform();
    // The null instance is still handed to the end and delete calls, and the library is unloaded
    // as usual; the order is the same as with a real instance.
    EXPECT_EQ(journal.Lines(), (Lines{"load", "TiltruneMI_Create", "TiltruneMI_EndMotionControl null",
                                      "TiltruneMI_Delete null", "unload"}));
}

}  // namespace
}  // namespace orrindale
