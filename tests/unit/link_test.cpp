// The motion link: finding the library through the registry or the search order, resolving all
// twelve entry points or none, and the guarded calls.
//
// Suites by what they need from CTest: Link.* nothing; LinkInRegistry.* the registry (one at a
// time, since under Wine it is the prefix's real registry); LinkOnSearchPath.* also the good
// stand-in on the loader's search path; LinkAfterRegAdd.* a value written by reg.exe (Windows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "motion/link.h"
#include "support/child_process.h"
#include "support/environment.h"
#include "support/motion_probe.h"
#include "telemetry/record.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace orrindale {
namespace {

using Lines = std::vector<std::string>;

const std::string kFileName = TILTRUNE_MI_FILE_NAME;

// ---- A link assembled by hand, whose entry points record what reaches them -----------------

Lines gCalls;
bool gAnswer = true;
int gInstance = 0;
int gData = 0;
TelemetryRecord gRecord{};

std::string Named(const void* p) {
    if (p == nullptr) return "null";
    if (p == &gInstance) return "instance";
    if (p == &gData) return "data";
    if (p == &gRecord) return "record";
    return "foreign";
}

template <const char* Name>
bool InstanceOnly(void* instance) {
    gCalls.push_back(std::string(Name) + " " + Named(instance));
    return gAnswer;
}

template <const char* Name>
bool WithData(void* instance, const void* data) {
    gCalls.push_back(std::string(Name) + " " + Named(instance) + " " + Named(data));
    return gAnswer;
}

template <const char* Name>
bool WithText(void* instance, const char* text) {
    gCalls.push_back(std::string(Name) + " " + Named(instance) + " \"" + text + "\"");
    return gAnswer;
}

bool RecordInfo(void* instance, void* info, uint32_t a, uint32_t b) {
    gCalls.push_back("info " + Named(instance) + " " + Named(info) + " " + std::to_string(a) +
                     " " + std::to_string(b));
    return gAnswer;
}

bool RecordTelemetry(void* instance, const TelemetryRecord* record) {
    gCalls.push_back("telemetry " + Named(instance) + " " + Named(record));
    return gAnswer;
}

constexpr char kDelete[] = "delete";
constexpr char kBegin[] = "begin";
constexpr char kEnd[] = "end";
constexpr char kPosLog[] = "poslog";
constexpr char kPosPhy[] = "posphy";
constexpr char kMatrix[] = "matrix";
constexpr char kTactile[] = "tactile";
constexpr char kProfile[] = "profile";
constexpr char kAppId[] = "appid";

struct GuardedCase {
    const char* name;
    void (*install)(MotionLink&);
    bool (*call)(const MotionLink*);
    const char* reached;  // what the entry point saw
};

const GuardedCase kGuarded[] = {
    {"BeginMotionControl", [](MotionLink& l) { l.beginMotionControl = InstanceOnly<kBegin>; },
     [](const MotionLink* l) { return BeginMotionControl(l); }, "begin instance"},
    {"EndMotionControl", [](MotionLink& l) { l.endMotionControl = InstanceOnly<kEnd>; },
     [](const MotionLink* l) { return EndMotionControl(l); }, "end instance"},
    {"GetPlatformInfoEx", [](MotionLink& l) { l.getPlatformInfoEx = RecordInfo; },
     [](const MotionLink* l) { return GetPlatformInfoEx(l, &gData, 7u, 4000000000u); },
     "info instance data 7 4000000000"},
    {"SendTelemetry", [](MotionLink& l) { l.sendTelemetry = RecordTelemetry; },
     [](const MotionLink* l) { return SendTelemetry(l, &gRecord); }, "telemetry instance record"},
    {"SendTopTablePosLog", [](MotionLink& l) { l.sendTopTablePosLog = WithData<kPosLog>; },
     [](const MotionLink* l) { return SendTopTablePosLog(l, &gData); }, "poslog instance data"},
    {"SendTopTablePosPhy", [](MotionLink& l) { l.sendTopTablePosPhy = WithData<kPosPhy>; },
     [](const MotionLink* l) { return SendTopTablePosPhy(l, &gData); }, "posphy instance data"},
    {"SendTopTableMatrixPhy", [](MotionLink& l) { l.sendTopTableMatrixPhy = WithData<kMatrix>; },
     [](const MotionLink* l) { return SendTopTableMatrixPhy(l, &gData); }, "matrix instance data"},
    {"SendTactileFeedbackEffects",
     [](MotionLink& l) { l.sendTactileFeedbackEffects = WithData<kTactile>; },
     [](const MotionLink* l) { return SendTactileFeedbackEffects(l, &gData); },
     "tactile instance data"},
    {"ActivateProfile", [](MotionLink& l) { l.activateProfile = WithText<kProfile>; },
     [](const MotionLink* l) { return ActivateProfile(l, "Rally"); },
     "profile instance \"Rally\""},
    {"SetAppID", [](MotionLink& l) { l.setAppId = WithText<kAppId>; },
     [](const MotionLink* l) { return SetAppID(l, "abc"); }, "appid instance \"abc\""},
};

MotionLink HandMadeLink() {
    MotionLink link;
    std::memset(&link, 0, sizeof link);
    link.instance = &gInstance;
    return link;
}

TEST(Link, GuardedCallPassesInstanceAndArgumentsAndGivesBackTheResult) {
    for (const GuardedCase& c : kGuarded) {
        SCOPED_TRACE(c.name);
        MotionLink link = HandMadeLink();
        c.install(link);
        for (bool answer : {true, false}) {
            gCalls.clear();
            gAnswer = answer;
            EXPECT_EQ(c.call(&link), answer);
            EXPECT_EQ(gCalls, Lines{c.reached});
        }
    }
}

TEST(Link, GuardedCallWithoutLinkOrEntryPointIsFalseAndCallsNothing) {
    gAnswer = true;
    for (const GuardedCase& c : kGuarded) {
        SCOPED_TRACE(c.name);
        gCalls.clear();
        EXPECT_FALSE(c.call(nullptr));
        // Every other entry point present: a call wired to the wrong field would show here.
        MotionLink link = HandMadeLink();
        for (const GuardedCase& other : kGuarded) {
            if (&other != &c) other.install(link);
        }
        EXPECT_FALSE(c.call(&link));
        EXPECT_EQ(gCalls, Lines{});
    }
}

TEST(Link, DestroyDeletesTheInstanceAndAcceptsNull) {
    gCalls.clear();
    gAnswer = false;  // the result of TiltruneMI_Delete is not looked at
    MotionLink* link = new MotionLink(HandMadeLink());
    link->destroy = InstanceOnly<kDelete>;
    DestroyMotionLink(link);
    EXPECT_EQ(gCalls, Lines{"delete instance"});

    MotionLink* withoutDelete = new MotionLink(HandMadeLink());
    DestroyMotionLink(withoutDelete);
    DestroyMotionLink(nullptr);
    EXPECT_EQ(gCalls, Lines{"delete instance"});
}

// ---- The stand-in library found through the registry ------------------------------------

// The stand-in folder without its trailing separator, as a registry value would hold it.
std::string FolderValue(const std::string& variant) {
    std::string folder = fake::StandInFolder(variant);
    folder.pop_back();
    return folder;
}

TEST(LinkInRegistry, FolderValueIsJoinedToTheFileNameWithOneSeparator) {
    struct Case {
        const char* name;
        std::string value;
        std::string path;  // as the loader records it
    };
    const std::string folder = FolderValue("good");
    const std::string sep(1, fake::kPathSeparator);
    const Case cases[] = {
        {"plain folder", folder, folder + sep + kFileName},
        {"trailing separator", folder + sep, folder + sep + sep + kFileName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::StandInJournal journal;
        fake::RegistryValue registry(fake::Utf16(c.value));
        platform::ModuleHandle module = LoadMotionLibrary();
        ASSERT_NE(module, nullptr);
#ifdef _WIN32
        // Windows reports the path it made of ours, with ".." and doubled separators folded;
        // that it is the registry's folder is what can be seen.
        const std::string seen = fake::LoadedModulePath(module);
        std::printf("loaded from %s\n", seen.c_str());
        EXPECT_NE(seen.find("\\standin\\good\\" + kFileName), std::string::npos) << seen;
#else
        EXPECT_EQ(fake::LoadedModulePath(module), c.path);
#endif
        platform::FreeModule(module);
        EXPECT_EQ(journal.Lines(), (Lines{"load", "unload"}));
    }
}

#ifndef _WIN32
// The registry hands over UTF-16 and dlopen takes UTF-8: a character beyond the Basic Multilingual
// Plane arrives as a surrogate pair and must reach the file system as its one four-byte character.
TEST(LinkInRegistry, FolderNameBeyondTheBasicPlaneIsDecodedFromItsSurrogatePair) {
    fake::ScratchFolder scratch;
    const std::string folder = scratch.Path() + "seat \xF0\x9D\x84\x9E";  // U+1D11E
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string file = folder + "/" + kFileName;
    ASSERT_TRUE(fake::CopyFileTo(fake::StandInFolder("good") + kFileName, file));
    {
        fake::StandInJournal journal;
        fake::RegistryValue registry(fake::Utf16(scratch.Path() + "seat ") + u"\xD834\xDD1E");
        platform::ModuleHandle module = LoadMotionLibrary();
        ASSERT_NE(module, nullptr) << "not loaded from " << folder;
        EXPECT_EQ(fake::LoadedModulePath(module), file);
        platform::FreeModule(module);
        EXPECT_EQ(journal.Lines(), (Lines{"load", "unload"}));
    }
    std::remove(file.c_str());
    std::remove(folder.c_str());
}
#endif

const char* const kEntryPoints[] = {
    TILTRUNE_MI_CREATE,
    TILTRUNE_MI_DELETE,
    TILTRUNE_MI_BEGIN_MOTION_CONTROL,
    TILTRUNE_MI_END_MOTION_CONTROL,
    TILTRUNE_MI_GET_PLATFORM_INFO_EX,
    TILTRUNE_MI_SEND_TELEMETRY,
    TILTRUNE_MI_SEND_TOP_TABLE_POS_LOG,
    TILTRUNE_MI_SEND_TOP_TABLE_POS_PHY,
    TILTRUNE_MI_SEND_TOP_TABLE_MATRIX_PHY,
    TILTRUNE_MI_SEND_TACTILE_FEEDBACK_EFFECTS,
    TILTRUNE_MI_ACTIVATE_PROFILE,
    TILTRUNE_MI_SET_APP_ID,
};

// The names among the twelve that a library file exports.
Lines ExportedEntryPoints(const std::string& file) {
    Lines exported;
    platform::ModuleHandle module = platform::LoadModule(fake::Utf16(file).c_str());
    if (module == nullptr) return {"(not loaded)"};
    for (const char* name : kEntryPoints) {
        if (platform::FindSymbol(module, name) != nullptr) exported.push_back(name);
    }
    platform::FreeModule(module);
    return exported;
}

// standin/without-<name> lacks that entry point alone; missing-entry is the one without
// TiltruneMI_SendTopTablePosPhy.
TEST(LinkInRegistry, AnyOneEntryPointMissingGivesNoLinkAndTheLibraryIsUnloaded) {
    std::vector<std::pair<std::string, std::string>> cases;  // variant, missing entry point
    for (const char* missing : kEntryPoints) cases.emplace_back(std::string("without-") + missing, missing);
    cases.emplace_back("missing-entry", TILTRUNE_MI_SEND_TOP_TABLE_POS_PHY);
    for (const auto& [variant, missing] : cases) {
        SCOPED_TRACE(variant);
        // Only then does the table show every lookup to count: a variant lacking a second name
        // would hide a lookup of that one going missing.
        Lines others;
        for (const char* name : kEntryPoints) {
            if (name != missing) others.push_back(name);
        }
        ASSERT_EQ(ExportedEntryPoints(fake::StandInFolder(variant) + kFileName), others);

        fake::StandInJournal journal;
        fake::RegistryValue registry(fake::Utf16(FolderValue(variant)));
        MotionLink* link = CreateMotionLink();
        EXPECT_EQ(link, nullptr);
        DestroyMotionLink(link);  // a link made in error, freed so that the next case starts clean
        EXPECT_EQ(journal.Lines(), (Lines{"load", "unload"}));
    }
}

TEST(LinkInRegistry, CompleteLinkReachesEachEntryPointByItsName) {
    fake::StandInJournal journal;
    fake::RegistryValue registry(fake::Utf16(FolderValue("good")));
    MotionLink* link = CreateMotionLink();
    ASSERT_NE(link, nullptr);
    EXPECT_NE(link->module, nullptr);
    EXPECT_NE(link->instance, nullptr);

    TelemetryRecord record;
    std::memset(&record, 0, sizeof record);
    record.recordSize = kRecordSize;
    record.elapsedMs = 0x01020304;
    char info[16] = {};
    EXPECT_TRUE(SetAppID(link, "app"));
    EXPECT_TRUE(ActivateProfile(link, "Rally"));
    EXPECT_TRUE(BeginMotionControl(link));
    EXPECT_TRUE(SendTelemetry(link, &record));
    EXPECT_TRUE(GetPlatformInfoEx(link, info, 3u, 5u));
    EXPECT_TRUE(SendTopTablePosLog(link, info));
    EXPECT_TRUE(SendTopTablePosPhy(link, info));
    EXPECT_TRUE(SendTopTableMatrixPhy(link, info));
    EXPECT_TRUE(SendTactileFeedbackEffects(link, info));
    EXPECT_TRUE(EndMotionControl(link));
    DestroyMotionLink(link);

    EXPECT_EQ(journal.Calls(), (Lines{
                                   "load",
                                   "TiltruneMI_Create",
                                   "TiltruneMI_SetAppID instance \"app\"",
                                   "TiltruneMI_ActivateProfile instance \"Rally\"",
                                   "TiltruneMI_BeginMotionControl instance",
                                   "TiltruneMI_GetPlatformInfoEx instance info 3 5",
                                   "TiltruneMI_SendTopTablePosLog instance",
                                   "TiltruneMI_SendTopTablePosPhy instance",
                                   "TiltruneMI_SendTopTableMatrixPhy instance",
                                   "TiltruneMI_SendTactileFeedbackEffects instance",
                                   "TiltruneMI_EndMotionControl instance",
                                   "TiltruneMI_Delete instance",
                                   "unload",
                               }));
    const std::vector<TelemetryRecord> sent = journal.Records();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::memcmp(&sent[0], &record, sizeof record), 0);
}

TEST(LinkInRegistry, NullInstanceStillMakesALinkAndIsPassedToEveryCall) {
    fake::StandInJournal journal;
    fake::RegistryValue registry(fake::Utf16(FolderValue("null-create")));
    MotionLink* link = CreateMotionLink();
    ASSERT_NE(link, nullptr);
    EXPECT_NE(link->module, nullptr);
    EXPECT_EQ(link->instance, nullptr);
    SetAppID(link, "app");
    BeginMotionControl(link);
    EndMotionControl(link);
    DestroyMotionLink(link);
    EXPECT_EQ(journal.Lines(), (Lines{
                                   "load",
                                   "TiltruneMI_Create",
                                   "TiltruneMI_SetAppID null \"app\"",
                                   "TiltruneMI_BeginMotionControl null",
                                   "TiltruneMI_EndMotionControl null",
                                   "TiltruneMI_Delete null",
                                   "unload",
                               }));
}

// Run by tests/support/reg_add_check.cmake after `reg add` has written the value, as the
// platform software's installer would; that script checks the path in Wine's loader trace.
TEST(LinkAfterRegAdd, LibraryIsLoadedFromTheFolderTheInstallerRecorded) {
    const char* folder = std::getenv("ORRINDALE_REG_ADD_FOLDER");
    if (folder == nullptr) GTEST_SKIP() << "needs a registry value written with reg add";
    fake::StandInJournal journal;
    platform::ModuleHandle module = LoadMotionLibrary();
    ASSERT_NE(module, nullptr);
    EXPECT_NE(fake::LoadedModulePath(module).find(std::string("standin") + fake::kPathSeparator +
                                                  "good" + fake::kPathSeparator + kFileName),
              std::string::npos);
    platform::FreeModule(module);
    EXPECT_EQ(journal.Lines(), (Lines{"load", "unload"}));
}

// ---- The bare file name through the system's search order --------------------------------

// The good stand-in answers TiltruneMI_Create with an instance, the null-create one with null:
// which of them a module is.
bool IsGoodStandIn(platform::ModuleHandle module) {
    auto create = reinterpret_cast<TiltruneMI_CreateFn>(
        platform::FindSymbol(module, TILTRUNE_MI_CREATE));
    return create != nullptr && create() != nullptr;
}

TEST(LinkOnSearchPath, WithoutRegistryKeyTheBareNameIsLoaded) {
    if (!fake::RunsHereOnSearchPath()) return;
    fake::RegistryValue::Remove();
    fake::StandInJournal journal;
    platform::ModuleHandle module = LoadMotionLibrary();
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(IsGoodStandIn(module));
    const std::string seen = fake::LoadedModulePath(module);
    const std::string tail = std::string("standin") + fake::kPathSeparator + "good" +
                             fake::kPathSeparator + kFileName;
    EXPECT_EQ(seen.substr(seen.size() - std::min(seen.size(), tail.size())), tail) << seen;
    platform::FreeModule(module);
    EXPECT_EQ(journal.Lines(), (Lines{"load", "TiltruneMI_Create", "unload"}));
}

// A folder value of exactly `length` units that names `folder` (given without its trailing
// separator), padded with "current folder" steps.
std::u16string PaddedFolder(const std::string& folder, std::size_t length) {
    std::string value = folder;
    while (value.size() + 2 <= length) value += std::string(1, fake::kPathSeparator) + ".";
    if (value.size() < length) value += fake::kPathSeparator;
    return fake::Utf16(value);
}

TEST(LinkOnSearchPath, RegistryValueThatLeavesNoRoomForTheNameFallsBackToTheBareName) {
    if (!fake::RunsHereOnSearchPath()) return;
    // The registry's folder holds the null-create stand-in under the whole file name and under
    // every name that a clipped append could leave, so that loading any clipped path would show.
    fake::ScratchFolder scratch;
    const std::string source = fake::StandInFolder("null-create") + kFileName;
    std::vector<std::string> copies;
    for (std::size_t n = 1; n <= kFileName.size(); ++n) {
        copies.push_back(scratch.Path() + kFileName.substr(0, n));
        ASSERT_TRUE(fake::CopyFileTo(source, copies.back())) << copies.back();
    }
    std::string folder = scratch.Path();
    folder.pop_back();

    // 520 units in all: the folder, the separator, the 16 units of the name and the terminator
    // fit up to a folder of 502 units. A value is the folder padded with "current folder" steps
    // to its length, or with zeros after the folder's own terminator.
    struct Case {
        std::size_t length;
        bool terminated;
        bool zeros;
        bool fromRegistry;
    };
    const Case cases[] = {
        {502, true, false, true},    // the longest folder that makes a whole path
        {503, true, false, false},   // one unit too long: the terminator would not fit
        {510, true, false, false},
        {518, true, false, false},
        {519, true, false, false},   // fills the 1040 bytes with its terminator
        {520, false, false, false},  // fills the 1040 bytes without one
        {520, true, false, false},   // more than the buffer: the read itself fails
        {700, true, false, false},
        {520, false, true, true},    // a short folder, its terminator and zeros: fills 1040 bytes
    };
    fake::RegistryValue::Remove();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.terminated ? " terminated" : " unterminated") +
                     (c.zeros ? ", padded with zeros" : ""));
        ASSERT_LE(folder.size(), c.length);
        const std::u16string value =
            c.zeros ? fake::Utf16(folder) + std::u16string(c.length - folder.size(), u'\0')
                    : PaddedFolder(folder, c.length);
        fake::RegistryUnits registry(value, c.terminated);
        platform::ModuleHandle module = LoadMotionLibrary();
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(IsGoodStandIn(module), !c.fromRegistry) << fake::LoadedModulePath(module);
        platform::FreeModule(module);
    }
    for (const std::string& copy : copies) std::remove(copy.c_str());
}

}  // namespace
}  // namespace orrindale
