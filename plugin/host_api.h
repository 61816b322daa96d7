/* The host engine's plug-in boundary: every table the host hands the component, every table the
 * component hands the host, slot by slot. Plain C (C11 or C++17) so that a host or a component
 * can be written against it alone; nothing else of either side lives here.
 *
 * How to read it
 * - A table is a struct of function pointers; slot N is the N-th pointer, counted from 0. The
 *   name slotN is for a slot that the host's interface does not name. Such a slot that the
 *   component never calls stays in its table as a void* placeholder, so that the slots after it
 *   keep their offsets; two are called and so typed, LogAPI's slot0 and slot4, each once at
 *   start-up. The offsets are proven at the end of this file.
 * - Each API's version is the constant beside its table; the host's manager hands an API out by
 *   its name (the table's type name as text, "MissionAPI") and that version.
 * - Results are int32_t. Texts are zero-terminated 8-bit strings. A text or buffer passed into a
 *   call is read (or written) during that call only, unless its slot says otherwise.
 * - Threads: the host calls the component on one thread of its own, the thread that runs its
 *   frames and draws its debug UI ("the host thread"). The component calls the host only on that
 *   thread and only from inside a call the host made into it; the brackets at each slot say
 *   during which of the component's operations: [start-up] is StartComponent, [frame] is
 *   OnFrameUpdate, [draw] is OnDebugDraw, [mission start] is OnMissionStart, [shutdown] is
 *   ShutdownComponent.
 * - The tables the component provides carry the same tags, seen from the other side: the host
 *   calls them on the host thread, and the bracket says when ([any time] is whenever the library
 *   is loaded); each slot says who owns what it is given and what it answers on a failure.
 * - Nothing the component provides lets an exception out: each operation answers its documented
 *   result whatever happens below it.
 * - The boundary is 64-bit (proven below), and every function in a table, the registration
 *   function and RegisterAPI_v6 use the platform's C calling convention, ORRINDALE_CALL:
 *   __cdecl on Windows, which x64 folds into its one convention, and nothing elsewhere. */
#ifndef ORRINDALE_PLUGIN_HOST_API_H
#define ORRINDALE_PLUGIN_HOST_API_H

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#define ORRINDALE_STATIC_ASSERT(condition, message) static_assert(condition, message)
#define ORRINDALE_ALIGNOF(type) alignof(type)
#else
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#define ORRINDALE_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#define ORRINDALE_ALIGNOF(type) _Alignof(type)
#endif

#ifndef ORRINDALE_CALL
#ifdef _WIN32
#define ORRINDALE_CALL __cdecl
#else
#define ORRINDALE_CALL
#endif
#endif

ORRINDALE_STATIC_ASSERT(sizeof(void*) == 8, "the host boundary is 64-bit: pointers are 8 bytes");

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Common types ------------------------------------------------------------------------ */

/* The host's identifier of a simulation object: 16 bytes, 8-aligned, passed by value. The
 * component copies, passes and zeroes it and never looks inside; a zeroed one has both parts 0. */
typedef struct ObjectId {
    int32_t a;
    int64_t b;
} ObjectId;

/* A position as GetPosition reports it, passed by value to ConvertPosition. */
typedef struct Position3d {
    double x, y, z;
} Position3d;

/* What one registration call carries: a provided table's address stored as a 64-bit integer,
 * then its version. The record lives for the call only (the host copies what it needs); the
 * table it points to lives as long as the library is loaded. */
typedef struct RegistrationRecord {
    uint64_t table;
    uint64_t version;
} RegistrationRecord;

/* The host's registration function, handed to RegisterAPI_v6 (plugin/entry.h), which calls it
 * four times during that one call and keeps it no longer. name is one of the provided tables'
 * names below; it has static storage, so the host may keep the pointer. The result is the
 * host's; the component looks only at the last one, which RegisterAPI_v6 answers. */
typedef int32_t (ORRINDALE_CALL *RegisterFn)(const char* name, RegistrationRecord* record);

/* RegisterAPI_v6(registerApi) [the host, once after loading the library, before any table]: the
 * library's entry point, exported under this undecorated name. It registers the four provided
 * tables through registerApi, in the order below, and answers the last registration's result;
 * -1 without a registration function, or when it throws. */
#define ORRINDALE_REGISTER_API_V6 "RegisterAPI_v6"
typedef int32_t (ORRINDALE_CALL *RegisterApiV6Fn)(RegisterFn registerApi);

/* ---- APIManager_v6: handed to StartComponent --------------------------------------------- */

/* The manager's operations take no pointer to the manager. Each hands out one API by name and
 * version into *api: on success (0 or more) *api points to the host's table, which stays valid
 * as long as the component may call it (until ShutdownComponent returns, or until releaseAPI for
 * an allocated one). The component sets *api to null before each call and uses whatever *api
 * holds afterwards, so a host that refuses (below 0) must leave *api as it found it. name is
 * read during the call only. */
typedef int32_t (ORRINDALE_CALL *RequestApiFn)(const char* name, int32_t version, void** api);
typedef int32_t (ORRINDALE_CALL *RequestProxyApiFn)(const char* name, int32_t version, void* proxy,
                                                    void** api);
typedef int32_t (ORRINDALE_CALL *AllocateApiFn)(const char* name, int32_t version, void** api);
typedef int32_t (ORRINDALE_CALL *ReleaseApiFn)(void** api);

typedef struct APIManager_v6 {
    /* 0 [start-up]: the named API. */
    RequestApiFn requestAPI;
    void* slot1;
    /* 2 [start-up]: one of the component's own tables asked back, with the proxy handle that
     * StartComponent received (never called with a null proxy). */
    RequestProxyApiFn requestProxyAPI;
    void* slot3;
    void* slot4;
    /* 5 [start-up]: as 0, for an API that the component owns until it releases it through 6; a
     * success is released exactly once, a refusal never. Called again at every start-up. */
    AllocateApiFn allocateAPI;
    /* 6 [shutdown]: api points to a variable of the component's holding what 5 handed out;
     * read during the call only. The result is ignored. */
    ReleaseApiFn releaseAPI;
} APIManager_v6;

/* ---- LogAPI: allocated through slot 5 ---------------------------------------------------- */

enum { kLogApiVersion = 1 };

/* Each operation takes the LogAPI pointer first. Every result is ignored. The component calls
 * the log at start-up, at mission start (a settings file or profile name it cannot use, and a
 * capture's faults met since the last message) and at shutdown, always on the thread that
 * called that slot, never during a frame or a draw. */
typedef struct LogAPI LogAPI;
typedef int32_t (ORRINDALE_CALL *LogPlainFn)(LogAPI* log);
typedef int32_t (ORRINDALE_CALL *LogTextFn)(LogAPI* log, const char* text);
typedef int32_t (ORRINDALE_CALL *LogOpenFileFn)(LogAPI* log, const char* fileName,
                                                int32_t mode);

struct LogAPI {
    LogPlainFn slot0;           /* 0 [start-up]: once, after OpenLogFile */
    void* slot1;
    void* slot2;
    void* slot3;
    LogPlainFn slot4;           /* 4 [start-up]: once, after slot 0 */
    void* slot5;
    void* slot6;
    void* slot7;
    void* slot8;
    void* slot9;
    void* slot10;
    void* slot11;
    LogTextFn setLogName;       /* 12 [start-up]: first, with the component name "Orrindale" */
    LogOpenFileFn openLogFile;  /* 13 [start-up]: "Orrindale.log", mode 1 as the host fixes it */
    void* slot14;
    /* 15, 16, 18 [start-up, mission start, shutdown]: one line of the log at that level, the
     * text whole and unprefixed (it may hold line feeds); read during the call only. */
    LogTextFn logWarning;
    LogTextFn logError;
    void* slot17;
    LogTextFn logInfo;
};

/* ---- The queries of a frame -------------------------------------------------------------- */

/* Called [frame] only, in the order the sampler needs them, none of them taking its interface.
 * A result of 0 means the outputs were written; any other result is a failure, after which
 * nothing the component sends depends on the outputs (whatever the host wrote there), with the
 * one exception of GetSurfaceMaterial, whose NONZERO result means success. Two readers look at
 * the outputs whatever the result: the diagnostics window shows the material names the buffers
 * hold, and a capture, when on, records every output as the call left it. Identifiers and the
 * position are passed by value; every pointer is the component's and is written during the call
 * only. */

enum { kMissionApiVersion = 2 };

typedef int32_t (ORRINDALE_CALL *GetPlayerFn)(ObjectId* player);
typedef int32_t (ORRINDALE_CALL *GetPauseStateFn)(int32_t* paused);

typedef struct MissionAPI {
    GetPlayerFn getPlayer;         /* 0: the player's identifier */
    void* slot1;
    void* slot2;
    void* slot3;
    void* slot4;
    void* slot5;
    void* slot6;
    void* slot7;
    void* slot8;
    /* 9: *paused (0 before the call) nonzero while the host holds the simulation paused; the
     * result is not examined, so a host that writes nothing reports "not paused". */
    GetPauseStateFn getPauseState;
} MissionAPI;

enum { kLifeformAspectApiVersion = 1 };

typedef int32_t (ORRINDALE_CALL *GetVehicleFn)(ObjectId player, ObjectId* vehicle,
                                               uint64_t* unused);

typedef struct LifeformAspectAPI {
    void* slot0;
    /* 1: the vehicle that holds the player; *unused is the host's to write and never read. */
    GetVehicleFn getVehicle;
} LifeformAspectAPI;

enum { kPlatformAspectApiVersion = 3 };

typedef int32_t (ORRINDALE_CALL *GetEngineRunningFn)(ObjectId vehicle, int32_t* running);
typedef int32_t (ORRINDALE_CALL *GetEngineRpmFn)(ObjectId vehicle, float* rpm);

typedef struct PlatformAspectAPI {
    void* slot0;
    void* slot1;
    void* slot2;
    GetEngineRunningFn getEngineRunning; /* 3: *running nonzero while the engine runs */
    void* slot4;
    void* slot5;
    void* slot6;
    void* slot7;
    GetEngineRpmFn getEngineRpm;         /* 8: engine speed, revolutions per minute */
} PlatformAspectAPI;

enum { kTransformationAspectApiVersion = 3 };

typedef int32_t (ORRINDALE_CALL *GetPositionFn)(ObjectId object, double* xyz);
typedef int32_t (ORRINDALE_CALL *GetOrientationFn)(ObjectId object, double* yawPitchRoll);
typedef int32_t (ORRINDALE_CALL *GetVelocityFn)(ObjectId object, float* xyz);

typedef struct TransformationAspectAPI {
    void* slot0;
    void* slot1;
    GetPositionFn getPosition;       /* 2: three doubles in the host's own units */
    GetOrientationFn getOrientation; /* 3: yaw, pitch, roll in degrees (vehicle, then player) */
    void* slot4;
    void* slot5;
    GetVelocityFn getVelocity;       /* 6: three floats, X Y Z in m/s */
} TransformationAspectAPI;

enum { kWorldApiVersion = 3 };

typedef int32_t (ORRINDALE_CALL *ConvertPositionFn)(Position3d position, double* metres);

typedef struct WorldAPI {
    void* slot0;
    void* slot1;
    void* slot2;
    void* slot3;
    void* slot4;
    ConvertPositionFn convertPosition; /* 5: a GetPosition result as X Y Z in metres */
} WorldAPI;

enum { kEnvironmentApiVersion = 3 };

typedef int32_t (ORRINDALE_CALL *GetSurfaceMaterialFn)(double x, double y, char* name, uint8_t* a,
                                                       uint8_t* b);

typedef struct EnvironmentAPI {
    void* slot0;
    void* slot1;
    /* 2: the ground material at (x, y), the first two GetPosition components (0, 0 after a
     * failed GetPosition). NONZERO means a zero-terminated name shorter than 260 bytes was
     * written to name, a buffer of 260 bytes directly followed by a second 260-byte buffer for
     * the right-hand material, which the host may fill too (the component never writes it, so
     * it stays empty unless the host does). No length is passed. a and b point to bytes holding
     * 20 and 22: values the host's interface fixes, passed as given and not read afterwards. */
    GetSurfaceMaterialFn getSurfaceMaterial;
} EnvironmentAPI;

/* ---- IMGuiAPI: the debug UI -------------------------------------------------------------- */

enum { kIMGuiApiVersion = 1 };

/* Called [draw] only: an immediate-mode interface, the whole window described again at every
 * OnDebugDraw. No operation takes the interface. Every result is ignored. Labels, texts and
 * formats are read during the call only. */
typedef int32_t (ORRINDALE_CALL *BeginWindowFn)(const char* title, int32_t options, int32_t* open,
                                                int32_t* result);
typedef int32_t (ORRINDALE_CALL *GuiPlainFn)(void);
typedef int32_t (ORRINDALE_CALL *AddTextFn)(const char* text);
typedef int32_t (ORRINDALE_CALL *AddColoredTextFn)(const float* rgba, const char* text);
typedef int32_t (ORRINDALE_CALL *AddToggleFn)(const char* label, int32_t* value, int32_t* word);
typedef int32_t (ORRINDALE_CALL *AddBoolValueFn)(const char* label, bool value);
typedef int32_t (ORRINDALE_CALL *AddFloatValueFn)(const char* label, float value,
                                                  const char* format);

/* The table has 197 slots of which the component calls eight; the long runs of unused slots are
 * kept as arrays named for the slots they cover, so the offsets below still prove every entry. */
typedef struct IMGuiAPI {
    void* slots0to5[6];
    /* 6: begins the window "Motion Data" that the rows up to EndWindow belong to. options is
     * always 66 (0x42), a value the host's interface fixes and whose meaning is the host's. open
     * points to the component's window flag (as in AddToggle): the host may clear it during the
     * call, and the component reads it at the next draw. *result is the host's to write and is
     * not read. The rows and EndWindow follow whatever the host answers. */
    BeginWindowFn beginWindow;
    void* slot7;
    GuiPlainFn endWindow;               /* 8: ends what 6 began; exactly once after each 6 */
    void* slots9to71[63];
    GuiPlainFn addSeparator;            /* 72: a break between groups of rows */
    void* slots73to108[36];
    /* 109: one row showing text. The row "Surface Type Right: " ends in the right-hand material
     * name, which is empty unless the host's material query fills it (EnvironmentAPI). */
    AddTextFn addText;
    void* slot110;
    AddColoredTextFn addColoredText;    /* 111: one row of text in rgba, four floats 0 to 1 */
    void* slots112to127[16];
    /* 128: first in every draw, label "Orrindale": a control that turns the window on and off.
     * value points to the component's window flag, which lives as long as the library: the host
     * writes nonzero when the user turns the window on, 0 when off. *word is 0 before the call
     * and is not read. */
    AddToggleFn addToggle;
    void* slots129to192[64];
    AddBoolValueFn addBoolValue;        /* 193: a label and a truth value (one byte) */
    void* slots194to195[2];
    /* 196: a label and a value that the host formats with the printf-style format, "%.0f" or
     * "%.2f". Some labels name a unit other than the value's ("SpeedX (m/s2)" shows a speed in
     * m/s, "AngularAcceleration... (deg/s2)" a rate in deg/s): the labels are the host's users'
     * and are passed as given. */
    AddFloatValueFn addFloatValue;
} IMGuiAPI;

/* ---- The tables the component provides -------------------------------------------------- */

/* Registered by RegisterAPI_v6 in this order: ComponentAPI, ApplicationListenerAPI,
 * DebugUIListenerAPI, MissionListenerAPI. The tables are the component's, valid as long as the
 * library is loaded. The host calls them on the host thread, one call at a time. Start-up comes
 * after SetComponentPath; frames, draws and mission starts come between StartComponent and
 * ShutdownComponent (a frame or a draw outside it calls nothing through a missing API). A start-
 * up after a shutdown starts the component again. The host may also ask these tables back
 * through requestProxyAPI; the component never calls through what it gets. */
typedef int32_t (ORRINDALE_CALL *ReturnZeroFn)(void);
typedef void (ORRINDALE_CALL *DoNothingFn)(void);
typedef int32_t (ORRINDALE_CALL *SetComponentPathFn)(const char* path);
typedef int32_t (ORRINDALE_CALL *StartComponentFn)(APIManager_v6* manager, void* proxy);
typedef int32_t (ORRINDALE_CALL *ShutdownComponentFn)(void);
typedef int32_t (ORRINDALE_CALL *QueryIntegerFn)(int32_t* value);
typedef int32_t (ORRINDALE_CALL *IdentityQueryFn)(int32_t* size, char* buffer);
typedef int32_t (ORRINDALE_CALL *OnFrameUpdateFn)(float seconds);
typedef void (ORRINDALE_CALL *OnDebugDrawFn)(void);
typedef int32_t (ORRINDALE_CALL *OnMissionStartFn)(void);

#define ORRINDALE_API_NAME_COMPONENT "ComponentAPI"
enum { kComponentApiVersion = 6 };

typedef struct ComponentAPI {
    /* 0 [host thread, before StartComponent]: the component's folder with a trailing separator,
     * in UTF-8 or in the ANSI code page (taken as UTF-8 when it is valid UTF-8); settings.json
     * and a capture's folder are found by appending their names directly. The text stays the
     * host's: it is copied during the call; null is taken as the empty text. Each call replaces
     * the last; one made after StartComponent counts from the next read of settings.json. 0. */
    SetComponentPathFn setComponentPath;
    /* 1 [host thread, after SetComponentPath; again after ShutdownComponent, or in place of it]:
     * start-up. The manager stays the host's and is called until the matching
     * ShutdownComponent returns, so it must live that long; proxy is opaque, kept and handed back
     * to requestProxyAPI. Either may be null (nothing is obtained through a null one, and the
     * component runs on without). Opens the log, reads settings.json, connects the motion
     * platform and, when the settings turn capture on, starts the capture's one writer thread; a
     * start-up without a shutdown before it first ends the last one's capture. A failure (a
     * missing API, settings it cannot use, a platform that does not connect) is logged, never
     * answered: 0, always. */
    StartComponentFn startComponent;
    /* 2 [host thread, after StartComponent, not under the loader's lock]: shutdown: ends motion
     * control, waits for the capture's writer thread to end when capture is on (so it must be
     * called where a thread may wait), logs "Component closed.", releases what was allocated
     * and forgets every API pointer. A second shutdown finds nothing to end. 0, always. */
    ShutdownComponentFn shutdownComponent;
    ReturnZeroFn returnZero;     /* 3 [any time]: does nothing; 0 */
    /* 4 [any time]: writes 0 to the host's *value during the call; a null value is left alone. 0 */
    QueryIntegerFn queryInteger;
    /* 5, 6 [any time]: the name "Orrindale" and the version "999.999.999", written during the
     * call into the host's buffer of *size bytes. A null size answers -3 and writes nothing. A
     * null buffer writes the bytes the text needs, terminator included (10, 12), to *size and
     * answers 0. Otherwise the text and its terminator are copied into buffer
     * when *size bytes hold them, else buffer[0] becomes 0 (nothing at all when *size is 0 or
     * less); *size is left as it was, and the answer is 0. */
    IdentityQueryFn getComponentName;
    IdentityQueryFn getComponentVersion;
} ComponentAPI;

#define ORRINDALE_API_NAME_APPLICATION_LISTENER "ApplicationListenerAPI"
enum { kApplicationListenerApiVersion = 1 };

typedef struct ApplicationListenerAPI {
    ReturnZeroFn returnZero; /* 0 [any time]: does nothing; 0 */
    /* 1 [host thread, once per frame, after StartComponent]: the frame time in seconds (NaN is
     * taken as 0; below 1e-6 counts as paused). Samples the player's vehicle through the frame
     * queries and, while the platform is connected, sends one telemetry record; it allocates,
     * waits and logs nothing. A failed query or send changes what is sent by a fixed rule and
     * is never answered: 0, always. */
    OnFrameUpdateFn onFrameUpdate;
} ApplicationListenerAPI;

#define ORRINDALE_API_NAME_DEBUG_UI_LISTENER "DebugUIListenerAPI"
enum { kDebugUIListenerApiVersion = 2 };

typedef struct DebugUIListenerAPI {
    /* 0 [host thread, whenever the host draws its debug UI]: draws through IMGuiAPI during this
     * call only; without an IMGuiAPI (before StartComponent, after ShutdownComponent, or not
     * granted) it draws nothing. No result. */
    OnDebugDrawFn onDebugDraw;
    DoNothingFn doNothing1; /* 1 [any time]: does nothing */
    DoNothingFn doNothing2; /* 2 [any time]: does nothing */
} DebugUIListenerAPI;

#define ORRINDALE_API_NAME_MISSION_LISTENER "MissionListenerAPI"
enum { kMissionListenerApiVersion = 2 };

typedef struct MissionListenerAPI {
    /* 0 [host thread, at each mission start, after StartComponent]: reads settings.json again
     * and, while connected, sets the application's identifier, activates the configured motion
     * profile and begins motion control. A file it cannot use is logged and leaves motion
     * control as it was; the library's answers are not looked at. 0, always. */
    OnMissionStartFn onMissionStart;
    ReturnZeroFn returnZero1; /* 1 [any time]: does nothing; 0 */
    ReturnZeroFn returnZero2; /* 2 [any time]: does nothing; 0 */
    ReturnZeroFn returnZero3; /* 3 [any time]: does nothing; 0 */
} MissionListenerAPI;

#ifdef __cplusplus
} /* extern "C" */

constexpr const char* kComponentApiName = ORRINDALE_API_NAME_COMPONENT;
constexpr const char* kApplicationListenerApiName = ORRINDALE_API_NAME_APPLICATION_LISTENER;
constexpr const char* kDebugUIListenerApiName = ORRINDALE_API_NAME_DEBUG_UI_LISTENER;
constexpr const char* kMissionListenerApiName = ORRINDALE_API_NAME_MISSION_LISTENER;
#endif

/* ---- The layout, proven ------------------------------------------------------------------ */

/* Slot N is the N-th pointer of its table. */
#define ORRINDALE_SLOT(table, field, n)                                     \
    ORRINDALE_STATIC_ASSERT(offsetof(table, field) == (n) * sizeof(void*), \
                            #table "." #field " is slot " #n)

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

ORRINDALE_STATIC_ASSERT(sizeof(ObjectId) == 16 && ORRINDALE_ALIGNOF(ObjectId) == 8,
                        "ObjectId is 16 bytes, 8-aligned");
ORRINDALE_STATIC_ASSERT(offsetof(ObjectId, b) == 8, "ObjectId's 64-bit part is at byte 8");
ORRINDALE_STATIC_ASSERT(sizeof(Position3d) == 24, "Position3d is three doubles");
ORRINDALE_STATIC_ASSERT(sizeof(RegistrationRecord) == 16 &&
                            offsetof(RegistrationRecord, version) == 8,
                        "RegistrationRecord is the table, then the version, 64 bits each");
ORRINDALE_STATIC_ASSERT(sizeof(APIManager_v6) == 7 * sizeof(void*), "APIManager_v6 has 7 slots");
ORRINDALE_STATIC_ASSERT(sizeof(IMGuiAPI) == 197 * sizeof(void*), "IMGuiAPI has 197 slots");
ORRINDALE_STATIC_ASSERT(sizeof(LogAPI) == 19 * sizeof(void*), "LogAPI has 19 slots");
ORRINDALE_STATIC_ASSERT(sizeof(bool) == 1, "AddBoolValue's truth value is one byte");

/* The helpers end with this file; ORRINDALE_CALL stays, as the boundary's convention. */
#undef ORRINDALE_STATIC_ASSERT
#undef ORRINDALE_ALIGNOF

#endif
