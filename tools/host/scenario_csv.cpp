// The scenario file reader: one CSV row per frame under a header that names the columns. The
// columns are one table; a file may give any of them in any order, and the ones it leaves out
// take the defaults of docs/scenario-format.md. Every fault is reported with its line and
// column, and nothing of a faulty file is used.
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/host/scenario.h"

namespace host {
namespace {

enum class Kind { Int32, Int64, Float, Double, Text };

struct Column {
    const char* name;
    Kind kind;
    void* (*field)(Frame&);
    // The column whose value this one copies when the file leaves it out; null for none.
    const char* copies;
};

#define FIELD(member) [](Frame& f) -> void* { return &f.member; }

const Column kColumns[] = {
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
#undef FIELD
constexpr std::size_t kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);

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

    void Store(const Column& column, const Field& field, Frame& frame) const {
        void* target = column.field(frame);
        if (column.kind == Kind::Text) {
            if (field.text.size() > kMaxSurfaceName) {
                Fail(field.column, std::string(column.name) + ": a name of " +
                                       std::to_string(field.text.size()) +
                                       " bytes; the plug-in's buffer takes at most " +
                                       std::to_string(kMaxSurfaceName));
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
                *static_cast<int64_t*>(target) = Parse<int64_t>(column, begin, end, at, "an integer");
                break;
            case Kind::Float:
                *static_cast<float*>(target) = Parse<float>(column, begin, end, at, "a number");
                break;
            case Kind::Double:
                *static_cast<double*>(target) = Parse<double>(column, begin, end, at, "a number");
                break;
            case Kind::Text:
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

    const std::string& fileName_;
    std::size_t line_;
};

bool Skipped(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos || line[first] == '#';
}

std::string KnownColumns() {
    std::string names;
    for (const Column& c : kColumns) names += (names.empty() ? "" : ", ") + std::string(c.name);
    return names;
}

const Column* FindColumn(const std::string& name) {
    for (const Column& c : kColumns) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

Scenario ParseScenarioCsv(const std::string& text, const std::string& fileName, double rate) {
    Scenario scenario;
    scenario.name = fileName;
    std::vector<const Column*> header;
    bool present[kColumnCount] = {};
    std::istringstream lines(text);
    std::string line;
    std::size_t number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (Skipped(line)) continue;
        const Reader reader(fileName, number);
        const std::vector<Field> fields = reader.Split(line);
        if (header.empty()) {
            for (const Field& field : fields) {
                const std::string name = Trimmed(field.text);
                const Column* column = FindColumn(name);
                if (column == nullptr) {
                    reader.Fail(field.column, "unknown column '" + name + "'; the columns are " +
                                                  KnownColumns());
                }
                const std::size_t index = static_cast<std::size_t>(column - kColumns);
                if (present[index]) reader.Fail(field.column, "column '" + name + "' given twice");
                present[index] = true;
                header.push_back(column);
            }
            continue;
        }
        if (fields.size() != header.size()) {
            const std::size_t column =
                fields.size() > header.size() ? fields[header.size()].column : line.size() + 1;
            reader.Fail(column, std::to_string(fields.size()) + " fields where the header has " +
                                    std::to_string(header.size()));
        }
        Frame frame;
        frame.dt = static_cast<float>(1.0 / rate);
        for (std::size_t i = 0; i < fields.size(); ++i) reader.Store(*header[i], fields[i], frame);
        for (std::size_t i = 0; i < kColumnCount; ++i) {
            if (present[i] || kColumns[i].copies == nullptr) continue;
            const Column* source = FindColumn(kColumns[i].copies);
            *static_cast<double*>(kColumns[i].field(frame)) =
                *static_cast<double*>(source->field(frame));
        }
        scenario.frames.push_back(std::move(frame));
    }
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
        return BuiltinScenario(spec.substr(std::strlen(kPrefix)), rate, maxFrames);
    }
    std::error_code ec;
    // A folder opens as a file of no bytes on some systems: it would read as an empty file.
    if (std::filesystem::is_directory(spec, ec)) {
        throw ScenarioError(spec + ": a folder, not a scenario file");
    }
    std::ifstream file(spec, std::ios::binary);
    if (!file) throw ScenarioError(spec + ": cannot open the scenario file");
    std::ostringstream text;
    text << file.rdbuf();
    Scenario scenario = ParseScenarioCsv(text.str(), spec, rate);
    if (maxFrames != 0 && scenario.frames.size() > maxFrames) scenario.frames.resize(maxFrames);
    return scenario;
}

}  // namespace host
