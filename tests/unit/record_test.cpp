// The telemetry record, byte for byte, as BuildRecord fills it from a sample and the settings:
// the idle form, the running form with its angle factor, wire order and flag groups, and the
// integer fields for every float the host might leave in the sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "settings/settings.h"
#include "support/record_bytes.h"
#include "telemetry/frame.h"
#include "telemetry/record.h"
#include "telemetry/sample.h"

namespace orrindale {
namespace {

using fake::RecordText;
using fake::WireRecord;

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// What the record is built from here: every field distinct, the vehicle's angles unlike the
// player's so that sending the wrong ones shows.
MotionSample KnownSample() {
    MotionSample s{};
    s.playerId = ObjectId{1, 101};
    s.vehicleId = ObjectId{2, 202};
    s.position[0] = 5000.0;
    s.position[1] = 6000.0;
    s.position[2] = 7000.0;
    s.worldPosition[0] = 1.5;
    s.worldPosition[1] = -2.25;
    s.worldPosition[2] = 1000000.125;  // rounds to 1000000.125f exactly
    const double vehicle[3] = {90.0, 45.0, -30.0};
    const double player[3] = {27.0, -3.5, 10.25};
    const double vehicleRate[3] = {400.0, 500.0, 600.0};
    const double playerRate[3] = {12.5, -80.0, 0.75};
    for (int i = 0; i < 3; ++i) {
        s.vehicleOrientation[i] = vehicle[i];
        s.playerOrientation[i] = player[i];
        s.vehicleAngularRate[i] = vehicleRate[i];
        s.playerAngularRate[i] = playerRate[i];
    }
    s.velocity[0] = 4.0f;
    s.velocity[1] = 5.0f;
    s.velocity[2] = 6.0f;
    s.acceleration[0] = 1.0f;
    s.acceleration[1] = 2.0f;
    s.acceleration[2] = 3.0f;
    s.engineOn = 1;
    s.engineRpm = 799.9f;
    std::strcpy(s.surfaceMaterialLeft, "zorva_Gravel");
    std::strcpy(s.surfaceMaterialRight, "zorva_Grass");
    s.surfaceLeft = SurfaceGravel;
    s.surfaceRight = SurfaceVegetation;
    s.elapsedTime = 1.2345f;
    s.paused = 0;
    return s;
}

PlatformSettings Flags(bool surface, bool velocity, bool hss) {
    PlatformSettings settings;
    settings.connected = true;
    settings.surfaceFlag = surface;
    settings.velocityFlag = velocity;
    settings.hssFlag = hss;
    return settings;
}

TelemetryRecord Build(const MotionSample& sample, const PlatformSettings& settings) {
    TelemetryRecord record;
    std::memset(&record, 0, sizeof record);
    BuildRecord(sample, settings, record);
    return record;
}

// The player's angles and rates of KnownSample, each the single-precision rounding of
// degrees x 0.01745329238474369049072265625, worked out apart from the code.
WireRecord KnownAngles(WireRecord r) {
    return r.F32(fake::kYawAt, 0.4712388813495636f)
        .F32(fake::kPitchAt, -0.06108652427792549f)
        .F32(fake::kRollAt, 0.1788962483406067f)
        .F32(fake::kYawRateAt, 0.21816615760326385f)
        .F32(fake::kPitchRateAt, -1.3962633609771729f)
        .F32(fake::kRollRateAt, 0.013089969754219055f);
}

// The running record of KnownSample with every group left out.
WireRecord KnownBase() {
    return KnownAngles(WireRecord::RunningHead())
        .U32(fake::kRpmAt, 799)
        .F32(fake::kWorldPositionAt + 0, 1.5f)
        .F32(fake::kWorldPositionAt + 4, -2.25f)
        .F32(fake::kWorldPositionAt + 8, 1000000.125f)
        .I32(fake::kElapsedMsAt, 1234);
}

TEST(Record, IdleRecordIsExactWhateverTheSampleHolds) {
    const uint8_t idle[153] = {0x99, 0x02, 0x00, 0x00, 0x00, 0x01};  // the rest zero
    struct Case {
        const char* name;
        int32_t paused;
        int32_t engineOn;
    };
    const Case cases[] = {
        {"paused, engine on", 1, 1},
        {"engine off", 0, 0},
        {"paused, engine off", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MotionSample sample = KnownSample();
        sample.paused = c.paused;
        sample.engineOn = c.engineOn;
        EXPECT_EQ(RecordText(Build(sample, Flags(true, true, true))), RecordText(idle));
    }
    EXPECT_EQ(RecordText(WireRecord::Idle()), RecordText(idle));
}

TEST(Record, RunningRecordSendsThePlayerInRadiansAndTheGroupsInXZYOrder) {
    const WireRecord expected = KnownBase()
                                    .F32(fake::kAccelerationAt + 0, 1.0f)
                                    .F32(fake::kAccelerationAt + 4, 3.0f)
                                    .F32(fake::kAccelerationAt + 8, 2.0f)
                                    .F32(fake::kVelocityAt + 0, 4.0f)
                                    .F32(fake::kVelocityAt + 4, 6.0f)
                                    .F32(fake::kVelocityAt + 8, 5.0f)
                                    .I8(fake::kSurfaceAt + 0, SurfaceGravel)
                                    .I8(fake::kSurfaceAt + 1, SurfaceGravel);
    const TelemetryRecord record = Build(KnownSample(), Flags(true, true, true));
    EXPECT_EQ(RecordText(record), RecordText(expected));

    // The factor is pi/180 in single precision: the nearest double to pi/180 gives a yaw one
    // unit in the last place higher.
    const float yaw = record.yaw;  // by value: the field is packed
    EXPECT_EQ(yaw, 0.4712388813495636f);
    EXPECT_NE(yaw, static_cast<float>(27.0 * 3.14159265358979323846 / 180.0));
}

TEST(Record, ClearedFlagsSendZerosUnderTheSameMask) {
    const WireRecord hss = WireRecord()
                               .F32(fake::kAccelerationAt + 0, 1.0f)
                               .F32(fake::kAccelerationAt + 4, 3.0f)
                               .F32(fake::kAccelerationAt + 8, 2.0f);
    const WireRecord velocity = WireRecord()
                                    .F32(fake::kVelocityAt + 0, 4.0f)
                                    .F32(fake::kVelocityAt + 4, 6.0f)
                                    .F32(fake::kVelocityAt + 8, 5.0f);
    const WireRecord surface =
        WireRecord().I8(fake::kSurfaceAt, SurfaceGravel).I8(fake::kSurfaceAt + 1, SurfaceGravel);
    for (int bits = 0; bits < 8; ++bits) {
        const bool s = (bits & 1) != 0;
        const bool v = (bits & 2) != 0;
        const bool h = (bits & 4) != 0;
        SCOPED_TRACE(std::string("surface ") + (s ? "on" : "off") + ", velocity " +
                     (v ? "on" : "off") + ", heaveswaysurge " + (h ? "on" : "off"));
        WireRecord expected = KnownBase();
        // The groups occupy disjoint bytes, so each adds by OR.
        for (int i = 0; i < fake::kRecordBytes; ++i) {
            if (h) expected.bytes[i] |= hss.bytes[i];
            if (v) expected.bytes[i] |= velocity.bytes[i];
            if (s) expected.bytes[i] |= surface.bytes[i];
        }
        EXPECT_EQ(RecordText(Build(KnownSample(), Flags(s, v, h))), RecordText(expected));
    }
}

TEST(Record, BothSurfaceBytesCarryTheLeftClass) {
    for (int8_t left = 0; left <= 4; ++left) {
        MotionSample sample = KnownSample();
        sample.surfaceLeft = left;
        sample.surfaceRight = static_cast<int8_t>(4 - left);
        const WireRecord expected =
            KnownBase().I8(fake::kSurfaceAt, left).I8(fake::kSurfaceAt + 1, left);
        EXPECT_EQ(RecordText(Build(sample, Flags(true, false, false))), RecordText(expected))
            << "left class " << int{left};
    }
}

// The engine speed is truncated to a signed 64-bit integer whose low 32 bits go out; NaN is 0
// and values beyond the 64-bit range take its nearest end (so +inf sends 0xffffffff, the low
// half of INT64_MAX, and -inf sends 0, the low half of INT64_MIN).
TEST(Record, EngineRpmIsDefinedForEveryFloat) {
    struct Case {
        float rpm;
        uint32_t sent;
    };
    const Case cases[] = {
        {799.9f, 799u},
        {0.0f, 0u},
        {-0.0f, 0u},
        {0.99f, 0u},
        {-1.5f, 0xFFFFFFFFu},        // -1 truncated toward zero, as two's complement
        {4294967040.0f, 4294967040u},  // the largest float below 2^32 fits whole
        {4294967296.0f, 0u},         // 2^32: its low 32 bits
        {5e9f, 705032704u},          // 5000000000 - 2^32
        {9223371487098961920.0f, 0u},  // the largest float below 2^63: 0x7fffff8000000000
        {9223372036854775808.0f, 0xFFFFFFFFu},  // 2^63 itself is beyond the range
        {1e19f, 0xFFFFFFFFu},
        {-1e19f, 0u},
        {std::numeric_limits<float>::max(), 0xFFFFFFFFu},
        {kInf, 0xFFFFFFFFu},
        {-kInf, 0u},
        {kNaN, 0u},
        {-kNaN, 0u},
    };
    for (const Case& c : cases) {
        MotionSample sample = KnownSample();
        sample.engineRpm = c.rpm;
        EXPECT_EQ(RecordText(Build(sample, Flags(false, false, false))),
                  RecordText(KnownBase().U32(fake::kRpmAt, c.sent)))
            << "engineRpm " << c.rpm;
    }
}

// elapsedTime x 1000 in single precision, truncated to int32: NaN is 0, and beyond the range the
// nearest end, so that about 24.8 days of engine time hold at 2147483647 instead of wrapping.
TEST(Record, ElapsedMillisecondsAreDefinedForEveryFloat) {
    struct Case {
        float seconds;
        int32_t sent;
    };
    const Case cases[] = {
        {1.2345f, 1234},           // the float product 1234.5 truncated
        {0.0f, 0},
        {0.0009f, 0},
        {-0.0015f, -1},            // toward zero
        {2147483.5f, 2147483520},  // the largest product below 2^31
        {2147483.75f, 2147483647},  // the product rounds to 2^31
        {2147484.0f, 2147483647},
        {3e9f, 2147483647},
        {std::numeric_limits<float>::max(), 2147483647},
        {kInf, 2147483647},
        {-2147483.5f, -2147483520},
        {-2147484.0f, std::numeric_limits<int32_t>::min()},
        {-kInf, std::numeric_limits<int32_t>::min()},
        {kNaN, 0},
    };
    for (const Case& c : cases) {
        MotionSample sample = KnownSample();
        sample.elapsedTime = c.seconds;
        EXPECT_EQ(RecordText(Build(sample, Flags(false, false, false))),
                  RecordText(KnownBase().I32(fake::kElapsedMsAt, c.sent)))
            << "elapsedTime " << c.seconds;
    }
}

}  // namespace
}  // namespace orrindale
