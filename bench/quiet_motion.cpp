// A motion interface library that does nothing: the twelve entry points of TiltruneMI64.dll, each
// answering at once, so that what the benchmarks measure is the plug-in's side of the call.
//
// One export beyond the twelve, QuietMotion_Capture, lets the benchmark ask for a copy of the
// records it is sent while it checks that the reference frame builds the plug-in's bytes; the
// send costs one test of a null pointer otherwise.
#include <cstdint>
#include <cstring>

#include "motion/motion_api.h"
#include "telemetry/record.h"

#define QUIET_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int gInstance = 0;
TelemetryRecord* gCapture = nullptr;

}  // namespace

QUIET_EXPORT void* TiltruneMI_Create() { return &gInstance; }
QUIET_EXPORT bool TiltruneMI_Delete(void*) { return true; }
QUIET_EXPORT bool TiltruneMI_BeginMotionControl(void*) { return true; }
QUIET_EXPORT bool TiltruneMI_EndMotionControl(void*) { return true; }
QUIET_EXPORT bool TiltruneMI_GetPlatformInfoEx(void*, void*, uint32_t, uint32_t) { return true; }

QUIET_EXPORT bool TiltruneMI_SendTelemetry(void*, const TelemetryRecord* record) {
    if (gCapture != nullptr) std::memcpy(gCapture, record, sizeof *record);
    return true;
}

QUIET_EXPORT bool TiltruneMI_SendTopTablePosLog(void*, const void*) { return true; }
QUIET_EXPORT bool TiltruneMI_SendTopTablePosPhy(void*, const void*) { return true; }
QUIET_EXPORT bool TiltruneMI_SendTopTableMatrixPhy(void*, const void*) { return true; }
QUIET_EXPORT bool TiltruneMI_SendTactileFeedbackEffects(void*, const void*) { return true; }
QUIET_EXPORT bool TiltruneMI_ActivateProfile(void*, const char*) { return true; }
QUIET_EXPORT bool TiltruneMI_SetAppID(void*, const char*) { return true; }

// Records sent from now on are copied into *into; null stops copying.
QUIET_EXPORT void QuietMotion_Capture(TelemetryRecord* into) { gCapture = into; }
