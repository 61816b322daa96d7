// The floor and the reference frame. Both are kept out of line, so that each is one call from the
// loop that drives it, as OnFrameUpdate is.
#include "frames.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "telemetry/convert.h"
#include "telemetry/record.h"

namespace bench {
namespace {

using namespace std::string_view_literals;

// Both stay null until BindFrames runs, and each frame dereferences them without a test, so bind
// first.
const HostApis* gHost = nullptr;
const QuietMotion* gMotion = nullptr;

constexpr int kNameBytes = 260;

// What a sample carries from one frame to the next, and what the record is built from.
struct State {
    ObjectId playerId;
    ObjectId vehicleId;
    double position[3];
    double worldPosition[3];
    double vehicleOrientation[3];
    double playerOrientation[3];
    double vehicleAngularRate[3];
    double playerAngularRate[3];
    float velocity[3];
    float acceleration[3];
    int32_t engineOn;
    float engineRpm;
    // One pointer to materialLeft is all the surface query gets, yet both names are read
    // afterwards. The two arrays must therefore stay adjacent, in this order and of this size.
    char materialLeft[kNameBytes];
    char materialRight[kNameBytes];
    int8_t surfaceLeft;
    int8_t surfaceRight;
    float elapsedTime;
    int32_t paused;
};

// Outlives a run: each frame takes its differences against what the frame before left here.
State gState;

// What the shaped reference keeps beyond a sample: which values the frame before took, and the
// last rates and accelerations sent within the limits.
struct Shaping {
    // Whether the previous frame's query succeeded. A difference counts only when this frame and
    // the one before both have a value.
    bool velocityTaken;
    bool orientationTaken;
    double heldRate[3];
    float heldAcceleration[3];
};

Shaping gShaping;

// Stops at the first zero byte, or takes all 260 characters when there is none, so it doesn't read
// past the array. An empty name gives an empty view.
std::string_view Name(const char (&name)[kNameBytes]) {
    const void* end = std::memchr(name, 0, kNameBytes);
    return std::string_view(
        name, end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - name)
                             : std::size_t{kNameBytes});
}

// Matches whole names, case included: "zorva_Gravel" gives 4, but "zorva_gravel", an empty name or
// an unlisted one falls through to 1. Only "zorva_Unknown" gives 0.
int8_t Classify(std::string_view name) {
    if (name == "zorva_Unknown"sv) return 0;
    if (name == "zorva_Concrete"sv) return 1;
    if (name == "zorva_Asphalt"sv) return 1;
    if (name == "zorva_Cement"sv) return 1;
    if (name == "zorva_Sandstone"sv) return 1;
    if (name == "zorva_Limestone"sv) return 1;
    if (name == "zorva_Gravel"sv) return 4;
    if (name == "zorva_Grass"sv) return 2;
    if (name == "zorva_VegetationGeneric"sv) return 2;
    if (name == "zorva_Soil"sv) return 3;
    if (name == "zorva_Mud"sv) return 3;
    if (name == "zorva_Clay"sv) return 3;
    return 1;
}

}  // namespace

// Keeps addresses, not copies, so both objects must outlive the frames that use them.
void BindFrames(const HostApis& host, const QuietMotion& motion) {
    gHost = &host;
    gMotion = &motion;
}

// Needed before each run that is compared or timed. Otherwise the first differences would be taken
// against the end of the previous run, and elapsed time would carry on from there.
void ResetReference() {
    gState = State{};
    gState.paused = 1;
    gShaping = Shaping{};
}

// The queries come in the same order as in Reference. Keep the two in step, because the reported
// ratios divide by this frame's time. Results aren't checked, so the bound host has to fill each
// output.
__attribute__((noinline)) int32_t FloorFrame(float) {
    const HostApis& h = *gHost;
    int32_t paused;
    h.mission.getPauseState(&paused);
    ObjectId player;
    h.mission.getPlayer(&player);
    ObjectId vehicle;
    uint64_t unused;
    h.lifeform.getVehicle(player, &vehicle, &unused);
    int32_t running;
    h.platform.getEngineRunning(vehicle, &running);
    float velocity[3];
    h.transformation.getVelocity(vehicle, velocity);
    double vehicleOrientation[3];
    h.transformation.getOrientation(vehicle, vehicleOrientation);
    float rpm;
    h.platform.getEngineRpm(vehicle, &rpm);
    double playerOrientation[3];
    h.transformation.getOrientation(player, playerOrientation);
    double position[3];
    h.transformation.getPosition(vehicle, position);
    double metres[3];
    h.world.convertPosition(Position3d{position[0], position[1], position[2]}, metres);
    // Room for both names, as the query writes through one pointer.
    char names[2 * kNameBytes];
    uint8_t a = 20;
    uint8_t b = 22;
    h.environment.getSurfaceMaterial(position[0], position[1], names, &a, &b);

    TelemetryRecord record;
    std::memset(&record, 0, sizeof record);
    record.recordSize = kRecordSize;
    record.contentMask = kRunningMask;
    record.state = 0;
    gMotion->send(gMotion->instance, &record);
    return 0;
}

namespace {

// Inlined into each of the two frames below, so that each is one function, as before.
template <bool kShaped>
[[gnu::always_inline]] inline int32_t Reference(float seconds) {
    const HostApis& h = *gHost;
    State& s = gState;
    Shaping& g = gShaping;
    // A NaN frame time becomes 0, which the pause test below then treats as a paused frame.
    const float t = std::isnan(seconds) ? 0.0f : seconds;
    const double tw = static_cast<double>(t);
    [[maybe_unused]] double previousPlayer[3];
    [[maybe_unused]] bool velocityTaken = false;
    [[maybe_unused]] bool orientationTaken = false;
    // Copied before sampling overwrites it, as the shortest-turn step needs the old angles.
    if constexpr (kShaped) std::memcpy(previousPlayer, s.playerOrientation, sizeof previousPlayer);

    int32_t hostPaused = 0;
    h.mission.getPauseState(&hostPaused);
    s.paused = (hostPaused != 0 || tw < 1e-6) ? 1 : 0;

    ObjectId player{};
    ObjectId vehicle{};
    uint64_t unused = 0;
    // With no player, the vehicle query is skipped. Either failure clears the sample and forces a
    // pause. The angular rates and surface classes keep their values, but the idle record leaves
    // them out.
    if (h.mission.getPlayer(&player) != 0 || h.lifeform.getVehicle(player, &vehicle, &unused) != 0) {
        s.playerId = ObjectId{};
        s.vehicleId = ObjectId{};
        for (int i = 0; i < 3; ++i) {
            s.position[i] = s.worldPosition[i] = 0.0;
            s.vehicleOrientation[i] = s.playerOrientation[i] = 0.0;
            s.velocity[i] = s.acceleration[i] = 0.0f;
        }
        s.engineOn = 0;
        s.engineRpm = 0.0f;
        s.elapsedTime = 0.0f;
        s.paused = 1;
        if constexpr (kShaped) g = Shaping{};
    } else {
        s.playerId = player;
        s.vehicleId = vehicle;
        // Engine off skips all sampling below, so velocity, orientation and elapsed time wait
        // unchanged. On restart the plain reference divides the whole change since then by a
        // single frame time.
        if (h.platform.getEngineRunning(vehicle, &s.engineOn) != 0) s.engineOn = 0;
    }

    if (s.engineOn != 0) {
        // Time also adds up while the host is paused, as long as the engine runs.
        s.elapsedTime = t + s.elapsedTime;

        float v[3];
        if (h.transformation.getVelocity(vehicle, v) == 0) {
            // When t is 0 this gives infinity or NaN, but such a frame counts as paused and sends
            // no acceleration. The velocity is still stored, so the next frame has a proper base.
            s.acceleration[0] = (v[0] - s.velocity[0]) / t;
            s.acceleration[1] = (v[1] - s.velocity[1]) / t;
            s.acceleration[2] = (v[2] - s.velocity[2]) / t;
            s.velocity[0] = v[0];
            s.velocity[1] = v[1];
            s.velocity[2] = v[2];
            if constexpr (kShaped) velocityTaken = true;
        } else {
            // The old velocity stays, unlike the orientations, which a failed query sets to zero.
            // The next good orientation is then differenced from 0: 90 degrees in 0.01 s makes
            // 9000 deg/s in the plain reference.
            s.acceleration[0] = s.acceleration[1] = s.acceleration[2] = 0.0f;
        }

        double a[3];
        if (h.transformation.getOrientation(vehicle, a) == 0) {
            s.vehicleAngularRate[0] = (a[0] - s.vehicleOrientation[0]) / tw;
            s.vehicleAngularRate[1] = (a[1] - s.vehicleOrientation[1]) / tw;
            s.vehicleAngularRate[2] = (a[2] - s.vehicleOrientation[2]) / tw;
            s.vehicleOrientation[0] = a[0];
            s.vehicleOrientation[1] = a[1];
            s.vehicleOrientation[2] = a[2];
        } else {
            for (int i = 0; i < 3; ++i) s.vehicleOrientation[i] = s.vehicleAngularRate[i] = 0.0;
        }

        if (h.platform.getEngineRpm(vehicle, &s.engineRpm) != 0) s.engineRpm = 0.0f;

        double p[3];
        if (h.transformation.getOrientation(player, p) == 0) {
            s.playerAngularRate[0] = (p[0] - s.playerOrientation[0]) / tw;
            s.playerAngularRate[1] = (p[1] - s.playerOrientation[1]) / tw;
            s.playerAngularRate[2] = (p[2] - s.playerOrientation[2]) / tw;
            s.playerOrientation[0] = p[0];
            s.playerOrientation[1] = p[1];
            s.playerOrientation[2] = p[2];
            if constexpr (kShaped) orientationTaken = true;
        } else {
            for (int i = 0; i < 3; ++i) s.playerOrientation[i] = s.playerAngularRate[i] = 0.0;
        }

        if (h.transformation.getPosition(vehicle, s.position) == 0) {
            if (h.world.convertPosition(Position3d{s.position[0], s.position[1], s.position[2]},
                                        s.worldPosition) != 0) {
                s.worldPosition[0] = s.worldPosition[1] = s.worldPosition[2] = 0.0;
            }
        } else {
            for (int i = 0; i < 3; ++i) s.position[i] = s.worldPosition[i] = 0.0;
        }

        uint8_t surfaceA = 20;
        uint8_t surfaceB = 22;
        // Here a non-zero result means success, the reverse of the queries above. On 0 the
        // previous surface classes stay in force.
        if (h.environment.getSurfaceMaterial(s.position[0], s.position[1], s.materialLeft,
                                             &surfaceA, &surfaceB) != 0) {
            s.surfaceLeft = Classify(Name(s.materialLeft));
            s.surfaceRight = Classify(Name(s.materialRight));
        }
    }

    // Shaped: every orientation difference taken as the shortest turn, by the formula itself; a
    // difference across a gap 0; then 1000 deg/s and 2 g as limits, holding the last value within.
    [[maybe_unused]] double shapedRate[3];
    [[maybe_unused]] float shapedAcceleration[3];
    if constexpr (kShaped) {
        double (&rate)[3] = shapedRate;
        float (&acceleration)[3] = shapedAcceleration;
        // Shaping works on copies, so the sample keeps its raw rates and accelerations.
        std::memcpy(rate, s.playerAngularRate, sizeof rate);
        std::memcpy(acceleration, s.acceleration, sizeof acceleration);
        const bool orientationFresh = orientationTaken && g.orientationTaken;
        const bool velocityFresh = velocityTaken && g.velocityTaken;
        // Updated on idle frames too, so an engine-off frame marks the gap that the next running
        // frame must see.
        g.orientationTaken = orientationTaken;
        g.velocityTaken = velocityTaken;
        // Idle frames are left out, so a quotient from a near-zero frame time can't become a held
        // value.
        if (s.paused == 0 && s.engineOn != 0) {
            for (int i = 0; i < 3; ++i) {
                if (orientationTaken) {
                    const double d = s.playerOrientation[i] - previousPlayer[i];
                    // Brings the difference into -180 up to but not including 180. From 359 to 1
                    // degree, d is -358, the floor is -1 and the turn is 2 degrees, or 200 deg/s
                    // over 0.01 s.
                    rate[i] = (d - 360.0 * std::floor((d + 180.0) / 360.0)) / tw;
                }
                // Comes before the limit, so the 0 set after a gap also replaces the held rate,
                // and no value from before the gap can return.
                if (!orientationFresh) rate[i] = 0.0;
                // Each axis is held on its own: after 40, a rate of 1500 sends 40 again. A NaN
                // fails this comparison as well and takes the held value.
                if (std::fabs(rate[i]) <= 1000.0) {
                    g.heldRate[i] = rate[i];
                } else {
                    rate[i] = g.heldRate[i];
                }
                if (!velocityFresh) acceleration[i] = 0.0f;
                // The limit is 19.6133, compared in double so that it isn't rounded to float
                // first.
                if (std::fabs(static_cast<double>(acceleration[i])) <= 2.0 * 9.80665) {
                    g.heldAcceleration[i] = acceleration[i];
                } else {
                    acceleration[i] = g.heldAcceleration[i];
                }
            }
        }
    }

    const double* rate = kShaped ? shapedRate : s.playerAngularRate;
    const float* acceleration = kShaped ? shapedAcceleration : s.acceleration;

    // The record, as connected with all three groups on.
    TelemetryRecord r;
    // Clears padding and unset fields as well, because the check compares whole records with
    // memcmp.
    std::memset(&r, 0, sizeof r);
    r.recordSize = kRecordSize;
    // An idle record carries only its size, mask and state; the rest stays zero.
    if (s.paused != 0 || s.engineOn == 0) {
        r.contentMask = kIdleMask;
        r.state = 1;
    } else {
        constexpr double k = kAngleFactor;
        r.contentMask = kRunningMask;
        r.state = 0;
        // Goes through int64_t, and the cast then keeps the low 32 bits: a truncated value of -1
        // is sent as 4294967295.
        r.engineRpm = static_cast<uint32_t>(orrindale::TruncateSaturated<int64_t>(s.engineRpm));
        r.yaw = static_cast<float>(s.playerOrientation[0] * k);
        r.pitch = static_cast<float>(s.playerOrientation[1] * k);
        r.roll = static_cast<float>(s.playerOrientation[2] * k);
        r.yawRate = static_cast<float>(rate[0] * k);
        r.pitchRate = static_cast<float>(rate[1] * k);
        r.rollRate = static_cast<float>(rate[2] * k);
        r.acceleration[0] = acceleration[0];
        // The second and third axes swap here and in the velocity, while the world position below
        // keeps the order convertPosition gave.
        r.acceleration[1] = acceleration[2];
        r.acceleration[2] = acceleration[1];
        r.velocity[0] = s.velocity[0];
        r.velocity[1] = s.velocity[2];
        r.velocity[2] = s.velocity[1];
        r.surface[0] = r.surface[1] = s.surfaceLeft;
        r.worldPosition[0] = static_cast<float>(s.worldPosition[0]);
        r.worldPosition[1] = static_cast<float>(s.worldPosition[1]);
        r.worldPosition[2] = static_cast<float>(s.worldPosition[2]);
        // The product is taken in float; computing it in double could truncate to another
        // millisecond and break the byte comparison.
        r.elapsedMs = orrindale::TruncateSaturated<int32_t>(s.elapsedTime * 1000.0f);
    }
    // Idle frames send too, so the check drive gets one record per frame.
    gMotion->send(gMotion->instance, &r);
    return 0;
}

}  // namespace

__attribute__((noinline)) int32_t ReferenceFrame(float seconds) { return Reference<false>(seconds); }

__attribute__((noinline)) int32_t ShapedReferenceFrame(float seconds) {
    return Reference<true>(seconds);
}

}  // namespace bench
