// Shaping, frame by frame, as the record carries it: each stage alone (unwrapped angles, settled
// gaps, the limits' holds), all of them together, and the keys off, which leave the plain
// differences. Each script is what the host answers frame after frame from a start-up on, and
// what the record must then carry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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
#include "telemetry/convert.h"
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
constexpr float kInf = std::numeric_limits<float>::infinity();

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
// 1 g as the limit holds it, the largest float not above 9.80665 m/s^2, and a velocity whose
// step over a quarter second from 0 is exactly that acceleration.
const float kOneG = std::nextafter(static_cast<float>(kStandardGravity), 0.0f);
const float kOneGStep = kOneG * kQuarter;
// A turn just short of 25 degrees: over a quarter second just below 100 deg/s.
const double kJustShort = std::nextafter(25.0, 0.0);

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
    {"the limits' edges: a value at a limit, and one just below it, are within",
     R"("rate_limit": 100, "acceleration_limit": 1)",
     {
         {"first frame, at rest", kQuarter, kRunning, {0, 0, 0}, {0, 0, 0}, false, {0, 0, 0},
          {0, 0, 0}},
         // Each beside a value past the other limit, so that the frame takes the stages one by
         // one.
         {"exactly 1 g as the limit holds it; pitch 120 deg/s, held", kQuarter, kRunning,
          {0, 30, 0}, {kOneGStep, 0, 0}, false, {0, 0, 0}, {kOneG, 0, 0}},
         {"just below 100 deg/s; 20 m/s^2, held", kQuarter, kRunning, {kJustShort, 30, 0},
          {kOneGStep + 5.0f, 0, 0}, false, {kJustShort * 4, 0, 0}, {kOneG, 0, 0}},
     }},
    {"a limit beyond the range of the record's floats still holds",
     R"("rate_limit": 1e41)",
     {
         {"within", kQuarter, kRunning, {10, 0, 0}, {0, 0, 0}, false, {40, 0, 0}, {0, 0, 0}},
         {"a rate whose float is infinite: held", kQuarter, kRunning, {1e300, 0, 0}, {0, 0, 0},
          false, {40, 0, 0}, {0, 0, 0}},
     }},
    {"a limit below the smallest normal float still holds what passes it",
     R"("rate_limit": 1.1e-37)",
     {
         {"0 is within", k64th, kRunning, {0, 0, 0}, {0, 0, 0}, false, {0, 0, 0}, {0, 0, 0}},
         {"just past the limit: held at 0", k64th, kRunning, {1.1e-37 * (1 + 1e-9) / 64, 0, 0},
          {0, 0, 0}, false, {0, 0, 0}, {0, 0, 0}},
     }},
    {"an infinite frame time: the sign of a zero rate is the unwrapped one's",
     R"("unwrap_angles": true)",
     {
         {"yaw 40", k64th, kRunning, {40, 0, 0}, {0, 0, 0}, false, {40 * 64.0, 0, 0}, {0, 0, 0}},
         {"half a turn over an infinite frame: -180/inf is -0", kInf, kRunning, {220, 0, 0},
          {0, 0, 0}, false, {-0.0, 0, 0}, {0, 0, 0}},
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
    r.I32(fake::kElapsedMsAt, TruncateSaturated<int32_t>(elapsedSeconds * 1000.0f));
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

// The gaps a start-up without shaping met are not carried into a later start-up that settles
// them: its second frame is fresh.
TEST(Shaping, GapsBeforeAStartUpAreNotCarriedIntoIt) {
    fake::FakeHost host;
    fake::ScratchFolder folder;
    ComponentPath() = folder.Path();
    folder.Write(R"({"Karvoss": {}})");
    StartComponent(host.Manager(), host.Proxy());
    {
        fake::KeepingLink link(true);
        Answer(host.world, {"", kQuarter, kRunning, {10, 0, 0}, {1, 0, 0}, false, {}, {}});
        OnFrameUpdate(kQuarter);
        Answer(host.world, {"", kQuarter, kOrientationFails | kVelocityFails, {}, {}, false, {}, {}});
        OnFrameUpdate(kQuarter);
    }
    ShutdownComponent();
    folder.Write(R"({"Karvoss": {"heaveswaysurge": true, "settle_after_gaps": true}})");
    StartComponent(host.Manager(), host.Proxy());
    {
        fake::KeepingLink link(true);
        Answer(host.world, {"", kQuarter, kRunning, {20, 0, 0}, {3, 0, 0}, false, {}, {}});
        OnFrameUpdate(kQuarter);
        Answer(host.world, {"", kQuarter, kRunning, {22, 0, 0}, {4, 0, 0}, false, {}, {}});
        OnFrameUpdate(kQuarter);
        ASSERT_EQ(link.Sends(), 2);
        EXPECT_EQ(static_cast<float>(link.Sent(0).yawRate), 0.0f);  // the start-up's own gap
        EXPECT_EQ(static_cast<float>(link.Sent(1).yawRate), Radians(8.0));
        EXPECT_EQ(static_cast<float>(link.Sent(1).acceleration[0]), 4.0f);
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


// The stages written out plainly, value by value, from their rules: what every running record
// must carry whatever way the frame finds it. Held values are what the record sent.
struct StagesModel {
    bool unwrap = false, settle = false;
    double rateLimit = 0.0, accelerationLimit = 0.0;  // 0: none; g for the acceleration
    bool velocityTakenBefore = false, orientationTakenBefore = false;
    float heldRate[3] = {}, heldAcceleration[3] = {};

    // One frame: what the host answered, the sample before and after it; the rates and
    // accelerations of its record when that is a running one.
    void Frame(unsigned answer, float seconds, const MotionSample& before, const MotionSample& after,
               float (&rates)[3], float (&accelerations)[3]) {
        const bool running = (answer & (kNoPlayer | kEngineOff)) == 0;
        if ((answer & kNoPlayer) != 0) {
            for (int i = 0; i < 3; ++i) heldRate[i] = heldAcceleration[i] = 0.0f;
        }
        const bool velocityTaken = running && (answer & kVelocityFails) == 0;
        const bool orientationTaken = running && (answer & kOrientationFails) == 0;
        const bool velocityFresh = velocityTaken && velocityTakenBefore;
        const bool orientationFresh = orientationTaken && orientationTakenBefore;
        velocityTakenBefore = velocityTaken;
        orientationTakenBefore = orientationTaken;
        if (after.paused != 0 || after.engineOn == 0) return;  // idle: no stage, no hold
        const double t = static_cast<double>(seconds);
        for (int i = 0; i < 3; ++i) {
            double rate = after.playerAngularRate[i];
            if (unwrap && orientationTaken) {
                const double d = after.playerOrientation[i] - before.playerOrientation[i];
                rate = (d - 360.0 * std::floor((d + 180.0) / 360.0)) / t;
            }
            if (settle && !orientationFresh) rate = 0.0;
            rates[i] = static_cast<float>(rate * kK);
            if (rateLimit > 0.0) {
                if (std::fabs(rate) <= rateLimit) {
                    heldRate[i] = rates[i];
                } else {
                    rates[i] = heldRate[i];
                }
            }
        }
        const int wire[3] = {0, 2, 1};  // the record's X, Z, Y
        for (int i = 0; i < 3; ++i) {
            float a = after.acceleration[wire[i]];
            if (settle && !velocityFresh) a = 0.0f;
            if (accelerationLimit > 0.0) {
                if (std::fabs(static_cast<double>(a)) <= accelerationLimit * 9.80665) {
                    heldAcceleration[i] = a;
                } else {
                    a = heldAcceleration[i];
                }
            }
            accelerations[i] = a;
        }
    }
};

template <typename T>
uint32_t Bits(T value) {
    float f = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Thousands of frames of awkward values, each record checked bit for bit against the model:
// the frames that no stage changes are found by a quicker test than the stages, and it must
// never let through a frame that the stages would change.
TEST(Shaping, EveryRunningRecordIsWhatTheStagesMake) {
    const double kRateLimits[] = {0.0, 1e-320, 1.1e-37, 1e-3, 1.0, 100.0, 1000.0, 1e30, 1e41, 1e300};
    const double kAccelerationLimits[] = {0.0, 1e-40, 0.01, 1.0, 2.0, 1e30, 1e300};
    const float kSeconds[] = {1e-6f, 1.0f / 1000.0f, 1.0f / 60.0f, 0.25f, 1.0f, 3e38f, kInf, 0.0f,
                              kNaNf};
    const double kAngles[] = {0.0, -0.0, 1e-300, 0.5, 178.0, 178.9, 179.0, 179.5, 180.0,
                              -180.0, 181.0, 359.0, 360.0, 540.0, 719.0, -1080.0, 1e300,
                              -1e300, kNaN};
    const float kVelocities[] = {0.0f, -0.0f, 0.001f, 0.1f, 1.0f, 5.0f, 100.0f, 1e30f, kNaNf};
    uint64_t state = 0x9e3779b97f4a7c15ull;  // a fixed seed: the same drives every run
    auto next = [&state](uint64_t n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::size_t>(state % n);
    };
    long checked = 0;
    for (int drive = 0; drive < 60; ++drive) {
        StagesModel model;
        model.unwrap = next(2) != 0;
        model.settle = next(2) != 0;
        model.rateLimit = kRateLimits[next(std::size(kRateLimits))];
        model.accelerationLimit = kAccelerationLimits[next(std::size(kAccelerationLimits))];
        std::string keys = std::string(R"({"Karvoss": {"heaveswaysurge": true, "unwrap_angles": )") +
                           (model.unwrap ? "true" : "false") + R"(, "settle_after_gaps": )" +
                           (model.settle ? "true" : "false");
        char number[64];
        if (model.rateLimit > 0.0) {
            std::snprintf(number, sizeof number, ", \"rate_limit\": %.17g", model.rateLimit);
            keys += number;
        }
        if (model.accelerationLimit > 0.0) {
            std::snprintf(number, sizeof number, ", \"acceleration_limit\": %.17g",
                          model.accelerationLimit);
            keys += number;
        }
        SCOPED_TRACE(keys);
        fake::StartedComponent env(keys + "}}");
        ASSERT_EQ(GetPlatformSettings().shaping.rateLimit, model.rateLimit);
        fake::KeepingLink link(true);
        GetMotionSample() = fake::FreshSample();
        double angles[3] = {0.0, 0.0, 0.0};
        float velocity[3] = {0.0f, 0.0f, 0.0f};
        for (int frame = 0; frame < 200; ++frame) {
            // Mostly small steps, now and then a value from the awkward lists.
            for (int i = 0; i < 3; ++i) {
                angles[i] = next(4) == 0 ? kAngles[next(std::size(kAngles))]
                                         : angles[i] + static_cast<double>(next(7)) - 3.0;
                velocity[i] = next(4) == 0 ? kVelocities[next(std::size(kVelocities))]
                                           : velocity[i] + static_cast<float>(next(5)) * 0.25f;
            }
            const unsigned kAnswers[] = {kRunning, kRunning, kRunning, kRunning, kNoPlayer,
                                         kEngineOff, kHostPause, kOrientationFails, kVelocityFails};
            const unsigned answer = kAnswers[next(std::size(kAnswers))];
            const float seconds = next(3) == 0 ? kSeconds[next(std::size(kSeconds))] : 1.0f / 60.0f;
            ShapedFrame f{"", seconds, answer, {angles[0], angles[1], angles[2]},
                          {velocity[0], velocity[1], velocity[2]}, false, {}, {}};
            Answer(env.host.world, f);
            const MotionSample before = GetMotionSample();
            OnFrameUpdate(seconds);
            const MotionSample& after = GetMotionSample();
            float rates[3], accelerations[3];
            model.Frame(answer, seconds, before, after, rates, accelerations);
            const TelemetryRecord& sent = link.Sent(link.Sends() - 1);
            if (sent.state != 0) continue;
            ++checked;
            const float sentRates[3] = {sent.yawRate, sent.pitchRate, sent.rollRate};
            for (int i = 0; i < 3; ++i) {
                ASSERT_EQ(Bits(sentRates[i]), Bits(rates[i])) << "rate " << i << " at frame " << frame;
                ASSERT_EQ(Bits(sent.acceleration[i]), Bits(accelerations[i]))
                    << "acceleration " << i << " at frame " << frame;
            }
        }
        GetMotionSample() = fake::FreshSample();
    }
    EXPECT_GT(checked, 3000);  // the drives were mostly running
}

}  // namespace
}  // namespace orrindale
