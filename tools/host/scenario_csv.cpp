// The scenario file reader: one CSV row per frame under a header that names the columns. The
// columns are one table; a file may give any of them in any order, and the ones it leaves out
// take the defaults of docs/scenario-format.md. Every fault is reported with its line and
// column, and nothing of a faulty file is used, except a last line cut short, which a host that
// died while its capture was written leaves behind: that line alone is set aside. A capture's
// comment lines (what made it, what it dropped, how it ended) are read into the notes. The file
// is read a line at a time: through once when it is loaded, every row held to the rules, and
// again from a place in it at each reading of its frames.
//
// Index of this file:
// - Columns: every column a file may give (Columns), its kind, default and field of Frame.
// - Lines and fields: LineReader, one line split at its commas, quoted text kept whole, each
//   fault with its line and column.
// - The header and the comment lines: FindColumn, KnownColumns; ReadVersion and
//   ReadEndComment, a capture's first and last lines.
// - Rows: Layout and Places (what the header makes of each row), CsvRows (a reading of the
//   rows: Next, FollowHoles across a gap, ReadHeader, ReadRow with each row's checks).
// - The file: CsvSource (a reading from a place in the file), ReadCsv, ParseScenarioCsv,
//   ReadScenarioFile.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string_view>
#include <type_traits>

#include "tools/host/number_text.h"
#include "tools/host/os.h"
#include "tools/host/scenario.h"
#include "tools/motion-recorder/recording.h"

namespace host {
namespace {

// ---- Columns ---------------------------------------------------------------------------------

// Record: a field of the sent record, empty or read as the recorder writes it (record_values.h);
// OptionalInt64: an integer or nothing (-1).
enum class Kind { Int32, Int64, Float, Double, Text, Record, OptionalInt64 };

struct Column {
    const char* name;
    Kind kind;
    void* (*field)(Frame&);
    // The column whose value this one copies when the file leaves it out; null for none.
    const char* copies;
    std::size_t record = 0;  // a Record column's place in Frame::sentValues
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
using recording::kFirstRecordColumn;
using recording::kRecordColumnCount;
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

// ---- Lines and fields ------------------------------------------------------------------------

// A field of a line: its text as a view into the line, or, for a quoted field that holds a
// doubled quote, into a text of the reading's own (Fields), which holds it with each "" made one.
struct Field {
    std::string_view text;
    std::size_t column;  // 1-based byte position where the field starts
};

// The fields of a line, their buffers kept from one line to the next.
struct Fields {
    std::vector<Field> all;
    std::size_t count = 0;
    // The texts of quoted fields with a doubled quote; a deque, so that each stays where it is
    // while more are made.
    std::deque<std::string> unquoted;
    std::size_t unquotedUsed = 0;

    std::size_t size() const { return count; }
    const Field& operator[](std::size_t i) const { return all[i]; }
};

inline bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimmedSlowly(std::string_view text) {
    std::size_t first = 0, last = text.size();
    while (first < last && Blank(text[first])) ++first;
    while (last > first && Blank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// Without the blanks around it; most fields have none.
inline std::string_view Trimmed(std::string_view text) {
    if (!text.empty() && !Blank(text.front()) && !Blank(text.back())) return text;
    return TrimmedSlowly(text);
}

class LineReader {
public:
    LineReader(const std::string& fileName, std::size_t line) : fileName_(fileName), line_(line) {}

    [[noreturn]] void Fail(std::size_t column, const std::string& text) const {
        throw ScenarioError(fileName_ + ":" + std::to_string(line_) + ":" +
                            std::to_string(column) + ": " + text);
    }

    // Splits one line at commas into fields, each a view into line unless it is quoted and holds
    // a doubled quote. A field in double quotes may hold commas and blanks, and "" stands for one
    // quote inside it; an unquoted field is taken byte for byte.
    void Split(std::string_view line, Fields& fields) const {
        const char* const data = line.data();
        const std::size_t size = line.size();
        std::size_t count = 0;
        std::size_t i = 0;
        fields.unquotedUsed = 0;
        while (true) {
            if (count == fields.all.size()) fields.all.emplace_back();
            Field& field = fields.all[count++];
            field.column = i + 1;
            if (i < size && data[i] == '"') {
                const std::size_t start = ++i;
                bool doubled = false;
                while (true) {
                    if (i >= size) Fail(field.column, "unterminated quoted field");
                    if (data[i] == '"') {
                        if (i + 1 < size && data[i + 1] == '"') {
                            doubled = true;
                            i += 2;
                            continue;
                        }
                        break;
                    }
                    ++i;
                }
                field.text = line.substr(start, i - start);
                if (doubled) {
                    if (fields.unquotedUsed == fields.unquoted.size()) fields.unquoted.emplace_back();
                    std::string& text = fields.unquoted[fields.unquotedUsed++];
                    text.clear();
                    for (std::size_t k = start; k < i; ++k) {
                        text += data[k];
                        if (data[k] == '"') ++k;  // the second of the two
                    }
                    field.text = text;
                }
                ++i;  // the closing quote
                if (i < size && data[i] != ',') {
                    Fail(i + 1, "unexpected text after a closing quote");
                }
            } else {
                const void* comma = std::memchr(data + i, ',', size - i);
                const std::size_t stop =
                    comma != nullptr ? static_cast<std::size_t>(static_cast<const char*>(comma) - data) : size;
                field.text = std::string_view(data + i, stop - i);
                i = stop;
            }
            if (i >= size) break;
            ++i;  // the comma
        }
        fields.count = count;
    }

    // lateNameCheck: the name's length is checked once the row's surface_always is known.
    // checkOnly: a floating-point value need only be checked, not kept.
    void Store(const Column& column, const Field& field, Frame& frame, bool lateNameCheck,
               bool checkOnly) const {
        if (column.kind == Kind::Record) return;  // read once sent is known (Check)
        void* target = column.field(frame);
        if (column.kind == Kind::Text) {
            const std::size_t longest = lateNameCheck ? kMaxSurfaceName + 1 : kMaxSurfaceName;
            if (field.text.size() > longest) {
                Fail(field.column, std::string(column.name) + ": a name of " +
                                       std::to_string(field.text.size()) +
                                       " bytes; the plug-in's buffer takes at most " +
                                       std::to_string(longest));
            }
            if (field.text.find('\0') != std::string_view::npos) {
                Fail(field.column, std::string(column.name) + ": a name holds a zero byte");
            }
            static_cast<std::string*>(target)->assign(field.text.data(), field.text.size());
            return;
        }
        // Blanks around a number are allowed; locale plays no part.
        const std::string_view trimmed = Trimmed(field.text);
        if (trimmed.empty() && column.kind == Kind::OptionalInt64) {
            *static_cast<int64_t*>(target) = -1;
            return;
        }
        if (trimmed.empty()) Fail(field.column, std::string(column.name) + ": empty");
        const std::size_t first = static_cast<std::size_t>(trimmed.data() - field.text.data());
        const char* begin = trimmed.data();
        const char* end = trimmed.data() + trimmed.size();
        // One plus sign, not before another sign; from_chars takes only a minus.
        if (*begin == '+' && end - begin > 1 && begin[1] != '+' && begin[1] != '-') ++begin;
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
                if (checkOnly && SurelyANumber<float>(begin, end)) break;
                *static_cast<float*>(target) = ParseReal<float, uint32_t>(column, begin, end, at);
                break;
            case Kind::Double:
                if (checkOnly && SurelyANumber<double>(begin, end)) break;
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
        // Most of a capture's integers are a digit or two (a query's result, a flag).
        if (std::is_integral_v<T> && end - begin <= 2 && '0' <= *begin && *begin <= '9' &&
            (end - begin == 1 || ('0' <= begin[1] && begin[1] <= '9'))) {
            return static_cast<T>(end - begin == 1 ? *begin - '0'
                                                   : (*begin - '0') * 10 + (begin[1] - '0'));
        }
        T value{};
        const auto result = std::from_chars(begin, end, value);
        if (result.ec == std::errc() && result.ptr == end) return value;
        const std::string text(begin, end);
        if (result.ec == std::errc::result_out_of_range) {
            Fail(at, std::string(column.name) + ": '" + text + "' is out of range");
        }
        Fail(at, std::string(column.name) + ": '" + text + "' is not " + what);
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

// ---- The header and the comment lines --------------------------------------------------------

bool Skipped(std::string_view line) {
    const std::string_view trimmed = Trimmed(line);
    return trimmed.empty() || trimmed.front() == '#';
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

const Column* FindColumn(std::string_view name) {
    for (const Column& c : Columns()) {
        if (name == c.name) return &c;
    }
    return nullptr;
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
        name = std::string(Trimmed(name));
        if (name == "rate_limit") held |= kRateLimitHeld;
        if (name == "acceleration_limit") held |= kAccelerationLimitHeld;
    }
    return held;
}

// The first line of a capture, "# Orrindale capture N": N, the format's version, must be one
// this simulator reads, written as an integer and nothing more. A first line of any other text
// leaves the file a scenario.
constexpr char kVersionLine[] = "# Orrindale capture";

void ReadVersion(const std::string& line, const LineReader& reader, ScenarioNotes& notes) {
    constexpr std::size_t kPrefix = sizeof kVersionLine - 1;
    if (line.compare(0, kPrefix, kVersionLine) != 0) return;
    if (line.size() > kPrefix && line[kPrefix] != ' ') return;  // "# Orrindale captures": a comment
    const std::string text = line.size() > kPrefix ? line.substr(kPrefix + 1) : std::string();
    int version = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), version);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() ||
        version < kFirstCaptureVersion || version > kLastCaptureVersion) {
        reader.Fail(kPrefix + 2, "capture version " + text + "; this simulator reads " +
                                     std::to_string(kFirstCaptureVersion) + " and " +
                                     std::to_string(kLastCaptureVersion));
    }
    notes.capture = true;
    notes.version = version;
}

// The count of a line such as "# mission starts after the last frame: N", which drives a loop:
// above bound it is refused with its place; a text that is no count at all (a sign, a word)
// leaves the line a comment, as before. False for such a text.
bool BoundedCount(const std::string& line, const std::string& text, const char* what,
                  int64_t bound, const LineReader& reader, int64_t& count) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), count);
    if (result.ec == std::errc::result_out_of_range || count > bound) {
        // The count ends the line, blanks aside.
        const std::size_t column = line.find_last_not_of(" \t") + 2 - text.size();
        reader.Fail(column, std::string(what) + ": " + text + " is above " + std::to_string(bound) +
                                ", the most a scenario may ask for");
    }
    return true;
}

// The comment lines a capture writes: before the header what made it, among and after the rows
// what happened to the frames it could not keep (droppedLine: the count of the last "# dropped"
// line). Any other comment stays a comment.
// The comments a capture ends with that say how it ended, from a comment's body: true when
// body is one.
bool ReadEndComment(const std::string& body, ScenarioNotes& notes) {
    std::string text;
    int64_t values[2] = {0, 0};
    if (After(body, "stopped", text)) {
        notes.stopped = text;
        return true;
    }
    if (After(body, "ended", text) && Numbers(text, "# frames written, # dropped", values, 2)) {
        notes.ended = true;
        notes.endedWritten = values[0];
        notes.endedDropped = values[1];
        return true;
    }
    return false;
}

void ReadComment(const std::string& line, bool beforeHeader, const LineReader& reader,
                 ScenarioNotes& notes, uint8_t& pendingHeld, int64_t& droppedLine) {
    const std::string body(Trimmed(Trimmed(line).substr(1)));
    std::string text;
    int64_t values[2] = {0, 0};
    if (beforeHeader) {
        if (After(body, "plugin", text)) notes.plugin = text;
        if (After(body, "started", text)) notes.started = text;
        if (After(body, "settings", text)) notes.settings = text;
        return;
    }
    if (After(body, "held in the dropped frames", text)) {
        pendingHeld |= HeldLimits(text);
    } else if (ReadEndComment(body, notes)) {
    } else if (After(body, "mission starts after the last frame", text) &&
               BoundedCount(line, text, "mission starts after the last frame", kMaxMissionStarts,
                            reader, values[0])) {
        notes.missionStartsAfter = static_cast<int32_t>(values[0]);
    } else if (After(body, "dropped", text) && Numbers(text, "# frames", values, 1)) {
        droppedLine = values[0];
    }
}

// What the fault of a cut line is, without its place "FILE:LINE:COLUMN: ".
std::string WithoutPlace(const std::string& message, const std::string& place) {
    const std::size_t from = message.find(": ", place.size());
    if (message.rfind(place, 0) != 0 || from == std::string::npos) return message;
    return message.substr(from + 2);
}

// ---- Rows ------------------------------------------------------------------------------------

// What the header says, for every reading of the rows: the column of each field, which columns
// are present, and what a capture's first lines and the header make of each row.
struct Layout {
    std::vector<std::size_t> header;
    std::vector<std::size_t> fieldOf;  // each column's place in a row; for a present column alone
    std::vector<bool> present;
    bool capture = false;
    int version = 0;
    bool records = false;
};

// Where the lines come from: a file or a text, opened anew for each reading.
using Opener = std::function<std::unique_ptr<std::istream>()>;

// The places of the columns that the rules look at, found once.
struct Places {
    std::size_t dt, frame, sent, sendNs, surface, surfaceRight, always, starts, outputs, frameNs,
        catchUp;
    // For each column that copies another when the file leaves it out, the one it copies.
    std::vector<std::pair<std::size_t, std::size_t>> copies;

    Places() {
        const std::vector<Column>& columns = Columns();
        const auto indexOf = [&columns](const char* name) {
            return static_cast<std::size_t>(FindColumn(name) - columns.data());
        };
        dt = indexOf("dt");
        frame = indexOf("frame");
        sent = indexOf("sent");
        sendNs = indexOf("send_ns");
        surface = indexOf("surface");
        surfaceRight = indexOf("surface_right");
        always = indexOf("surface_always");
        starts = indexOf("mission_starts");
        outputs = indexOf("outputs_always");
        frameNs = indexOf("frame_ns");
        catchUp = indexOf("catch_up");
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].copies != nullptr) copies.emplace_back(i, indexOf(columns[i].copies));
        }
    }
};

const Places& ColumnPlaces() {
    static const Places places;
    return places;
}

// One reading of a CSV scenario's lines, from the top (the first, which reads the header, the
// capture's notes and the comments after the rows) or from a place after the header.
class CsvRows : public Scenario::Rows {
public:
    // The first reading: it fills layout from the header.
    CsvRows(std::unique_ptr<std::istream> in, const std::string& fileName, double rate, Layout& layout)
        : in_(std::move(in)), fileName_(fileName), rate_(rate), layout_(layout), first_(true) {}
    // A later reading, from mark.
    CsvRows(std::unique_ptr<std::istream> in, const std::string& fileName, double rate,
            Layout& layout, const Scenario::Mark& mark, bool recordValues)
        : in_(std::move(in)), fileName_(fileName), rate_(rate), layout_(layout), first_(false),
          recordValues_(recordValues),
          headerRead_(mark.index != 0), offset_(mark.offset), number_(mark.line), rows_(mark.index),
          lastFrame_(mark.lastFrame), lastCatchUp_(mark.lastCatchUp),
          lastOwnFrame_(mark.lastOwnFrame), droppedLine_(mark.droppedLine),
          afterHole_(mark.afterHole), digest_(mark.digest) {
        in_->seekg(static_cast<std::streamoff>(mark.offset));
    }
    CsvRows(const CsvRows&) = delete;
    CsvRows& operator=(const CsvRows&) = delete;

    bool Next(Frame& frame) override;
    void SkipToEnd() override;

    Scenario::Mark Here() const override {
        Scenario::Mark mark;
        mark.offset = offset_;
        mark.line = number_;
        mark.lastFrame = lastFrame_;
        mark.lastCatchUp = lastCatchUp_;
        mark.lastOwnFrame = lastOwnFrame_;
        mark.droppedLine = droppedLine_;
        mark.afterHole = afterHole_;
        mark.digest = digest_;
        return mark;
    }

    const ScenarioNotes& Notes() const { return notes_; }

private:
    // The next line into line_ (a view into the buffer, valid until the next), without its
    // line feed; last when the file ended it. False at the end of the file.
    bool NextLine(bool& last);
    void ReadHeader(const LineReader& reader);
    // The row in line_ into frame; throws ScenarioError at a fault.
    void ReadRow(const LineReader& reader, Frame& frame, bool& wholeRow);
    // A capture of version 2: the holes before a row and what of its record they leave unknown.
    void FollowHoles(Frame& frame);
    // At the end of the first reading: the holes and the end line's counts, in words.
    void DescribeDamage();
    // The lines after the file's last row into notes_, read from the file's end back to it.
    void ReadLastComments();

    std::unique_ptr<std::istream> in_;
    const std::string& fileName_;
    double rate_;
    Layout& layout_;
    bool first_;
    bool recordValues_ = true;  // a record's values read, not its text alone
    // Past the header: a reading from the first frame reads from the top of the file again.
    bool headerRead_ = false;
    bool done_ = false;
    std::uint64_t offset_ = 0;  // of the next line
    std::size_t number_ = 0;    // the line read last, from 1
    std::size_t rows_ = 0;      // rows read, the mark's included
    int64_t lastFrame_ = 0;
    int32_t lastCatchUp_ = 0;
    int64_t lastOwnFrame_ = -1;  // these three as a Mark's
    int64_t droppedLine_ = -1;
    uint8_t afterHole_ = 0;
    std::uint64_t digest_ = 0;  // of the lines read, as a Mark's
    uint8_t pendingHeld_ = 0;
    ScenarioNotes notes_;  // the first reading's
    // The first reading's: frame rows (no catch-up rows), and the first hole in words.
    bool skipped_ = false;  // it read the rows up to a frame, then the file's end (SkipToEnd)
    int64_t ownRows_ = 0;
    std::string firstHole_;
    // The file a large piece at a time: the lines are found in the piece, without a copy.
    std::vector<char> buffer_ = std::vector<char>(256 * 1024);
    std::size_t begin_ = 0, end_ = 0;  // what of buffer_ is read and not yet handed out
    bool ended_ = false;               // the file has nothing more past end_
    std::string_view line_;
    Fields fields_;
};

// A line's share of a reading's digest: eight bytes at a time, each word mixed in, so that a line
// that differs anywhere gives another sum (it looks for a file changed between two readings, not
// for one made to look the same).
std::uint64_t LineHash(std::string_view line) {
    std::uint64_t hash = 0x9e3779b97f4a7c15u ^ line.size();
    std::size_t i = 0;
    for (; i + 8 <= line.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, line.data() + i, 8);
        hash = (hash ^ word) * 0xff51afd7ed558ccdu;
        hash ^= hash >> 29;
    }
    std::uint64_t rest = 0;
    std::memcpy(&rest, line.data() + i, line.size() - i);
    hash = (hash ^ rest) * 0xc4ceb9fe1a85ec53u;
    return hash ^ (hash >> 32);
}

// A frame's values as a row without them leaves them, the buffers of its texts kept.
void Reset(Frame& frame) {
    std::string surface = std::move(frame.surface), right = std::move(frame.surfaceRight);
    std::string sent = std::move(frame.sentText);
    frame = Frame();
    surface.clear();
    right.clear();
    sent.clear();
    frame.surface = std::move(surface);
    frame.surfaceRight = std::move(right);
    frame.sentText = std::move(sent);
}

bool CsvRows::NextLine(bool& last) {
    for (;;) {
        char* const data = buffer_.data();
        const void* feed = std::memchr(data + begin_, '\n', end_ - begin_);
        if (feed != nullptr) {
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(feed) - data);
            line_ = std::string_view(data + begin_, at - begin_);
            begin_ = at + 1;
            last = false;
            return true;
        }
        if (ended_) {
            if (begin_ == end_) return false;
            line_ = std::string_view(data + begin_, end_ - begin_);
            begin_ = end_;
            last = true;
            return true;
        }
        // The line begun at begin_ goes to the front, and the rest of the piece is read.
        std::memmove(data, data + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        if (end_ == buffer_.size()) buffer_.resize(2 * buffer_.size());  // a line longer than it
        in_->read(buffer_.data() + end_, static_cast<std::streamsize>(buffer_.size() - end_));
        end_ += static_cast<std::size_t>(in_->gcount());
        ended_ = !*in_;
    }
}

bool CsvRows::Next(Frame& frame) {
    bool last = false;
    while (!done_ && NextLine(last)) {
        ++number_;
        const std::uint64_t hash = LineHash(line_);
        digest_ = (digest_ ^ hash) * 0x100000001b3u + number_;
        // A line ended by the end of the file, not by a line feed.
        offset_ += line_.size() + (last ? 0 : 1);
        if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
        if (Skipped(line_)) {
            const std::size_t first = line_.find_first_not_of(" \t");
            if (first != std::string::npos) {
                const LineReader reader(fileName_, number_);
                const std::string line(line_);
                if (number_ == 1 && first_) ReadVersion(line, reader, notes_);
                ReadComment(line, !headerRead_, reader, notes_, pendingHeld_, droppedLine_);
            }
            continue;
        }
        const LineReader reader(fileName_, number_);
        if (!headerRead_) {
            if (first_) ReadHeader(reader);
            headerRead_ = true;
            continue;
        }
        bool wholeRow = false;
        try {
            ReadRow(reader, frame, wholeRow);
        } catch (const ScenarioError& e) {
            // A scenario's whole last row is held to every rule, line feed or not; a capture's
            // is cut wherever it ends (below).
            if (!last || (wholeRow && !layout_.capture)) throw;
            notes_.cutLine = fileName_ + ":" + std::to_string(number_);
            notes_.cutReason = WithoutPlace(e.what(), notes_.cutLine + ":");
            break;
        }
        // The capture's writer ends every row with a line feed: a row without one was cut
        // short, whether or not what is left of it reads as a row.
        if (last && layout_.capture) {
            notes_.cutLine = fileName_ + ":" + std::to_string(number_);
            notes_.cutReason = "a capture ends every row with one";
            break;
        }
        frame.heldInDropped = pendingHeld_;
        pendingHeld_ = 0;
        if (layout_.version >= 2) FollowHoles(frame);
        if (first_ && (frame.heldInDropped != 0 || (frame.afterHole & kFirstAfterHole) != 0)) {
            notes_.holdsMayOpen = true;
        }
        lastFrame_ = frame.frame;
        lastCatchUp_ = frame.catchUp;
        ++rows_;
        return true;
    }
    done_ = true;
    if (first_ && layout_.header.empty()) {
        LineReader(fileName_, number_ == 0 ? 1 : number_).Fail(1, "no header line: the file is empty");
    }
    if (first_ && rows_ == 0) {
        LineReader(fileName_, number_).Fail(1, "no frames: the file has a header but no rows");
    }
    if (first_ && layout_.version >= 2) DescribeDamage();
    return false;
}

// A gap in the frame numbers is bridged by the catch-up rows after a "# dropped" line that
// counts it, as the plug-in writes them; any other gap is a hole, which only a lost part of the
// file leaves. After a hole the rows say when the replay's plug-in is where the engine's was
// again (AfterHole). The catch-up rows take part like any row: they are played.
void CsvRows::FollowHoles(Frame& frame) {
    if (frame.catchUp == 0) {
        const int64_t expected = lastOwnFrame_ + 1;
        const int64_t gap = frame.frame - expected;
        const bool bridged = gap == 0 || (lastCatchUp_ != 0 && droppedLine_ == gap);
        if (!bridged) {
            if (first_ && notes_.holes == 0) {
                notes_.firstMissing = expected;
                firstHole_ = (gap == 1 ? "frame " + std::to_string(expected)
                                       : "frames " + std::to_string(expected) + " to " +
                                             std::to_string(frame.frame - 1)) +
                             (lastCatchUp_ == 0 ? " missing without catch-up rows"
                              : droppedLine_ < 0
                                  ? " skipped by catch-up rows that follow no \"# dropped\" line"
                                  : " skipped where the \"# dropped\" line before their catch-up "
                                    "rows counts " + std::to_string(droppedLine_));
            }
            if (first_) {
                ++notes_.holes;
                notes_.missing += gap;
            }
            afterHole_ = kAcrossHole;
            frame.afterHole = kFirstAfterHole;
        }
        lastOwnFrame_ = frame.frame;
        droppedLine_ = -1;
        if (first_) ++ownRows_;
    }
    if (afterHole_ == 0) return;
    // The sampler stops at a failed player or vehicle query (a reset), and takes every value
    // while the engine runs: the velocity unless its query fails, the orientation either way.
    const bool reset = frame.playerResult != 0 || frame.vehicleResult != 0;
    const bool takes = !reset && frame.engineResult == 0 && frame.engineRunning != 0;
    // What this row sets from its own answers is the engine's from this row on, but for the
    // differences it takes, which are its rates and accelerations: the next row's are.
    uint8_t now = afterHole_;
    if (reset) now &= static_cast<uint8_t>(~kElapsedAcrossHole);
    if (takes && frame.surfaceResult != 0) now &= static_cast<uint8_t>(~kSurfaceAcrossHole);
    frame.afterHole |= now;
    if (reset || (takes && frame.velocityResult == 0)) {
        now &= static_cast<uint8_t>(~kTakenAcrossHole);
    }
    afterHole_ = now;
}

void CsvRows::DescribeDamage() {
    std::string damage;
    if (notes_.holes != 0) {
        damage = firstHole_;
        if (notes_.holes > 1) {
            damage += " (" + std::to_string(notes_.holes) + " holes, " +
                      std::to_string(notes_.missing) + " frames)";
        }
    }
    // The rows' own count and the frames their numbers skip (dropped, or lost) against the end
    // line's counts: frames dropped after the last row have no row to skip.
    const int64_t skipped = lastOwnFrame_ + 1 - ownRows_;
    if (!skipped_ && notes_.ended &&
        (notes_.endedWritten != ownRows_ || notes_.endedDropped < skipped)) {
        damage += (damage.empty() ? "" : "; ") + std::string("the end line counts ") +
                  std::to_string(notes_.endedWritten) + " frames written, " +
                  std::to_string(notes_.endedDropped) + " dropped, where the rows hold " +
                  std::to_string(ownRows_) + " and skip " + std::to_string(skipped);
    }
    notes_.damage = damage;
}

void CsvRows::SkipToEnd() {
    if (done_) return;
    done_ = true;
    skipped_ = true;
    ReadLastComments();
    if (layout_.version >= 2) DescribeDamage();
}

void CsvRows::ReadLastComments() {
    // From the end back, a larger piece each time, until a row or the place the reading stopped
    // is reached; the lines before that row were the rows this reading skipped.
    in_->clear();
    in_->seekg(0, std::ios::end);
    const std::uint64_t size = static_cast<std::uint64_t>(in_->tellg());
    std::string tail;
    std::vector<std::string_view> comments;
    for (std::uint64_t piece = 64 * 1024;; piece *= 4) {
        const std::uint64_t from = size - offset_ > piece ? size - piece : offset_;
        tail.resize(static_cast<std::size_t>(size - from));
        in_->clear();
        in_->seekg(static_cast<std::streamoff>(from));
        in_->read(tail.data(), static_cast<std::streamsize>(tail.size()));
        tail.resize(static_cast<std::size_t>(in_->gcount()));
        std::string_view text(tail);
        // A piece that starts inside a line starts at the next.
        if (from != offset_) {
            const std::size_t feed = text.find('\n');
            text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
        }
        comments.clear();
        bool row = false;
        while (!text.empty() && !row) {
            const std::size_t end = text.size() - (text.back() == '\n' ? 1 : 0);
            const std::size_t feed = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
            const std::size_t start = feed == std::string_view::npos ? 0 : feed + 1;
            std::string_view line = text.substr(start, end - start);
            text = text.substr(0, start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            row = !Skipped(line);
            if (!row) comments.push_back(line);
        }
        if (row || from == offset_) break;
    }
    for (auto line = comments.rbegin(); line != comments.rend(); ++line) {
        const std::size_t first = line->find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        ReadEndComment(std::string(Trimmed(Trimmed(*line).substr(1))), notes_);
    }
}

void CsvRows::ReadHeader(const LineReader& reader) {
    const std::vector<Column>& columns = Columns();
    const Places& places = ColumnPlaces();
    Fields names;
    reader.Split(line_, names);
    // A file of another kind (a picture, a settings file) names none of the columns: one line
    // says so, not the whole list of them.
    const auto first = names.all.begin();
    const auto last = first + static_cast<std::ptrdiff_t>(names.size());
    if (std::none_of(first, last, [](const Field& field) {
            return FindColumn(Trimmed(field.text)) != nullptr;
        })) {
        reader.Fail(1, std::string("not a scenario CSV: its header names none of the columns (") +
                           kFormatDocument + ")");
    }
    // The simulator's own outputs (telemetry.csv, spikes.csv, send-times.csv) open with frame and
    // time, which no scenario has: one line says so.
    if (names.size() > 1 && Trimmed(names[0].text) == "frame" && Trimmed(names[1].text) == "time") {
        reader.Fail(1, std::string("not a scenario CSV: the header is that of an output of "
                                   "orrindale-host (telemetry.csv, spikes.csv, send-times.csv), "
                                   "which is not played (") +
                           kFormatDocument + ")");
    }
    std::vector<bool> present(columns.size(), false);
    std::vector<std::size_t> header;
    for (auto field = first; field != last; ++field) {
        const std::string name(Trimmed(field->text));
        const Column* column = FindColumn(name);
        if (column == nullptr) {
            reader.Fail(field->column, "unknown column '" + name + "'; the columns are " +
                                           KnownColumns());
        }
        const std::size_t index = static_cast<std::size_t>(column - columns.data());
        if (present[index]) reader.Fail(field->column, "column '" + name + "' given twice");
        present[index] = true;
        header.push_back(index);
    }
    // A record is checked whole or not at all.
    std::string missing;
    bool anyRecord = present[places.sent] || present[places.sendNs];
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].kind != Kind::Record) continue;
        anyRecord = anyRecord || present[i];
        if (!present[i]) missing += (missing.empty() ? "" : ", ") + std::string(columns[i].name);
    }
    if (!present[places.sent]) missing = "sent" + (missing.empty() ? "" : ", " + missing);
    if (anyRecord && !missing.empty()) {
        reader.Fail(1, "the record a capture sent comes whole: the header lacks " + missing);
    }
    notes_.records = present[places.sent];
    notes_.missionStarts = present[places.starts];
    notes_.times = present[places.frameNs];
    layout_.fieldOf.assign(columns.size(), 0);
    for (std::size_t i = 0; i < header.size(); ++i) layout_.fieldOf[header[i]] = i;
    layout_.header = std::move(header);
    layout_.present = std::move(present);
    layout_.capture = notes_.capture;
    layout_.version = notes_.version;
    layout_.records = notes_.records;
}

void CsvRows::ReadRow(const LineReader& reader, Frame& frame, bool& wholeRow) {
    const std::vector<Column>& columns = Columns();
    const Places& places = ColumnPlaces();
    const std::vector<std::size_t>& header = layout_.header;
    const std::vector<bool>& present = layout_.present;
    // Split into as many fields as the header names: a fault after that is in a whole row.
    reader.Split(line_, fields_);
    const Fields& fields = fields_;
    wholeRow = fields.size() == header.size();
    if (!wholeRow) {
        const std::size_t column =
            fields.size() > header.size() ? fields[header.size()].column : line_.size() + 1;
        reader.Fail(column, std::to_string(fields.size()) + " fields where the header has " +
                                std::to_string(header.size()));
    }
    Reset(frame);
    frame.dt = static_cast<float>(1.0 / rate_);
    frame.frame = rows_ == 0 ? 0 : lastFrame_ + 1;
    const bool lateNameCheck = present[places.always];
    const std::vector<std::size_t>& fieldOf = layout_.fieldOf;
    // Where a present column's field starts, for a fault's place.
    const auto at = [&](std::size_t column) { return fields[fieldOf[column]].column; };
    // The first reading checks every row and counts the frames and their clock: of the
    // floating-point values it keeps the frame time alone.
    const std::size_t count = fields.size();
    const std::size_t dt = present[places.dt] ? fieldOf[places.dt] : count;
    for (std::size_t i = 0; i < count; ++i) {
        reader.Store(columns[header[i]], fields.all[i], frame, lateNameCheck, first_ && i != dt);
    }
    const bool frameNsEmpty =
        present[places.frameNs] && Trimmed(fields[fieldOf[places.frameNs]].text).empty();
    if (frame.catchUp != 0 && frame.catchUp != 1) {
        reader.Fail(at(places.catchUp), "catch_up: " + std::to_string(frame.catchUp) +
                                            " is neither 0 nor 1");
    }
    // A catch-up row stands for frames the engine timed, and has no time of its own.
    if (frameNsEmpty && frame.catchUp == 0) reader.Fail(at(places.frameNs), "frame_ns: empty");
    // A capture holds what each query left in its outputs, failed or not: handed back as it
    // was, the plug-in's buffers hold after each call what they held in the engine.
    if (layout_.capture && !present[places.outputs]) frame.outputsAlways = 1;
    for (const auto& copy : places.copies) {
        if (present[copy.first]) continue;
        *static_cast<double*>(columns[copy.first].field(frame)) =
            *static_cast<double*>(columns[copy.second].field(frame));
    }
    if (present[places.frame] && (frame.frame < 0 || frame.frame > kMaxFrameNumber)) {
        reader.Fail(at(places.frame), "frame: " + std::to_string(frame.frame) +
                                          " is not from 0 to " + std::to_string(kMaxFrameNumber));
    }
    // The catch-up rows of one run share the number of its last frame.
    const bool sameRun = rows_ != 0 && frame.catchUp != 0 && lastCatchUp_ != 0 &&
                         frame.frame == lastFrame_;
    if (rows_ != 0 && present[places.frame] && !sameRun && frame.frame <= lastFrame_) {
        reader.Fail(at(places.frame), "frame: " + std::to_string(frame.frame) + " after frame " +
                                          std::to_string(lastFrame_) + "; frame numbers increase");
    }
    if (frame.missionStarts < 0) {
        reader.Fail(at(places.starts), "mission_starts: " + std::to_string(frame.missionStarts) +
                                           " is below 0");
    }
    // Each mission start is a call into the plug-in, which reads its settings file again.
    if (frame.missionStarts > kMaxMissionStarts) {
        reader.Fail(at(places.starts), "mission_starts: " + std::to_string(frame.missionStarts) +
                                           " is above " + std::to_string(kMaxMissionStarts) +
                                           ", the most a scenario may ask for");
    }
    // Left in the buffer without a zero, a name may fill all of its 260 bytes.
    const std::size_t longest = frame.surfaceAlways != 0 ? kMaxSurfaceName + 1 : kMaxSurfaceName;
    for (const std::size_t name : {places.surface, places.surfaceRight}) {
        const std::string& value = name == places.surface ? frame.surface : frame.surfaceRight;
        if (value.size() > longest) {
            reader.Fail(at(name), std::string(columns[name].name) + ": a name of " +
                                      std::to_string(value.size()) +
                                      " bytes; the plug-in's buffer takes at most " +
                                      std::to_string(longest));
        }
    }
    if (!layout_.records) return;
    if (frame.sent != 0 && frame.sent != 1) {
        reader.Fail(at(places.sent), "sent: " + std::to_string(frame.sent) + " is neither 0 nor 1");
    }
    if (frame.sent != 0 && frame.catchUp != 0) {
        reader.Fail(at(places.sent), "sent: 1 in a catch-up row, which is never compared");
    }
    // send_ns, then the record's fields in their order.
    static const std::vector<std::size_t> kRecordColumns = [&columns] {
        std::vector<std::size_t> record;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].kind == Kind::Record) record.push_back(i);
        }
        return record;
    }();
    const auto given = [&](std::size_t i, bool empty) {
        if (frame.sent == 1 && empty) {
            reader.Fail(at(i), std::string(columns[i].name) + ": empty where sent is 1");
        }
        if (frame.sent == 0 && !empty) {
            reader.Fail(at(i), std::string(columns[i].name) + ": a value where sent is 0");
        }
    };
    if (present[places.sendNs]) given(places.sendNs, frame.sendNs < 0);
    // The record's texts as the row holds them: one stretch of the line when its fields stand
    // side by side in their order, as a capture writes them.
    std::string_view stretch;
    bool oneStretch = true;
    for (const std::size_t i : kRecordColumns) {
        const std::string_view text = fields[fieldOf[i]].text;
        given(i, Trimmed(text).empty());
        if (frame.sent != 1) continue;
        const std::size_t field = columns[i].record;
        // The first reading checks the values; a later one reads them, when they are wanted.
        const bool read = first_ ? IsRecordValue(field, text)
                                 : !recordValues_ || ReadRecordValue(field, text, frame.sentValues[field]);
        if (!read) {
            reader.Fail(at(i) + static_cast<std::size_t>(Trimmed(text).data() - text.data()),
                        std::string(columns[i].name) + ": '" + std::string(Trimmed(text)) +
                            "' is not " + RecordValueKind(field));
        }
        if (field == 0) {
            stretch = text;
            oneStretch = text.data() >= line_.data() && text.data() < line_.data() + line_.size();
        } else if (oneStretch && text.data() == stretch.data() + stretch.size() + 1) {
            stretch = std::string_view(stretch.data(), stretch.size() + 1 + text.size());
        } else {
            oneStretch = false;
        }
    }
    if (frame.sent == 1 && oneStretch) {
        frame.sentText.assign(stretch.data(), stretch.size());
    } else if (frame.sent == 1) {
        for (const std::size_t i : kRecordColumns) {
            if (columns[i].record != 0) frame.sentText += ',';
            const std::string_view text = fields[fieldOf[i]].text;
            frame.sentText.append(text.data(), text.size());
        }
    }
    frame.sentValuesRead = frame.sent == 1 && recordValues_ && !first_;
}

// ---- The file --------------------------------------------------------------------------------

// A CSV scenario: its layout, from the first reading, for every later one.
class CsvSource : public Scenario::Source {
public:
    CsvSource(Opener open, std::string fileName, double rate)
        : open_(std::move(open)), fileName_(std::move(fileName)), rate_(rate) {}

    std::unique_ptr<CsvRows> First() { return std::make_unique<CsvRows>(open_(), fileName_, rate_, layout_); }

    std::unique_ptr<Scenario::Rows> From(const Scenario::Mark& mark, bool recordValues) const override {
        return std::make_unique<CsvRows>(open_(), fileName_, rate_, layout_, mark, recordValues);
    }

private:
    Opener open_;
    std::string fileName_;
    double rate_;
    // Filled by the first reading, before any other is made; only read after that.
    mutable Layout layout_;
};

Scenario ReadCsv(Opener open, const std::string& fileName, double rate, std::size_t maxFrames) {
    auto source = std::make_shared<CsvSource>(std::move(open), fileName, rate);
    const std::unique_ptr<CsvRows> first = source->First();
    const CsvRows& rows = *first;
    return Scenario::Count(fileName, source, *first, maxFrames, [&rows] { return rows.Notes(); });
}

}  // namespace

Scenario ParseScenarioCsv(const std::string& text, const std::string& fileName, double rate) {
    auto shared = std::make_shared<const std::string>(text);
    return ReadCsv([shared]() -> std::unique_ptr<std::istream> {
        return std::make_unique<std::istringstream>(*shared);
    }, fileName, rate, 0);
}

Scenario ReadScenarioFile(const std::string& file, double rate, std::size_t maxFrames) {
    std::error_code ec;
    const std::filesystem::path path = PathFromUtf8(file);
    // A folder opens as a file of no bytes on some systems: it would read as an empty file.
    if (std::filesystem::is_directory(path, ec)) {
        throw ScenarioError(file + ": a folder, not a scenario file");
    }
    if (!std::ifstream(path, std::ios::binary)) {
        throw ScenarioError(file + ": cannot open the scenario file");
    }
    return ReadCsv([path, file]() -> std::unique_ptr<std::istream> {
        auto stream = std::make_unique<std::ifstream>(path, std::ios::binary);
        if (!*stream) throw ScenarioError(file + ": cannot open the scenario file");
        return stream;
    }, file, rate, maxFrames);
}

}  // namespace host
