// Captures made by the built plug-in file, loaded as the engine loads it: a hostile drive whose
// every answer must come back out of the file to the same bits, with the records that reached
// the library; capture off, which starts no thread and writes no file; a host that unloads the
// library while the writer runs; and a file taken away while it is written.
//
// CaptureOnSearchPath.* drive the good stand-in library, found by its bare name in a child
// process (support/child_process.h).
#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plugin/entry.h"
#include "support/child_process.h"
#include "support/environment.h"
#include "support/fake_host.h"
#include "support/motion_probe.h"
#include "support/plugin_loader.h"
#include "telemetry/answers.h"

namespace {

using Lines = std::vector<std::string>;

// The "capture" value names a folder, and CaptureFiles() looks for it by the same name inside the
// component folder, so the two must change together. Surface is on, so the frames' material
// answers matter to the records as well as to the capture.
const char* const kCaptureSettings =
    R"({"Karvoss": {"enabled": true, "surface": true, "velocity": true, "heaveswaysurge": true,
                    "telemetry": "Default", "capture": "captures"}})";

// The built plug-in, registered, with a component folder of its own.
class CapturePlugin {
public:
    CapturePlugin() : library(fake::PluginPath(ORRINDALE_PLUGIN_FILE_NAME)) {
        if (!library.Loaded()) return;
        const auto registerApi = reinterpret_cast<RegisterApiV6Fn>(library.Symbol(ORRINDALE_REGISTER_API_V6));
        if (registerApi == nullptr || registerApi(&fake::Registrar::Register) != 0) return;
        component = registrar.Component();
        application = registrar.ApplicationListener();
        mission = registrar.MissionListener();
    }
    bool Ready() const { return component != nullptr && application != nullptr && mission != nullptr; }

    // The settings file is written before the component learns its folder and starts, so it is in
    // place whenever the plug-in reads it during those calls.
    void Start(const std::string& settings) {
        folder.Write(settings);
        component->setComponentPath(folder.Path().c_str());
        component->startComponent(host.Manager(), host.Proxy());
    }

    Lines CaptureFiles() const { return folder.Files("captures"); }
    // Reads the first capture file alone, which is enough as each test starts the component once.
    // With no file yet the result is empty, so a caller can poll it while the writer is still at
    // work. Lines are split at newlines without regard to quotes, so a material name used in a
    // test must not hold one.
    Lines FileLines() const {
        const Lines files = CaptureFiles();
        if (files.empty()) return {};
        std::istringstream text(folder.Read("captures" + std::string(1, fake::kPathSeparator) + files[0]));
        Lines lines;
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    fake::FakeHost host;  // outlives the library: an unload must find nothing to call
    // Members are destroyed in reverse order of declaration, so the folder, like the host, is
    // still there when the library goes.
    fake::ScratchFolder folder;
    fake::LoadedLibrary library;
    fake::Registrar registrar;
    // These stay null until registration has succeeded. They lead into the loaded library, so no
    // test may call through them after library.Unload().
    const ComponentAPI* component = nullptr;
    const ApplicationListenerAPI* application = nullptr;
    const MissionListenerAPI* mission = nullptr;
};

// One CSV line split into fields; quoted fields unquoted, "" read as one quote.
Lines Fields(const std::string& line) {
    // Starting with one empty field makes a line with n separating commas give n + 1 fields, empty
    // ones at either end included.
    Lines fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // A doubled quote has to be tested before the closing one, or the first of the pair
            // would end the field. For example "a,""b""",c gives two fields: a,"b" with its comma
            // kept, and c.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The same bits, a NaN's payload and sign included.
template <typename T>
bool SameBits(T a, T b) {
    // Comparing with == would fail for equal NaNs and would take -0.0 for 0.0; the hostile drive
    // contains both.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A number of the file read back: the shortest form, or a NaN with all its bits, nan(0x...).
template <typename T, typename Bits>
T ReadBack(const std::string& text) {
    T value{};
    if (text.rfind("nan(0x", 0) == 0) {
        // The offset 6 skips "nan(0x", and strtoull stops at the closing bracket, so
        // nan(0x7fc0beef) yields 0x7fc0beef. The bits are then copied, not converted, which keeps
        // sign and payload.
        const auto bits = static_cast<Bits>(std::strtoull(text.c_str() + 6, nullptr, 16));
        std::memcpy(&value, &bits, sizeof value);
    } else {
        std::from_chars(text.data(), text.data() + text.size(), value);
    }
    return value;
}

// A value as a difference shows it: a NaN by all its bits.
template <typename T>
std::string Shown(T value) {
    if (!std::isnan(value)) return fake::Number(static_cast<double>(value));
    // Zeroed first because a float fills just four of the eight bytes. On a little-endian machine
    // those are the low ones, so a float with the bits 0xffc00001 is shown as nan(0xffc00001).
    unsigned long long bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    char text[32];
    std::snprintf(text, sizeof text, "nan(0x%llx)", bits);
    return text;
}

// Copies the bits in, because arithmetic or a conversion may turn a signalling NaN into a quiet
// one.
template <typename T, typename Bits>
T FromBits(Bits bits) {
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// ---- The hostile drive --------------------------------------------------------------------

struct Step {
    // Names the step in the test's trace, so a failed assertion tells which frame it belongs to.
    const char* what;
    float dt;
    // Mission starts delivered just before this frame. The row's mission_starts column must show
    // this number and not a running total: the step with 2 expects 2, although one start came
    // before the first frame.
    int missionStartsBefore;
    // Applied to a world that Normal() has just reset, so a step states just its departures from
    // normal and nothing of it leaks into the next step's answers.
    std::function<void(fake::World&)> change;
};

void Normal(fake::World& w) {
    // Replacing the whole world first also clears failure results, the pause state and the
    // write-on-failure switches that an earlier step set; the lines below then fill in ordinary
    // answers.
    w = fake::World{};
    w.rpm = 900.5f;
    w.velocity[0] = 1.5f;
    w.velocity[1] = -2.0f;
    w.velocity[2] = 0.25f;
    w.vehicleOrientation[0] = 10.0;
    w.vehicleOrientation[1] = -1.25;
    w.playerOrientation[0] = 12.0;
    w.playerOrientation[2] = 0.5;
    w.position[0] = 100.25;
    w.position[1] = -7.5;
    w.worldPosition[0] = 1.0;
    w.worldPosition[1] = 2.0;
    w.worldPosition[2] = 3.0;
    w.SetMaterial("zorva_Asphalt");
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kInfD = std::numeric_limits<double>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const double kNaND = std::numeric_limits<double>::quiet_NaN();

// One Step per frame. The order matters although each world starts afresh, since the plug-in's own
// sample carries over: the velocities, angles and name buffers of one frame enter into the next.
std::vector<Step> HostileDrive() {
    // The visible prefix has 18 characters, so 241 commas bring the name to 259 bytes, the longest
    // that leaves room for a terminator in 260. Its quotes and commas force the capture to quote
    // and escape the field.
    const std::string longLeft = "zorva_\"Long\", name" + std::string(259 - 18, ',');
    const std::string longRight = "\"" + std::string(258, 'r');
    // The step with frame time 1e-6 sits at the pause limit: 1e-6f widened to double is about
    // 9.99999997e-7, just below kPauseThreshold, so the sampler marks that frame as paused.
    return {
        {"running", 1.0f / 60.0f, 1, [](fake::World&) {}},
        {"NaN and infinite answers", 1.0f / 60.0f, 0,
         [](fake::World& w) {
             w.rpm = kNaN;
             w.velocity[0] = kInf;
             w.velocity[1] = -kInf;
             w.velocity[2] = -kNaN;
             w.vehicleOrientation[0] = kNaND;
             // Large enough to overflow the rate: the step from -1.25 to 1e308 divided by 1/60 s
             // would be 6e309, beyond the range of a double, so the sampler computes infinity.
             w.vehicleOrientation[1] = 1e308;
             w.vehicleOrientation[2] = -0.0;
             w.playerOrientation[0] = -kInfD;
             // The three player angles are hard cases for text: an infinity, the smallest
             // subnormal double, and a fraction with no exact binary form that needs many digits
             // to read back the same.
             w.playerOrientation[1] = 5e-324;
             w.playerOrientation[2] = 1.0 / 3.0;
             w.position[0] = 1e300;
             w.worldPosition[0] = kNaND;
             w.worldPosition[1] = kInfD;
             w.worldPosition[2] = -1e-300;
         }},
        {"NaNs with payloads, signalling ones too", 1.0f / 60.0f, 0,
         [](fake::World& w) {
             w.rpm = FromBits<float>(0x7fc00001u);
             w.velocity[0] = FromBits<float>(0x7fc0beefu);
             w.velocity[1] = FromBits<float>(0xffc00001u);
             // With the exponent all ones and the top fraction bit clear this is a signalling NaN,
             // while the two velocities before it are quiet ones.
             w.velocity[2] = FromBits<float>(0x7f800001u);
             w.vehicleOrientation[0] = FromBits<double>(0x7ff8000000000001u);
             w.playerOrientation[1] = FromBits<double>(0xfff0000000000001u);
             w.position[2] = FromBits<double>(0x7ff80000deadbeefu);
             w.worldPosition[0] = FromBits<double>(0xfff8000000000abcu);
         }},
        {"failed queries written anyway", 1.0f / 60.0f, 2,
         [](fake::World& w) {
             // The fake host fills its outputs although it reports failure. The sampler notes an
             // answer before it looks at the result, so the capture must show these values even
             // where the sample falls back to zero.
             w.writeOnFailure = true;
             w.surfaceWritesAlways = true;
             w.rpmResult = 3;
             w.rpm = 4321.0f;
             w.velocityResult = -1;
             w.vehicleOrientationResult = 2;
             w.playerOrientationResult = 7;
             w.convertResult = 9;
             // The surface query's result reads the other way round from the rest: the sampler
             // takes 0 as no name found, so here 0 is the failure.
             w.surfaceResult = 0;
             w.SetMaterial("zorva_Failed, \"odd\"");
         }},
        {"failed position, so no conversion", 1.0f / 60.0f, 0,
         [](fake::World& w) {
             w.writeOnFailure = true;
             // The sampler converts a position only after a successful query, so this row must
             // show zeros and no result for the conversion, while the refused position itself
             // still appears as written.
             w.positionResult = 5;
         }},
        {"host pause, frame time 0", 0.0f, 0, [](fake::World& w) { w.pauseState = 1; }},
        {"frame time 1e-6", 1e-6f, 0, [](fake::World&) {}},
        {"player gone", 1.0f / 60.0f, 0, [](fake::World& w) { w.playerResult = 1; }},
        {"player in no vehicle", 1.0f / 60.0f, 3, [](fake::World& w) { w.vehicleResult = 4; }},
        {"engine off", 1.0f / 60.0f, 0, [](fake::World& w) { w.engineRunning = 0; }},
        {"back, 259-byte names", 1.0f / 60.0f, 0,
         [longLeft, longRight](fake::World& w) {
             // The left name and its zero fill 260 bytes exactly, so the right name begins where
             // surfaceMaterialRight does, and the 520 bytes together fill both fields to the last
             // byte.
             w.surfaceBytes = longLeft + std::string(1, '\0') + longRight + std::string(1, '\0');
         }},
        {"260 bytes without a terminator", 1.0f / 60.0f, 0,
         [](fake::World& w) { w.surfaceBytes = std::string(260, 'q') + "R" + std::string(1, '\0'); }},
        {"running again", 1.0f / 120.0f, 0, [](fake::World&) {}},
    };
}

// The queries the plug-in makes for a world, in its order, as HostQuery bits.
uint32_t QueriesMade(const fake::World& w) {
    using namespace orrindale;
    // Mirrors the early returns of the sampler and must follow any change to them. The pause and
    // player queries come before the first return, so they are part of each result.
    uint32_t made = kPauseQuery | kPlayerQuery;
    if (w.playerResult != 0) return made;
    made |= kVehicleQuery;
    if (w.vehicleResult != 0) return made;
    made |= kEngineRunningQuery;
    if (w.engineRunning == 0) return made;
    // Past the engine check, a failure of one query does not stop the next. The surface is asked
    // for even after a failed position, with the zeroed coordinates.
    made |= kVelocityQuery | kVehicleOrientationQuery | kRpmQuery | kPlayerOrientationQuery |
            kPositionQuery | kSurfaceQuery;
    if (w.positionResult == 0) made |= kConvertQuery;
    return made;
}

// Compares one row with what the host answered; each difference is one line of the result.
class RowCheck {
public:
    // Header and row are kept by reference, so both must outlive the check; a temporary passed
    // here would dangle.
    RowCheck(const Lines& header, const Lines& row, int frame)
        : header_(header), row_(row), frame_(frame) {}

    // Columns are found by name, so the file may reorder them or gain new ones without breaking
    // the checks.
    std::string Field(const std::string& column) const {
        for (std::size_t i = 0; i < header_.size() && i < row_.size(); ++i) {
            if (header_[i] == column) return row_[i];
        }
        return "(no column " + column + ")";
    }
    void Text(const std::string& column, const std::string& expected) {
        const std::string actual = Field(column);
        if (actual != expected) Note(column, actual, expected);
    }
    // Goes through text, so the file must use the plain decimal form: 01 or +1 would differ from
    // 1.
    void Int(const std::string& column, long long expected) { Text(column, std::to_string(expected)); }
    // Compares the value read back and not its text, as what counts is that the file restores the
    // same bits; how many digits it used is left open.
    void Float(const std::string& column, float expected) {
        const std::string actual = Field(column);
        if (!SameBits(ReadBack<float, uint32_t>(actual), expected)) {
            Note(column, actual, Shown(expected));
        }
    }
    void Double(const std::string& column, double expected) {
        const std::string actual = Field(column);
        if (!SameBits(ReadBack<double, uint64_t>(actual), expected)) {
            Note(column, actual, Shown(expected));
        }
    }
    // A field of the record, as the recorder writes it: the shortest form, where any NaN is
    // nan or -nan.
    void Recorded(const std::string& column, double expected) {
        // The shortest form of a double has at most 24 characters, so 32 are enough. A float from
        // the record arrives here widened, so 0.1f is expected as 0.10000000149011612. to_chars
        // writes no terminator, hence the string built from the end pointer.
        char text[32];
        Text(column, std::string(text, std::to_chars(text, text + sizeof text, expected).ptr));
    }
    const std::string& Differences() const { return differences_; }

private:
    // Collects instead of failing at once, so one run lists the differences of all columns and
    // frames together.
    void Note(const std::string& column, const std::string& actual, const std::string& expected) {
        differences_ += "frame " + std::to_string(frame_) + " " + column + ": " + actual +
                        ", expected " + expected + "\n";
    }
    const Lines& header_;
    const Lines& row_;
    int frame_;
    std::string differences_;
};

// Sets out what each column must hold: the fake world's answer where the query was made, and zero
// where it was not, so a value left over from an earlier frame would show up as a difference.
void CheckAnswers(RowCheck& check, const fake::World& w, uint32_t made) {
    using namespace orrindale;
    const bool player = (made & kPlayerQuery) != 0;
    const bool vehicle = (made & kVehicleQuery) != 0;
    const bool engine = (made & kEngineRunningQuery) != 0;
    // The velocity bit stands for the whole group of queries behind the engine check, which
    // QueriesMade() sets together; the conversion has its own flag because it depends on the
    // position.
    const bool running = (made & kVelocityQuery) != 0;
    const bool converted = (made & kConvertQuery) != 0;
    check.Int("paused", w.pauseState);
    check.Int("player_result", w.playerResult);
    // The ids are zero after a failed query because the sampler clears them before asking, and the
    // steps that fail these two queries leave writeOnFailure off.
    check.Int("player_id_a", player && w.playerResult == 0 ? w.player.a : 0);
    check.Int("player_id", player && w.playerResult == 0 ? w.player.b : 0);
    check.Int("vehicle_result", vehicle ? w.vehicleResult : 0);
    check.Int("vehicle_id_a", vehicle && w.vehicleResult == 0 ? w.vehicle.a : 0);
    check.Int("vehicle_id", vehicle && w.vehicleResult == 0 ? w.vehicle.b : 0);
    // No step makes the engine query fail, so 0 holds both where it was made and where it was not.
    check.Int("engine_result", 0);
    check.Int("engine_running", engine ? w.engineRunning : 0);
    check.Int("rpm_result", running ? w.rpmResult : 0);
    // Expected even when the rpm query failed: the failing step must show 4321 here, though the
    // sampler then sets its own rpm to zero.
    check.Float("rpm", running ? w.rpm : 0.0f);
    check.Int("velocity_result", running ? w.velocityResult : 0);
    const char* axes[] = {"x", "y", "z"};
    const char* angles[] = {"yaw", "pitch", "roll"};
    for (int i = 0; i < 3; ++i) {
        check.Float(std::string("vel_") + axes[i], running ? w.velocity[i] : 0.0f);
        check.Double(std::string("vehicle_") + angles[i], running ? w.vehicleOrientation[i] : 0.0);
        check.Double(std::string("player_") + angles[i], running ? w.playerOrientation[i] : 0.0);
        check.Double(std::string("pos_") + axes[i], running ? w.position[i] : 0.0);
        check.Double(std::string("world_") + axes[i], converted ? w.worldPosition[i] : 0.0);
    }
    check.Int("vehicle_orientation_result", running ? w.vehicleOrientationResult : 0);
    check.Int("player_orientation_result", running ? w.playerOrientationResult : 0);
    check.Int("position_result", running ? w.positionResult : 0);
    check.Int("convert_result", converted ? w.convertResult : 0);
    check.Int("surface_result", running ? w.surfaceResult : 0);
    check.Int("surface_always", 1);
}

// A name within its 260 bytes, up to its first zero.
std::string Name(const char* bytes) {
    const void* zero = std::memchr(bytes, 0, 260);
    return std::string(bytes, zero != nullptr ? static_cast<const char*>(zero) - bytes : 260);
}

void CheckRecord(RowCheck& check, const TelemetryRecord& r) {
    check.Int("sent", 1);
    check.Int("sent_state", r.state);
    char mask[16];
    std::snprintf(mask, sizeof mask, "0x%04X", static_cast<unsigned>(r.contentMask));
    check.Text("sent_mask", mask);
    check.Int("sent_rpm", static_cast<long long>(r.engineRpm));
    // The six angles and rates must stay first: the loop for the _deg columns takes entries 0 to 5
    // by position.
    const struct {
        const char* name;
        float value;
    } floats[] = {{"yaw", r.yaw},           {"pitch", r.pitch},         {"roll", r.roll},
                  {"yaw_rate", r.yawRate},  {"pitch_rate", r.pitchRate}, {"roll_rate", r.rollRate},
                  {"accel1", r.acceleration[0]}, {"accel2", r.acceleration[1]},
                  {"accel3", r.acceleration[2]}, {"vel1", r.velocity[0]}, {"vel2", r.velocity[1]},
                  {"vel3", r.velocity[2]},  {"pos_x", r.worldPosition[0]},
                  {"pos_y", r.worldPosition[1]}, {"pos_z", r.worldPosition[2]}};
    for (const auto& f : floats) check.Recorded(std::string("sent_") + f.name, static_cast<double>(f.value));
    for (int i = 0; i < 6; ++i) {
        // The float is widened before the multiplication. A product in single precision would
        // round differently and its shortest text would no longer match.
        check.Recorded(std::string("sent_") + floats[i].name + "_deg",
                       static_cast<double>(floats[i].value) * kDegreesPerRadian);
    }
    check.Int("sent_surface1", r.surface[0]);
    check.Int("sent_surface2", r.surface[1]);
    check.Int("sent_elapsed_ms", r.elapsedMs);
    // The times cannot be predicted, so the check stops at their form: digits alone, and at least
    // one of them, as find_first_not_of finds nothing wrong with an empty text.
    const std::string frameNs = check.Field("frame_ns");
    const std::string sendNs = check.Field("send_ns");
    if (frameNs.empty() || frameNs.find_first_not_of("0123456789") != std::string::npos ||
        sendNs.empty() || sendNs.find_first_not_of("0123456789") != std::string::npos) {
        // No column has this sentence as its name, so Field() returns its no-column text, which
        // cannot equal the two numbers. That makes the call record a difference that shows both.
        check.Text("frame_ns and send_ns as whole nanoseconds", frameNs + " " + sendNs);
    }
}

TEST(CaptureOnSearchPath, HostileDriveComesBackToTheSameBits) {
    if (!fake::RunsHereOnSearchPath()) return;
    fake::StandInJournal journal;
    CapturePlugin plugin;
    ASSERT_TRUE(plugin.Ready()) << plugin.library.Error();
    Normal(plugin.host.world);
    plugin.Start(kCaptureSettings);

    const std::vector<Step> drive = HostileDrive();
    std::vector<fake::World> worlds;
    std::vector<std::string> names;  // the two buffers as they stand after each frame
    char buffer[520] = {};
    for (const Step& step : drive) {
        for (int i = 0; i < step.missionStartsBefore; ++i) plugin.mission->onMissionStart();
        fake::World& w = plugin.host.world;
        Normal(w);
        step.change(w);
        plugin.application->onFrameUpdate(step.dt);
        if ((QueriesMade(w) & orrindale::kSurfaceQuery) != 0 && (w.surfaceResult != 0 || w.surfaceWritesAlways)) {
            std::memcpy(buffer, w.surfaceBytes.data(), std::min<std::size_t>(w.surfaceBytes.size(), 520));
        }
        worlds.push_back(w);
        names.push_back(Name(buffer) + '\n' + Name(buffer + 260));
    }
    // Two mission starts after the last frame, which the file counts before its end line.
    plugin.mission->onMissionStart();
    plugin.mission->onMissionStart();
    plugin.component->shutdownComponent();

    const Lines lines = plugin.FileLines();
    ASSERT_EQ(lines.size(), 4 + 1 + drive.size() + 2);
    EXPECT_EQ(lines[0], "# Orrindale capture 2");
    EXPECT_EQ(lines[lines.size() - 2], "# mission starts after the last frame: 2");
    EXPECT_EQ(lines.back(), "# ended: " + std::to_string(drive.size()) + " frames written, 0 dropped");
    const Lines header = Fields(lines[4]);
    const std::vector<TelemetryRecord> records = journal.Records();
    ASSERT_EQ(records.size(), drive.size());
    std::string differences;
    for (std::size_t i = 0; i < drive.size(); ++i) {
        SCOPED_TRACE(drive[i].what);
        const Lines row = Fields(lines[5 + i]);
        ASSERT_EQ(row.size(), header.size());
        RowCheck check(header, row, static_cast<int>(i));
        check.Int("frame", static_cast<long long>(i));
        check.Float("dt", drive[i].dt);
        check.Int("mission_starts", drive[i].missionStartsBefore);
        check.Int("catch_up", 0);
        CheckAnswers(check, worlds[i], QueriesMade(worlds[i]));
        check.Text("surface", names[i].substr(0, names[i].find('\n')));
        check.Text("surface_right", names[i].substr(names[i].find('\n') + 1));
        CheckRecord(check, records[i]);
        differences += check.Differences();
    }
    EXPECT_EQ(differences, "");
}

TEST(CaptureE2E, OffStartsNoThreadAndWritesNoFile) {
    CapturePlugin plugin;
    ASSERT_TRUE(plugin.Ready()) << plugin.library.Error();
    // Counted after the library is loaded and before the component starts, so that threads brought
    // in by loading are not blamed on the capture.
    const int threads = fake::ThreadCount();
    plugin.Start(R"({"Karvoss": {"surface": true, "capture": null}})");
    // Under Wine the system's own threads come and go; the count is exact on Linux.
#ifndef _WIN32
    EXPECT_EQ(fake::ThreadCount(), threads);
#else
    (void)threads;
#endif
    for (int i = 0; i < 5; ++i) plugin.application->onFrameUpdate(0.02f);
    plugin.component->shutdownComponent();
    // The one file allowed is the settings file that Start() wrote itself; a capture folder or
    // file would appear beside it.
    EXPECT_EQ(plugin.folder.Files(), Lines{"settings.json"});
    for (const std::string& line : plugin.host.logLines) {
        EXPECT_EQ(line.find("Captur"), std::string::npos) << line;
    }
}

#ifndef _WIN32
TEST(CaptureE2E, CaptureOnStartsOneThreadAndShutdownEndsIt) {
    CapturePlugin plugin;
    ASSERT_TRUE(plugin.Ready()) << plugin.library.Error();
    const int threads = fake::ThreadCount();
    plugin.Start(R"({"Karvoss": {"capture": "captures"}})");
    const int during = fake::ThreadCount();
    // ThreadSanitizer starts a thread of its own beside the first one a program starts.
#ifdef __SANITIZE_THREAD__
    EXPECT_EQ(during, threads + 2);
#else
    EXPECT_EQ(during, threads + 1);
#endif
    plugin.component->shutdownComponent();
    // The thread has ended once the join returns; the system may take a moment to forget it.
    for (int i = 0; i < 100 && fake::ThreadCount() != during - 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Compared with the count during the capture, not the one before it, because the thread that
    // ThreadSanitizer added stays on after the writer has gone.
    EXPECT_EQ(fake::ThreadCount(), during - 1);
}
#endif

// The capture file is taken away while the built plug-in writes it: shutdown names that, before
// its count. On Linux the file is removed; Windows keeps an open file from being removed, and
// under Wine its folder is moved away instead.
TEST(CaptureE2E, AFileRemovedWhileWrittenIsNamedAtShutdown) {
    CapturePlugin plugin;
    ASSERT_TRUE(plugin.Ready()) << plugin.library.Error();
    plugin.Start(R"({"Karvoss": {"capture": "captures"}})");
    for (int i = 0; i < 20; ++i) plugin.application->onFrameUpdate(1.0f / 60.0f);
    const Lines files = plugin.CaptureFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string folder = plugin.folder.Path() + "captures";
    const std::string path = folder + fake::kPathSeparator + files[0];
    // The writer has made the file's first rows, at least once a second.
    for (int i = 0; i < 1000 && plugin.FileLines().size() < 6; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::error_code error;
#ifdef _WIN32
    std::filesystem::rename(std::filesystem::u8path(folder), std::filesystem::u8path(folder + "-moved"), error);
#else
    std::filesystem::remove(std::filesystem::u8path(path), error);
#endif
    ASSERT_FALSE(error) << error.message();
    for (int i = 0; i < 20; ++i) plugin.application->onFrameUpdate(1.0f / 60.0f);
    plugin.component->shutdownComponent();
    Lines messages;
    for (const std::string& line : plugin.host.Messages()) {
        if (line.find("Captur") != std::string::npos) messages.push_back(line);
    }
    EXPECT_EQ(messages,
              (Lines{"info: Capturing to " + path + ".",
                     "warning: Capture in " + folder +
                         ": the capture file was removed or replaced while it was written.",
                     "info: Capture " + path + " ended: 40 frames written, 0 dropped."}));
}

// The host unloads the library while the writer runs and never shuts the component down: the
// writer keeps the code it runs loaded, goes on writing what it had, and the process ends
// cleanly after this test. In a child process, whose end is seen, and whose scratch folder, with
// the capture that its writer holds open, is removed once it has ended (Windows removes no open
// file).
TEST(CaptureE2E, UnloadWithoutShutdownSurvives) {
    if (!fake::RunsHereInAChild()) return;
    CapturePlugin plugin;
    ASSERT_TRUE(plugin.Ready()) << plugin.library.Error();
    plugin.Start(R"({"Karvoss": {"capture": "captures"}})");
    for (int i = 0; i < 20; ++i) plugin.application->onFrameUpdate(1.0f / 60.0f);
    const Lines logLines = plugin.host.logLines;
    plugin.library.Unload();
    std::size_t rows = 0;
    // The writer flushes at least once a second; a slow machine (Wine, ThreadSanitizer) gets ten.
    for (int i = 0; i < 1000 && rows < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        rows = plugin.FileLines().size() >= 5 ? plugin.FileLines().size() - 5 : 0;
    }
    EXPECT_EQ(rows, 20u);
    EXPECT_EQ(plugin.host.logLines, logLines);
}

}  // namespace
