/* The motion interface library's boundary: the twelve entry points that TiltruneMI64.dll exports
 * by name. Every entry point but TiltruneMI_Create takes the library instance first; every truth
 * value is one byte. Nothing else of the library lives here. */
#ifndef ORRINDALE_MOTION_MOTION_API_H
#define ORRINDALE_MOTION_MOTION_API_H

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdbool.h>
#include <stdint.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct TelemetryRecord;

/* Returns the library instance; never tested by the caller. [start-up] */
typedef void* (*TiltruneMI_CreateFn)(void);
/* Delete [shutdown, last], BeginMotionControl [mission start, last], EndMotionControl
 * [shutdown, before Delete]. */
typedef bool (*TiltruneMI_InstanceFn)(void* instance);
/* Never called by Orrindale; resolved so that a link is all or nothing. */
typedef bool (*TiltruneMI_GetPlatformInfoExFn)(void* instance, void* info, uint32_t a, uint32_t b);
/* Reads the 153-byte record during the call only. [every frame while connected] */
typedef bool (*TiltruneMI_SendTelemetryFn)(void* instance, const struct TelemetryRecord* record);
/* SendTopTablePosLog, SendTopTablePosPhy, SendTopTableMatrixPhy, SendTactileFeedbackEffects:
 * never called by Orrindale. */
typedef bool (*TiltruneMI_SendDataFn)(void* instance, const void* data);
/* ActivateProfile [mission start, second], SetAppID [mission start, first]; text read during
 * the call only. */
typedef bool (*TiltruneMI_TextFn)(void* instance, const char* text);

#define TILTRUNE_MI_CREATE "TiltruneMI_Create"
#define TILTRUNE_MI_DELETE "TiltruneMI_Delete"
#define TILTRUNE_MI_BEGIN_MOTION_CONTROL "TiltruneMI_BeginMotionControl"
#define TILTRUNE_MI_END_MOTION_CONTROL "TiltruneMI_EndMotionControl"
#define TILTRUNE_MI_GET_PLATFORM_INFO_EX "TiltruneMI_GetPlatformInfoEx"
#define TILTRUNE_MI_SEND_TELEMETRY "TiltruneMI_SendTelemetry"
#define TILTRUNE_MI_SEND_TOP_TABLE_POS_LOG "TiltruneMI_SendTopTablePosLog"
#define TILTRUNE_MI_SEND_TOP_TABLE_POS_PHY "TiltruneMI_SendTopTablePosPhy"
#define TILTRUNE_MI_SEND_TOP_TABLE_MATRIX_PHY "TiltruneMI_SendTopTableMatrixPhy"
#define TILTRUNE_MI_SEND_TACTILE_FEEDBACK_EFFECTS "TiltruneMI_SendTactileFeedbackEffects"
#define TILTRUNE_MI_ACTIVATE_PROFILE "TiltruneMI_ActivateProfile"
#define TILTRUNE_MI_SET_APP_ID "TiltruneMI_SetAppID"

/* The library's file name, and where the platform software records its folder. */
#define TILTRUNE_MI_FILE_NAME "TiltruneMI64.dll"
#define TILTRUNE_REGISTRY_KEY "SOFTWARE\\Wow6432Node\\Karvoss\\TiltrunePM"
#define TILTRUNE_REGISTRY_VALUE "InstallationPath"

#ifdef __cplusplus
}
#endif

#endif
