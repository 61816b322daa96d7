// The cause of a value past the spike limits, told from the host's answers in its frame and the
// one before, and the key of the plug-in's shaping that would remove it.
#include "tools/host/spike_cause.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "tests/support/scratch.h"
#include "tools/host/exit_status.h"
#include "tools/host/summary.h"
#include "tools/motion-recorder/recording.h"

namespace {

// At this frame time one degree per frame is 60 deg/s, so the 100 degree steps in the cases below
// are rates of 6000 deg/s.
constexpr float kFrameTime = 1.0f / 60.0f;
const double kNan = std::numeric_limits<double>::quiet_NaN();

// A frame with the player in a vehicle whose engine runs, every query answered.
host::Frame Running(double yaw, double pitch = 0.0, double roll = 0.0) {
    // The result fields keep their defaults, which stand for answered queries; a case makes a
    // query fail by setting its result to 1.
    host::Frame f;
    f.dt = kFrameTime;
    f.engineRunning = 1;
    f.playerOrientation[0] = yaw;
    f.playerOrientation[1] = pitch;
    f.playerOrientation[2] = roll;
    return f;
}

// Takes the frame by value and changes the copy, so a row of the table can state the one thing in
// which its frame differs from Running.
host::Frame With(host::Frame f, const std::function<void(host::Frame&)>& change) {
    change(f);
    return f;
}

struct Case {
    const char* what;
    // When set, the cause is asked with a null previous frame, and the empty one in the row is not
    // used.
    bool first;  // no frame before
    host::Frame previous;
    host::Frame frame;
    bool rate;  // else an acceleration
    // Index into playerOrientation: 0 yaw, 1 pitch, 2 roll. For an acceleration it reaches only
    // the function that words the cause.
    int component;
    std::string cause, key;
};

TEST(SpikeCause, EachKindIsToldFromTheAnswersOfTheFrameAndTheOneBefore) {
    // The two switches are expected with the value that turns them on, the two limits by key
    // alone.
    const std::string unwrap = "\"unwrap_angles\": true", settle = "\"settle_after_gaps\": true";
    const std::string rateLimit = "\"rate_limit\"", accelerationLimit = "\"acceleration_limit\"";
    // The rows also fix which cause wins: a gap comes before a wrap, and a wrap before a jump.
    // Only a wrap of the component asked about counts. From 179.5 to -179.5 is a step of -359
    // degrees, really a turn of 1. A step of 200 is really -160, which at 60 frames a second
    // leaves -9600 deg/s, so that row needs a limit after the unwrapping. A step of 100 is no
    // wrap.
    const Case cases[] = {
        {"yaw wraps", false, Running(179.5), Running(-179.5), true, 0,
         "an angle wrap (yaw by -359.0 deg in one frame)", unwrap},
        {"pitch wraps", false, Running(10.0, -179.0), Running(10.0, 179.0), true, 1,
         "an angle wrap (pitch by 358.0 deg in one frame)", unwrap},
        {"roll wraps", false, Running(10.0, 0.0, 170.0), Running(10.0, 0.0, -170.0), true, 2,
         "an angle wrap (roll by -340.0 deg in one frame)", unwrap},
        // Unwrapped, 200 degrees are a turn of -160 in one frame: still past the limit.
        {"a fast turn through the wrap", false, Running(-100.0), Running(100.0), true, 0,
         "an angle wrap (yaw by 200.0 deg in one frame)",
         unwrap + ", then " + rateLimit + " for the -9600 deg/s left"},
        {"a wrap of another component", false, Running(0.0, 179.0), Running(100.0, -179.0), true, 0,
         "a jump", rateLimit},
        {"start-up", true, {}, Running(100.0), true, 0,
         "a gap (the first frame after start-up)", settle},
        {"no player", false, With(Running(0.0), [](host::Frame& f) { f.playerResult = 1; }),
         Running(100.0), true, 0, "a gap (no player in a vehicle the frame before)", settle},
        {"in no vehicle", false, With(Running(0.0), [](host::Frame& f) { f.vehicleResult = 1; }),
         Running(100.0), true, 0, "a gap (no player in a vehicle the frame before)", settle},
        {"engine off", false, With(Running(0.0), [](host::Frame& f) { f.engineRunning = 0; }),
         Running(100.0), true, 0, "a gap (the engine off the frame before)", settle},
        {"engine query failed", false, With(Running(0.0), [](host::Frame& f) { f.engineResult = 1; }),
         Running(100.0), true, 0, "a gap (the engine off the frame before)", settle},
        {"orientation query failed", false,
         With(Running(0.0), [](host::Frame& f) { f.playerOrientationResult = 1; }), Running(100.0),
         true, 0, "a gap (the orientation query failed the frame before)", settle},
        // A wrap against the angle of a frame that took none is no wrap: the gap comes first.
        {"a gap before a wrap", false,
         With(Running(179.0), [](host::Frame& f) { f.engineRunning = 0; }), Running(-179.0), true, 0,
         "a gap (the engine off the frame before)", settle},
        {"the vehicle's orientation failed", false,
         With(Running(0.0), [](host::Frame& f) { f.vehicleOrientationResult = 1; }), Running(100.0),
         true, 0, "a jump", rateLimit},
        {"a failed velocity query, for a rate", false,
         With(Running(0.0), [](host::Frame& f) { f.velocityResult = 1; }), Running(100.0), true, 0,
         "a jump", rateLimit},
        // A paused frame took its values, whatever its frame time.
        {"a frame paused by the host", false, With(Running(0.0), [](host::Frame& f) { f.paused = 1; }),
         Running(100.0), true, 0, "a jump", rateLimit},
        {"a frame time of 0", false, With(Running(0.0), [](host::Frame& f) { f.dt = 0.0f; }),
         Running(100.0), true, 0, "a jump", rateLimit},
        {"a frame time that is no number", false,
         With(Running(0.0), [](host::Frame& f) { f.dt = std::numeric_limits<float>::quiet_NaN(); }),
         Running(100.0), true, 0, "a jump", rateLimit},
        {"an angle that is no number", false, Running(0.0), Running(kNan), true, 0, "not a number",
         rateLimit},
        {"an acceleration", false, Running(0.0), Running(0.0), false, 0, "a jump", accelerationLimit},
        {"an acceleration after start-up", true, {}, Running(0.0), false, 0,
         "a gap (the first frame after start-up)", settle},
        {"an acceleration after no player", false,
         With(Running(0.0), [](host::Frame& f) { f.playerResult = 1; }), Running(0.0), false, 0,
         "a gap (no player in a vehicle the frame before)", settle},
        {"an acceleration after the engine was off", false,
         With(Running(0.0), [](host::Frame& f) { f.engineRunning = 0; }), Running(0.0), false, 0,
         "a gap (the engine off the frame before)", settle},
        {"a failed velocity query, for an acceleration", false,
         With(Running(0.0), [](host::Frame& f) { f.velocityResult = 1; }), Running(0.0), false, 0,
         "a gap (the velocity query failed the frame before)", settle},
        {"a failed orientation query, for an acceleration", false,
         With(Running(0.0), [](host::Frame& f) { f.playerOrientationResult = 1; }), Running(0.0), false,
         0, "a jump", accelerationLimit},
    };
    for (const Case& c : cases) {
        const host::Frame* previous = c.first ? nullptr : &c.previous;
        // The rate is the raw difference of the angles, not unwrapped, so a wrap shows as a huge
        // value: -359 degrees give about -21540 deg/s. At start-up the earlier angle counts as 0.
        // Only the current frame's time divides, so a previous frame time of 0 or nan does no harm
        // here.
        const double value = c.rate ? (c.frame.playerOrientation[c.component] -
                                       (c.first ? 0.0 : c.previous.playerOrientation[c.component])) /
                                          static_cast<double>(c.frame.dt)
                                    : 5000.0;
        // An acceleration is judged from the previous frame and the value alone, so no row expects
        // a wrap for one. The two also differ in which failed query makes a gap: the orientation
        // query for a rate, the velocity query for an acceleration.
        const host::SpikeCause cause = c.rate ? host::RateSpikeCause(previous, c.frame, c.component, value)
                                              : host::AccelerationSpikeCause(previous, value);
        // The same cause can lead to different keys: a jump asks for the rate limit or the
        // acceleration limit depending on this.
        const host::Motion motion = c.rate ? host::Motion::Rate : host::Motion::Acceleration;
        EXPECT_EQ(host::SpikeCauseText(cause, motion, c.component), c.cause) << c.what;
        EXPECT_EQ(host::SpikeKeyText(cause, motion), c.key) << c.what;
    }
}

TEST(RunStatus, OfTwoRunsTheGraverComesFirst) {
    using host::Outcome;
    struct Pair {
        Outcome a, b, outcome;
    };
    const Outcome played = Outcome::Played, failed = Outcome::Failed, bad = Outcome::BadInput,
                  none = Outcome::NoRecord, differs = Outcome::Differs;
    // In the order 2, 1, 3, 4, 0.
    const Pair pairs[] = {
        {played, played, played},   {played, failed, failed}, {failed, played, failed},
        {played, bad, bad},         {bad, failed, bad},       {failed, bad, bad},
        {none, played, none},       {played, none, none},     {none, failed, failed},
        {bad, none, bad},           {differs, played, differs}, {played, differs, differs},
        {differs, none, none},      {none, differs, none},    {differs, failed, failed},
        {bad, differs, bad},        {differs, differs, differs},
    };
    // The order of gravity is not that of the numbers: Failed, status 1, outranks NoRecord, status
    // 3, so taking the larger status would be wrong. Several pairs stand both ways round, because
    // the order of the arguments must not matter.
    for (const Pair& p : pairs) {
        EXPECT_EQ(host::Graver(p.a, p.b), p.outcome)
            << host::ExitStatus(p.a) << " and " << host::ExitStatus(p.b);
    }
    // Each outcome's status, as the usage gives them.
    EXPECT_EQ(host::ExitStatus(played), 0);
    EXPECT_EQ(host::ExitStatus(failed), 1);
    EXPECT_EQ(host::ExitStatus(bad), 2);
    EXPECT_EQ(host::ExitStatus(none), 3);
    EXPECT_EQ(host::ExitStatus(differs), 4);
    // A replay that fails its capture has played, and its files are kept.
    EXPECT_TRUE(host::Played(differs));
    EXPECT_FALSE(host::Played(failed));
}

// A value past a limit in a frame whose differences are taken across a hole in a damaged
// capture is counted, never listed: the engine's plug-in took them against the missing frames.
TEST(SpikeCause, NoSpikeIsListedAcrossAHole) {
    const fake::ScratchFolder scratch;
    // Every case writes to this one path, so the line count at the end holds only if Open starts
    // the file afresh.
    const std::filesystem::path spikes = scratch.Dir() / "spikes-across-a-hole.csv";
    struct HoleCase {
        const char* what;
        // Flags joined by OR, put on the frame that follows the hole.
        uint8_t afterHole;
        // Expected counts of the record past the limit: either listed in the file and the
        // examples, or only counted as across the hole.
        long listed, across;
    };
    // The flag for differences taken across the hole is what withholds a spike, with or without
    // the flag for the first frame after it. Elapsed time and surfaces across the hole leave the
    // yaw rate sound, so that spike is listed.
    const HoleCase cases[] = {
        {"a frame of its own", 0, 1, 0},
        {"the first after a hole", host::kFirstAfterHole | host::kTakenAcrossHole, 0, 1},
        {"its differences taken across it", host::kTakenAcrossHole, 0, 1},
        {"its elapsed time and surfaces alone across it",
         host::kElapsedAcrossHole | host::kSurfaceAcrossHole, 1, 0},
    };
    for (const HoleCase& c : cases) {
        // New for each case so that the counts start over. The tally is given this summary and the
        // results are read from it, so it is declared first and outlives the tally.
        host::Summary summary;
        host::RecordTally tally(summary, host::ShapingKeys());
        std::string error;
        ASSERT_TRUE(tally.Open(spikes, error)) << error;
        // A running record whose yaw rate passes 4000 deg/s, and one within every limit.
        std::vector<std::string> row(recording::kColumnCount, "0");
        row[0] = "5";
        row[recording::ColumnIndex("mask")] = "0x6036";
        // Agrees with the two frames below: 75 degrees in a sixtieth of a second are 4500 deg/s,
        // and a step that small is no wrap.
        row[recording::ColumnIndex("yaw_rate_deg")] = "4500";
        const host::Frame before = Running(0.0);
        host::Frame frame = Running(75.0);
        frame.afterHole = c.afterHole;
        // The views point into the strings of row, so they are built again for the second record
        // once its yaw rate has been replaced; an old view would keep the length of "4500" over
        // the text "10".
        tally.Add(std::vector<std::string_view>(row.begin(), row.end()), &frame, &before);
        row[recording::ColumnIndex("yaw_rate_deg")] = "10";
        // The same frames and flags with a rate within the limit: a hole by itself must add
        // nothing to either count.
        tally.Add(std::vector<std::string_view>(row.begin(), row.end()), &frame, &before);
        // Closed before the file is read back, so that rows still buffered are written out.
        ASSERT_TRUE(tally.Close(error)) << error;
        // Both records count, whether or not the spike is withheld.
        EXPECT_EQ(summary.records, 2) << c.what;
        EXPECT_EQ(summary.rateFrames, c.listed) << c.what;
        EXPECT_EQ(summary.rateExamples.size(), static_cast<std::size_t>(c.listed)) << c.what;
        EXPECT_EQ(summary.acrossHoleFrames, c.across) << c.what;
        std::ifstream in(spikes);
        std::string line;
        // Starting at -1 lets the header bring the count to 0, so one listed spike gives 1. A file
        // with no header would end one short and fail the check.
        long lines = -1;  // the header
        while (std::getline(in, line)) ++lines;
        EXPECT_EQ(lines, c.listed) << c.what;
    }
}

}  // namespace
