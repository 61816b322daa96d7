// The per-frame operation: sampling unless in dummy mode, one record per frame while connected,
// nothing through a missing interface, and no heap allocation in steady state.
//
// Frame.* send into a link assembled in the test (support/keeping_link.h), which keeps each record;
// FrameInRegistry.* drive the stand-in library found through the registry (one at a time, see
// tests/CMakeLists.txt), and compare what reached it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "component/component.h"
#include "motion/link.h"
#include "plugin/component_path.h"
#include "plugin/registry.h"
#include "settings/settings.h"
#include "support/alloc_counter.h"
#include "support/drive.h"
#include "support/environment.h"
#include "support/fake_host.h"
#include "support/keeping_link.h"
#include "support/record_bytes.h"
#include "support/sample_text.h"
#include "support/started_component.h"
#include "telemetry/frame.h"
#include "telemetry/sample.h"

namespace orrindale {
namespace {

using Lines = std::vector<std::string>;
using fake::DriveA;
using fake::KeepingLink;
using fake::RecordText;
using fake::WireRecord;

// pi/180 in single precision, as the platform takes its angles.
constexpr double kK = 0.01745329238474369049072265625;
// The product is formed in double and rounded once to float. Comparisons are made on whole
// records, so a different rounding path here could differ in the last bit.
float Radians(double degrees) { return static_cast<float>(degrees * kK); }

// The record of DriveA's frame over a quarter second, from a fresh sample.
WireRecord DriveRecord() {
    // Rates and accelerations are differences from an all-zero sample divided by 0.25 s: yaw 27 /
    // 0.25 gives 108 degrees per second, velocity 3 / 0.25 gives 12. Velocity and acceleration
    // stand in the order X, Z, Y, while the world position keeps X, Y, Z. A test that starts from
    // a sample with earlier values in it cannot use this record unchanged.
    return WireRecord::RunningHead()
        .U32(fake::kRpmAt, 2500)
        .F32(fake::kYawAt, Radians(27.0))
        .F32(fake::kPitchAt, Radians(4.0))
        .F32(fake::kRollAt, Radians(-2.0))
        .F32(fake::kYawRateAt, Radians(108.0))
        .F32(fake::kPitchRateAt, Radians(16.0))
        .F32(fake::kRollRateAt, Radians(-8.0))
        .F32(fake::kAccelerationAt + 0, 12.0f)
        .F32(fake::kAccelerationAt + 4, 3.0f)
        .F32(fake::kAccelerationAt + 8, -6.0f)
        .F32(fake::kVelocityAt + 0, 3.0f)
        .F32(fake::kVelocityAt + 4, 0.75f)
        .F32(fake::kVelocityAt + 8, -1.5f)
        .I8(fake::kSurfaceAt, 4)
        .I8(fake::kSurfaceAt + 1, 4)
        .F32(fake::kWorldPositionAt + 0, 1.0f)
        .F32(fake::kWorldPositionAt + 4, 2.0f)
        .F32(fake::kWorldPositionAt + 8, 3.0f)
        .I32(fake::kElapsedMsAt, 250);
}

const std::string kIdle = RecordText(WireRecord::Idle());

TEST(Frame, NotConnectedSamplesEveryFrameAndSendsNothing) {
    fake::StartedComponent env;
    KeepingLink link(false);
    DriveA(env.host.world);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(OnFrameUpdate(0.25f), 0);
    // A sampled frame makes 11 host queries when the player sits in a vehicle with the engine
    // running, so a query added to or taken from the sampler changes this number here and in the
    // tests below.
    EXPECT_EQ(env.host.queries.size(), 3u * 11u);
    EXPECT_EQ(GetMotionSample().elapsedTime, 0.75f);
    EXPECT_EQ(GetMotionSample().engineOn, 1);
    EXPECT_EQ(link.Sends(), 0);
    EXPECT_EQ(link.ForeignSends(), 0);
}

TEST(Frame, RunningFrameSendsThePlayersAnglesAndAFailedPlayerQueryZeroesAllSix) {
    for (bool playerFails : {false, true}) {
        SCOPED_TRACE(playerFails ? "player orientation fails" : "player orientation succeeds");
        fake::StartedComponent env;
        KeepingLink link(true);
        MotionSample& sample = GetMotionSample();
        // The sample outlives each pass of the loop. With the first pass's velocity still in it,
        // the second would compute an acceleration of (3 - 3) / 0.25 = 0 where DriveRecord expects
        // 12.
        sample = fake::FreshSample();
        DriveA(env.host.world);
        env.host.world.playerOrientationResult = playerFails ? 1 : 0;
        OnFrameUpdate(0.25f);
        WireRecord expected = DriveRecord();
        if (playerFails) {
            for (int at : {fake::kYawAt, fake::kPitchAt, fake::kRollAt, fake::kYawRateAt,
                           fake::kPitchRateAt, fake::kRollRateAt}) {
                // This overwrites values DriveRecord has already set; the rest of the record,
                // velocity and surface included, must still arrive as in a good frame.
                expected.F32(at, 0.0f);
            }
        }
        EXPECT_EQ(link.Texts(), Lines{RecordText(expected)});
        // The vehicle's own angles were there to be sent, and were not.
        EXPECT_EQ(sample.vehicleOrientation[0], 90.0);
        // The vehicle's rate is derived like the player's: 90 / 0.25 = 360.
        EXPECT_EQ(sample.vehicleAngularRate[0], 360.0);
    }
}

TEST(Frame, EngineRunningWhileTheHostPausesSendsIdleFromAFreshSample) {
    fake::StartedComponent env;
    KeepingLink link(true);
    DriveA(env.host.world);
    env.host.world.pauseState = 1;
    OnFrameUpdate(0.25f);
    OnFrameUpdate(0.25f);
    // A paused frame still sends one record, so two frames give two idle records rather than
    // silence.
    EXPECT_EQ(link.Texts(), (Lines{kIdle, kIdle}));
    const MotionSample& sample = GetMotionSample();
    EXPECT_EQ(sample.engineOn, 1);
    EXPECT_EQ(sample.velocity[0], 3.0f);
    // Sampling goes on during the pause: two frames of 0.25 s add up to 0.5, which is why the
    // first frame after it reports 750 ms and not 250.
    EXPECT_EQ(sample.elapsedTime, 0.5f);

    env.host.world.pauseState = 0;
    OnFrameUpdate(0.25f);
    ASSERT_EQ(link.Sends(), 3);
    EXPECT_EQ(static_cast<int>(link.Sent(2).state), 0);  // packed fields: read by value
    EXPECT_EQ(static_cast<int32_t>(link.Sent(2).elapsedMs), 750);
}

TEST(Frame, NaNFrameTimeSendsIdleAndLeavesTheElapsedTime) {
    fake::StartedComponent env;
    KeepingLink link(true);
    DriveA(env.host.world);
    OnFrameUpdate(0.25f);
    OnFrameUpdate(std::numeric_limits<float>::quiet_NaN());
    OnFrameUpdate(0.5f);
    // The first and third frames see the same world, so the differences are zero: (27 - 27) / 0.5.
    // Had the NaN frame cleared the stored angles, the yaw rate would be 27 / 0.5 = 54. The
    // elapsed time is 0.25 + 0.5 s, with nothing added in between.
    const WireRecord third = DriveRecord()
                                 .F32(fake::kYawRateAt, 0.0f)
                                 .F32(fake::kPitchRateAt, 0.0f)
                                 .F32(fake::kRollRateAt, 0.0f)
                                 .F32(fake::kAccelerationAt + 0, 0.0f)
                                 .F32(fake::kAccelerationAt + 4, 0.0f)
                                 .F32(fake::kAccelerationAt + 8, 0.0f)
                                 .I32(fake::kElapsedMsAt, 750);
    EXPECT_EQ(link.Texts(), (Lines{RecordText(DriveRecord()), kIdle, RecordText(third)}));
}

TEST(Frame, ConnectedRunningFrameAllocatesNothingInSteadyState) {
    // The counter sees an allocation at all.
    std::size_t control = 0;
    {
        fake::AllocationCount count;
        // The volatile pointer keeps the compiler from removing the new and delete pair, which the
        // language otherwise allows and which would leave the control count at 0.
        int* volatile p = new int(7);
        delete p;
        control = count.Count();
    }
    ASSERT_EQ(control, 1u);

    fake::StartedComponent env;
    KeepingLink link(true);
    env.host.journal = false;  // only the component's allocations are counted
    DriveA(env.host.world);
    // These frames run before counting starts, so that one-time allocations on the first frames
    // are not held against the steady state.
    for (int i = 0; i < 3; ++i) OnFrameUpdate(1.0f / 60.0f);
    std::size_t allocations = 0;
    {
        fake::AllocationCount count;
        for (int i = 0; i < 100; ++i) {
            env.host.world.velocity[0] = static_cast<float>(i);
            OnFrameUpdate(1.0f / 60.0f);
        }
        // The count is read while the counter is still in scope and checked after it has gone, so
        // that allocations made by the test macros do not enter it.
        allocations = count.Count();
    }
    EXPECT_EQ(allocations, 0u);
    ASSERT_EQ(link.Sends(), 103);
    EXPECT_EQ(static_cast<int>(link.Sent(102).state), 0);  // running frames, not idle ones
    EXPECT_EQ(static_cast<uint32_t>(link.Sent(102).contentMask), 0x6036u);
    // With the journal off the host lists no queries, so the empty list proves nothing about
    // sampling by itself; the call counter on the next line does, with 11 calls for each of the 3
    // + 100 frames.
    EXPECT_EQ(env.host.queries, Lines{});
    EXPECT_GE(env.host.calls, 103 * 11);  // every frame asked the host
}

// Before start-up and after shutdown the registry holds no interface pointer: the frame calls
// through none of them, resets the sample as for a frame without a player, and sends nothing.
TEST(Frame, BeforeStartUpAndAfterShutdownCallsNothingAndSendsNothing) {
    // The interface pointers belong to the whole process, so a component started earlier by
    // another test would break the starting condition.
    ASSERT_EQ(Pellix::Instance().MissionAPI, nullptr) << "needs a process of its own, as under CTest";
    fake::FakeHost host;
    fake::ScratchFolder folder;
    ComponentPath() = folder.Path();
    DriveA(host.world);
    MotionSample& sample = GetMotionSample();
    // The sample is filled with leftovers first, because on an already fresh one a reset could not
    // be told from no reset at all.
    sample.engineOn = 1;
    sample.paused = 0;
    sample.elapsedTime = 9.0f;
    sample.velocity[0] = 5.0f;
    sample.playerAngularRate[0] = 11.0;
    EXPECT_EQ(OnFrameUpdate(0.25f), 0);
    MotionSample expected = fake::FreshSample();
    // The reset clears engine state, elapsed time and velocity but leaves the angular rates as
    // they were, so the 11 survives.
    expected.playerAngularRate[0] = 11.0;
    EXPECT_EQ(fake::SampleText(sample), fake::SampleText(expected));
    EXPECT_EQ(host.queries, Lines{});

    StartComponent(host.Manager(), host.Proxy());
    OnFrameUpdate(0.25f);
    EXPECT_EQ(host.queries.size(), 11u);
    EXPECT_EQ(sample.engineOn, 1);
    ShutdownComponent();

    host.queries.clear();
    host.logLines.clear();
    OnFrameUpdate(0.25f);
    OnFrameUpdate(0.25f);
    EXPECT_EQ(host.queries, Lines{});
    EXPECT_EQ(host.logLines, Lines{});
    // The one frame between start-up and shutdown worked from a reset sample, giving 27 / 0.25 =
    // 108 and 90 / 0.25 = 360. The frames after shutdown clear the angles but keep these rates and
    // the surface fields, so they are expected beside otherwise fresh values.
    expected.playerAngularRate[0] = 108.0;
    expected.vehicleAngularRate[0] = 360.0;
    expected.vehicleAngularRate[1] = -40.0;
    expected.vehicleAngularRate[2] = 20.0;
    expected.playerAngularRate[1] = 16.0;
    expected.playerAngularRate[2] = -8.0;
    std::strcpy(expected.surfaceMaterialLeft, "zorva_Gravel");
    expected.surfaceLeft = SurfaceGravel;
    expected.surfaceRight = SurfaceHard;
    EXPECT_EQ(fake::SampleText(sample), fake::SampleText(expected));
}

// Dummy mode is never cleared, so this case has a process of its own.
TEST(Frame, DummyModeWithAConnectedPlatformSendsIdleEveryFrameAndNeverSamples) {
    fake::StartedComponent env("", {"WorldAPI"});
    // Without dummy mode the frames below would sample and send running records, so the test stops
    // here if start-up did not enter it.
    ASSERT_EQ(DummyMode(), 1);
    KeepingLink link(true);
    DriveA(env.host.world);
    for (int i = 0; i < 3; ++i) OnFrameUpdate(0.25f);
    EXPECT_EQ(link.Texts(), (Lines{kIdle, kIdle, kIdle}));
    EXPECT_EQ(env.host.queries, Lines{});
    EXPECT_EQ(fake::SampleText(GetMotionSample()), fake::SampleText(fake::FreshSample()));
}

// ---- A scripted drive through the stand-in library ---------------------------------------

// What the host reports in one frame.
struct Step {
    const char* what;
    float seconds;
    int32_t hostPause;
    bool inVehicle;
    bool engine;
    float velocity[3];
    // Given to the host but not read by Expect: the record carries the player's angles, and a
    // mix-up of the two would show as a mismatch. The same holds for position beside world.
    double vehicle[3];
    double player[3];
    float rpm;
    double position[3];
    double world[3];
    const char* material;  // null: the material query answers 0
    int8_t materialClass;
};

// The sample as far as the record needs it, kept by the rules of the sampler.
struct Model {
    // Velocity and the player's angles double as the previous frame's values, from which the next
    // acceleration and rates are taken.
    float velocity[3] = {};
    float acceleration[3] = {};
    double player[3] = {};
    double playerRate[3] = {};
    double world[3] = {};
    float rpm = 0.0f;
    float elapsed = 0.0f;
    int8_t surface = 0;
};

// One frame of the sampler and the record it leads to, by the rules alone.
std::string Expect(Model& m, const Step& s) {
    // A frame shorter than a microsecond counts as paused even when the host reports no pause, as
    // in the script's zero-length frame.
    const bool paused = s.hostPause != 0 || static_cast<double>(s.seconds) < 1e-6;
    if (!s.inVehicle) {
        const Model kept = m;
        // Everything but the rates and the surface starts from zero again. Getting back in at a
        // yaw of 24.5 therefore gives a rate of about 24.5 * 60 = 1470 degrees per second, and the
        // elapsed time restarts at 16 ms.
        m = Model{};
        for (int i = 0; i < 3; ++i) m.playerRate[i] = kept.playerRate[i];
        m.surface = kept.surface;
        return RecordText(WireRecord::Idle());
    }
    // The model stays untouched while the engine is off, so the next running frame is compared
    // with the last one before the stop: yaw goes from 22.5 to 24.0 in 0.03125 s, a rate of 48.
    if (!s.engine) return RecordText(WireRecord::Idle());
    const float t = s.seconds;
    m.elapsed = t + m.elapsed;
    for (int i = 0; i < 3; ++i) {
        // The difference must be taken before the stored value is replaced. In the zero-length
        // frame the division gives NaN or infinity, but that frame sends idle, and the next one
        // computes from the stored velocity and angles, which are still finite.
        m.acceleration[i] = (s.velocity[i] - m.velocity[i]) / t;
        m.velocity[i] = s.velocity[i];
        m.playerRate[i] = (s.player[i] - m.player[i]) / static_cast<double>(t);
        m.player[i] = s.player[i];
        m.world[i] = s.world[i];
    }
    m.rpm = s.rpm;
    // Without an answer the last class stays, so the frame after "onto gravel" still sends 4.
    if (s.material != nullptr) m.surface = s.materialClass;
    // The pause is looked at after the values are taken over. On resuming, yaw is compared with
    // the last paused frame, 20.5, not with the 19.75 before the pause: (21.25 - 20.5) * 60 is
    // about 45.
    if (paused) return RecordText(WireRecord::Idle());
    WireRecord r = WireRecord::RunningHead();
    const int angles[3] = {fake::kYawAt, fake::kPitchAt, fake::kRollAt};
    const int rates[3] = {fake::kYawRateAt, fake::kPitchRateAt, fake::kRollRateAt};
    const int wireOrder[3] = {0, 2, 1};  // X, Z, Y
    for (int i = 0; i < 3; ++i) {
        r.F32(angles[i], Radians(m.player[i]));
        r.F32(rates[i], Radians(m.playerRate[i]));
        r.F32(fake::kAccelerationAt + 4 * i, m.acceleration[wireOrder[i]]);
        r.F32(fake::kVelocityAt + 4 * i, m.velocity[wireOrder[i]]);
        r.F32(fake::kWorldPositionAt + 4 * i, static_cast<float>(m.world[i]));
    }
    r.I8(fake::kSurfaceAt, m.surface).I8(fake::kSurfaceAt + 1, m.surface);
    // The fraction is cut off, not rounded: 1450.9 is sent as 1450. Going through int64_t keeps a
    // negative value defined, where a direct conversion from float to an unsigned type would not
    // be.
    r.U32(fake::kRpmAt, static_cast<uint32_t>(static_cast<int64_t>(m.rpm)));
    r.I32(fake::kElapsedMsAt, static_cast<int32_t>(m.elapsed * 1000.0f));
    return RecordText(r);
}

void Apply(fake::World& w, const Step& s) {
    w.pauseState = s.hostPause;
    // The two results have opposite senses: the vehicle query reports success with 0, the material
    // query below with 1.
    w.vehicleResult = s.inVehicle ? 0 : 1;
    w.engineRunning = s.engine ? 1 : 0;
    std::memcpy(w.velocity, s.velocity, sizeof w.velocity);
    std::memcpy(w.vehicleOrientation, s.vehicle, sizeof w.vehicleOrientation);
    std::memcpy(w.playerOrientation, s.player, sizeof w.playerOrientation);
    w.rpm = s.rpm;
    std::memcpy(w.position, s.position, sizeof w.position);
    std::memcpy(w.worldPosition, s.world, sizeof w.worldPosition);
    w.surfaceResult = s.material != nullptr ? 1 : 0;
    // When there is no material, the world keeps the previous name, and the result of 0 alone
    // tells the sampler not to use it.
    if (s.material != nullptr) w.SetMaterial(s.material);
}

const float kFrame = 1.0f / 60.0f;

// An engine start, a drive over changing ground, a host pause, a zero-length frame, the engine
// off and on again, the player leaving the vehicle and getting back in.
const Step kDrive[] = {
    {"seated, engine off", kFrame, 0, true, false, {0, 0, 0}, {10, 0, 0}, {12, 0.5, -0.25}, 0,
     {10, 20, 0}, {1, 2, 0}, "zorva_Asphalt", 1},
    {"engine still off", kFrame, 0, true, false, {0, 0, 0}, {10, 0, 0}, {12, 0.5, -0.25}, 0,
     {10, 20, 0}, {1, 2, 0}, "zorva_Asphalt", 1},
    {"engine starts", kFrame, 0, true, true, {0, 0, 0}, {10, 0, 0}, {12, 0.5, -0.25}, 800.4f,
     {10, 20, 0}, {1, 2, 0}, "zorva_Asphalt", 1},
    {"moving off", kFrame, 0, true, true, {0.5f, 0.0f, 0.1f}, {10.2, 0.1, 0}, {12.3, 0.6, -0.2},
     1450.9f, {10.5, 20, 0}, {1.5, 2, 0}, "zorva_Asphalt", 1},
    {"onto gravel", kFrame, 0, true, true, {1.25f, -0.05f, 0.3f}, {11, 0.3, 0.2},
     {13.1, 0.9, 0.1}, 2100.0f, {11.5, 20.1, 0.1}, {2.5, 2.1, 0.1}, "zorva_Gravel", 4},
    {"no material answer", 0.02f, 0, true, true, {2.0f, -0.1f, 0.5f}, {12, 0.2, 0.4},
     {14.4, 0.7, 0.3}, 2600.25f, {12.5, 20.3, 0.2}, {3.5, 2.3, 0.2}, nullptr, 0},
    {"onto grass", kFrame, 0, true, true, {2.5f, -0.3f, 0.8f}, {13.5, -0.4, 1.0},
     {15.9, -0.2, 0.8}, 3100.75f, {13.5, 20.6, 0.4}, {4.5, 2.6, 0.4}, "zorva_Grass", 2},
    {"cornering", kFrame, 0, true, true, {2.75f, -0.25f, 1.5f}, {17.0, -0.5, 2.5},
     {19.75, -0.25, 2.25}, 3300.0f, {14.0, 21.5, 0.5}, {5.0, 3.5, 0.5}, "zorva_Grass", 2},
    {"host pause", kFrame, 1, true, true, {2.75f, -0.25f, 1.5f}, {17.0, -0.5, 2.5},
     {19.75, -0.25, 2.25}, 3300.0f, {14.0, 21.5, 0.5}, {5.0, 3.5, 0.5}, "zorva_Grass", 2},
    {"host pause, world moves", kFrame, 1, true, true, {3.0f, -0.25f, 1.75f}, {18.0, -0.5, 2.5},
     {20.5, -0.25, 2.25}, 3350.0f, {14.5, 22.0, 0.5}, {5.5, 4.0, 0.5}, "zorva_Mud", 3},
    {"resumed", kFrame, 0, true, true, {3.5f, -0.2f, 2.0f}, {19.0, -0.25, 2.0},
     {21.25, 0.0, 1.75}, 3400.5f, {15.0, 22.5, 0.5}, {6.0, 4.5, 0.5}, "zorva_Mud", 3},
    {"zero-length frame", 0.0f, 0, true, true, {3.5f, -0.2f, 2.0f}, {19.5, -0.25, 2.0},
     {21.5, 0.0, 1.75}, 3400.5f, {15.0, 22.5, 0.5}, {6.0, 4.5, 0.5}, "zorva_Mud", 3},
    {"after the zero-length frame", kFrame, 0, true, true, {3.75f, -0.2f, 2.0f},
     {20.0, -0.25, 2.0}, {22.0, 0.0, 1.5}, 3500.0f, {15.5, 23.0, 0.5}, {6.5, 5.0, 0.5},
     "zorva_Concrete", 1},
    {"braking", kFrame, 0, true, true, {2.0f, -0.1f, 1.0f}, {20.5, 0.5, 1.0}, {22.5, 0.75, 0.5},
     1200.0f, {16.0, 23.25, 0.5}, {7.0, 5.25, 0.5}, "zorva_Concrete", 1},
    {"engine off", kFrame, 0, true, false, {0, 0, 0}, {21.0, 0.5, 1.0}, {23.0, 0.75, 0.5}, 0,
     {16.0, 23.25, 0.5}, {7.0, 5.25, 0.5}, "zorva_Concrete", 1},
    {"engine off, rolling", kFrame, 0, true, false, {0.5f, 0, 0}, {21.5, 0.5, 1.0},
     {23.5, 0.75, 0.5}, 0, {16.5, 23.25, 0.5}, {7.5, 5.25, 0.5}, "zorva_Gravel", 4},
    {"engine on again", 0.03125f, 0, true, true, {1.0f, -0.1f, 0.5f}, {22.0, 0.5, 1.0},
     {24.0, 0.75, 0.5}, 900.0f, {17.0, 23.5, 0.5}, {8.0, 5.5, 0.5}, "zorva_Gravel", 4},
    {"leaving the vehicle", kFrame, 0, false, true, {0, 0, 0}, {0, 0, 0}, {30.0, 0, 0}, 0,
     {0, 0, 0}, {0, 0, 0}, "zorva_Soil", 3},
    {"on foot", kFrame, 0, false, true, {0, 0, 0}, {0, 0, 0}, {31.0, 0, 0}, 0, {0, 0, 0},
     {0, 0, 0}, "zorva_Soil", 3},
    {"back in, engine running", kFrame, 0, true, true, {0.25f, 0.0f, 0.0f}, {22.0, 0.5, 1.0},
     {24.5, 1.0, 0.75}, 850.0f, {17.0, 23.5, 0.5}, {8.0, 5.5, 0.5}, "zorva_Soil", 3},
};

// Expect knows nothing of settings and writes surface, velocity and acceleration into each running
// record, so the drive runs with all three switched on.
const std::string kEveryFeature =
    R"({"Karvoss": {"enabled": true, "surface": true, "velocity": true, "heaveswaysurge": true,
                    "telemetry": "Default"}})";

std::string FolderValue(const std::string& variant) {
    std::string folder = fake::StandInFolder(variant);
    folder.pop_back();
    return folder;
}

TEST(FrameInRegistry, ScriptedDriveSendsFrameByFrameTheRecordsTheRulesDefine) {
    // The registry value and the journal must exist before the component starts, since the library
    // is looked up and connected during start-up.
    fake::RegistryValue registry(fake::Utf16(FolderValue("good")));
    fake::StandInJournal journal;
    fake::StartedComponent env(kEveryFeature);
    ASSERT_TRUE(GetPlatformSettings().connected);
    ASSERT_EQ(DummyMode(), 0);

    Model model;
    std::vector<std::string> expected;
    for (const Step& step : kDrive) {
        Apply(env.host.world, step);
        EXPECT_EQ(OnFrameUpdate(step.seconds), 0);
        // The model carries state from step to step, so Expect must run exactly once for each
        // frame and in script order.
        expected.push_back(Expect(model, step));
    }
    const std::vector<TelemetryRecord> records = journal.Records();
    // Idle frames send too, so there is one record per step; the assertion also keeps the loop
    // below within both lists.
    ASSERT_EQ(records.size(), std::size(kDrive));
    int running = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(RecordText(records[i]), expected[i]) << "frame " << i + 1 << ": " << kDrive[i].what;
        running += records[i].state == 0 ? 1 : 0;
    }
    EXPECT_EQ(running, 11);  // the script's running frames, so that the rules were exercised
    EXPECT_EQ(env.host.Messages(), Lines{});  // a frame logs nothing

    // After shutdown the platform is gone: the frames go on, and nothing more reaches it.
    env.Shutdown();
    // Taken after the shutdown so that its closing calls are included; the two frames that follow
    // must add nothing to it.
    const Lines atShutdown = journal.Lines();
    OnFrameUpdate(kFrame);
    OnFrameUpdate(kFrame);
    EXPECT_EQ(journal.Lines(), atShutdown);
    EXPECT_EQ(Lines(atShutdown.end() - 3, atShutdown.end()),
              (Lines{"TiltruneMI_EndMotionControl instance", "TiltruneMI_Delete instance",
                     "unload"}));
}

}  // namespace
}  // namespace orrindale
