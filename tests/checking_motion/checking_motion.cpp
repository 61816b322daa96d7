// A motion library that trusts nothing it is handed. What it checks:
// - every record is readable for 153 bytes (the copy below runs under AddressSanitizer), starts
//   with 153, has the running mask 0x6036 with state 0 or the idle mask 0x0002 with state 1, and
//   keeps its zero stretches zero; an idle record carries nothing at all;
// - every call but TiltruneMI_Create comes with the live instance that TiltruneMI_Create gave, and
//   none comes before it or after TiltruneMI_Delete; a second instance is never created while one
//   is live, so no link is leaked;
// - TiltruneMI_Delete directly follows TiltruneMI_EndMotionControl, as shutdown does it;
// - the application identifier is 32 lower-case letters and digits, and the profile is a text.
// The first breach is printed to standard error and the process aborts.
#include "checking_motion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "telemetry/record.h"

// Under a sanitizer the breach goes out as the sanitizer's own report line: libFuzzer, told to
// discard the program's standard error (-close_fd_mask=2), still shows those.
#if defined(__SANITIZE_ADDRESS__)
#define CHECKING_REPORTS_TO_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHECKING_REPORTS_TO_SANITIZER 1
#endif
#endif
#ifdef CHECKING_REPORTS_TO_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

#ifdef _WIN32
#define CHECKING_EXPORT extern "C" __declspec(dllexport)
#else
#define CHECKING_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

CheckingMotionStats gStats{};
// A fresh token per instance, so that a stale instance is told apart from the live one.
unsigned char gTokens[16];
void* gInstance = nullptr;
bool gEndedLast = false;

[[noreturn]] void Breach(const char* what) {
    static char line[256];
    std::snprintf(line, sizeof line, "checking motion library: %s", what);
#ifdef CHECKING_REPORTS_TO_SANITIZER
    __sanitizer_report_error_summary(line);
#else
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
#endif
    std::abort();
}

void Require(bool condition, const char* what) {
    if (!condition) Breach(what);
}

void RequireLive(void* instance, const char* call) {
    static char message[160];
    if (gStats.live == 0) {
        std::snprintf(message, sizeof message, "%s without a live instance", call);
        Breach(message);
    }
    if (instance != gInstance) {
        std::snprintf(message, sizeof message, "%s with an instance that is not the live one", call);
        Breach(message);
    }
}

// A stretch [from, to] (inclusive byte numbers) of the record is all zero.
bool Zero(const unsigned char* bytes, int from, int to) {
    for (int i = from; i <= to; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

void CheckRecord(const TelemetryRecord* record) {
    Require(record != nullptr, "TiltruneMI_SendTelemetry with a null record");
    unsigned char bytes[153];
    std::memcpy(bytes, record, sizeof bytes);
    uint32_t mask = 0;
    std::memcpy(&mask, bytes + 1, sizeof mask);
    const unsigned char state = bytes[5];
    Require(bytes[0] == 153, "record size byte is not 153");
    Require(mask == kRunningMask || mask == kIdleMask, "content mask is neither 0x6036 nor 0x0002");
    Require(state == 0 || state == 1, "state is neither 0 nor 1");
    Require((mask == kIdleMask) == (state == 1), "the idle mask goes with state 1, the running with 0");
    Require(Zero(bytes, 10, 13), "bytes 10-13 are not zero");
    Require(Zero(bytes, 38, 49), "bytes 38-49 are not zero");
    Require(Zero(bytes, 74, 77), "bytes 74-77 are not zero");
    Require(Zero(bytes, 80, 95), "bytes 80-95 are not zero");
    Require(Zero(bytes, 112, 152), "bytes 112-152 are not zero");
    ++gStats.records;
    if (state == 1) {
        Require(Zero(bytes, 6, 152), "an idle record carries values");
        ++gStats.idleRecords;
        return;
    }
    int32_t elapsedMs = 0;
    std::memcpy(&elapsedMs, bytes + 108, sizeof elapsedMs);
    if (gStats.runningRecords > 0 && elapsedMs < gStats.lastRunningElapsedMs) ++gStats.elapsedDecreases;
    gStats.lastRunningElapsedMs = elapsedMs;
    ++gStats.runningRecords;
}

void CheckText(const char* text, const char* call) {
    static char message[160];
    if (text == nullptr) {
        std::snprintf(message, sizeof message, "%s with a null text", call);
        Breach(message);
    }
    (void)std::strlen(text);  // reads the text to its terminator, under AddressSanitizer
}

void Called(void* instance, const char* call) {
    RequireLive(instance, call);
    gEndedLast = false;
}

}  // namespace

CHECKING_EXPORT const CheckingMotionStats* CheckingMotion_Stats() { return &gStats; }

CHECKING_EXPORT void* TiltruneMI_Create() {
    Require(gStats.live == 0, "TiltruneMI_Create while an instance is live: a link was leaked");
    gInstance = &gTokens[gStats.creates % sizeof gTokens];
    ++gStats.creates;
    gStats.live = 1;
    gEndedLast = false;
    return gInstance;
}

CHECKING_EXPORT bool TiltruneMI_Delete(void* instance) {
    RequireLive(instance, "TiltruneMI_Delete");
    Require(gEndedLast, "TiltruneMI_Delete not directly after TiltruneMI_EndMotionControl");
    ++gStats.deletes;
    gStats.live = 0;
    gInstance = nullptr;
    gEndedLast = false;
    return true;
}

CHECKING_EXPORT bool TiltruneMI_BeginMotionControl(void* instance) {
    Called(instance, "TiltruneMI_BeginMotionControl");
    ++gStats.beginMotionControls;
    return true;
}

CHECKING_EXPORT bool TiltruneMI_EndMotionControl(void* instance) {
    Called(instance, "TiltruneMI_EndMotionControl");
    ++gStats.endMotionControls;
    gEndedLast = true;
    return true;
}

CHECKING_EXPORT bool TiltruneMI_GetPlatformInfoEx(void* instance, void*, uint32_t, uint32_t) {
    Called(instance, "TiltruneMI_GetPlatformInfoEx");
    return true;
}

CHECKING_EXPORT bool TiltruneMI_SendTelemetry(void* instance, const TelemetryRecord* record) {
    Called(instance, "TiltruneMI_SendTelemetry");
    CheckRecord(record);
    return true;
}

CHECKING_EXPORT bool TiltruneMI_SendTopTablePosLog(void* instance, const void*) {
    Called(instance, "TiltruneMI_SendTopTablePosLog");
    return true;
}

CHECKING_EXPORT bool TiltruneMI_SendTopTablePosPhy(void* instance, const void*) {
    Called(instance, "TiltruneMI_SendTopTablePosPhy");
    return true;
}

CHECKING_EXPORT bool TiltruneMI_SendTopTableMatrixPhy(void* instance, const void*) {
    Called(instance, "TiltruneMI_SendTopTableMatrixPhy");
    return true;
}

CHECKING_EXPORT bool TiltruneMI_SendTactileFeedbackEffects(void* instance, const void*) {
    Called(instance, "TiltruneMI_SendTactileFeedbackEffects");
    return true;
}

CHECKING_EXPORT bool TiltruneMI_ActivateProfile(void* instance, const char* profile) {
    Called(instance, "TiltruneMI_ActivateProfile");
    CheckText(profile, "TiltruneMI_ActivateProfile");
    ++gStats.activateProfiles;
    return true;
}

CHECKING_EXPORT bool TiltruneMI_SetAppID(void* instance, const char* appId) {
    Called(instance, "TiltruneMI_SetAppID");
    CheckText(appId, "TiltruneMI_SetAppID");
    Require(std::strlen(appId) == 32, "the application identifier is not 32 characters");
    for (const char* c = appId; *c != 0; ++c) {
        Require((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9'),
                "the application identifier is not lower-case letters and digits");
    }
    ++gStats.setAppIds;
    return true;
}
