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
        {"# mission starts after the last frame: +3", 0},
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

// The first line of a capture names the version of its format, and only 1 and 2 are played; a
// file without that line is a scenario.
TEST(ScenarioCsv, TheFirstLineNamesAVersionThisSimulatorReads) {
    struct Case {
        const char* first;  // the first line
        int version;        // 0: a scenario
        const char* refused;
    };
    const char* const reads = "; this simulator reads 1 and 2";
    const Case cases[] = {
        {"# Orrindale capture 1", 1, nullptr},
        {"# Orrindale capture 2", 2, nullptr},
        {"# Orrindale capture 2\r", 2, nullptr},
        {"# Orrindale capture 0", 0, "0"},
        {"# Orrindale capture 3", 0, "3"},
        {"# Orrindale capture -1", 0, "-1"},
        {"# Orrindale capture abc", 0, "abc"},
        {"# Orrindale capture 2x", 0, "2x"},
        {"# Orrindale capture 2 ", 0, "2 "},
        {"# Orrindale capture  2", 0, " 2"},
        {"# Orrindale capture", 0, ""},
        {"# Orrindale captures, by hand", 0, nullptr},
        {"# a drive written by hand", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        const std::string text = std::string(c.first) + "\n# plugin: Orrindale 1.0.0\ndt\n0.02\n";
        try {
            const host::Scenario scenario = host::ParseScenarioCsv(text, "drive.csv", 60.0);
            EXPECT_EQ(c.refused, nullptr) << "played";
            EXPECT_EQ(scenario.Notes().version, c.version);
            EXPECT_EQ(scenario.Notes().capture, c.version != 0);
            EXPECT_EQ(AllFrames(scenario).size(), 1u);
        } catch (const host::ScenarioError& e) {
            ASSERT_NE(c.refused, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()),
                      std::string("drive.csv:1:21: capture version ") + c.refused + reads);
        }
    }
    // The line names the version only as the first: further down it is a comment.
    const host::Scenario later =
        host::ParseScenarioCsv("# plugin: Orrindale 1.0.0\n# Orrindale capture 7\ndt\n0.02\n",
                               "drive.csv", 60.0);
    EXPECT_FALSE(later.Notes().capture);
    EXPECT_EQ(later.Notes().version, 0);
}

// Every count that drives a loop of the run has a bound: at it the file plays, past it the file
// is refused with its place. Frame numbers are bounded so that no sum or difference of two
// overflows.
TEST(ScenarioCsv, CountsHaveABoundAndPastItTheFileIsRefused) {
    struct Case {
        const char* what;
        std::string text;
        const char* refused;  // nullptr: played
    };
    const std::string after = "# mission starts after the last frame: ";
    const std::string above = " is above 1000, the most a scenario may ask for";
    const std::string range = " is not from 0 to 9007199254740992";
    const Case cases[] = {
        {"mission_starts at the bound", "dt,mission_starts\n0.02,1000\n", nullptr},
        {"mission_starts past it", "dt,mission_starts\n0.02,0\n0.02,1001\n",
         "drive.csv:3:6: mission_starts: 1001"},
        {"mission_starts far past it", "dt,mission_starts\n0.02, 2000000000\n",
         "drive.csv:2:6: mission_starts: 2000000000"},
        {"after the last frame at the bound", "dt\n0.02\n" + after + "1000\n", nullptr},
        {"after the last frame past it", "dt\n0.02\n" + after + "1001  \n",
         "drive.csv:3:40: mission starts after the last frame: 1001"},
        {"after the last frame past every integer", "dt\n0.02\n" + after + "99999999999999999999\n",
         "drive.csv:3:40: mission starts after the last frame: 99999999999999999999"},
        {"frame at the bound", "frame\n0\n9007199254740992\n", nullptr},
        {"frame past it", "frame\n0\n9007199254740993\n", "drive.csv:3:1: frame: 9007199254740993"},
        {"frame far past it", "frame\n0\n9223372036854775807\n",
         "drive.csv:3:1: frame: 9223372036854775807"},
        {"frame below 0", "frame\n-1\n", "drive.csv:2:1: frame: -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            const host::Scenario scenario = host::ParseScenarioCsv(c.text, "drive.csv", 60.0);
            EXPECT_EQ(c.refused, nullptr) << "played";
            const std::vector<host::Frame> frames = AllFrames(scenario);
            const bool starts = c.text.find("mission") != std::string::npos;
            const bool inRow = c.text.find("mission_starts") != std::string::npos;
            EXPECT_EQ(frames.back().missionStarts, starts && inRow ? 1000 : 0);
            EXPECT_EQ(scenario.Notes().missionStartsAfter, starts && !inRow ? 1000 : 0);
            if (c.text.rfind("frame", 0) == 0) {
                EXPECT_EQ(frames.back().frame, int64_t{1} << 53);
            }
        } catch (const host::ScenarioError& e) {
            ASSERT_NE(c.refused, nullptr) << e.what();
            const std::string message = c.refused;
            EXPECT_EQ(std::string(e.what()),
                      message + (message.find(": frame:") != std::string::npos ? range : above));
        }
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

// A capture of version 2 bridges every gap in its frame numbers with the catch-up rows of a
// "# dropped" line that counts it, and its end line counts its rows: a file that does not has
// lost rows (a bad copy), and is damaged. Version 1 and a file written by hand keep the rule of
// old: a gap is frames the capture dropped.
TEST(ScenarioCsv, AVersion2CaptureThatLostRowsIsDamaged) {
    struct Case {
        const char* what;
        const char* start;
        std::string rows;  // under the header frame,catch_up,frame_ns
        const char* damage;
        int64_t firstMissing, holes, missing;
    };
    const std::string end = "# ended: ";
    const Case cases[] = {
        {"whole", kCatchUpStart, "0,0,1\n1,0,1\n2,0,1\n" + end + "3 frames written, 0 dropped\n",
         "", -1, 0, 0},
        {"frames dropped and caught up", kCatchUpStart,
         "0,0,1\n# dropped: 2 frames\n2,1,\n2,1,\n3,0,1\n" + end + "2 frames written, 2 dropped\n",
         "", -1, 0, 0},
        {"frames dropped after the last row", kCatchUpStart,
         "0,0,1\n1,0,1\n# stopped: the file reached its limit of 1 MiB\n" + end +
             "2 frames written, 3 dropped\n",
         "", -1, 0, 0},
        {"rows deleted from the middle", kCatchUpStart,
         "0,0,1\n3,0,1\n4,0,1\n" + end + "5 frames written, 0 dropped\n",
         "frames 1 to 2 missing without catch-up rows; the end line counts 5 frames written, 0 "
         "dropped, where the rows hold 3 and skip 2",
         1, 1, 2},
        {"holes, without an end line", kCatchUpStart, "0,0,1\n2,0,1\n5,0,1\n",
         "frame 1 missing without catch-up rows (2 holes, 3 frames)", 1, 2, 3},
        {"the first rows deleted", kCatchUpStart, "3,0,1\n4,0,1\n",
         "frames 0 to 2 missing without catch-up rows", 0, 1, 3},
        {"catch-up rows whose line counts fewer", kCatchUpStart,
         "0,0,1\n# dropped: 1 frames\n3,1,\n4,0,1\n",
         "frames 1 to 3 skipped where the \"# dropped\" line before their catch-up rows counts 1",
         1, 1, 3},
        {"catch-up rows without their line", kCatchUpStart, "0,0,1\n2,1,\n3,0,1\n",
         "frames 1 to 2 skipped by catch-up rows that follow no \"# dropped\" line", 1, 1, 2},
        {"an end line that counts more rows", kCatchUpStart,
         "0,0,1\n1,0,1\n" + end + "3 frames written, 0 dropped\n",
         "the end line counts 3 frames written, 0 dropped, where the rows hold 2 and skip 0", -1, 0,
         0},
        {"an end line that counts fewer rows", kCatchUpStart,
         "0,0,1\n1,0,1\n2,0,1\n" + end + "2 frames written, 1 dropped\n",
         "the end line counts 2 frames written, 1 dropped, where the rows hold 3 and skip 0", -1, 0,
         0},
        {"an end line that counts fewer dropped", kCatchUpStart,
         "0,0,1\n# dropped: 2 frames\n2,1,\n3,0,1\n" + end + "2 frames written, 1 dropped\n",
         "the end line counts 2 frames written, 1 dropped, where the rows hold 2 and skip 2", -1, 0,
         0},
        {"version 1 with a skip", kCaptureStart,
         "0,0,1\n3,0,1\n4,0,1\n" + end + "5 frames written, 0 dropped\n", "", -1, 0, 0},
        {"by hand, with a skip", "", "0,0,1\n3,0,1\n4,0,1\n", "", -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const host::Scenario scenario = host::ParseScenarioCsv(
            std::string(c.start) + "frame,catch_up,frame_ns\n" + c.rows, "capture.csv", 60.0);
        const host::ScenarioNotes& notes = scenario.Notes();
        EXPECT_EQ(notes.damage, c.damage);
        EXPECT_EQ(notes.firstMissing, c.firstMissing);
        EXPECT_EQ(notes.holes, c.holes);
        EXPECT_EQ(notes.missing, c.missing);
        // Only a hole marks the rows after it.
        bool marked = false;
        for (const host::Frame& frame : AllFrames(scenario)) {
            marked = marked || frame.afterHole != 0;
        }
        EXPECT_EQ(marked, c.holes != 0);
    }
}

// After a hole, each part of the plug-in's state is the engine's again once a row has set it
// from its own answers: the rows say which fields of each record can be compared.
TEST(ScenarioCsv, RowsAfterAHoleSayWhatTheyLeaveUnknown) {
    const uint8_t first = host::kFirstAfterHole, taken = host::kTakenAcrossHole,
                  surface = host::kSurfaceAcrossHole, elapsed = host::kElapsedAcrossHole;
    struct Row {
        const char* row;  // frame,player_result,engine_running,velocity_result,surface_result
        uint8_t afterHole;
    };
    const Row rows[] = {
        {"0,0,1,0,1", 0},
        // Frames 1 to 4 missing. Running, its velocity query failing: the surface classes set.
        {"5,0,1,1,1", first | taken | elapsed},
        // Its own differences across the hole; the velocity and orientation taken.
        {"6,0,1,0,0", taken | elapsed},
        {"7,0,0,0,0", elapsed},  // the engine off
        {"8,1,0,0,0", 0},        // no player: the elapsed time from 0
        {"9,0,1,0,1", 0},
        // Frames 10 and 11 missing; the engine off, then a reset, which takes every value.
        {"12,0,0,0,0", first | taken | surface | elapsed},
        {"13,2,0,0,0", taken | surface},
        {"14,0,1,0,0", surface},
        {"15,0,1,0,1", 0},
    };
    std::string text = std::string(kCatchUpStart) +
                       "frame,player_result,engine_running,velocity_result,surface_result\n";
    for (const Row& r : rows) text += std::string(r.row) + "\n";
    const std::vector<host::Frame> frames =
        AllFrames(host::ParseScenarioCsv(text, "capture.csv", 60.0));
    ASSERT_EQ(frames.size(), sizeof rows / sizeof rows[0]);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(static_cast<int>(frames[k].afterHole), static_cast<int>(rows[k].afterHole))
            << rows[k].row;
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

// --frames N of a file with more rows plays the first N, and checks those, one more and the lines
// after the file's last row, read from its end: the rows between are never read, and the counts
// of the whole file are not checked. A file of N rows or fewer is checked whole.
TEST_F(ScenarioFile, FramesCapsThePlayAndTheChecks) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t frames;
        std::size_t played, checkedUpTo;
        const char* stopped;   // what "# stopped: " says, as read
        int64_t endedWritten;  // -1: no end line read
        const char* damage;
        const char* fault;     // the fault loading meets, or nothing
    };
    const std::string v2 = std::string(kCatchUpStart) + "frame,catch_up,frame_ns\n";
    const std::string rows = "0,0,1\n1,0,1\n2,0,1\n3,0,1\n";
    const char* const limit = "the file reached its limit of 1 MiB";
    const std::string ending =
        "# stopped: " + std::string(limit) + "\n# ended: 4 frames written, 0 dropped\n";
    const std::string nine = "# ended: 9 frames written, 0 dropped\n";
    // Comment lines after the rows beyond the first piece read from the end (64 KiB).
    std::string longEnd;
    for (int i = 0; i < 3000; ++i) longEnd += "# a note after the rows, of no use to the replay\n";
    const Case cases[] = {
        {"the end read", v2 + rows + ending, 2, 2, 2, limit, 4, "", ""},
        {"the whole file", v2 + rows + ending, 4, 4, 0, limit, 4, "", ""},
        {"more frames asked than held", v2 + rows + ending, 9, 4, 0, limit, 4, "", ""},
        {"every frame", v2 + rows + ending, 0, 4, 0, limit, 4, "", ""},
        {"CR LF, no line feed at the end",
         v2 + "0,0,1\r\n1,0,1\r\n2,0,1\r\n# ended: 3 frames written, 0 dropped", 1, 1, 1, "", 3,
         "", ""},
        {"no end line", v2 + rows, 2, 2, 2, "", -1, "", ""},
        {"the end past a long stretch of comments",
         v2 + rows + "# stopped: a full disk\n" + longEnd + "# ended: 4 frames written, 0 dropped\n",
         3, 3, 3, "a full disk", 4, "", ""},
        // The rows that are read are held to every rule; the end line's counts against the rows
        // need all of them.
        {"an end line counting other rows, unread", v2 + rows + nine, 2, 2, 2, "", 9, "", ""},
        {"an end line counting other rows, read", v2 + rows + nine, 0, 4, 0, "", 9,
         "the end line counts 9 frames written, 0 dropped, where the rows hold 4 and skip 0", ""},
        {"a hole in the frames played", v2 + "0,0,1\n2,0,1\n3,0,1\n4,0,1\n", 2, 2, 2, "", -1,
         "frame 1 missing without catch-up rows", ""},
        {"a hole after them", v2 + "0,0,1\n1,0,1\n2,0,1\n9,0,1\n", 2, 2, 2, "", -1, "", ""},
        {"a bad row after the one past them, unread", "dt\n0.02\n0.02\n0.02\nfast\n", 2, 2, 2,
         "", -1, "", ""},
        {"a bad row just past them", "dt\n0.02\n0.02\nfast\n0.02\n", 2, 0, 0, "", -1, "",
         ":4:1: dt: 'fast' is not a number"},
        {"a bad row among them", "dt\n0.02\nfast\n0.02\n0.02\n", 2, 0, 0, "", -1, "",
         ":3:1: dt: 'fast' is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.text);
        try {
            const host::Scenario scenario = host::LoadScenario(file_.u8string(), 60.0, c.frames);
            EXPECT_STREQ(c.fault, "") << "loaded";
            const host::ScenarioNotes& notes = scenario.Notes();
            EXPECT_EQ(scenario.Frames(), c.played);
            EXPECT_EQ(AllFrames(scenario).size(), c.played);
            EXPECT_EQ(notes.checkedUpTo, c.checkedUpTo);
            EXPECT_EQ(notes.stopped, c.stopped);
            EXPECT_EQ(notes.ended, c.endedWritten >= 0);
            if (c.endedWritten >= 0) {
                EXPECT_EQ(notes.endedWritten, c.endedWritten);
            }
            EXPECT_EQ(notes.damage, c.damage);
        } catch (const host::ScenarioError& e) {
            EXPECT_EQ(std::string(e.what()), file_.u8string() + c.fault);
        }
    }
}

// The calls after the last frame come after a frame that --frames leaves unplayed.
TEST_F(ScenarioFile, FramesDropsTheMissionStartsAfterTheLastFrame) {
    Write(std::string(kCaptureStart) + "dt,mission_starts\n0.02,1\n0.02,0\n0.02,0\n0.02,0\n" +
          "# mission starts after the last frame: 2\n");
    const host::Scenario whole = host::LoadScenario(file_.u8string(), 60.0, 0);
    EXPECT_EQ(whole.Frames(), 4u);
    EXPECT_EQ(whole.Notes().missionStartsAfter, 2);
    const host::Scenario two = host::LoadScenario(file_.u8string(), 60.0, 2);
    EXPECT_EQ(two.Frames(), 2u);
    EXPECT_EQ(AllFrames(two).size(), 2u);
    EXPECT_FLOAT_EQ(static_cast<float>(LastClock(two)), 0.04f);
    EXPECT_EQ(two.Notes().missionStartsAfter, 0);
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
