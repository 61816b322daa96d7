/* TelemetryRecord: the 153 bytes handed to TiltruneMI_SendTelemetry (motion/motion_api.h) once
 * per frame while the platform is connected. Plain C (C11 or C++17).
 *
 * The record is packed (every field directly after the one before, the 32-bit mask at byte 1),
 * multi-byte values little-endian, floats IEEE single precision. The sender zeroes all 153 bytes
 * and then writes one of two forms; the zeroN stretches are never written and stay zero.
 * - Idle (the host paused, a frame time below 1e-6 s or not a number, no player in a vehicle,
 *   or the engine off): recordSize 153, contentMask 0x0002, state 1, every other byte 0.
 * - Running: recordSize 153, contentMask 0x6036, state 0, and the fields below. The groups that
 *   the settings leave out ("heaveswaysurge", "velocity", "surface") are sent as zeros under the
 *   same mask.
 * The record lives in the sender's storage for the duration of the send call only. */
#ifndef ORRINDALE_TELEMETRY_RECORD_H
#define ORRINDALE_TELEMETRY_RECORD_H

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#define ORRINDALE_RECORD_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#include <stddef.h>
#include <stdint.h>
#define ORRINDALE_RECORD_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

/* The record is the same on every target; the boundary it travels over is 64-bit. */
ORRINDALE_RECORD_STATIC_ASSERT(sizeof(void*) == 8, "the library boundary is 64-bit");

#pragma pack(push, 1)
typedef struct TelemetryRecord {
    uint8_t recordSize;    /* 153 */
    /* 0x6036 running (bits 1, 2, 4, 5, 13, 14), 0x0002 idle: values fixed by the library's
     * interface and sent as given. The running mask stays the same whichever groups the
     * settings turn on or leave out. */
    uint32_t contentMask;
    uint8_t state;         /* 0 running, 1 idle */
    uint32_t engineRpm;    /* low 32 bits of the rpm truncated to a signed 64-bit integer */
    uint8_t zero10[4];
    /* The player's orientation and its rates (not the vehicle's): degrees times pi/180 rounded
     * to single precision (0.01745329238474369), in radians and radians per second. */
    float yaw;
    float pitch;
    float roll;
    float yawRate;
    float pitchRate;
    float rollRate;
    uint8_t zero38[12];
    float acceleration[3]; /* X, Z, Y in m/s^2 when "heaveswaysurge" is set, else 0 */
    float velocity[3];     /* X, Z, Y in m/s when "velocity" is set, else 0 */
    uint8_t zero74[4];
    int8_t surface[2];     /* the left surface class (0 to 4) twice when "surface" is set */
    uint8_t zero80[16];
    float worldPosition[3]; /* X, Y, Z in metres */
    int32_t elapsedMs;     /* engine-running time, milliseconds truncated toward zero */
    uint8_t zero112[41];
} TelemetryRecord;
#pragma pack(pop)

#ifdef __cplusplus
constexpr uint8_t kRecordSize = 153;
constexpr uint32_t kRunningMask = 0x6036;
constexpr uint32_t kIdleMask = 0x0002;
// Degrees to the record's radians: pi/180 rounded to single precision, applied as a double. The
// platform's software expects this factor, one unit in the last place away from the double
// nearest pi/180 for some angles.
constexpr double kAngleFactor = static_cast<double>(static_cast<float>(3.14159265358979323846 / 180.0));
static_assert(kAngleFactor == 0.01745329238474369049072265625, "angle factor is pi/180 as a float");
// The record's radians back in degrees, as the bench and the capture write a record out for
// reading: the double nearest 180/pi.
constexpr double kDegreesPerRadian = 57.295779513082320876798154814105;
#endif

ORRINDALE_RECORD_STATIC_ASSERT(sizeof(TelemetryRecord) == 153, "the record is 153 bytes");
ORRINDALE_RECORD_STATIC_ASSERT(sizeof(float) == 4, "floats are IEEE single precision");
#define ORRINDALE_AT(field, byte) \
    ORRINDALE_RECORD_STATIC_ASSERT(offsetof(TelemetryRecord, field) == (byte), #field " at byte " #byte)
ORRINDALE_AT(recordSize, 0);
ORRINDALE_AT(contentMask, 1);
ORRINDALE_AT(state, 5);
ORRINDALE_AT(engineRpm, 6);
ORRINDALE_AT(zero10, 10);
ORRINDALE_AT(yaw, 14);
ORRINDALE_AT(pitch, 18);
ORRINDALE_AT(roll, 22);
ORRINDALE_AT(yawRate, 26);
ORRINDALE_AT(pitchRate, 30);
ORRINDALE_AT(rollRate, 34);
ORRINDALE_AT(zero38, 38);
ORRINDALE_AT(acceleration, 50);
ORRINDALE_AT(velocity, 62);
ORRINDALE_AT(zero74, 74);
ORRINDALE_AT(surface, 78);
ORRINDALE_AT(zero80, 80);
ORRINDALE_AT(worldPosition, 96);
ORRINDALE_AT(elapsedMs, 108);
ORRINDALE_AT(zero112, 112);
#undef ORRINDALE_AT

#endif
