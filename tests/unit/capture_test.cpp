// The capture: its columns and the text of a row, its switch in the settings, and captures made
// through the started component: the file and the log, the size limit, a writer that falls
// behind or is busy at shutdown, two start-ups, the faults of the folder and the disk (a disk
// that fills at any write, the header's among them), each with its one warning and the records
// sent unchanged, a file removed or replaced while it is written, and memory that runs out at
// start-up or shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "capture/capture.h"
#include "capture/catch_up.h"
#include "capture/columns.h"
#include "capture/writer.h"
#include "component/component.h"
#include "motion/link.h"
#include "motion/mission.h"
#include "platform/platform.h"
#include "plugin/component_path.h"
#include "plugin/registry.h"
#include "settings/settings.h"
#include "support/alloc_counter.h"
#include "support/environment.h"
#include "support/fake_host.h"
#include "support/motion_probe.h"
#include "support/record_bytes.h"
#include "telemetry/frame.h"

namespace orrindale {
namespace {

using Lines = std::vector<std::string>;

const std::string kHeader =
    "frame,dt,mission_starts,paused,player_result,player_id_a,player_id,vehicle_result,"
    "vehicle_id_a,vehicle_id,engine_result,engine_running,rpm_result,rpm,velocity_result,vel_x,"
    "vel_y,vel_z,vehicle_orientation_result,vehicle_yaw,vehicle_pitch,vehicle_roll,"
    "player_orientation_result,player_yaw,player_pitch,player_roll,position_result,pos_x,pos_y,"
    "pos_z,convert_result,world_x,world_y,world_z,surface_result,surface_always,surface,"
    "surface_right,sent,sent_state,sent_mask,sent_rpm,sent_yaw,sent_pitch,sent_roll,"
    "sent_yaw_rate,sent_pitch_rate,sent_roll_rate,sent_yaw_deg,sent_pitch_deg,sent_roll_deg,"
    "sent_yaw_rate_deg,sent_pitch_rate_deg,sent_roll_rate_deg,sent_accel1,sent_accel2,"
    "sent_accel3,sent_vel1,sent_vel2,sent_vel3,sent_surface1,sent_surface2,sent_pos_x,"
    "sent_pos_y,sent_pos_z,sent_elapsed_ms,frame_ns,send_ns,catch_up\n";

// ---- Columns and rows ---------------------------------------------------------------------

TEST(CaptureColumns, HeaderNamesEveryColumnInOrder) {
    char out[kMaxRowBytes];
    EXPECT_EQ(std::string(out, FormatHeader(out)), kHeader);
}

// Every kind of value the host can hand over, each written so that it reads back to its bits.
CapturedFrame HostileFrame() {
    CapturedFrame f;
    std::memset(&f, 0, sizeof f);
    f.frame = 7;
    f.missionStarts = 2;
    f.dt = 1e-6f;
    HostAnswers& a = f.notes.answers;
    a.made = ~0u & ~static_cast<uint32_t>(kConvertQuery);
    a.paused = 1;
    a.player = ObjectId{1, 9007199254740993};
    a.vehicleResult = -3;
    a.vehicle = ObjectId{-2, std::numeric_limits<int64_t>::min()};
    a.engineRunning = 1;
    a.rpm = std::numeric_limits<float>::quiet_NaN();
    a.velocityResult = 5;
    a.velocity[0] = std::numeric_limits<float>::infinity();
    a.velocity[1] = -std::numeric_limits<float>::infinity();
    a.velocity[2] = -0.0f;
    a.vehicleOrientation[0] = 0.1;
    a.vehicleOrientation[1] = 5e-324;
    a.vehicleOrientation[2] = -1e308;
    a.playerOrientationResult = 2;
    a.playerOrientation[0] = 27.0;
    a.playerOrientation[1] = 1.0 / 3.0;
    a.position[0] = 100.5;
    // Not made this frame: written as 0 whatever the slot holds.
    a.convertResult = 9;
    a.worldPosition[0] = 99.0;
    a.surfaceResult = 0;
    std::strcpy(f.surface[0], "zorva_\"Mud\", wet");
    std::memset(f.surface[1], 'r', sizeof f.surface[1]);  // no terminator: all 260 bytes
    f.notes.sent = 1;
    f.notes.record.recordSize = 153;
    f.notes.record.contentMask = 0x6036;
    f.notes.record.engineRpm = 2500;
    f.notes.record.yaw = 0.4712388813495636f;
    f.notes.record.acceleration[1] = 0.1f;
    f.notes.record.surface[0] = -1;
    f.notes.record.surface[1] = 4;
    f.notes.record.worldPosition[2] = 3.0f;
    f.notes.record.elapsedMs = -5;
    // The clock's readings: 12345 ticks for the frame, 678 of them for the send.
    f.notes.startTicks = 1000;
    f.notes.sendTicks = 1000 + 12345 - 678;
    f.notes.endTicks = 1000 + 12345;
    return f;
}

TEST(CaptureColumns, RowReadsBackToTheSameBits) {
    const CapturedFrame frame = HostileFrame();
    char out[kMaxRowBytes];
    const std::string row(out, FormatRow(frame, 1000000000, out));
    EXPECT_EQ(row,
              "7,1e-06,2,1,0,1,9007199254740993,-3,-2,-9223372036854775808,0,1,0,nan,5,inf,-inf,"
              "-0,0,0.1,5e-324,-1e+308,2,27,0.3333333333333333,0,0,100.5,0,0,0,0,0,0,0,1,"
              "\"zorva_\"\"Mud\"\", wet\",\"" +
                  std::string(260, 'r') +
                  "\",1,0,0x6036,2500,0.4712388813495636,0,0,0,0,0,26.99999904379616,0,0,0,0,0,"
                  "0,0.10000000149011612,0,0,0,0,-1,4,0,0,3,-5,12345,678,0\n");
}

TEST(CaptureColumns, FrameWithoutRecordOrQueriesLeavesThoseEmptyOrZero) {
    CapturedFrame frame = HostileFrame();
    frame.notes.sent = 0;
    frame.notes.answers.made = 0;
    std::memset(frame.surface, 0, sizeof frame.surface);
    char out[kMaxRowBytes];
    EXPECT_EQ(std::string(out, FormatRow(frame, 10000000, out)),
              "7,1e-06,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,\"\","
              "\"\",0" + std::string(28, ',') + "1234500,,0\n");
    // A catch-up row has no times.
    EXPECT_EQ(std::string(out, FormatRow(frame, 10000000, out, true)),
              "7,1e-06,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,\"\","
              "\"\",0" + std::string(30, ',') + "1\n");
}

// The quiet NaN of each sign as to_chars writes it, and every other NaN with all its bits; a
// number that is no NaN keeps its shortest form.
TEST(CaptureColumns, ANaNOtherThanTheQuietOnesKeepsAllItsBits) {
    struct Case {
        const char* column;  // rpm: a float; vehicle_yaw: a double
        uint64_t bits;
        const char* text;
    };
    const Case cases[] = {
        {"rpm", 0x7fc00000u, "nan"},
        {"rpm", 0xffc00000u, "-nan"},
        {"rpm", 0x7fc00001u, "nan(0x7fc00001)"},
        {"rpm", 0xffc0beefu, "nan(0xffc0beef)"},
        {"rpm", 0x7f800001u, "nan(0x7f800001)"},
        {"rpm", 0x7f800000u, "inf"},
        {"rpm", 0x3fc00000u, "1.5"},
        {"vehicle_yaw", 0x7ff8000000000000u, "nan"},
        {"vehicle_yaw", 0xfff8000000000000u, "-nan"},
        {"vehicle_yaw", 0x7ff8000000000001u, "nan(0x7ff8000000000001)"},
        {"vehicle_yaw", 0xfff0000000000001u, "nan(0xfff0000000000001)"},
        {"vehicle_yaw", 0x7fffffffffffffffu, "nan(0x7fffffffffffffff)"},
        {"vehicle_yaw", 0xfff0000000000000u, "-inf"},
    };
    // The column's place; no field before the names holds a comma.
    const auto place = [](const std::string& column) {
        const std::string before = kHeader.substr(0, kHeader.find("," + column + ","));
        return static_cast<std::size_t>(std::count(before.begin(), before.end(), ',') + 1);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CapturedFrame frame = HostileFrame();
        if (std::string(c.column) == "rpm") {
            const auto bits = static_cast<uint32_t>(c.bits);
            std::memcpy(&frame.notes.answers.rpm, &bits, sizeof bits);
        } else {
            std::memcpy(&frame.notes.answers.vehicleOrientation[0], &c.bits, sizeof c.bits);
        }
        char out[kMaxRowBytes];
        std::istringstream row(std::string(out, FormatRow(frame, 1000000000, out)));
        std::string field;
        for (std::size_t i = 0; i <= place(c.column); ++i) std::getline(row, field, ',');
        EXPECT_EQ(field, c.text);
    }
}

// ---- The switch in the settings ------------------------------------------------------------

TEST(CaptureSettingsRead, EachValueOfTheKeys) {
    struct Case {
        const char* name;
        const char* vendor;
        bool on;
        const char* folder;
        double limitMiB;
        Lines messages;
    };
    const std::string notText =
        "warning: Karvoss capture in the settings file is not a text; nothing is captured.";
    const std::string badLimit =
        "warning: Karvoss capture_limit_mb in the settings file is not a number above 0; the "
        "capture stops at 1024 MiB.";
    const Case cases[] = {
        {"missing", R"({"enabled": true})", false, "", 1024, {}},
        {"null", R"({"capture": null})", false, "", 1024, {}},
        {"number", R"({"capture": 5})", false, "", 1024, {notText}},
        {"truth", R"({"capture": true})", false, "", 1024, {notText}},
        {"object", R"({"capture": {"folder": "x"}})", false, "", 1024, {notText}},
        {"array", R"({"capture": ["x"]})", false, "", 1024, {notText}},
        {"text", R"({"capture": "captures"})", true, "captures", 1024, {}},
        {"empty text", R"({"capture": ""})", true, "", 1024, {}},
        {"absolute", R"({"capture": "/var/captures"})", true, "/var/captures", 1024, {}},
        {"limit", R"({"capture": "c", "capture_limit_mb": 0.5})", true, "c", 0.5, {}},
        {"limit null", R"({"capture": "c", "capture_limit_mb": null})", true, "c", 1024, {}},
        {"limit zero", R"({"capture": "c", "capture_limit_mb": 0})", true, "c", 1024, {badLimit}},
        {"limit below", R"({"capture": "c", "capture_limit_mb": -3})", true, "c", 1024, {badLimit}},
        {"limit text", R"({"capture": "c", "capture_limit_mb": "10"})", true, "c", 1024, {badLimit}},
        {"limit alone", R"({"capture_limit_mb": "10"})", false, "", 1024, {}},
    };
    fake::FakeHost host;
    Pellix::Instance().RequestAll(host.Manager(), host.Proxy());
    fake::ScratchFolder folder;
    ComponentPath() = folder.Path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write(std::string(R"({"Karvoss": )") + c.vendor + "}");
        ASSERT_EQ(ReadSettingsDocument(), SettingsRead::Read);
        host.logLines.clear();
        const CaptureSettings capture = ReadCaptureSettings();
        EXPECT_EQ(capture.on, c.on);
        EXPECT_EQ(capture.folder, c.folder);
        EXPECT_EQ(capture.limitMiB, c.limitMiB);
        EXPECT_EQ(host.Messages(), c.messages);
    }
    // The document in force, on one line, in jsoncpp's member order.
    folder.Write("{\"Zeta\": [1, 2],\n \"Karvoss\": {\"surface\": \"a\\nb\", \"capture\": \"c\"}}");
    ASSERT_EQ(ReadSettingsDocument(), SettingsRead::Read);
    EXPECT_EQ(ReadCaptureSettings().settingsLine,
              R"({"Karvoss":{"capture":"c","surface":"a\nb"},"Zeta":[1,2]})");
    // Comments, of one line or of several, before, inside and after: the line is JSON alone.
    folder.Write("// settings\n// of the seat\n{\"Karvoss\": /* the\n folder */ {\"capture\": "
                 "\"c\" // here\n}} /* end\n */");
    ASSERT_EQ(ReadSettingsDocument(), SettingsRead::Read);
    EXPECT_EQ(ReadCaptureSettings().settingsLine, R"({"Karvoss":{"capture":"c"}})");
    Pellix::Instance().ReleaseAll();
}

TEST(CaptureSettingsRead, OtherVendorsDoNotTurnItOn) {
    fake::ScratchFolder folder;
    ComponentPath() = folder.Path();
    folder.Write(R"({"Other": {"capture": "captures"}})");
    ASSERT_EQ(ReadSettingsDocument(), SettingsRead::Read);
    EXPECT_FALSE(ReadCaptureSettings().on);
}

// ---- Captures through the started component ------------------------------------------------

// A link whose send keeps each record as its wire text; installed after start-up and taken out
// before shutdown, since shutdown would end and destroy a link that no loader made.
int gInstance = 0;
Lines* gRecords = nullptr;
bool KeepRecord(void*, const TelemetryRecord* record) {
    if (gRecords != nullptr) gRecords->push_back(fake::RecordText(*record));
    return true;
}

const char* const kFeatures = R"("surface": true, "velocity": true, "heaveswaysurge": true)";

// The writer is the one thread capture starts. ThreadSanitizer starts a thread of its own beside
// the first one a program starts, so there the count grows by two. Under Wine the system's own
// threads come and go, so the count is checked on Linux alone.
#ifdef _WIN32
constexpr bool kThreadsCounted = false;
#else
constexpr bool kThreadsCounted = true;
#endif
void ExpectOneThreadMore(int before, int during) {
    if (!kThreadsCounted) return;
#ifdef __SANITIZE_THREAD__
    EXPECT_EQ(during, before + 2);
#else
    EXPECT_EQ(during, before + 1);
#endif
}

// The drive's world for frame i: a drive that begins out of the vehicle, so that every run
// starts from the same sample, then turns, speeds up and crosses two materials.
void DriveWorld(fake::World& w, int i) {
    w.playerResult = i == 0 ? 1 : 0;
    w.rpm = 800.0f + static_cast<float>(i);
    w.velocity[0] = 0.5f * static_cast<float>(i);
    w.vehicleOrientation[0] = 3.0 * i;
    w.playerOrientation[0] = 3.0 * i + 1.0;
    w.position[0] = 10.0 + i;
    w.worldPosition[0] = 20.0 + i;
    w.SetMaterial(i % 20 < 10 ? "zorva_Asphalt" : "zorva_Gravel");
}

class CaptureTest : public ::testing::Test {
protected:
    CaptureTest() {
        std::memset(&link, 0, sizeof link);
        link.sendTelemetry = KeepRecord;
        link.instance = &gInstance;
        host.journal = false;
    }
    ~CaptureTest() override {
        gRecords = nullptr;
        HoldCaptureWriterForTests(false);
    }

    // Start-up with the vendor member holding every feature and extra; the platform connected
    // to the keeping link.
    void Start(const std::string& extra, bool writeSettings = true) {
        if (writeSettings) {
            folder.Write(std::string(R"({"Karvoss": {)") + kFeatures +
                         (extra.empty() ? "" : ", " + extra) + "}}");
        }
        ComponentPath() = folder.Path();
        StartComponent(host.Manager(), host.Proxy());
        PlatformSettings& settings = GetPlatformSettings();
        settings.connected = true;
        settings.link = &link;
        gRecords = &records;
    }

    void Shutdown() {
        GetPlatformSettings().connected = false;
        GetPlatformSettings().link = nullptr;
        ShutdownComponent();
    }

    // Frames first to first + count - 1 of the drive (DriveWorld).
    void Frames(int count, int first = 0) {
        for (int i = first; i < first + count; ++i) {
            DriveWorld(host.world, i);
            OnFrameUpdate(1.0f / 60.0f);
        }
    }

    // Everything the component did in a run of the drive without capture: the records it sent.
    Lines RecordsWithoutCapture(int frames) {
        Start("");
        Frames(frames);
        Shutdown();
        Lines sent = records;
        records.clear();
        host.logLines.clear();
        return sent;
    }

    std::string CaptureFolder() const { return folder.Path() + "captures" + fake::kPathSeparator; }
    Lines CaptureFiles() const { return folder.Files("captures"); }
    // The lines of the one capture file.
    Lines FileLines(std::size_t index = 0) const {
        const Lines files = CaptureFiles();
        if (files.size() <= index) return {};
        std::istringstream text(folder.Read("captures" + std::string(1, fake::kPathSeparator) +
                                            files[index]));
        Lines lines;
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }
    static Lines Rows(const Lines& lines) {
        Lines rows;
        for (const std::string& line : lines) {
            if (!line.empty() && line[0] != '#' && line.rfind("frame,", 0) != 0) rows.push_back(line);
        }
        return rows;
    }
    Lines CaptureMessages() const {
        Lines out;
        for (const std::string& line : host.Messages()) {
            if (line.find("Captur") != std::string::npos) out.push_back(line);
        }
        return out;
    }
    std::string FilePath(std::size_t index = 0) const { return CaptureFolder() + CaptureFiles().at(index); }
    // The folder as the messages name it: without the trailing separator.
    std::string FolderText() const { return CaptureFolder().substr(0, CaptureFolder().size() - 1); }

    // Waits until the writer has written rows rows; it writes at least every 50 ms.
    bool WaitForRows(std::size_t rows) const {
        for (int i = 0; i < 1000; ++i) {
            if (Rows(FileLines()).size() >= rows) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    fake::FakeHost host;
    fake::ScratchFolder folder;
    MotionLink link;
    Lines records;
};

TEST_F(CaptureTest, OffStartsNoThreadWritesNoFileAndLogsNothingNew) {
    const int threads = fake::ThreadCount();
    for (const char* off : {"", R"("capture": null)"}) {
        SCOPED_TRACE(off);
        Start(off);
        if (kThreadsCounted) {
            EXPECT_EQ(fake::ThreadCount(), threads);
        }
        EXPECT_FALSE(CaptureOn());
        Frames(3);
        Shutdown();
        EXPECT_EQ(folder.Files(), Lines{"settings.json"});
        EXPECT_EQ(CaptureMessages(), Lines{});
    }
}

#ifndef _WIN32
// A signal sent to the host's process is never handled on the writer's thread, and starting
// the writer leaves the host thread's own mask as it was.
TEST(CaptureThread, BlocksEverySignalAndLeavesTheCallersMask) {
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    struct Seen {
        bool blocked[3] = {};
    } seen;
    const platform::ThreadHandle thread = platform::StartThread(
        [](void* argument) {
            sigset_t mask;
            pthread_sigmask(SIG_SETMASK, nullptr, &mask);
            const int signals[] = {SIGINT, SIGTERM, SIGUSR1};
            for (int i = 0; i < 3; ++i) {
                static_cast<Seen*>(argument)->blocked[i] = sigismember(&mask, signals[i]) == 1;
            }
        },
        &seen);
    ASSERT_NE(thread, nullptr);
    platform::JoinThread(thread);
    for (bool blocked : seen.blocked) EXPECT_TRUE(blocked);
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    for (int signal : {SIGINT, SIGTERM, SIGUSR1}) {
        EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << signal;
    }
}
#endif

TEST_F(CaptureTest, FileHoldsTheStartTheFramesAndTheEnd) {
    const int threads = fake::ThreadCount();
    Start(R"("capture": "captures")");
    const int during = fake::ThreadCount();
    ExpectOneThreadMore(threads, during);
    Frames(3);
    Shutdown();
    if (kThreadsCounted) {
        // The thread has ended once the join returns; the system may take a moment to forget it.
        for (int i = 0; i < 100 && fake::ThreadCount() != during - 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(fake::ThreadCount(), during - 1);
    }

    const Lines files = CaptureFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("orrindale-capture-", 0), 0u) << files[0];
    EXPECT_EQ(files[0].size(), std::string("orrindale-capture-YYYYMMDD-HHMMSS.csv").size());
    const Lines lines = FileLines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "# Orrindale capture 2");
    EXPECT_EQ(lines[1], "# plugin: Orrindale 999.999.999");
    EXPECT_EQ(lines[2].rfind("# started: ", 0), 0u);
    EXPECT_EQ(lines[2].size(), std::string("# started: 2026-12-23 13:45:12").size());
    EXPECT_EQ(lines[3],
              "# settings: "
              R"({"Karvoss":{"capture":"captures","heaveswaysurge":true,"surface":true,"velocity":true}})");
    EXPECT_EQ(lines[4] + "\n", kHeader);
    EXPECT_EQ(lines[5].rfind("0,0.016666668,0,0,1,0,0,", 0), 0u) << lines[5];
    EXPECT_EQ(lines[6].rfind("1,0.016666668,0,0,0,1,101,0,2,202,0,1,0,801,0,0.5,0,0,0,3,0,0,0,4,", 0), 0u)
        << lines[6];
    EXPECT_EQ(lines[7].rfind("2,", 0), 0u);
    EXPECT_EQ(lines[8], "# ended: 3 frames written, 0 dropped");

    const std::string path = FilePath();
    EXPECT_EQ(host.Messages().back(), "info: Component closed.");
    EXPECT_EQ(CaptureMessages(), (Lines{"info: Capturing to " + path + ".",
                                        "info: Capture " + path + " ended: 3 frames written, 0 dropped."}));
}

TEST_F(CaptureTest, RecordsAreThoseSentWithoutCapture) {
    const Lines without = RecordsWithoutCapture(40);
    Start(R"("capture": "captures")");
    Frames(40);
    Shutdown();
    EXPECT_EQ(records, without);
    EXPECT_EQ(Rows(FileLines()).size(), 40u);
}

TEST_F(CaptureTest, FramesAllocateNothing) {
    Start(R"("capture": "captures")");
    gRecords = nullptr;  // the keeping link itself would allocate
    Frames(10);
    const fake::AllocationCount counter;
    Frames(2000, 10);
    EXPECT_EQ(counter.Count(), 0u);
    Shutdown();
}

// Frames that find the buffer full, and the frame after them that takes their catch-up slot,
// allocate nothing either.
TEST_F(CaptureTest, DroppedFramesAndTheirCatchUpAllocateNothing) {
    HoldCaptureWriterForTests(true);
    Start(R"("capture": "captures")");
    gRecords = nullptr;
    Frames(10);
    const int full = static_cast<int>(kCaptureSlots);
    {
        const fake::AllocationCount counter;
        Frames(full + 20, 10);
        EXPECT_EQ(counter.Count(), 0u);
    }
    HoldCaptureWriterForTests(false);
    ASSERT_TRUE(WaitForRows(kCaptureSlots));
    {
        const fake::AllocationCount counter;
        Frames(5, full + 30);
        EXPECT_EQ(counter.Count(), 0u);
    }
    Shutdown();
    const Lines lines = FileLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "# dropped: 30 frames"), lines.end());
}

TEST_F(CaptureTest, MissionStartsAreCountedIntoTheNextFrame) {
    Start(R"("capture": "captures")");
    Frames(1);
    OnMissionStart();
    OnMissionStart();
    Frames(2, 1);
    // Those after the last frame have no row to be counted into: a line before the end says so.
    OnMissionStart();
    OnMissionStart();
    OnMissionStart();
    Shutdown();
    const Lines lines = FileLines();
    const Lines rows = Rows(lines);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].substr(0, 17), "0,0.016666668,0,0");
    EXPECT_EQ(rows[1].substr(0, 17), "1,0.016666668,2,0");
    EXPECT_EQ(rows[2].substr(0, 17), "2,0.016666668,0,0");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "# mission starts after the last frame: 3");
    EXPECT_EQ(lines.back(), "# ended: 3 frames written, 0 dropped");
}

TEST_F(CaptureTest, LimitStopsTheFileWithOneWarning) {
    Start(R"("capture": "captures", "capture_limit_mb": 0.01)");
    Frames(200);
    // Once the writer has stopped the file, the next mission start says so.
    bool stopped = false;
    for (int i = 0; i < 1000 && !stopped; ++i) {
        const Lines lines = FileLines();
        stopped = !lines.empty() && lines.back().rfind("# stopped", 0) == 0;
        if (!stopped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(stopped);
    EXPECT_EQ(CaptureMessages().size(), 1u);
    OnMissionStart();
    EXPECT_EQ(CaptureMessages().size(), 2u);
    Shutdown();
    const Lines lines = FileLines();
    ASSERT_GE(lines.size(), 3u);
    const std::size_t rows = Rows(lines).size();
    EXPECT_GT(rows, 0u);
    EXPECT_LT(rows, 200u);
    EXPECT_EQ(lines[lines.size() - 2], "# stopped: the file reached its limit of 0.01 MiB");
    EXPECT_EQ(lines.back(), "# ended: " + std::to_string(rows) + " frames written, " +
                                std::to_string(200 - rows) + " dropped");
    EXPECT_LE(folder.Read("captures" + std::string(1, fake::kPathSeparator) + CaptureFiles()[0]).size(),
              static_cast<std::size_t>(0.01 * 1048576));
    const std::string path = FilePath();
    EXPECT_EQ(CaptureMessages(),
              (Lines{"info: Capturing to " + path + ".",
                     "warning: Capture in " + CaptureFolder().substr(0, CaptureFolder().size() - 1) +
                         " has stopped: the file reached its limit of 0.01 MiB.",
                     "info: Capture " + path + " ended: " + std::to_string(rows) +
                         " frames written, " + std::to_string(200 - rows) + " dropped."}));
}

TEST_F(CaptureTest, WriterThatFallsBehindDropsAndCounts) {
    const Lines without = RecordsWithoutCapture(static_cast<int>(kCaptureSlots) + 6);
    Start(R"("capture": "captures")");
    HoldCaptureWriterForTests(true);
    const int full = static_cast<int>(kCaptureSlots);
    Frames(full + 5);
    // A frame logs nothing; the next mission start reports the drops, once.
    EXPECT_EQ(CaptureMessages(), Lines{"info: Capturing to " + FilePath() + "."});
    OnMissionStart();
    OnMissionStart();
    EXPECT_EQ(CaptureMessages(),
              (Lines{"info: Capturing to " + FilePath() + ".",
                     "warning: Capture in " + FolderText() + " drops frames: the writer falls behind."}));
    HoldCaptureWriterForTests(false);
    ASSERT_TRUE(WaitForRows(kCaptureSlots));
    Frames(1, full + 5);
    Shutdown();
    EXPECT_EQ(records, without);

    const Lines lines = FileLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[lines.size() - 4], "# dropped: 5 frames");
    // The run's one catch-up row, numbered as its last frame, then the next frame's own row.
    const std::string catchUp = lines[lines.size() - 3];
    EXPECT_EQ(catchUp.rfind(std::to_string(full + 4) + ",", 0), 0u) << catchUp;
    EXPECT_EQ(catchUp.substr(catchUp.size() - 2), ",1") << catchUp;
    EXPECT_EQ(Rows(lines).back().substr(0, std::to_string(full + 5).size() + 17),
              std::to_string(full + 5) + ",0.016666668,2,0,");
    EXPECT_EQ(lines[lines.size() - 2].rfind(std::to_string(full + 5) + ",", 0), 0u);
    EXPECT_EQ(lines.back(), "# ended: " + std::to_string(full + 1) + " frames written, 5 dropped");
    EXPECT_EQ(CaptureMessages().back(), "info: Capture " + FilePath() + " ended: " +
                                            std::to_string(full + 1) + " frames written, 5 dropped.");
    EXPECT_EQ(CaptureMessages().size(), 3u);
}

// Frames dropped after the last frame the buffer took have no row and no catch-up to stand
// for them: the end line and the log count them among the dropped.
TEST_F(CaptureTest, FramesDroppedUntilShutdownAreCounted) {
    Start(R"("capture": "captures")");
    HoldCaptureWriterForTests(true);
    const int full = static_cast<int>(kCaptureSlots);
    Frames(full + 7);
    Shutdown();
    const Lines lines = FileLines();
    EXPECT_EQ(Rows(lines).size(), kCaptureSlots);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "# dropped: 7 frames"), 0);
    EXPECT_EQ(lines.back(), "# ended: " + std::to_string(full) + " frames written, 7 dropped");
    EXPECT_EQ(CaptureMessages().back(), "info: Capture " + FilePath() + " ended: " +
                                            std::to_string(full) + " frames written, 7 dropped.");
}

// ---- The rows after a run of dropped frames --------------------------------------------------

// The frame times of a catch-up, applied as the sampler adds them, take the elapsed time to the
// value after the run: in one step where the difference does, else in two.
TEST(CaptureCatchUp, FrameTimesTakeTheElapsedTimeWhereItWent) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float before, after;
        int steps;
    };
    const Case cases[] = {
        {0.5f, 1.25f, 1},
        {0.0f, 12.345f, 1},
        // 0.03 s of engine time, then 30 frames of 1/60 s: the difference rounds the sum away.
        {0x1.eb852p-6f, 0x1.0f5c2ep-1f, 2},
        {0x1.37c17ep-2f, 0x1.f1360ap-1f, 2},
        {2.0f, 0.5f, 1},  // frame times below 0, as a hostile host passes them
        {-3e38f, 3e38f, 2},  // a difference past the floats' range
        {3e38f, -3e38f, 2},
        {0.25f, 0.25f, 1},
        {1.0f, inf, 1},
        {inf, inf, 1},
        {inf, nan, 1},
        {1.0f, nan, 2},
        {nan, nan, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.before << " to " << c.after);
        float times[2];
        const int steps = CatchUpFrameTimes(c.before, c.after, times);
        EXPECT_EQ(steps, c.steps);
        float elapsed = c.before;
        for (int i = 0; i < steps; ++i) elapsed = (std::isnan(times[i]) ? 0.0f : times[i]) + elapsed;
        if (std::isnan(c.after)) {
            EXPECT_TRUE(std::isnan(elapsed)) << elapsed;
        } else {
            EXPECT_EQ(elapsed, c.after);
        }
    }
}

// A row of a capture file, by its header's names.
class FileRow {
public:
    FileRow(const std::string& header, const std::string& line) {
        const Lines names = Split(header);
        const Lines fields = Split(line);
        for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i) fields_[names[i]] = fields[i];
    }
    const std::string& operator[](const std::string& name) const { return fields_.at(name); }
    int32_t Int(const std::string& name) const { return static_cast<int32_t>(std::stol(fields_.at(name))); }
    int64_t Long(const std::string& name) const { return std::stoll(fields_.at(name)); }
    float Float(const std::string& name) const { return std::strtof(fields_.at(name).c_str(), nullptr); }
    double Double(const std::string& name) const { return std::strtod(fields_.at(name).c_str(), nullptr); }

    // What a row asks of the host: a row's kind as the catch-up makes it.
    std::string Kind() const {
        if (Int("player_result") != 0) return "no player";
        if (Int("engine_running") == 0) return "engine off";
        if (Int("velocity_result") != 0 || Int("player_orientation_result") != 0) return "failed";
        return "state";
    }

    // Sets the host's answers as the simulator gives those of a capture: every query's values
    // whatever its result, both names whatever the material query's.
    void Answer(fake::World& w) const {
        w.writeOnFailure = true;
        w.pauseState = Int("paused");
        w.playerResult = Int("player_result");
        w.player = ObjectId{Int("player_id_a"), Long("player_id")};
        w.vehicleResult = Int("vehicle_result");
        w.vehicle = ObjectId{Int("vehicle_id_a"), Long("vehicle_id")};
        w.engineRunningResult = Int("engine_result");
        w.engineRunning = Int("engine_running");
        w.rpmResult = Int("rpm_result");
        w.rpm = Float("rpm");
        w.velocityResult = Int("velocity_result");
        w.vehicleOrientationResult = Int("vehicle_orientation_result");
        w.playerOrientationResult = Int("player_orientation_result");
        w.positionResult = Int("position_result");
        w.convertResult = Int("convert_result");
        const char* axes[3] = {"x", "y", "z"};
        const char* angles[3] = {"yaw", "pitch", "roll"};
        for (int i = 0; i < 3; ++i) {
            w.velocity[i] = Float(std::string("vel_") + axes[i]);
            w.position[i] = Double(std::string("pos_") + axes[i]);
            w.worldPosition[i] = Double(std::string("world_") + axes[i]);
            w.vehicleOrientation[i] = Double(std::string("vehicle_") + angles[i]);
            w.playerOrientation[i] = Double(std::string("player_") + angles[i]);
        }
        w.surfaceResult = Int("surface_result");
        w.surfaceWritesAlways = true;
        std::string left = fields_.at("surface");
        left.resize(kCapturedNameBytes, '\0');
        w.surfaceBytes = left + fields_.at("surface_right") + std::string(1, '\0');
    }

private:
    // Fields at commas; a quoted one may hold commas, and "" in it is one quote.
    static Lines Split(const std::string& line) {
        Lines fields(1);
        bool quoted = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                fields.emplace_back();
            } else {
                fields.back() += c;
            }
        }
        return fields;
    }

    std::map<std::string, std::string> fields_;
};

// A slot comes back from the writer empty, and a frame that takes it again a lap of the ring
// later leaves nothing of the frame it held before: its names end where its own do, and a query
// it does not make or a record it does not send read as none. The names are copied as far as the
// sampler measured them, in parts of sixteen bytes, or up to their zeros when the query named
// nothing; the host leaves other bytes after each name's zero. Every case lands in a slot whose
// last frame answered every query, sent a record and named two materials of 260 bytes.
TEST_F(CaptureTest, ASlotTakenAgainHoldsOnlyItsOwnFrame) {
    struct Case {
        const char* name;
        std::size_t left, right;  // the names' lengths; 260: no zero
        int32_t surfaceResult;    // 0: the query names nothing, and writes the names all the same
        bool inVehicle;           // false: no player, and the platform not connected
    };
    const Case cases[] = {
        {"empty names", 0, 0, 1, true},
        {"one byte", 1, 0, 1, true},
        {"fifteen", 15, 0, 1, true},
        {"a part and nothing after", 16, 16, 1, true},
        {"a part and a byte", 17, 1, 1, true},
        {"two parts", 32, 31, 1, true},
        {"two parts and a byte", 33, 33, 1, true},
        {"a short name, then a long one", 1, 40, 1, true},
        {"a long name, then a short one", 40, 1, 1, true},
        {"259 bytes", 259, 100, 1, true},
        {"every byte", 260, 260, 1, true},
        {"a query that names nothing", 16, 40, 0, true},
        {"no player, no record", 0, 0, 1, false},
    };
    // The host's buffer: the name, its zero (when there is room), then bytes it leaves behind.
    const auto bytes = [](std::size_t length, char letter) {
        std::string name(length, letter);
        if (length < kCapturedNameBytes) name += '\0';
        name.resize(kCapturedNameBytes, '~');
        return name;
    };
    Start(R"("capture": "captures")");
    gRecords = nullptr;
    fake::World& w = host.world;
    w.surfaceBytes = bytes(260, 'x') + bytes(260, 'y');
    // A lap in two halves, each taken by the writer before the next: no frame is dropped.
    const std::size_t lap = kCaptureSlots;
    for (std::size_t half = 1; half <= 2; ++half) {
        for (std::size_t i = 0; i < lap / 2; ++i) OnFrameUpdate(1.0f / 60.0f);
        ASSERT_TRUE(WaitForRows(half * lap / 2));
    }
    std::string left = std::string(260, 'x');
    std::string right = std::string(260, 'y');
    Lines names;  // each case's, as the buffers stand after its frame
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        w.playerResult = c.inVehicle ? 0 : 1;
        GetPlatformSettings().connected = c.inVehicle;
        w.surfaceResult = c.surfaceResult;
        w.surfaceWritesAlways = c.surfaceResult == 0;
        const char leftLetter = static_cast<char>('a' + k);
        const char rightLetter = static_cast<char>('A' + k);
        w.surfaceBytes = bytes(c.left, leftLetter) + bytes(c.right, rightLetter);
        if (c.inVehicle) {
            left = std::string(c.left, leftLetter);
            right = std::string(c.right, rightLetter);
        }
        OnFrameUpdate(1.0f / 60.0f);
        names.push_back(left + "|" + right);
    }
    GetPlatformSettings().connected = true;
    Shutdown();

    const Lines lines = FileLines();
    const Lines rows = Rows(lines);
    ASSERT_EQ(rows.size(), lap + std::size(cases));
    ASSERT_EQ(lines.back(),
              "# ended: " + std::to_string(rows.size()) + " frames written, 0 dropped");
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        const FileRow row(lines[4], rows[lap + k]);
        EXPECT_EQ(row.Long("frame"), static_cast<int64_t>(lap + k));
        EXPECT_EQ(row["surface"] + "|" + row["surface_right"], names[k]);
        EXPECT_EQ(row.Int("surface_result"), c.inVehicle ? c.surfaceResult : 0);
        if (c.inVehicle) {
            EXPECT_EQ(row["sent"], "1");
            EXPECT_NE(row["send_ns"], "");
            continue;
        }
        // Only the pause and the player were asked for; nothing was sent.
        EXPECT_EQ(row.Int("player_result"), 1);
        for (const char* none : {"vehicle_result", "vehicle_id", "engine_running", "rpm", "vel_x",
                                 "vehicle_yaw", "player_yaw", "pos_x", "world_x", "sent"}) {
            EXPECT_EQ(row[none], "0") << none;
        }
        for (const char* empty : {"sent_state", "sent_mask", "sent_elapsed_ms", "send_ns"}) {
            EXPECT_EQ(row[empty], "") << empty;
        }
        EXPECT_NE(row["frame_ns"], "");
    }
}

// The run's frames on top of the drive: frame j of the run, the world as the drive set it, and
// its frame time to change.
using RunScript = std::function<void(int j, fake::World& w, float& dt)>;

// After a run of dropped frames the file holds, before the next frame's row, catch-up rows of
// the run's last frame, which bring a plug-in that met the frame before the run to the sample
// the run left behind: velocity, angles, elapsed time, surface classes, and the gaps the next
// frame takes its differences across.
TEST_F(CaptureTest, RowsAfterADropBringTheSampleWhereTheRunLeftIt) {
    struct Case {
        const char* name;
        int frames;
        RunScript script;
        Lines kinds;          // of the catch-up rows
        std::string surface;  // the name the state rows answer with; empty: their query fails
    };
    const RunScript plain = [](int, fake::World&, float&) {};
    const Case cases[] = {
        {"driving on, from gravel onto asphalt", 12, plain, {"state"}, "zorva_Asphalt"},
        // The class stays that of the last name a query returned, whatever the host leaves in
        // the buffer on a failed query.
        {"the last material queries fail", 12,
         [](int j, fake::World& w, float&) {
             if (j >= 6) {
                 w.surfaceResult = 0;
                 w.surfaceWritesAlways = true;
                 w.SetMaterial("zorva_Mud");
             }
         },
         {"state"}, "zorva_Asphalt"},
        // The run's names are kept as far as the sampler measured them: one of a whole part of
        // sixteen bytes after a longer one ends where its own bytes do.
        {"a name of sixteen bytes after a longer one", 12,
         [](int j, fake::World& w, float&) {
             w.SetMaterial(j < 6 ? std::string(40, 'q') : std::string("zorva_Gravel_wet"));
         },
         {"state"}, "zorva_Gravel_wet"},
        // No query of the run names anything: the state row's fails too, and the classes stay
        // those the frames before the run left.
        {"no material query names anything", 12,
         [](int, fake::World& w, float&) { w.surfaceResult = 0; }, {"state"}, ""},
        {"a reset inside", 12,
         [](int j, fake::World& w, float&) { w.playerResult = j == 3 || j == 4 ? 1 : 0; },
         {"no player", "state"}, "zorva_Asphalt"},
        {"a reset at the end", 12,
         [](int j, fake::World& w, float&) { w.vehicleResult = j == 11 ? 1 : 0; },
         {"no player", "state", "no player"}, "zorva_Asphalt"},
        {"the engine off at the end", 12,
         [](int j, fake::World& w, float&) { w.engineRunning = j >= 9 ? 0 : 1; },
         {"state", "engine off"}, "zorva_Asphalt"},
        // Off inside the run, then running again: its frames count no elapsed time.
        {"the engine off inside", 12,
         [](int j, fake::World& w, float&) { w.engineRunning = j >= 3 && j < 8 ? 0 : 1; },
         {"state"}, "zorva_Asphalt"},
        {"the velocity query fails at the end", 12,
         [](int j, fake::World& w, float&) { w.velocityResult = j == 11 ? 1 : 0; },
         {"state", "failed"}, "zorva_Asphalt"},
        {"the orientation query fails at the end", 12,
         [](int j, fake::World& w, float&) { w.playerOrientationResult = j >= 10 ? 1 : 0; },
         {"state", "failed"}, "zorva_Asphalt"},
        // Paused with frame time 0, the run still takes the values it is given.
        {"paused", 12,
         [](int j, fake::World& w, float& dt) {
             w.pauseState = 1;
             if (j >= 6) dt = 0.0f;
         },
         {"state"}, "zorva_Asphalt"},
        {"frame times that are not numbers", 12,
         [](int j, fake::World&, float& dt) {
             if (j % 2 == 0) dt = std::numeric_limits<float>::quiet_NaN();
         },
         {"state"}, "zorva_Asphalt"},
    };
    const int full = static_cast<int>(kCaptureSlots);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.world = fake::World{};
        HoldCaptureWriterForTests(true);
        Start(R"("capture": "captures")");
        Frames(full);
        const MotionSample before = GetMotionSample();
        MotionSample after{};
        uint8_t gapsAfter = 0;
        for (int j = 0; j < c.frames; ++j) {
            DriveWorld(host.world, full + j);
            float dt = 1.0f / 60.0f;
            c.script(j, host.world, dt);
            SampleGaps() = 0;
            OnFrameUpdate(dt);
            after = GetMotionSample();
            gapsAfter = SampleGaps();
        }
        host.world = fake::World{};
        HoldCaptureWriterForTests(false);
        ASSERT_TRUE(WaitForRows(kCaptureSlots));
        Frames(1, full + c.frames);
        Shutdown();

        const Lines lines = FileLines();
        const auto dropped = std::find(lines.begin(), lines.end(),
                                       "# dropped: " + std::to_string(c.frames) + " frames");
        ASSERT_NE(dropped, lines.end());
        const std::string header = lines.at(4);
        std::vector<FileRow> rows;
        Lines kinds;
        auto line = dropped + 1;
        for (; line != lines.end() && FileRow(header, *line)["catch_up"] == "1"; ++line) {
            rows.emplace_back(header, *line);
            kinds.push_back(rows.back().Kind());
            EXPECT_EQ(rows.back().Long("frame"), full + c.frames - 1);
            EXPECT_EQ(rows.back()["sent"], "0");
            EXPECT_EQ(rows.back()["frame_ns"], "");
            EXPECT_EQ(rows.back().Int("mission_starts"), 0);
        }
        EXPECT_EQ(kinds, c.kinds);
        ASSERT_NE(line, lines.end());
        EXPECT_EQ(FileRow(header, *line).Long("frame"), full + c.frames);
        for (const FileRow& row : rows) {
            if (row.Kind() != "state") continue;
            EXPECT_EQ(row.Int("paused"), 1);
            EXPECT_EQ(row["surface"], c.surface);
            EXPECT_EQ(row.Int("surface_result"), c.surface.empty() ? 0 : 1);
        }
        for (const std::string& name : CaptureFiles()) {
            folder.Remove("captures" + std::string(1, fake::kPathSeparator) + name);
        }

        // The rows played to a plug-in whose sample is the one before the run.
        Start("");
        GetMotionSample() = before;
        for (const FileRow& row : rows) {
            row.Answer(host.world);
            SampleGaps() = 0;
            OnFrameUpdate(row.Float("dt"));
        }
        const MotionSample& caught = GetMotionSample();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(caught.velocity[i], after.velocity[i]) << i;
            EXPECT_EQ(caught.vehicleOrientation[i], after.vehicleOrientation[i]) << i;
            EXPECT_EQ(caught.playerOrientation[i], after.playerOrientation[i]) << i;
            EXPECT_EQ(caught.position[i], after.position[i]) << i;
            EXPECT_EQ(caught.worldPosition[i], after.worldPosition[i]) << i;
        }
        EXPECT_EQ(caught.engineRpm, after.engineRpm);
        EXPECT_EQ(caught.playerId.a, after.playerId.a);
        EXPECT_EQ(caught.playerId.b, after.playerId.b);
        EXPECT_EQ(caught.vehicleId.a, after.vehicleId.a);
        EXPECT_EQ(caught.vehicleId.b, after.vehicleId.b);
        EXPECT_EQ(caught.elapsedTime, after.elapsedTime);
        EXPECT_EQ(caught.surfaceLeft, after.surfaceLeft);
        EXPECT_EQ(caught.surfaceRight, after.surfaceRight);
        EXPECT_EQ(caught.engineOn, after.engineOn);
        EXPECT_EQ(SampleGaps(), gapsAfter);
        Shutdown();
        host.logLines.clear();
    }
}

// An elapsed time that the difference alone would miss is reached in two state rows.
TEST_F(CaptureTest, AnElapsedTimeTheDifferenceMissesTakesTwoRows) {
    const int full = static_cast<int>(kCaptureSlots);
    HoldCaptureWriterForTests(true);
    Start(R"("capture": "captures")");
    Frames(full);
    GetMotionSample().elapsedTime = 0x1.eb852p-6f;  // 0.03 s of engine time
    Frames(30, full);
    const float elapsed = GetMotionSample().elapsedTime;
    HoldCaptureWriterForTests(false);
    ASSERT_TRUE(WaitForRows(kCaptureSlots));
    Frames(1, full + 30);
    Shutdown();
    const Lines lines = FileLines();
    const auto dropped = std::find(lines.begin(), lines.end(), "# dropped: 30 frames");
    ASSERT_NE(dropped, lines.end());
    ASSERT_GE(lines.end() - dropped, 4);
    const FileRow first(lines.at(4), dropped[1]), second(lines.at(4), dropped[2]);
    EXPECT_EQ(first.Kind(), "state");
    EXPECT_EQ(second.Kind(), "state");
    EXPECT_EQ(second["catch_up"], "1");
    EXPECT_EQ(FileRow(lines.at(4), dropped[3])["catch_up"], "0");
    EXPECT_EQ(second.Float("dt") + (first.Float("dt") + 0x1.eb852p-6f), elapsed);
    EXPECT_NE(first.Float("dt") + 0x1.eb852p-6f, elapsed);
}

// A run that sent running records after its last reset took the holds of the limits that are
// on: a line after the dropped line names them. Without limits, or when the run's records were
// idle or came before a reset in it, there is no such line.
TEST_F(CaptureTest, ARunThatTookHoldsNamesTheLimits) {
    struct Case {
        const char* name;
        const char* shaping;
        RunScript script;
        const char* line;  // null: none
    };
    const Case cases[] = {
        {"both limits", R"("rate_limit": 1000, "acceleration_limit": 2)",
         [](int, fake::World&, float&) {}, "# held in the dropped frames: rate_limit, acceleration_limit"},
        {"the rate limit", R"("rate_limit": 1000, "unwrap_angles": true)",
         [](int, fake::World&, float&) {}, "# held in the dropped frames: rate_limit"},
        {"no limit", R"("unwrap_angles": true, "settle_after_gaps": true)",
         [](int, fake::World&, float&) {}, nullptr},
        {"paused throughout", R"("rate_limit": 1000)",
         [](int, fake::World& w, float&) { w.pauseState = 1; }, nullptr},
        {"a reset after the running records", R"("acceleration_limit": 2)",
         [](int j, fake::World& w, float&) {
             w.pauseState = j >= 6 ? 1 : 0;
             w.playerResult = j == 8 ? 1 : 0;
         },
         nullptr},
        {"running records after a reset", R"("acceleration_limit": 2)",
         [](int j, fake::World& w, float&) { w.playerResult = j == 2 ? 1 : 0; },
         "# held in the dropped frames: acceleration_limit"},
    };
    const int full = static_cast<int>(kCaptureSlots);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.world = fake::World{};
        HoldCaptureWriterForTests(true);
        Start(std::string(R"("capture": "captures", )") + c.shaping);
        Frames(full);
        for (int j = 0; j < 10; ++j) {
            DriveWorld(host.world, full + j);
            float dt = 1.0f / 60.0f;
            c.script(j, host.world, dt);
            OnFrameUpdate(dt);
        }
        host.world = fake::World{};
        HoldCaptureWriterForTests(false);
        ASSERT_TRUE(WaitForRows(kCaptureSlots));
        Frames(1, full + 10);
        Shutdown();
        const Lines lines = FileLines();
        const auto dropped = std::find(lines.begin(), lines.end(), "# dropped: 10 frames");
        ASSERT_NE(dropped, lines.end());
        ASSERT_NE(dropped + 1, lines.end());
        if (c.line != nullptr) {
            EXPECT_EQ(dropped[1], c.line);
        } else {
            EXPECT_NE(dropped[1][0], '#') << dropped[1];
        }
        for (const std::string& name : CaptureFiles()) {
            folder.Remove("captures" + std::string(1, fake::kPathSeparator) + name);
        }
        host.logLines.clear();
    }
}

TEST_F(CaptureTest, ShutdownWaitsForABusyWriterToWriteEverything) {
    Start(R"("capture": "captures")");
    HoldCaptureWriterForTests(true);
    Frames(static_cast<int>(kCaptureSlots));
    Shutdown();  // the writer still holds every frame when it is asked to stop
    const std::string count = std::to_string(kCaptureSlots);
    const Lines lines = FileLines();
    EXPECT_EQ(Rows(lines).size(), kCaptureSlots);
    EXPECT_EQ(lines.back(), "# ended: " + count + " frames written, 0 dropped");
    EXPECT_EQ(CaptureMessages().back(),
              "info: Capture " + FilePath() + " ended: " + count + " frames written, 0 dropped.");
}

// The writer's time, run by the test: the writer's pause between rounds waits until the test
// has moved this clock past the pause's end. Static, since the writer may still be in a pause
// when a test ends: from then on it pauses for real.
struct WriterClock {
    std::mutex mutex;
    std::condition_variable changed;
    int64_t now = 0;   // milliseconds
    int64_t wake = 0;  // the end of the writer's pause
    bool pausing = false;
    bool released = true;

    static WriterClock& Get() {
        static WriterClock clock;
        return clock;
    }
    static void Pause(int milliseconds) {
        WriterClock& c = Get();
        std::unique_lock<std::mutex> lock(c.mutex);
        if (c.released) {
            lock.unlock();
            platform::SleepMilliseconds(milliseconds);
            return;
        }
        c.pausing = true;
        c.wake = c.now + milliseconds;
        c.changed.notify_all();
        c.changed.wait(lock, [&c] { return c.released || c.now >= c.wake; });
        c.pausing = false;
    }
};

// The writer on the test's clock from its first round until the object ends.
class WriterOnTestClock {
public:
    WriterOnTestClock() {
        WriterClock& c = WriterClock::Get();
        std::lock_guard<std::mutex> lock(c.mutex);
        c.now = 0;
        c.pausing = false;
        c.released = false;
        SetCaptureWriterPauseForTests(&WriterClock::Pause);
    }
    ~WriterOnTestClock() { Release(); }
    // The writer pauses for real from now on, and leaves a pause it is in.
    void Release() {
        WriterClock& c = WriterClock::Get();
        std::lock_guard<std::mutex> lock(c.mutex);
        c.released = true;
        c.changed.notify_all();
        SetCaptureWriterPauseForTests(nullptr);
    }
    // Moves the clock to milliseconds and waits until the writer has made every round due by
    // then and pauses again.
    void AdvanceTo(int64_t milliseconds) {
        WriterClock& c = WriterClock::Get();
        std::unique_lock<std::mutex> lock(c.mutex);
        c.now = milliseconds;
        c.changed.notify_all();
        c.changed.wait(lock, [&c] { return c.pausing && c.wake > c.now; });
    }
};

// While capture runs, the file is never more than a second behind the host: a frame's row is
// in it one second after the frame at the latest, whatever else the writer has to do.
TEST_F(CaptureTest, EachRowIsInTheFileWithinASecondOfItsFrame) {
    WriterOnTestClock clock;
    Start(R"("capture": "captures")");
    clock.AdvanceTo(0);
    // Frames come at uneven times, several to a round or none for many.
    const int64_t frameTimes[] = {0, 10, 20, 640, 655, 1999, 2000, 2001, 4500, 4507, 9000};
    const std::size_t frames = sizeof frameTimes / sizeof frameTimes[0];
    std::size_t made = 0;
    for (int64_t t = 0; t <= 10000; ++t) {
        bool advanced = false;
        for (; made < frames && frameTimes[made] == t; ++made) {
            if (!advanced) clock.AdvanceTo(t);
            advanced = true;
            Frames(1, static_cast<int>(made));
        }
        std::size_t due = 0;  // the frames of a second ago and before
        while (due < frames && frameTimes[due] + 1000 <= t) ++due;
        if (due == 0 || frameTimes[due - 1] + 1000 != t) continue;
        clock.AdvanceTo(t);
        EXPECT_GE(Rows(FileLines()).size(), due) << "at " << t << " ms";
    }
    clock.Release();  // else the writer, asked to stop, would wait in its pause for the clock
    Shutdown();
    EXPECT_EQ(Rows(FileLines()).size(), frames);
}

TEST_F(CaptureTest, TwoStartUpsGiveTwoFiles) {
    Start(R"("capture": "captures")");
    Frames(2);
    // A second start-up without a shutdown between: the first capture ends, a new file starts.
    Start(R"("capture": "captures")");
    Frames(3, 2);
    Shutdown();
    ASSERT_EQ(CaptureFiles().size(), 2u);
    const Lines messages = CaptureMessages();
    ASSERT_EQ(messages.size(), 4u);
    // The files in the order the log names them.
    const std::string prefix = "info: Capturing to " + CaptureFolder();
    const std::string first = messages[0].substr(prefix.size(), messages[0].size() - prefix.size() - 1);
    const std::string second = messages[2].substr(prefix.size(), messages[2].size() - prefix.size() - 1);
    EXPECT_EQ(CaptureFiles(), (first < second ? Lines{first, second} : Lines{second, first}));
    const Lines firstLines = FileLines(CaptureFiles()[0] == first ? 0 : 1);
    const Lines secondLines = FileLines(CaptureFiles()[0] == first ? 1 : 0);
    EXPECT_EQ(firstLines.back(), "# ended: 2 frames written, 0 dropped");
    EXPECT_EQ(secondLines.back(), "# ended: 3 frames written, 0 dropped");
    EXPECT_EQ(Rows(secondLines).at(0).rfind("0,", 0), 0u);
    EXPECT_EQ(messages,
              (Lines{"info: Capturing to " + CaptureFolder() + first + ".",
                     "info: Capture " + CaptureFolder() + first + " ended: 2 frames written, 0 dropped.",
                     "info: Capturing to " + CaptureFolder() + second + ".",
                     "info: Capture " + CaptureFolder() + second + " ended: 3 frames written, 0 dropped."}));
}

// A second start-up without a shutdown whose settings turn capture off ends the first capture
// then, not at the shutdown: its end line is written and its writer is gone.
TEST_F(CaptureTest, ASecondStartUpWithCaptureOffEndsTheFirst) {
    const int before = fake::ThreadCount();
    Start(R"("capture": "captures")");
    const int during = fake::ThreadCount();
    ExpectOneThreadMore(before, during);
    Frames(2);
    const std::string path = FilePath();
    Start("");
    EXPECT_FALSE(CaptureOn());
    EXPECT_EQ(FileLines().back(), "# ended: 2 frames written, 0 dropped");
    if (kThreadsCounted) {
        // The join has returned; the system may take a moment more to forget the thread.
        for (int i = 0; i < 100 && fake::ThreadCount() != during - 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(fake::ThreadCount(), during - 1);
    }
    EXPECT_EQ(CaptureMessages(),
              (Lines{"info: Capturing to " + path + ".",
                     "info: Capture " + path + " ended: 2 frames written, 0 dropped."}));
    Frames(3, 2);
    Shutdown();
    EXPECT_EQ(CaptureFiles().size(), 1u);
    EXPECT_EQ(FileLines().back(), "# ended: 2 frames written, 0 dropped");
    EXPECT_EQ(CaptureMessages().size(), 2u);
}

TEST_F(CaptureTest, ATakenNameGetsACounterAndIsNeverOverwritten) {
    // The names of the next few seconds are taken already, so that the start-up meets one.
    const std::string sep(1, fake::kPathSeparator);
    Start(R"("capture": "captures")");
    Shutdown();
    folder.Remove("captures" + sep + CaptureFiles().at(0));
    Lines taken;
    for (std::time_t t = std::time(nullptr), end = t + 5; t < end; ++t) {
        std::tm local{};
#ifdef _WIN32
        localtime_s(&local, &t);
#else
        localtime_r(&t, &local);
#endif
        char name[64];
        std::strftime(name, sizeof name, "orrindale-capture-%Y%m%d-%H%M%S", &local);
        taken.push_back(name);
        folder.Write("taken", "captures" + sep + name + ".csv");
    }
    host.logLines.clear();
    Start(R"("capture": "captures")");
    Frames(1);
    Shutdown();
    Lines made;
    for (const std::string& name : CaptureFiles()) {
        if (folder.Read("captures" + sep + name) == "taken") continue;
        made.push_back(name);
    }
    ASSERT_EQ(made.size(), 1u);
    bool counted = false;
    for (const std::string& name : taken) counted = counted || made[0] == name + "-2.csv";
    EXPECT_TRUE(counted) << made[0];
    EXPECT_EQ(CaptureFiles().size(), taken.size() + 1);
}

// ---- Faults ----------------------------------------------------------------------------------

// The capture's writes as a disk that fills at write N sees them: the writes before N reach the
// file whole, write N reaches it in part or not at all and fails, and so would every write after
// it. Static, since the writer calls it; one test at a time sets it up.
struct FillingDisk {
    std::mutex mutex;
    int fullAt = 0;     // 1: the start-up's comment lines and header; 0: never
    bool part = false;  // write N reaches the file in part
    bool keep = true;   // whether whole is kept (it allocates)
    int writes = 0;
    std::string whole;  // what the writes before N wrote

    static FillingDisk& Get() {
        static FillingDisk disk;
        return disk;
    }
    static void FullAt(int write, bool part, bool keep = true) {
        FillingDisk& d = Get();
        std::lock_guard<std::mutex> lock(d.mutex);
        d.fullAt = write;
        d.part = part;
        d.keep = keep;
        d.writes = 0;
        d.whole.clear();
        SetCaptureWriteForTests(&Write);
    }
    static int Writes() {
        FillingDisk& d = Get();
        std::lock_guard<std::mutex> lock(d.mutex);
        return d.writes;
    }
    static std::string Whole() {
        FillingDisk& d = Get();
        std::lock_guard<std::mutex> lock(d.mutex);
        return d.whole;
    }
    static platform::FileError Write(platform::FileHandle file, const char* data, std::size_t size) {
        FillingDisk& d = Get();
        std::lock_guard<std::mutex> lock(d.mutex);
        const int n = ++d.writes;
        if (d.fullAt == 0 || n < d.fullAt) {
            if (d.keep) d.whole.append(data, size);
            return platform::WriteToFile(file, data, size);
        }
        if (n == d.fullAt && d.part) platform::WriteToFile(file, data, size / 2);
        return platform::FileError::NoSpace;
    }
};

// A frame's own row of the file: as many fields as the header names (the drive's material names
// hold no comma) and no catch-up mark.
bool IsWholeFrameRow(const std::string& line) {
    const auto commas = [](const std::string& text) { return std::count(text.begin(), text.end(), ','); };
    return !line.empty() && line[0] != '#' && commas(line) == commas(kHeader) &&
           line.substr(line.size() - 2) == ",0";
}

// The disk fills at each write of a capture in turn, taking all of that write or a part of it:
// the file is what the writes before it wrote, so it ends at a whole row, and the log and the
// file's end line count exactly the frames' rows in it. A disk full at the first write, the
// header's, leaves no file. Each case warns once, and the records sent are those without capture.
TEST_F(CaptureTest, ADiskThatFillsAtAnyWriteLeavesTheFileAtItsLastWholeRow) {
    constexpr int kRounds = 4;
    constexpr int kFramesPerRound = 3;
    constexpr int kFrames = kRounds * kFramesPerRound;
    constexpr int kWrites = kRounds + 2;  // the header, one each round, the end lines
    const Lines without = RecordsWithoutCapture(kFrames);
    const std::string sep(1, fake::kPathSeparator);
    for (int fullAt = 1; fullAt <= kWrites + 1; ++fullAt) {
        for (bool part : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "full at write " << fullAt << (part ? ", in part" : ""));
            records.clear();
            host.logLines.clear();
            FillingDisk::FullAt(fullAt <= kWrites ? fullAt : 0, part);
            Start(R"("capture": "captures")");
            const std::string path = CaptureOn() ? FilePath() : "";
            // Each round's frames go out in one write of the writer's.
            for (int round = 0; round < kRounds; ++round) {
                HoldCaptureWriterForTests(true);
                Frames(kFramesPerRound, round * kFramesPerRound);
                HoldCaptureWriterForTests(false);
                for (int i = 0; i < 1000 && FillingDisk::Writes() < std::min(round + 2, fullAt); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            Shutdown();
            EXPECT_EQ(records, without);
            const std::string diskFull = "the disk is full or the file may grow no further.";
            if (fullAt == 1) {
                EXPECT_EQ(CaptureFiles(), Lines{});
                EXPECT_EQ(CaptureMessages(), Lines{"warning: Capture in " + FolderText() + " is off: " + diskFull});
                continue;
            }
            ASSERT_EQ(CaptureFiles().size(), 1u);
            EXPECT_EQ(FilePath(), path);
            const std::string text = folder.Read("captures" + sep + CaptureFiles()[0]);
            EXPECT_EQ(text, FillingDisk::Whole());
            const Lines lines = FileLines();
            const Lines rows = Rows(lines);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                EXPECT_TRUE(IsWholeFrameRow(rows[i])) << rows[i];
                EXPECT_EQ(rows[i].rfind(std::to_string(i) + ",", 0), 0u) << rows[i];
            }
            const auto kept = static_cast<std::size_t>(std::min(fullAt - 2, kRounds) * kFramesPerRound);
            EXPECT_EQ(rows.size(), kept);
            const std::string counts = std::to_string(rows.size()) + " frames written, " +
                                       std::to_string(kFrames - rows.size()) + " dropped";
            Lines messages{"info: Capturing to " + path + "."};
            if (fullAt <= kWrites) {
                messages.push_back("warning: Capture in " + FolderText() + " has stopped: " + diskFull);
                EXPECT_NE(lines.back().rfind("# ended", 0), 0u) << lines.back();
            } else {
                EXPECT_EQ(lines.back(), "# ended: " + counts);
            }
            messages.push_back("info: Capture " + path + " ended: " + counts + ".");
            EXPECT_EQ(CaptureMessages(), messages);
            folder.Remove("captures" + sep + CaptureFiles()[0]);
        }
    }
}

// The file is taken from under the capture while it is written: removed, moved to another name,
// or replaced by another file under its name. Shutdown says so, since the frames it counts are
// no longer where the log said they would be. Windows keeps the file itself from being removed
// or renamed while the capture holds it open; its folder can be moved away under Wine (not on
// Windows, which refuses that too), and that is how the file leaves its path there.
TEST_F(CaptureTest, AFileRemovedOrReplacedWhileWrittenIsNamedAtShutdown) {
    const std::string sep(1, fake::kPathSeparator);
    struct Case {
        const char* name;
        // Takes the file at path in the folder captures away; false when the system refused.
        std::function<bool(const std::string& captures, const std::string& path)> take;
    };
    const auto move = [](const std::string& from, const std::string& to) {
        std::error_code error;
        std::filesystem::rename(std::filesystem::u8path(from), std::filesystem::u8path(to), error);
        return !error;
    };
    const auto write = [](const std::string& path, const std::string& text) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return false;
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        return std::fclose(file) == 0 && written;
    };
#ifdef _WIN32
    // The folder moved away, where the file cannot be.
    const auto moveFolder = [&](const std::string& captures) {
        return move(captures, captures + "-moved");
    };
    // And another folder and file made in their place.
    const auto placeAnother = [&](const std::string& captures, const std::string& path) {
        if (!moveFolder(captures)) return false;
        std::error_code error;
        std::filesystem::create_directory(std::filesystem::u8path(captures), error);
        return !error && write(path, "another file\n");
    };
#endif
    const Case cases[] = {
        {"kept", [](const std::string&, const std::string&) { return true; }},
        {"removed",
         [&](const std::string& captures, const std::string& path) {
#ifdef _WIN32
             std::error_code error;
             EXPECT_FALSE(std::filesystem::remove(std::filesystem::u8path(path), error));
             return moveFolder(captures);
#else
             (void)captures;
             return std::remove(path.c_str()) == 0;
#endif
         }},
        {"moved to another name",
         [&](const std::string& captures, const std::string& path) {
#ifdef _WIN32
             EXPECT_FALSE(move(path, path + ".moved"));
             return moveFolder(captures);
#else
             (void)captures;
             return move(path, path + ".moved");
#endif
         }},
        // The file goes, and its last name with it.
        {"replaced",
         [&](const std::string& captures, const std::string& path) {
#ifdef _WIN32
             EXPECT_TRUE(write(captures + "-new", "another file\n"));
             EXPECT_FALSE(move(captures + "-new", path));
             return placeAnother(captures, path);
#else
             (void)captures;
             return write(path + ".new", "another file\n") && move(path + ".new", path);
#endif
         }},
        // The file keeps a name, in another place.
        {"moved, another in its place",
         [&](const std::string& captures, const std::string& path) {
#ifdef _WIN32
             return placeAnother(captures, path);
#else
             (void)captures;
             return move(path, path + ".moved") && write(path, "another file\n");
#endif
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.logLines.clear();
        Start(R"("capture": "captures")");
        const std::string path = FilePath();
        Frames(5);
        ASSERT_TRUE(WaitForRows(5));
        const bool taken = c.take(FolderText(), path);
        Frames(5, 5);
        Shutdown();
        Lines messages{"info: Capturing to " + path + "."};
        if (taken && std::string(c.name) != "kept") {
            messages.push_back("warning: Capture in " + FolderText() +
                               ": the capture file was removed or replaced while it was written.");
        }
        messages.push_back("info: Capture " + path + " ended: 10 frames written, 0 dropped.");
        EXPECT_EQ(CaptureMessages(), messages);
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::u8path(CaptureFolder()), error);
        std::filesystem::remove_all(std::filesystem::u8path(FolderText() + "-moved"), error);
        std::filesystem::remove(std::filesystem::u8path(FolderText() + "-new"), error);
    }
}

TEST_F(CaptureTest, AFileWhereTheFolderShouldBeWarnsOnce) {
    const Lines without = RecordsWithoutCapture(30);
    folder.Write("not a folder", "captures");
    Start(R"("capture": "captures")");
    Frames(30);
    Shutdown();
    EXPECT_EQ(records, without);
    EXPECT_EQ(CaptureMessages(),
              Lines{"warning: Capture in " + FolderText() +
                    " is off: a file stands where the folder should be."});
    EXPECT_EQ(folder.Read("captures"), "not a folder");
}

TEST_F(CaptureTest, FoldersOnTheWayAreMade) {
    Start(R"("capture": "a/b/captures")");
    Frames(2);
    Shutdown();
    EXPECT_EQ(folder.Files("a/b/captures").size(), 1u);
}

TEST_F(CaptureTest, AShutdownShortOfMemoryEndsTheCaptureAndClosesTheComponent) {
    Start(R"("capture": "captures")");
    Frames(3);
    const std::string path = FilePath();
    {
        const fake::FailingAllocations failing;
        EXPECT_NO_THROW(Shutdown());
    }
    EXPECT_FALSE(CaptureOn());
    const Lines lines = FileLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "# ended: 3 frames written, 0 dropped");
    EXPECT_EQ(CaptureMessages(), (Lines{"info: Capturing to " + path + ".",
                                        "info: Capture " + path + " ended: 3 frames written, 0 dropped."}));
    EXPECT_EQ(host.Messages().back(), "info: Component closed.");
    EXPECT_EQ(host.managerCalls.back().rfind("ReleaseAPI ", 0), 0u) << host.managerCalls.back();
    EXPECT_EQ(Pellix::Instance().Allocated().size(), 0u);
}

#ifndef _WIN32
// The open files of this process.
int OpenFiles() {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        (void)entry;
        ++count;
    }
    return count;
}
#endif

// Memory runs out at each allocation of a start-up in turn: whatever it had taken by then, the
// buffers, the file (closed and removed), is given back, and the start-up that gets all it asks
// for captures until it is stopped. A file left open is counted on Linux.
TEST_F(CaptureTest, AStartUpShortOfMemoryHoldsNothing) {
    Start(R"("capture": "captures")");
    Shutdown();  // whatever is made once in a process is made
    const std::string sep(1, fake::kPathSeparator);
    const auto forgetTheLog = [this] {
        host.logLines.clear();
        host.logLines.shrink_to_fit();
    };
    for (const std::string& name : CaptureFiles()) folder.Remove("captures" + sep + name);
    bool madeAFile = false;  // a start-up refused memory once its file was made and written
    for (std::size_t granted = 0;; ++granted) {
        forgetTheLog();
        const uint64_t live = fake::LiveAllocations();
#ifndef _WIN32
        const int files = OpenFiles();
#endif
        FillingDisk::FullAt(0, false, false);  // counts the writes, and lets each through
        bool refused = false;
        {
            const fake::FailingAllocations failing(granted);
            try {
                StartCapture("captures", 1024, "{}", "Orrindale 1");
            } catch (const std::bad_alloc&) {
            }
            refused = failing.Refused();
        }
        EXPECT_EQ(CaptureOn(), !refused) << granted << " allocations";
        if (refused) {
            madeAFile = madeAFile || FillingDisk::Writes() > 0;
            EXPECT_EQ(CaptureFiles(), Lines{}) << granted << " allocations";
        }
        StopCapture();
        forgetTheLog();
        EXPECT_EQ(fake::LiveAllocations(), live) << granted << " allocations";
#ifndef _WIN32
        EXPECT_EQ(OpenFiles(), files) << granted << " allocations";
#endif
        for (const std::string& name : CaptureFiles()) {
            std::error_code error;
            const bool removed = std::filesystem::remove(CaptureFolder() + name, error);
#ifdef _WIN32
            EXPECT_TRUE(removed) << granted << " allocations: " << name << " stays open";
#else
            (void)removed;
#endif
        }
        if (!refused || HasFailure()) break;
    }
    EXPECT_TRUE(madeAFile);
}

#ifndef _WIN32
// A capture made in a child process, so that what it changes of the process (its user, its
// file size limit) ends with it. The child exits 0 when every check held, else it names them.
void InChild(const std::function<std::string()>& run) {
    EXPECT_EXIT(
        {
            const std::string failures = run();
            std::fprintf(stderr, "%s", failures.c_str());
            std::_Exit(failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

std::string Check(bool held, const std::string& what) { return held ? "" : what + "\n"; }

// A capture folder that cannot be made is named by the cause at the first level that could not
// be made, however many levels below it are then missing for want of it. A link to nowhere is a
// folder that does not exist, which no start-up can make and none may replace. A folder without
// write permission holds for a user other than root alone: each case runs in a child that gives
// up root first.
TEST_F(CaptureTest, AFolderThatCannotBeMadeIsNamedByTheCauseAtItsFirstLevel) {
    const Lines without = RecordsWithoutCapture(30);
    ASSERT_EQ(symlink((folder.Path() + "nowhere/deeper").c_str(), (folder.Path() + "gone").c_str()), 0);
    ASSERT_EQ(mkdir((folder.Path() + "locked").c_str(), 0555), 0);
    chmod(folder.Path().c_str(), 0755);
    struct Case {
        const char* capture;
        const char* cause;
    };
    const Case cases[] = {
        {"gone", "a folder on its path does not exist"},
        {"gone/captures", "a folder on its path does not exist"},
        {"locked/a/b/captures", "no permission to write there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capture);
        folder.Write(std::string(R"({"Karvoss": {)") + kFeatures + R"(, "capture": ")" + c.capture +
                     "\"}}");
        InChild([&] {
            if (getuid() == 0 && setuid(65534) != 0) return std::string("setuid failed\n");
            Start("", false);
            Frames(30);
            Shutdown();
            const Lines expected = {"warning: Capture in " + folder.Path() + c.capture + " is off: " +
                                    c.cause + "."};
            return Check(records == without, "records differ") +
                   Check(CaptureMessages() == expected,
                         "messages: " + ::testing::PrintToString(CaptureMessages()));
        });
        EXPECT_EQ(folder.Files(), (Lines{"gone", "locked", "settings.json"}));
        EXPECT_EQ(folder.Files("locked"), Lines{});
    }
}

TEST_F(CaptureTest, AnUnwritableFolderWarnsOnce) {
    const Lines without = RecordsWithoutCapture(30);
    ASSERT_EQ(mkdir((folder.Path() + "captures").c_str(), 0555), 0);
    chmod(folder.Path().c_str(), 0755);
    folder.Write(std::string(R"({"Karvoss": {)") + kFeatures + R"(, "capture": "captures"}})");
    InChild([&] {
        // Root writes anywhere; as another user the folder's mode holds.
        if (getuid() == 0 && setuid(65534) != 0) return std::string("setuid failed\n");
        Start("", false);
        Frames(30);
        Shutdown();
        return Check(records == without, "records differ") +
               Check(CaptureMessages() ==
                         Lines{"warning: Capture in " + FolderText() +
                               " is off: no permission to write there."},
                     "messages: " + ::testing::PrintToString(CaptureMessages())) +
               Check(CaptureFiles().empty(), "a file was made");
    });
}

// The file may not grow past limit bytes: writes beyond it fail as on a full disk (the part
// below the limit is written, the rest refused).
std::string LimitFileSize(rlim_t limit) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit size{limit, limit};
    return setrlimit(RLIMIT_FSIZE, &size) == 0 ? "" : "setrlimit failed\n";
}

// The system's own short write and refusal: the file ends at its last whole row, and the log
// counts exactly the frames' rows in it.
TEST_F(CaptureTest, AFullDiskWarnsOnceAndTheFileEndsAtItsLastWholeRow) {
    const Lines without = RecordsWithoutCapture(400);
    InChild([&] {
        if (!LimitFileSize(16384).empty()) return std::string("setrlimit failed\n");
        Start(R"("capture": "captures")");
        for (int i = 0; i < 400; i += 40) {
            Frames(40, i);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        Shutdown();
        const std::string text = folder.Read("captures/" + CaptureFiles().at(0));
        const Lines lines = FileLines();
        const Lines rows = Rows(lines);
        bool whole = !text.empty() && text.back() == '\n';
        for (std::size_t i = 0; i < rows.size(); ++i) {
            whole = whole && IsWholeFrameRow(rows[i]) && rows[i].rfind(std::to_string(i) + ",", 0) == 0;
        }
        const Lines messages = CaptureMessages();
        const std::string path = FilePath();
        return Check(records == without, "records differ") +
               Check(messages == Lines{"info: Capturing to " + path + ".",
                                       "warning: Capture in " + FolderText() +
                                           " has stopped: the disk is full or the file may grow "
                                           "no further.",
                                       "info: Capture " + path + " ended: " +
                                           std::to_string(rows.size()) + " frames written, " +
                                           std::to_string(400 - rows.size()) + " dropped."},
                     "messages: " + ::testing::PrintToString(messages)) +
               Check(whole, "the file does not end at a whole row") +
               Check(!lines.empty() && lines.back().rfind("# ended", 0) != 0, "the file has its end line") +
               Check(rows.size() > 5, "too few rows before the disk was full");
    });
}

// A disk too full for the comment lines and the header: the start-up warns once and takes back
// the file it made, cut header and all.
TEST_F(CaptureTest, AStartUpOnAFullDiskLeavesNoFile) {
    const Lines without = RecordsWithoutCapture(30);
    InChild([&] {
        if (!LimitFileSize(100).empty()) return std::string("setrlimit failed\n");
        Start(R"("capture": "captures")");
        Frames(30);
        Shutdown();
        return Check(records == without, "records differ") +
               Check(CaptureMessages() ==
                         Lines{"warning: Capture in " + FolderText() +
                               " is off: the disk is full or the file may grow no further."},
                     "messages: " + ::testing::PrintToString(CaptureMessages())) +
               Check(CaptureFiles().empty(), "a file was left: " + ::testing::PrintToString(CaptureFiles()));
    });
}
#endif

}  // namespace
}  // namespace orrindale
