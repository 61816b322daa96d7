/* TelemetryRecord: the 153 bytes handed to TiltruneMI_SendTelemetry every frame while connected.
 * Packed, little-endian, IEEE single floats; the zero stretches are never written. */
#ifndef ORRINDALE_TELEMETRY_RECORD_H
#define ORRINDALE_TELEMETRY_RECORD_H

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#else
#include <stddef.h>
#include <stdint.h>
#endif

#pragma pack(push, 1)
struct TelemetryRecord {
    uint8_t recordSize;    /* 153 */
    uint32_t contentMask;  /* 0x6036 running, 0x0002 idle */
    uint8_t state;         /* 0 running, 1 idle */
    uint32_t engineRpm;    /* low 32 bits of the rpm truncated to int64 */
    uint8_t zero10[4];
    float yaw;             /* player orientation, radians */
    float pitch;
    float roll;
    float yawRate;         /* player angular rates, radians per second */
    float pitchRate;
    float rollRate;
    uint8_t zero38[12];
    float acceleration[3]; /* X, Z, Y in m/s^2 when "heaveswaysurge" is set */
    float velocity[3];     /* X, Z, Y in m/s when "velocity" is set */
    uint8_t zero74[4];
    int8_t surface[2];     /* left surface class twice when "surface" is set */
    uint8_t zero80[16];
    float worldPosition[3]; /* X, Y, Z in metres */
    int32_t elapsedMs;     /* engine-running time, truncated milliseconds */
    uint8_t zero112[41];
};
#pragma pack(pop)

#ifdef __cplusplus
constexpr uint8_t kRecordSize = 153;
constexpr uint32_t kRunningMask = 0x6036;
constexpr uint32_t kIdleMask = 0x0002;

static_assert(sizeof(TelemetryRecord) == 153, "the record is 153 bytes");
static_assert(offsetof(TelemetryRecord, recordSize) == 0, "");
static_assert(offsetof(TelemetryRecord, contentMask) == 1, "");
static_assert(offsetof(TelemetryRecord, state) == 5, "");
static_assert(offsetof(TelemetryRecord, engineRpm) == 6, "");
static_assert(offsetof(TelemetryRecord, zero10) == 10, "");
static_assert(offsetof(TelemetryRecord, yaw) == 14, "");
static_assert(offsetof(TelemetryRecord, pitch) == 18, "");
static_assert(offsetof(TelemetryRecord, roll) == 22, "");
static_assert(offsetof(TelemetryRecord, yawRate) == 26, "");
static_assert(offsetof(TelemetryRecord, pitchRate) == 30, "");
static_assert(offsetof(TelemetryRecord, rollRate) == 34, "");
static_assert(offsetof(TelemetryRecord, zero38) == 38, "");
static_assert(offsetof(TelemetryRecord, acceleration) == 50, "");
static_assert(offsetof(TelemetryRecord, velocity) == 62, "");
static_assert(offsetof(TelemetryRecord, zero74) == 74, "");
static_assert(offsetof(TelemetryRecord, surface) == 78, "");
static_assert(offsetof(TelemetryRecord, zero80) == 80, "");
static_assert(offsetof(TelemetryRecord, worldPosition) == 96, "");
static_assert(offsetof(TelemetryRecord, elapsedMs) == 108, "");
static_assert(offsetof(TelemetryRecord, zero112) == 112, "");
#endif

#endif
