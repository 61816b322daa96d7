// The soak run: ten million frames of a scripted drive through the component's tables, against
// the shared fake host in its quiet mode (no journal: a recording host would itself grow) and the checking motion library,
// which checks every record. The drive stays in the vehicle and has host pauses, stretches with
// the engine off, zero frame times and jittered 60 Hz frames, with a draw of the open window
// every 600 frames. With --capture the settings turn capture on (the file stops at 64 MiB), so
// that the frame path and the writer thread run side by side for the whole drive; --frames N
// shortens the drive. After a warm-up the process's resident memory may not grow past a small
// bound and the frame path may not allocate at all; the elapsed milliseconds of the running
// records never decrease and end where the frame times add up to.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "checking_motion/checking_motion.h"
#include "motion/motion_api.h"
#include "platform/platform.h"
#include "plugin/entry.h"
#include "support/alloc_counter.h"
#include "support/environment.h"
#include "support/fake_host.h"
#include "support/loaded_library.h"
#include "support/plugin_loader.h"

namespace {

uint64_t kFrames = 10'000'000;
constexpr uint64_t kWarmUpFrames = 100'000;
constexpr long kRssBoundKiB = 1024;
constexpr uint64_t kDrawEvery = 600;

const char* const kSettings =
    R"({"Karvoss": {"enabled": true, "surface": true, "velocity": true, "heaveswaysurge": true,
                    "telemetry": "Default"}})";
const char* const kCaptureSettings =
    R"({"Karvoss": {"enabled": true, "surface": true, "velocity": true, "heaveswaysurge": true,
                    "telemetry": "Default", "capture": "captures", "capture_limit_mb": 64}})";

// ---- The scripted drive -----------------------------------------------------------------

struct Drive {
    uint64_t frame = 0;
    int32_t paused = 0;
    int32_t engine = 1;
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    double orientation[3] = {0.0, 0.0, 0.0};
    double position[3] = {0.0, 0.0, 0.0};
};

Drive gDrive;
uint32_t gRandom = 12345;

// A fixed sequence, so that every run is the same drive.
uint32_t NextRandom() {
    gRandom = gRandom * 1664525u + 1013904223u;
    return gRandom >> 8;
}

// The frame time of frame k: a zero now and then, else 1/60 s with 10 % jitter.
float FrameTime(uint64_t k) {
    if (k % 7777 == 0) return 0.0f;
    const float jitter = static_cast<float>(NextRandom() % 2001) / 10000.0f - 0.1f;
    return (1.0f / 60.0f) * (1.0f + jitter);
}

// The ground under the vehicle, a new one every 3000 frames. Each fits std::string's own buffer,
// so that handing one to the host allocates nothing.
const std::string kMaterials[] = {std::string("zorva_Asphalt", 14), std::string("zorva_Gravel", 13),
                                  std::string("zorva_Grass", 12)};

// The frame's drive, and the host's answers to it: the shared fake host, quiet (nothing
// journalled, so that the host itself does not grow), answering every query from the drive.
void Script(fake::FakeHost& host, uint64_t k) {
    gDrive.frame = k;
    gDrive.paused = (k % 10'000) >= 9'880 ? 1 : 0;    // two seconds of pause in every 10000 frames
    gDrive.engine = (k % 50'000) >= 49'700 ? 0 : 1;  // five seconds with the engine off
    const double phase = static_cast<double>(k % 36'000);
    gDrive.orientation[0] = phase * 0.01 - 180.0;
    gDrive.orientation[1] = static_cast<double>(k % 200) * 0.05 - 5.0;
    gDrive.orientation[2] = 2.0 - static_cast<double>(k % 400) * 0.01;
    gDrive.velocity[0] = static_cast<float>(k % 1'000) * 0.03f;
    gDrive.velocity[1] = 0.5f;
    gDrive.velocity[2] = -static_cast<float>(k % 500) * 0.01f;
    gDrive.position[0] = phase;
    gDrive.position[1] = 2'000.0 + phase * 0.5;
    gDrive.position[2] = 15.0;

    fake::World& world = host.world;
    world.pauseState = gDrive.paused;
    world.engineRunning = gDrive.engine;
    world.rpm = 800.0f + static_cast<float>(gDrive.frame % 5'000);
    std::memcpy(world.velocity, gDrive.velocity, sizeof gDrive.velocity);
    std::memcpy(world.vehicleOrientation, gDrive.orientation, sizeof gDrive.orientation);
    std::memcpy(world.playerOrientation, gDrive.orientation, sizeof gDrive.orientation);
    std::memcpy(world.position, gDrive.position, sizeof gDrive.position);
    std::memcpy(world.worldPosition, gDrive.position, sizeof gDrive.position);
    world.surfaceBytes = kMaterials[(k / 3'000) % 3];
}

// The resident set in KiB, from /proc/self/status, read without allocating.
long ResidentKiB() {
    char text[4096];
    const int fd = open("/proc/self/status", O_RDONLY);
    if (fd < 0) return -1;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return -1;
    text[n] = 0;
    const char* line = std::strstr(text, "VmRSS:");
    return line != nullptr ? std::strtol(line + 6, nullptr, 10) : -1;
}

int gFailures = 0;

void Expect(bool ok, const char* what) {
    if (ok) return;
    std::printf("FAIL soak: %s\n", what);
    ++gFailures;
}

}  // namespace

// What the one capture file holds: its frames' rows, the frames its "# dropped" lines count
// before its last row (one may follow it, when the limit left no room for the next row), the
// frames missing between its rows' numbers, the gaps before which no catch-up row stands, and
// its last line.
struct CaptureFile {
    unsigned long long rows = 0;
    unsigned long long droppedLines = 0;
    unsigned long long droppedBetweenRows = 0;
    unsigned long long gaps = 0;
    unsigned long long gapsNotCaughtUp = 0;
    bool increasing = true;
    std::string last;
};

CaptureFile ReadCapture(const fake::ScratchFolder& folder) {
    CaptureFile file;
    const std::vector<std::string> files = folder.Files("captures");
    if (files.size() != 1) {
        file.last = "(" + std::to_string(files.size()) + " capture files)";
        return file;
    }
    std::istringstream text(folder.Read("captures/" + files[0]));
    std::string line;
    bool header = true;
    long long previous = -1;
    bool caughtUp = false;
    while (std::getline(text, line)) {
        file.last = line;
        unsigned long long dropped = 0;
        if (line.rfind('#', 0) == 0) {
            if (std::sscanf(line.c_str(), "# dropped: %llu frames", &dropped) == 1) {
                file.droppedLines += dropped;
            }
            continue;
        }
        if (header) {
            header = false;
            continue;
        }
        const long long frame = std::atoll(line.c_str());
        file.increasing = file.increasing && frame > previous;
        // A run's catch-up rows: numbered as its last frame, catch_up (the last column) 1.
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, ",1") == 0) {
            caughtUp = true;
            continue;
        }
        if (frame != previous + 1 && !caughtUp) ++file.gapsNotCaughtUp;
        file.gaps += static_cast<unsigned long long>(frame - previous - 1);
        previous = frame;
        caughtUp = false;
        ++file.rows;
        file.droppedBetweenRows = file.droppedLines;
    }
    return file;
}

int main(int argc, char** argv) {
    bool capture = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--capture") {
            capture = true;
        } else if (arg == "--frames" && i + 1 < argc) {
            kFrames = std::strtoull(argv[++i], nullptr, 10);
        } else {
            std::printf("usage: orrindale_soak [--capture] [--frames N]\n");
            return 2;
        }
    }
    fake::ScratchFolder folder;
    folder.Write(capture ? kCaptureSettings : kSettings);
    const std::string library = fake::ExecutableFolder() + "../checking_motion";
    fake::RegistryValue registry(fake::Utf16(library));
    const fake::LoadedLibrary checking(library + "/" TILTRUNE_MI_FILE_NAME);
    auto statsFn = reinterpret_cast<CheckingMotionStatsFn>(checking.Symbol(CHECKING_MOTION_STATS));
    if (statsFn == nullptr) {
        std::printf("FAIL soak: the checking motion library was not found in %s\n", library.c_str());
        return 1;
    }
    const CheckingMotionStats& stats = *statsFn();

    fake::FakeHost host;
    host.journal = false;
    host.toggleSets = 1;  // the user has the window open
    fake::Registrar registrar;
    RegisterAPI_v6(&fake::Registrar::Register);
    const ComponentAPI* component = registrar.Component();
    const ApplicationListenerAPI* application = registrar.ApplicationListener();
    const DebugUIListenerAPI* debugUi = registrar.DebugUIListener();
    const MissionListenerAPI* mission = registrar.MissionListener();
    component->setComponentPath(folder.Path().c_str());
    component->startComponent(host.Manager(), host.Proxy());
    mission->onMissionStart();

    // What the records should show: the engine-running time adds up in single precision, as
    // the sampler adds it, and a record is running when the engine runs, the host does not
    // pause and the frame time is not below 1e-6 s.
    float elapsed = 0.0f;
    int32_t expectedMs = 0;
    uint64_t expectedRunning = 0;
    long warmKiB = 0;
    long peakKiB = 0;
    std::optional<fake::AllocationCount> allocations;

    const auto start = std::chrono::steady_clock::now();
    for (uint64_t k = 0; k < kFrames; ++k) {
        if (k == kWarmUpFrames) {
            warmKiB = peakKiB = ResidentKiB();
            allocations.emplace();
        }
        Script(host, k);
        const float t = FrameTime(k);
        application->onFrameUpdate(t);
        if (gDrive.engine != 0) {
            elapsed = t + elapsed;
            if (gDrive.paused == 0 && static_cast<double>(t) >= 1e-6) {
                ++expectedRunning;
                expectedMs = static_cast<int32_t>(elapsed * 1000.0f);
            }
        }
        if (k % kDrawEvery == 0) debugUi->onDebugDraw();
        if (k > kWarmUpFrames && k % 1'000'000 == 0) peakKiB = std::max(peakKiB, ResidentKiB());
    }
    peakKiB = std::max(peakKiB, ResidentKiB());
    const std::size_t allocated = allocations->Count();
    allocations.reset();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    component->shutdownComponent();

    std::printf("soak: %llu frames in %.1f s; resident %ld KiB after warm-up, at most %ld KiB after "
                "(bound +%ld KiB); %zu heap allocations after warm-up\n",
                static_cast<unsigned long long>(kFrames), seconds, warmKiB, peakKiB, kRssBoundKiB, allocated);
    std::printf("soak: %llu records, %llu running; last elapsed %d ms (expected %d), %llu decreases\n",
                static_cast<unsigned long long>(stats.records), static_cast<unsigned long long>(stats.runningRecords),
                stats.lastRunningElapsedMs, expectedMs, static_cast<unsigned long long>(stats.elapsedDecreases));

    Expect(warmKiB > 0, "the resident set could not be read");
    Expect(peakKiB - warmKiB <= kRssBoundKiB, "the resident set grew after the warm-up");
    Expect(allocated == 0, "the frame and draw path allocated from the heap");
    Expect(stats.records == kFrames, "not one record per frame");
    Expect(stats.runningRecords == expectedRunning, "running records are not the frames that ran");
    Expect(stats.elapsedDecreases == 0, "the elapsed milliseconds decreased");
    Expect(stats.lastRunningElapsedMs == expectedMs, "the elapsed milliseconds do not add up to the frame times");
    Expect(host.windowsBegun == host.windowsEnded &&
               host.windowsBegun == static_cast<int>((kFrames + kDrawEvery - 1) / kDrawEvery),
           "the window was not drawn at every draw");
    Expect(stats.live == 0 && stats.deletes == 1, "the instance was not deleted at shutdown");
    if (capture) {
        // Every frame is a row of the file or counted as dropped (the limit stops the rows), and
        // every gap between the rows' frame numbers is a "# dropped" line's.
        unsigned long long written = 0;
        unsigned long long dropped = 0;
        const CaptureFile file = ReadCapture(folder);
        std::printf("soak: capture: %llu rows, %llu frames in dropped lines; %s\n", file.rows,
                    file.droppedLines, file.last.c_str());
        Expect(std::sscanf(file.last.c_str(), "# ended: %llu frames written, %llu dropped",
                           &written, &dropped) == 2 &&
                   written > 0 && written + dropped == kFrames,
               "the capture does not account for every frame");
        Expect(file.rows == written, "the capture's rows are not the frames it says it wrote");
        Expect(file.increasing && file.gaps == file.droppedBetweenRows,
               "the capture's frame numbers skip frames that no dropped line counts");
        Expect(file.gapsNotCaughtUp == 0, "a run of dropped frames has no catch-up rows");
    }
    std::printf("soak: %d failed\n", gFailures);
    return gFailures == 0 ? 0 : 1;
}
