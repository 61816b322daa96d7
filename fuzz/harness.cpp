// The scripted host behind both fuzz targets. One of each host table, with static storage: the
// component may keep a pointer to a table after the host has taken the API away, so every
// operation first asks whether its API is handed out at this moment.
#include "harness.h"

#include <json/json.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "checking_motion/checking_motion.h"
#include "component/component.h"
#include "motion/motion_api.h"
#include "platform/platform.h"
#include "plugin/component_path.h"
#include "plugin/entry.h"
#include "plugin/host_api.h"
#include "plugin/registry.h"
#include "settings/settings.h"
#include "telemetry/sample.h"
#include "ui/window.h"

namespace fuzzing {
namespace {

// With -close_fd_mask=2 libFuzzer discards the program's standard error but keeps the
// sanitizer's report stream, so a breach is told there.
[[noreturn]] void Breach(const char* what) {
    char line[256];
    std::snprintf(line, sizeof line, "fuzz host: %s", what);
    __sanitizer_report_error_summary(line);
    std::abort();
}

void Check(bool condition, const char* what) {
    if (!condition) Breach(what);
}

// A text handed to the host: not null, and terminated (strlen reads it under AddressSanitizer).
void CheckText(const char* text, const char* what) {
    Check(text != nullptr, what);
    (void)std::strlen(text);
}

enum class Phase { Idle, StartUp, Shutdown, MissionStart, Frame, Draw, Other };

enum Api {
    kTransformation,
    kPlatform,
    kMission,
    kLifeform,
    kLog,
    kGui,
    kWorld,
    kEnvironment,
    kComponentBack,
    kApplicationBack,
    kMissionBack,
    kDebugBack,
    kApiCount
};

enum class Route { Request, Allocate, Proxy };

struct HostTables {
    LogAPI log{};
    MissionAPI mission{};
    LifeformAspectAPI lifeform{};
    PlatformAspectAPI platform{};
    TransformationAspectAPI transformation{};
    WorldAPI world{};
    EnvironmentAPI environment{};
    IMGuiAPI gui{};
    // The component's own tables as the host hands them back through the proxy. Nothing may
    // call through them, so their slots stay null: a call would fault at once.
    ComponentAPI componentBack{};
    ApplicationListenerAPI applicationBack{};
    MissionListenerAPI missionBack{};
    DebugUIListenerAPI debugBack{};
};

HostTables& Tables() {
    static HostTables tables;
    return tables;
}

struct Grant {
    const char* name;
    int32_t version;
    Route route;
    void* (*table)();
};

// What this host offers, by name and version.
const Grant kGrants[kApiCount] = {
    {"TransformationAspectAPI", 3, Route::Request, [] { return static_cast<void*>(&Tables().transformation); }},
    {"PlatformAspectAPI", 3, Route::Request, [] { return static_cast<void*>(&Tables().platform); }},
    {"MissionAPI", 2, Route::Request, [] { return static_cast<void*>(&Tables().mission); }},
    {"LifeformAspectAPI", 1, Route::Request, [] { return static_cast<void*>(&Tables().lifeform); }},
    {"LogAPI", 1, Route::Allocate, [] { return static_cast<void*>(&Tables().log); }},
    {"IMGuiAPI", 1, Route::Request, [] { return static_cast<void*>(&Tables().gui); }},
    {"WorldAPI", 3, Route::Request, [] { return static_cast<void*>(&Tables().world); }},
    {"EnvironmentAPI", 3, Route::Request, [] { return static_cast<void*>(&Tables().environment); }},
    {"ComponentAPI", 6, Route::Proxy, [] { return static_cast<void*>(&Tables().componentBack); }},
    {"ApplicationListenerAPI", 1, Route::Proxy, [] { return static_cast<void*>(&Tables().applicationBack); }},
    {"MissionListenerAPI", 2, Route::Proxy, [] { return static_cast<void*>(&Tables().missionBack); }},
    {"DebugUIListenerAPI", 2, Route::Proxy, [] { return static_cast<void*>(&Tables().debugBack); }},
};

struct HostState {
    Phase phase = Phase::Idle;
    bool handedOut[kApiCount] = {};
    std::vector<void*> outstanding;  // given by AllocateAPI, not yet released
    bool inWindow = false;
    int frame = 0;  // frames of this input, for the plain drive
    int proxyToken = 0;
    void* proxy = nullptr;  // as given to the last start-up
};

HostState& Host() {
    static HostState state;
    return state;
}

struct ComponentTables {
    const ComponentAPI* component = nullptr;
    const ApplicationListenerAPI* application = nullptr;
    const DebugUIListenerAPI* debugUi = nullptr;
    const MissionListenerAPI* mission = nullptr;
};

ComponentTables& Component() {
    static ComponentTables tables;
    return tables;
}

const CheckingMotionStats* gStats = nullptr;

// ---- Answers: from the script while it lasts, else those of a plain drive -------------------

FuzzedDataProvider* Script() {
    FuzzedDataProvider* script = Harness::Instance().script;
    return script != nullptr && script->remaining_bytes() > 0 ? script : nullptr;
}

int32_t Result(int32_t plain) {
    FuzzedDataProvider* s = Script();
    if (s == nullptr) return plain;
    switch (s->ConsumeIntegralInRange<int>(0, 7)) {
        case 4: return 1;
        case 5: return -1;
        case 6: return std::numeric_limits<int32_t>::min();
        case 7: return s->ConsumeIntegral<int32_t>();
        default: return plain;
    }
}

int32_t Integer(int32_t plain) {
    FuzzedDataProvider* s = Script();
    if (s == nullptr) return plain;
    switch (s->ConsumeIntegralInRange<int>(0, 5)) {
        case 3: return 0;
        case 4: return 1;
        case 5: return s->ConsumeIntegral<int32_t>();
        default: return plain;
    }
}

// Whether a failing query writes its outputs all the same.
bool WritesOnFailure() {
    FuzzedDataProvider* s = Script();
    return s != nullptr && s->ConsumeBool();
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const double kSpecialReals[] = {
    0.0, -0.0, 1.0, -1.0, kNaN, -kNaN, kInf, -kInf,
    std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
    std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
    1e300, -1e300, 3.4028234663852886e38, -3.4028234663852886e38, 1e39, -1e39,
    2147483648.0, -2147483649.0, 9.2233720368547758e18, -9.2233720368547758e18,
    1.8446744073709552e19, 4294967296.0, 1e-6, 360.0, -720.0, 1e15,
};

double Real(double plain) {
    FuzzedDataProvider* s = Script();
    if (s == nullptr) return plain;
    const auto pick = s->ConsumeIntegral<uint8_t>();
    if (pick < std::size(kSpecialReals)) return kSpecialReals[pick];
    if (pick >= 192) return s->ConsumeFloatingPoint<double>();
    return plain;
}

// Narrowing to float is defined for every double: beyond the range it gives an infinity.
float Single(float plain) { return static_cast<float>(Real(static_cast<double>(plain))); }

ObjectId Id(ObjectId plain) {
    FuzzedDataProvider* s = Script();
    if (s == nullptr || s->ConsumeBool()) return plain;
    return ObjectId{s->ConsumeIntegral<int32_t>(), s->ConsumeIntegral<int64_t>()};
}

const char* const kMaterials[] = {
    "zorva_Unknown", "zorva_Concrete", "zorva_Asphalt", "zorva_Cement", "zorva_Sandstone",
    "zorva_Limestone", "zorva_Gravel", "zorva_Grass", "zorva_VegetationGeneric", "zorva_Soil",
    "zorva_Mud", "zorva_Clay", "", "zorva_gravel", "zorva_Gravel ",
};

// Writes a material name as this host would: a known name with its terminator, or up to 520
// bytes of anything, terminated or not, so that it runs into the right-side name that follows.
void WriteMaterial(char* name) {
    FuzzedDataProvider* s = Script();
    if (s == nullptr) {
        std::memcpy(name, "zorva_Gravel", sizeof "zorva_Gravel");
        return;
    }
    const auto pick = s->ConsumeIntegralInRange<std::size_t>(0, std::size(kMaterials));
    if (pick < std::size(kMaterials)) {
        std::memcpy(name, kMaterials[pick], std::strlen(kMaterials[pick]) + 1);
        return;
    }
    const auto length = s->ConsumeIntegralInRange<std::size_t>(0, 520);
    const std::vector<char> bytes = s->ConsumeBytes<char>(length);
    if (!bytes.empty()) std::memcpy(name, bytes.data(), bytes.size());
    if (bytes.size() < 520 && s->ConsumeBool()) name[bytes.size()] = 0;
}

// ---- The manager ----------------------------------------------------------------------------

int Find(const char* name) {
    for (int i = 0; i < kApiCount; ++i) {
        if (std::strcmp(kGrants[i].name, name) == 0) return i;
    }
    return -1;
}

enum class Answer { Grant, Refuse, RefuseButWrite, SucceedEmpty };

Answer GrantAnswer() {
    FuzzedDataProvider* s = Script();
    if (s == nullptr) return Answer::Grant;
    switch (s->ConsumeIntegralInRange<int>(0, 7)) {
        case 4: case 5: return Answer::Refuse;
        case 6: return Answer::RefuseButWrite;
        case 7: return Answer::SucceedEmpty;
        default: return Answer::Grant;
    }
}

int32_t Give(Route route, const char* name, int32_t version, void** api) {
    HostState& host = Host();
    Check(host.phase == Phase::StartUp, "the manager is asked for an API outside start-up");
    CheckText(name, "an API is requested without a name");
    Check(api != nullptr, "an API is requested without a pointer to fill");
    Check(*api == nullptr, "the API pointer is not cleared before it is requested");
    const int i = Find(name);
    Check(i >= 0, "an API that the host does not offer is requested");
    Check(version == kGrants[i].version, "an API is requested in a version the host does not offer");
    Check(route == kGrants[i].route, "an API is requested through the wrong manager operation");
    int32_t result = 0;
    switch (GrantAnswer()) {
        case Answer::Grant:
            *api = kGrants[i].table();
            break;
        case Answer::Refuse:
            result = -1;
            break;
        case Answer::RefuseButWrite:
            *api = kGrants[i].table();
            result = std::min(-1, Result(-1));
            break;
        case Answer::SucceedEmpty:
            result = std::max(0, Result(0));
            break;
    }
    if (*api != nullptr) host.handedOut[i] = true;
    if (route == Route::Allocate && result >= 0) host.outstanding.push_back(*api);
    return result;
}

int32_t RequestApi(const char* name, int32_t version, void** api) {
    return Give(Route::Request, name, version, api);
}

int32_t RequestProxyApi(const char* name, int32_t version, void* proxy, void** api) {
    Check(proxy != nullptr && proxy == Host().proxy,
          "RequestProxyAPI without the proxy handle that start-up was given");
    return Give(Route::Proxy, name, version, api);
}

int32_t AllocateApi(const char* name, int32_t version, void** api) {
    return Give(Route::Allocate, name, version, api);
}

int32_t ReleaseApi(void** api) {
    HostState& host = Host();
    Check(host.phase == Phase::Shutdown, "ReleaseAPI outside shutdown");
    Check(api != nullptr, "ReleaseAPI without a pointer");
    auto found = std::find(host.outstanding.begin(), host.outstanding.end(), *api);
    Check(found != host.outstanding.end(),
          "ReleaseAPI with what AllocateAPI did not give, or gave and was released already");
    host.outstanding.erase(found);
    return Result(0);
}

APIManager_v6& Manager() {
    static APIManager_v6 manager{RequestApi, nullptr, RequestProxyApi, nullptr, nullptr, AllocateApi,
                                 ReleaseApi};
    return manager;
}

// ---- The host APIs --------------------------------------------------------------------------

void Use(Api api) {
    Check(Host().handedOut[api], "a call through a host API that the host did not hand out");
}

void Query(Api api) {
    Use(api);
    Check(Host().phase == Phase::Frame, "the host is queried outside a frame");
}

void Log(const char* text) {
    Use(kLog);
    const Phase phase = Host().phase;
    Check(phase == Phase::StartUp || phase == Phase::Shutdown || phase == Phase::MissionStart,
          "a log call outside start-up, shutdown and mission start");
    CheckText(text, "a log text that is null");
}

void Gui() {
    Use(kGui);
    Check(Host().phase == Phase::Draw, "a drawing call outside a draw");
}

void Row() {
    Gui();
    Check(Host().inWindow, "a row outside BeginWindow and EndWindow");
}

// Answers a query: the result, and the outputs written on success (and, if the script says
// so, on failure too).
template <typename Write>
int32_t Reply(bool success, int32_t result, Write write) {
    if (success || WritesOnFailure()) write();
    return result;
}

// The plain drive: a vehicle that turns slowly, so that rates and accelerations are not zero.
double PlainAngle(double base) { return base + 0.25 * Host().frame; }

void FillHostTables() {
    HostTables& t = Tables();
    t.log.slot0 = [](LogAPI*) -> int32_t { Log(""); return Result(0); };
    t.log.slot4 = [](LogAPI*) -> int32_t { Log(""); return Result(0); };
    t.log.setLogName = [](LogAPI*, const char* text) -> int32_t { Log(text); return Result(0); };
    t.log.openLogFile = [](LogAPI*, const char* text, int32_t) -> int32_t { Log(text); return Result(0); };
    t.log.logWarning = [](LogAPI*, const char* text) -> int32_t { Log(text); return Result(0); };
    t.log.logError = [](LogAPI*, const char* text) -> int32_t { Log(text); return Result(0); };
    t.log.logInfo = [](LogAPI*, const char* text) -> int32_t { Log(text); return Result(0); };

    t.mission.getPauseState = [](int32_t* paused) -> int32_t {
        Query(kMission);
        Check(paused != nullptr, "GetPauseState without a pointer");
        *paused = Integer(0);
        return Result(0);
    };
    t.mission.getPlayer = [](ObjectId* player) -> int32_t {
        Query(kMission);
        Check(player != nullptr, "GetPlayer without a pointer");
        const int32_t result = Result(0);
        return Reply(result == 0, result, [=] { *player = Id(ObjectId{1, 101}); });
    };
    t.lifeform.getVehicle = [](ObjectId, ObjectId* vehicle, uint64_t* unused) -> int32_t {
        Query(kLifeform);
        Check(vehicle != nullptr && unused != nullptr, "GetVehicle without its pointers");
        const int32_t result = Result(0);
        return Reply(result == 0, result, [=] {
            *vehicle = Id(ObjectId{2, 202});
            *unused = static_cast<uint64_t>(Integer(0));
        });
    };
    t.platform.getEngineRunning = [](ObjectId, int32_t* running) -> int32_t {
        Query(kPlatform);
        Check(running != nullptr, "GetEngineRunning without a pointer");
        const int32_t result = Result(0);
        return Reply(result == 0, result, [=] { *running = Integer(1); });
    };
    t.platform.getEngineRpm = [](ObjectId, float* rpm) -> int32_t {
        Query(kPlatform);
        Check(rpm != nullptr, "GetEngineRpm without a pointer");
        const int32_t result = Result(0);
        return Reply(result == 0, result, [=] { *rpm = Single(2400.5f); });
    };
    t.transformation.getVelocity = [](ObjectId, float* xyz) -> int32_t {
        Query(kTransformation);
        Check(xyz != nullptr, "GetVelocity without a pointer");
        const int32_t result = Result(0);
        return Reply(result == 0, result, [=] {
            const float plain[3] = {10.0f + 0.1f * static_cast<float>(Host().frame), 0.5f, -2.0f};
            for (int i = 0; i < 3; ++i) xyz[i] = Single(plain[i]);
        });
    };
    t.transformation.getOrientation = [](ObjectId, double* ypr) -> int32_t {
        Query(kTransformation);
        Check(ypr != nullptr, "GetOrientation without a pointer");
        const int32_t result = Result(0);
        return Reply(result == 0, result, [=] {
            const double plain[3] = {PlainAngle(27.0), 1.5, -0.5};
            for (int i = 0; i < 3; ++i) ypr[i] = Real(plain[i]);
        });
    };
    t.transformation.getPosition = [](ObjectId, double* xyz) -> int32_t {
        Query(kTransformation);
        Check(xyz != nullptr, "GetPosition without a pointer");
        const int32_t result = Result(0);
        return Reply(result == 0, result, [=] {
            const double plain[3] = {1000.0 + Host().frame, 2000.0, 15.0};
            for (int i = 0; i < 3; ++i) xyz[i] = Real(plain[i]);
        });
    };
    t.world.convertPosition = [](Position3d position, double* metres) -> int32_t {
        Query(kWorld);
        Check(metres != nullptr, "ConvertPosition without a pointer");
        const int32_t result = Result(0);
        return Reply(result == 0, result, [=] {
            const double plain[3] = {position.x / 100.0, position.y / 100.0, position.z};
            for (int i = 0; i < 3; ++i) metres[i] = Real(plain[i]);
        });
    };
    t.environment.getSurfaceMaterial = [](double, double, char* name, uint8_t* a, uint8_t* b) -> int32_t {
        Query(kEnvironment);
        Check(name != nullptr && a != nullptr && b != nullptr, "GetSurfaceMaterial without its pointers");
        Check(*a == 20 && *b == 22, "GetSurfaceMaterial's two bytes do not hold 20 and 22");
        const int32_t result = Result(1);
        return Reply(result != 0, result, [=] { WriteMaterial(name); });
    };

    t.gui.addToggle = [](const char* label, int32_t* value, int32_t* word) -> int32_t {
        Gui();
        Check(!Host().inWindow, "AddToggle inside the window");
        CheckText(label, "AddToggle without a label");
        Check(value != nullptr && word != nullptr, "AddToggle without its pointers");
        Check(*word == 0, "AddToggle's word is not 0");
        FuzzedDataProvider* s = Script();
        if (s == nullptr) {
            *value = 1;
        } else {
            switch (s->ConsumeIntegralInRange<int>(0, 3)) {
                case 1: *value = 0; break;
                case 2: *value = 1; break;
                case 3: *value = s->ConsumeIntegral<int32_t>(); break;
                default: break;
            }
        }
        return Result(0);
    };
    t.gui.beginWindow = [](const char* title, int32_t, int32_t* open, int32_t* result) -> int32_t {
        Gui();
        Check(!Host().inWindow, "BeginWindow before the EndWindow of the window before");
        CheckText(title, "BeginWindow without a title");
        Check(open != nullptr && result != nullptr, "BeginWindow without its pointers");
        Host().inWindow = true;
        FuzzedDataProvider* s = Script();
        if (s != nullptr && s->ConsumeBool()) *open = 0;  // the user closed it
        *result = Integer(1);
        return Result(1);
    };
    t.gui.endWindow = []() -> int32_t {
        Gui();
        Check(Host().inWindow, "EndWindow without BeginWindow");
        Host().inWindow = false;
        return Result(0);
    };
    t.gui.addSeparator = []() -> int32_t { Row(); return Result(0); };
    t.gui.addText = [](const char* text) -> int32_t {
        Row();
        CheckText(text, "AddText without a text");
        return Result(0);
    };
    t.gui.addColoredText = [](const float* rgba, const char* text) -> int32_t {
        Row();
        Check(rgba != nullptr, "AddColoredText without a colour");
        for (int i = 0; i < 4; ++i) (void)rgba[i];
        CheckText(text, "AddColoredText without a text");
        return Result(0);
    };
    t.gui.addBoolValue = [](const char* label, bool) -> int32_t {
        Row();
        CheckText(label, "AddBoolValue without a label");
        return Result(0);
    };
    t.gui.addFloatValue = [](const char* label, float, const char* format) -> int32_t {
        Row();
        CheckText(label, "AddFloatValue without a label");
        // The host hands the format to printf with one float: anything else is a hazard there.
        Check(format != nullptr && (std::strcmp(format, "%.0f") == 0 || std::strcmp(format, "%.2f") == 0),
              "AddFloatValue with a format other than %.0f and %.2f");
        return Result(0);
    };
}

int32_t Register(const char* name, RegistrationRecord* record) {
    CheckText(name, "a registration without a name");
    Check(record != nullptr, "a registration without a record");
    const void* table = reinterpret_cast<const void*>(static_cast<uintptr_t>(record->table));
    ComponentTables& c = Component();
    if (std::strcmp(name, kComponentApiName) == 0) c.component = static_cast<const ComponentAPI*>(table);
    if (std::strcmp(name, kApplicationListenerApiName) == 0) {
        c.application = static_cast<const ApplicationListenerAPI*>(table);
    }
    if (std::strcmp(name, kDebugUIListenerApiName) == 0) c.debugUi = static_cast<const DebugUIListenerAPI*>(table);
    if (std::strcmp(name, kMissionListenerApiName) == 0) c.mission = static_cast<const MissionListenerAPI*>(table);
    return 0;
}

std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

bool Connected() { return orrindale::GetPlatformSettings().connected; }

// The library holds an instance exactly while the component counts as connected: no link is
// leaked and none is used after it was destroyed.
void CheckLink() {
    Check((gStats->live != 0) == Connected(),
          "the motion library's instance is not live exactly while the platform is connected");
}

struct Call {
    explicit Call(Phase phase) { Host().phase = phase; }
    ~Call() { Host().phase = Phase::Idle; }
};

std::string& FolderToRemove() {
    static std::string folder;
    return folder;
}

void RemoveFolder() {
    const std::string& folder = FolderToRemove();
    if (folder.empty()) return;
    std::remove((folder + "settings.json").c_str());
    rmdir(folder.c_str());
}

}  // namespace

Harness& Harness::Instance() {
    static Harness harness;
    return harness;
}

Harness::Harness() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/orrindale-fuzz-XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr, "no scratch folder");
    folder_ = pattern + "/";
    FolderToRemove() = folder_;
    std::atexit(RemoveFolder);

    // The component finds the checking library through the registry; holding it loaded here
    // keeps one copy, and its counts, for the whole run.
    const std::string library = std::string(ORRINDALE_CHECKING_MOTION_DIR) + "/" TILTRUNE_MI_FILE_NAME;
    platform::SetRegistryString(TILTRUNE_REGISTRY_KEY, TILTRUNE_REGISTRY_VALUE,
                                Utf16(ORRINDALE_CHECKING_MOTION_DIR).c_str());
    platform::ModuleHandle module = platform::LoadModule(Utf16(library).c_str());
    Check(module != nullptr, "the checking motion library does not load");
    auto stats = reinterpret_cast<CheckingMotionStatsFn>(platform::FindSymbol(module, CHECKING_MOTION_STATS));
    Check(stats != nullptr, "the checking motion library has no " CHECKING_MOTION_STATS);
    gStats = stats();

    FillHostTables();
    Check(RegisterAPI_v6(Register) == 0, "RegisterAPI_v6 fails");
    const ComponentTables& c = Component();
    Check(c.component && c.application && c.debugUi && c.mission, "a table was not registered");
}

void Harness::WriteSettings(const uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen((folder_ + "settings.json").c_str(), "wb");
    Check(file != nullptr, "settings.json cannot be written");
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

void Harness::RemoveSettings() { std::remove((folder_ + "settings.json").c_str()); }

void Harness::SetComponentPath(const char* path) {
    Call call(Phase::Other);
    Check(Component().component->setComponentPath(path) == 0, "SetComponentPath does not answer 0");
}

void Harness::StartUp(bool nullManager, bool nullProxy) {
    HostState& host = Host();
    // The registry asks anew for every API (and clears each pointer first) unless the manager is
    // null, in which case it keeps the pointers it had.
    if (!nullManager) std::fill(std::begin(host.handedOut), std::end(host.handedOut), false);
    host.proxy = nullProxy ? nullptr : &host.proxyToken;
    {
        Call call(Phase::StartUp);
        Check(Component().component->startComponent(nullManager ? nullptr : &Manager(), host.proxy) == 0,
              "StartComponent does not answer 0");
    }
    CheckLink();
}

void Harness::Shutdown() {
    {
        Call call(Phase::Shutdown);
        Check(Component().component->shutdownComponent() == 0, "ShutdownComponent does not answer 0");
    }
    HostState& host = Host();
    std::fill(std::begin(host.handedOut), std::end(host.handedOut), false);
    Check(!Connected(), "the platform is still connected after shutdown");
    CheckLink();
}

void Harness::MissionStart() {
    {
        Call call(Phase::MissionStart);
        Check(Component().mission->onMissionStart() == 0, "OnMissionStart does not answer 0");
    }
    CheckLink();
}

void Harness::Frame(float seconds) {
    const uint64_t before = gStats->records;
    {
        Call call(Phase::Frame);
        Check(Component().application->onFrameUpdate(seconds) == 0, "OnFrameUpdate does not answer 0");
    }
    ++Host().frame;
    Check(gStats->records - before == (Connected() ? 1u : 0u),
          "a frame did not send exactly one record while connected, or none while not");
    CheckLink();
}

void Harness::Draw() {
    {
        Call call(Phase::Draw);
        Host().inWindow = false;
        Component().debugUi->onDebugDraw();
    }
    Check(!Host().inWindow, "the draw returned with a window begun and not ended");
}

void Harness::Identity(bool version, bool nullSize, bool nullBuffer, int32_t size) {
    Call call(Phase::Other);
    const IdentityQueryFn query =
        version ? Component().component->getComponentVersion : Component().component->getComponentName;
    // Exactly size bytes, so that AddressSanitizer sees a write past them.
    std::vector<char> storage(static_cast<std::size_t>(std::max(size, 0)));
    char* buffer = nullBuffer ? nullptr : storage.data();
    int32_t given = size;
    const int32_t result = query(nullSize ? nullptr : &given, buffer);
    if (nullSize) {
        Check(result == -3, "an identity query with a null size does not answer -3");
        return;
    }
    Check(result == 0, "an identity query does not answer 0");
    if (buffer != nullptr && size > 0) {
        Check(std::memchr(buffer, 0, static_cast<std::size_t>(size)) != nullptr,
              "an identity query leaves the buffer without a terminator");
    }
}

void Harness::IdleSlots() {
    Call call(Phase::Other);
    const ComponentTables& c = Component();
    int32_t value = -1;
    Check(c.component->returnZero() == 0 && c.component->queryInteger(&value) == 0 && value == 0,
          "ReturnZero or QueryInteger of the component table");
    Check(c.application->returnZero() == 0, "ReturnZero of the application listener");
    c.debugUi->doNothing1();
    c.debugUi->doNothing2();
    Check(c.mission->returnZero1() == 0 && c.mission->returnZero2() == 0 && c.mission->returnZero3() == 0,
          "ReturnZero of the mission listener");
}

void Harness::EndInput() {
    FuzzedDataProvider* saved = script;
    script = nullptr;  // the closing shutdown gets plain answers
    Shutdown();
    script = saved;

    // Back to the state at load. Dummy mode and the window flag are never reset by the product,
    // so a fuzz input would otherwise inherit them from every input before it.
    orrindale::DummyMode() = 0;
    orrindale::WindowOpen() = 0;
    orrindale::MotionSample initial{};
    initial.paused = 1;
    orrindale::GetMotionSample() = initial;
    orrindale::GetPlatformSettings() = orrindale::PlatformSettings{};
    orrindale::SettingsDocument() = Json::Value();
    orrindale::ComponentPath().clear();
    orrindale::Pellix::Instance().ReleaseAll();

    HostState& host = Host();
    host.outstanding.clear();
    host.frame = 0;
    host.inWindow = false;
}

}  // namespace fuzzing
