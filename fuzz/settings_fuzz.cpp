// Arbitrary bytes as settings.json, through a whole run against a host that grants everything
// and drives plainly: start-up, mission start, frames, a draw, a second start-up without a
// shutdown between (which reads the file into the document the first one left), another mission
// start and frame, and the shutdown. The harness checks every call and every record.
#include <cstddef>
#include <cstdint>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzing::Harness& harness = fuzzing::Harness::Instance();
    harness.WriteSettings(data, size);
    harness.SetComponentPath(harness.Folder().c_str());
    harness.StartUp();
    harness.MissionStart();
    harness.Frame(1.0f / 60.0f);
    harness.Frame(1.0f / 60.0f);
    harness.Draw();
    harness.Frame(0.0f);
    harness.StartUp();
    harness.MissionStart();
    harness.Frame(1.0f / 30.0f);
    harness.Draw();
    harness.EndInput();
    return 0;
}
