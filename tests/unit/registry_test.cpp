// The host API registry against a recording manager: what is requested, in which order, what is
// remembered as allocated and what shutdown hands back.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "plugin/registry.h"
#include "support/fake_host.h"

namespace orrindale {
namespace {

using Strings = std::vector<std::string>;

// With the member named as a template argument, each instantiation is a plain function whose
// address fits FieldRef::get, so fields of different pointer types can share one table.
template <typename Api, Api* Pellix::*F>
void*& At(Pellix& registry) {
    // Views the typed pointer's own storage as a void*, so assigning through the result, as SetAll
    // does, changes the registry's field and not a copy.
    return reinterpret_cast<void*&>(registry.*F);
}

// Each field of the registry with the table the fake host grants for it.
struct FieldRef {
    const char* name;
    void*& (*get)(Pellix&);
    // Takes the host as an argument because the tests build their own FakeHost, and the address of
    // its table is known only then.
    void* (*granted)(fake::FakeHost&);
    // True where the table comes through the proxy; NullProxyLeavesTheProxyApisNull expects null
    // in these fields when RequestAll gets no proxy.
    bool proxy;
};

// The one name serves as text for failure messages, as the table type (::api) and as the member of
// Pellix called the same. The lambda captures nothing, which is what lets it convert to the
// function pointer in FieldRef.
#define FIELD(api, table, proxy) \
    { #api, &At<::api, &Pellix::api>, [](fake::FakeHost& h) -> void* { return &h.table; }, proxy }
const FieldRef kFields[] = {
    FIELD(TransformationAspectAPI, transformation, false),
    FIELD(PlatformAspectAPI, platform, false),
    FIELD(MissionAPI, mission, false),
    FIELD(LifeformAspectAPI, lifeform, false),
    FIELD(LogAPI, log, false),
    FIELD(IMGuiAPI, imgui, false),
    FIELD(WorldAPI, worldApi, false),
    FIELD(EnvironmentAPI, environment, false),
    FIELD(ComponentAPI, componentTable, true),
    FIELD(ApplicationListenerAPI, applicationTable, true),
    FIELD(MissionListenerAPI, missionTable, true),
    FIELD(DebugUIListenerAPI, debugTable, true),
};
#undef FIELD

// Compared as a whole vector, so order and version count as much as the names. The first eight
// entries need no proxy, and the null-proxy test cuts the list there; a new direct request must
// move that cut too. LogAPI is the sole one allocated, hence the sole one to release.
const Strings kAllRequests = {
    "RequestAPI TransformationAspectAPI 3",
    "RequestAPI PlatformAspectAPI 3",
    "RequestAPI MissionAPI 2",
    "RequestAPI LifeformAspectAPI 1",
    "AllocateAPI LogAPI 1",
    "RequestAPI IMGuiAPI 1",
    "RequestAPI WorldAPI 3",
    "RequestAPI EnvironmentAPI 3",
    "RequestProxyAPI ComponentAPI 6",
    "RequestProxyAPI ApplicationListenerAPI 1",
    "RequestProxyAPI MissionListenerAPI 2",
    "RequestProxyAPI DebugUIListenerAPI 2",
};

// A value no manager hands out, to see whether a pointer was touched.
int gSentinelTarget = 0;
// Neither null nor one of the fake's tables, so a field holding it was left alone rather than
// cleared or granted.
void* const kSentinel = &gSentinelTarget;

void ExpectAllNull(Pellix& registry) {
    for (const FieldRef& f : kFields) EXPECT_EQ(f.get(registry), nullptr) << f.name;
}

// Writes the fields directly, past ObtainAPI, so the list of allocations stays as it was.
void SetAll(Pellix& registry, void* value) {
    for (const FieldRef& f : kFields) f.get(registry) = value;
}

// What ReleaseAPI received, for checks beyond the fake's journal.
struct ReleaseSeen {
    void** where;
    // Read during the call, since what where points to may be gone by the time the test looks.
    void* value;
};
// RecordRelease receives nothing but the pointer, so its log has to be a global. Nothing clears
// it: another test that installs RecordRelease must empty it before counting.
std::vector<ReleaseSeen> gReleases;
int32_t RecordRelease(void** api) {
    gReleases.push_back({api, api != nullptr ? *api : nullptr});
    return 0;
}

TEST(Registry, GrantedManagerFillsEveryPointerAndReleasesTheLogAlone) {
    fake::FakeHost host;
    host.Manager()->releaseAPI = RecordRelease;
    Pellix& registry = Pellix::Instance();

    registry.RequestAll(host.Manager(), host.Proxy());

    for (const FieldRef& f : kFields) EXPECT_EQ(f.get(registry), f.granted(host)) << f.name;
    // The eleven other tables were requested, not allocated, and must stay out of this list.
    EXPECT_EQ(registry.Allocated(), std::vector<void*>{&host.log});
    EXPECT_EQ(registry.GetManager(), host.Manager());
    EXPECT_EQ(registry.GetProxy(), host.Proxy());

    registry.ReleaseAll();

    ASSERT_EQ(gReleases.size(), 1u);
    EXPECT_EQ(gReleases[0].value, static_cast<void*>(&host.log));
    // A copy is handed over, not the registry's own field.
    EXPECT_NE(gReleases[0].where, reinterpret_cast<void**>(&registry.LogAPI));
    ExpectAllNull(registry);
    EXPECT_TRUE(registry.Allocated().empty());
    // Shutdown forgets the APIs, not the manager.
    EXPECT_EQ(registry.GetManager(), host.Manager());
    EXPECT_EQ(registry.GetProxy(), host.Proxy());
}

TEST(Registry, RequestsReachTheManagerInCatalogueOrderWithVersions) {
    fake::FakeHost host;
    Pellix::Instance().RequestAll(host.Manager(), host.Proxy());
    EXPECT_EQ(host.managerCalls, kAllRequests);
}

TEST(Registry, AllocationResultDecidesWhatIsReleased) {
    // AllocateAPI's result: 0 or more is success, whatever the value.
    struct Case {
        int32_t result;
        bool kept;
    };
    // The 7 rules out a check for exactly 0. With -1 the list stays empty and ReleaseAll may call
    // nothing; with 0 or 7 one ReleaseAPI follows.
    const Case cases[] = {{0, true}, {7, true}, {-1, false}, {-100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("AllocateAPI answers " + std::to_string(c.result));
        fake::FakeHost host;
        host.allocateResult = c.result;
        Pellix& registry = Pellix::Instance();
        registry.RequestAll(host.Manager(), host.Proxy());
        EXPECT_EQ(registry.Allocated().size(), c.kept ? 1u : 0u);
        EXPECT_EQ(registry.LogAPI, c.kept ? &host.log : nullptr);

        // Drops the start-up requests, so the comparison below sees the shutdown calls alone.
        host.managerCalls.clear();
        registry.ReleaseAll();
        EXPECT_EQ(host.managerCalls, c.kept ? Strings{"ReleaseAPI LogAPI"} : Strings{});
        ExpectAllNull(registry);
    }
}

// A manager that writes its answer and still reports failure.
int32_t WriteThenRefuse(const char*, int32_t, void** api) {
    *api = kSentinel;
    return -2;
}
int32_t RefuseWithoutWriting(const char*, int32_t, void**) { return -2; }

TEST(Registry, RefusedRequestLeavesThePointerAsTheManagerLeftIt) {
    fake::FakeHost host;
    host.Manager()->requestAPI = WriteThenRefuse;
    host.Manager()->allocateAPI = WriteThenRefuse;
    Pellix& registry = Pellix::Instance();

    registry.RequestAll(host.Manager(), host.Proxy());
    // The written value survives the refusal, while the second round below, with nothing written,
    // ends in null. Together they fix the order: the registry clears the pointer before the
    // request and does not touch it after a failure.
    EXPECT_EQ(static_cast<void*>(registry.MissionAPI), kSentinel);
    EXPECT_EQ(static_cast<void*>(registry.LogAPI), kSentinel);
    // LogAPI is not null here, yet nothing is listed: the result decides, not the pointer.
    EXPECT_TRUE(registry.Allocated().empty());

    // One that writes nothing leaves null, not the earlier value.
    host.Manager()->requestAPI = RefuseWithoutWriting;
    host.Manager()->allocateAPI = RefuseWithoutWriting;
    registry.RequestAll(host.Manager(), host.Proxy());
    EXPECT_EQ(registry.MissionAPI, nullptr);
    EXPECT_EQ(registry.LogAPI, nullptr);
    EXPECT_TRUE(registry.Allocated().empty());
    registry.ReleaseAll();
}

TEST(Registry, AllocateFailureMeansNothingToRelease) {
    fake::FakeHost host;
    host.allocateResult = -1;
    Pellix& registry = Pellix::Instance();
    registry.RequestAll(host.Manager(), host.Proxy());
    EXPECT_TRUE(registry.Allocated().empty());

    host.managerCalls.clear();
    registry.ReleaseAll();
    EXPECT_EQ(host.managerCalls, Strings{});
    ExpectAllNull(registry);
}

TEST(Registry, ReleaseWithoutManagerStillForgetsEverything) {
    fake::FakeHost host;
    Pellix& registry = Pellix::Instance();
    registry.RequestAll(host.Manager(), host.Proxy());
    ASSERT_EQ(registry.Allocated().size(), 1u);

    // A start-up with a null manager changes no pointer and leaves the allocated list alone.
    registry.RequestAll(nullptr, nullptr);
    for (const FieldRef& f : kFields) EXPECT_EQ(f.get(registry), f.granted(host)) << f.name;
    ASSERT_EQ(registry.Allocated().size(), 1u);

    host.managerCalls.clear();
    registry.ReleaseAll();
    // The log was still listed before this shutdown, so the absence of a call shows that the null
    // start-up replaced the stored manager as well.
    EXPECT_EQ(host.managerCalls, Strings{});
    EXPECT_TRUE(registry.Allocated().empty());
    ExpectAllNull(registry);
}

TEST(Registry, TwoStartUpsWithoutShutdownReleaseBothAllocations) {
    fake::FakeHost host;
    Pellix& registry = Pellix::Instance();
    registry.RequestAll(host.Manager(), host.Proxy());
    registry.RequestAll(host.Manager(), host.Proxy());
    // The fake grants the same table twice. Start-up appends without looking for duplicates, and
    // shutdown makes one call per entry, so two allocations get two releases.
    EXPECT_EQ(registry.Allocated(), (std::vector<void*>{&host.log, &host.log}));

    host.managerCalls.clear();
    registry.ReleaseAll();
    EXPECT_EQ(host.managerCalls, (Strings{"ReleaseAPI LogAPI", "ReleaseAPI LogAPI"}));
    EXPECT_TRUE(registry.Allocated().empty());
}

TEST(Registry, StartUpAfterShutdownRequestsEverythingAgain) {
    fake::FakeHost host;
    Pellix& registry = Pellix::Instance();
    registry.RequestAll(host.Manager(), host.Proxy());
    registry.ReleaseAll();
    host.managerCalls.clear();

    registry.RequestAll(host.Manager(), host.Proxy());
    EXPECT_EQ(host.managerCalls, kAllRequests);
    for (const FieldRef& f : kFields) EXPECT_EQ(f.get(registry), f.granted(host)) << f.name;
    registry.ReleaseAll();
}

TEST(Registry, NullProxyLeavesTheProxyApisNull) {
    fake::FakeHost host;
    Pellix& registry = Pellix::Instance();
    // Starting from the sentinel shows that a missing proxy clears the four proxy fields; starting
    // from null would hide fields that were skipped.
    SetAll(registry, kSentinel);
    registry.RequestAll(host.Manager(), nullptr);

    const Strings direct(kAllRequests.begin(), kAllRequests.begin() + 8);
    EXPECT_EQ(host.managerCalls, direct);
    for (const FieldRef& f : kFields) {
        EXPECT_EQ(f.get(registry), f.proxy ? nullptr : f.granted(host)) << f.name;
    }
    registry.ReleaseAll();
}

TEST(Registry, NullManagerChangesNothing) {
    fake::FakeHost host;
    Pellix& registry = Pellix::Instance();
    SetAll(registry, kSentinel);

    registry.RequestAll(nullptr, host.Proxy());
    // A null manager stops the start-up before the pointers are cleared, even with a proxy at
    // hand.
    for (const FieldRef& f : kFields) EXPECT_EQ(f.get(registry), kSentinel) << f.name;

    void* api = kSentinel;
    registry.ObtainAPI("LogAPI", 1, &api, AllocationType::Allocate);
    EXPECT_EQ(api, kSentinel);
    EXPECT_TRUE(registry.Allocated().empty());
    EXPECT_EQ(host.managerCalls, Strings{});
    // Takes the sentinels out of the registry, which outlives this test.
    registry.ReleaseAll();
}

TEST(Registry, NullTargetIsNotRequested) {
    fake::FakeHost host;
    Pellix& registry = Pellix::Instance();
    registry.RequestAll(host.Manager(), host.Proxy());
    host.managerCalls.clear();

    registry.ObtainAPI("MissionAPI", 2, nullptr, AllocationType::Request);
    registry.ObtainAPI("LogAPI", 1, nullptr, AllocationType::Allocate);
    EXPECT_EQ(host.managerCalls, Strings{});
    // The one entry dates from RequestAll above; the Allocate with a null target must not add a
    // second.
    EXPECT_EQ(registry.Allocated().size(), 1u);
    registry.ReleaseAll();
}

TEST(Registry, UnsupportedAllocationTypeNullsThePointerAndRequestsNothing) {
    fake::FakeHost host;
    Pellix& registry = Pellix::Instance();
    registry.RequestAll(host.Manager(), host.Proxy());
    host.managerCalls.clear();

    for (const int32_t type : {2, 4, -1, 1000}) {
        SCOPED_TRACE("allocation type " + std::to_string(type));
        void* api = kSentinel;
        registry.ObtainAPI("LogAPI", 1, &api, static_cast<AllocationType>(type));
        // Cleared though nothing was requested: the pointer is nulled whatever the type. With a
        // null manager a call leaves it alone, so the manager check comes before the clearing.
        EXPECT_EQ(api, nullptr);
    }
    EXPECT_EQ(host.managerCalls, Strings{});
    EXPECT_EQ(registry.Allocated().size(), 1u);
    registry.ReleaseAll();
}

// The race is a real first use only when nothing earlier in the process has called Instance().
TEST(Registry, ConcurrentFirstUseCreatesOneRegistry) {
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<Pellix*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing it; the rest may be
        // references, as the threads are joined before those locals go.
        threads.emplace_back([&, i] {
            // The threads count themselves and then wait for the count to reach 8, so the calls to
            // Instance() start as close together as possible.
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            // Each thread has its own slot in a vector sized beforehand, so no lock is needed; the
            // joins below make the writes visible to the comparison.
            seen[static_cast<std::size_t>(i)] = &Pellix::Instance();
        });
    }
    for (std::thread& t : threads) t.join();
    for (Pellix* p : seen) EXPECT_EQ(p, seen[0]);

    // Built once, so its request list holds each API once.
    fake::FakeHost host;
    seen[0]->RequestAll(host.Manager(), host.Proxy());
    EXPECT_EQ(host.managerCalls, kAllRequests);
    seen[0]->ReleaseAll();
}

}  // namespace
}  // namespace orrindale
