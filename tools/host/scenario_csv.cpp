// The scenario file reader: one CSV row per frame under a header that names the columns. The
// columns are one table; a file may give any of them in any order, and the ones it leaves out
// take the defaults of docs/scenario-format.md. Every fault is reported with its line and
// column, and nothing of a faulty file is used, except a last line cut short, which a host that
// died while its capture was written leaves behind: that line alone is set aside. A capture's
// comment lines (what made it, what it dropped, how it ended) are read into the notes.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "tools/host/scenario.h"
#include "tools/motion-recorder/recording.h"

namespace host {
namespace {

// Record: a text taken byte for byte that may be empty (the sent columns, compared as text);
// OptionalInt64: an integer or nothing (-1).
enum class Kind { Int32, Int64, Float, Double, Text, Record, OptionalInt64 };

struct Column {
    const char* name;
    Kind kind;
    void* (*field)(Frame&);
    // The column whose value this one copies when the file leaves it out; null for none.
    const char* copies;
    std::size_t record = 0;  // a Record column's place in Frame::sentFields
};

#define FIELD(member) [](Frame& f) -> void* { return &f.member; }

// Every column a scenario may have, then the ones that a capture adds.
const Column kPlainColumns[] = {
    {"dt", Kind::Float, FIELD(dt), nullptr},
    {"paused", Kind::Int32, FIELD(paused), nullptr},
    {"player_result", Kind::Int32, FIELD(playerResult), nullptr},
    {"player_id", Kind::Int64, FIELD(playerId), nullptr},
    {"vehicle_result", Kind::Int32, FIELD(vehicleResult), nullptr},
    {"vehicle_id", Kind::Int64, FIELD(vehicleId), nullptr},
    {"engine_result", Kind::Int32, FIELD(engineResult), nullptr},
    {"engine_running", Kind::Int32, FIELD(engineRunning), nullptr},
    {"rpm_result", Kind::Int32, FIELD(rpmResult), nullptr},
    {"rpm", Kind::Float, FIELD(rpm), nullptr},
    {"velocity_result", Kind::Int32, FIELD(velocityResult), nullptr},
    {"vel_x", Kind::Float, FIELD(velocity[0]), nullptr},
    {"vel_y", Kind::Float, FIELD(velocity[1]), nullptr},
    {"vel_z", Kind::Float, FIELD(velocity[2]), nullptr},
    {"vehicle_orientation_result", Kind::Int32, FIELD(vehicleOrientationResult), nullptr},
    {"vehicle_yaw", Kind::Double, FIELD(vehicleOrientation[0]), nullptr},
    {"vehicle_pitch", Kind::Double, FIELD(vehicleOrientation[1]), nullptr},
    {"vehicle_roll", Kind::Double, FIELD(vehicleOrientation[2]), nullptr},
    {"player_orientation_result", Kind::Int32, FIELD(playerOrientationResult), nullptr},
    {"player_yaw", Kind::Double, FIELD(playerOrientation[0]), "vehicle_yaw"},
    {"player_pitch", Kind::Double, FIELD(playerOrientation[1]), "vehicle_pitch"},
    {"player_roll", Kind::Double, FIELD(playerOrientation[2]), "vehicle_roll"},
    {"position_result", Kind::Int32, FIELD(positionResult), nullptr},
    {"pos_x", Kind::Double, FIELD(position[0]), nullptr},
    {"pos_y", Kind::Double, FIELD(position[1]), nullptr},
    {"pos_z", Kind::Double, FIELD(position[2]), nullptr},
    {"convert_result", Kind::Int32, FIELD(convertResult), nullptr},
    {"world_x", Kind::Double, FIELD(worldPosition[0]), "pos_x"},
    {"world_y", Kind::Double, FIELD(worldPosition[1]), "pos_y"},
    {"world_z", Kind::Double, FIELD(worldPosition[2]), "pos_z"},
    {"surface_result", Kind::Int32, FIELD(surfaceResult), nullptr},
    {"surface", Kind::Text, FIELD(surface), nullptr},
};
const Column kCaptureColumns[] = {
    {"frame", Kind::Int64, FIELD(frame), nullptr},
    {"mission_starts", Kind::Int32, FIELD(missionStarts), nullptr},
    {"player_id_a", Kind::Int32, FIELD(playerIdA), nullptr},
    {"vehicle_id_a", Kind::Int32, FIELD(vehicleIdA), nullptr},
    {"surface_always", Kind::Int32, FIELD(surfaceAlways), nullptr},
    {"surface_right", Kind::Text, FIELD(surfaceRight), nullptr},
    {"outputs_always", Kind::Int32, FIELD(outputsAlways), nullptr},
    {"sent", Kind::Int32, FIELD(sent), nullptr},
    {"frame_ns", Kind::OptionalInt64, FIELD(frameNs), nullptr},
    {"send_ns", Kind::OptionalInt64, FIELD(sendNs), nullptr},
    {"catch_up", Kind::Int32, FIELD(catchUp), nullptr},
};
#undef FIELD

// The record that was sent, one column per column of the recorder's CSV from "state" on, each
// named with the prefix "sent_".
constexpr std::size_t kFirstRecordColumn = 2;
constexpr std::size_t kRecordColumnCount = recording::kColumnCount - kFirstRecordColumn;
constexpr const char* kSentPrefix = "sent_";

const std::vector<Column>& Columns() {
    static const std::vector<Column> columns = [] {
        static std::string names[kRecordColumnCount];
        std::vector<Column> all(std::begin(kPlainColumns), std::end(kPlainColumns));
        all.insert(all.end(), std::begin(kCaptureColumns), std::end(kCaptureColumns));
        for (std::size_t i = 0; i < kRecordColumnCount; ++i) {
            names[i] = kSentPrefix + std::string(recording::kColumns[kFirstRecordColumn + i]);
            all.push_back({names[i].c_str(), Kind::Record, nullptr, nullptr, i});
        }
        return all;
    }();
    return columns;
}

struct Field {
    std::string text;
    std::size_t column;  // 1-based byte position where the field starts
};

class Reader {
public:
    Reader(const std::string& fileName, std::size_t line) : fileName_(fileName), line_(line) {}

    [[noreturn]] void Fail(std::size_t column, const std::string& text) const {
        throw ScenarioError(fileName_ + ":" + std::to_string(line_) + ":" +
                            std::to_string(column) + ": " + text);
    }

    // Splits one line at commas. A field in double quotes may hold commas and blanks, and ""
    // stands for one quote inside it; an unquoted field is taken byte for byte.
    std::vector<Field> Split(const std::string& line) const {
        std::vector<Field> fields;
        std::size_t i = 0;
        while (true) {
            Field field{{}, i + 1};
            if (i < line.size() && line[i] == '"') {
                ++i;
                while (true) {
                    if (i >= line.size()) Fail(field.column, "unterminated quoted field");
                    if (line[i] == '"') {
                        if (i + 1 < line.size() && line[i + 1] == '"') {
                            field.text += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field.text += line[i++];
                }
                if (i < line.size() && line[i] != ',') {
                    Fail(i + 1, "unexpected text after a closing quote");
                }
            } else {
                const std::size_t end = line.find(',', i);
                const std::size_t stop = end == std::string::npos ? line.size() : end;
                field.text = line.substr(i, stop - i);
                i = stop;
            }
            fields.push_back(std::move(field));
            if (i >= line.size()) break;
            ++i;  // the comma
        }
        return fields;
    }

    // lateNameCheck: the name's length is checked once the row's surface_always is known.
    void Store(const Column& column, const Field& field, Frame& frame, bool lateNameCheck) const {
        if (column.kind == Kind::Record) {
            frame.sentFields[column.record] = field.text;
            return;
        }
        void* target = column.field(frame);
        if (column.kind == Kind::Text) {
            const std::size_t longest = lateNameCheck ? kMaxSurfaceName + 1 : kMaxSurfaceName;
            if (field.text.size() > longest) {
                Fail(field.column, std::string(column.name) + ": a name of " +
                                       std::to_string(field.text.size()) +
                                       " bytes; the plug-in's buffer takes at most " +
                                       std::to_string(longest));
            }
            if (field.text.find('\0') != std::string::npos) {
                Fail(field.column, std::string(column.name) + ": a name holds a zero byte");
            }
            *static_cast<std::string*>(target) = field.text;
            return;
        }
        // Blanks around a number are allowed; locale plays no part.
        const std::size_t first = field.text.find_first_not_of(" \t");
        const std::size_t last = field.text.find_last_not_of(" \t");
        if (first == std::string::npos && column.kind == Kind::OptionalInt64) {
            *static_cast<int64_t*>(target) = -1;
            return;
        }
        if (first == std::string::npos) Fail(field.column, std::string(column.name) + ": empty");
        const char* begin = field.text.data() + first;
        const char* end = field.text.data() + last + 1;
        if (*begin == '+') ++begin;
        const std::size_t at = field.column + first;
        switch (column.kind) {
            case Kind::Int32:
                *static_cast<int32_t*>(target) = Parse<int32_t>(column, begin, end, at, "an integer");
                break;
            case Kind::Int64:
            case Kind::OptionalInt64:
                *static_cast<int64_t*>(target) = Parse<int64_t>(column, begin, end, at, "an integer");
                break;
            case Kind::Float:
                *static_cast<float*>(target) = ParseReal<float, uint32_t>(column, begin, end, at);
                break;
            case Kind::Double:
                *static_cast<double*>(target) = ParseReal<double, uint64_t>(column, begin, end, at);
                break;
            case Kind::Text:
            case Kind::Record:
                break;
        }
    }

private:
    template <typename T>
    T Parse(const Column& column, const char* begin, const char* end, std::size_t at,
            const char* what) const {
        T value{};
        const auto result = std::from_chars(begin, end, value);
        const std::string text(begin, end);
        if (result.ec == std::errc::result_out_of_range) {
            Fail(at, std::string(column.name) + ": '" + text + "' is out of range");
        }
        if (result.ec != std::errc() || result.ptr != end) {
            Fail(at, std::string(column.name) + ": '" + text + "' is not " + what);
        }
        return value;
    }

    // A number as Parse reads it, or a NaN with all its bits, nan(0x7fc00001), as a capture
    // writes one that nan and -nan would not give back: the bits carry the sign.
    template <typename T, typename Bits>
    T ParseReal(const Column& column, const char* begin, const char* end, std::size_t at) const {
        constexpr char kBits[] = "nan(0x";
        constexpr std::size_t kBitsSize = sizeof kBits - 1;
        const bool minus = begin < end && *begin == '-';
        if (static_cast<std::size_t>(end - begin) < minus + kBitsSize ||
            std::memcmp(begin + minus, kBits, kBitsSize) != 0) {
            return Parse<T>(column, begin, end, at, "a number");
        }
        Bits bits = 0;
        const auto result = std::from_chars(begin + minus + kBitsSize, end, bits, 16);
        T value;
        std::memcpy(&value, &bits, sizeof value);
        if (minus || result.ec != std::errc() || result.ptr + 1 != end || *result.ptr != ')' ||
            !std::isnan(value)) {
            Fail(at, std::string(column.name) + ": '" + std::string(begin, end) +
                         "' is not a NaN written with its bits, as " +
                         (sizeof(Bits) == 4 ? "nan(0x7fc00001)" : "nan(0x7ff8000000000001)"));
        }
        return value;
    }

    const std::string& fileName_;
    std::size_t line_;
};

bool Skipped(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos || line[first] == '#';
}

std::string KnownColumns() {
    std::string names;
    for (const Column& c : kPlainColumns) names += (names.empty() ? "" : ", ") + std::string(c.name);
    names += "; and";
    for (const Column& c : kCaptureColumns) names += " " + std::string(c.name) + ",";
    names += std::string(" ") + kSentPrefix + recording::kColumns[kFirstRecordColumn] + " to " +
             Columns().back().name;
    return names;
}

const Column* FindColumn(const std::string& name) {
    for (const Column& c : Columns()) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "TEXT" after "NAME: " in a comment line's body, or false.
bool After(const std::string& body, const char* name, std::string& text) {
    const std::string prefix = std::string(name) + ": ";
    if (body.rfind(prefix, 0) != 0) return false;
    text = body.substr(prefix.size());
    return true;
}

// Reads the integers of text that sit where pattern has '#', the rest matching exactly.
bool Numbers(const std::string& text, const char* pattern, int64_t* values, std::size_t count) {
    const char* p = text.data();
    const char* const end = p + text.size();
    std::size_t n = 0;
    for (const char* q = pattern; *q != 0; ++q) {
        if (*q == '#') {
            if (n == count) return false;
            const auto result = std::from_chars(p, end, values[n++]);
            if (result.ec != std::errc()) return false;
            p = result.ptr;
        } else if (p == end || *p++ != *q) {
            return false;
        }
    }
    return p == end && n == count;
}

// The limits a "held in the dropped frames" line names; names it does not know are left out.
uint8_t HeldLimits(const std::string& text) {
    uint8_t held = 0;
    std::istringstream names(text);
    for (std::string name; std::getline(names, name, ',');) {
        name = Trimmed(name);
        if (name == "rate_limit") held |= kRateLimitHeld;
        if (name == "acceleration_limit") held |= kAccelerationLimitHeld;
    }
    return held;
}

// The comment lines a capture writes: before the header what made it, among and after the rows
// what happened to the frames it could not keep. Any other comment stays a comment.
void ReadComment(const std::string& line, bool beforeHeader, ScenarioNotes& notes,
                 int64_t& pendingDrop, uint8_t& pendingHeld) {
    std::string body = Trimmed(line).substr(1);
    body = Trimmed(body);
    std::string text;
    int64_t values[2] = {0, 0};
    if (beforeHeader) {
        if (body.rfind("Orrindale capture", 0) == 0) notes.capture = true;
        if (After(body, "plugin", text)) notes.plugin = text;
        if (After(body, "started", text)) notes.started = text;
        if (After(body, "settings", text)) notes.settings = text;
        return;
    }
    if (After(body, "dropped", text) && Numbers(text, "# frames", values, 1)) {
        pendingDrop += values[0];
    } else if (After(body, "held in the dropped frames", text)) {
        pendingHeld |= HeldLimits(text);
    } else if (After(body, "stopped", text)) {
        notes.stopped = text;
    } else if (After(body, "mission starts after the last frame", text) &&
               Numbers(text, "#", values, 1) && values[0] >= 0 &&
               values[0] <= std::numeric_limits<int32_t>::max()) {
        notes.missionStartsAfter = static_cast<int32_t>(values[0]);
    } else if (After(body, "ended", text) &&
               Numbers(text, "# frames written, # dropped", values, 2)) {
        notes.ended = true;
        notes.endedWritten = values[0];
        notes.endedDropped = values[1];
    }
}

// What the fault of a cut line is, without its place "FILE:LINE:COLUMN: ".
std::string WithoutPlace(const std::string& message, const std::string& place) {
    const std::size_t from = message.find(": ", place.size());
    if (message.rfind(place, 0) != 0 || from == std::string::npos) return message;
    return message.substr(from + 2);
}

}  // namespace

Scenario ParseScenarioCsv(const std::string& text, const std::string& fileName, double rate) {
    Scenario scenario;
    scenario.name = fileName;
    ScenarioNotes& notes = scenario.notes;
    const std::vector<Column>& columns = Columns();
    const std::size_t columnCount = columns.size();
    const auto indexOf = [&columns](const char* name) {
        return static_cast<std::size_t>(FindColumn(name) - columns.data());
    };
    const std::size_t frameIndex = indexOf("frame"), sentIndex = indexOf("sent");
    const std::size_t sendNsIndex = indexOf("send_ns"), surfaceIndex = indexOf("surface");
    const std::size_t surfaceRightIndex = indexOf("surface_right");
    const std::size_t alwaysIndex = indexOf("surface_always");
    const std::size_t startsIndex = indexOf("mission_starts");
    const std::size_t outputsIndex = indexOf("outputs_always");
    const std::size_t frameNsIndex = indexOf("frame_ns"), catchUpIndex = indexOf("catch_up");

    std::vector<std::size_t> header;  // the column of each field
    std::vector<bool> present(columnCount, false);
    // Where each column's field starts in the row being read.
    std::vector<std::size_t> at(columnCount, 0);
    const bool lastLineCut = !text.empty() && text.back() != '\n';
    int64_t pendingDrop = 0;
    uint8_t pendingHeld = 0;
    std::istringstream lines(text);
    std::string line;
    std::size_t number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (Skipped(line)) {
            const std::size_t first = line.find_first_not_of(" \t");
            if (first != std::string::npos) {
                ReadComment(line, header.empty(), notes, pendingDrop, pendingHeld);
            }
            continue;
        }
        const Reader reader(fileName, number);
        if (header.empty()) {
            const std::vector<Field> names = reader.Split(line);
            // A file of another kind (a picture, a settings file) names none of the columns: one
            // line says so, not the whole list of them.
            if (std::none_of(names.begin(), names.end(), [](const Field& field) {
                    return FindColumn(Trimmed(field.text)) != nullptr;
                })) {
                reader.Fail(1, std::string("not a scenario CSV: its header names none of the "
                                           "columns (") + kFormatDocument + ")");
            }
            for (const Field& field : names) {
                const std::string name = Trimmed(field.text);
                const Column* column = FindColumn(name);
                if (column == nullptr) {
                    reader.Fail(field.column, "unknown column '" + name + "'; the columns are " +
                                                  KnownColumns());
                }
                const std::size_t index = static_cast<std::size_t>(column - columns.data());
                if (present[index]) reader.Fail(field.column, "column '" + name + "' given twice");
                present[index] = true;
                header.push_back(index);
            }
            // A record is checked whole or not at all.
            std::string missing;
            bool anyRecord = present[sentIndex] || present[sendNsIndex];
            for (std::size_t i = 0; i < columnCount; ++i) {
                if (columns[i].kind != Kind::Record) continue;
                anyRecord = anyRecord || present[i];
                if (!present[i]) missing += (missing.empty() ? "" : ", ") + std::string(columns[i].name);
            }
            if (!present[sentIndex]) missing = "sent" + (missing.empty() ? "" : ", " + missing);
            if (anyRecord && !missing.empty()) {
                reader.Fail(1, "the record a capture sent comes whole: the header lacks " + missing);
            }
            notes.records = present[sentIndex];
            notes.missionStarts = present[startsIndex];
            notes.times = present[indexOf("frame_ns")];
            continue;
        }
        const bool last = lastLineCut && lines.peek() == std::char_traits<char>::eof();
        Frame frame;
        // Split into as many fields as the header names: a fault after that is in a whole row.
        bool wholeRow = false;
        try {
            const std::vector<Field> fields = reader.Split(line);
            wholeRow = fields.size() == header.size();
            if (!wholeRow) {
                const std::size_t column =
                    fields.size() > header.size() ? fields[header.size()].column : line.size() + 1;
                reader.Fail(column, std::to_string(fields.size()) +
                                        " fields where the header has " +
                                        std::to_string(header.size()));
            }
            frame.dt = static_cast<float>(1.0 / rate);
            frame.frame = scenario.frames.empty() ? 0 : scenario.frames.back().frame + 1;
            if (notes.records) frame.sentFields.resize(kRecordColumnCount);
            const bool lateNameCheck = present[alwaysIndex];
            bool frameNsEmpty = false;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                at[header[i]] = fields[i].column;
                reader.Store(columns[header[i]], fields[i], frame, lateNameCheck);
                if (header[i] == frameNsIndex) frameNsEmpty = Trimmed(fields[i].text).empty();
            }
            if (frame.catchUp != 0 && frame.catchUp != 1) {
                reader.Fail(at[catchUpIndex], "catch_up: " + std::to_string(frame.catchUp) +
                                                  " is neither 0 nor 1");
            }
            // A catch-up row stands for frames the engine timed, and has no time of its own.
            if (frameNsEmpty && frame.catchUp == 0) reader.Fail(at[frameNsIndex], "frame_ns: empty");
            // A capture holds what each query left in its outputs, failed or not: handed back
            // as it was, the plug-in's buffers hold after each call what they held in the engine.
            if (notes.capture && !present[outputsIndex]) frame.outputsAlways = 1;
            for (std::size_t i = 0; i < columnCount; ++i) {
                if (present[i] || columns[i].copies == nullptr) continue;
                const Column* source = FindColumn(columns[i].copies);
                *static_cast<double*>(columns[i].field(frame)) =
                    *static_cast<double*>(source->field(frame));
            }
            // The catch-up rows of one run share the number of its last frame.
            const bool sameRun = !scenario.frames.empty() && frame.catchUp != 0 &&
                                 scenario.frames.back().catchUp != 0 &&
                                 frame.frame == scenario.frames.back().frame;
            if (!scenario.frames.empty() && present[frameIndex] && !sameRun &&
                frame.frame <= scenario.frames.back().frame) {
                reader.Fail(at[frameIndex], "frame: " + std::to_string(frame.frame) +
                                                " after frame " +
                                                std::to_string(scenario.frames.back().frame) +
                                                "; frame numbers increase");
            }
            if (frame.missionStarts < 0) {
                reader.Fail(at[startsIndex], "mission_starts: " +
                                                 std::to_string(frame.missionStarts) +
                                                 " is below 0");
            }
            // Left in the buffer without a zero, a name may fill all of its 260 bytes.
            const std::size_t longest = frame.surfaceAlways != 0 ? kMaxSurfaceName + 1 : kMaxSurfaceName;
            for (const std::size_t name : {surfaceIndex, surfaceRightIndex}) {
                const std::string& value = name == surfaceIndex ? frame.surface : frame.surfaceRight;
                if (value.size() > longest) {
                    reader.Fail(at[name], std::string(columns[name].name) + ": a name of " +
                                              std::to_string(value.size()) +
                                              " bytes; the plug-in's buffer takes at most " +
                                              std::to_string(longest));
                }
            }
            if (notes.records) {
                if (frame.sent != 0 && frame.sent != 1) {
                    reader.Fail(at[sentIndex], "sent: " + std::to_string(frame.sent) +
                                                   " is neither 0 nor 1");
                }
                if (frame.sent != 0 && frame.catchUp != 0) {
                    reader.Fail(at[sentIndex], "sent: 1 in a catch-up row, which is never compared");
                }
                for (std::size_t i = 0; i < columnCount; ++i) {
                    if (columns[i].kind != Kind::Record && i != sendNsIndex) continue;
                    if (i == sendNsIndex && !present[i]) continue;
                    const bool empty = columns[i].kind == Kind::Record
                                           ? frame.sentFields[columns[i].record].empty()
                                           : frame.sendNs < 0;
                    if (frame.sent == 1 && empty) {
                        reader.Fail(at[i], std::string(columns[i].name) + ": empty where sent is 1");
                    }
                    if (frame.sent == 0 && !empty) {
                        reader.Fail(at[i], std::string(columns[i].name) +
                                               ": a value where sent is 0");
                    }
                }
            }
        } catch (const ScenarioError& e) {
            // A scenario's whole last row is held to every rule, line feed or not; a capture's
            // is cut wherever it ends (below).
            if (!last || (wholeRow && !notes.capture)) throw;
            notes.cutLine = fileName + ":" + std::to_string(number);
            notes.cutReason = WithoutPlace(e.what(), notes.cutLine + ":");
            break;
        }
        // The capture's writer ends every row with a line feed: a row without one was cut
        // short, whether or not what is left of it reads as a row.
        if (last && notes.capture) {
            notes.cutLine = fileName + ":" + std::to_string(number);
            notes.cutReason = "a capture ends every row with one";
            break;
        }
        if (pendingDrop != 0) notes.dropped.emplace_back(frame.frame, pendingDrop);
        pendingDrop = 0;
        frame.heldInDropped = pendingHeld;
        pendingHeld = 0;
        scenario.frames.push_back(std::move(frame));
    }
    if (pendingDrop != 0) notes.dropped.emplace_back(-1, pendingDrop);
    if (header.empty()) {
        Reader(fileName, number == 0 ? 1 : number).Fail(1, "no header line: the file is empty");
    }
    if (scenario.frames.empty()) {
        Reader(fileName, number).Fail(1, "no frames: the file has a header but no rows");
    }
    return scenario;
}
Scenario LoadScenario(const std::string& spec, double rate, std::size_t maxFrames) {
    constexpr const char* kPrefix = "builtin:";
    if (spec.rfind(kPrefix, 0) == 0) {
        Scenario builtin = BuiltinScenario(spec.substr(std::strlen(kPrefix)), rate, maxFrames);
        for (std::size_t k = 0; k < builtin.frames.size(); ++k) {
            builtin.frames[k].frame = static_cast<int64_t>(k);
        }
        return builtin;
    }
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::u8path(spec);
    // A folder opens as a file of no bytes on some systems: it would read as an empty file.
    if (std::filesystem::is_directory(path, ec)) {
        throw ScenarioError(spec + ": a folder, not a scenario file");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ScenarioError(spec + ": cannot open the scenario file");
    std::ostringstream text;
    text << file.rdbuf();
    Scenario scenario = ParseScenarioCsv(text.str(), spec, rate);
    if (maxFrames != 0 && scenario.frames.size() > maxFrames) {
        scenario.frames.resize(maxFrames);
        // They came after the file's last frame, which is not played.
        scenario.notes.missionStartsAfter = 0;
    }
    return scenario;
}

}  // namespace host
