// The lean host's tables and the vehicle they describe.
#include "lean_host.h"

#include <cstring>
#include <iterator>
#include <unordered_map>

#include "support/host_api_list.h"

namespace bench {
namespace {

// Plays the host: a small world of one player and one vehicle, moved one step by each pause query
// and read by the other queries. Two sets of tables share that world and differ in how an object
// is found, by a plain comparison or through a hash table of several thousand entries. In the
// other direction, Register stores the tables the plug-in offers, and RequestProxyApi hands them
// back by name. The world is plain global state without locks, so set-up calls and queries belong
// on one thread.
struct Entity {
    ObjectId id;
    float velocity[3];
    double orientation[3];
    double position[3];
    float rpm;
};

// Finding an object compares only the b member of an id, so these two must differ there.
constexpr ObjectId kPlayerId{1, 1001};
constexpr ObjectId kVehicleId{2, 2002};
// A material name as the host writes it: a fixed 24 bytes, room for the longest listed name and
// its terminator, so that the write costs the same whatever the name.
struct Material {
    char bytes[24];
};

constexpr Entity kPlayerStart{kPlayerId, {0.0f, 0.0f, 0.0f}, {90.0, 1.5, -0.5}, {0.0, 0.0, 0.0}, 0.0f};
constexpr Entity kVehicleStart{kVehicleId, {12.0f, 0.1f, 3.0f}, {88.0, 2.0, -1.0},
                               {1520.0, 75.0, -310.0}, 2400.0f};

// The working copies that Step changes; ResetWorld puts the start values back.
Entity gPlayer = kPlayerStart;
Entity gVehicle = kVehicleStart;
Vehicle gVehicleState = Vehicle::Running;
uint32_t gFrame = 0;
bool gUserOpensWindow = false;
// The name that GetSurfaceMaterial hands out, kept until SetMaterial replaces it.
Material gMaterial = {"zorva_Asphalt"};

// One step of the drive. Every 4096 frames the vehicle starts over, so that values stay in the
// range of a real drive however long a benchmark runs.
void Step() {
    // The 4096th step resets instead of moving, so that frame sees the start values again. Just
    // before it, after 4095 steps, the rpm has climbed from 2400 to about 8542.5.
    if ((++gFrame & 4095u) == 0) {
        ResetWorld();
        return;
    }
    gVehicle.velocity[0] += 0.05f;
    gVehicle.velocity[1] += 0.001f;
    gVehicle.velocity[2] -= 0.02f;
    gVehicle.orientation[0] += 0.3;
    gVehicle.orientation[1] += 0.05;
    gVehicle.orientation[2] -= 0.1;
    gVehicle.position[0] += 0.1;
    gVehicle.position[2] += 0.2;
    gVehicle.rpm += 1.5f;
    // The player turns at a slightly different pace from the vehicle, so mixing up their angles
    // shows in the results.
    gPlayer.orientation[0] += 0.31;
    gPlayer.orientation[1] += 0.04;
    gPlayer.orientation[2] -= 0.09;
}

// ---- Finding an object -------------------------------------------------------------------

Entity* FindTrivial(ObjectId id) { return id.b == kPlayerId.b ? &gPlayer : &gVehicle; }

std::unordered_map<int64_t, Entity*>& EntityTable() {
    static std::unordered_map<int64_t, Entity*> table = [] {
        // The filler keys all point to this one zeroed entity; they exist to give the table its
        // size.
        static Entity bystander{};
        std::unordered_map<int64_t, Entity*> t;
        constexpr int kEntities = 4096;
        t.reserve(kEntities);
        for (int i = 0; i < kEntities; ++i) t.emplace(int64_t{i} * 7919 + 13, &bystander);
        // Neither id is of the form i * 7919 + 13, so these two lines add entries and the table
        // ends with 4098.
        t[kPlayerId.b] = &gPlayer;
        t[kVehicleId.b] = &gVehicle;
        return t;
    }();
    return table;
}

// An unknown id gives null, and the query then returns 1. FindTrivial never returns null: it takes
// whatever is not the player for the vehicle.
Entity* FindLookup(ObjectId id) {
    auto& table = EntityTable();
    auto found = table.find(id.b);
    return found != table.end() ? found->second : nullptr;
}

// ---- The queries, over either way of finding an object -------------------------------------

int32_t GetPauseState(int32_t* paused) {
    // The world moves here and in no other query, so a frame should ask for the pause state once
    // and first; what it reads afterwards then belongs to one step. The step is taken in every
    // vehicle state, paused or not.
    Step();
    *paused = gVehicleState == Vehicle::HostPaused ? 1 : 0;
    return 0;
}

int32_t GetPlayer(ObjectId* player) {
    // On failure the output is left unwritten, so the caller must look at the status.
    if (gVehicleState == Vehicle::NoPlayer) return 1;
    *player = kPlayerId;
    return 0;
}

// The finder is a template argument, so each instance calls it directly and not through a pointer.
// Here the lookup only checks that the player exists; the answer is the one vehicle, and the last
// argument is not written.
template <Entity* (*Find)(ObjectId)>
int32_t GetVehicle(ObjectId player, ObjectId* vehicle, uint64_t*) {
    if (Find(player) == nullptr) return 1;
    *vehicle = kVehicleId;
    return 0;
}

// The engine counts as running in every state but EngineOff, a host pause included.
template <Entity* (*Find)(ObjectId)>
int32_t GetEngineRunning(ObjectId vehicle, int32_t* running) {
    if (Find(vehicle) == nullptr) return 1;
    *running = gVehicleState == Vehicle::EngineOff ? 0 : 1;
    return 0;
}

template <Entity* (*Find)(ObjectId)>
int32_t GetEngineRpm(ObjectId vehicle, float* rpm) {
    const Entity* e = Find(vehicle);
    if (e == nullptr) return 1;
    *rpm = e->rpm;
    return 0;
}

template <Entity* (*Find)(ObjectId)>
int32_t GetPosition(ObjectId object, double* xyz) {
    const Entity* e = Find(object);
    if (e == nullptr) return 1;
    xyz[0] = e->position[0];
    xyz[1] = e->position[1];
    xyz[2] = e->position[2];
    return 0;
}

// Serves the player and the vehicle alike; the id decides whose angles are copied.
template <Entity* (*Find)(ObjectId)>
int32_t GetOrientation(ObjectId object, double* yawPitchRoll) {
    const Entity* e = Find(object);
    if (e == nullptr) return 1;
    yawPitchRoll[0] = e->orientation[0];
    yawPitchRoll[1] = e->orientation[1];
    yawPitchRoll[2] = e->orientation[2];
    return 0;
}

template <Entity* (*Find)(ObjectId)>
int32_t GetVelocity(ObjectId object, float* xyz) {
    const Entity* e = Find(object);
    if (e == nullptr) return 1;
    xyz[0] = e->velocity[0];
    xyz[1] = e->velocity[1];
    xyz[2] = e->velocity[2];
    return 0;
}

// Copies the coordinates unchanged, so the converted position equals the one passed in.
int32_t ConvertPosition(Position3d position, double* metres) {
    metres[0] = position.x;
    metres[1] = position.y;
    metres[2] = position.z;
    return 0;
}

// Returns 1 for success, as ReferenceFrame expects of this one query. It copies all 24 bytes, so
// the buffer must hold that many, and ignores the position and the last two arguments.
int32_t GetSurfaceMaterial(double, double, char* name, uint8_t*, uint8_t*) {
    std::memcpy(name, gMaterial.bytes, sizeof gMaterial.bytes);
    return 1;
}

// ---- Log and debug UI: accepted and dropped ----------------------------------------------

int32_t LogPlain(LogAPI*) { return 0; }
int32_t LogText(LogAPI*, const char*) { return 0; }
int32_t LogOpenFile(LogAPI*, const char*, int32_t) { return 0; }

// Answers 1, unlike the stubs around it, and writes neither of its outputs.
int32_t BeginWindow(const char*, int32_t, int32_t*, int32_t*) { return 1; }
int32_t GuiPlain() { return 0; }
int32_t AddText(const char*) { return 0; }
int32_t AddColoredText(const float*, const char*) { return 0; }
int32_t AddToggle(const char*, int32_t* value, int32_t*) {
    // Only ever switches a value on, whatever the label. Clearing the flag later leaves the
    // caller's value as it is.
    if (gUserOpensWindow) *value = 1;
    return 0;
}
int32_t AddBoolValue(const char*, bool) { return 0; }
int32_t AddFloatValue(const char*, float, const char*) { return 0; }

// ---- The manager ---------------------------------------------------------------------------

struct Provided {
    const char* name;
    const void* table;
};
// The table pointers stay null until Register fills them, and Register accepts no other names.
Provided gProvided[4] = {{kComponentApiName, nullptr},
                         {kApplicationListenerApiName, nullptr},
                         {kDebugUIListenerApiName, nullptr},
                         {kMissionListenerApiName, nullptr}};
// Only its address is used, as the proxy handle.
int gProxyToken = 0;

// Declared ahead because RequestApi needs the tables, while building the tables needs the address
// of RequestApi.
HostApis& MutableApis(HostKind kind);

// The function pointer carries no context, so the host kind is fixed at compile time and each
// manager hands out tables of its own kind.
template <HostKind kKind>
int32_t RequestApi(const char* name, int32_t, void** api) {
    HostApis& h = MutableApis(kKind);
    // This host's tables of the APIs it hands out itself, in the order of the shared list; the
    // last four are the plug-in's own, asked for through the proxy.
    void* const tables[] = {&h.transformation, &h.platform, &h.mission, &h.lifeform,
                            &h.log,            &h.gui,      &h.world,   &h.environment};
    // Position i links this array to the shared list, so a change of order in one must be made in
    // the other.
    for (std::size_t i = 0; i < std::size(tables); ++i) {
        if (std::strcmp(fake::kHostApis[i].name, name) == 0) {
            *api = tables[i];
            return 0;
        }
    }
    return -1;
}

// A known name that has not been registered yet fails just like an unknown one.
int32_t RequestProxyApi(const char* name, int32_t, void*, void** api) {
    const void* table = RegisteredTable(name);
    if (table == nullptr) return -1;
    *api = const_cast<void*>(table);
    return 0;
}

// The tables live in static storage, so there is nothing to free.
int32_t ReleaseApi(void**) { return 0; }

// The result is returned by value, so no address inside h may be stored in it; RequestApi looks
// the tables up at call time instead.
template <HostKind kKind, Entity* (*Find)(ObjectId)>
HostApis MakeApis() {
    HostApis h{};
    h.manager.requestAPI = RequestApi<kKind>;
    h.manager.requestProxyAPI = RequestProxyApi;
    h.manager.allocateAPI = RequestApi<kKind>;
    h.manager.releaseAPI = ReleaseApi;
    h.log.slot0 = LogPlain;
    h.log.slot4 = LogPlain;
    h.log.setLogName = LogText;
    h.log.openLogFile = LogOpenFile;
    h.log.logWarning = LogText;
    h.log.logError = LogText;
    h.log.logInfo = LogText;
    h.mission.getPlayer = GetPlayer;
    h.mission.getPauseState = GetPauseState;
    h.lifeform.getVehicle = GetVehicle<Find>;
    h.platform.getEngineRunning = GetEngineRunning<Find>;
    h.platform.getEngineRpm = GetEngineRpm<Find>;
    h.transformation.getPosition = GetPosition<Find>;
    h.transformation.getOrientation = GetOrientation<Find>;
    h.transformation.getVelocity = GetVelocity<Find>;
    h.world.convertPosition = ConvertPosition;
    h.environment.getSurfaceMaterial = GetSurfaceMaterial;
    h.gui.beginWindow = BeginWindow;
    h.gui.endWindow = GuiPlain;
    h.gui.addSeparator = GuiPlain;
    h.gui.addText = AddText;
    h.gui.addColoredText = AddColoredText;
    h.gui.addToggle = AddToggle;
    h.gui.addBoolValue = AddBoolValue;
    h.gui.addFloatValue = AddFloatValue;
    return h;
}

// Each set is built once, on first use, and stays in place, so pointers into it hold from then on.
// The first call allocates for the lookup table and should come before any counting.
HostApis& MutableApis(HostKind kind) {
    static HostApis trivial = MakeApis<HostKind::Trivial, FindTrivial>();
    static HostApis lookup = [] {
        EntityTable();  // built here, so that no query allocates
        return MakeApis<HostKind::Lookup, FindLookup>();
    }();
    return kind == HostKind::Trivial ? trivial : lookup;
}

}  // namespace

const HostApis& Apis(HostKind kind) { return MutableApis(kind); }

APIManager_v6* Manager(HostKind kind) { return &MutableApis(kind).manager; }

void* Proxy() { return &gProxyToken; }

void SetVehicle(Vehicle vehicle) { gVehicleState = vehicle; }

// Leaves the vehicle state, the material and the window flag as they were set.
void ResetWorld() {
    gFrame = 0;
    gPlayer = kPlayerStart;
    gVehicle = kVehicleStart;
}

void SetMaterial(const char* name) {
    // Zeroing first and copying at most 23 bytes keeps the last byte a terminator; a longer name
    // is cut to 23 characters.
    gMaterial = Material{};
    std::strncpy(gMaterial.bytes, name, sizeof gMaterial.bytes - 1);
}

void SetUserOpensWindow(bool open) { gUserOpensWindow = open; }

// Stores the table's address, not a copy, so the table must outlive its use. Registering a name
// again replaces the earlier table.
int32_t Register(const char* name, RegistrationRecord* record) {
    if (name == nullptr || record == nullptr) return -1;
    for (Provided& p : gProvided) {
        if (std::strcmp(p.name, name) == 0) {
            p.table = reinterpret_cast<const void*>(static_cast<uintptr_t>(record->table));
            return 0;
        }
    }
    return -1;
}

const void* RegisteredTable(const char* name) {
    for (const Provided& p : gProvided) {
        if (std::strcmp(p.name, name) == 0) return p.table;
    }
    return nullptr;
}

}  // namespace bench
