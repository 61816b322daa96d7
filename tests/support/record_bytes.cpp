/*
 * Writes telemetry records byte by byte and turns any record into text, one line per field. A
 * single table of fields drives the text: it gives each field's place, width, label and reading,
 * and a compile-time check keeps it in step with the record size. The three RecordText overloads
 * meet in the one that takes raw bytes, so a record built by hand and a real TelemetryRecord give
 * texts that compare line by line.
 */
#include "support/record_bytes.h"

#include <cstdio>
#include <cstring>

#include "support/fake_host.h"

namespace fake {
namespace {

// Zero marks bytes that should hold nothing: they print as hex without a value, and are flagged
// only when one of them is set.
enum class Kind { U8, I8, U32, I32, F32, Zero };

struct Field {
    int offset;
    int size;
    const char* name;
    Kind kind;
};

constexpr Field kFields[] = {
    {0, 1, "recordSize", Kind::U8},
    {1, 4, "contentMask", Kind::U32},
    {5, 1, "state", Kind::U8},
    {6, 4, "engineRpm", Kind::U32},
    {10, 4, "zero", Kind::Zero},
    {14, 4, "yaw", Kind::F32},
    {18, 4, "pitch", Kind::F32},
    {22, 4, "roll", Kind::F32},
    {26, 4, "yawRate", Kind::F32},
    {30, 4, "pitchRate", Kind::F32},
    {34, 4, "rollRate", Kind::F32},
    {38, 12, "zero", Kind::Zero},
    {50, 4, "acceleration X", Kind::F32},
    {54, 4, "acceleration Z", Kind::F32},
    {58, 4, "acceleration Y", Kind::F32},
    {62, 4, "velocity X", Kind::F32},
    {66, 4, "velocity Z", Kind::F32},
    {70, 4, "velocity Y", Kind::F32},
    {74, 4, "zero", Kind::Zero},
    {78, 1, "surface 1", Kind::I8},
    {79, 1, "surface 2", Kind::I8},
    {80, 16, "zero", Kind::Zero},
    {96, 4, "worldPosition X", Kind::F32},
    {100, 4, "worldPosition Y", Kind::F32},
    {104, 4, "worldPosition Z", Kind::F32},
    {108, 4, "elapsedMs", Kind::I32},
    {112, 41, "zero", Kind::Zero},
};

// Carries the offset at which the next field must start: contentMask at 1 with 4 bytes makes it 5,
// where state begins. A gap, an overlap or an entry out of order fails, and the last entry must
// end at 112 + 41 = 153.
constexpr bool FieldsTileTheRecord() {
    int next = 0;
    for (const Field& f : kFields) {
        if (f.offset != next) return false;
        next += f.size;
    }
    return next == kRecordBytes;
}
static_assert(FieldsTileTheRecord(), "the field table covers the 153 bytes without gaps");

// Each byte is widened before its shift, so that a top byte of 0x80 or more does not reach the
// sign bit of an int. The bytes 36 60 00 00 read as 0x6036.
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void WriteU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// None of the setters checks its offset: the caller keeps offset plus width within the 153 bytes.
// Each returns the record, so calls can be chained.
WireRecord& WireRecord::U8(int offset, uint8_t value) {
    bytes[offset] = value;
    return *this;
}

WireRecord& WireRecord::I8(int offset, int8_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    return *this;
}

WireRecord& WireRecord::U32(int offset, uint32_t value) {
    WriteU32(bytes + offset, value);
    return *this;
}

WireRecord& WireRecord::I32(int offset, int32_t value) {
    WriteU32(bytes + offset, static_cast<uint32_t>(value));
    return *this;
}

WireRecord& WireRecord::F32(int offset, float value) {
    uint32_t bits = 0;
    // Copies the bit pattern instead of converting the number: 1.0f is stored as 00 00 80 3f.
    std::memcpy(&bits, &value, sizeof bits);
    WriteU32(bytes + offset, bits);
    return *this;
}

WireRecord WireRecord::Idle() {
    WireRecord r;
    r.U8(kSizeAt, 153).U32(kMaskAt, 0x0002).U8(kStateAt, 1);
    return r;
}

WireRecord WireRecord::RunningHead() {
    WireRecord r;
    r.U8(kSizeAt, 153).U32(kMaskAt, 0x6036).U8(kStateAt, 0);
    return r;
}

std::string RecordText(const uint8_t (&bytes)[kRecordBytes]) {
    std::string text;
    for (const Field& f : kFields) {
        const uint8_t* p = bytes + f.offset;
        char head[40];
        std::snprintf(head, sizeof head, "%3d %-16s", f.offset, f.name);
        text += head;
        bool allZero = true;
        for (int i = 0; i < f.size; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", p[i]);
            text += hex;
            allZero = allZero && p[i] == 0;
        }
        switch (f.kind) {
            case Kind::U8: text += " (" + std::to_string(p[0]) + ")"; break;
            // The signed cast makes a byte of 0xff read as -1, not 255.
            case Kind::I8: text += " (" + std::to_string(static_cast<int8_t>(p[0])) + ")"; break;
            case Kind::U32: text += " (" + std::to_string(ReadU32(p)) + ")"; break;
            case Kind::I32:
                text += " (" + std::to_string(static_cast<int32_t>(ReadU32(p))) + ")";
                break;
            case Kind::F32: {
                const uint32_t bits = ReadU32(p);
                float value = 0.0f;
                std::memcpy(&value, &bits, sizeof value);
                text += " (" + Number(static_cast<double>(value)) + ")";
                break;
            }
            case Kind::Zero:
                if (!allZero) text += " (NOT ZERO)";
                break;
        }
        text += "\n";
    }
    return text;
}

std::string RecordText(const WireRecord& record) { return RecordText(record.bytes); }

std::string RecordText(const TelemetryRecord& record) {
    // The copy below takes 153 bytes from the object, so a size that differed would read past it
    // or drop its tail.
    static_assert(sizeof record == kRecordBytes, "the record is 153 bytes");
    uint8_t bytes[kRecordBytes];
    std::memcpy(bytes, &record, sizeof bytes);
    return RecordText(bytes);
}

}  // namespace fake
