// The benchmarks of the per-frame path, the debug draw and start-up, and the driver that
// callgrind.sh runs.
//
//   orrindale_bench [Google Benchmark flags]       check the reference, then measure
//   orrindale_bench --run=KIND --frames=N [--host=trivial|lookup]
//                                                   N frames of one kind and nothing else
//
// Every plug-in call goes through the tables that RegisterAPI_v6 handed over, with the plug-in
// file loaded by dlopen and the quiet motion library behind it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/alloc_counter.h"
#include "frames.h"
#include "lean_host.h"
#include "plugin.h"
#include "telemetry/record.h"
#include "telemetry/surface.h"

namespace bench {
namespace {

constexpr float kFrameTime = 1.0f / 120.0f;

// Allocations counted over a benchmark's loop, reported per iteration. The count is taken before
// any counter is set, since adding an entry to state.counters allocates.
benchmark::Counter PerIteration(std::uint64_t allocations) {
    return benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

// ---- The reference sends what the plug-in sends ------------------------------------------

// A drive with every kind of frame in it: running frames at several frame times, a host pause,
// a frame time of zero, the engine off and back on, the player out of the vehicle, and ground of
// every class. It runs past the point where the lean host's vehicle starts over.
struct Step {
    Vehicle vehicle;
    float seconds;
    const char* material;
    int frames;
};
constexpr Step kDrive[] = {
    {Vehicle::NoPlayer, kFrameTime, "zorva_Asphalt", 1},
    {Vehicle::Running, kFrameTime, "zorva_Asphalt", 40},
    {Vehicle::HostPaused, kFrameTime, "zorva_Gravel", 3},
    {Vehicle::Running, 1.0f / 60.0f, "zorva_Gravel", 20},
    {Vehicle::Running, 0.0f, "zorva_Mud", 1},
    {Vehicle::Running, 1.0f / 144.0f, "zorva_VegetationGeneric", 20},
    {Vehicle::EngineOff, kFrameTime, "zorva_Unknown", 5},
    {Vehicle::Running, kFrameTime, "zorva_Unknown", 10},
    {Vehicle::NoPlayer, kFrameTime, "zorva_Clay", 2},
    {Vehicle::Running, kFrameTime, "zorva_Clay", 10},
    {Vehicle::Running, kFrameTime, "zorva_gravel", 10},
    {Vehicle::Running, kFrameTime, "", 10},
    {Vehicle::Running, kFrameTime, "zorva_Asphalt", 4200},
};

std::vector<TelemetryRecord> Drive(int32_t (*frame)(float)) {
    std::vector<TelemetryRecord> records;
    TelemetryRecord sent;
    Motion().capture(&sent);
    ResetWorld();
    for (const Step& step : kDrive) {
        SetVehicle(step.vehicle);
        SetMaterial(step.material);
        for (int i = 0; i < step.frames; ++i) {
            std::memset(&sent, 0xA5, sizeof sent);
            frame(step.seconds);
            records.push_back(sent);
        }
    }
    Motion().capture(nullptr);
    SetMaterial("zorva_Asphalt");
    return records;
}

int32_t PluginFrame(float seconds) { return LoadPlugin().application->onFrameUpdate(seconds); }

// With capture on too: what the capture does on the frame path must not change a byte. The
// plug-in with every shaping key on against the shaped reference, with capture off and on.
bool ReferenceMatchesPlugin() {
    struct Check {
        Settings settings;
        int32_t (*reference)(float);
        const char* kind;
    };
    const Check checks[] = {
        {Settings::Connected, ReferenceFrame, ""},
        {Settings::Captured, ReferenceFrame, " with capture on"},
        {Settings::Shaped, ShapedReferenceFrame, " with shaping on"},
        {Settings::ShapedCaptured, ShapedReferenceFrame, " with shaping and capture on"},
    };
    BindFrames(Apis(HostKind::Trivial), Motion());
    std::vector<TelemetryRecord> plain;
    for (const Check& check : checks) {
        ResetReference();
        const std::vector<TelemetryRecord> reference = Drive(check.reference);
        if (plain.empty()) plain = reference;
        StartPlugin(check.settings, HostKind::Trivial);
        const std::vector<TelemetryRecord> plugin = Drive(PluginFrame);
        StopPlugin();
        for (std::size_t i = 0; i < plugin.size(); ++i) {
            if (std::memcmp(&plugin[i], &reference[i], sizeof(TelemetryRecord)) != 0) {
                std::fprintf(stderr, "orrindale_bench: frame %zu: the reference's record differs "
                                     "from the plug-in's%s\n", i, check.kind);
                return false;
            }
        }
        std::printf("The reference frame sent the plug-in's bytes%s in all %zu frames of the "
                    "check drive.\n", check.kind, plugin.size());
        if (check.reference != ShapedReferenceFrame) continue;
        // A check of the shaping stages only where they act: the drive must give them work.
        std::size_t shaped = 0;
        for (std::size_t i = 0; i < plugin.size(); ++i) {
            shaped += std::memcmp(&plugin[i], &plain[i], sizeof(TelemetryRecord)) != 0 ? 1 : 0;
        }
        if (shaped == 0) {
            std::fprintf(stderr, "orrindale_bench: shaping changed no record of the check drive\n");
            return false;
        }
        std::printf("  (shaping changed %zu of its records)\n", shaped);
    }
    return true;
}

// ---- OnFrameUpdate and the two hand-written frames ----------------------------------------

void OnFrameUpdate(benchmark::State& state, Vehicle vehicle, Settings settings, HostKind host) {
    StartPlugin(settings, host);
    ResetWorld();
    SetVehicle(vehicle);
    const OnFrameUpdateFn frame = LoadPlugin().application->onFrameUpdate;
    frame(kFrameTime);  // the first frame after start-up may touch what later ones need not
    const fake::AllocationCount counter;
    for (auto _ : state) benchmark::DoNotOptimize(frame(kFrameTime));
    const std::uint64_t allocations = counter.Count();
    state.counters["allocs_per_frame"] = PerIteration(allocations);
    StopPlugin();
}

void HandFrame(benchmark::State& state, int32_t (*frame)(float), HostKind host) {
    BindFrames(Apis(host), Motion());
    ResetReference();
    ResetWorld();
    SetVehicle(Vehicle::Running);
    frame(kFrameTime);
    const fake::AllocationCount counter;
    for (auto _ : state) benchmark::DoNotOptimize(frame(kFrameTime));
    const std::uint64_t allocations = counter.Count();
    state.counters["allocs_per_frame"] = PerIteration(allocations);
}

BENCHMARK_CAPTURE(OnFrameUpdate, running, Vehicle::Running, Settings::Connected, HostKind::Trivial);
BENCHMARK_CAPTURE(OnFrameUpdate, host_paused, Vehicle::HostPaused, Settings::Connected,
                  HostKind::Trivial);
BENCHMARK_CAPTURE(OnFrameUpdate, engine_off, Vehicle::EngineOff, Settings::Connected,
                  HostKind::Trivial);
BENCHMARK_CAPTURE(OnFrameUpdate, not_connected, Vehicle::Running, Settings::NotConnected,
                  HostKind::Trivial);
BENCHMARK_CAPTURE(OnFrameUpdate, running_capture, Vehicle::Running, Settings::Captured,
                  HostKind::Trivial);
BENCHMARK_CAPTURE(OnFrameUpdate, running_shaped, Vehicle::Running, Settings::Shaped,
                  HostKind::Trivial);
BENCHMARK_CAPTURE(HandFrame, reference, ReferenceFrame, HostKind::Trivial);
BENCHMARK_CAPTURE(HandFrame, reference_shaped, ShapedReferenceFrame, HostKind::Trivial);
BENCHMARK_CAPTURE(HandFrame, floor, FloorFrame, HostKind::Trivial);
BENCHMARK_CAPTURE(OnFrameUpdate, running_lookup_host, Vehicle::Running, Settings::Connected,
                  HostKind::Lookup);
BENCHMARK_CAPTURE(HandFrame, reference_lookup_host, ReferenceFrame, HostKind::Lookup);
BENCHMARK_CAPTURE(HandFrame, floor_lookup_host, FloorFrame, HostKind::Lookup);

// ---- ClassifySurface ------------------------------------------------------------------------

// The twelve listed names, and unlisted ones of the kinds a host may send: empty, another case,
// a trailing blank, no prefix, one letter more or less, an unlisted material, a long name.
const std::string kLongName(259, 'x');
const std::string_view kListed[] = {
    "zorva_Unknown",   "zorva_Concrete", "zorva_Asphalt",           "zorva_Cement",
    "zorva_Sandstone", "zorva_Limestone", "zorva_Gravel",           "zorva_Grass",
    "zorva_VegetationGeneric", "zorva_Soil", "zorva_Mud",           "zorva_Clay",
};
const std::string_view kUnlisted[] = {
    "",          "zorva_gravel", "ZORVA_GRAVEL", "zorva_Asphalt ", "Asphalt",  "zorva_Clays",
    "zorva_Cla", "zorva_Ice",    "zorva_Snow",   "zorva_Wood",     kLongName,  "zorva_Metal",
};

template <std::size_t N>
void Classify(benchmark::State& state, const std::string_view (*names)[N]) {
    const fake::AllocationCount counter;
    for (auto _ : state) {
        for (std::string_view name : *names) {
            benchmark::DoNotOptimize(name);
            benchmark::DoNotOptimize(orrindale::ClassifySurface(name));
        }
    }
    const std::uint64_t allocations = counter.Count();
    state.counters["allocs_per_name"] = benchmark::Counter(
        static_cast<double>(allocations) / static_cast<double>(N), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(N));
}

BENCHMARK_CAPTURE(Classify, listed_names, &kListed);
BENCHMARK_CAPTURE(Classify, unlisted_names, &kUnlisted);

// ---- OnDebugDraw ----------------------------------------------------------------------------

void OnDebugDraw(benchmark::State& state, bool windowOpen) {
    StartPlugin(Settings::Connected, HostKind::Trivial);
    ResetWorld();
    SetVehicle(Vehicle::Running);
    LoadPlugin().application->onFrameUpdate(kFrameTime);  // a sample worth drawing
    // The user turns the toggle on; the plug-in keeps the flag open from then on.
    SetUserOpensWindow(windowOpen);
    const OnDebugDrawFn draw = LoadPlugin().debugUi->onDebugDraw;
    draw();
    const fake::AllocationCount counter;
    for (auto _ : state) draw();
    const std::uint64_t allocations = counter.Count();
    state.counters["allocs_per_draw"] = PerIteration(allocations);
    SetUserOpensWindow(false);
    StopPlugin();
}

BENCHMARK_CAPTURE(OnDebugDraw, window_open, true);

// ---- Start-up and shutdown ------------------------------------------------------------------

void StartAndShutdown(benchmark::State& state) {
    const Plugin& p = LoadPlugin();
    StartPlugin(Settings::Connected, HostKind::Trivial);  // once, so that caches are warm
    StopPlugin();
    const fake::AllocationCount counter;
    for (auto _ : state) {
        p.component->startComponent(Manager(HostKind::Trivial), Proxy());
        p.component->shutdownComponent();
    }
    const std::uint64_t allocations = counter.Count();
    state.counters["allocs_per_cycle"] = PerIteration(allocations);
}

BENCHMARK(StartAndShutdown)->Name("StartComponent+ShutdownComponent/typical_settings")
    ->Unit(benchmark::kMicrosecond);

// ---- Ratios -------------------------------------------------------------------------------

// The console report, then the ratios of the per-frame times that the issue asks for: of the
// medians when the benchmarks were repeated, else of the means of the runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that logs stay plain text.
    RatioReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            Times& t = times_[run.run_name.str()];
            if (run.run_type == Run::RT_Iteration) {
                t.sum += run.GetAdjustedCPUTime();
                ++t.count;
            } else if (run.aggregate_name == "median") {
                t.median = run.GetAdjustedCPUTime();
            }
        }
    }

    void PrintRatios() const {
        Ratio("OnFrameUpdate/running", "HandFrame/reference", "frame / reference (target <= 1.10)");
        Ratio("HandFrame/reference", "HandFrame/floor", "reference / floor");
        Ratio("OnFrameUpdate/running", "HandFrame/floor", "frame / floor");
        Ratio("OnFrameUpdate/running_capture", "OnFrameUpdate/running",
              "capture on / off (target <= 1.25)");
        Ratio("OnFrameUpdate/running_shaped", "OnFrameUpdate/running",
              "shaping on / off (target <= 1.10)");
        Ratio("OnFrameUpdate/running_lookup_host", "HandFrame/reference_lookup_host",
              "lookup host: frame / reference");
        Ratio("HandFrame/reference_lookup_host", "HandFrame/floor_lookup_host",
              "lookup host: reference / floor");
        Ratio("OnFrameUpdate/running_lookup_host", "HandFrame/floor_lookup_host",
              "lookup host: frame / floor");
    }

private:
    struct Times {
        double sum = 0.0;
        int count = 0;
        double median = -1.0;

        double Value() const { return median >= 0.0 ? median : count > 0 ? sum / count : -1.0; }
    };

    void Ratio(const char* over, const char* under, const char* label) const {
        auto a = times_.find(over);
        auto b = times_.find(under);
        if (a == times_.end() || b == times_.end()) return;
        if (a->second.Value() < 0.0 || b->second.Value() <= 0.0) return;
        std::printf("ratio of CPU times, %-38s %.3f\n", label, a->second.Value() / b->second.Value());
    }

    std::map<std::string, Times> times_;
};

// ---- The callgrind driver -------------------------------------------------------------------

int RunFrames(int argc, char** argv) {
    std::string kind;
    long frames = -1;
    HostKind host = HostKind::Trivial;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.rfind("--run=", 0) == 0) {
            kind = std::string(arg.substr(6));
        } else if (arg.rfind("--frames=", 0) == 0) {
            frames = std::strtol(argv[i] + 9, nullptr, 10);
        } else if (arg == "--host=trivial") {
            host = HostKind::Trivial;
        } else if (arg == "--host=lookup") {
            host = HostKind::Lookup;
        } else {
            std::fprintf(stderr, "orrindale_bench: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    struct Kind {
        const char* name;
        Vehicle vehicle;
        Settings settings;
        int32_t (*hand)(float);  // null: the plug-in's OnFrameUpdate
        bool draw;
    };
    const Kind kinds[] = {
        {"frame", Vehicle::Running, Settings::Connected, nullptr, false},
        {"frame-capture", Vehicle::Running, Settings::Captured, nullptr, false},
        {"frame-shaped", Vehicle::Running, Settings::Shaped, nullptr, false},
        {"host-paused", Vehicle::HostPaused, Settings::Connected, nullptr, false},
        {"engine-off", Vehicle::EngineOff, Settings::Connected, nullptr, false},
        {"not-connected", Vehicle::Running, Settings::NotConnected, nullptr, false},
        {"reference", Vehicle::Running, Settings::Connected, ReferenceFrame, false},
        {"reference-shaped", Vehicle::Running, Settings::Shaped, ShapedReferenceFrame, false},
        {"floor", Vehicle::Running, Settings::Connected, FloorFrame, false},
        {"draw", Vehicle::Running, Settings::Connected, nullptr, true},
    };
    const Kind* chosen = nullptr;
    for (const Kind& k : kinds) {
        if (kind == k.name) chosen = &k;
    }
    if (chosen == nullptr || frames < 0) {
        std::fprintf(stderr, "usage: orrindale_bench --run=frame|frame-capture|frame-shaped|host-paused|"
                             "engine-off|not-connected|reference|reference-shaped|floor|draw "
                             "--frames=N "
                             "[--host=trivial|lookup]\n");
        return 2;
    }
    const Plugin& p = LoadPlugin();
    StartPlugin(chosen->settings, host);
    BindFrames(Apis(host), Motion());
    ResetReference();
    ResetWorld();
    SetVehicle(chosen->vehicle);
    if (chosen->draw) {
        p.application->onFrameUpdate(kFrameTime);
        SetUserOpensWindow(true);
        for (long i = 0; i < frames; ++i) p.debugUi->onDebugDraw();
    } else if (chosen->hand != nullptr) {
        for (long i = 0; i < frames; ++i) chosen->hand(kFrameTime);
    } else {
        const OnFrameUpdateFn frame = p.application->onFrameUpdate;
        for (long i = 0; i < frames; ++i) frame(kFrameTime);
    }
    StopPlugin();
    return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    if (argc > 1 && std::strncmp(argv[1], "--run=", 6) == 0) return bench::RunFrames(argc, argv);
    if (!bench::ReferenceMatchesPlugin()) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
