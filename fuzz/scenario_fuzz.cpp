// Arbitrary bytes as a scenario or capture file, through the simulator's reader: refused with a
// ScenarioError, or read into frames that every reading gives alike, each within the bounds the
// playing relies on (docs/scenario-format.md), the index finding a time as a straight reading
// does. A breach aborts, so that libFuzzer keeps the input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "tools/host/scenario.h"

namespace {

[[noreturn]] void Breach(const std::string& text) {
    std::fprintf(stderr, "fuzz scenario: %s\n", text.c_str());
    std::abort();
}

void CheckFrame(const host::Frame& frame, std::size_t k) {
    const std::string at = "frame " + std::to_string(k) + ": ";
    if (frame.missionStarts < 0 || frame.missionStarts > host::kMaxMissionStarts) {
        Breach(at + std::to_string(frame.missionStarts) + " mission starts");
    }
    if (frame.frame < 0 || frame.frame > host::kMaxFrameNumber) {
        Breach(at + "numbered " + std::to_string(frame.frame));
    }
    if (frame.surface.size() > host::kMaxSurfaceName + 1 ||
        frame.surfaceRight.size() > host::kMaxSurfaceName + 1) {
        Breach(at + "a material name of more than 260 bytes");
    }
    if (frame.catchUp != 0 && frame.catchUp != 1) {
        Breach(at + "catch_up " + std::to_string(frame.catchUp));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    host::Scenario scenario;
    try {
        scenario = host::ParseScenarioCsv(text, "fuzz.csv", 60.0);
    } catch (const host::ScenarioError&) {
        return 0;  // refused: the reader's answer to most inputs
    }
    const host::ScenarioNotes& notes = scenario.Notes();
    if (scenario.Frames() == 0) Breach("read, but no frames");
    if (notes.missionStartsAfter < 0 || notes.missionStartsAfter > host::kMaxMissionStarts) {
        Breach(std::to_string(notes.missionStartsAfter) + " mission starts after the last frame");
    }
    if (notes.capture != (notes.version != 0) ||
        (notes.capture && (notes.version < host::kFirstCaptureVersion ||
                           notes.version > host::kLastCaptureVersion))) {
        Breach("capture version " + std::to_string(notes.version));
    }
    if (!notes.damage.empty() && notes.version < 2) Breach("damage in a file of version 1 or none");
    // Two readings, each of every frame: the same frames, and none read anew is refused.
    std::vector<double> clocks;
    std::vector<int64_t> numbers;
    for (int reading = 0; reading < 2; ++reading) {
        host::Scenario::Reader reader = scenario.Read();
        host::Frame frame;
        std::size_t k = 0;
        try {
            while (reader.Next(frame)) {
                CheckFrame(frame, k);
                if (reading == 0) {
                    clocks.push_back(reader.Clock());
                    numbers.push_back(frame.frame);
                } else if (numbers[k] != frame.frame ||
                           !(clocks[k] == reader.Clock() ||
                             (std::isnan(clocks[k]) && std::isnan(reader.Clock())))) {
                    Breach("the second reading differs at frame " + std::to_string(k));
                }
                if ((frame.afterHole & host::kFirstAfterHole) != 0 && notes.damage.empty()) {
                    Breach("a hole before frame " + std::to_string(k) + " in an undamaged capture");
                }
                ++k;
            }
        } catch (const host::ScenarioError& e) {
            Breach(std::string("a reading of an unchanged text refused: ") + e.what());
        }
        if (k != scenario.Frames()) {
            Breach(std::to_string(k) + " frames read of " + std::to_string(scenario.Frames()));
        }
    }
    // The index finds a time as a straight reading does.
    const double targets[] = {clocks.front(), clocks[clocks.size() / 2], clocks.back(), 0.0,
                              std::numeric_limits<double>::infinity()};
    for (const double t : targets) {
        std::size_t straight = 0;
        while (straight < clocks.size() && !(clocks[straight] >= t)) ++straight;
        if (scenario.FirstReaching(t) != straight) {
            Breach("the time " + std::to_string(t) + " found at frame " +
                   std::to_string(scenario.FirstReaching(t)) + ", not " + std::to_string(straight));
        }
    }
    return 0;
}
