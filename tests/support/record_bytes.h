// The telemetry record as the platform reads it: 153 bytes written field by field at their
// offsets in little-endian order, and a text of one field a line, so that comparing two records
// as texts shows which fields differ. The offsets here are written out from the wire table, not
// taken from TelemetryRecord, so that they check it.
#pragma once

#include <cstdint>
#include <string>

#include "telemetry/record.h"

namespace fake {

constexpr int kRecordBytes = 153;

// Where each field starts on the wire.
enum RecordOffset : int {
    kSizeAt = 0,
    kMaskAt = 1,
    kStateAt = 5,
    kRpmAt = 6,
    kYawAt = 14,
    kPitchAt = 18,
    kRollAt = 22,
    kYawRateAt = 26,
    kPitchRateAt = 30,
    kRollRateAt = 34,
    kAccelerationAt = 50,  // three floats: X, Z, Y
    kVelocityAt = 62,      // three floats: X, Z, Y
    kSurfaceAt = 78,       // two bytes
    kWorldPositionAt = 96, // three floats: X, Y, Z
    kElapsedMsAt = 108,
};

// A record built byte by byte, all zero until written.
struct WireRecord {
    uint8_t bytes[kRecordBytes] = {};

    WireRecord& U8(int offset, uint8_t value);
    WireRecord& I8(int offset, int8_t value);
    WireRecord& U32(int offset, uint32_t value);
    WireRecord& I32(int offset, int32_t value);
    WireRecord& F32(int offset, float value);

    // The idle record: size 153, mask 0x0002, state 1, nothing else.
    static WireRecord Idle();
    // The head of a running record: size 153, mask 0x6036, state 0.
    static WireRecord RunningHead();
};

// One line per field: offset, name, the bytes in hex and the value they read as.
std::string RecordText(const uint8_t (&bytes)[kRecordBytes]);
std::string RecordText(const WireRecord& record);
std::string RecordText(const TelemetryRecord& record);

}  // namespace fake
