// The scenario reader's rules where a capture and a hand-written scenario part ways.
#include "tools/host/scenario.h"

#include <gtest/gtest.h>

#include "support/scratch.h"
#include "tools/motion-recorder/recording.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr const char* kCaptureStart = "# Orrindale capture 1\n# plugin: Orrindale 1.0.0\n";
constexpr const char* kCatchUpStart = "# Orrindale capture 2\n# plugin: Orrindale 1.0.0\n";

// Every frame of a scenario, read through once.
std::vector<host::Frame> AllFrames(const host::Scenario& scenario) {
    std::vector<host::Frame> frames;
    host::Scenario::Reader reader = scenario.Read();
    host::Frame frame;
    while (reader.Next(frame)) frames.push_back(frame);
    return frames;
}

// The host's clock at the last frame, as a reading of every frame leaves it.
double LastClock(const host::Scenario& scenario) {
    host::Scenario::Reader reader = scenario.Read();
    host::Frame frame;
    while (reader.Next(frame)) {
    }
    return reader.Clock();
}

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
        const std::vector<host::Frame> frames =
            AllFrames(host::ParseScenarioCsv(c.text, "drive.csv", 60.0));
        ASSERT_EQ(frames.size(), 1u) << c.what;
        EXPECT_EQ(frames[0].engineResult, 1) << c.what;
        EXPECT_EQ(frames[0].engineRunning, 1) << c.what;
        EXPECT_EQ(frames[0].outputsAlways, c.outputsAlways) << c.what;
    }
}

TEST(ScenarioCsv, OnlyALastLineThatIsNotAWholeRowIsForgivenItsMissingLineFeed) {
    const std::string header = "dt,engine_running,vel_x\n0.02,1,1.5\n";
    // Cut short: too few fields, or inside a quoted field. Forgiven, with the line named.
    for (const std::string last : {"0.02,1", "0.02,\"1"}) {
        const host::Scenario scenario = host::ParseScenarioCsv(header + last, "drive.csv", 60.0);
        EXPECT_EQ(scenario.Frames(), 1u) << last;
        EXPECT_EQ(scenario.Notes().cutLine, "drive.csv:3") << last;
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
    const std::vector<host::Frame> wholeFrames = AllFrames(whole);
    ASSERT_EQ(wholeFrames.size(), 2u);
    EXPECT_FLOAT_EQ(wholeFrames[1].velocity[0], 2.5f);
    EXPECT_EQ(whole.Notes().cutLine, "");
    // In a capture, even a whole row without one is cut.
    const host::Scenario capture = host::ParseScenarioCsv(
        std::string(kCaptureStart) + header + "0.02,1,2.5", "drive.csv", 60.0);
    EXPECT_EQ(AllFrames(capture).size(), 1u);
    EXPECT_EQ(capture.Notes().cutLine, "drive.csv:5");
}

// A number may have one sign: a plus sign before another is no number, and the message quotes
// the field as written.
TEST(ScenarioCsv, ANumberHasOneSignAtMost) {
    struct Case {
        const char* column;
        const char* text;
        const char* refused;  // the message, or nullptr when the value is read
    };
    const Case cases[] = {
        {"vel_x", "+1.5", nullptr},
        {"vel_x", "-1.5", nullptr},
        {"vel_x", "+-1.5", "drive.csv:2:1: vel_x: '+-1.5' is not a number"},
        {"vel_x", "++1.5", "drive.csv:2:1: vel_x: '++1.5' is not a number"},
        {"vel_x", "+", "drive.csv:2:1: vel_x: '+' is not a number"},
        {"engine_running", "+1", nullptr},
        {"engine_running", "+-1", "drive.csv:2:1: engine_running: '+-1' is not an integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.text);
        const std::string text = std::string(c.column) + "\n" + c.text + "\n";
        if (c.refused == nullptr) {
            EXPECT_EQ(AllFrames(host::ParseScenarioCsv(text, "drive.csv", 60.0)).size(), 1u);
            continue;
        }
        try {
            host::ParseScenarioCsv(text, "drive.csv", 60.0);
            ADD_FAILURE() << "read";
        } catch (const host::ScenarioError& e) {
            EXPECT_STREQ(e.what(), c.refused);
        }
    }
    const host::Frame plus =
        AllFrames(host::ParseScenarioCsv("vel_x\n+1.5\n", "drive.csv", 60.0)).at(0);
    EXPECT_FLOAT_EQ(plus.velocity[0], 1.5f);
}

// The quiet NaN of each sign is nan or -nan; any other NaN comes with all its bits, and reads
// back to exactly those.
TEST(ScenarioCsv, ANaNWrittenWithItsBitsReadsBackToThem) {
    struct Case {
        const char* column;  // rpm: a float; vehicle_yaw: a double
        const char* text;
        uint64_t bits;
    };
    const Case cases[] = {
        {"rpm", "nan", 0x7fc00000u},
        {"rpm", "-nan", 0xffc00000u},
        {"rpm", "nan(0x7fc00001)", 0x7fc00001u},
        {"rpm", "nan(0xffc0beef)", 0xffc0beefu},
        {"rpm", "nan(0x7f800001)", 0x7f800001u},
        {"rpm", " +nan(0x7fffffff) ", 0x7fffffffu},
        {"vehicle_yaw", "nan", 0x7ff8000000000000u},
        {"vehicle_yaw", "-nan", 0xfff8000000000000u},
        {"vehicle_yaw", "nan(0x7ff8000000000001)", 0x7ff8000000000001u},
        {"vehicle_yaw", "nan(0xfff0000000000001)", 0xfff0000000000001u},
        {"vehicle_yaw", "nan(0x7ff80000deadbeef)", 0x7ff80000deadbeefu},
    };
    for (const Case& c : cases) {
        const std::vector<host::Frame> frames = AllFrames(host::ParseScenarioCsv(
            std::string(kCaptureStart) + c.column + "\n" + c.text + "\n", "drive.csv", 60.0));
        ASSERT_EQ(frames.size(), 1u) << c.text;
        const host::Frame& frame = frames[0];
        uint64_t bits = 0;
        if (std::string(c.column) == "rpm") {
            uint32_t narrow = 0;
            std::memcpy(&narrow, &frame.rpm, sizeof narrow);
            bits = narrow;
        } else {
            std::memcpy(&bits, &frame.vehicleOrientation[0], sizeof bits);
        }
        EXPECT_EQ(bits, c.bits) << c.text;
    }
}

TEST(ScenarioCsv, BitsThatAreNoNaNOrDoNotFitTheColumnAreRefused) {
    struct Case {
        const char* column;
        const char* text;
        const char* message;
    };
    const char* const floatForm = "is not a NaN written with its bits, as nan(0x7fc00001)";
    const char* const doubleForm = "is not a NaN written with its bits, as nan(0x7ff8000000000001)";
    const Case cases[] = {
        {"rpm", "nan(0x7f800000)", floatForm},           // infinity
        {"rpm", "nan(0x3fc00000)", floatForm},           // 1.5
        {"rpm", "nan(0x7ff8000000000001)", floatForm},   // a double's
        {"rpm", "-nan(0x7fc00001)", floatForm},          // the sign is in the bits
        {"rpm", "nan(0x7fc00001", floatForm},
        {"rpm", "nan(0x)", floatForm},
        {"rpm", "nan(0x7fc00001)x", floatForm},
        {"vehicle_yaw", "nan(0x3ff0000000000000)", doubleForm},
        {"vehicle_yaw", "nan(0x17ff8000000000001)", doubleForm},
    };
    for (const Case& c : cases) {
        try {
            host::ParseScenarioCsv(std::string(c.column) + "\n" + c.text + "\n", "drive.csv", 60.0);
            ADD_FAILURE() << c.text << " was read";
        } catch (const host::ScenarioError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "drive.csv:2:1: " + std::string(c.column) + ": '" + c.text + "' " + c.message);
        }
    }
}

// The mission starts a capture counted after its last frame, for the host to make before its
// shutdown; a line that is not a count stays a comment.
TEST(ScenarioCsv, MissionStartsAfterTheLastFrameAreRead) {
    struct Case {
        const char* line;
        int32_t count;
    };
    const Case cases[] = {
        {"# mission starts after the last frame: 3", 3},
        {"# mission starts after the last frame: 0", 0},
        {"# mission starts after the last frame: -1", 0},
        {"# mission starts after the last frame: 2147483648", 0},
        {"# mission starts after the last frame: two", 0},
        {"# ended: 2 frames written, 0 dropped", 0},
    };
    for (const Case& c : cases) {
        const host::Scenario scenario = host::ParseScenarioCsv(
            std::string(kCaptureStart) + "dt,mission_starts\n0.02,1\n0.02,0\n" + c.line + "\n",
            "drive.csv", 60.0);
        EXPECT_EQ(AllFrames(scenario).size(), 2u) << c.line;
        EXPECT_EQ(scenario.Notes().missionStartsAfter, c.count) << c.line;
    }
}

// The catch-up rows of a run of dropped frames: numbered as its last frame, without times of
// their own, after the lines that count the run and name the holds it took.
TEST(ScenarioCsv, CatchUpRowsShareTheNumberOfTheirRunsLastFrame) {
    const host::Scenario scenario = host::ParseScenarioCsv(
        std::string(kCatchUpStart) +
            "frame,catch_up,frame_ns\n0,0,100\n1,0,110\n# dropped: 3 frames\n"
            "# held in the dropped frames: rate_limit, acceleration_limit, jerk_limit\n"
            "4,1,\n4,1,\n5,0,120\n# dropped: 2 frames\n# held in the dropped frames: rate_limit\n"
            "8,1, \n9,0,130\n",
        "capture.csv", 60.0);
    struct Want {
        int64_t frame;
        int32_t catchUp;
        int64_t frameNs;
        uint8_t held;
    };
    const uint8_t both = host::kRateLimitHeld | host::kAccelerationLimitHeld;
    const Want want[] = {{0, 0, 100, 0}, {1, 0, 110, 0},  {4, 1, -1, both},
                         {4, 1, -1, 0},  {5, 0, 120, 0},  {8, 1, -1, host::kRateLimitHeld},
                         {9, 0, 130, 0}};
    const std::vector<host::Frame> frames = AllFrames(scenario);
    ASSERT_EQ(frames.size(), sizeof want / sizeof want[0]);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const host::Frame& f = frames[k];
        EXPECT_EQ(f.frame, want[k].frame) << k;
        EXPECT_EQ(f.catchUp, want[k].catchUp) << k;
        EXPECT_EQ(f.frameNs, want[k].frameNs) << k;
        EXPECT_EQ(f.heldInDropped, want[k].held) << k;
    }
}

TEST(ScenarioCsv, CatchUpRowsKeepTheirPlace) {
    // Every record column, for a catch-up row that claims a record.
    std::string sent = "sent";
    std::string none = "0";
    for (std::size_t i = 2; i < recording::kColumnCount; ++i) {
        sent += std::string(",sent_") + recording::kColumns[i];
        none += ",";
    }
    std::string record = "1";
    for (std::size_t i = 2; i < recording::kColumnCount; ++i) record += ",0";
    struct Case {
        const char* what;
        std::string rows;
        const char* message;
    };
    const Case cases[] = {
        {"a frame numbered as the catch-up before it", "frame,catch_up,frame_ns\n0,0,1\n3,1,\n3,0,5\n",
         "capture.csv:6:1: frame: 3 after frame 3; frame numbers increase"},
        {"a catch-up numbered before the frame it follows", "frame,catch_up,frame_ns\n5,0,1\n4,1,\n",
         "capture.csv:5:1: frame: 4 after frame 5; frame numbers increase"},
        {"a frame without its time", "frame,catch_up,frame_ns\n0,0,1\n1,0,\n",
         "capture.csv:5:5: frame_ns: empty"},
        {"neither 0 nor 1", "frame,catch_up,frame_ns\n0,0,1\n2,2,\n",
         "capture.csv:5:3: catch_up: 2 is neither 0 nor 1"},
        {"a catch-up row with a record",
         "frame,catch_up," + sent + "\n0,0," + none + "\n2,1," + record + "\n",
         "capture.csv:5:5: sent: 1 in a catch-up row, which is never compared"},
    };
    for (const Case& c : cases) {
        try {
            host::ParseScenarioCsv(std::string(kCatchUpStart) + c.rows, "capture.csv", 60.0);
            ADD_FAILURE() << c.what << " was read";
        } catch (const host::ScenarioError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
}

// A scenario is read a frame at a time, as often as asked: every reading gives the same frames,
// and a time is found from the sparse index as a straight reading finds it, also where the
// host's clock stands still or goes back.
TEST(ScenarioReading, TheIndexFindsATimeAsAStraightReadingDoes) {
    std::string text = "dt,surface,vel_x\n";
    for (int k = 0; k < 2600; ++k) {
        const char* dt = k % 700 == 650 ? "-3.5" : (k / 100) % 9 == 4 ? "0" : "0.02";
        if (k % 333 == 0) text += "# a comment between rows\n";
        text += std::string(dt) + ",\"zorva, " + std::to_string(k % 7) + "\"," + std::to_string(k) + "\n";
    }
    const host::Scenario scenario = host::ParseScenarioCsv(text, "drive.csv", 60.0);
    const std::vector<host::Frame> frames = AllFrames(scenario);
    ASSERT_EQ(scenario.Frames(), 2600u);
    ASSERT_EQ(frames.size(), 2600u);
    std::vector<double> clocks;
    double clock = 0.0;
    for (const host::Frame& f : frames) clocks.push_back(clock += static_cast<double>(f.dt));
    EXPECT_EQ(LastClock(scenario), clocks.back());
    // Read again: the same frames.
    const std::vector<host::Frame> again = AllFrames(scenario);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        ASSERT_EQ(again[k].frame, static_cast<int64_t>(k));
        ASSERT_EQ(again[k].dt, frames[k].dt) << k;
        ASSERT_EQ(again[k].surface, "zorva, " + std::to_string(k % 7)) << k;
        ASSERT_EQ(again[k].velocity[0], static_cast<float>(k)) << k;
    }
    std::vector<double> targets = {-1e9, 0.0, 1e9, std::nan("")};
    for (std::size_t k = 0; k < clocks.size(); k += 37) {
        targets.push_back(clocks[k]);
        targets.push_back(clocks[k] + 0.01);
        targets.push_back(std::nextafter(clocks[k], -1e9));
    }
    for (const double t : targets) {
        std::size_t straight = 0;
        while (straight < clocks.size() && !(clocks[straight] >= t)) ++straight;
        EXPECT_EQ(scenario.FirstReaching(t), straight) << t;
    }
}

TEST(ScenarioReading, ABuiltInIsMadeAnewForEachReading) {
    const host::Scenario drive = host::BuiltinScenario("drive", 60.0, 2500);
    const std::vector<host::Frame> first = AllFrames(drive);
    const std::vector<host::Frame> second = AllFrames(drive);
    ASSERT_EQ(first.size(), 2500u);
    ASSERT_EQ(second.size(), 2500u);
    double clock = 0.0;
    std::size_t reaching = first.size();
    for (std::size_t k = 0; k < first.size(); ++k) {
        EXPECT_EQ(second[k].frame, static_cast<int64_t>(k));
        EXPECT_EQ(std::memcmp(second[k].playerOrientation, first[k].playerOrientation,
                              sizeof first[k].playerOrientation), 0) << k;
        EXPECT_EQ(second[k].surface, first[k].surface) << k;
        clock += static_cast<double>(first[k].dt);
        if (reaching == first.size() && clock >= 20.5) reaching = k;
    }
    EXPECT_EQ(LastClock(drive), clock);
    EXPECT_EQ(drive.FirstReaching(20.5), reaching);
    // No frames at all: refused, not played.
    EXPECT_THROW(host::BuiltinScenario("drive", 0.001, 0), host::ScenarioError);
}

class ScenarioFile : public testing::Test {
protected:
    void Write(const std::string& text) {
        std::ofstream out(file_, std::ios::binary | std::ios::trunc);
        out << text;
    }
    fake::ScratchFolder scratch_;
    std::filesystem::path file_ = scratch_.Dir() / "scenario.csv";
};

// --frames plays the first rows; the file is checked whole all the same.
TEST_F(ScenarioFile, FramesCapsThePlayNotTheChecks) {
    Write(std::string(kCaptureStart) + "dt,mission_starts\n0.02,1\n0.02,0\n0.02,0\n0.02,0\n" +
          "# mission starts after the last frame: 2\n");
    const host::Scenario whole = host::LoadScenario(file_.u8string(), 60.0, 0);
    EXPECT_EQ(whole.Frames(), 4u);
    EXPECT_EQ(whole.Notes().missionStartsAfter, 2);
    const host::Scenario two = host::LoadScenario(file_.u8string(), 60.0, 2);
    EXPECT_EQ(two.Frames(), 2u);
    EXPECT_EQ(AllFrames(two).size(), 2u);
    EXPECT_FLOAT_EQ(static_cast<float>(LastClock(two)), 0.04f);
    // They came after a frame that is not played.
    EXPECT_EQ(two.Notes().missionStartsAfter, 0);
    Write("dt\n0.02\n0.02\n0.02\nfast\n");
    try {
        host::LoadScenario(file_.u8string(), 60.0, 2);
        ADD_FAILURE() << "a bad row after the frames played was read";
    } catch (const host::ScenarioError& e) {
        EXPECT_EQ(std::string(e.what()), file_.u8string() + ":5:1: dt: 'fast' is not a number");
    }
}

// A file that no longer reads as it did when it was loaded ends the reading with the reason,
// rather than playing other frames.
TEST_F(ScenarioFile, AFileCutWhileItIsPlayedEndsTheReading) {
    Write("dt\n0.02\n0.02\n0.02\n");
    const host::Scenario scenario = host::LoadScenario(file_.u8string(), 60.0, 0);
    Write("dt\n0.02\n0.02\n");
    host::Scenario::Reader reader = scenario.Read();
    host::Frame frame;
    EXPECT_TRUE(reader.Next(frame));
    EXPECT_TRUE(reader.Next(frame));
    try {
        reader.Next(frame);
        ADD_FAILURE() << "a frame past the end of the file was read";
    } catch (const host::ScenarioError& e) {
        EXPECT_EQ(std::string(e.what()),
                  file_.u8string() + ": ends after 2 frames, where it had 3 when it was read "
                                     "first: changed while it was played");
    }
}

// A file whose values change after it was loaded, as long as it stays, ends the reading at the
// end of the stretch of the index that changed: the frames read no longer are the ones counted
// and checked, nor those a comparison would hold the records against.
TEST_F(ScenarioFile, AFileChangedWhileItIsPlayedEndsTheReadingAtTheStretch) {
    const std::size_t spacing = host::Scenario::kIndexSpacing;
    const std::size_t frames = 2 * spacing + 500;
    const auto drive = [frames](std::size_t changed, const char* value) {
        std::string text = "dt,vel_x\n";
        for (std::size_t k = 0; k < frames; ++k) {
            text += std::string("0.02,") + (k == changed ? value : "1.5") + "\n";
        }
        return text;
    };
    struct Case {
        const char* name;
        std::size_t changed;    // the frame whose vel_x changes; frames: none
        const char* value;      // as written, in the same number of bytes or not
        std::size_t read;       // the frames read when the reading ends
        const char* said;       // "" when it reads to the end
    };
    const Case cases[] = {
        {"unchanged", frames, "1.5", frames, ""},
        {"a value of the first stretch, as long", 7, "2.5", spacing, "frames 0 to 999 do not"},
        {"a value of the second, longer", 1500, "1.25", 2 * spacing, "frames 1000 to 1999 do not"},
        {"a value of the last, shorter stretch", 2400, "1", frames, "frames 2000 to 2499 do not"},
        {"the same value written another way", 5, "1.50", spacing, "frames 0 to 999 do not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(drive(frames, "1.5"));
        const host::Scenario scenario = host::LoadScenario(file_.u8string(), 60.0, 0);
        Write(drive(c.changed, c.value));
        host::Scenario::Reader reader = scenario.Read();
        host::Frame frame;
        std::string said;
        try {
            while (reader.Next(frame)) {
            }
        } catch (const host::ScenarioError& e) {
            said = e.what();
        }
        EXPECT_EQ(reader.Read(), c.read);
        if (*c.said == '\0') {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(said.rfind(file_.u8string() + ": " + c.said, 0), 0u) << said;
            EXPECT_NE(said.find("when it was read first: changed while it was played"),
                      std::string::npos)
                << said;
        }
    }
}

}  // namespace
