// The shaping stage between the sample and the record that is sent. It keeps what it needs of
// the frame before (the player's orientation the differences are taken against, which values
// that frame took) and the holds of the limits; the sampler tells it what it could not take
// (SampleGaps).
//
// Most frames need no stage: their values are fresh, no turn comes near half a turn and every
// value lies within the limits. Those are found in the record itself, four values at a time,
// and go out as BuildRecord wrote them; only the others take the stages one by one.
#include "telemetry/shaping.h"

#include <emmintrin.h>  // SSE2, which every x86-64 processor has

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace orrindale {
namespace {

// kNeitherTaken says in the sampler's gap bits what a frame did not take when it stops before
// the engine (no player in a vehicle, the engine off, dummy mode): neither value.
constexpr uint8_t kNeitherTaken = kVelocityGap | kPlayerOrientationGap;

constexpr double kUnlimited = std::numeric_limits<double>::infinity();

// A rate whose magnitude is at most this many degrees over the frame time comes from a turn
// below 179 degrees, even with the rounding of both quotients; below 179 degrees the shortest
// turn is the difference itself, exactly (the quotient of the formula lies above 0 and below 1,
// and floor gives 0), and so the unwrapped rate is the sampler's own.
constexpr double kPlainTurn = 178.0;

struct ShapingState {
    // These are as the settings ask, from start-up on.
    bool unwrapAngles;
    uint8_t settledGaps;  // the gaps that settle a frame: both, or none when gaps are not settled
    double rateLimit;     // deg/s; kUnlimited without a limit
    // These hold a plain frame's bound on the record's rates (see RecordRateBound) while the rate
    // limit is the stricter one, and the frame time from which kPlainTurn over it is the stricter
    // one: infinite without unwrapping, 0 with unwrapping but no limit.
    float rateLimitInRecord;
    float unwrapStricterFrom;
    // This holds m/s^2 as the largest float not above the limit, which a float's magnitude
    // passes exactly when it passes the limit itself; it is infinite without a limit.
    float accelerationLimit;

    // These are kept between frames.
    double previousOrientation[3];  // the player's, as the sample held it before this frame
    uint8_t missed;                 // the values this frame did not take (SampleGap bits)
    uint8_t stale;                  // the values this frame or the one before did not take
    uint8_t met;                    // the gaps met since the last running record
    // These hold the last values sent within the limits, as the record carries them: the three
    // rates (radians per second) and the three accelerations in the record's order X, Z, Y. Each
    // has a fourth lane, never read, so that a plain frame stores its values four at a time.
    alignas(16) float heldRates[4];
    alignas(16) float heldAccelerations[4];
};

// gState is constant-initialised, so that the frame reaches it without a guard.
ShapingState gState{};

// Gives a bound on the magnitude of the record's rates such that a rate sent within it lies within
// degreesPerSecond: the record's float is the rounding of the rate times kAngleFactor, so the bound
// leaves a margin far above that rounding. It is infinite for an infinite bound; a finite bound
// past the floats' range is the largest float, which an infinite rate does not pass. A bound so
// small that the floats near it are too coarse for the margin (below the smallest normal float, 0
// among them, as an infinite frame time makes it) is -1, which no value passes: such frames take
// the stages one by one.
float RecordRateBound(double degreesPerSecond) {
    if (degreesPerSecond == kUnlimited) return std::numeric_limits<float>::infinity();
    const double bound = degreesPerSecond * kAngleFactor * (1.0 - 0x1p-22);
    if (!(bound >= static_cast<double>(std::numeric_limits<float>::min()))) return -1.0f;
    if (bound >= static_cast<double>(std::numeric_limits<float>::max())) {
        return std::numeric_limits<float>::max();
    }
    return static_cast<float>(bound);
}

float AccelerationLimit(double g) {
    if (!(g > 0.0)) return std::numeric_limits<float>::infinity();
    const double limit = g * kStandardGravity;
    if (limit >= static_cast<double>(std::numeric_limits<float>::max())) {
        return std::numeric_limits<float>::max();  // every finite value, and no infinity
    }
    float below = static_cast<float>(limit);
    if (static_cast<double>(below) > limit) below = std::nextafter(below, 0.0f);
    return below;
}

// Tells whether the record's three rates and three accelerations all lie within their bounds (NaN
// does not); the holds then take them. Four floats from each field: the fourth lane (the zero
// after the rates, the first velocity after the accelerations) is masked out.
// Speed: docs/performance.md, "The shaped frame's test, four values at a time".
bool PlainFrame(const TelemetryRecord& record, float rateBound, float accelerationBound) {
    const char* bytes = reinterpret_cast<const char*>(&record);
    const __m128 rates =
        _mm_loadu_ps(reinterpret_cast<const float*>(bytes + offsetof(TelemetryRecord, yawRate)));
    const __m128 accelerations = _mm_loadu_ps(
        reinterpret_cast<const float*>(bytes + offsetof(TelemetryRecord, acceleration)));
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 ratesOut = _mm_cmpnle_ps(_mm_and_ps(rates, magnitude), _mm_set1_ps(rateBound));
    const __m128 accelerationsOut =
        _mm_cmpnle_ps(_mm_and_ps(accelerations, magnitude), _mm_set1_ps(accelerationBound));
    if (((_mm_movemask_ps(ratesOut) | _mm_movemask_ps(accelerationsOut)) & 0x7) != 0) return false;
    _mm_store_ps(gState.heldRates, rates);
    _mm_store_ps(gState.heldAccelerations, accelerations);
    return true;
}

// The frames that are not plain take each stage in turn, value by value, out of line.
// Speed: docs/performance.md, "The stages one by one, out of line".
[[gnu::noinline, gnu::cold]] void ShapeStageByStage(const MotionSample& sample,
                                                    const PlatformSettings& settings,
                                                    float seconds, TelemetryRecord& record) {
    ShapingState& s = gState;
    // A running frame is not paused, so its frame time is a number of at least 1e-6 s.
    const double t = static_cast<double>(seconds);
    const uint8_t stale = s.stale;
    const bool limitRates = s.rateLimit != kUnlimited;
    float rates[3];
    for (int i = 0; i < 3; ++i) {
        double rate = sample.playerAngularRate[i];
        if (s.unwrapAngles && (s.missed & kPlayerOrientationGap) == 0) {
            rate = ShortestTurn(sample.playerOrientation[i] - s.previousOrientation[i]) / t;
        }
        if ((stale & s.settledGaps & kPlayerOrientationGap) != 0) rate = 0.0;
        rates[i] = static_cast<float>(rate * kAngleFactor);
        // Written so that NaN fails the test, and is held like any value past the limit.
        if (std::fabs(rate) <= s.rateLimit) {
            s.heldRates[i] = rates[i];
        } else if (limitRates) {
            rates[i] = s.heldRates[i];
        }
    }
    record.yawRate = rates[0];
    record.pitchRate = rates[1];
    record.rollRate = rates[2];

    if (!settings.hssFlag) return;  // the accelerations are not sent
    const bool limitAccelerations = s.accelerationLimit != std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i) {
        float acceleration = record.acceleration[i];
        if ((stale & s.settledGaps & kVelocityGap) != 0) acceleration = 0.0f;
        if (std::fabs(acceleration) <= s.accelerationLimit) {
            s.heldAccelerations[i] = acceleration;
        } else if (limitAccelerations) {
            acceleration = s.heldAccelerations[i];
        }
        record.acceleration[i] = acceleration;
    }
}

}  // namespace

double ShortestTurn(double degrees) {
    return degrees - 360.0 * std::floor((degrees + 180.0) / 360.0);
}

void ResetShaping(const ShapingSettings& shaping) {
    ShapingState& s = gState;
    s = ShapingState{};
    s.unwrapAngles = shaping.unwrapAngles;
    s.settledGaps = shaping.settleAfterGaps ? kNeitherTaken : uint8_t{0};
    const bool limited = shaping.rateLimit > 0.0;
    s.rateLimit = limited ? shaping.rateLimit : kUnlimited;
    s.rateLimitInRecord = RecordRateBound(s.rateLimit);
    // kPlainTurn leaves a whole degree below 179, far more than the rounding of this frame time.
    // (A limit so small that this is past the floats' range takes the largest float.)
    s.unwrapStricterFrom =
        !shaping.unwrapAngles ? std::numeric_limits<float>::infinity()
        : limited ? static_cast<float>(std::min(kPlainTurn / shaping.rateLimit,
                                                static_cast<double>(std::numeric_limits<float>::max())))
                  : 0.0f;
    s.accelerationLimit = AccelerationLimit(shaping.accelerationLimit);
    // The first frame after a start-up follows none that took anything.
    s.missed = kNeitherTaken;
    SampleGaps() = 0;
}

void BeginShapedFrame(const MotionSample& sample) {
    for (int i = 0; i < 3; ++i) gState.previousOrientation[i] = sample.playerOrientation[i];
}

void EndShapedSample(const MotionSample& sample, bool sampled) {
    ShapingState& s = gState;
    uint8_t& gaps = SampleGaps();
    const uint8_t met = gaps;
    gaps = 0;
    // The sampler goes past the engine query only while the engine runs; it then takes every
    // value but those whose query failed.
    const uint8_t missed = sampled && sample.engineOn != 0 ? met : kNeitherTaken;
    s.stale = static_cast<uint8_t>(missed | s.missed);
    s.missed = missed;
    s.met = static_cast<uint8_t>(s.met | met);
}

void ShapeRecord(const MotionSample& sample, const PlatformSettings& settings, float seconds,
                 TelemetryRecord& record) {
    if (record.state != 0) return;
    ShapingState& s = gState;
    if ((s.met & kResetGap) != 0) {
        std::fill(std::begin(s.heldRates), std::end(s.heldRates), 0.0f);
        std::fill(std::begin(s.heldAccelerations), std::end(s.heldAccelerations), 0.0f);
    }
    s.met = 0;
    if ((s.stale & s.settledGaps) == 0) {
        // The bound of a plain frame's rates: the limit, and with unwrapping kPlainTurn over the
        // frame time too, whichever is stricter.
        const float rateBound =
            seconds >= s.unwrapStricterFrom
                ? RecordRateBound(std::min(s.rateLimit, kPlainTurn / static_cast<double>(seconds)))
                : s.rateLimitInRecord;
        if (PlainFrame(record, rateBound, s.accelerationLimit)) return;
    }
    ShapeStageByStage(sample, settings, seconds, record);
}

}  // namespace orrindale
