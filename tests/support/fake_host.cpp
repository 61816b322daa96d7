/*
 * Builds a scripted host out of plain function tables. Constructing a FakeHost makes it the
 * current one and fills its tables with callbacks that carry no state, so each callback reaches
 * the object through gCurrent. Manager requests mostly pass through Give, which journals them and
 * hands out a table of the current host, while queries answer from world and the GUI calls write
 * to gui. The destructor makes the earlier host current again, so nested hosts must be destroyed
 * in reverse order of construction.
 */
#include "support/fake_host.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "support/alloc_counter.h"
#include "support/host_api_list.h"

namespace fake {
namespace {

// Null while no FakeHost lives. The callbacks have no other way to their object.
FakeHost* gCurrent = nullptr;

// Dereferences without a check, so a callback may run only while a FakeHost exists.
FakeHost& Host() { return *gCurrent; }

// Each API's table in this host, in the order of kHostApis.
void* (*const kTables[])(FakeHost&) = {
    [](FakeHost& h) -> void* { return &h.transformation; },
    [](FakeHost& h) -> void* { return &h.platform; },
    [](FakeHost& h) -> void* { return &h.mission; },
    [](FakeHost& h) -> void* { return &h.lifeform; },
    [](FakeHost& h) -> void* { return &h.log; },
    [](FakeHost& h) -> void* { return &h.imgui; },
    [](FakeHost& h) -> void* { return &h.worldApi; },
    [](FakeHost& h) -> void* { return &h.environment; },
    [](FakeHost& h) -> void* { return &h.componentTable; },
    [](FakeHost& h) -> void* { return &h.applicationTable; },
    [](FakeHost& h) -> void* { return &h.missionTable; },
    [](FakeHost& h) -> void* { return &h.debugTable; },
};
// This holds the count only. The order is up to the editor: Give and NameOf use one index for both
// arrays, so swapping two entries here would hand out one API's table under another's name.
static_assert(std::size(kTables) == kHostApiCount, "one table per host API");

// Finds the name by address, comparing against the current host's members. A table that belongs to
// an outer, nested-over host therefore reads as "(unknown)".
const char* NameOf(void* table) {
    for (std::size_t i = 0; i < kHostApiCount; ++i) {
        if (kTables[i](Host()) == table) return kHostApis[i].name;
    }
    return "(unknown)";
}

// The manager's and the log's calls hold HostAllocations: what they keep is the host's.
int32_t Give(const char* op, const char* name, int32_t version, void** api) {
    const HostAllocations host;
    // Journaled before any decision, so refused and unknown names appear too. The version is
    // recorded but not checked, which leaves it to the test to compare.
    Host().managerCalls.push_back(std::string(op) + " " + name + " " + std::to_string(version));
    // A refusal leaves *api as the caller set it.
    if (Host().denied.count(name) != 0) return -1;
    for (std::size_t i = 0; i < kHostApiCount; ++i) {
        if (std::strcmp(kHostApis[i].name, name) == 0) {
            *api = kTables[i](Host());
            // The pointer is into the FakeHost itself and is good only as long as that object
            // lives.
            return 0;
        }
    }
    return -1;
}

int32_t RequestApi(const char* name, int32_t version, void** api) {
    return Give("RequestAPI", name, version, api);
}

int32_t RequestProxyApi(const char* name, int32_t version, void* proxy, void** api) {
    const HostAllocations host;
    // A wrong proxy is journaled here, without the version, and never reaches Give, so each
    // request still leaves exactly one line.
    if (proxy != Host().Proxy()) {
        Host().managerCalls.push_back(std::string("RequestProxyAPI ") + name + " wrong proxy");
        return -1;
    }
    return Give("RequestProxyAPI", name, version, api);
}

int32_t AllocateApi(const char* name, int32_t version, void** api) {
    const HostAllocations host;
    // Give is skipped on this path, so the same line has to be written here. With allocateResult
    // -5, a request for LogAPI version 1 journals "AllocateAPI LogAPI 1", returns -5 and leaves
    // *api alone.
    if (Host().allocateResult < 0) {
        Host().managerCalls.push_back(std::string("AllocateAPI ") + name + " " +
                                      std::to_string(version));
        return Host().allocateResult;
    }
    const int32_t result = Give("AllocateAPI", name, version, api);
    // Give's refusal wins; otherwise the scripted value is passed on. With allocateResult 3 the
    // caller gets 3 and a filled *api, while a denied name gives -1.
    return result < 0 ? result : Host().allocateResult;
}

int32_t ReleaseApi(void** api) {
    const HostAllocations host;
    // Only reads *api to name the table; the caller's pointer is not cleared.
    Host().managerCalls.push_back(std::string("ReleaseAPI ") + (api ? NameOf(*api) : "(null)"));
    return 0;
}

void LogLine(const char* kind, const char* text = "") {
    const HostAllocations host;
    // Thrown before the line is stored, so a throwing log leaves no trace in logLines.
    if (Host().logThrows) throw std::runtime_error("log failure");
    Host().logLines.push_back(std::string(kind) + text);
}

void Gui(const std::string& line) { Host().gui.push_back(line); }

// Counts the call and says whether to journal it.
bool Journal() {
    // Counted before the journal flag is looked at, so calls also grows while journaling is off.
    ++Host().calls;
    return Host().journal;
}

}  // namespace

std::string IdText(const ObjectId& id) {
    return std::to_string(id.a) + ":" + std::to_string(id.b);
}

std::string Number(double value) {
    // Large enough for both forms: below 1e15 "%.0f" needs at most 15 digits and a sign, and
    // "%.17g" stays under 30 characters.
    char text[40];
    // Whole numbers read as whole numbers ("10", not "1e+01").
    if (value < 1e15 && value > -1e15 && value == static_cast<double>(static_cast<long long>(value))) {
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    // Tries more digits until the text reads back equal; 17 are enough for any IEEE double. For
    // 2.5, one digit gives "2", which fails, and two give "2.5". NaN never equals itself, so value
    // != value ends the loop for it at once.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        double back = 0.0;
        if (std::sscanf(text, "%lf", &back) == 1 && (back == value || value != value)) break;
    }
    return text;
}

FakeHost& FakeHost::Current() { return *gCurrent; }

// Affects later requests only; tables already handed out keep working. A test can erase one name
// from denied afterwards to allow just that API.
void FakeHost::DenyAll() {
    for (const HostApi& api : kHostApis) denied.insert(api.name);
}

std::vector<std::string> FakeHost::Messages() const {
    std::vector<std::string> out;
    for (const std::string& line : logLines) {
        // rfind with position 0 matches only at the start of the line, so "error: " inside a
        // message's text does not count.
        if (line.rfind("info: ", 0) == 0 || line.rfind("warning: ", 0) == 0 ||
            line.rfind("error: ", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

// Remembers the host that was current, which may be null, for the destructor to put back.
FakeHost::FakeHost() : previous_(gCurrent) {
    gCurrent = this;
    manager_.requestAPI = RequestApi;
    manager_.requestProxyAPI = RequestProxyApi;
    manager_.allocateAPI = AllocateApi;
    manager_.releaseAPI = ReleaseApi;

    // Lambdas without captures convert to the C function pointers the table needs. The LogAPI
    // argument is ignored; the line goes to the current host.
    log.slot0 = [](LogAPI*) -> int32_t { LogLine("slot0"); return 0; };
    log.slot4 = [](LogAPI*) -> int32_t { LogLine("slot4"); return 0; };
    log.setLogName = [](LogAPI*, const char* t) -> int32_t { LogLine("SetLogName ", t); return 0; };
    log.openLogFile = [](LogAPI*, const char* t, int32_t mode) -> int32_t {
        // The argument text is built before LogLine is entered, so its own guard would come too
        // late for this string.
        const HostAllocations host;
        LogLine("OpenLogFile ", (std::string(t) + " " + std::to_string(mode)).c_str());
        return 0;
    };
    log.logInfo = [](LogAPI*, const char* t) -> int32_t { LogLine("info: ", t); return 0; };
    log.logWarning = [](LogAPI*, const char* t) -> int32_t { LogLine("warning: ", t); return 0; };
    log.logError = [](LogAPI*, const char* t) -> int32_t { LogLine("error: ", t); return 0; };

    mission.getPauseState = [](int32_t* paused) -> int32_t {
        if (Journal()) Host().queries.push_back("GetPauseState");
        // With pauseWrites off the caller's variable stays untouched although the answer is still
        // 0.
        if (Host().world.pauseWrites) *paused = Host().world.pauseState;
        return 0;
    };
    mission.getPlayer = [](ObjectId* player) -> int32_t {
        if (Journal()) Host().queries.push_back("GetPlayer");
        // On a failure result the caller's id is left as it was; writeOnFailure has no effect on
        // this query.
        if (Host().world.playerResult == 0) *player = Host().world.player;
        return Host().world.playerResult;
    };
    lifeform.getVehicle = [](ObjectId player, ObjectId* vehicle, uint64_t*) -> int32_t {
        if (Journal()) Host().queries.push_back("GetVehicle " + IdText(player));
        if (Host().world.vehicleResult == 0) *vehicle = Host().world.vehicle;
        return Host().world.vehicleResult;
    };
    platform.getEngineRunning = [](ObjectId vehicle, int32_t* running) -> int32_t {
        if (Journal()) Host().queries.push_back("GetEngineRunning " + IdText(vehicle));
        if (Host().world.engineRunningResult == 0) *running = Host().world.engineRunning;
        return Host().world.engineRunningResult;
    };
    platform.getEngineRpm = [](ObjectId vehicle, float* rpm) -> int32_t {
        if (Journal()) Host().queries.push_back("GetEngineRpm " + IdText(vehicle));
        if (Host().world.rpmResult == 0 || Host().world.writeOnFailure) *rpm = Host().world.rpm;
        return Host().world.rpmResult;
    };
    transformation.getVelocity = [](ObjectId object, float* xyz) -> int32_t {
        if (Journal()) Host().queries.push_back("GetVelocity " + IdText(object));
        if (Host().world.velocityResult == 0 || Host().world.writeOnFailure) std::memcpy(xyz, Host().world.velocity, 3 * sizeof(float));
        return Host().world.velocityResult;
    };
    transformation.getOrientation = [](ObjectId object, double* ypr) -> int32_t {
        if (Journal()) Host().queries.push_back("GetOrientation " + IdText(object));
        World& w = Host().world;
        // Chosen by id, not by who asks: with the default World, 1:101 gets playerOrientation and
        // any other id gets vehicleOrientation. If a test gives both the same id, the player's
        // values win.
        const bool player = object.a == w.player.a && object.b == w.player.b;
        const int32_t result = player ? w.playerOrientationResult : w.vehicleOrientationResult;
        if (result == 0 || w.writeOnFailure) {
            std::memcpy(ypr, player ? w.playerOrientation : w.vehicleOrientation, 3 * sizeof(double));
        }
        return result;
    };
    transformation.getPosition = [](ObjectId object, double* xyz) -> int32_t {
        if (Journal()) Host().queries.push_back("GetPosition " + IdText(object));
        if (Host().world.positionResult == 0 || Host().world.writeOnFailure) std::memcpy(xyz, Host().world.position, 3 * sizeof(double));
        return Host().world.positionResult;
    };
    worldApi.convertPosition = [](Position3d position, double* metres) -> int32_t {
        // The position passed in shows up only in the journal; the answer is worldPosition
        // whatever it was.
        if (Journal()) Host().queries.push_back("ConvertPosition " + Number(position.x) + " " + Number(position.y) +
                                 " " + Number(position.z));
        if (Host().world.convertResult == 0 || Host().world.writeOnFailure) {
            std::memcpy(metres, Host().world.worldPosition, 3 * sizeof(double));
        }
        return Host().world.convertResult;
    };
    environment.getSurfaceMaterial = [](double x, double y, char* name, uint8_t* a, uint8_t* b) -> int32_t {
        // Reads *a and *b as inputs, so the caller must have set both before the call.
        if (Journal()) Host().queries.push_back("GetSurfaceMaterial " + Number(x) + " " + Number(y) + " " +
                                 std::to_string(*a) + " " + std::to_string(*b));
        const World& w = Host().world;
        // Success is nonzero here, the reverse of the other queries.
        if (w.surfaceResult != 0 || w.surfaceWritesAlways) {
            // No terminator is added. The default bytes are 13 characters and a zero, so 14 are
            // copied; longer bytes run on past the name, up to 520, and the caller's memory must
            // reach that far.
            std::memcpy(name, w.surfaceBytes.data(), std::min<std::size_t>(w.surfaceBytes.size(), 520));
        }
        return w.surfaceResult;
    };

    imgui.addToggle = [](const char* label, int32_t* value, int32_t* word) -> int32_t {
        if (Journal()) Gui(std::string("AddToggle|") + label + "|word=" + std::to_string(*word));
        // Written after the journal line; a negative toggleSets keeps the caller's value.
        if (Host().toggleSets >= 0) *value = Host().toggleSets;
        return 0;
    };
    imgui.beginWindow = [](const char* title, int32_t options, int32_t* open, int32_t*) -> int32_t {
        ++Host().windowsBegun;
        if (Journal()) Gui(std::string("BeginWindow|") + title + "|" + std::to_string(options));
        if (Host().beginWindowCloses) *open = 0;
        // Answers 1 even when the open flag was just cleared.
        return 1;
    };
    imgui.endWindow = []() -> int32_t {
        ++Host().windowsEnded;
        if (Journal()) Gui("EndWindow");
        return 0;
    };
    imgui.addSeparator = []() -> int32_t { if (Journal()) Gui("AddSeparator"); return 0; };
    imgui.addText = [](const char* text) -> int32_t { if (Journal()) Gui(std::string("AddText|") + text); return 0; };
    imgui.addColoredText = [](const float* rgba, const char* text) -> int32_t {
        // Each component is widened to double before printing, so 0.5f reads "0.5" but 0.1f reads
        // "0.10000000149011612".
        if (Journal()) Gui("AddColoredText|" + Number(rgba[0]) + "," + Number(rgba[1]) + "," + Number(rgba[2]) + "," +
            Number(rgba[3]) + "|" + text);
        return 0;
    };
    imgui.addBoolValue = [](const char* label, bool value) -> int32_t {
        if (Journal()) Gui(std::string("AddBoolValue|") + label + "|" + (value ? "true" : "false"));
        return 0;
    };
    imgui.addFloatValue = [](const char* label, float value, const char* format) -> int32_t {
        if (Journal()) Gui(std::string("AddFloatValue|") + label + "|" + Number(value) + "|" + format);
        return 0;
    };
}

FakeHost::~FakeHost() { gCurrent = previous_; }

}  // namespace fake
