// Results that arrive after the request: handed over at once to an enabled
// plugin, held back while it is disabled and handed over newest first when it
// is enabled, released without calling it once it has gone, and never lost
// or handed over twice, whatever happens to the plugin table meanwhile.
// Background object loads are the deliveries the tests drive.

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKScenery.h>
#include <TVEK/TVEKUtilities.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace tvek_test;
using tvek_host::FormatArg;
using tvek_host::SlotCall;
using LineList = std::vector<std::string>;

constexpr int kSlotUnloadObject = TVEK_STANDIN_SLOT(unloadObject);
constexpr int kSlotLoadObjectAsync = TVEK_STANDIN_SLOT(loadObjectAsync);
constexpr int kSlotDebugString = TVEK_STANDIN_SLOT(debugString);

// Every call of the completion callback, as the plugin saw it.
struct Arrival {
    TVEKObjectRef object;
    intptr_t ref;
    int current;
    int enabled;
};
std::vector<Arrival> gArrivals;

void Arrived(TVEKObjectRef object, void* refcon) {
    const int me = TVEKGetMyID();
    const auto ref = reinterpret_cast<intptr_t>(refcon);
    gArrivals.push_back({object, ref, me, TVEKIsPluginEnabled(me)});
    TVEKDebugString(("arrived " + std::to_string(ref) + " as " + std::to_string(me) + "\n").c_str());
}

void* Ref(intptr_t value) { return reinterpret_cast<void*>(value); }

// Asks for one background load per ref, as the plugin.
void RequestAs(int plugin, std::initializer_list<intptr_t> refs) {
    ASSERT_TRUE(RunAs(plugin, [&] {
                    for (intptr_t ref : refs) TVEKLoadObjectAsync("a.obj", Arrived, Ref(ref));
                }).ran);
}

// The log lines since a mark that tell the order of entry points and arrivals.
LineList OrderSince(const SimHost& env, size_t mark) {
    LineList order;
    for (const std::string& line : Lines(env.host.Log().substr(mark)))
        if (line.rfind("fx ", 0) == 0 || line.rfind("arrived ", 0) == 0) order.push_back(line);
    return order;
}

void Reload(SimHost& env) {
    TVEKReloadPlugins();
    env.host.RunFrames(1, 0.05f);
}

TEST(Delivery, AResultForAnEnabledPluginArrivesAtOnceWithThePluginCurrent) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    env.AddPlugin("plain", "b.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    RequestAs(2, {7});
    ASSERT_EQ(env.host.PendingAsyncLoads(), 1);
    EXPECT_TRUE(gArrivals.empty());

    EXPECT_EQ(env.host.CompleteAsyncLoads(), 1);
    ASSERT_EQ(gArrivals.size(), 1u);
    EXPECT_NE(gArrivals[0].object, nullptr);
    EXPECT_EQ(gArrivals[0].ref, 7);
    EXPECT_EQ(gArrivals[0].current, 2);
    EXPECT_EQ(gArrivals[0].enabled, 1);
    EXPECT_EQ(TVEKGetMyID(), 0) << "the host is current again";
    EXPECT_TRUE(env.host.CallsTo(kSlotUnloadObject).empty());
}

TEST(Delivery, ResultsArrivingWhileDisabledWaitAndComeNewestFirstWhenEnabled) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    RequestAs(1, {1, 2, 3});
    TVEKDisablePlugin(1);
    EXPECT_EQ(env.host.CompleteAsyncLoads(), 3);
    EXPECT_TRUE(gArrivals.empty()) << "a disabled plugin is not called";

    const size_t mark = env.host.Log().size();
    EXPECT_EQ(TVEKEnablePlugin(1), 1);
    EXPECT_EQ(OrderSince(env, mark),
              (LineList{"fx a.tvk: enable id=1 enabled=1", "arrived 3 as 1", "arrived 2 as 1",
                        "arrived 1 as 1"}));
    EXPECT_EQ(TVEKGetMyID(), 0);

    // Handed over once: cycling the plugin again brings nothing.
    TVEKDisablePlugin(1);
    TVEKEnablePlugin(1);
    EXPECT_EQ(gArrivals.size(), 3u);
}

// Ways a plugin goes away while its request is in flight. After a reload the
// same library is loaded again under the same id: the result is still not
// the new instance's.
struct GoneCase {
    const char* name;
    std::function<void(SimHost&)> goAway;
};

class GoneWhileInFlight : public testing::TestWithParam<GoneCase> {};

TEST_P(GoneWhileInFlight, TheResultIsReleasedOnArrivalWithoutCallingThePlugin) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    RequestAs(1, {1});
    GetParam().goAway(env);
    env.host.ClearCalls();

    EXPECT_EQ(env.host.CompleteAsyncLoads(), 1);
    EXPECT_TRUE(gArrivals.empty());
    const std::vector<SlotCall> unloads = env.host.CallsTo(kSlotUnloadObject);
    ASSERT_EQ(unloads.size(), 1u) << "the object is unloaded at once";
    EXPECT_NE(unloads[0].args, "null");
    EXPECT_EQ(TVEKGetMyID(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Delivery, GoneWhileInFlight,
    testing::Values(GoneCase{"Shutdown", [](SimHost& env) { env.host.Shutdown(); }},
                    GoneCase{"Reload", [](SimHost& env) { Reload(env); }}),
    [](const testing::TestParamInfo<GoneCase>& info) { return info.param.name; });

TEST(Delivery, DeferredResultsAreReleasedDuringUnloadBeforeTheStopEntryPoint) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    RequestAs(1, {1, 2});
    TVEKDisablePlugin(1);
    env.host.CompleteAsyncLoads();
    env.host.ClearCalls();

    env.host.Shutdown();
    std::vector<int> order;  // 107 for each release, 0 for the stop entry point
    for (const SlotCall& call : env.host.Calls()) {
        if (call.slot == kSlotUnloadObject) order.push_back(kSlotUnloadObject);
        if (call.slot == kSlotDebugString && call.args.find("fx a.tvk: stop") != std::string::npos)
            order.push_back(0);
    }
    EXPECT_EQ(order, (std::vector<int>{kSlotUnloadObject, kSlotUnloadObject, 0}));
    EXPECT_TRUE(gArrivals.empty());
}

// The host (id 0) is never unloaded: its requests are released when the table
// is emptied under them, and otherwise arrive with the host current.
TEST(Delivery, TheHostsOwnRequestsArriveWithTheHostCurrent) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    TVEKLoadObjectAsync("host.obj", Arrived, Ref(5));
    env.host.CompleteAsyncLoads();
    ASSERT_EQ(gArrivals.size(), 1u);
    EXPECT_EQ(gArrivals[0].current, 0);
    EXPECT_EQ(gArrivals[0].ref, 5);
}

class HostRequestWhenTheTableEmpties : public testing::TestWithParam<GoneCase> {};

TEST_P(HostRequestWhenTheTableEmpties, IsReleasedOnArrivalNotLost) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    TVEKLoadObjectAsync("host.obj", Arrived, Ref(5));
    GetParam().goAway(env);
    env.host.ClearCalls();

    EXPECT_EQ(env.host.CompleteAsyncLoads(), 1);
    EXPECT_TRUE(gArrivals.empty()) << "not handed to the host record made afterwards";
    EXPECT_EQ(env.host.CallsTo(kSlotUnloadObject).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Delivery, HostRequestWhenTheTableEmpties,
    testing::Values(GoneCase{"Shutdown", [](SimHost& env) { env.host.Shutdown(); }},
                    GoneCase{"Reload", [](SimHost& env) { Reload(env); }}),
    [](const testing::TestParamInfo<GoneCase>& info) { return info.param.name; });

// Made while the plugin table is empty (the host asks during the reload
// dialog), a request belongs to nobody: not to the record that takes the id
// it named once the table is filled again.
TEST(Delivery, ARequestWithoutAValidPluginIsReleasedEvenOnceItsIdExistsAgain) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    int countWhenAsked = -1;
    env.host.OnCall([&](const SlotCall& call) {
        if (call.slot != TVEK_STANDIN_SLOT(showReloadDialog)) return;
        countWhenAsked = TVEKCountPlugins();
        TVEKLoadObjectAsync("late.obj", Arrived, Ref(9));
    });
    Reload(env);
    env.host.OnCall(nullptr);
    ASSERT_EQ(countWhenAsked, 0);
    ASSERT_EQ(TVEKCountPlugins(), 2);
    env.host.ClearCalls();

    env.host.CompleteAsyncLoads();
    EXPECT_TRUE(gArrivals.empty());
    EXPECT_EQ(env.host.CallsTo(kSlotUnloadObject).size(), 1u);
}

// Records move when the table grows; the first delivery of each list points
// back at its head. With stale back links, unlinking writes into freed memory
// (the sanitizer build stops there) and the heads keep freed deliveries.
TEST(Delivery, ListsKeepTheirBackLinksWhenThePluginTableGrows) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    constexpr int kSceneryPlugins = 40;
    for (int i = 0; i < kSceneryPlugins; ++i) {
        const std::string name = "S" + std::to_string(100 + i);
        env.sim.AddFixture("plain", "Scenery/S1/plugins/" + name + "/lin_x64/" + name + ".tvk");
    }
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    RequestAs(1, {1, 2});                          // 1 will wait deferred, 2 pending
    TVEKLoadObjectAsync("host.obj", Arrived, Ref(3));  // pending in the host record
    TVEKDisablePlugin(1);
    ASSERT_TRUE(env.host.CompleteOldestAsyncLoad());

    const std::string scenery = env.sim.Root() + "Scenery/S1/";
    TVEKEventHook(12, reinterpret_cast<intptr_t>(scenery.c_str()), 1.0f);
    ASSERT_EQ(TVEKCountPlugins(), 2 + kSceneryPlugins);

    TVEKEnablePlugin(1);
    env.host.CompleteAsyncLoads();
    std::vector<std::pair<intptr_t, int>> arrivals;
    for (const Arrival& a : gArrivals) arrivals.push_back({a.ref, a.current});
    EXPECT_EQ(arrivals, (std::vector<std::pair<intptr_t, int>>{{1, 1}, {2, 1}, {3, 0}}));

    // The lists are whole again: they take and give new deliveries, and
    // unloading finds nothing left in them.
    RequestAs(1, {4});
    env.host.CompleteAsyncLoads();
    ASSERT_EQ(gArrivals.size(), 4u);
    EXPECT_EQ(gArrivals[3].ref, 4);
    env.host.ClearCalls();
    env.host.Shutdown();
    EXPECT_EQ(env.host.PendingAsyncLoads(), 0);
    EXPECT_EQ(gArrivals.size(), 4u);
}

// A request made by the stop entry point has nobody left to receive it, also
// when the plugin's record stays in the table (an aircraft plugin with a
// scenery plugin behind it).
TEST(Delivery, ARequestOfTheStopEntryPointIsReleasedWhenItArrives) {
    SimHost env;
    env.AddPlugin("plain", "main.tvk");
    env.AddAircraftPlugin("loadatstop", "Alpha");
    env.sim.AddFixture("plain", "Scenery/S1/plugins/Gamma/lin_x64/Gamma.tvk");
    env.SelectUserAircraft();
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    TVEKEventHook(3, 0, 1.0f);
    const std::string scenery = env.sim.Root() + "Scenery/S1/";
    TVEKEventHook(12, reinterpret_cast<intptr_t>(scenery.c_str()), 1.0f);
    ASSERT_EQ(TVEKCountPlugins(), 4);

    TVEKEventHook(8, 0, 1.0f);
    ASSERT_EQ(TVEKCountPlugins(), 4) << "the aircraft record stays, unloaded";
    ASSERT_EQ(env.host.PendingAsyncLoads(), 1);
    env.host.ClearCalls();
    const size_t mark = env.host.Log().size();

    env.host.CompleteAsyncLoads();
    EXPECT_EQ(env.host.CallsTo(kSlotUnloadObject).size(), 1u) << "released at once";
    TVEKEnablePlugin(2);  // the kept record: nothing may wait there for it
    EXPECT_TRUE(LinesStartingWith(env.host.Log().substr(mark), "fx Alpha").empty());
}

// ---- Every delivery ends exactly once --------------------------------------------

// One request: who asked, and in which generation of the plugin table.
struct Request {
    std::string signature;
    int generation;
    int arrivals = 0;
};

struct Ledger {
    std::deque<Request> requests;  // stable addresses: the refcons
    int generation = 0;
    int misdelivered = 0;
    std::map<std::string, int> delivered;  // object -> callbacks
    std::map<std::string, int> unloaded;   // object -> slot 107 calls
};
Ledger gLedger;

void Counted(TVEKObjectRef object, void* refcon) {
    Request& request = *static_cast<Request*>(refcon);
    ++request.arrivals;
    ++gLedger.delivered[FormatArg(static_cast<const void*>(object))];
    const int me = TVEKGetMyID();
    // The asker itself, enabled, from the same start: not a successor.
    if (InfoOf(me).signature != request.signature || request.generation != gLedger.generation ||
        !TVEKIsPluginEnabled(me))
        ++gLedger.misdelivered;
}

// Every plugin that can run code asks twice; so does the host.
void RequestFromEveryone() {
    for (int id = 0; id < TVEKCountPlugins(); ++id) {
        for (int n = 0; n < 2; ++n) {
            gLedger.requests.push_back({InfoOf(id).signature, gLedger.generation});
            Request* request = &gLedger.requests.back();
            auto ask = [request] { TVEKLoadObjectAsync("x.obj", Counted, request); };
            if (id == 0)
                ask();
            else if (!RunAs(id, ask).ran)
                gLedger.requests.pop_back();
        }
    }
}

void CompleteOldest(SimHost& env, int count) {
    for (int i = 0; i < count; ++i) env.host.CompleteOldestAsyncLoad();
}

TEST(Delivery, EveryRequestEndsExactlyOnceAcrossReloadsDisablesAndUnloads) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    env.AddPlugin("plain", "b.tvk");
    env.AddAircraftPlugin("plain", "Alpha");
    env.SelectUserAircraft();
    env.host.OnCall([](const SlotCall& call) {
        if (call.slot == kSlotUnloadObject) ++gLedger.unloaded[call.args];
    });
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);

    for (int round = 0; round < 3; ++round) {
        TVEKEventHook(3, 0, 1.0f);  // the aircraft and its plugin
        RequestFromEveryone();
        CompleteOldest(env, 3);
        TVEKDisablePlugin(2);
        RequestFromEveryone();
        CompleteOldest(env, 6);  // some arrive for the disabled plugin
        TVEKEventHook(8, 0, 1.0f);  // the aircraft's plugin goes
        RequestFromEveryone();
        CompleteOldest(env, 2);
        TVEKEnablePlugin(2);
        RequestFromEveryone();
        TVEKDisablePlugin(1);
        CompleteOldest(env, 4);
        ++gLedger.generation;
        Reload(env);
    }
    RequestFromEveryone();
    TVEKDisablePlugin(1);
    CompleteOldest(env, 3);
    env.host.Shutdown();
    env.host.CompleteAsyncLoads();

    const int requests = static_cast<int>(gLedger.requests.size());
    ASSERT_EQ(static_cast<int>(env.host.CallsTo(kSlotLoadObjectAsync).size()), requests);
    ASSERT_GT(requests, 50);
    EXPECT_EQ(gLedger.misdelivered, 0);
    for (const Request& request : gLedger.requests) EXPECT_LE(request.arrivals, 1);

    // Delivered objects were the plugins' and went with them (the host's
    // stay); every other object was released unseen, once.
    int delivered = 0, released = 0;
    for (const auto& [object, callbacks] : gLedger.delivered) {
        EXPECT_EQ(callbacks, 1) << object;
        EXPECT_LE(gLedger.unloaded[object], 1) << object;
        ++delivered;
    }
    for (const auto& [object, unloads] : gLedger.unloaded) {
        if (gLedger.delivered.count(object)) continue;
        EXPECT_EQ(unloads, 1) << object;
        ++released;
    }
    EXPECT_GT(delivered, 0);
    EXPECT_GT(released, 0);
    EXPECT_EQ(delivered + released, requests) << "each delivery ends exactly once";
}

}  // namespace
