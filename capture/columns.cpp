// The table of the capture's columns and the writing of a row from it.
#include "capture/columns.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace orrindale {
namespace {

enum class Kind : uint8_t {
    Int32,
    Int64,
    UInt32,
    UInt64,
    Float,
    Double,
    Name,        // a 260-byte material name up to its first zero byte, quoted
    One,         // the constant 1
    FrameTime,   // from the frame's first reading of the clock to its last, in nanoseconds;
                 // empty in a catch-up row
    CatchUp,     // 1 in a catch-up row, else 0
    // The record's fields, empty when no record was sent:
    SentUInt8,
    SentInt8,
    SentUInt32,
    SentInt32,
    SentMask,     // 0x%04X
    SentFloat,    // the float widened to double, as the recorder writes it
    SentAngle,    // the same, for an angle or a rate in radians
    SentDegrees,  // radians as sent, times 180/pi in double precision
    SendTime,     // from the reading before the send to the last one, in nanoseconds
};

struct Column {
    const char* name;
    Kind kind;
    std::size_t offset;  // into CapturedFrame
    uint32_t query;      // the HostQuery it answers, 0 for none; 0 when the frame made no such query
};

#define AT(member) offsetof(CapturedFrame, member)
#define ANSWER(member) (AT(notes.answers) + offsetof(HostAnswers, member))
#define SENT(member) (AT(notes.record) + offsetof(TelemetryRecord, member))

constexpr Column kLeading[] = {
    {"frame", Kind::UInt64, AT(frame), 0},
    {"dt", Kind::Float, AT(dt), 0},
    {"mission_starts", Kind::UInt32, AT(missionStarts), 0},
    {"paused", Kind::Int32, ANSWER(paused), kPauseQuery},
    {"player_result", Kind::Int32, ANSWER(playerResult), kPlayerQuery},
    {"player_id_a", Kind::Int32, ANSWER(player.a), kPlayerQuery},
    {"player_id", Kind::Int64, ANSWER(player.b), kPlayerQuery},
    {"vehicle_result", Kind::Int32, ANSWER(vehicleResult), kVehicleQuery},
    {"vehicle_id_a", Kind::Int32, ANSWER(vehicle.a), kVehicleQuery},
    {"vehicle_id", Kind::Int64, ANSWER(vehicle.b), kVehicleQuery},
    {"engine_result", Kind::Int32, ANSWER(engineResult), kEngineRunningQuery},
    {"engine_running", Kind::Int32, ANSWER(engineRunning), kEngineRunningQuery},
    {"rpm_result", Kind::Int32, ANSWER(rpmResult), kRpmQuery},
    {"rpm", Kind::Float, ANSWER(rpm), kRpmQuery},
    {"velocity_result", Kind::Int32, ANSWER(velocityResult), kVelocityQuery},
    {"vel_x", Kind::Float, ANSWER(velocity[0]), kVelocityQuery},
    {"vel_y", Kind::Float, ANSWER(velocity[1]), kVelocityQuery},
    {"vel_z", Kind::Float, ANSWER(velocity[2]), kVelocityQuery},
    {"vehicle_orientation_result", Kind::Int32, ANSWER(vehicleOrientationResult), kVehicleOrientationQuery},
    {"vehicle_yaw", Kind::Double, ANSWER(vehicleOrientation[0]), kVehicleOrientationQuery},
    {"vehicle_pitch", Kind::Double, ANSWER(vehicleOrientation[1]), kVehicleOrientationQuery},
    {"vehicle_roll", Kind::Double, ANSWER(vehicleOrientation[2]), kVehicleOrientationQuery},
    {"player_orientation_result", Kind::Int32, ANSWER(playerOrientationResult), kPlayerOrientationQuery},
    {"player_yaw", Kind::Double, ANSWER(playerOrientation[0]), kPlayerOrientationQuery},
    {"player_pitch", Kind::Double, ANSWER(playerOrientation[1]), kPlayerOrientationQuery},
    {"player_roll", Kind::Double, ANSWER(playerOrientation[2]), kPlayerOrientationQuery},
    {"position_result", Kind::Int32, ANSWER(positionResult), kPositionQuery},
    {"pos_x", Kind::Double, ANSWER(position[0]), kPositionQuery},
    {"pos_y", Kind::Double, ANSWER(position[1]), kPositionQuery},
    {"pos_z", Kind::Double, ANSWER(position[2]), kPositionQuery},
    {"convert_result", Kind::Int32, ANSWER(convertResult), kConvertQuery},
    {"world_x", Kind::Double, ANSWER(worldPosition[0]), kConvertQuery},
    {"world_y", Kind::Double, ANSWER(worldPosition[1]), kConvertQuery},
    {"world_z", Kind::Double, ANSWER(worldPosition[2]), kConvertQuery},
    {"surface_result", Kind::Int32, ANSWER(surfaceResult), kSurfaceQuery},
    {"surface_always", Kind::One, 0, 0},
    {"surface", Kind::Name, AT(surface[0]), 0},
    {"surface_right", Kind::Name, AT(surface[1]), 0},
    {"sent", Kind::Int32, AT(notes.sent), 0},
};

// The record that was sent, as the recorder decodes it: its values under their names in the
// record's table (telemetry/record.h) with "sent_" before them, and right after the last angle
// the angles again in degrees.
struct SentValue {
    const char* name;
    const char* degrees;
    Kind kind;
    std::size_t offset;
};
#define SENT_NONE(...)
#define SENT_VALUE(field, byte, size, kind, column) \
    {"sent_" column, "sent_" column "_deg", Kind::Sent##kind, SENT(field)},
constexpr SentValue kSent[] = {ORRINDALE_RECORD_FIELDS(SENT_NONE, SENT_VALUE, SENT_NONE)};
#undef SENT_VALUE
#undef SENT_NONE

constexpr Column kTrailing[] = {
    {"frame_ns", Kind::FrameTime, 0, 0},
    {"send_ns", Kind::SendTime, 0, 0},
    {"catch_up", Kind::CatchUp, 0, 0},
};

constexpr std::size_t CountAngles() {
    std::size_t angles = 0;
    for (const SentValue& value : kSent) angles += value.kind == Kind::SentAngle ? 1 : 0;
    return angles;
}
constexpr std::size_t kColumnCount =
    std::size(kLeading) + std::size(kSent) + CountAngles() + std::size(kTrailing);

constexpr std::array<Column, kColumnCount> MakeColumns() {
    std::array<Column, kColumnCount> columns{};
    std::size_t n = 0;
    for (const Column& column : kLeading) columns[n++] = column;
    std::size_t lastAngle = 0;
    for (std::size_t i = 0; i < std::size(kSent); ++i) {
        if (kSent[i].kind == Kind::SentAngle) lastAngle = i;
    }
    for (std::size_t i = 0; i < std::size(kSent); ++i) {
        columns[n++] = {kSent[i].name, kSent[i].kind, kSent[i].offset, 0};
        if (i != lastAngle) continue;
        for (const SentValue& angle : kSent) {
            if (angle.kind != Kind::SentAngle) continue;
            columns[n++] = {angle.degrees, Kind::SentDegrees, angle.offset, 0};
        }
    }
    for (const Column& column : kTrailing) columns[n++] = column;
    return columns;
}
constexpr std::array<Column, kColumnCount> kColumns = MakeColumns();

#undef SENT
#undef ANSWER
#undef AT

// The bits of the quiet NaN that to_chars's nan reads back as, without the sign.
constexpr uint32_t kQuietFloat = 0x7fc00000u;
constexpr uint64_t kQuietDouble = 0x7ff8000000000000u;

// Appends within [p, end); the buffers are sized so that a row always fits.
class Out {
public:
    Out(char* begin, std::size_t size) : begin_(begin), p_(begin), end_(begin + size) {}

    // When the buffer is full the character is dropped rather than written past the end.
    void Char(char c) {
        if (p_ < end_) *p_++ = c;
    }
    void Text(const char* text) {
        while (*text != 0) Char(*text++);
    }
    // to_chars writes the shortest digits that read back as the same value of the type it is
    // given, whatever the locale, and adds no terminator. If the room runs out, p_ stays where it
    // was and the field is left out.
    template <typename Number>
    void Value(Number value) {
        const std::to_chars_result result = std::to_chars(p_, end_, value);
        if (result.ec == std::errc()) p_ = result.ptr;
    }
    // A float or a double. to_chars writes every NaN as nan or -nan, which read back as the
    // quiet NaN of that sign; any other NaN is written with all its bits, nan(0x7fc00001).
    template <typename Real, typename Bits>
    void Number(Real value, Bits quiet) {
        // NaNs compare unequal even to themselves, so the bits are compared instead. With the sign
        // masked off, 0xffc00000 equals the quiet pattern and goes out as -nan, while 0x7fc00001
        // does not and takes the hexadecimal form.
        Bits bits;
        std::memcpy(&bits, &value, sizeof bits);
        constexpr Bits kSign = Bits{1} << (sizeof(Bits) * 8 - 1);
        if (!std::isnan(value) || (bits & ~kSign) == quiet) {
            Value(value);
            return;
        }
        Text("nan(0x");
        const std::to_chars_result result = std::to_chars(p_, end_, bits, 16);
        if (result.ec == std::errc()) p_ = result.ptr;
        Char(')');
    }
    // A text in double quotes, with "" for a quote inside it.
    void Quoted(const char* text, std::size_t size) {
        // The quotes let a name hold a comma without shifting the columns after it. A name a"b
        // becomes "a""b".
        Char('"');
        for (std::size_t i = 0; i < size; ++i) {
            if (text[i] == '"') Char('"');
            Char(text[i]);
        }
        Char('"');
    }
    std::size_t Size() const { return static_cast<std::size_t>(p_ - begin_); }

private:
    char* begin_;
    char* p_;
    char* end_;
};

// Copies the bytes because the offset is only known at run time; memcpy needs no alignment and
// breaks no aliasing rule. T must be the member's own type.
template <typename T>
T Read(const CapturedFrame& frame, std::size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(&frame) + offset, sizeof value);
    return value;
}

// Whole seconds and the remainder are scaled apart, because ticks * 1000000000 would overflow
// int64 beyond about 9.2 billion ticks. At 10000000 ticks per second, 25000003 ticks give 2 *
// 1000000000 + 5000003 * 1000000000 / 10000000 = 2500000300. The last division rounds towards
// zero, and ticksPerSecond must not be 0.
int64_t Nanoseconds(int64_t ticks, int64_t ticksPerSecond) {
    if (ticksPerSecond == 1000000000) return ticks;
    return ticks / ticksPerSecond * 1000000000 + ticks % ticksPerSecond * 1000000000 / ticksPerSecond;
}

void Field(Out& out, const Column& column, const CapturedFrame& frame, int64_t ticksPerSecond,
           bool catchUp) {
    const FrameNotes& notes = frame.notes;
    const bool sent = notes.sent != 0;
    if (column.query != 0 && (notes.answers.made & column.query) == 0) {
        out.Char('0');
        return;
    }
    switch (column.kind) {
        case Kind::Int32: out.Value(Read<int32_t>(frame, column.offset)); break;
        case Kind::Int64: out.Value(Read<int64_t>(frame, column.offset)); break;
        case Kind::UInt32: out.Value(Read<uint32_t>(frame, column.offset)); break;
        case Kind::UInt64: out.Value(Read<uint64_t>(frame, column.offset)); break;
        case Kind::Float: out.Number(Read<float>(frame, column.offset), kQuietFloat); break;
        case Kind::Double: out.Number(Read<double>(frame, column.offset), kQuietDouble); break;
        case Kind::Name: {
            const char* name = reinterpret_cast<const char*>(&frame) + column.offset;
            const void* zero = std::memchr(name, 0, kCapturedNameBytes);
            out.Quoted(name, zero != nullptr ? static_cast<std::size_t>(
                                                   static_cast<const char*>(zero) - name)
                                             : kCapturedNameBytes);
            break;
        }
        case Kind::One: out.Char('1'); break;
        case Kind::FrameTime:
            if (!catchUp) out.Value(Nanoseconds(notes.endTicks - notes.startTicks, ticksPerSecond));
            break;
        case Kind::CatchUp: out.Char(catchUp ? '1' : '0'); break;
        case Kind::SentUInt8:
            if (sent) out.Value(static_cast<int>(Read<uint8_t>(frame, column.offset)));
            break;
        case Kind::SentInt8:
            if (sent) out.Value(static_cast<int>(Read<int8_t>(frame, column.offset)));
            break;
        case Kind::SentUInt32:
            if (sent) out.Value(Read<uint32_t>(frame, column.offset));
            break;
        case Kind::SentInt32:
            if (sent) out.Value(Read<int32_t>(frame, column.offset));
            break;
        case Kind::SentMask:
            if (sent) {
                char mask[16];
                std::snprintf(mask, sizeof mask, "0x%04X", Read<uint32_t>(frame, column.offset));
                out.Text(mask);
            }
            break;
        case Kind::SentFloat:
        case Kind::SentAngle:
            if (sent) out.Value(static_cast<double>(Read<float>(frame, column.offset)));
            break;
        case Kind::SentDegrees:
            if (sent) {
                out.Value(static_cast<double>(Read<float>(frame, column.offset)) * kDegreesPerRadian);
            }
            break;
        case Kind::SendTime:
            if (sent) out.Value(Nanoseconds(notes.endTicks - notes.sendTicks, ticksPerSecond));
            break;
    }
}

}  // namespace

std::size_t FormatHeader(char* out) {
    Out text(out, kMaxRowBytes);
    for (const Column& column : kColumns) {
        if (&column != kColumns.data()) text.Char(',');
        text.Text(column.name);
    }
    text.Char('\n');
    return text.Size();
}

std::size_t FormatRow(const CapturedFrame& frame, int64_t ticksPerSecond, char* out, bool catchUp) {
    Out text(out, kMaxRowBytes);
    for (const Column& column : kColumns) {
        if (&column != kColumns.data()) text.Char(',');
        Field(text, column, frame, ticksPerSecond, catchUp);
    }
    text.Char('\n');
    return text.Size();
}

}  // namespace orrindale
