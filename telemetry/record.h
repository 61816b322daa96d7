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

/* The record's fields as one table, for everything that reads a record field by field: the
 * static checks below, the capture's sent_ columns (capture/columns.cpp) and the bench's motion
 * recorder (tools/motion-recorder/), whose decoded records compare column by column.
 * ORRINDALE_RECORD_FIELDS(SIZE, VALUE, ZERO) expands one row per field, in the order decoded
 * records show them: the order of the bytes, but for state, which they show before the mask.
 * - SIZE(field, byte, size): recordSize, which decoded records leave out (it is always 153).
 * - VALUE(field, byte, size, kind, column): one value; an array field has a row per element
 *   (acceleration[0]). kind is how it is stored and shown: UInt8, UInt32, Int8, Int32; Mask, a
 *   uint32_t shown as 0x and at least four hex digits; Float; Angle, a float in radians that
 *   readers may also show in degrees. column names it in decoded records.
 * - ZERO(field, byte, size): a stretch that is never written and stays zero.
 * Every row's byte and size are proven against the struct below, and together the rows cover
 * the 153 bytes. */
#define ORRINDALE_RECORD_FIELDS(SIZE, VALUE, ZERO)              \
    SIZE(recordSize, 0, 1)                                      \
    VALUE(state, 5, 1, UInt8, "state")                          \
    VALUE(contentMask, 1, 4, Mask, "mask")                      \
    VALUE(engineRpm, 6, 4, UInt32, "rpm")                       \
    ZERO(zero10, 10, 4)                                         \
    VALUE(yaw, 14, 4, Angle, "yaw")                             \
    VALUE(pitch, 18, 4, Angle, "pitch")                         \
    VALUE(roll, 22, 4, Angle, "roll")                           \
    VALUE(yawRate, 26, 4, Angle, "yaw_rate")                    \
    VALUE(pitchRate, 30, 4, Angle, "pitch_rate")                \
    VALUE(rollRate, 34, 4, Angle, "roll_rate")                  \
    ZERO(zero38, 38, 12)                                        \
    VALUE(acceleration[0], 50, 4, Float, "accel1")              \
    VALUE(acceleration[1], 54, 4, Float, "accel2")              \
    VALUE(acceleration[2], 58, 4, Float, "accel3")              \
    VALUE(velocity[0], 62, 4, Float, "vel1")                    \
    VALUE(velocity[1], 66, 4, Float, "vel2")                    \
    VALUE(velocity[2], 70, 4, Float, "vel3")                    \
    ZERO(zero74, 74, 4)                                         \
    VALUE(surface[0], 78, 1, Int8, "surface1")                  \
    VALUE(surface[1], 79, 1, Int8, "surface2")                  \
    ZERO(zero80, 80, 16)                                        \
    VALUE(worldPosition[0], 96, 4, Float, "pos_x")              \
    VALUE(worldPosition[1], 100, 4, Float, "pos_y")             \
    VALUE(worldPosition[2], 104, 4, Float, "pos_z")             \
    VALUE(elapsedMs, 108, 4, Int32, "elapsed_ms")               \
    ZERO(zero112, 112, 41)

ORRINDALE_RECORD_STATIC_ASSERT(sizeof(TelemetryRecord) == 153, "the record is 153 bytes");
ORRINDALE_RECORD_STATIC_ASSERT(sizeof(float) == 4, "floats are IEEE single precision");

#define ORRINDALE_RECORD_AT(field, byte, size)                                          \
    ORRINDALE_RECORD_STATIC_ASSERT(offsetof(TelemetryRecord, field) == (byte) &&        \
                                       sizeof(((TelemetryRecord*)0)->field) == (size),   \
                                   #field " is " #size " bytes at byte " #byte);
#define ORRINDALE_RECORD_VALUE_AT(field, byte, size, kind, column) \
    ORRINDALE_RECORD_AT(field, byte, size)
ORRINDALE_RECORD_FIELDS(ORRINDALE_RECORD_AT, ORRINDALE_RECORD_VALUE_AT, ORRINDALE_RECORD_AT)

#define ORRINDALE_RECORD_PLUS(field, byte, size) + (size)
#define ORRINDALE_RECORD_VALUE_PLUS(field, byte, size, kind, column) + (size)
ORRINDALE_RECORD_STATIC_ASSERT(0 ORRINDALE_RECORD_FIELDS(ORRINDALE_RECORD_PLUS,
                                                         ORRINDALE_RECORD_VALUE_PLUS,
                                                         ORRINDALE_RECORD_PLUS) == 153,
                               "the table's rows cover the record's 153 bytes");

/* The helpers end with this file; ORRINDALE_RECORD_FIELDS stays for the record's readers. */
#undef ORRINDALE_RECORD_VALUE_PLUS
#undef ORRINDALE_RECORD_PLUS
#undef ORRINDALE_RECORD_VALUE_AT
#undef ORRINDALE_RECORD_AT
#undef ORRINDALE_RECORD_STATIC_ASSERT

#endif
