/* The motion interface library's boundary: the twelve entry points that TiltruneMI64.dll exports
 * by these exact, undecorated names, with plain C linkage and the platform's C calling
 * convention, ORRINDALE_CALL (__cdecl on Windows, which x64 folds into its one convention;
 * nothing elsewhere). The boundary is 64-bit, proven below. Plain C (C11 or C++17) so that a
 * library or its caller can be written against it alone; the record that SendTelemetry carries
 * is in telemetry/record.h.
 *
 * The library's contract
 * - A caller resolves all twelve names; a library that lacks any of them is not used at all.
 * - TiltruneMI_Create makes the library instance, an opaque pointer-sized handle; every other
 *   entry point takes that instance first. The instance is the library's until
 *   TiltruneMI_Delete; a caller passes back whatever Create answered, null included.
 * - Every truth value is one byte (bool, proven below): true when the library did what was
 *   asked. A caller may go on whatever the answer; a refusal has no effect on the next call.
 * - Texts are zero-terminated 8-bit strings, and every pointer a caller passes (a text, the
 *   record, a data block) is read during the call only; the library keeps none of them.
 * - All calls come from one thread of the caller's, one at a time. Over a run: Create; at each
 *   mission start SetAppID, ActivateProfile, BeginMotionControl (begun again at every mission
 *   start, without an end in between); SendTelemetry once per frame, also before the first
 *   BeginMotionControl; at the end EndMotionControl, then Delete. The library is unloaded after
 *   Delete, and may be loaded and created again later in the same process.
 * - Each entry point's bracket says when a caller makes the call, as the host's tables do
 *   (plugin/host_api.h): [start-up] in StartComponent, [mission start] in OnMissionStart,
 *   [frame] in OnFrameUpdate, [shutdown] in ShutdownComponent (or the start-up that follows one
 *   without a shutdown), [never] for the five Orrindale resolves and does not call. */
#ifndef ORRINDALE_MOTION_MOTION_API_H
#define ORRINDALE_MOTION_MOTION_API_H

#ifdef __cplusplus
#include <cstdint>
#define ORRINDALE_MOTION_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#include <stdbool.h>
#include <stdint.h>
#define ORRINDALE_MOTION_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

#ifndef ORRINDALE_CALL
#ifdef _WIN32
#define ORRINDALE_CALL __cdecl
#else
#define ORRINDALE_CALL
#endif
#endif

ORRINDALE_MOTION_STATIC_ASSERT(sizeof(void*) == 8,
                               "the library boundary is 64-bit: the instance is 8 bytes");

#ifdef __cplusplus
extern "C" {
#endif

struct TelemetryRecord;

/* TiltruneMI_Create() [start-up, once per load, before every other entry point]: the library
 * instance, the library's until TiltruneMI_Delete. A null instance is not taken for a failure:
 * the caller passes it back to every later call. */
typedef void* (ORRINDALE_CALL *TiltruneMI_CreateFn)(void);

/* TiltruneMI_BeginMotionControl(instance) [mission start, last]: the platform starts following
 * the telemetry records; false leaves it as it was, and the records are sent all the same.
 * TiltruneMI_EndMotionControl(instance) [shutdown, first]: the platform stops following them.
 * TiltruneMI_Delete(instance) [shutdown, right after EndMotionControl]: releases the instance;
 * the last call before the library is unloaded, which follows whatever either answers. */
typedef bool (ORRINDALE_CALL *TiltruneMI_InstanceFn)(void* instance);

/* TiltruneMI_GetPlatformInfoEx(instance, info, value1, value2) [never]: the library describes
 * the platform in the caller's block at info, during the call. The block's layout and the
 * meaning of the two 32-bit values are the library's own and are not part of this boundary;
 * Orrindale resolves this entry point only because a library without it is not used. */
typedef bool (ORRINDALE_CALL *TiltruneMI_GetPlatformInfoExFn)(void* instance, void* info,
                                                              uint32_t value1, uint32_t value2);

/* TiltruneMI_SendTelemetry(instance, record) [frame, once per frame while connected, also
 * before the first mission start]: the 153-byte record of one frame, the caller's, read during
 * the call only. false: the record is lost; the next frame sends the next one. */
typedef bool (ORRINDALE_CALL *TiltruneMI_SendTelemetryFn)(void* instance,
                                                          const struct TelemetryRecord* record);

/* TiltruneMI_SendTopTablePosLog, TiltruneMI_SendTopTablePosPhy, TiltruneMI_SendTopTableMatrixPhy,
 * TiltruneMI_SendTactileFeedbackEffects (instance, data) [never]: a block in the library's own
 * format, as the names say a top-table position (logical or physical), a top-table matrix, or
 * tactile effects; the caller's, read during the call only. */
typedef bool (ORRINDALE_CALL *TiltruneMI_SendDataFn)(void* instance, const void* data);

/* TiltruneMI_SetAppID(instance, text) [mission start, first]: text identifies the application
 * that drives the platform, 32 lowercase letters and digits.
 * TiltruneMI_ActivateProfile(instance, text) [mission start, second]: the motion profile named
 * text becomes active (the empty text included).
 * Both texts are the caller's, read during the call only. false: the caller goes on to the next
 * call as if it had succeeded. */
typedef bool (ORRINDALE_CALL *TiltruneMI_TextFn)(void* instance, const char* text);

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

/* The library's file name, and where the platform software records the folder that holds it:
 * the value InstallationPath under HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Karvoss\TiltrunePM. */
#define TILTRUNE_MI_FILE_NAME "TiltruneMI64.dll"
/* The platform maker's name: the level of its registry key below, and the member of
 * settings.json that configures its platform. */
#define TILTRUNE_VENDOR "Karvoss"
#define TILTRUNE_REGISTRY_KEY "SOFTWARE\\Wow6432Node\\" TILTRUNE_VENDOR "\\TiltrunePM"
#define TILTRUNE_REGISTRY_VALUE "InstallationPath"

#ifdef __cplusplus
}
#endif

ORRINDALE_MOTION_STATIC_ASSERT(sizeof(bool) == 1, "every truth value is one byte");

/* The helper ends with this file; ORRINDALE_CALL stays, as the boundary's convention. */
#undef ORRINDALE_MOTION_STATIC_ASSERT

#endif
