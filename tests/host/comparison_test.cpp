// Run A and run B of --compare, read from two recorder CSVs: the table's numbers, frame by frame
// and channel by channel, and the settings file a run is given.
#include "tools/host/comparison.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "support/scratch.h"
#include "tools/host/capture_settings.h"
#include "tools/host/outputs.h"
#include "tools/host/run_settings.h"
#include "tools/motion-recorder/recording.h"

namespace {

// Each test writes small files into its own scratch folder and hands their paths to the host code,
// then checks what comes back. The fixture serves two suites through the aliases Comparison and
// RunSettings, so inside this namespace a bare Comparison is the fixture and host::Comparison the
// result under test. The comparison tests build two CSVs with Csv, run CompareRuns over them and
// print the result with FormatComparison. The settings tests go from a RunSettings on a plug-in
// folder, through Use for a named file, to MakeComponentFolder, whose folder Describe and Facts
// then report on.
class InScratchFolder : public ::testing::Test {
protected:
    // Binary mode keeps "\n" a single byte on Windows too, which the byte-for-byte test relies on.
    // The stream closes as the function returns, so the text is on disk before the caller opens
    // the path. Writing a name again replaces the file's contents.
    std::filesystem::path Write(const std::string& name, const std::string& text) {
        std::ofstream out(dir_ / name, std::ios::binary);
        out << text;
        return dir_ / name;
    }

    // Must stay declared before dir_: members are initialised in declaration order, and dir_ calls
    // Dir() on this one.
    fake::ScratchFolder scratch_;
    std::filesystem::path dir_ = scratch_.Dir();
};

// A recorder CSV: its header, then one row per record, each field "0" unless given.
std::string Csv(const std::vector<std::map<std::string, std::string>>& records) {
    // An empty list of records gives the header line alone, which is still a valid recorder file.
    std::string text;
    for (std::size_t i = 0; i < recording::kColumnCount; ++i) {
        text += (i == 0 ? "" : ",") + std::string(recording::kColumns[i]);
    }
    text += "\n";
    for (const auto& record : records) {
        for (std::size_t i = 0; i < recording::kColumnCount; ++i) {
            // Looked up by column name, so a misspelt key is silently left out and its column
            // stays "0". A field given as "" is written empty, which is how a record without a
            // frame is made.
            const auto given = record.find(recording::kColumns[i]);
            text += (i == 0 ? "" : ",") + (given != record.end() ? given->second : std::string("0"));
        }
        text += "\n";
    }
    return text;
}

using Comparison = InScratchFolder;

// Frames are matched by number, not by row position: run A has no frame 4, and its frame 5 must
// still meet run B's frame 5.
TEST_F(Comparison, CountsTheFramesWhoseRecordsDifferAndEachChannelsLargestAndSpikes) {
    const std::filesystem::path a = Write("a.csv", Csv({
        {{"frame", "0"}, {"yaw_rate_deg", "-21575"}},
        {{"frame", "1"}, {"yaw_rate_deg", "20"}, {"accel2", "30"}},
        {{"frame", "2"}, {"yaw_rate_deg", "20"}, {"rpm", "900"}},
        {{"frame", "3"}, {"pitch_rate_deg", "nan"}},
        // Sent outside a frame: tallied, never compared.
        {{"frame", ""}, {"roll_rate_deg", "5000"}},
        {{"frame", "5"}},
    }));
    // Frame 4 holds nothing but zeros here, yet it counts as different in every channel because
    // run A sent no record for it. That is why each differ count below starts at 1.
    const std::filesystem::path b = Write("b.csv", Csv({
        {{"frame", "0"}, {"yaw_rate_deg", "0"}},
        {{"frame", "1"}, {"yaw_rate_deg", "20"}, {"accel2", "-29.5"}},
        {{"frame", "2"}, {"yaw_rate_deg", "20"}, {"rpm", "901"}},
        {{"frame", "3"}, {"pitch_rate_deg", "nan"}},
        {{"frame", "4"}},
        {{"frame", "5"}},
    }));
    host::Comparison c;
    std::string error;
    ASSERT_TRUE(host::CompareRuns(a, b, c, error)) << error;
    EXPECT_EQ(c.frames, 6);  // 0 to 5
    // 0 and 1 in a channel, 2 in the engine speed, 4 sent by run B alone.
    EXPECT_EQ(c.differ, 4);
    // Channels stand in the order yaw, pitch, roll, accel1, accel2, accel3. In the pairs, index 0
    // is run A and index 1 is run B.
    const host::Comparison::Channel& yaw = c.channels[0];
    // The largest is a magnitude: -21575 in the file is reported as 21575.
    EXPECT_EQ(yaw.largest[0], 21575.0);
    EXPECT_EQ(yaw.largest[1], 20.0);
    EXPECT_EQ(yaw.over[0], 1);
    EXPECT_EQ(yaw.over[1], 0);
    EXPECT_EQ(yaw.differ, 2);  // frame 0, and frame 4 that only run B sent
    const host::Comparison::Channel& pitch = c.channels[1];
    // A NaN has no size to rank, so it sets a flag of its own and also counts as past the cap.
    EXPECT_TRUE(pitch.notANumber[0] && pitch.notANumber[1]);
    EXPECT_EQ(pitch.over[0], 1);
    EXPECT_EQ(pitch.differ, 1);  // nan and nan read alike: frame 4 alone
    const host::Comparison::Channel& roll = c.channels[2];
    // The 5000 comes from the record without a frame: it reaches the largest and the count past
    // the cap, while differ stays at the 1 that frame 4 gives.
    EXPECT_EQ(roll.over[0], 1);
    EXPECT_EQ(roll.largest[0], 5000.0);
    EXPECT_EQ(roll.differ, 1);
    const host::Comparison::Channel& up = c.channels[4];  // accel2, Z
    EXPECT_EQ(up.over[0], 1);                              // 30 m/s^2 is past 3 g, 29.42
    // Run B's -29.5 is judged by its magnitude, just past 29.42.
    EXPECT_EQ(up.over[1], 1);
    // Frame 1, where 30 meets -29.5, and frame 4.
    EXPECT_EQ(up.differ, 2);

    // The frames each run's limit held come from the runs' own summaries.
    c.channels[3].held[1] = 12;
    c.folderB = "out/compared";
    c.settingsA = "a.json";
    c.settingsB = "b.json";
    // Rates are printed without decimals and accelerations with one, so 30 reads "30.0". The 12
    // set by hand above must appear in the accel1 row under run B alone.
    EXPECT_EQ(host::FormatComparison(c),
              "Compared with run B, in out/compared:\n"
              "  run A             a.json\n"
              "  run B             b.json\n"
              "  channel          |   largest A |   largest B | past caps A | past caps B | held by limit A | held by limit B | frames differ\n"
              "  yaw rate deg/s   |       21575 |          20 |           1 |           0 |               0 |               0 |             2\n"
              "  pitch rate deg/s |         nan |         nan |           1 |           1 |               0 |               0 |             1\n"
              "  roll rate deg/s  |        5000 |           0 |           1 |           0 |               0 |               0 |             1\n"
              "  accel1 X m/s^2   |         0.0 |         0.0 |           0 |           0 |               0 |              12 |             1\n"
              "  accel2 Z m/s^2   |        30.0 |        29.5 |           1 |           1 |               0 |               0 |             2\n"
              "  accel3 Y m/s^2   |         0.0 |         0.0 |           0 |           0 |               0 |               0 |             1\n"
              "  records differ    4 frames of 6\n");
    // A reason in failedB replaces the whole table, although c still holds all the numbers counted
    // above.
    c.failedB = "--compare: cannot read b.json (exit status 2)";
    EXPECT_EQ(host::FormatComparison(c),
              "Compared with run B, in out/compared:\n"
              "  run A             a.json\n"
              "  run B             b.json\n"
              "  run B failed      --compare: cannot read b.json (exit status 2)\n");
}

// All fields are "0" in both runs, so only the number of records, two against one, can make frame
// 7 differ. It is still one frame in the total.
TEST_F(Comparison, AFrameWithAnotherNumberOfRecordsDiffersInEveryChannel) {
    const std::filesystem::path a = Write("a.csv", Csv({{{"frame", "7"}}, {{"frame", "7"}}}));
    const std::filesystem::path b = Write("b.csv", Csv({{{"frame", "7"}}}));
    host::Comparison c;
    std::string error;
    ASSERT_TRUE(host::CompareRuns(a, b, c, error)) << error;
    EXPECT_EQ(c.frames, 1);
    EXPECT_EQ(c.differ, 1);
    for (const host::Comparison::Channel& channel : c.channels) EXPECT_EQ(channel.differ, 1);
}

TEST_F(Comparison, AFileThatIsNotTheRecordersIsRefused) {
    // A header without records is accepted, so the refusal can only come from run B's file.
    const std::filesystem::path a = Write("a.csv", Csv({}));
    const std::filesystem::path b = Write("b.csv", "frame,time\n");
    host::Comparison c;
    std::string error;
    EXPECT_FALSE(host::CompareRuns(a, b, c, error));
    EXPECT_EQ(error, b.string() + " does not start with the recorder's header");
}

using RunSettings = InScratchFolder;

TEST_F(RunSettings, ANamedFileIsGivenInAFolderOfItsOwnByteForByte) {
    // The comment and the uneven spacing would be lost if the settings were parsed and written out
    // again, so they show that the copy is the original text.
    const std::string text = "// a comment, as the plug-in allows\n{ \"Karvoss\": { \"enabled\": true } }\n";
    const std::filesystem::path file = Write("shaped.json", text);
    const std::filesystem::path plugin = dir_ / "plugin";
    // The plug-in folder does not exist yet. Before Use is called, File() is simply the path where
    // its settings.json would be.
    host::RunSettings settings(plugin);
    EXPECT_EQ(settings.File(), plugin / "settings.json");
    EXPECT_EQ(settings.Whose(), "the settings beside the plug-in");
    std::string error;
    // The option's name is kept for the report: it comes back in Facts as "given with --compare".
    ASSERT_TRUE(settings.Use(file, "--compare", error)) << error;
    EXPECT_TRUE(settings.Named());
    EXPECT_EQ(settings.Whose(), "the settings of " + file.string());
    std::filesystem::path folder;
    // The out folder has not been made either, so this call has to create the whole path before it
    // copies the file.
    ASSERT_TRUE(settings.MakeComponentFolder(dir_ / "out", folder, error)) << error;
    EXPECT_EQ(folder, dir_ / "out" / host::kComponentFolder);
    std::ifstream in(folder / "settings.json", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), text);
    EXPECT_EQ(settings.Describe(folder),
              file.string() + ", given to the plug-in as " + (folder / "settings.json").string());
    // The report's row from the same record: the file, the option that named it, the copy.
    const host::SettingsFacts facts = settings.Facts(folder);
    EXPECT_EQ(facts.file, file.string());
    EXPECT_EQ(facts.given, "given with --compare");
    EXPECT_EQ(facts.copy, (folder / "settings.json").string());
    // Running with a named file must leave the plug-in's own folder untouched, even uncreated.
    EXPECT_FALSE(std::filesystem::exists(plugin));
}

TEST_F(RunSettings, AFileThatIsNoSettingsDocumentIsRefusedWithTheReason) {
    struct Case {
        const char* what;
        std::string text;  // empty: no such file
        std::string error;
    };
    // The array is valid JSON and is refused for its root alone, so parsing and the check of the
    // root fail with different messages.
    const Case cases[] = {
        {"missing", "", "cannot read " + (dir_ / "missing.json").string()},
        {"not JSON", "{ \"Karvoss\": ", "not JSON: "},
        {"an array", "[1, 2]", "not a settings document: its root is not an object"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file =
            c.text.empty() ? dir_ / "missing.json" : Write(std::string(c.what) + ".json", c.text);
        host::RunSettings settings(dir_ / "plugin");
        std::string error;
        EXPECT_FALSE(settings.Use(file, "--settings", error)) << c.what;
        // Searched for rather than compared whole, since the parser's own detail may follow "not
        // JSON: ".
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        // A refused file must not count as named.
        EXPECT_FALSE(settings.Named()) << c.what;
    }
    host::RunSettings settings(dir_ / "plugin");
    std::string error;
    // A folder can exist and still not be a settings file, so it has a message of its own, checked
    // here in full.
    EXPECT_FALSE(settings.Use(dir_, "--settings", error));
    EXPECT_EQ(error, dir_.string() + ": a folder, not a settings file");
}

TEST_F(RunSettings, TheFileBesideThePluginIsItsOwnFolder) {
    const std::filesystem::path plugin = dir_ / "plugin";
    host::RunSettings settings(plugin);
    std::filesystem::path folder;
    std::string error;
    // With no file named there is nothing to copy: the run gets the plug-in's own folder, and out
    // is not created.
    ASSERT_TRUE(settings.MakeComponentFolder(dir_ / "out", folder, error));
    EXPECT_EQ(folder, plugin);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
    EXPECT_EQ(settings.Describe(folder), "none: no settings.json beside the plug-in");
    EXPECT_EQ(settings.Facts(folder).file, "");
    std::filesystem::create_directories(plugin);
    // The temporary stream closes at the end of this statement. The same settings object then
    // reports the file, so Describe looks at the disk on each call instead of remembering the
    // earlier "none".
    std::ofstream(plugin / "settings.json") << "{}";
    EXPECT_EQ(settings.Describe(folder), (plugin / "settings.json").string() + ", beside the plug-in");
    const host::SettingsFacts facts = settings.Facts(folder);
    EXPECT_EQ(facts.file, (plugin / "settings.json").string());
    EXPECT_EQ(facts.given, "beside the plug-in");
    // An empty copy means the plug-in reads the original file in place.
    EXPECT_EQ(facts.copy, "");
    // Copied into a folder of the run's own (a run with an installed library): named as both.
    EXPECT_EQ(settings.Describe(dir_ / "own"), (plugin / "settings.json").string() +
                                                   ", beside the plug-in, given to the plug-in as " +
                                                   (dir_ / "own" / "settings.json").string());
}

// "enabled" is a presence test, as the plug-in reads its switches: any value but null turns the
// platform on, false and 0 among them.
TEST_F(RunSettings, ThePlatformIsEnabledByTheSwitchBeingThere) {
    struct Case {
        const char* text;  // null: no settings.json beside the plug-in
        bool enabled;
    };
    // The switch counts only inside a "Karvoss" object under an object root. An "enabled" beside
    // it, under another key or inside an array does not, and neither does text cut off before its
    // last brace.
    const Case cases[] = {
        {"{\"Karvoss\": {\"enabled\": true}}", true},
        {"{\"Karvoss\": {\"enabled\": false}}", true},
        {"{\"Karvoss\": {\"enabled\": 0, \"surface\": true}}", true},
        {"{\"Karvoss\": {\"enabled\": \"\"}}", true},
        {"// as the plug-in allows\n{\"Karvoss\": {/* on */ \"enabled\": 1}}", true},
        {"{\"Karvoss\": {\"enabled\": null}}", false},
        {"{\"Karvoss\": {\"surface\": true}}", false},
        {"{\"Karvoss\": true, \"enabled\": true}", false},
        {"{\"Other\": {\"enabled\": true}}", false},
        {"{}", false},
        {"[{\"Karvoss\": {\"enabled\": true}}]", false},
        {"{\"Karvoss\": {\"enabled\": true}", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "no file");
        // The same answer is asked for three ways: from the text alone, from the file beside the
        // plug-in, and from a named file.
        EXPECT_EQ(host::EnablesPlatform(c.text != nullptr ? c.text : ""), c.enabled);
        const std::filesystem::path plugin = dir_ / "plugin";
        // Without this, the case that has no file would read the settings.json left by the case
        // before it.
        std::filesystem::remove_all(plugin);
        std::filesystem::create_directories(plugin);
        if (c.text != nullptr) std::ofstream(plugin / "settings.json", std::ios::binary) << c.text;
        EXPECT_EQ(host::RunSettings(plugin).EnablesPlatform(), c.enabled);
        // A named file is judged by what was read.
        if (c.text == nullptr) continue;
        // Nothing is ever written to this folder, so a yes can only come from the named file.
        host::RunSettings named(dir_ / "elsewhere");
        std::string error;
        // Use refuses the array and the cut-off text, so those cases end here.
        if (named.Use(Write("named.json", c.text), "--settings", error)) {
            // Deleted before the question is asked, so the answer has to come from what Use kept.
            std::filesystem::remove(dir_ / "named.json");
            EXPECT_EQ(named.EnablesPlatform(), c.enabled);
        }
    }
}

}  // namespace
