// The sampler over several frames against a scripted host: the order of its queries, the
// backward differences, and what each failed query zeroes or keeps. Frame times are powers of
// two where they can be, so that every expected value below is exact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "component/component.h"
#include "plugin/registry.h"
#include "support/drive.h"
#include "support/environment.h"
#include "support/fake_host.h"
#include "support/sample_text.h"
#include "support/started_component.h"
#include "telemetry/sample.h"

namespace orrindale {
namespace {

using Lines = std::vector<std::string>;
using fake::AfterDriveA;
using fake::DriveA;
using fake::SampleText;
using fake::Set;

// Used for the angular rates, which are compared in double precision; the acceleration is single
// precision and takes the float infinity instead.
const double kInf = std::numeric_limits<double>::infinity();

// Taking the array by reference keeps sizeof at all kMaterialNameBytes; with a pointer parameter
// only a pointer's worth of bytes would be cleared. The clearing leaves nothing of an older,
// longer name behind the new one's zero. The text must be shorter than the buffer, because strcpy
// does not check.
void SetName(char (&name)[kMaterialNameBytes], const char* text) {
    std::memset(name, 0, sizeof name);
    std::strcpy(name, text);
}

// A started component over a fake host; no settings file, so nothing is connected.
struct StartedHost : fake::StartedComponent {
    // The names in denied are interfaces the host refuses, such as "EnvironmentAPI" in the test of
    // the missing surface step; by default nothing is refused.
    explicit StartedHost(std::set<std::string> denied = {})
        : fake::StartedComponent("", std::move(denied)) {}
    // Runs one frame and answers the queries it made.
    Lines Frame(MotionSample& sample, float seconds) {
        // The log is emptied first, so the returned list holds this frame's queries alone,
        // whatever start-up or earlier frames left there. It is a copy, which the next Frame does
        // not change.
        host.queries.clear();
        SampleMotion(sample, seconds);
        return host.queries;
    }
};

// The full list for a frame with a player, a vehicle and a running engine. The numbers show who is
// asked about: 1:101 is the player and 2:202 the vehicle, so the later queries depend on the
// answers to the earlier ones. Positions matter as well: one test takes the tail from index 8,
// GetPosition, and another drops the last entry, so a query that is added or moved affects both.
const Lines kRunningQueries = {
    "GetPauseState",
    "GetPlayer",
    "GetVehicle 1:101",
    "GetEngineRunning 2:202",
    "GetVelocity 2:202",
    "GetOrientation 2:202",
    "GetEngineRpm 2:202",
    "GetOrientation 1:101",
    "GetPosition 2:202",
    "ConvertPosition 100.5 -200.25 7",
    "GetSurfaceMaterial 100.5 -200.25 20 22",
};

// Holds only while nothing has sampled into the process-wide object; the other tests here sample
// into local ones. The second check compares addresses, because an equal copy would not do.
TEST(Sampler, ProcessSampleIsCreatedZeroAndPausedAndStaysTheSame) {
    MotionSample& sample = GetMotionSample();
    EXPECT_EQ(SampleText(sample), SampleText(fake::FreshSample()));
    EXPECT_EQ(&GetMotionSample(), &sample);
}

// Against a zero sample each difference is the whole value: a velocity of 3 over 0.25 s gives an
// acceleration of 12, and an angle of 90 gives a rate of 360.
TEST(Sampler, FirstFrameTakesDifferencesAgainstZeroAndAsksInOrder) {
    StartedHost env;
    DriveA(env.host.world);
    MotionSample s = fake::FreshSample();
    EXPECT_EQ(env.Frame(s, 0.25f), kRunningQueries);
    EXPECT_EQ(SampleText(s), SampleText(AfterDriveA()));
}

TEST(Sampler, LaterFramesDifferAgainstThePreviousFrameUndamped) {
    StartedHost env;
    fake::World& w = env.host.world;
    DriveA(w);
    MotionSample s = fake::FreshSample();
    env.Frame(s, 0.25f);

    Set(w.velocity, 4.0f, -1.5f, -0.25f);
    Set(w.vehicleOrientation, 179.0, -10.0, 6.0);
    Set(w.playerOrientation, 179.0, 4.5, -2.0);
    w.rpm = 3000.0f;
    env.Frame(s, 0.5f);
    // The expectation starts from the first frame's result and changes only what the second frame
    // moves; the position and the surface stay, since the host still gives the same answers.
    MotionSample expected = AfterDriveA();
    Set(expected.velocity, 4.0f, -1.5f, -0.25f);
    // The velocity goes from (3, -1.5, 0.75) to (4, -1.5, -0.25) in 0.5 s: 1 / 0.5 is 2, no change
    // is 0, and -1 / 0.5 is -2.
    Set(expected.acceleration, 2.0f, 0.0f, -2.0f);
    Set(expected.vehicleOrientation, 179.0, -10.0, 6.0);
    // The first angle goes from 90 to 179, and 89 / 0.5 is 178; the third goes from 5 to 6 and
    // gives 2. For the player 27 to 179 gives 152 / 0.5 = 304, and 4 to 4.5 gives 1.
    Set(expected.vehicleAngularRate, 178.0, 0.0, 2.0);
    Set(expected.playerOrientation, 179.0, 4.5, -2.0);
    Set(expected.playerAngularRate, 304.0, 1.0, 0.0);
    expected.engineRpm = 3000.0f;
    expected.elapsedTime = 0.75f;
    EXPECT_EQ(SampleText(s), SampleText(expected));

    // Across the 180 degree seam: the rate is the whole jump over one frame, not unwrapped.
    Set(w.velocity, 4.0f, -2.5f, -0.25f);
    Set(w.vehicleOrientation, -179.0, -10.0, 6.0);
    Set(w.playerOrientation, -179.0, 4.5, -2.0);
    env.Frame(s, 0.125f);
    Set(expected.velocity, 4.0f, -2.5f, -0.25f);
    Set(expected.acceleration, 0.0f, -8.0f, 0.0f);
    Set(expected.vehicleOrientation, -179.0, -10.0, 6.0);
    // From 179 to -179 is -358, and -358 / 0.125 is -2864. Taken the short way round it would be 2
    // degrees and a rate of 16.
    Set(expected.vehicleAngularRate, -2864.0, 0.0, 0.0);
    Set(expected.playerOrientation, -179.0, 4.5, -2.0);
    Set(expected.playerAngularRate, -2864.0, 0.0, 0.0);
    expected.elapsedTime = 0.875f;
    EXPECT_EQ(SampleText(s), SampleText(expected));
}

// A frame time of 0.1 has no exact binary form, so unlike the powers of two used elsewhere it
// shows in which precision the division is done.
TEST(Sampler, RatesDivideByTheFrameTimeWidenedAndAccelerationInSinglePrecision) {
    StartedHost env;
    fake::World& w = env.host.world;
    Set(w.velocity, 1.0f, 0.0f, 0.0f);
    Set(w.vehicleOrientation, 27.0, 0.0, 0.0);
    MotionSample s = fake::FreshSample();
    env.Frame(s, 0.1f);
    // 0.1f is 0.100000001490116...: the rate is 27 over that, not over 0.1.
    EXPECT_EQ(s.vehicleAngularRate[0], 269.99999597668653);
    // In single precision 1.0f / 0.1f rounds to exactly 10, although the exact quotient of the two
    // stored values lies slightly below it.
    EXPECT_EQ(s.acceleration[0], 10.0f);
    EXPECT_EQ(s.elapsedTime, 0.1f);
}

TEST(Sampler, FailedVelocityGivesZeroAccelerationAndKeepsTheVelocity) {
    // Four combinations: a failure above and below zero, each with a host that leaves the output
    // alone and one that writes to it. Any nonzero result must count as a failure, and the sampler
    // must not use the output then.
    for (const bool scribbles : {false, true})
    for (int32_t failure : {1, -1}) {
        SCOPED_TRACE("result " + std::to_string(failure) + (scribbles ? ", host writes anyway" : ""));
        StartedHost env;
        fake::World& w = env.host.world;
        DriveA(w);
        MotionSample s = fake::FreshSample();
        env.Frame(s, 0.25f);

        w.velocityResult = failure;
        w.writeOnFailure = scribbles;
        Set(w.velocity, 9.0f, 9.0f, 9.0f);  // not to be taken, written or not
        // The failure does not cut the frame short: every later query is still made.
        EXPECT_EQ(env.Frame(s, 0.25f), kRunningQueries);
        MotionSample expected = AfterDriveA();
        // There is no new velocity to take a difference with, so the acceleration is zeroed
        // instead of keeping the 12 of the first frame.
        Set(expected.acceleration, 0.0f, 0.0f, 0.0f);
        Set(expected.vehicleAngularRate, 0.0, 0.0, 0.0);  // same angles again
        Set(expected.playerAngularRate, 0.0, 0.0, 0.0);
        expected.elapsedTime = 0.5f;
        EXPECT_EQ(SampleText(s), SampleText(expected));

        w.velocityResult = 0;
        w.writeOnFailure = false;
        // The kept velocity is 3, so 4 gives 1 / 0.5 = 2. Had the failed frame stored 0 or the
        // host's 9, the result would be 8 or -10.
        Set(w.velocity, 4.0f, -1.5f, 0.75f);
        env.Frame(s, 0.5f);
        Set(expected.velocity, 4.0f, -1.5f, 0.75f);
        Set(expected.acceleration, 2.0f, 0.0f, 0.0f);  // against the kept velocity
        expected.elapsedTime = 1.0f;
        EXPECT_EQ(SampleText(s), SampleText(expected));
    }
}

// Orientation differs from velocity here: a failed velocity query keeps the old value, while a
// failed orientation query stores zeros. The next good frame therefore sees a jump from zero to
// the full angle.
TEST(Sampler, FailedOrientationZeroesThatOrientationAndRateAndTheNextTakesTheWholeAngle) {
    for (bool player : {false, true}) {
        SCOPED_TRACE(player ? "player" : "vehicle");
        StartedHost env;
        fake::World& w = env.host.world;
        DriveA(w);
        MotionSample s = fake::FreshSample();
        env.Frame(s, 0.25f);

        (player ? w.playerOrientationResult : w.vehicleOrientationResult) = 3;
        // Both first angles move by 1 degree, so the orientation that is still answered shows a
        // rate of 1 / 0.25 = 4 beside the zeros of the failed one. That proves that one failure
        // does not touch the other.
        Set(w.vehicleOrientation, 91.0, -10.0, 5.0);
        Set(w.playerOrientation, 28.0, 4.0, -2.0);
        EXPECT_EQ(env.Frame(s, 0.25f), kRunningQueries);
        MotionSample expected = AfterDriveA();
        // The velocity is answered as before and has not changed, so its difference is zero.
        Set(expected.acceleration, 0.0f, 0.0f, 0.0f);
        expected.elapsedTime = 0.5f;
        if (player) {
            Set(expected.playerOrientation, 0.0, 0.0, 0.0);
            Set(expected.playerAngularRate, 0.0, 0.0, 0.0);
            Set(expected.vehicleOrientation, 91.0, -10.0, 5.0);
            Set(expected.vehicleAngularRate, 4.0, 0.0, 0.0);
        } else {
            Set(expected.vehicleOrientation, 0.0, 0.0, 0.0);
            Set(expected.vehicleAngularRate, 0.0, 0.0, 0.0);
            Set(expected.playerOrientation, 28.0, 4.0, -2.0);
            Set(expected.playerAngularRate, 4.0, 0.0, 0.0);
        }
        EXPECT_EQ(SampleText(s), SampleText(expected));

        w.vehicleOrientationResult = 0;
        w.playerOrientationResult = 0;
        // Both queries succeed again with unchanged angles. The orientation that never failed
        // gives a rate of 0; the other is measured from the stored zeros.
        env.Frame(s, 0.5f);
        expected.elapsedTime = 1.0f;
        Set(expected.vehicleOrientation, 91.0, -10.0, 5.0);
        Set(expected.playerOrientation, 28.0, 4.0, -2.0);
        if (player) {
            Set(expected.playerAngularRate, 56.0, 8.0, -4.0);  // the whole angle / 0.5 s
            Set(expected.vehicleAngularRate, 0.0, 0.0, 0.0);
        } else {
            // The vehicle's whole angles (91, -10, 5) divided by 0.5 s.
            Set(expected.vehicleAngularRate, 182.0, -20.0, 10.0);
            Set(expected.playerAngularRate, 0.0, 0.0, 0.0);
        }
        EXPECT_EQ(SampleText(s), SampleText(expected));
    }
}

TEST(Sampler, NoPlayerInAVehicleResetsAllButTheRatesAndTheSurface) {
    struct Case {
        const char* name;
        int32_t playerResult;
        int32_t vehicleResult;
        Lines queries;
    };
    // The queries end at the one that failed. In the first two cases GetVehicle is never reached,
    // so its result of 0 plays no part.
    const Case cases[] = {
        {"GetPlayer fails", 1, 0, {"GetPauseState", "GetPlayer"}},
        {"GetPlayer fails below 0", -5, 0, {"GetPauseState", "GetPlayer"}},
        {"GetVehicle fails", 0, 1, {"GetPauseState", "GetPlayer", "GetVehicle 1:101"}},
        {"GetVehicle fails below 0", 0, -1, {"GetPauseState", "GetPlayer", "GetVehicle 1:101"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedHost env;
        fake::World& w = env.host.world;
        DriveA(w);
        // The 12 characters of "zorva_Gravel" and 248 zeros fill the 260 bytes of the left name,
        // so "zorva_Mud" begins at the first byte of the right one.
        w.surfaceBytes = std::string("zorva_Gravel") + std::string(248, '\0') + "zorva_Mud" +
                         std::string(1, '\0');
        MotionSample s = fake::FreshSample();
        env.Frame(s, 0.25f);

        w.playerResult = c.playerResult;
        w.vehicleResult = c.vehicleResult;
        EXPECT_EQ(env.Frame(s, 0.25f), c.queries);
        // Everything returns to the fresh state, the elapsed time included, except what is set
        // below. The rates are the first frame's, such as 90 / 0.25 = 360 and 27 / 0.25 = 108, and
        // are left standing, neither zeroed nor computed anew.
        MotionSample expected = fake::FreshSample();
        Set(expected.vehicleAngularRate, 360.0, -40.0, 20.0);
        Set(expected.playerAngularRate, 108.0, 16.0, -8.0);
        SetName(expected.surfaceMaterialLeft, "zorva_Gravel");
        SetName(expected.surfaceMaterialRight, "zorva_Mud");
        expected.surfaceLeft = SurfaceGravel;
        expected.surfaceRight = SurfaceEarth;
        EXPECT_EQ(SampleText(s), SampleText(expected));

        // Back in the vehicle: differences against zero again, and the time restarts.
        w.playerResult = 0;
        w.vehicleResult = 0;
        env.Frame(s, 0.5f);
        expected = AfterDriveA();
        SetName(expected.surfaceMaterialRight, "zorva_Mud");
        expected.surfaceRight = SurfaceEarth;
        // The reset zeroed the stored angles, so the same 90 degrees over 0.5 s give 180. Against
        // the angles from before the reset the rate would have been 0.
        Set(expected.vehicleAngularRate, 180.0, -20.0, 10.0);
        Set(expected.playerAngularRate, 54.0, 8.0, -4.0);
        Set(expected.acceleration, 6.0f, -3.0f, 1.5f);
        expected.elapsedTime = 0.5f;
        EXPECT_EQ(SampleText(s), SampleText(expected));
    }
}

TEST(Sampler, EngineOffStopsAfterTheEngineQueryAndTheNextRunningFrameDiffersAgainstTheLast) {
    struct Case {
        const char* name;
        int32_t result;
        int32_t running;
    };
    // The last two cases report a running engine together with a failed result: the engine must
    // count as off whenever the query fails, whatever it wrote.
    const Case cases[] = {
        {"engine reported off", 0, 0},
        {"engine query fails", 1, 1},
        {"engine query fails below 0", -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedHost env;
        fake::World& w = env.host.world;
        DriveA(w);
        MotionSample s = fake::FreshSample();
        env.Frame(s, 0.25f);

        // Everything moves while the engine is off; only the identifiers and the pause are taken.
        w.engineRunningResult = c.result;
        w.engineRunning = c.running;
        w.pauseState = 1;
        w.vehicle = ObjectId{3, 303};
        Set(w.velocity, 5.0f, -1.5f, 0.75f);
        Set(w.vehicleOrientation, 100.0, -10.0, 5.0);
        Set(w.playerOrientation, 37.0, 4.0, -2.0);
        w.rpm = 0.0f;
        Set(w.position, 1.0, 1.0, 1.0);
        w.SetMaterial("zorva_Mud");
        // Two frames, to show that repeating the engine-off frame accumulates nothing: neither the
        // time nor the differences move.
        for (int frame = 0; frame < 2; ++frame) {
            EXPECT_EQ(env.Frame(s, 0.5f),
                      (Lines{"GetPauseState", "GetPlayer", "GetVehicle 1:101",
                             "GetEngineRunning 3:303"}));
        }
        MotionSample expected = AfterDriveA();
        // The new vehicle is taken before the engine is asked about, which is why the engine query
        // already names 3:303, while velocity, angles, rpm, position and surface still belong to
        // the last running frame.
        expected.vehicleId = ObjectId{3, 303};
        expected.engineOn = 0;
        expected.paused = 1;
        EXPECT_EQ(SampleText(s), SampleText(expected));

        w.engineRunningResult = 0;
        w.engineRunning = 1;
        w.pauseState = 0;
        env.Frame(s, 0.5f);
        expected.engineOn = 1;
        expected.paused = 0;
        Set(expected.velocity, 5.0f, -1.5f, 0.75f);
        Set(expected.acceleration, 4.0f, 0.0f, 0.0f);  // against the last running frame
        Set(expected.vehicleOrientation, 100.0, -10.0, 5.0);
        // 100 - 90 = 10 degrees over this frame's own 0.5 s is 20. The time spent with the engine
        // off is not in the divisor, although the movement happened during it.
        Set(expected.vehicleAngularRate, 20.0, 0.0, 0.0);
        Set(expected.playerOrientation, 37.0, 4.0, -2.0);
        Set(expected.playerAngularRate, 20.0, 0.0, 0.0);
        expected.engineRpm = 0.0f;
        Set(expected.position, 1.0, 1.0, 1.0);
        SetName(expected.surfaceMaterialLeft, "zorva_Mud");
        expected.surfaceLeft = SurfaceEarth;
        expected.elapsedTime = 0.75f;  // the engine-off frames add nothing
        EXPECT_EQ(SampleText(s), SampleText(expected));
    }
}

TEST(Sampler, PauseThresholdIsOneMicrosecondInSinglePrecision) {
    // The next float after 1e-6f. The two assertions below establish that the exact threshold lies
    // between these neighbours, so the first two cases test both sides of it as closely as single
    // precision allows.
    const float justAbove = std::nextafter(1e-6f, 1.0f);
    ASSERT_LT(static_cast<double>(1e-6f), 1e-6);  // 9.99999997e-07 when widened
    ASSERT_GT(static_cast<double>(justAbove), 1e-6);
    struct Case {
        float seconds;
        int32_t paused;
    };
    // Zero of either sign and negative times pause as well, so the test is for a time that is not
    // above the threshold, not for a time equal to zero.
    const Case cases[] = {
        {1e-6f, 1}, {justAbove, 0}, {0.0f, 1}, {-0.0f, 1}, {-0.25f, 1}, {0.016f, 0}, {4.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("frame time " + fake::Number(static_cast<double>(c.seconds)));
        StartedHost env;
        DriveA(env.host.world);
        MotionSample s = fake::FreshSample();
        // The steps run whatever the pause says.
        EXPECT_EQ(env.Frame(s, c.seconds), kRunningQueries);
        EXPECT_EQ(s.paused, c.paused);
        // The time is added even in a paused frame, and with its sign: from a fresh sample, -0.25
        // leaves an elapsed time of -0.25.
        EXPECT_EQ(s.elapsedTime, c.seconds);
        EXPECT_EQ(s.velocity[0], 3.0f);
    }
}

TEST(Sampler, ZeroFrameTimePausesAndTheNextFrameGivesFiniteRates) {
    StartedHost env;
    DriveA(env.host.world);
    MotionSample s = fake::FreshSample();
    env.Frame(s, 0.0f);
    MotionSample expected = AfterDriveA();
    expected.paused = 1;
    expected.elapsedTime = 0.0f;
    // A nonzero value divided by zero is infinite with the sign of the value: the vehicle's angles
    // (90, -10, 5) and the player's (27, 4, -2) give the patterns below.
    Set(expected.vehicleAngularRate, kInf, -kInf, kInf);
    Set(expected.playerAngularRate, kInf, kInf, -kInf);
    Set(expected.acceleration, std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(SampleText(s), SampleText(expected));

    env.Frame(s, 0.25f);
    expected.paused = 0;
    expected.elapsedTime = 0.25f;
    // The stored angles and velocity stayed finite and the readings have not changed, so each
    // difference is 0 / 0.25 = 0. The infinities vanish because the rates are replaced each frame,
    // not added to.
    Set(expected.vehicleAngularRate, 0.0, 0.0, 0.0);
    Set(expected.playerAngularRate, 0.0, 0.0, 0.0);
    Set(expected.acceleration, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(SampleText(s), SampleText(expected));
}

// A NaN frame time is taken as 0: it pauses the frame and adds nothing to the elapsed time,
// which a NaN would otherwise poison for the rest of the drive.
TEST(Sampler, NaNFrameTimeCountsAsZero) {
    StartedHost env;
    DriveA(env.host.world);
    MotionSample s = fake::FreshSample();
    env.Frame(s, 0.25f);
    // The rates of this frame are not compared: unchanged readings over a time of 0 are 0 / 0.
    // What counts is that the queries still run and that the next frame is finite again.
    EXPECT_EQ(env.Frame(s, std::numeric_limits<float>::quiet_NaN()), kRunningQueries);
    EXPECT_EQ(s.paused, 1);
    EXPECT_EQ(s.elapsedTime, 0.25f);
    env.Frame(s, 0.5f);
    EXPECT_EQ(s.paused, 0);
    // 0.25 + 0 + 0.5; a NaN once added would have stayed in the sum.
    EXPECT_EQ(s.elapsedTime, 0.75f);
    EXPECT_EQ(s.vehicleAngularRate[0], 0.0);
    EXPECT_EQ(s.acceleration[0], 0.0f);
}

// The host's pause state only sets the flag. Velocity, rates and elapsed time go on as in an
// unpaused frame.
TEST(Sampler, HostPauseWithAFrameTimeKeepsUpdatingAndCounting) {
    StartedHost env;
    fake::World& w = env.host.world;
    DriveA(w);
    w.pauseState = 1;
    MotionSample s = fake::FreshSample();
    env.Frame(s, 0.25f);
    MotionSample expected = AfterDriveA();
    expected.paused = 1;
    EXPECT_EQ(SampleText(s), SampleText(expected));

    Set(w.velocity, 4.0f, -1.5f, 0.75f);
    EXPECT_EQ(env.Frame(s, 0.25f), kRunningQueries);
    Set(expected.velocity, 4.0f, -1.5f, 0.75f);
    // (4 - 3) / 0.25 is 4, so the paused first frame did store its velocity as the base for this
    // one.
    Set(expected.acceleration, 4.0f, 0.0f, 0.0f);
    Set(expected.vehicleAngularRate, 0.0, 0.0, 0.0);
    Set(expected.playerAngularRate, 0.0, 0.0, 0.0);
    expected.elapsedTime = 0.5f;
    EXPECT_EQ(SampleText(s), SampleText(expected));
}

TEST(Sampler, APauseQueryThatWritesNothingIsNoPause) {
    StartedHost env;
    fake::World& w = env.host.world;
    DriveA(w);
    w.pauseState = 1;
    w.pauseWrites = false;
    MotionSample s = fake::FreshSample();
    // The sample starts out paused and the host would say paused, but writes nothing. Only a
    // sampler that begins from "not paused" for each query gives 0 here; one that reused the old
    // flag would give 1.
    s.paused = 1;
    env.Frame(s, 0.25f);
    EXPECT_EQ(s.paused, 0);
    w.pauseWrites = true;
    env.Frame(s, 0.25f);
    EXPECT_EQ(s.paused, 1);
}

TEST(Sampler, FailedRpmIsZero) {
    StartedHost env;
    DriveA(env.host.world);
    env.host.world.rpmResult = 1;
    MotionSample s = fake::FreshSample();
    // A nonzero old value tells zeroing from keeping: an rpm that cannot be read must not stay at
    // its last reading.
    s.engineRpm = 1234.0f;
    env.Frame(s, 0.25f);
    MotionSample expected = AfterDriveA();
    expected.engineRpm = 0.0f;
    EXPECT_EQ(SampleText(s), SampleText(expected));
}

TEST(Sampler, FailedPositionOrConversionZeroesWhatItCouldNotGet) {
    struct Case {
        const char* name;
        int32_t positionResult;
        int32_t convertResult;
        double position[3];
        double world[3];
        Lines tail;
    };
    // Without a position the conversion is not asked for, but the surface still is, at the zeroed
    // coordinates. Without a conversion the local position is good and is used for the surface;
    // only the world position becomes zero.
    const Case cases[] = {
        {"GetPosition fails", 1, 0, {0, 0, 0}, {0, 0, 0},
         {"GetPosition 2:202", "GetSurfaceMaterial 0 0 20 22"}},
        {"GetPosition fails below 0", -1, 0, {0, 0, 0}, {0, 0, 0},
         {"GetPosition 2:202", "GetSurfaceMaterial 0 0 20 22"}},
        {"ConvertPosition fails", 0, 1, {-8.5, 16.25, 2}, {0, 0, 0},
         {"GetPosition 2:202", "ConvertPosition -8.5 16.25 2", "GetSurfaceMaterial -8.5 16.25 20 22"}},
        {"both succeed", 0, 0, {-8.5, 16.25, 2}, {7, 8, 9},
         {"GetPosition 2:202", "ConvertPosition -8.5 16.25 2", "GetSurfaceMaterial -8.5 16.25 20 22"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedHost env;
        fake::World& w = env.host.world;
        DriveA(w);
        MotionSample s = fake::FreshSample();
        env.Frame(s, 0.25f);

        w.positionResult = c.positionResult;
        w.convertResult = c.convertResult;
        // Different from the first frame's position, so a value kept by mistake would not match
        // any case.
        Set(w.position, -8.5, 16.25, 2.0);
        Set(w.worldPosition, 7.0, 8.0, 9.0);
        const Lines queries = env.Frame(s, 0.25f);
        // The first eight queries, up to the player's orientation, are the same in each case. The
        // slice needs at least that many entries, or the iterators would be invalid.
        EXPECT_EQ(Lines(queries.begin() + 8, queries.end()), c.tail);
        MotionSample expected = AfterDriveA();
        Set(expected.acceleration, 0.0f, 0.0f, 0.0f);
        Set(expected.vehicleAngularRate, 0.0, 0.0, 0.0);
        Set(expected.playerAngularRate, 0.0, 0.0, 0.0);
        expected.elapsedTime = 0.5f;
        Set(expected.position, c.position[0], c.position[1], c.position[2]);
        Set(expected.worldPosition, c.world[0], c.world[1], c.world[2]);
        EXPECT_EQ(SampleText(s), SampleText(expected));
    }
}

TEST(Sampler, MaterialQueryResultZeroKeepsTheClassesAndAnyOtherNumberIsAName) {
    StartedHost env;
    fake::World& w = env.host.world;
    DriveA(w);
    MotionSample s = fake::FreshSample();
    env.Frame(s, 0.25f);

    // A result of 0 means that there is no name to read, so the classes and the name of the frame
    // before stand.
    w.surfaceResult = 0;
    w.SetMaterial("zorva_Mud");  // not written on a zero result
    env.Frame(s, 0.25f);
    EXPECT_EQ(std::string(s.surfaceMaterialLeft), "zorva_Gravel");
    EXPECT_EQ(s.surfaceLeft, SurfaceGravel);
    EXPECT_EQ(s.surfaceRight, SurfaceHard);

    // The host's material has been "zorva_Mud" since the step before; only the nonzero result
    // makes it arrive. Being below zero does not make it a failure, unlike for the other queries.
    w.surfaceResult = -1;
    env.Frame(s, 0.25f);
    EXPECT_EQ(std::string(s.surfaceMaterialLeft), "zorva_Mud");
    EXPECT_EQ(s.surfaceLeft, SurfaceEarth);
    EXPECT_EQ(s.surfaceRight, SurfaceHard);
}

TEST(Sampler, MissingEnvironmentApiSkipsTheSurfaceStepOnly) {
    StartedHost env({"EnvironmentAPI"});
    // One refused interface must not put the component into dummy mode, or the frame below would
    // show nothing about the surface step.
    ASSERT_EQ(DummyMode(), 0);
    DriveA(env.host.world);
    MotionSample s = fake::FreshSample();
    // Neither name nor classes are what DriveA would give (gravel on the left, hard on the right),
    // so any write by the skipped step would be seen.
    SetName(s.surfaceMaterialLeft, "zorva_Clay");
    s.surfaceLeft = SurfaceEarth;
    s.surfaceRight = SurfaceVegetation;
    // The usual list without its last entry, GetSurfaceMaterial.
    EXPECT_EQ(env.Frame(s, 0.25f), Lines(kRunningQueries.begin(), kRunningQueries.end() - 1));
    MotionSample expected = AfterDriveA();
    SetName(expected.surfaceMaterialLeft, "zorva_Clay");
    expected.surfaceLeft = SurfaceEarth;
    expected.surfaceRight = SurfaceVegetation;
    EXPECT_EQ(SampleText(s), SampleText(expected));
}

// The host is handed the left name's 260 bytes and no length; what it writes beyond them lands
// in the right name. Each name is read to its first zero byte, or whole when it has none.
TEST(Sampler, MaterialNamesAreReadWithinTheirOwnBytes) {
    struct Case {
        const char* name;
        std::string written;
        int8_t left;
        int8_t right;
    };
    // "zorva_Gravel" has 12 characters, so 248 zeros complete the left name and the next byte
    // written is the first of the right one.
    const std::string pad(260 - 12, '\0');  // "zorva_Gravel"'s zero and the rest of its bytes
    // Lengths are given explicitly where a zero byte has to be part of the text: "zorva_Unknown"
    // has 13 characters, and 14 includes its terminator. A right name that is empty or never
    // written classes as SurfaceHard, and so does text that is no listed material.
    const Case cases[] = {
        {"left only, right never written", std::string("zorva_Unknown", 14), SurfaceUnknown,
         SurfaceHard},
        {"left and right", "zorva_Gravel" + pad + "zorva_Mud" + std::string(1, '\0'), SurfaceGravel,
         SurfaceEarth},
        {"left and an empty right", "zorva_Gravel" + pad + std::string(1, '\0'), SurfaceGravel,
         SurfaceHard},
        {"a name then more bytes in the left buffer",
         std::string("zorva_Mud", 10) + std::string(250, 'x'), SurfaceEarth, SurfaceHard},
        {"260 unterminated bytes on the left", std::string(260, 'L'), SurfaceHard, SurfaceHard},
        {"520 bytes, no terminator in either", std::string(260, 'L') + std::string(260, 'R'),
         SurfaceHard, SurfaceHard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two names of 260 bytes are the most a case may write; more would run into the fields
        // behind them.
        ASSERT_LE(c.written.size(), 520u);
        StartedHost env;
        env.host.world.surfaceBytes = c.written;
        MotionSample s = fake::FreshSample();
        s.surfaceLeft = 7;  // neither is a class: both must be written
        s.surfaceRight = 7;
        env.Frame(s, 0.25f);
        EXPECT_EQ(s.surfaceLeft, c.left);
        EXPECT_EQ(s.surfaceRight, c.right);
        EXPECT_EQ(s.elapsedTime, 0.25f);  // the fields after the names are intact
        EXPECT_EQ(s.paused, 0);
    }
}

// The classes cannot show a read that runs past a name (no text of 260 bytes or more is a
// listed one), so the text itself is checked: within the sample, the right name follows the left
// one directly.
TEST(Sampler, MaterialNameEndsAtTheFirstZeroOrAtTheBufferEnd) {
    struct Case {
        const char* name;
        std::string bytes;  // written over both names, which start zeroed
        std::string left;
        std::string right;
    };
    // No terminator is added when these bytes are copied. Where a right name comes without its own
    // zero, as in the third case, the zeroed sample supplies it; in the last case all 520 bytes
    // are filled and only the buffer's length can end the read.
    const Case cases[] = {
        {"terminated left", std::string("zorva_Mud", 10), "zorva_Mud", ""},
        {"more bytes after the zero", std::string("zorva_Mud", 10) + "xyz", "zorva_Mud", ""},
        {"empty left, right name", std::string(260, '\0') + "zorva_Clay", "", "zorva_Clay"},
        {"unterminated left, right name", std::string(260, 'L') + std::string("zorva_Clay", 11),
         std::string(260, 'L'), "zorva_Clay"},
        {"neither terminated", std::string(260, 'L') + std::string(260, 'R'), std::string(260, 'L'),
         std::string(260, 'R')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MotionSample s = fake::FreshSample();
        // With zeros here, a read past an unterminated right name could stop at once and go
        // unnoticed.
        s.surfaceLeft = 1;  // nonzero bytes right after the right name
        s.surfaceRight = 1;
        s.elapsedTime = 1.0f;
        // Runs from the left name into the right one on purpose, which relies on the two lying
        // next to each other in the sample.
        std::memcpy(s.surfaceMaterialLeft, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(std::string(MaterialName(s.surfaceMaterialLeft)), c.left);
        EXPECT_EQ(std::string(MaterialName(s.surfaceMaterialRight)), c.right);
    }
}

// Before start-up the registry holds no interface: the sampler calls through none of them and
// treats the frame as one without a player in a vehicle.
TEST(Sampler, WithoutAStartedComponentNothingIsCalledAndTheSampleIsReset) {
    const Pellix& registry = Pellix::Instance();
    // The registry is shared by the whole process, and a component started by an earlier test
    // would have filled it. These assertions stop the test then, before it can give a misleading
    // result.
    ASSERT_EQ(registry.MissionAPI, nullptr) << "needs a process of its own, as under CTest";
    ASSERT_EQ(registry.LifeformAspectAPI, nullptr);
    ASSERT_EQ(registry.PlatformAspectAPI, nullptr);
    ASSERT_EQ(registry.TransformationAspectAPI, nullptr);
    ASSERT_EQ(registry.WorldAPI, nullptr);
    ASSERT_EQ(registry.EnvironmentAPI, nullptr);
    fake::FakeHost host;  // present, but not bound: nothing may reach it
    // Starts from a filled sample, so that the reset is visible; a fresh one would look the same
    // with or without it.
    MotionSample s = AfterDriveA();
    SampleMotion(s, 0.25f);
    MotionSample expected = fake::FreshSample();
    // The same remains as after a failed GetPlayer: the rates and the surface survive while all
    // else is reset.
    Set(expected.vehicleAngularRate, 360.0, -40.0, 20.0);
    Set(expected.playerAngularRate, 108.0, 16.0, -8.0);
    SetName(expected.surfaceMaterialLeft, "zorva_Gravel");
    expected.surfaceLeft = SurfaceGravel;
    expected.surfaceRight = SurfaceHard;
    EXPECT_EQ(SampleText(s), SampleText(expected));
    EXPECT_EQ(host.queries, Lines{});
}

}  // namespace
}  // namespace orrindale
