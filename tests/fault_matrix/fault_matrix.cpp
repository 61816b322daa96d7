// The fault matrix: for each of the 4096 subsets of the twelve host APIs, a host that withholds
// exactly that subset at start-up, then frames, draws, a mission start, a shutdown and, with
// every API taken back, more calls of each kind. Dummy mode must come exactly when one of the
// five APIs that the sampler needs is missing, and nothing may be called through an API that the
// host did not hand out: the withheld tables are tripwires (support/tripwire.h), and the records
// go to the checking motion library, which aborts at the first malformed one.
//
// Dummy mode lasts for the process, so each subset runs in a process of its own:
//   orrindale_fault_matrix               every subset, each in a forked child (POSIX only)
//   orrindale_fault_matrix SUBSET        that subset, in this process (bit i: API i missing)
// Under Wine, where a process costs a fraction of a second, CTest runs a seeded sample of
// subsets, one process each.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "checking_motion/checking_motion.h"
#include "component/component.h"
#include "motion/motion_api.h"
#include "platform/platform.h"
#include "plugin/entry.h"
#include "support/environment.h"
#include "support/fake_host.h"
#include "support/host_api_list.h"
#include "support/loaded_library.h"
#include "support/plugin_loader.h"
#include "support/tripwire.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Bit i of a subset is host API i of the shared list.
constexpr const fake::HostApi (&kApis)[fake::kHostApiCount] = fake::kHostApis;
constexpr int kApiCount = static_cast<int>(std::size(kApis));
constexpr int kSubsets = 1 << kApiCount;

const char* const kSettings =
    R"({"Karvoss": {"enabled": true, "surface": true, "velocity": true, "heaveswaysurge": true,
                    "telemetry": "Default"}})";

constexpr int kFramesWhileStarted = 5;
constexpr int kDrawsWhileStarted = 3;

std::string Describe(int subset) {
    std::string text = "subset " + std::to_string(subset) + " (missing:";
    bool any = false;
    for (int i = 0; i < kApiCount; ++i) {
        if ((subset & (1 << i)) != 0) {
            text += std::string(any ? ", " : " ") + kApis[i].name;
            any = true;
        }
    }
    return text + (any ? ")" : " none)");
}

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// The executable sits in <build>/tests/, the library in <build>/checking_motion/.
std::string CheckingMotionFolder() {
    return fake::ExecutableFolder() + ".." + kSeparator + "checking_motion";
}

// What one run of the component looked like, and what it should have looked like.
class Run {
public:
    explicit Run(int subset) : subset_(subset) {}

    void Expect(bool ok, const std::string& what) {
        if (!ok) failures_.push_back(what);
    }
    template <typename T>
    void ExpectEqual(const T& seen, const T& expected, const std::string& what) {
        if (!(seen == expected)) {
            failures_.push_back(what + ": " + std::to_string(seen) + ", expected " +
                                std::to_string(expected));
        }
    }
    const std::vector<std::string>& Failures() const { return failures_; }
    int Subset() const { return subset_; }

private:
    int subset_;
    std::vector<std::string> failures_;
};

std::size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    std::size_t n = 0;
    for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// Runs one subset in this process: the component's state must be as at load.
std::vector<std::string> RunSubset(int subset, const std::string& folder,
                                   const CheckingMotionStats& stats) {
    Run run(subset);
    std::set<std::string> missing;
    int missingSampler = 0;
    for (int i = 0; i < kApiCount; ++i) {
        if ((subset & (1 << i)) == 0) continue;
        missing.insert(kApis[i].name);
        missingSampler += kApis[i].neededBySampler ? 1 : 0;
    }
    const bool expectDummy = missingSampler > 0;
    const bool logGranted = missing.count("LogAPI") == 0;
    const bool guiGranted = missing.count("IMGuiAPI") == 0;

    fake::FakeHost host;
    host.denied = missing;
    host.toggleSets = 1;  // the user opens the window at the first draw
    host.world.rpm = 2400.0f;
    host.world.velocity[0] = 12.5f;
    host.world.playerOrientation[0] = 27.0;
    host.world.position[0] = 1000.0;
    host.world.SetMaterial("zorva_Gravel");
    fake::ArmTripwires(host, missing);

    fake::Registrar registrar;
    RegisterAPI_v6(&fake::Registrar::Register);
    const ComponentAPI* component = registrar.Component();
    const ApplicationListenerAPI* application = registrar.ApplicationListener();
    const DebugUIListenerAPI* debugUi = registrar.DebugUIListener();
    const MissionListenerAPI* missionListener = registrar.MissionListener();
    if (!component || !application || !debugUi || !missionListener) {
        return {"RegisterAPI_v6 did not register the four tables"};
    }

    component->setComponentPath(folder.c_str());
    std::size_t debugLines = 0;
    {
        fake::DebugOutput debug;
        run.ExpectEqual(component->startComponent(host.Manager(), host.Proxy()), 0, "StartComponent");
        debugLines = debug.Messages().size();
    }
    const bool dummy = orrindale::DummyMode() != 0;
    run.Expect(dummy == expectDummy, expectDummy ? "dummy mode is off though a sampler API is missing"
                                                 : "dummy mode is on though every sampler API is there");
    // One debug line per missing sampler API, and one more when the log itself is missing.
    run.ExpectEqual(debugLines, static_cast<std::size_t>(missingSampler + (logGranted ? 0 : 1)),
                    "debug-output lines at start-up");
    if (logGranted) {
        run.ExpectEqual(CountPrefix(host.logLines, "warning: API "), static_cast<std::size_t>(missingSampler),
                        "missing-API warnings in the log");
    }

    for (int i = 0; i < 3; ++i) application->onFrameUpdate(1.0f / 60.0f);
    for (int i = 0; i < kDrawsWhileStarted - 1; ++i) debugUi->onDebugDraw();
    missionListener->onMissionStart();
    for (int i = 3; i < kFramesWhileStarted; ++i) application->onFrameUpdate(1.0f / 60.0f);
    debugUi->onDebugDraw();
    component->shutdownComponent();

    // Every record is either idle (dummy mode: the sampler never runs) or running.
    run.ExpectEqual(stats.records, static_cast<uint64_t>(kFramesWhileStarted), "records sent");
    run.ExpectEqual(stats.runningRecords, static_cast<uint64_t>(dummy ? 0 : kFramesWhileStarted),
                    "running records");
    run.ExpectEqual(stats.setAppIds + stats.activateProfiles + stats.beginMotionControls, uint64_t{3},
                    "calls at mission start");
    run.ExpectEqual(stats.endMotionControls + stats.deletes, uint64_t{2}, "calls at shutdown");
    run.ExpectEqual(stats.live, 0, "instances live after shutdown");
    run.ExpectEqual(CountPrefix(host.managerCalls, "ReleaseAPI"), std::size_t{logGranted ? 1u : 0u},
                    "ReleaseAPI calls");

    // The window: the toggle each draw, each BeginWindow closed by one EndWindow before the
    // next, and the dummy-mode line exactly in dummy mode.
    if (guiGranted) {
        bool open = false;
        bool paired = true;
        for (const std::string& line : host.gui) {
            if (line.rfind("BeginWindow|", 0) == 0) {
                paired = paired && !open;
                open = true;
            } else if (line == "EndWindow") {
                paired = paired && open;
                open = false;
            }
        }
        run.Expect(paired && !open, "BeginWindow and EndWindow do not pair up");
        run.ExpectEqual(CountPrefix(host.gui, "BeginWindow|"), static_cast<std::size_t>(kDrawsWhileStarted),
                        "windows drawn");
        run.ExpectEqual(CountPrefix(host.gui, "AddColoredText|1,0,0,1|DUMMY MODE"),
                        static_cast<std::size_t>(dummy ? kDrawsWhileStarted : 0), "DUMMY MODE lines");
    }

    // After shutdown the host has taken every API back: nothing may reach any of them.
    std::set<std::string> all;
    for (const fake::HostApi& api : kApis) all.insert(api.name);
    fake::ArmTripwires(host, all);
    application->onFrameUpdate(1.0f / 60.0f);
    debugUi->onDebugDraw();
    missionListener->onMissionStart();
    application->onFrameUpdate(1.0f / 60.0f);
    run.ExpectEqual(stats.records, static_cast<uint64_t>(kFramesWhileStarted), "records sent after shutdown");
    run.Expect(orrindale::DummyMode() == (expectDummy ? 1 : 0), "dummy mode changed after start-up");

    for (const std::string& hit : fake::TripwireHits()) {
        run.Expect(false, "called through a missing API: " + hit);
    }
    return run.Failures();
}

struct Setup {
    fake::ScratchFolder folder;
    fake::RegistryValue registry{fake::Utf16(CheckingMotionFolder())};
    const CheckingMotionStats* stats = nullptr;

    Setup() {
        folder.Write(kSettings);
        // Loaded here by the path the component will build, so that the counts are this
        // library's; under POSIX every forked child inherits it with counts of zero.
        const std::string path = CheckingMotionFolder() + kSeparator + TILTRUNE_MI_FILE_NAME;
        static const fake::LoadedLibrary checking(path);
        auto statsFn = reinterpret_cast<CheckingMotionStatsFn>(checking.Symbol(CHECKING_MOTION_STATS));
        if (statsFn != nullptr) stats = statsFn();
    }
};

int Report(int subset, const std::vector<std::string>& failures) {
    for (const std::string& failure : failures) {
        std::printf("FAIL %s: %s\n", Describe(subset).c_str(), failure.c_str());
    }
    std::fflush(stdout);
    return failures.empty() ? 0 : 1;
}

#ifndef _WIN32
// Runs the subsets in forked children, one at a time; a child's output is shown only when it
// fails.
int RunForked(const Setup& setup, const std::vector<int>& subsets) {
    int passed = 0;
    int failed = 0;
    for (int subset : subsets) {
        int out[2];
        if (pipe(out) != 0) {
            std::perror("pipe");
            return 1;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return 1;
        }
        if (child == 0) {
            close(out[0]);
            dup2(out[1], 1);
            dup2(out[1], 2);
            const int status = Report(subset, RunSubset(subset, setup.folder.Path(), *setup.stats));
            std::fflush(stderr);
            _exit(status);
        }
        close(out[1]);
        std::string output;
        char buffer[4096];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            ++passed;
            continue;
        }
        ++failed;
        std::printf("FAIL %s: child %s %d\n%s", Describe(subset).c_str(),
                    WIFSIGNALED(status) ? "killed by signal" : "exited with", WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status),
                    output.c_str());
    }
    std::printf("fault matrix: %d subsets, %d passed, %d failed\n", passed + failed, passed, failed);
    return failed == 0 ? 0 : 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> subsets;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const long subset = std::strtol(argv[i], &end, 0);
        if (end == argv[i] || *end != 0 || subset < 0 || subset >= kSubsets) {
            std::fprintf(stderr, "usage: %s [SUBSET...]  (0 to %d; bit i: API i missing)\n", argv[0], kSubsets - 1);
            return 2;
        }
        subsets.push_back(static_cast<int>(subset));
    }
    Setup setup;
    if (setup.stats == nullptr) {
        std::fprintf(stderr, "the checking motion library was not found in %s\n", CheckingMotionFolder().c_str());
        return 1;
    }
#ifdef _WIN32
    // No fork: one subset per process, which CTest starts.
    if (subsets.size() != 1) {
        std::fprintf(stderr, "give exactly one subset: each needs a fresh process\n");
        return 2;
    }
    const int status = Report(subsets[0], RunSubset(subsets[0], setup.folder.Path(), *setup.stats));
    std::printf("fault matrix: 1 subset, %d passed, %d failed\n", status == 0 ? 1 : 0, status == 0 ? 0 : 1);
    return status;
#else
    if (subsets.empty()) {
        for (int subset = 0; subset < kSubsets; ++subset) subsets.push_back(subset);
    }
    return RunForked(setup, subsets);
#endif
}
