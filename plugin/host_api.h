/* The host engine's plug-in boundary: every table the host hands us, every table we hand the
 * host, slot by slot. Plain C so that it can be checked against the wire; nothing else of the
 * host lives here. A slot that Orrindale never calls stays in its table as a placeholder, so that
 * the slots after it keep their offsets. */
#ifndef ORRINDALE_PLUGIN_HOST_API_H
#define ORRINDALE_PLUGIN_HOST_API_H

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#else
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Common types ------------------------------------------------------------------------ */

/* The host's identifier of a simulation object. Copied, passed by value and zeroed; never
 * interpreted. */
typedef struct ObjectId {
    int32_t a;
    int64_t b;
} ObjectId;

/* A position as GetPosition reports it, passed by value to ConvertPosition. */
typedef struct Position3d {
    double x, y, z;
} Position3d;

/* What a registration call carries: the provided table's address, then its version. The host
 * copies what it needs during the call. */
typedef struct RegistrationRecord {
    uint64_t table;
    uint64_t version;
} RegistrationRecord;

/* The host's registration function, handed to RegisterAPI_v6. */
typedef int32_t (*RegisterFn)(const char* name, RegistrationRecord* record);

/* ---- API manager ------------------------------------------------------------------------- */

typedef int32_t (*RequestApiFn)(const char* name, int32_t version, void** api);
typedef int32_t (*RequestProxyApiFn)(const char* name, int32_t version, void* proxy, void** api);
typedef int32_t (*AllocateApiFn)(const char* name, int32_t version, void** api);
typedef int32_t (*ReleaseApiFn)(void** api);

typedef struct APIManager_v6 {
    RequestApiFn requestAPI;           /* 0: fills *api with the named API; below 0 on failure */
    void* slot1;
    RequestProxyApiFn requestProxyAPI; /* 2: as 0, for a table of ours asked back through proxy */
    void* slot3;
    void* slot4;
    AllocateApiFn allocateAPI;         /* 5: as 0; what it hands out is released through 6 */
    ReleaseApiFn releaseAPI;           /* 6: releases *api from 5 [shutdown]; result ignored */
} APIManager_v6;

/* ---- LogAPI, version 1 ------------------------------------------------------------------- */

typedef struct LogAPI LogAPI;
typedef int32_t (*LogPlainFn)(LogAPI* log);
typedef int32_t (*LogTextFn)(LogAPI* log, const char* text);
typedef int32_t (*LogOpenFileFn)(LogAPI* log, const char* fileName, int32_t mode);

struct LogAPI {
    LogPlainFn slot0;           /* 0: called once at start-up, after OpenLogFile */
    void* slot1;
    void* slot2;
    void* slot3;
    LogPlainFn slot4;           /* 4: called once at start-up, after slot 0 */
    void* slot5;
    void* slot6;
    void* slot7;
    void* slot8;
    void* slot9;
    void* slot10;
    void* slot11;
    LogTextFn setLogName;       /* 12: names the log after the component [start-up] */
    LogOpenFileFn openLogFile;  /* 13: opens the log file, mode 1 [start-up] */
    void* slot14;
    LogTextFn logWarning;       /* 15: one warning line; text read during the call only */
    LogTextFn logError;         /* 16: one error line */
    void* slot17;
    LogTextFn logInfo;          /* 18: one information line */
};

/* ---- MissionAPI, version 2 --------------------------------------------------------------- */

typedef int32_t (*GetPlayerFn)(ObjectId* player);
typedef int32_t (*GetPauseStateFn)(int32_t* paused);

typedef struct MissionAPI {
    GetPlayerFn getPlayer;         /* 0: 0 when the player's identifier was written */
    void* slot1;
    void* slot2;
    void* slot3;
    void* slot4;
    void* slot5;
    void* slot6;
    void* slot7;
    void* slot8;
    GetPauseStateFn getPauseState; /* 9: *paused nonzero while the host holds the simulation */
} MissionAPI;

/* ---- LifeformAspectAPI, version 1 -------------------------------------------------------- */

typedef int32_t (*GetVehicleFn)(ObjectId player, ObjectId* vehicle, uint64_t* unused);

typedef struct LifeformAspectAPI {
    void* slot0;
    GetVehicleFn getVehicle; /* 1: 0 when the vehicle holding the player was written */
} LifeformAspectAPI;

/* ---- PlatformAspectAPI, version 3 -------------------------------------------------------- */

typedef int32_t (*GetEngineRunningFn)(ObjectId vehicle, int32_t* running);
typedef int32_t (*GetEngineRpmFn)(ObjectId vehicle, float* rpm);

typedef struct PlatformAspectAPI {
    void* slot0;
    void* slot1;
    void* slot2;
    GetEngineRunningFn getEngineRunning; /* 3: 0 when *running was written, nonzero = runs */
    void* slot4;
    void* slot5;
    void* slot6;
    void* slot7;
    GetEngineRpmFn getEngineRpm;         /* 8: 0 when *rpm was written */
} PlatformAspectAPI;

/* ---- TransformationAspectAPI, version 3 -------------------------------------------------- */

typedef int32_t (*GetPositionFn)(ObjectId object, double* xyz);
typedef int32_t (*GetOrientationFn)(ObjectId object, double* yawPitchRoll);
typedef int32_t (*GetVelocityFn)(ObjectId object, float* xyz);

typedef struct TransformationAspectAPI {
    void* slot0;
    void* slot1;
    GetPositionFn getPosition;       /* 2: 0 when three doubles were written */
    GetOrientationFn getOrientation; /* 3: 0 when yaw, pitch, roll in degrees were written */
    void* slot4;
    void* slot5;
    GetVelocityFn getVelocity;       /* 6: 0 when three floats in m/s were written */
} TransformationAspectAPI;

/* ---- WorldAPI, version 3 ----------------------------------------------------------------- */

typedef int32_t (*ConvertPositionFn)(Position3d position, double* metres);

typedef struct WorldAPI {
    void* slot0;
    void* slot1;
    void* slot2;
    void* slot3;
    void* slot4;
    ConvertPositionFn convertPosition; /* 5: 0 when the position in metres was written */
} WorldAPI;

/* ---- EnvironmentAPI, version 3 ----------------------------------------------------------- */

typedef int32_t (*GetSurfaceMaterialFn)(double x, double y, char* name, uint8_t* a, uint8_t* b);

typedef struct EnvironmentAPI {
    void* slot0;
    void* slot1;
    GetSurfaceMaterialFn getSurfaceMaterial; /* 2: NONZERO when a name was written */
} EnvironmentAPI;

/* ---- IMGuiAPI, version 1 ----------------------------------------------------------------- */

typedef int32_t (*BeginWindowFn)(const char* title, int32_t options, int32_t* open, int32_t* result);
typedef int32_t (*GuiPlainFn)(void);
typedef int32_t (*AddTextFn)(const char* text);
typedef int32_t (*AddColoredTextFn)(const float* rgba, const char* text);
typedef int32_t (*AddToggleFn)(const char* label, int32_t* value, int32_t* word);
typedef int32_t (*AddBoolValueFn)(const char* label, bool value);
typedef int32_t (*AddFloatValueFn)(const char* label, float value, const char* format);

/* The table has 197 slots of which Orrindale calls eight; the long runs of unused slots are
 * kept as arrays named for the slots they cover, so the offsets below still prove every entry. */
typedef struct IMGuiAPI {
    void* slots0to5[6];
    BeginWindowFn beginWindow;          /* 6: begins a window; host may clear *open */
    void* slot7;
    GuiPlainFn endWindow;               /* 8: ends what 6 began; once per beginWindow */
    void* slots9to71[63];
    GuiPlainFn addSeparator;            /* 72: a break between groups of rows */
    void* slots73to108[36];
    AddTextFn addText;                  /* 109: one row of text */
    void* slot110;
    AddColoredTextFn addColoredText;    /* 111: one row of text in rgba */
    void* slots112to127[16];
    AddToggleFn addToggle;              /* 128: a checkbox bound to *value */
    void* slots129to192[64];
    AddBoolValueFn addBoolValue;        /* 193: a label and a boolean */
    void* slots194to195[2];
    AddFloatValueFn addFloatValue;      /* 196: a label and a value, printf-formatted by host */
} IMGuiAPI;

/* ---- The tables Orrindale provides ------------------------------------------------------- */

typedef int32_t (*ReturnZeroFn)(void);
typedef void (*DoNothingFn)(void);
typedef int32_t (*SetComponentPathFn)(const char* path);
typedef int32_t (*StartComponentFn)(APIManager_v6* manager, void* proxy);
typedef int32_t (*ShutdownComponentFn)(void);
typedef int32_t (*QueryIntegerFn)(int32_t* value);
typedef int32_t (*IdentityQueryFn)(int32_t* size, char* buffer);
typedef int32_t (*OnFrameUpdateFn)(float seconds);
typedef void (*OnDebugDrawFn)(void);
typedef int32_t (*OnMissionStartFn)(void);

typedef struct ComponentAPI {
    SetComponentPathFn setComponentPath;       /* 0: our folder, with a trailing separator */
    StartComponentFn startComponent;           /* 1: start-up; always 0 */
    ShutdownComponentFn shutdownComponent;     /* 2: shutdown; always 0 */
    ReturnZeroFn returnZero;                   /* 3: 0 */
    QueryIntegerFn queryInteger;               /* 4: writes 0, answers 0 */
    IdentityQueryFn getComponentName;          /* 5: "Orrindale"; -3 for a null size */
    IdentityQueryFn getComponentVersion;       /* 6: "999.999.999"; -3 for a null size */
} ComponentAPI;

typedef struct ApplicationListenerAPI {
    ReturnZeroFn returnZero;       /* 0: 0 */
    OnFrameUpdateFn onFrameUpdate; /* 1: once per frame with the frame time in s; 0 */
} ApplicationListenerAPI;

typedef struct DebugUIListenerAPI {
    OnDebugDrawFn onDebugDraw; /* 0: whenever the host draws its debug UI */
    DoNothingFn doNothing1;    /* 1: nothing */
    DoNothingFn doNothing2;    /* 2: nothing */
} DebugUIListenerAPI;

typedef struct MissionListenerAPI {
    OnMissionStartFn onMissionStart; /* 0: at each mission start; 0 */
    ReturnZeroFn returnZero1;        /* 1: 0 */
    ReturnZeroFn returnZero2;        /* 2: 0 */
    ReturnZeroFn returnZero3;        /* 3: 0 */
} MissionListenerAPI;

/* ---- Names and versions the host sees ---------------------------------------------------- */

#define ORRINDALE_API_NAME_COMPONENT "ComponentAPI"
#define ORRINDALE_API_NAME_APPLICATION_LISTENER "ApplicationListenerAPI"
#define ORRINDALE_API_NAME_DEBUG_UI_LISTENER "DebugUIListenerAPI"
#define ORRINDALE_API_NAME_MISSION_LISTENER "MissionListenerAPI"

#ifdef __cplusplus
} /* extern "C" */

constexpr const char* kComponentApiName = ORRINDALE_API_NAME_COMPONENT;
constexpr int32_t kComponentApiVersion = 6;
constexpr const char* kApplicationListenerApiName = ORRINDALE_API_NAME_APPLICATION_LISTENER;
constexpr int32_t kApplicationListenerApiVersion = 1;
constexpr const char* kDebugUIListenerApiName = ORRINDALE_API_NAME_DEBUG_UI_LISTENER;
constexpr int32_t kDebugUIListenerApiVersion = 2;
constexpr const char* kMissionListenerApiName = ORRINDALE_API_NAME_MISSION_LISTENER;
constexpr int32_t kMissionListenerApiVersion = 2;

/* Slot N is the N-th pointer of its table. */
#define ORRINDALE_SLOT(table, field, n) \
    static_assert(offsetof(table, field) == (n) * sizeof(void*), #table "." #field " is slot " #n)

ORRINDALE_SLOT(APIManager_v6, requestAPI, 0);
ORRINDALE_SLOT(APIManager_v6, requestProxyAPI, 2);
ORRINDALE_SLOT(APIManager_v6, allocateAPI, 5);
ORRINDALE_SLOT(APIManager_v6, releaseAPI, 6);
ORRINDALE_SLOT(LogAPI, slot0, 0);
ORRINDALE_SLOT(LogAPI, slot4, 4);
ORRINDALE_SLOT(LogAPI, setLogName, 12);
ORRINDALE_SLOT(LogAPI, openLogFile, 13);
ORRINDALE_SLOT(LogAPI, logWarning, 15);
ORRINDALE_SLOT(LogAPI, logError, 16);
ORRINDALE_SLOT(LogAPI, logInfo, 18);
ORRINDALE_SLOT(MissionAPI, getPlayer, 0);
ORRINDALE_SLOT(MissionAPI, getPauseState, 9);
ORRINDALE_SLOT(LifeformAspectAPI, getVehicle, 1);
ORRINDALE_SLOT(PlatformAspectAPI, getEngineRunning, 3);
ORRINDALE_SLOT(PlatformAspectAPI, getEngineRpm, 8);
ORRINDALE_SLOT(TransformationAspectAPI, getPosition, 2);
ORRINDALE_SLOT(TransformationAspectAPI, getOrientation, 3);
ORRINDALE_SLOT(TransformationAspectAPI, getVelocity, 6);
ORRINDALE_SLOT(WorldAPI, convertPosition, 5);
ORRINDALE_SLOT(EnvironmentAPI, getSurfaceMaterial, 2);
ORRINDALE_SLOT(IMGuiAPI, beginWindow, 6);
ORRINDALE_SLOT(IMGuiAPI, endWindow, 8);
ORRINDALE_SLOT(IMGuiAPI, addSeparator, 72);
ORRINDALE_SLOT(IMGuiAPI, addText, 109);
ORRINDALE_SLOT(IMGuiAPI, addColoredText, 111);
ORRINDALE_SLOT(IMGuiAPI, addToggle, 128);
ORRINDALE_SLOT(IMGuiAPI, addBoolValue, 193);
ORRINDALE_SLOT(IMGuiAPI, addFloatValue, 196);
ORRINDALE_SLOT(ComponentAPI, getComponentVersion, 6);
ORRINDALE_SLOT(ApplicationListenerAPI, onFrameUpdate, 1);
ORRINDALE_SLOT(DebugUIListenerAPI, doNothing2, 2);
ORRINDALE_SLOT(MissionListenerAPI, returnZero3, 3);
#undef ORRINDALE_SLOT

static_assert(sizeof(ObjectId) == 16 && alignof(ObjectId) == 8, "ObjectId is 16 bytes, 8-aligned");
static_assert(sizeof(Position3d) == 24, "Position3d is three doubles");
static_assert(sizeof(RegistrationRecord) == 16, "RegistrationRecord is two 64-bit fields");
static_assert(sizeof(IMGuiAPI) == 197 * sizeof(void*), "IMGuiAPI has 197 slots");
static_assert(sizeof(LogAPI) == 19 * sizeof(void*), "LogAPI has 19 slots");
#endif

#endif
