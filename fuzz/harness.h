// What both fuzz targets share: a host whose every answer can come from the fuzzer's bytes, the
// component driven through the four tables that RegisterAPI_v6 hands over, and the checks that
// run around every call. A breach of a check prints what was seen and aborts, so that libFuzzer
// keeps the input.
//
// The checks, beyond "no crash" (AddressSanitizer and UndefinedBehaviorSanitizer watch that):
// - no call through a host API that the host did not hand out at the last start-up, or after
//   the shutdown that followed; the manager is asked only during start-up and shutdown, and
//   ReleaseAPI gets only what AllocateAPI gave and has not been released yet;
// - host queries only during a frame, drawing only during a draw, logging only during start-up,
//   shutdown and mission start; every text handed to the host is terminated;
// - every BeginWindow is followed by exactly one EndWindow before the next BeginWindow and before
//   the draw returns, and every row lies between the two;
// - a connected platform gets exactly one record per frame, an unconnected one none, and the
//   library holds a live instance exactly while the platform counts as connected;
// - every record passes the checking motion library's own checks (tests/checking_motion).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

namespace fuzzing {

// The host as the fuzz targets see it.
class Harness {
public:
    // Created on first call: the scratch folder, the registry value that leads the component to
    // the checking motion library, the library itself, and the component's registration.
    static Harness& Instance();

    // The scratch folder, with a trailing separator.
    const std::string& Folder() const { return folder_; }
    void WriteSettings(const uint8_t* data, std::size_t size);
    void WriteSettings(const std::string& text) {
        WriteSettings(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    void RemoveSettings();

    // Where the host's answers come from: the bytes that remain in script, or the answers of a
    // plain drive when there is no script or it has run out.
    FuzzedDataProvider* script = nullptr;

    // The host's calls into the component's tables, each followed by its checks.
    void SetComponentPath(const char* path);
    void StartUp(bool nullManager = false, bool nullProxy = false);
    void Shutdown();
    void MissionStart();
    void Frame(float seconds);
    void Draw();
    // GetComponentName (or, with version, GetComponentVersion) with a buffer of exactly size
    // bytes, or none.
    void Identity(bool version, bool nullSize, bool nullBuffer, int32_t size);
    // The slots that do nothing: ReturnZero, QueryInteger, DoNothing.
    void IdleSlots();

    // Ends one input: the shutdown that a host makes before unloading, then every process-wide
    // record of the component as it was at load, so that the next input starts afresh.
    void EndInput();

private:
    Harness();
    std::string folder_;
};

}  // namespace fuzzing
