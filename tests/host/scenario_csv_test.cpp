// The scenario reader's rules where a capture and a hand-written scenario part ways.
#include "tools/host/scenario.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kCaptureStart = "# Orrindale capture 1\n# plugin: Orrindale 1.0.0\n";

TEST(ScenarioCsv, ACaptureHandsBackWhatAFailedQueryLeftAScenarioDoesNot) {
    struct Case {
        const char* what;
        std::string text;
        int32_t outputsAlways;
    };
    const Case cases[] = {
        {"capture", std::string(kCaptureStart) + "dt,engine_result,engine_running\n0.02,1,1\n", 1},
        {"scenario", "dt,engine_result,engine_running\n0.02,1,1\n", 0},
        {"scenario asking for it", "dt,engine_result,engine_running,outputs_always\n0.02,1,1,1\n", 1},
        {"capture that says otherwise",
         std::string(kCaptureStart) + "dt,engine_result,engine_running,outputs_always\n0.02,1,1,0\n", 0},
    };
    for (const Case& c : cases) {
        const host::Scenario scenario = host::ParseScenarioCsv(c.text, "drive.csv", 60.0);
        ASSERT_EQ(scenario.frames.size(), 1u) << c.what;
        EXPECT_EQ(scenario.frames[0].engineResult, 1) << c.what;
        EXPECT_EQ(scenario.frames[0].engineRunning, 1) << c.what;
        EXPECT_EQ(scenario.frames[0].outputsAlways, c.outputsAlways) << c.what;
    }
}

TEST(ScenarioCsv, OnlyALastLineThatIsNotAWholeRowIsForgivenItsMissingLineFeed) {
    const std::string header = "dt,engine_running,vel_x\n0.02,1,1.5\n";
    // Cut short: too few fields, or inside a quoted field. Forgiven, with the line named.
    for (const std::string last : {"0.02,1", "0.02,\"1"}) {
        const host::Scenario scenario = host::ParseScenarioCsv(header + last, "drive.csv", 60.0);
        EXPECT_EQ(scenario.frames.size(), 1u) << last;
        EXPECT_EQ(scenario.notes.cutLine, "drive.csv:3") << last;
    }
    // A whole row that breaks a rule is refused, line feed or not.
    try {
        host::ParseScenarioCsv(header + "0.02,1,1.5x", "drive.csv", 60.0);
        ADD_FAILURE() << "a whole last row with a bad number was read";
    } catch (const host::ScenarioError& e) {
        EXPECT_STREQ(e.what(), "drive.csv:3:8: vel_x: '1.5x' is not a number");
    }
    // A whole row without its line feed is played.
    const host::Scenario whole = host::ParseScenarioCsv(header + "0.02,1,2.5", "drive.csv", 60.0);
    ASSERT_EQ(whole.frames.size(), 2u);
    EXPECT_FLOAT_EQ(whole.frames[1].velocity[0], 2.5f);
    EXPECT_EQ(whole.notes.cutLine, "");
    // In a capture, even a whole row without one is cut.
    const host::Scenario capture = host::ParseScenarioCsv(
        std::string(kCaptureStart) + header + "0.02,1,2.5", "drive.csv", 60.0);
    EXPECT_EQ(capture.frames.size(), 1u);
    EXPECT_EQ(capture.notes.cutLine, "drive.csv:5");
}

}  // namespace
