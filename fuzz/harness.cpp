// The scripted host behind both fuzz targets. One of each host table, with static storage: the
// component may keep a pointer to a table after the host has taken the API away, so every
// operation first asks whether its API is handed out at this moment.
#include "harness.h"
#include "host.h"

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
#include "plugin/entry.h"
#include "plugin/host_api.h"
#include "settings/settings.h"
#include "support/host_api_list.h"
#include "support/loaded_library.h"

namespace fuzzing {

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

HostTables& Tables() {
    static HostTables tables;
    return tables;
}

// Each API's table in this host, in the order of the shared list.
void* (*const kTables[kApiCount])() = {
    [] { return static_cast<void*>(&Tables().transformation); },
    [] { return static_cast<void*>(&Tables().platform); },
    [] { return static_cast<void*>(&Tables().mission); },
    [] { return static_cast<void*>(&Tables().lifeform); },
    [] { return static_cast<void*>(&Tables().log); },
    [] { return static_cast<void*>(&Tables().gui); },
    [] { return static_cast<void*>(&Tables().world); },
    [] { return static_cast<void*>(&Tables().environment); },
    [] { return static_cast<void*>(&Tables().componentBack); },
    [] { return static_cast<void*>(&Tables().applicationBack); },
    [] { return static_cast<void*>(&Tables().missionBack); },
    [] { return static_cast<void*>(&Tables().debugBack); },
};
// What this host offers, by name and version.
constexpr const fake::HostApi (&kGrants)[fake::kHostApiCount] = fake::kHostApis;

HostState& Host() {
    static HostState state;
    return state;
}

namespace {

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

}  // namespace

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

namespace {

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
            *api = kTables[i]();
            break;
        case Answer::Refuse:
            result = -1;
            break;
        case Answer::RefuseButWrite:
            *api = kTables[i]();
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

}  // namespace

// ---- The host APIs --------------------------------------------------------------------------

void Use(Api api) {
    Check(Host().handedOut[api], "a call through a host API that the host did not hand out");
}

void Query(Api api) {
    Use(api);
    Check(Host().phase == Phase::Frame, "the host is queried outside a frame");
}

void Log(const char* text) {
    Use(fake::kLog);
    const Phase phase = Host().phase;
    Check(phase == Phase::StartUp || phase == Phase::Shutdown || phase == Phase::MissionStart,
          "a log call outside start-up, shutdown and mission start");
    CheckText(text, "a log text that is null");
}

void Gui() {
    Use(fake::kGui);
    Check(Host().phase == Phase::Draw, "a drawing call outside a draw");
}

void Row() {
    Gui();
    Check(Host().inWindow, "a row outside BeginWindow and EndWindow");
}

double PlainAngle(double base) { return base + 0.25 * Host().frame; }

namespace {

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
    static const fake::LoadedLibrary checking(library);
    Check(checking.Loaded(), "the checking motion library does not load");
    auto stats = reinterpret_cast<CheckingMotionStatsFn>(checking.Symbol(CHECKING_MOTION_STATS));
    Check(stats != nullptr, "the checking motion library has no " CHECKING_MOTION_STATS);
    gStats = stats();

    FillHostTables();
    Check(RegisterAPI_v6(Register) == 0, "RegisterAPI_v6 fails");
    const ComponentTables& c = Component();
    Check(c.component && c.application && c.debugUi && c.mission, "a table was not registered");
}

// A settings file never turns capture on: a fuzzed "capture" could name any folder of the machine
// to write in. Every "capture" and every \u escape (which could spell it) is broken before the
// file is written; the capture's settings are covered by the unit tests.
void Harness::WriteSettings(const uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = text.find("capture"); at != std::string::npos; at = text.find("capture", at)) {
        text[at] = 'k';
    }
    for (std::size_t at = text.find("\\u"); at != std::string::npos; at = text.find("\\u", at)) {
        text[at + 1] = 'v';
    }
    std::FILE* file = std::fopen((folder_ + "settings.json").c_str(), "wb");
    Check(file != nullptr, "settings.json cannot be written");
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file);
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

    // Back to the state at load: the product never resets dummy mode or the window flag, so a
    // fuzz input would otherwise inherit them from every input before it.
    orrindale::ReturnToStateAtLoad();

    HostState& host = Host();
    host.outstanding.clear();
    host.frame = 0;
    host.inWindow = false;
}

}  // namespace fuzzing
