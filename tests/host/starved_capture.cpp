// Makes a capture whose writer falls behind, for the simulator to replay: the component, linked
// in with the fake host, plays the built-in drive at 1000 frames a second with capture on, and
// the writer is held (its seam for tests, which the plug-in file does not have) so that the
// buffer fills and drops runs of frames. Each run ends in a state that its catch-up rows must
// carry to the next frame: driving, a turn gathering pace, a failed velocity query followed by
// failed material queries, a failed orientation query, a stretch without a material name, a
// pause with frame time 0, an engine off inside the run, the player out of the vehicle inside
// it, and the player out at its end.
//
//   orrindale_starved_capture FOLDER
//   orrindale_starved_capture FOLDER --whole FRAMES RATE
//
// FOLDER holds the settings.json to play with, "capture" turned on in it; the capture goes where
// that says. Prints one line per run of dropped frames, "run FIRST LAST": LAST is the last frame
// dropped, and FIRST the first, or one a few frames later should the writer take some in a round
// it had begun when it was held. Exits 1 when the capture does not start. With --whole it makes
// instead a capture that drops nothing, of FRAMES frames of the built-in drive at RATE frames a
// second, unchanged: the same file at every run, but for its times (the benchmark's).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "capture/capture.h"
#include "capture/writer.h"
#include "component/component.h"
#include "motion/mission.h"
#include "plugin/component_path.h"
#include "platform/platform.h"
#include "support/fake_host.h"
#include "support/keeping_link.h"
#include "telemetry/frame.h"
#include "tools/host/scenario.h"

namespace {

constexpr double kRate = 1000.0;
constexpr std::size_t kFrames = 62000;
constexpr std::size_t kPace = 512;

// The runs: frames FIRST to LAST - 1 are dropped. Apart by more than the buffer holds, so that
// each begins with the buffer empty.
struct Run {
    std::size_t first, end;
};
constexpr Run kRuns[] = {
    {4200, 4700},    // accelerating; the engine off in the last frame
    {9300, 9560},    // the right turn gathering pace
    {14800, 15200},  // onto gravel; the last velocity query fails, then the next material queries
    {21000, 21300},  // the left turn; the last orientation query of the player fails
    {29550, 29900},  // in the stretch without a material name
    {34000, 34400},  // the host's pause with frame time 0
    {44500, 45500},  // the engine off, started again before the end
    {53500, 56500},  // the player out of the vehicle, back in before the end
    {61000, 61400},  // out of the vehicle in the last frame
};

// The host's answers changed from the drive's, frame by frame.
void Change(std::size_t k, host::Frame& f) {
    if (k == 4699) f.engineRunning = 0;
    if (k == 15199) f.velocityResult = 1;
    if (k >= 15200 && k < 15220) {
        f.surfaceResult = 0;
        f.surface.clear();
    }
    if (k == 21299) f.playerOrientationResult = 1;
    if (k == 61399) f.vehicleResult = 1;
}

// The host's answers for one frame, as the simulator gives them.
void Answer(fake::World& w, const host::Frame& f) {
    w.pauseState = f.paused;
    w.playerResult = f.playerResult;
    w.player = ObjectId{f.playerIdA, f.playerId};
    w.vehicleResult = f.vehicleResult;
    w.vehicle = ObjectId{f.vehicleIdA, f.vehicleId};
    w.engineRunningResult = f.engineResult;
    w.engineRunning = f.engineRunning;
    w.rpmResult = f.rpmResult;
    w.rpm = f.rpm;
    w.velocityResult = f.velocityResult;
    w.vehicleOrientationResult = f.vehicleOrientationResult;
    w.playerOrientationResult = f.playerOrientationResult;
    w.positionResult = f.positionResult;
    w.convertResult = f.convertResult;
    for (int i = 0; i < 3; ++i) {
        w.velocity[i] = f.velocity[i];
        w.vehicleOrientation[i] = f.vehicleOrientation[i];
        w.playerOrientation[i] = f.playerOrientation[i];
        w.position[i] = f.position[i];
        w.worldPosition[i] = f.worldPosition[i];
    }
    w.surfaceResult = f.surfaceResult;
    w.SetMaterial(f.surface);
}

// The writer's rounds, counted; it pauses for a millisecond between them.
std::atomic<long> gRounds{0};

void CountedPause(int) {
    gRounds.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Until the writer has made a whole round that began after the call: it has taken every frame
// published before it.
void AfterAWholeRound() {
    const long from = gRounds.load();
    while (gRounds.load() < from + 2) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

}  // namespace

int main(int argc, char** argv) {
    const bool whole = argc == 5 && std::string(argv[2]) == "--whole";
    if (argc != 2 && !whole) {
        std::fprintf(stderr, "usage: orrindale_starved_capture FOLDER [--whole FRAMES RATE]\n");
        return 2;
    }
    const std::size_t frames = whole ? std::stoul(argv[3]) : kFrames;
    const double rate = whole ? std::stod(argv[4]) : kRate;
    fake::FakeHost host;
    host.journal = false;
    orrindale::ComponentPath() = std::string(argv[1]);
    if (!platform::IsFolderSeparator(orrindale::ComponentPath().back())) {
        orrindale::ComponentPath() += platform::kFolderSeparator;
    }
    orrindale::SetCaptureWriterPauseForTests(&CountedPause);
    orrindale::StartComponent(host.Manager(), host.Proxy());
    if (!orrindale::CaptureOn()) {
        std::fprintf(stderr, "orrindale_starved_capture: the settings in %s start no capture\n", argv[1]);
        return 1;
    }
    const host::Scenario drive = host::BuiltinScenario("drive", rate, frames);
    host::Scenario::Reader reader = drive.Read();
    host::Frame frame;
    {
        const fake::KeepingLink link(true);
        orrindale::OnMissionStart();
        std::size_t run = 0;
        bool held = false;
        constexpr std::size_t kSlots = orrindale::kCaptureSlots;
        for (std::size_t k = 0; reader.Next(frame); ++k) {
            if (!whole && run < sizeof kRuns / sizeof kRuns[0]) {
                if (k == kRuns[run].first - kSlots) {
                    AfterAWholeRound();
                    orrindale::HoldCaptureWriterForTests(true);
                    held = true;
                }
                if (k == kRuns[run].end) {
                    orrindale::HoldCaptureWriterForTests(false);
                    held = false;
                    AfterAWholeRound();
                    std::printf("run %zu %zu\n", kRuns[run].first, kRuns[run].end - 1);
                    ++run;
                }
            }
            // Frames come far faster than at any host's rate: the writer, not held, is given the
            // time to keep up, so that it drops no other frames.
            if (!held && k % kPace == 0) AfterAWholeRound();
            if (!whole) Change(k, frame);
            Answer(host.world, frame);
            orrindale::OnFrameUpdate(frame.dt);
        }
    }
    orrindale::ShutdownComponent();
    orrindale::SetCaptureWriterPauseForTests(nullptr);
    return 0;
}
