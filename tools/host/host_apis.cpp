// The host's tables as the simulator serves them to the plug-in, each call checked against what
// the host allows and answered from the frame being played.
//
// Index of this file:
// - Served tables: kServed (every API by name, its version and how it is had), Names, the
//   tables filled at construction, and what a slot the host does not serve reports.
// - APIManager_v6: RequestApi, RequestProxyApi, AllocateApi, ReleaseApi.
// - LogAPI: the log instances, their name and file, and their messages.
// - The frame's queries: pause state, player, vehicle, engine, position, orientation, velocity,
//   position conversion and surface material, each answered from the frame.

#include "tools/host/host_apis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "tools/host/gui.h"
#include "tools/host/host_log.h"
#include "tools/host/os.h"
#include "tools/host/plugin.h"
#include "tools/host/unused_slots.h"

namespace host {
namespace {

// FillUnusedSlots takes the address of such a name as a template argument, which a string literal
// could not be; hence a named constant for each table.
const char* const kManagerName = "APIManager_v6";
const char* const kLogName = "LogAPI";
const char* const kMissionName = "MissionAPI";
const char* const kLifeformName = "LifeformAspectAPI";
const char* const kPlatformName = "PlatformAspectAPI";
const char* const kTransformationName = "TransformationAspectAPI";
const char* const kWorldName = "WorldAPI";
const char* const kEnvironmentName = "EnvironmentAPI";
const char* const kIMGuiName = "IMGuiAPI";

// Which of the frame's two objects an identifier names.
constexpr int kPlayerKind = 1;
// Object answers 0 for an identifier that is neither, so no kind may be 0.
constexpr int kVehicleKind = 2;
constexpr uint8_t kSurfaceByteA = 20;
constexpr uint8_t kSurfaceByteB = 22;

// The plug-in calls plain functions without an object argument; they reach the living HostApis
// through this pointer.
HostApis* gCurrent = nullptr;

std::string Text(const char* text) { return text != nullptr ? text : "(null)"; }

bool Same(const ObjectId& id, int32_t a, int64_t b) { return id.a == a && id.b == b; }

// The plug-in hands back what the host answered: a NaN it was given counts as the same value.
bool Same(double given, double answered) {
    // A NaN is unequal to itself, so without the second test a plug-in that hands an answered NaN
    // straight back would be reported.
    return given == answered || (std::isnan(given) && std::isnan(answered));
}

}  // namespace

// ---- Served tables ---------------------------------------------------------------------------

struct HostApis::LogInstance {
    // The address of this table is what the plug-in holds and what FindLog and ReleaseApi compare,
    // so an instance must stay where it was made.
    LogAPI table;
    std::string name = "component";
    bool released = false;
};

// Every API the host hands out by name, the version it has, how it is had and where its table
// is (none for an API allocated anew at each request).
const HostApis::Served HostApis::kServed[] = {
    {kTransformationName, 3, Grant::Request, [](HostApis& h) -> void* { return &h.transformation_; }},
    {kPlatformName, 3, Grant::Request, [](HostApis& h) -> void* { return &h.platform_; }},
    {kMissionName, 2, Grant::Request, [](HostApis& h) -> void* { return &h.mission_; }},
    {kLifeformName, 1, Grant::Request, [](HostApis& h) -> void* { return &h.lifeform_; }},
    {kLogName, 1, Grant::Allocate, nullptr},
    {kIMGuiName, 1, Grant::Request, [](HostApis& h) -> void* { return h.gui_.Api(); }},
    {kWorldName, 3, Grant::Request, [](HostApis& h) -> void* { return &h.world_; }},
    {kEnvironmentName, 3, Grant::Request, [](HostApis& h) -> void* { return &h.environment_; }},
};

// The host's own APIs and the tables the plug-in can register, in one sorted list; ServedApiName
// checks a --deny name against it.
std::vector<std::string> HostApis::Names() {
    std::vector<std::string> names;
    for (const Served& s : kServed) names.emplace_back(s.name);
    for (const std::string& name : Plugin::TableNames()) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

// Gives the name back unchanged when it matches exactly, capitals included; otherwise throws with
// the whole list, so that a mistyped --deny ends in an error and does not quietly deny nothing.
std::string ServedApiName(const std::string& name) {
    const std::vector<std::string> names = HostApis::Names();
    if (std::find(names.begin(), names.end(), name) != names.end()) return name;
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    throw std::invalid_argument("--deny: the host has no API named '" + name + "'; the names are " + list);
}

// The catalogue and gCurrent both hold addresses into this object, so it has to stay in place
// while the plug-in may call. Each table is filled with reporting slots first and the served
// functions are set over them; in the other order the fill would cover the served ones.
HostApis::HostApis(HostLog& log, HostGui& gui, const Plugin& plugin, std::set<std::string> denied,
                   bool ansi)
    : log_(log),
      ansi_(ansi),
      gui_(gui),
      plugin_(plugin),
      denied_(std::move(denied)) {
    for (const Served& s : kServed) {
        // An API that is allocated has no shared table, so its entry holds null and AllocateApi
        // makes a table at each call.
        catalogue_.push_back({s.name, s.version, s.grant, s.table != nullptr ? s.table(*this) : nullptr});
    }
    gCurrent = this;
    SetUnusedSlotReport(UnusedSlotCalled);
    FillUnusedSlots<&kManagerName>(manager_);
    manager_.requestAPI = RequestApi;
    manager_.requestProxyAPI = RequestProxyApi;
    manager_.allocateAPI = AllocateApi;
    manager_.releaseAPI = ReleaseApi;
    FillUnusedSlots<&kMissionName>(mission_);
    mission_.getPlayer = GetPlayer;
    mission_.getPauseState = GetPauseState;
    FillUnusedSlots<&kLifeformName>(lifeform_);
    lifeform_.getVehicle = GetVehicle;
    FillUnusedSlots<&kPlatformName>(platform_);
    platform_.getEngineRunning = GetEngineRunning;
    platform_.getEngineRpm = GetEngineRpm;
    FillUnusedSlots<&kTransformationName>(transformation_);
    transformation_.getPosition = GetPosition;
    transformation_.getOrientation = GetOrientation;
    transformation_.getVelocity = GetVelocity;
    FillUnusedSlots<&kWorldName>(world_);
    world_.convertPosition = ConvertPosition;
    FillUnusedSlots<&kEnvironmentName>(environment_);
    environment_.getSurfaceMaterial = GetSurfaceMaterial;
}

HostApis::~HostApis() {
    SetUnusedSlotReport(nullptr);
    // A HostApis built later than this one stays current.
    if (gCurrent == this) gCurrent = nullptr;
}

// Needs a living HostApis: the pointer is not tested here, so the plug-in's calls must all fall
// within its lifetime.
HostApis& HostApis::Current() { return *gCurrent; }

void HostApis::UnusedSlotCalled(const char* table, std::size_t slot) {
    // With no current object there is no log to report to, so the call passes unreported.
    if (gCurrent == nullptr) return;
    gCurrent->log_.Problem(std::string(table) + " slot " + std::to_string(slot) +
                           " called, which the host does not serve");
}

// Released instances stay in logs_ with their mark, so the mark is what counts and not whether the
// list is empty. Each instance still held gives its own problem, and a second call would report
// them again.
void HostApis::CheckReleased() {
    for (const auto& instance : logs_) {
        if (!instance->released) log_.Problem("an allocated LogAPI was never released");
    }
}

// ---- APIManager_v6 ---------------------------------------------------------------------------

bool HostApis::Refused(const std::string& name, int32_t version, const char* how) {
    // A denial is asked for on the command line, so it is logged as an ordinary host line and not
    // as a problem of the plug-in. The callers ask this before they look at the version or the
    // grant, so a denied name is refused for every version.
    if (denied_.count(name) == 0) return false;
    log_.Host(std::string(how) + " " + name + " " + std::to_string(version) +
              ": refused (--deny)");
    return true;
}

// Grants a shared table: the same name and version give the same pointer at each request. Answers
// 0 when granted and -1 otherwise; once both pointers are found present, a refusal leaves null in
// the plug-in's place.
int32_t HostApis::RequestApi(const char* name, int32_t version, void** api) {
    HostApis& h = Current();
    // This return comes before the place is set to null, so with a missing name it keeps its old
    // content.
    if (api == nullptr || name == nullptr) {
        h.log_.Problem("RequestAPI without a name or a place for the API");
        return -1;
    }
    *api = nullptr;
    const std::string text = name;
    if (h.Refused(text, version, "RequestAPI")) return -1;
    for (const Catalogued& c : h.catalogue_) {
        if (text != c.name) continue;
        // Tested before the version, so that a request for LogAPI is pointed to AllocateAPI
        // whatever version it names.
        if (c.grant != Grant::Request) {
            h.log_.Problem("RequestAPI " + text + ": this API is had through AllocateAPI");
            return -1;
        }
        // The version must be equal, not merely old enough: WorldAPI is served as 3, so a request
        // for 2 is refused just as one for 4 is.
        if (version != c.version) {
            h.log_.Host("RequestAPI " + text + " " + std::to_string(version) +
                        ": refused, the host has version " + std::to_string(c.version));
            return -1;
        }
        *api = c.table;
        h.log_.Host("RequestAPI " + text + " " + std::to_string(version) + ": granted");
        return 0;
    }
    h.log_.Host("RequestAPI " + text + " " + std::to_string(version) + ": refused, unknown API");
    return -1;
}

// Hands the plug-in a table that it registered itself, looked up in plugin_ and not in the
// catalogue.
int32_t HostApis::RequestProxyApi(const char* name, int32_t version, void* proxy, void** api) {
    HostApis& h = Current();
    if (api == nullptr || name == nullptr) {
        h.log_.Problem("RequestProxyAPI without a name or a place for the API");
        return -1;
    }
    *api = nullptr;
    const std::string text = name;
    if (h.Refused(text, version, "RequestProxyAPI")) return -1;
    // The handle is only compared by its address and never read through, so a wild pointer is
    // reported without being followed.
    if (proxy != &h.proxy_) {
        h.log_.Problem("RequestProxyAPI " + text + " with a proxy handle the host never gave");
        return -1;
    }
    // Name and version are looked up together, so a table registered under another version is
    // refused with the same words as one never registered.
    void* table = h.plugin_.Table(text, version);
    if (table == nullptr) {
        h.log_.Host("RequestProxyAPI " + text + " " + std::to_string(version) +
                    ": refused, the plug-in registered no such table");
        return -1;
    }
    *api = table;
    h.log_.Host("RequestProxyAPI " + text + " " + std::to_string(version) + ": granted");
    return 0;
}

// Makes a new LogAPI table at each call, so that two components of the plug-in have separate names
// and are released separately.
int32_t HostApis::AllocateApi(const char* name, int32_t version, void** api) {
    HostApis& h = Current();
    if (api == nullptr || name == nullptr) {
        h.log_.Problem("AllocateAPI without a name or a place for the API");
        return -1;
    }
    *api = nullptr;
    const std::string text = name;
    if (h.Refused(text, version, "AllocateAPI")) return -1;
    bool allocated = false;
    for (const Catalogued& c : h.catalogue_) {
        // Name, version and grant must all fit one entry. WorldAPI 3 fails by its grant and LogAPI
        // 2 by its version, and both get the refusal below.
        allocated = allocated || (c.grant == Grant::Allocate && text == c.name && version == c.version);
    }
    if (!allocated) {
        h.log_.Host("AllocateAPI " + text + " " + std::to_string(version) +
                    ": refused, the host allocates LogAPI 1 alone");
        return -1;
    }
    auto instance = std::make_unique<LogInstance>();
    FillUnusedSlots<&kLogName>(instance->table);
    instance->table.slot0 = LogSlot0;
    instance->table.slot4 = LogSlot4;
    instance->table.setLogName = SetLogName;
    instance->table.openLogFile = OpenLogFile;
    instance->table.logWarning = LogWarning;
    instance->table.logError = LogError;
    instance->table.logInfo = LogInfo;
    *api = &instance->table;
    // Moving the pointer into the list does not move the instance, so the address just given to
    // the plug-in stays valid, also when the list grows.
    h.logs_.push_back(std::move(instance));
    h.log_.Host("AllocateAPI " + text + " 1: granted");
    return 0;
}

// Takes the address of the plug-in's pointer, reads it and leaves it unchanged, so a second
// release through the same variable finds the instance again and is reported as such.
int32_t HostApis::ReleaseApi(void** api) {
    HostApis& h = Current();
    if (api == nullptr) {
        h.log_.Problem("ReleaseAPI given no pointer");
        return -1;
    }
    for (const auto& instance : h.logs_) {
        if (*api != &instance->table) continue;
        if (instance->released) {
            h.log_.Problem("ReleaseAPI of a LogAPI released before");
            return -1;
        }
        // Kept, not freed, so that a later call through it is caught rather than undefined.
        instance->released = true;
        h.log_.Host("ReleaseAPI LogAPI: released");
        return 0;
    }
    // A null in the plug-in's pointer ends here too, since it matches no instance.
    h.log_.Problem("ReleaseAPI of something the host never allocated");
    return -1;
}

// ---- LogAPI ----------------------------------------------------------------------------------

HostApis::LogInstance* HostApis::FindLog(LogAPI* log, const char* operation) {
    // Finds the instance by the address of its table. The pointer is not read through before it is
    // known, so a foreign or null one is only reported.
    for (const auto& instance : logs_) {
        if (log != &instance->table) continue;
        if (instance->released) {
            log_.Problem(std::string("LogAPI ") + operation + " after the LogAPI was released");
        }
        // A released instance is reported but still answered, so the message or name that came too
        // late appears in the log after the problem.
        return instance.get();
    }
    log_.Problem(std::string("LogAPI ") + operation + " with a LogAPI pointer the host never gave");
    return nullptr;
}

// Slots 0 and 4 answer 0 even for an unknown pointer, which FindLog has then reported; the named
// LogAPI calls answer -1 in that case.
int32_t HostApis::LogSlot0(LogAPI* log) {
    if (Current().FindLog(log, "slot 0") != nullptr) Current().log_.Host("LogAPI slot 0");
    return 0;
}

int32_t HostApis::LogSlot4(LogAPI* log) {
    if (Current().FindLog(log, "slot 4") != nullptr) Current().log_.Host("LogAPI slot 4");
    return 0;
}

int32_t HostApis::SetLogName(LogAPI* log, const char* name) {
    HostApis& h = Current();
    LogInstance* instance = h.FindLog(log, "SetLogName");
    if (instance == nullptr) return -1;
    // The name stands before each later message of this instance; until it is set that is
    // "component". A null becomes "(null)", and with ansi_ the text is turned into UTF-8 before it
    // is kept.
    instance->name = h.ansi_ ? Utf8FromAnsi(Text(name)) : Text(name);
    h.log_.Host("SetLogName " + instance->name);
    return 0;
}

int32_t HostApis::OpenLogFile(LogAPI* log, const char* file, int32_t mode) {
    HostApis& h = Current();
    if (h.FindLog(log, "OpenLogFile") == nullptr) return -1;
    // No file is opened: the name and mode are only logged, and the call succeeds for any instance
    // the host gave.
    h.log_.Host("OpenLogFile " + (h.ansi_ ? Utf8FromAnsi(Text(file)) : Text(file)) + " mode " + std::to_string(mode) +
                ": its messages are kept in this log");
    return 0;
}

// The level is used twice, as the index into kOperations and as the value cast to Level, so
// callers must pass 0, 1 or 2 and the order of the names must agree with that type.
int32_t HostApis::Message(LogAPI* log, const char* text, int level) {
    static const char* const kOperations[] = {"LogInfo", "LogWarning", "LogError"};
    // Looked up before the text is tested, so a null text through an unknown pointer is reported
    // for the pointer alone.
    LogInstance* instance = FindLog(log, kOperations[level]);
    if (instance == nullptr) return -1;
    if (text == nullptr) {
        log_.Problem(std::string(kOperations[level]) + " given a null text");
        return -1;
    }
    log_.Component(static_cast<Level>(level), instance->name, ansi_ ? Utf8FromAnsi(text) : text);
    return 0;
}

int32_t HostApis::LogInfo(LogAPI* log, const char* text) { return Current().Message(log, text, 0); }
int32_t HostApis::LogWarning(LogAPI* log, const char* text) {
    return Current().Message(log, text, 1);
}
int32_t HostApis::LogError(LogAPI* log, const char* text) { return Current().Message(log, text, 2); }

// ---- The frame's queries ---------------------------------------------------------------------

bool HostApis::Output(const void* pointer, const char* operation) {
    // The queries call this before they write or look at anything else; a null place is a problem
    // of the plug-in and leaves the frame's recorded result unused.
    if (pointer != nullptr) return true;
    log_.Problem(std::string(operation) + " given no place for its answer");
    return false;
}

// Tells which of the current frame's objects an identifier names, or 0 after reporting it. The
// identifiers are compared with this frame's own, so one that the plug-in kept from an earlier
// frame is reported once the frame names another object.
int HostApis::Object(const ObjectId& id, const char* operation, Asked asked) {
    // Every query reads through frame_ untested, so a frame has to be in place before the plug-in
    // is called.
    const Frame& f = *frame_;
    const bool playerAllowed = asked == Asked::PlayerOrVehicle;
    // The player is tried first, so an identifier shared by both objects gives the player's kind
    // here; GetOrientation decides that case for itself. Where only the vehicle is allowed, a
    // shared identifier still passes by the next test.
    if (Same(id, f.playerIdA, f.playerId) && playerAllowed) return kPlayerKind;
    if (Same(id, f.vehicleIdA, f.vehicleId)) return kVehicleKind;
    log_.Problem(std::string(operation) + " asked about object " + std::to_string(id.a) + ":" +
                 std::to_string(id.b) + ", which the host never named" +
                 (playerAllowed ? "" : " as this frame's vehicle"));
    return 0;
}

// The frame has no separate result for this query, so it succeeds whenever there is a place for
// the answer.
int32_t HostApis::GetPauseState(int32_t* paused) {
    HostApis& h = Current();
    if (!h.Output(paused, "GetPauseState")) return -1;
    *paused = h.frame_->paused;
    return 0;
}

int32_t HostApis::GetPlayer(ObjectId* player) {
    HostApis& h = Current();
    if (!h.Output(player, "GetPlayer")) return -1;
    // The pattern of most queries below: a result of 0 is success and writes the answer; any other
    // result leaves the plug-in's variable untouched, unless outputsAlways is set, which writes
    // the frame's value beside the failing result. With playerResult 1 and outputsAlways 0,
    // *player keeps what the plug-in had in it.
    if (h.frame_->playerResult == 0 || h.frame_->outputsAlways != 0) *player = ObjectId{h.frame_->playerIdA, h.frame_->playerId};
    return h.frame_->playerResult;
}

int32_t HostApis::GetVehicle(ObjectId player, ObjectId* vehicle, uint64_t* unused) {
    HostApis& h = Current();
    (void)unused;
    if (!h.Output(vehicle, "GetVehicle")) return -1;
    // Object would accept the vehicle as well, so the player is compared directly here. A wrong
    // object gives 1, apart from the -1 of a missing place, and writes nothing even with
    // outputsAlways.
    if (!Same(player, h.frame_->playerIdA, h.frame_->playerId)) {
        h.log_.Problem("GetVehicle asked about object " + std::to_string(player.a) + ":" +
                       std::to_string(player.b) + ", not the player");
        return 1;
    }
    if (h.frame_->vehicleResult == 0 || h.frame_->outputsAlways != 0) *vehicle = ObjectId{h.frame_->vehicleIdA, h.frame_->vehicleId};
    return h.frame_->vehicleResult;
}

int32_t HostApis::GetEngineRunning(ObjectId vehicle, int32_t* running) {
    HostApis& h = Current();
    if (!h.Output(running, "GetEngineRunning")) return -1;
    // The player's identifier is refused here unless the vehicle has the same one.
    if (h.Object(vehicle, "GetEngineRunning", Asked::VehicleOnly) == 0) return 1;
    if (h.frame_->engineResult == 0 || h.frame_->outputsAlways != 0) *running = h.frame_->engineRunning;
    return h.frame_->engineResult;
}

int32_t HostApis::GetEngineRpm(ObjectId vehicle, float* rpm) {
    HostApis& h = Current();
    if (!h.Output(rpm, "GetEngineRpm")) return -1;
    if (h.Object(vehicle, "GetEngineRpm", Asked::VehicleOnly) == 0) return 1;
    // The engine's state and its speed have separate results in the frame, so one of the two may
    // fail while the other is answered.
    if (h.frame_->rpmResult == 0 || h.frame_->outputsAlways != 0) *rpm = h.frame_->rpm;
    return h.frame_->rpmResult;
}

// The player sits in the vehicle: asked about the player, the host answers where the vehicle is
// and how fast it goes, and the player's own orientation.
int32_t HostApis::GetPosition(ObjectId object, double* xyz) {
    HostApis& h = Current();
    if (!h.Output(xyz, "GetPosition")) return -1;
    // Only whether the object is known matters: player and vehicle get the same position.
    if (h.Object(object, "GetPosition", Asked::PlayerOrVehicle) == 0) return 1;
    if (h.frame_->positionResult == 0 || h.frame_->outputsAlways != 0) std::memcpy(xyz, h.frame_->position, sizeof(double) * 3);
    return h.frame_->positionResult;
}

int32_t HostApis::GetOrientation(ObjectId object, double* yawPitchRoll) {
    HostApis& h = Current();
    if (!h.Output(yawPitchRoll, "GetOrientation")) return -1;
    int which = h.Object(object, "GetOrientation", Asked::PlayerOrVehicle);
    if (which == 0) return 1;
    const Frame& f = *h.frame_;
    // One object that is both player and vehicle: the plug-in asks for the vehicle's orientation
    // first and the player's second, and is answered in that order.
    if (Same(ObjectId{f.playerIdA, f.playerId}, f.vehicleIdA, f.vehicleId)) {
        // The first call counted gets the vehicle's orientation and each later one the player's.
        // The counter must therefore stand at 0 when a frame's calls begin, or the first question
        // would be answered with the player's.
        which = h.orientationCalls_ == 0 ? kVehicleKind : kPlayerKind;
    }
    // Counted whether or not the two objects are one, and whatever the result; a call about an
    // unknown object has returned before this.
    ++h.orientationCalls_;
    const bool player = which == kPlayerKind;
    // Each orientation has its own result, so the player's may fail while the vehicle's succeeds.
    const int32_t result = player ? f.playerOrientationResult : f.vehicleOrientationResult;
    if (result == 0 || f.outputsAlways != 0) {
        std::memcpy(yawPitchRoll, player ? f.playerOrientation : f.vehicleOrientation,
                    sizeof(double) * 3);
    }
    return result;
}

int32_t HostApis::GetVelocity(ObjectId object, float* xyz) {
    HostApis& h = Current();
    if (!h.Output(xyz, "GetVelocity")) return -1;
    if (h.Object(object, "GetVelocity", Asked::PlayerOrVehicle) == 0) return 1;
    // Velocity is three floats, 12 bytes, where a position is three doubles, 24 bytes; the
    // plug-in's array must have the matching type.
    if (h.frame_->velocityResult == 0 || h.frame_->outputsAlways != 0) std::memcpy(xyz, h.frame_->velocity, sizeof(float) * 3);
    return h.frame_->velocityResult;
}

int32_t HostApis::ConvertPosition(Position3d position, double* metres) {
    HostApis& h = Current();
    if (!h.Output(metres, "ConvertPosition")) return -1;
    const Frame& f = *h.frame_;
    // The position is compared only when GetPosition succeeded, since otherwise the plug-in was
    // given none to hand back. The comparison has no tolerance: a coordinate that went through a
    // float on its way may come back changed and be reported. The report does not alter the
    // answer, which is the frame's worldPosition and is not computed from the argument.
    if (f.positionResult == 0 &&
        (!Same(position.x, f.position[0]) || !Same(position.y, f.position[1]) ||
         !Same(position.z, f.position[2]))) {
        h.log_.Problem("ConvertPosition given a position other than the one GetPosition answered");
    }
    if (f.convertResult == 0 || f.outputsAlways != 0) std::memcpy(metres, f.worldPosition, sizeof(double) * 3);
    return f.convertResult;
}

// Writes the name and its zero into the buffer, nothing more: the host is given no length, and
// the plug-in's buffer holds 260 bytes. A frame with surfaceAlways writes both names whatever
// the result, the right one 260 bytes after the left, as the host of a capture did.
int32_t HostApis::GetSurfaceMaterial(double x, double y, char* name, uint8_t* a, uint8_t* b) {
    HostApis& h = Current();
    // 0 and not -1: for this query 0 means that there is no name.
    if (!h.Output(name, "GetSurfaceMaterial")) return 0;
    const Frame& f = *h.frame_;
    // After a failed GetPosition the plug-in is expected to ask about 0, 0, so any other place is
    // reported, even the one the frame holds.
    const double wantX = f.positionResult == 0 ? f.position[0] : 0.0;
    const double wantY = f.positionResult == 0 ? f.position[1] : 0.0;
    if (!Same(x, wantX) || !Same(y, wantY)) {
        h.log_.Problem("GetSurfaceMaterial asked about a place other than the vehicle's position");
    }
    // Both bytes are read as input and never written. The null tests come first, so that the
    // values are read only through pointers that are there.
    if (a == nullptr || b == nullptr || *a != kSurfaceByteA || *b != kSurfaceByteB) {
        h.log_.Problem("GetSurfaceMaterial given bytes other than 20 and 22");
    }
    if (f.surfaceAlways != 0) {
        // A name that fills its 260 bytes is left without its zero, as it stood in the buffer.
        constexpr std::size_t kBuffer = kMaxSurfaceName + 1;
        // The 1 added is for the closing zero, and the limit keeps the left name out of the right
        // one's half: "grass" copies 6 bytes, while a name of 260 copies 260 and loses its zero.
        std::memcpy(name, f.surface.c_str(), std::min(f.surface.size() + 1, kBuffer));
        // This writes past the first 260 bytes, so for such a frame the plug-in's memory must hold
        // two buffers in a row, 520 bytes in all.
        std::memcpy(name + kBuffer, f.surfaceRight.c_str(),
                    std::min(f.surfaceRight.size() + 1, kBuffer));
    } else if (f.surfaceResult != 0) {
        // The result reads the other way round from the queries above: nonzero means a name was
        // found, and 0 leaves the buffer as the plug-in passed it.
        std::memcpy(name, f.surface.c_str(), f.surface.size() + 1);
    }
    return f.surfaceResult;
}

}  // namespace host
