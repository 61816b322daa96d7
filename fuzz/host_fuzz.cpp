// The fuzzer's bytes script a host: which APIs the manager grants at each start-up and how it
// refuses the others, what every query answers and writes (NaN, infinities, huge and negative
// numbers, material names up to 520 bytes with or without a terminator), the frame times, what
// the user does with the window, and the order and number of the calls into the four tables.
// The harness checks every call and every record.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "harness.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

const float kFrameTimes[] = {
    0.0f, -0.0f, 1.0f / 60.0f, 1.0f / 30.0f, 1.0f / 144.0f, 1e-6f, 1.0000001e-6f, 1e-7f,
    std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(), 0.1f, 1.0f, 60.0f,
    1e6f, std::numeric_limits<float>::max(), kInf, -kInf, std::numeric_limits<float>::quiet_NaN(),
    -1.0f / 60.0f, -1.0f, std::numeric_limits<float>::lowest(),
};

float FrameTime(FuzzedDataProvider& script) {
    const auto pick = script.ConsumeIntegralInRange<std::size_t>(0, std::size(kFrameTimes));
    if (pick < std::size(kFrameTimes)) return kFrameTimes[pick];
    return script.ConsumeFloatingPoint<float>();
}

// The settings files an input can choose between, so that both a connected and an unconnected
// platform, each integration flag, and every stage of shaping meet the scripted host.
const char* const kSettings[] = {
    R"({"Karvoss": {"enabled": true, "surface": true, "velocity": true, "heaveswaysurge": true,
                    "telemetry": "Default"}})",
    R"({"Karvoss": {"enabled": 0}})",
    R"({"Karvoss": {"enabled": null, "surface": 1}, "Zeta": {}})",
    R"({"Karvoss": {"enabled": false, "velocity": false, "telemetry": 2}})",
    R"({})",
    nullptr,  // no file at all
    R"({"Karvoss": {"enabled": true, "heaveswaysurge": true, "unwrap_angles": true,
                    "settle_after_gaps": true, "rate_limit": 500, "acceleration_limit": 1.5}})",
};

enum Op { kStartUp, kShutdown, kMissionStart, kFrame, kDraw, kIdentity, kIdleSlots, kPath, kOpCount };

// Enough calls for long drives, few enough that an input stays quick.
constexpr int kMaxCalls = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzing::Harness& harness = fuzzing::Harness::Instance();
    FuzzedDataProvider script(data, size);

    const auto settings = script.ConsumeIntegralInRange<std::size_t>(0, std::size(kSettings) - 1);
    if (kSettings[settings] != nullptr) {
        harness.WriteSettings(std::string(kSettings[settings]));
    } else {
        harness.RemoveSettings();
    }
    harness.SetComponentPath(harness.Folder().c_str());
    harness.script = &script;

    for (int calls = 0; calls < kMaxCalls && script.remaining_bytes() > 0; ++calls) {
        // Frames come most often, as they do from a real host.
        const auto pick = script.ConsumeIntegralInRange<int>(0, kOpCount + 3);
        switch (pick < kOpCount ? pick : kFrame) {
            case kStartUp: {
                const bool nullManager = script.ConsumeIntegralInRange<int>(0, 15) == 0;
                const bool nullProxy = script.ConsumeIntegralInRange<int>(0, 7) == 0;
                harness.StartUp(nullManager, nullProxy);
                break;
            }
            case kShutdown:
                harness.Shutdown();
                break;
            case kMissionStart:
                harness.MissionStart();
                break;
            case kFrame:
                harness.Frame(FrameTime(script));
                break;
            case kDraw:
                harness.Draw();
                break;
            case kIdentity: {
                const bool version = script.ConsumeBool();
                const bool nullSize = script.ConsumeIntegralInRange<int>(0, 7) == 0;
                const bool nullBuffer = script.ConsumeIntegralInRange<int>(0, 3) == 0;
                harness.Identity(version, nullSize, nullBuffer, script.ConsumeIntegralInRange<int32_t>(-2, 16));
                break;
            }
            case kIdleSlots:
                harness.IdleSlots();
                break;
            case kPath:
                // A folder without settings.json, or ours again.
                harness.SetComponentPath(script.ConsumeBool() ? "/nonexistent-orrindale/" : harness.Folder().c_str());
                break;
            default:
                break;
        }
    }
    harness.script = nullptr;
    harness.EndInput();
    return 0;
}
