// The library's entry points and the four tables it registers: order, versions, slot placement,
// the identity queries, the component path, and that nothing thrown below a table operation
// reaches the host.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/component_path.h"
#include "plugin/entry.h"
#include "plugin/registry.h"
#include "support/environment.h"
#include "support/fake_host.h"
#include "support/plugin_loader.h"

namespace orrindale {
namespace {

using Strings = std::vector<std::string>;

// The four tables as a host holds them after registration.
struct Tables {
    // Register is handed over as a plain function pointer with no instance argument, so a
    // registrar has to exist before registration starts. As a member it is built before the
    // constructor body runs.
    fake::Registrar registrar;
    int32_t result = 0;
    // These four point into the library's static tables and own nothing. They stay null unless the
    // constructor fills them, so tests check them before reading a slot.
    const ComponentAPI* component = nullptr;
    const ApplicationListenerAPI* application = nullptr;
    const DebugUIListenerAPI* debug = nullptr;
    const MissionListenerAPI* mission = nullptr;

    Tables() {
        result = RegisterAPI_v6(&fake::Registrar::Register);
        component = registrar.Component();
        application = registrar.ApplicationListener();
        debug = registrar.DebugUIListener();
        mission = registrar.MissionListener();
    }
};

// Flattens each call to text such as "ComponentAPI 6", so that one comparison covers names,
// versions, order and count together.
Strings NamesAndVersions(const std::vector<fake::Registration>& calls) {
    Strings out;
    for (const fake::Registration& call : calls) {
        out.push_back(call.name + " " + std::to_string(call.version));
    }
    return out;
}

TEST(Entry, RegistersFourTablesInOrderAndAnswersTheLastResult) {
    fake::Registrar registrar;
    // The first three results are not looked at, refusals included.
    registrar.results = {-1, -2, -3, 44};
    EXPECT_EQ(RegisterAPI_v6(&fake::Registrar::Register), 44);
    EXPECT_EQ(NamesAndVersions(registrar.calls),
              (Strings{"ComponentAPI 6", "ApplicationListenerAPI 1", "DebugUIListenerAPI 2",
                       "MissionListenerAPI 2"}));
    for (const fake::Registration& call : registrar.calls) EXPECT_NE(call.table, 0u) << call.name;

    // The second round reverses the pattern: three zeros, then a negative last result, which must
    // come back unchanged.
    registrar.results = {0, 0, 0, -9};
    // Cleared so that the count of four below belongs to the second registration alone.
    registrar.calls.clear();
    EXPECT_EQ(RegisterAPI_v6(&fake::Registrar::Register), -9);
    EXPECT_EQ(registrar.calls.size(), 4u);
}

TEST(Entry, TablesStayValidAndHoldEachOperationInItsSlot) {
    const Tables t;
    // These are ASSERTs because the lines below dereference the pointers and index the calls.
    ASSERT_EQ(t.registrar.calls.size(), 4u);
    ASSERT_NE(t.component, nullptr);
    ASSERT_NE(t.application, nullptr);
    ASSERT_NE(t.debug, nullptr);
    ASSERT_NE(t.mission, nullptr);

    // Read after RegisterAPI_v6 returned: the tables outlive the call.
    const void* componentSlots[] = {
        reinterpret_cast<const void*>(t.component->setComponentPath),
        reinterpret_cast<const void*>(t.component->startComponent),
        reinterpret_cast<const void*>(t.component->shutdownComponent),
        reinterpret_cast<const void*>(t.component->returnZero),
        reinterpret_cast<const void*>(t.component->queryInteger),
        reinterpret_cast<const void*>(t.component->getComponentName),
        reinterpret_cast<const void*>(t.component->getComponentVersion),
        reinterpret_cast<const void*>(t.application->onFrameUpdate),
        reinterpret_cast<const void*>(t.debug->onDebugDraw),
        reinterpret_cast<const void*>(t.debug->doNothing1),
        reinterpret_cast<const void*>(t.mission->onMissionStart),
    };
    // Every operation but the shared ones is its own function.
    for (std::size_t i = 0; i < std::size(componentSlots); ++i) {
        EXPECT_NE(componentSlots[i], nullptr) << "operation " << i;
        // Starting at i + 1 compares each pair once and no entry with itself: 11 entries give 55
        // pairs. The shared functions returnZero and doNothing1 stand in the list once each, or
        // they would fail here.
        for (std::size_t j = i + 1; j < std::size(componentSlots); ++j) {
            EXPECT_NE(componentSlots[i], componentSlots[j]) << "operations " << i << " and " << j;
        }
    }

    // Five slots in three tables are expected to hold one and the same function. Comparing
    // addresses proves the sharing, and the call proves that it answers 0.
    const ReturnZeroFn returnZeroSlots[] = {t.component->returnZero, t.application->returnZero,
                                            t.mission->returnZero1, t.mission->returnZero2,
                                            t.mission->returnZero3};
    for (ReturnZeroFn slot : returnZeroSlots) {
        EXPECT_EQ(slot, t.component->returnZero);
        EXPECT_EQ(slot(), 0);
    }
    EXPECT_EQ(t.debug->doNothing1, t.debug->doNothing2);
    t.debug->doNothing1();

    // A second registration hands over the same static tables.
    fake::Registrar again;
    // The callback is the same function pointer as before, yet these calls are expected in the
    // registrar built last, while the first one keeps its own four for the comparison.
    RegisterAPI_v6(&fake::Registrar::Register);
    ASSERT_EQ(again.calls.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(again.calls[i].table, t.registrar.calls[i].table);
}

TEST(Entry, IdentityQueriesAnswerSizeTextOrNothing) {
    const Tables t;
    ASSERT_NE(t.component, nullptr);
    // Larger than either text with its terminator (9 + 1 = 10 for the name, 11 + 1 = 12 for the
    // version), so the spare bytes show a write past the end.
    constexpr std::size_t kBytes = 16;
    const std::string untouched(kBytes, '#');
    struct Case {
        const char* what;
        bool version;  // GetComponentVersion, else GetComponentName
        bool nullSize;
        bool nullBuffer;
        // On entry the room in the buffer, terminator included. Only a null buffer turns the call
        // into a question about the size; with a real buffer the value comes back as it was.
        int32_t size;
        int32_t result;
        int32_t sizeAfter;
        std::string buffer;  // all 16 bytes after the call
    };
    // A null size is refused with -3 even when the buffer is null too. A buffer that is too short
    // is no error: size 9 for the 10-byte name gives result 0 and a lone terminator. The expected
    // strings carry an explicit length of 16, since the embedded zero would otherwise cut them
    // off.
    const Case cases[] = {
        {"null size", false, true, false, 10, -3, 10, untouched},
        {"null size, version", true, true, false, 12, -3, 12, untouched},
        {"null size and buffer", false, true, true, 10, -3, 10, untouched},
        {"null buffer asks the name's size", false, false, true, 77, 0, 10, untouched},
        {"null buffer asks the version's size", true, false, true, 77, 0, 12, untouched},
        {"name fits exactly", false, false, false, 10, 0, 10, std::string("Orrindale\0######", 16)},
        {"name with room", false, false, false, 16, 0, 16, std::string("Orrindale\0######", 16)},
        {"name one short", false, false, false, 9, 0, 9, std::string(1, '\0') + std::string(15, '#')},
        {"name in one byte", false, false, false, 1, 0, 1, std::string(1, '\0') + std::string(15, '#')},
        {"version fits exactly", true, false, false, 12, 0, 12, std::string("999.999.999\0####", 16)},
        {"version one short", true, false, false, 11, 0, 11, std::string(1, '\0') + std::string(15, '#')},
        // No room at all: nothing is written, not even the terminator.
        {"size 0", false, false, false, 0, 0, 0, untouched},
        {"size -1", false, false, false, -1, 0, -1, untouched},
        {"size INT32_MIN", true, false, false, INT32_MIN, 0, INT32_MIN, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char buffer[kBytes];
        std::memset(buffer, '#', kBytes);
        // A copy, because the query may write through the pointer while the cases are const.
        int32_t size = c.size;
        const IdentityQueryFn query =
            c.version ? t.component->getComponentVersion : t.component->getComponentName;
        EXPECT_EQ(query(c.nullSize ? nullptr : &size, c.nullBuffer ? nullptr : buffer), c.result);
        EXPECT_EQ(size, c.sizeAfter);
        // Built with a length, so that the bytes behind the terminator are compared as well.
        EXPECT_EQ(std::string(buffer, kBytes), c.buffer);
    }
}

TEST(Entry, QueryIntegerWritesZero) {
    const Tables t;
    // Starts away from zero, so that a query which wrote nothing would be noticed.
    int32_t value = 12345;
    EXPECT_EQ(t.component->queryInteger(&value), 0);
    EXPECT_EQ(value, 0);
}

TEST(Entry, ComponentPathKeepsACopyOfTheLastText) {
    const Tables t;
    char first[] = "C:\\first\\";
    char second[] = "D:\\second\\";
    EXPECT_EQ(t.component->setComponentPath(first), 0);
    EXPECT_EQ(t.component->setComponentPath(second), 0);
    // The new text has 10 characters, as the old one has, so it fits the array with its
    // terminator. Had the component kept the pointer, the path would now read "changed!!!".
    std::strcpy(second, "changed!!!");
    EXPECT_EQ(ComponentPath(), "D:\\second\\");
}

TEST(Entry, NullComponentPathIsTheEmptyPath) {
    const Tables t;
    // A path is set first so that the null has something to clear.
    EXPECT_EQ(t.component->setComponentPath("C:\\first\\"), 0);
    EXPECT_EQ(t.component->setComponentPath(nullptr), 0);
    EXPECT_EQ(ComponentPath(), "");
}

TEST(Entry, DllMainAnswersTrueForEveryReason) {
    int module = 0;
    // 0 to 3 are the four reasons Windows passes: process detach, process attach, thread attach
    // and thread detach.
    for (uint32_t reason = 0; reason <= 3; ++reason) {
        EXPECT_EQ(DllMain(&module, reason, nullptr), 1) << "reason " << reason;
        EXPECT_EQ(DllMain(nullptr, reason, &module), 1) << "reason " << reason;
    }
}

// Nothing thrown below a table operation may reach the host, which is C and cannot unwind.
TEST(Entry, NothingThrownCrossesARegistrationOrTableOperation) {
    // A registration that cannot be made answers -1: without a registration function (nothing
    // is registered, through it or otherwise), or when the function throws.
    struct Registering {
        const char* what;
        bool function;
        int throwAt;
        std::size_t calls;  // that reach the registrar
    };
    const Registering registerings[] = {
        {"no registration function", false, -1, 0},
        {"registration 0 throws", true, 0, 0},
        {"registration 3 throws", true, 3, 3},
    };
    for (const Registering& c : registerings) {
        SCOPED_TRACE(c.what);
        fake::Registrar registrar;
        registrar.throwAt = c.throwAt;
        int32_t result = 0;
        EXPECT_NO_THROW(result = RegisterAPI_v6(c.function ? &fake::Registrar::Register : nullptr));
        EXPECT_EQ(result, -1);
        EXPECT_EQ(registrar.calls.size(), c.calls);
    }

    const Tables t;
    fake::ScratchFolder folder;
    // Not JSON, so that a mission start has an error to log.
    folder.Write("{ not json");
    fake::FakeHost host;
    t.component->setComponentPath(folder.Path().c_str());

    struct Case {
        const char* what;
        void (*arrange)(fake::FakeHost&);
        int32_t (*call)(const Tables&, fake::FakeHost&);
    };
    const Case cases[] = {
        {"start-up logging",
         [](fake::FakeHost& h) { h.logThrows = true; },
         [](const Tables& s, fake::FakeHost& h) {
             return s.component->startComponent(h.Manager(), h.Proxy());
         }},
        {"frame query",
         [](fake::FakeHost& h) {
             h.logThrows = false;
             h.mission.getPauseState = [](int32_t*) -> int32_t { throw std::runtime_error("pause"); };
         },
         [](const Tables& s, fake::FakeHost&) { return s.application->onFrameUpdate(0.02f); }},
        {"debug drawing",
         [](fake::FakeHost& h) {
             h.imgui.addToggle = [](const char*, int32_t*, int32_t*) -> int32_t {
                 throw std::runtime_error("toggle");
             };
         },
         [](const Tables& s, fake::FakeHost&) {
             s.debug->onDebugDraw();
             return 0;
         }},
        {"mission start logging",
         [](fake::FakeHost& h) { h.logThrows = true; },
         [](const Tables& s, fake::FakeHost&) { return s.mission->onMissionStart(); }},
        {"shutdown logging",
         [](fake::FakeHost& h) { h.logThrows = true; },
         [](const Tables& s, fake::FakeHost&) { return s.component->shutdownComponent(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(host);
        int32_t result = -1;
        EXPECT_NO_THROW(result = c.call(t, host));
        EXPECT_EQ(result, 0);
    }
    // The start-up that threw had still obtained the APIs; it got no further than the log.
    EXPECT_EQ(host.logLines, Strings{});

    host.logThrows = false;
    EXPECT_EQ(t.component->shutdownComponent(), 0);
    EXPECT_EQ(Pellix::Instance().LogAPI, nullptr);
}

}  // namespace
}  // namespace orrindale
