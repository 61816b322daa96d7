// MotionLink: the motion interface library loaded at run time, all twelve entry points or none,
// and the guarded calls through which every library call goes.
#pragma once

#include <cstdint>

#include "motion/motion_api.h"
#include "platform/platform.h"

namespace orrindale {

// Complete (module loaded, every entry point set, instance from TiltruneMI_Create) or all zero.
struct MotionLink {
    TiltruneMI_CreateFn create;
    TiltruneMI_InstanceFn destroy;
    TiltruneMI_InstanceFn beginMotionControl;
    TiltruneMI_InstanceFn endMotionControl;
    TiltruneMI_GetPlatformInfoExFn getPlatformInfoEx;
    TiltruneMI_SendTelemetryFn sendTelemetry;
    TiltruneMI_SendDataFn sendTopTablePosLog;
    TiltruneMI_SendDataFn sendTopTablePosPhy;
    TiltruneMI_SendDataFn sendTopTableMatrixPhy;
    TiltruneMI_SendDataFn sendTactileFeedbackEffects;
    TiltruneMI_TextFn activateProfile;
    TiltruneMI_TextFn setAppId;
    platform::ModuleHandle module;
    void* instance;
};

// The path buffer of the registry route, in UTF-16 units.
constexpr int kMotionPathChars = 520;

// Loads the library from the folder in the registry, else by its bare file name through the
// system's search order. A registry value that does not leave room for the separator and the
// file name, or that has no terminator, is not used: a clipped path is never loaded.
platform::ModuleHandle LoadMotionLibrary();

// A new complete link with a library instance, or null.
MotionLink* CreateMotionLink();

// Deletes the instance, unloads the library and frees the link. Null is accepted.
void DestroyMotionLink(MotionLink* link);

// Each guarded call returns false and calls nothing when the link or its entry point is missing;
// otherwise it passes the link's instance and its own arguments on and returns the result.
bool BeginMotionControl(const MotionLink* link);
bool EndMotionControl(const MotionLink* link);
bool GetPlatformInfoEx(const MotionLink* link, void* info, uint32_t value1, uint32_t value2);
bool SendTelemetry(const MotionLink* link, const TelemetryRecord* record);
bool SendTopTablePosLog(const MotionLink* link, const void* data);
bool SendTopTablePosPhy(const MotionLink* link, const void* data);
bool SendTopTableMatrixPhy(const MotionLink* link, const void* data);
bool SendTactileFeedbackEffects(const MotionLink* link, const void* data);
bool ActivateProfile(const MotionLink* link, const char* profile);
bool SetAppID(const MotionLink* link, const char* appId);

}  // namespace orrindale
