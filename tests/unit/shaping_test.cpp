// Shaping, frame by frame, as the record carries it: each stage alone (unwrapped angles, settled
// gaps, the limits' holds), all of them together, and the keys off, which leave the plain
// differences. Each script is what the host answers frame after frame from a start-up on, and
// what the record must then carry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "component/component.h"
#include "plugin/component_path.h"
#include "settings/settings.h"
#include "support/fake_host.h"
#include "support/keeping_link.h"
#include "support/record_bytes.h"
#include "support/sample_text.h"
#include "support/started_component.h"
#include "telemetry/frame.h"
#include "telemetry/sample.h"
#include "telemetry/shaping.h"

namespace orrindale {
namespace {

using fake::RecordText;
using fake::WireRecord;

constexpr double kK = 0.01745329238474369049072265625;  // pi/180 in single precision
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

float Radians(double degrees) { return static_cast<float>(degrees * kK); }

// What the host answers in one frame beyond a player in a running vehicle.
enum Answer : unsigned {
    kRunning = 0,
    kNoPlayer = 1u << 0,
    kEngineOff = 1u << 1,
    kHostPause = 1u << 2,
    kOrientationFails = 1u << 3,  // the player's orientation query
    kVelocityFails = 1u << 4,
};

struct ShapedFrame {
    const char* what;
    float seconds;
    unsigned answer;
    double player[3];  // yaw pitch roll, degrees
    float velocity[3];  // X Y Z, m/s
    bool idle;          // the record expected is the idle one
    double rate[3];     // the rates the running record carries, deg/s
    float acceleration[3];  // the accelerations it carries, X Y Z
};

struct ShapingCase {
    const char* name;
    const char* keys;  // in the vendor member, beside the three groups
    std::vector<ShapedFrame> frames;
};

constexpr float k64th = 1.0f / 64.0f;
constexpr float kQuarter = 0.25f;
// An acceleration just below 1 g (9.80665 m/s^2): the velocity's step from 6 to 8.45 m/s over a
// quarter second, in single precision as the sampler takes it.
const float kJustWithin = (8.45f - 6.0f) / kQuarter;

const ShapingCase kCases[] = {
    {"keys off: plain differences, wraps and gaps included",
     R"("unwrap_angles": false, "settle_after_gaps": null, "rate_limit": false)",
     {
         {"first frame, against zero", k64th, kRunning, {179, -179, 0}, {1, 0, 0}, false,
          {179 * 64.0, -179 * 64.0, 0}, {64, 0, 0}},
         {"the heading wraps", k64th, kRunning, {-179, 179, 719}, {1, 0, 0}, false,
          {-358 * 64.0, 358 * 64.0, 719 * 64.0}, {0, 0, 0}},
         {"no player", k64th, kNoPlayer, {0, 0, 0}, {0, 0, 0}, true, {}, {}},
         {"back in, against the reset's zero", k64th, kRunning, {10, 0, 0}, {2, 0, 0}, false,
          {640, 0, 0}, {128, 0, 0}},
     }},
    {"unwrap_angles: each component, past two turns, within",
     R"("unwrap_angles": true)",
     {
         {"first frame: 179 is already the shortest turn", k64th, kRunning, {179, -179, 0},
          {0, 0, 0}, false, {179 * 64.0, -179 * 64.0, 0}, {0, 0, 0}},
         {"yaw 179 to -179, pitch -179 to 179, roll 0 to 719", k64th, kRunning, {-179, 179, 719},
          {0, 0, 0}, false, {128, -128, -64}, {0, 0, 0}},
         {"roll 719 to -361, three whole turns", k64th, kRunning, {-179, 179, -361}, {0, 0, 0},
          false, {0, 0, 0}, {0, 0, 0}},
         {"small turns are left alone", k64th, kRunning, {-178.5, 178, -360}, {0, 0, 0}, false,
          {32, -64, 64}, {0, 0, 0}},
         {"exactly half a turn goes back", k64th, kRunning, {1.5, 178, -360}, {0, 0, 0}, false,
          {-180 * 64.0, 0, 0}, {0, 0, 0}},
         {"a failed query leaves no difference to unwrap", k64th, kOrientationFails,
          {100, 100, 100}, {0, 0, 0}, false, {0, 0, 0}, {0, 0, 0}},
         {"after it, the difference against zero", k64th, kRunning, {359, -1, 190}, {0, 0, 0},
          false, {-64, -64, -170 * 64.0}, {0, 0, 0}},
     }},
    {"settle_after_gaps: each kind of gap, and paused frames that took values",
     R"("settle_after_gaps": true)",
     {
         {"first frame after start-up", kQuarter, kRunning, {10, 1, 0}, {1, 0, 0}, false,
          {0, 0, 0}, {0, 0, 0}},
         {"fresh", kQuarter, kRunning, {12, 1, 0}, {2, 0, 0}, false, {8, 0, 0}, {4, 0, 0}},
         {"no player", kQuarter, kNoPlayer, {}, {}, true, {}, {}},
         {"first frame after the reset", kQuarter, kRunning, {20, 1, 0}, {3, 0, 0}, false,
          {0, 0, 0}, {0, 0, 0}},
         {"fresh again", kQuarter, kRunning, {21, 1, 0}, {4, 0, 0}, false, {4, 0, 0},
          {4, 0, 0}},
         {"engine off", kQuarter, kEngineOff, {25, 1, 0}, {5, 0, 0}, true, {}, {}},
         {"first frame after the engine was off", kQuarter, kRunning, {30, 1, 0}, {6, 0, 0},
          false, {0, 0, 0}, {0, 0, 0}},
         {"orientation query fails", kQuarter, kOrientationFails, {31, 1, 0}, {7, 0, 0}, false,
          {0, 0, 0}, {4, 0, 0}},
         {"first frame after the failed orientation", kQuarter, kRunning, {32, 1, 0}, {8, 0, 0},
          false, {0, 0, 0}, {4, 0, 0}},
         {"velocity query fails", kQuarter, kVelocityFails, {33, 1, 0}, {9, 0, 0}, false,
          {4, 0, 0}, {0, 0, 0}},
         {"first frame after the failed velocity", kQuarter, kRunning, {34, 1, 0}, {10, 0, 0},
          false, {4, 0, 0}, {0, 0, 0}},
         {"host pause", kQuarter, kHostPause, {35, 1, 0}, {11, 0, 0}, true, {}, {}},
         {"after the pause: fresh", kQuarter, kRunning, {36, 1, 0}, {12, 0, 0}, false,
          {4, 0, 0}, {4, 0, 0}},
         {"frame time 0", 0.0f, kRunning, {37, 1, 0}, {13, 0, 0}, true, {}, {}},
         {"after it: fresh", kQuarter, kRunning, {38, 1, 0}, {14, 0, 0}, false, {4, 0, 0},
          {4, 0, 0}},
         {"frame time NaN", kNaNf, kRunning, {39, 1, 0}, {15, 0, 0}, true, {}, {}},
         {"after it: fresh", kQuarter, kRunning, {40, 1, 0}, {16, 0, 0}, false, {4, 0, 0},
          {4, 0, 0}},
     }},
    {"rate_limit and acceleration_limit: holds, not clamps",
     R"("rate_limit": 100, "acceleration_limit": 1)",
     {
         {"within both", kQuarter, kRunning, {10, 0, -5}, {2, 0, -2}, false, {40, 0, -20},
          {8, 0, -8}},
         {"past both: the last values within", kQuarter, kRunning, {50, 0, -5}, {5, 0, -2},
          false, {40, 0, 0}, {8, 0, 0}},
         {"within again", kQuarter, kRunning, {55, 5, -5}, {6, 1, -2}, false, {20, 20, 0},
          {4, 4, 0}},
         {"at the rate limit, just within 1 g", kQuarter, kRunning, {80, 5, -5}, {8.45f, 1, -2},
          false, {100, 0, 0}, {kJustWithin, 0, 0}},
         {"just past 1 g", kQuarter, kRunning, {85, 5, -5}, {8.45f + 2.4525f, 1, -2}, false,
          {20, 0, 0}, {kJustWithin, 0, 0}},
         {"not a number: held", kQuarter, kRunning, {kNaN, 5, -5}, {kNaNf, 1, -2}, false,
          {20, 0, 0}, {kJustWithin, 0, 0}},
         {"a difference against NaN: held", kQuarter, kRunning, {90, 5, -5}, {7, 1, -2}, false,
          {20, 0, 0}, {kJustWithin, 0, 0}},
         {"below minus the limit: held", kQuarter, kRunning, {64.5, 10, -5}, {4, 1, -2}, false,
          {20, 20, 0}, {kJustWithin, 0, 0}},
         {"a paused spike is idle and takes no hold", kQuarter, kHostPause, {500, 10, -5},
          {40, 1, -2}, true, {}, {}},
         {"after it the difference is past the limit", kQuarter, kRunning, {30, 10, -5},
          {4, 1, -2}, false, {20, 0, 0}, {kJustWithin, 0, 0}},
         {"no player: the holds go back to 0", kQuarter, kNoPlayer, {}, {}, true, {}, {}},
         {"back in, past both against the reset's zero", kQuarter, kRunning, {60, 5, -5},
          {4, 1, -2}, false, {0, 20, -20}, {0, 4, -8}},
     }},
    {"a limit beyond the range of the record's floats still holds",
     R"("rate_limit": 1e41)",
     {
         {"within", kQuarter, kRunning, {10, 0, 0}, {0, 0, 0}, false, {40, 0, 0}, {0, 0, 0}},
         {"a rate whose float is infinite: held", kQuarter, kRunning, {1e300, 0, 0}, {0, 0, 0},
          false, {40, 0, 0}, {0, 0, 0}},
     }},
    {"every stage: unwrapped first, then settled, then limited",
     R"("unwrap_angles": true, "settle_after_gaps": true, "rate_limit": 200,
        "acceleration_limit": 2)",
     {
         {"first frame: settled to 0, the holds take 0", k64th, kRunning, {179, 0, 0},
          {5, 0, 0}, false, {0, 0, 0}, {0, 0, 0}},
         {"a wrap of two degrees, 128 deg/s, within", k64th, kRunning, {-179, 0, 0},
          {5.25f, 0, 0}, false, {128, 0, 0}, {16, 0, 0}},
         {"a wrap of four degrees, 256 deg/s, held", k64th, kRunning, {177, 0, 0},
          {5.75f, 0, 0}, false, {128, 0, 0}, {16, 0, 0}},
         {"orientation fails: 0 is within, the hold takes it", k64th, kOrientationFails,
          {0, 0, 0}, {5.75f, 0, 0}, false, {0, 0, 0}, {0, 0, 0}},
         {"after the gap: settled", k64th, kRunning, {178, 0, 0}, {5.75f, 0, 0}, false,
          {0, 0, 0}, {0, 0, 0}},
     }},
};

void Answer(fake::World& w, const ShapedFrame& f) {
    w.vehicleResult = (f.answer & kNoPlayer) != 0 ? 1 : 0;
    w.engineRunning = (f.answer & kEngineOff) != 0 ? 0 : 1;
    w.pauseState = (f.answer & kHostPause) != 0 ? 1 : 0;
    w.playerOrientationResult = (f.answer & kOrientationFails) != 0 ? 1 : 0;
    w.velocityResult = (f.answer & kVelocityFails) != 0 ? 1 : 0;
    std::memcpy(w.playerOrientation, f.player, sizeof w.playerOrientation);
    std::memcpy(w.velocity, f.velocity, sizeof w.velocity);
}

// The record the frame must send: the angles as the host gave them (zero after a failed query),
// the rates and accelerations of the script, the rest as the plain record has it.
std::string Expected(const ShapedFrame& f, float elapsedSeconds) {
    if (f.idle) return RecordText(WireRecord::Idle());
    const bool noAngles = (f.answer & kOrientationFails) != 0;
    WireRecord r = WireRecord::RunningHead();
    const int angles[3] = {fake::kYawAt, fake::kPitchAt, fake::kRollAt};
    const int rates[3] = {fake::kYawRateAt, fake::kPitchRateAt, fake::kRollRateAt};
    const int wire[3] = {0, 2, 1};  // X, Z, Y
    for (int i = 0; i < 3; ++i) {
        r.F32(angles[i], noAngles ? 0.0f : Radians(f.player[i]));
        r.F32(rates[i], Radians(f.rate[i]));
        r.F32(fake::kAccelerationAt + 4 * i, f.acceleration[wire[i]]);
    }
    r.I32(fake::kElapsedMsAt, static_cast<int32_t>(elapsedSeconds * 1000.0f));
    return RecordText(r);
}

TEST(Shaping, EachStageFrameByFrameInTheRecord) {
    for (const ShapingCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Velocity and surface stay out of the record, so that the script names only what
        // shaping touches.
        fake::StartedComponent env(std::string(R"({"Karvoss": {"heaveswaysurge": true, )") +
                                   c.keys + "}}");
        fake::KeepingLink link(true);
        GetMotionSample() = fake::FreshSample();  // the last case's drive is not this one's
        GetPlatformSettings().velocityFlag = false;
        GetPlatformSettings().surfaceFlag = false;
        env.host.world.surfaceResult = 0;
        float elapsed = 0.0f;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            const ShapedFrame& f = c.frames[i];
            SCOPED_TRACE("frame " + std::to_string(i) + ": " + f.what);
            Answer(env.host.world, f);
            OnFrameUpdate(f.seconds);
            if ((f.answer & (kNoPlayer | kEngineOff)) != 0) {
                if ((f.answer & kNoPlayer) != 0) elapsed = 0.0f;
            } else if (!std::isnan(f.seconds)) {
                elapsed = f.seconds + elapsed;
            }
            ASSERT_EQ(link.Sends(), static_cast<int>(i) + 1);
            EXPECT_EQ(RecordText(link.Sent(static_cast<int>(i))), Expected(f, elapsed));
        }
    }
}

// The window shows the sample, which shaping never touches: its rates stay the plain ones.
TEST(Shaping, TheSampleKeepsThePlainDifferences) {
    fake::StartedComponent env(R"({"Karvoss": {"unwrap_angles": true, "settle_after_gaps": true,
                                               "rate_limit": 10}})");
    fake::KeepingLink link(true);
    Answer(env.host.world, {"", k64th, kRunning, {179, 0, 0}, {1, 0, 0}, false, {}, {}});
    OnFrameUpdate(k64th);
    Answer(env.host.world, {"", k64th, kRunning, {-179, 0, 0}, {1, 0, 0}, false, {}, {}});
    OnFrameUpdate(k64th);
    EXPECT_EQ(GetMotionSample().playerAngularRate[0], -358 * 64.0);
    EXPECT_EQ(GetMotionSample().acceleration[0], 0.0f);
    ASSERT_EQ(link.Sends(), 2);
    // Unwrapped to 128 deg/s, past the limit: held at the first frame's 0, which was settled.
    EXPECT_EQ(static_cast<float>(link.Sent(1).yawRate), 0.0f);
}

// A later start-up without the keys sends the plain differences again, from its first frame.
TEST(Shaping, ALaterStartUpWithoutTheKeysIsPlain) {
    fake::FakeHost host;
    fake::ScratchFolder folder;
    ComponentPath() = folder.Path();
    folder.Write(R"({"Karvoss": {"settle_after_gaps": true}})");
    StartComponent(host.Manager(), host.Proxy());
    {
        fake::KeepingLink link(true);
        Answer(host.world, {"", kQuarter, kRunning, {10, 0, 0}, {1, 0, 0}, false, {}, {}});
        OnFrameUpdate(kQuarter);
        EXPECT_EQ(static_cast<float>(link.Sent(0).yawRate), 0.0f);
    }
    ShutdownComponent();
    folder.Write(R"({"Karvoss": {}})");
    StartComponent(host.Manager(), host.Proxy());
    {
        fake::KeepingLink link(true);
        Answer(host.world, {"", kQuarter, kRunning, {12, 0, 0}, {1, 0, 0}, false, {}, {}});
        OnFrameUpdate(kQuarter);
        EXPECT_EQ(static_cast<float>(link.Sent(0).yawRate), Radians(8.0));
    }
    ShutdownComponent();
}

TEST(Shaping, ShortestTurnIsTheFormulaAtItsEdges) {
    struct Case {
        double degrees, turn;
    };
    const Case cases[] = {
        {0, 0},       {179, 179},   {-179, -179}, {180, -180}, {-180, -180}, {181, -179},
        {359, -1},    {360, 0},     {719, -1},    {-1080, 0},  {540, -180},  {-358, 2},
        {1e-300, 1e-300},
    };
    for (const Case& c : cases) EXPECT_EQ(ShortestTurn(c.degrees), c.turn) << c.degrees;
    EXPECT_TRUE(std::isnan(ShortestTurn(kNaN)));
    EXPECT_TRUE(std::isnan(ShortestTurn(std::numeric_limits<double>::infinity())));
}

}  // namespace
}  // namespace orrindale
