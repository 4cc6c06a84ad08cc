// Host events and messages between plugins: what each event does and
// returns, the relays with the host as sender, the user's aircraft and scenery
// plugins that events load and unload, and sending messages.

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace tvek_test;
using LineList = std::vector<std::string>;

// TVEK_STANDIN_SLOT turns the name of a host function into the number that recorded calls carry,
// so the tests can pick one kind of call out of everything the host was asked to do.
constexpr int kSlotDebugString = TVEK_STANDIN_SLOT(debugString);
constexpr int kSlotReceiveMessage = TVEK_STANDIN_SLOT(receiveMessage);

// Builds the line a "plain" fixture logs when it receives a message; it is compared as a whole
// string, so the format must match the fixture's exactly. The last number is the receiver's own
// id: MessageLine("a.tvk", 0, 108, 42, 1) gives "fx a.tvk: msg from=0 msg=108 param=42 id=1".
std::string MessageLine(const std::string& label, int from, int message, long param, int id) {
    return "fx " + label + ": msg from=" + std::to_string(from) + " msg=" +
           std::to_string(message) + " param=" + std::to_string(param) + " id=" +
           std::to_string(id);
}

// ---- The event table ---------------------------------------------------------

struct RelayCase {
    int event;
    int message;  // 0: nothing relayed
    // When false, the plugin must see 0 as the parameter, whatever the event hook was given.
    bool relaysParameter;
};
// gtest would otherwise print the struct's bytes, padding included.
void PrintTo(const RelayCase& c, std::ostream* out) { *out << "event " << c.event; }

class EventTable : public testing::TestWithParam<RelayCase> {};

// Each case builds its own SimHost, so the ids start afresh: the host record is 0 and a.tvk is 1,
// which makes a table of two.
TEST_P(EventTable, RelaysItsMessageFromTheHostAndReturnsOne) {
    const RelayCase c = GetParam();
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    // Taken after Initialize, so the start and enable lines stay out of the comparison; ClearCalls
    // does the same for the recorded calls.
    const size_t mark = env.host.Log().size();
    env.host.ClearCalls();

    // Parameter 5: not the user's aircraft, so events 3 and 8 change no plugin.
    EXPECT_EQ(TVEKEventHook(c.event, 5, 1.0f), 1);
    // Sender 0 is the host. RelayCase{3, 102, true} expects param=5, while RelayCase{2, 101,
    // false} expects param=0 from the same hook argument.
    const LineList expected =
        c.message ? LineList{MessageLine("a.tvk", 0, c.message, c.relaysParameter ? 5 : 0, 1)}
                  : LineList{};
    EXPECT_EQ(env.FixtureLinesSince(mark), expected);
    EXPECT_EQ(env.host.CallsTo(kSlotReceiveMessage).size(), c.message ? 1u : 0u)
        << "the host record receives every relay too";
    EXPECT_EQ(TVEKCountPlugins(), 2);
    // Delivery makes the receiving plugin current for a while; afterwards the host must be current
    // again.
    EXPECT_EQ(TVEKGetMyID(), 0);
}

// Numbers that relay nothing, such as -1 and 1000, must still return 1. Events 0, 10 and 12 are
// left out because they run flight loops or load scenery plugins and have tests of their own.
INSTANTIATE_TEST_SUITE_P(
    Events, EventTable,
    testing::Values(RelayCase{2, 101, false}, RelayCase{3, 102, true}, RelayCase{4, 103, false},
                    RelayCase{5, 0, false}, RelayCase{6, 104, false}, RelayCase{7, 105, false},
                    RelayCase{8, 106, true}, RelayCase{9, 0, false}, RelayCase{11, 107, false},
                    RelayCase{13, 108, true}, RelayCase{14, 109, true}, RelayCase{15, 110, true},
                    RelayCase{16, 0, false}, RelayCase{-1, 0, false}, RelayCase{1000, 0, false}),
    [](const testing::TestParamInfo<RelayCase>& info) {
        // gtest accepts only letters, digits and underscores in a test name, so -1 becomes
        // "minus1".
        const int e = info.param.event;
        return e < 0 ? "minus" + std::to_string(-e) : std::to_string(e);
    });

// Events 0 and 10 run the two flight loop phases. No loop exists here, and the result is still 1.
TEST(Events, FlightLoopEventsReturnTheProcessingResult) {
    SimHost env;
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    EXPECT_EQ(TVEKEventHook(0, 0, 1.0f), 1);
    EXPECT_EQ(TVEKEventHook(10, 0, 1.0f), 1);
}

TEST(Events, ARelayReachesTheHostFirstThenPluginsInIdOrderSkippingTheDisabled) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    env.AddPlugin("minimal", "b.tvk");  // no receive entry point
    env.AddPlugin("plain", "c.tvk");
    env.AddPlugin("plain", "d.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    // Ids follow the order of adding, so 3 is c.tvk. It is disabled before the calls are cleared
    // and the mark is taken, which keeps the disabling itself out of both records.
    TVEKDisablePlugin(3);
    env.host.ClearCalls();
    const size_t mark = env.host.Log().size();

    TVEKEventHook(13, 42, 1.0f);
    std::vector<std::string> order;
    // Both kinds of call go into one list because their relative order is the point: a plugin that
    // logged before the host received the message would stand in front.
    for (const auto& call : env.host.Calls()) {
        if (call.slot == kSlotReceiveMessage) order.push_back("host: " + call.args);
        if (call.slot == kSlotDebugString) order.push_back(call.args);
    }
    ASSERT_FALSE(order.empty());
    // rfind with position 0 is a starts-with test. It fixes the sender and the message and leaves
    // the text of the parameter open.
    EXPECT_EQ(order.front().rfind("host: 0, 108, ", 0), 0u) << order.front();
    EXPECT_EQ(env.FixtureLinesSince(mark),
              (LineList{MessageLine("a.tvk", 0, 108, 42, 1), MessageLine("d.tvk", 0, 108, 42, 4)}));
}

// ---- The user's aircraft ---------------------------------------------------------

class UserAircraft : public LibraryTest {
protected:
    // Only main.tvk is loaded at start-up, as id 1. Alpha and Beta get ids 2 and 3 when event 3
    // arrives for the user's aircraft.
    void Install() override {
        env_.AddPlugin("plain", "main.tvk");
        env_.AddAircraftPlugin("plain", "Alpha");
        env_.AddAircraftPlugin("plain", "Beta");
        env_.SelectUserAircraft();
    }
    void SetUp() override {
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // passed on here.
        ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
        ASSERT_EQ(TVEKCountPlugins(), 2) << "start-up does not look at the aircraft";
    }
    // An offset into the host's log, from which later checks read only what was added since.
    size_t Mark() const { return env_.host.Log().size(); }
};

// Because the relay comes first, Alpha and Beta do not see message 102 about their own loading.
// Both are started before either is enabled, hence enabled=0 in the two start lines.
TEST_F(UserAircraft, LoadedEventRelaysFirstThenLoadsAndEnablesItsPlugins) {
    const size_t mark = Mark();
    EXPECT_EQ(TVEKEventHook(3, 0, 1.0f), 1);
    EXPECT_EQ(env_.FixtureLinesSince(mark),
              (LineList{MessageLine("main.tvk", 0, 102, 0, 1),
                        "fx Alpha/lin_x64/Alpha.tvk: start id=2 name=Alpha/lin_x64/Alpha.tvk enabled=0",
                        "fx Beta/lin_x64/Beta.tvk: start id=3 name=Beta/lin_x64/Beta.tvk enabled=0",
                        "fx Alpha/lin_x64/Alpha.tvk: enable id=2 enabled=1",
                        "fx Beta/lin_x64/Beta.tvk: enable id=3 enabled=1"}));
    EXPECT_EQ(LinesStartingWith(env_.host.Log().substr(mark), "Fetching plugins for "),
              LineList{"Fetching plugins for " + env_.sim.Root() + "Aircraft/C1/plugins"});
}

// Here the relay order means that Alpha and Beta still receive 106 while enabled. Both are then
// disabled before either is stopped.
TEST_F(UserAircraft, UnloadedEventRelaysFirstThenDisablesAndUnloadsInLoadOrder) {
    TVEKEventHook(3, 0, 1.0f);
    const size_t mark = Mark();
    EXPECT_EQ(TVEKEventHook(8, 0, 1.0f), 1);
    EXPECT_EQ(env_.FixtureLinesSince(mark),
              (LineList{MessageLine("main.tvk", 0, 106, 0, 1),
                        MessageLine("Alpha/lin_x64/Alpha.tvk", 0, 106, 0, 2),
                        MessageLine("Beta/lin_x64/Beta.tvk", 0, 106, 0, 3),
                        "fx Alpha/lin_x64/Alpha.tvk: disable id=2 enabled=0",
                        "fx Beta/lin_x64/Beta.tvk: disable id=3 enabled=0",
                        "fx Alpha/lin_x64/Alpha.tvk: stop id=2", "fx Beta/lin_x64/Beta.tvk: stop id=3"}));
    EXPECT_EQ(TVEKCountPlugins(), 2) << "records at the end of the table go";

    // The same aircraft again loads its plugins again, with the same ids.
    TVEKEventHook(3, 0, 1.0f);
    // The host record, main.tvk, and Alpha and Beta back at ids 2 and 3.
    EXPECT_EQ(TVEKCountPlugins(), 4);
    EXPECT_EQ(TVEKIsPluginEnabled(3), 1);
}

TEST_F(UserAircraft, OtherAircraftAndPathsWithoutSlashLoadNothing) {
    TVEKEventHook(3, 2, 1.0f);
    EXPECT_EQ(TVEKCountPlugins(), 2);
    // Without a slash the path has no folder part from which a plugins folder could be formed.
    env_.host.SetUserAircraft("c1.acf", "c1.acf");
    TVEKEventHook(3, 0, 1.0f);
    EXPECT_EQ(TVEKCountPlugins(), 2);
}

TEST_F(UserAircraft, UnloadedEventForAnotherAircraftUnloadsNothing) {
    TVEKEventHook(3, 0, 1.0f);
    TVEKEventHook(8, 2, 1.0f);
    EXPECT_EQ(TVEKCountPlugins(), 4);
    EXPECT_EQ(TVEKIsPluginEnabled(2), 1);
}

TEST_F(UserAircraft, RecordsWithASceneryPluginBehindThemStayAndRefuseAReload) {
    env_.sim.AddFixture("plain", "Scenery/S1/plugins/Gamma/lin_x64/Gamma.tvk");
    TVEKEventHook(3, 0, 1.0f);
    const std::string scenery = env_.sim.Root() + "Scenery/S1/";
    // Event 12 carries the address of a C string in its integer parameter, so the string must stay
    // alive for the whole call.
    TVEKEventHook(12, reinterpret_cast<intptr_t>(scenery.c_str()), 1.0f);
    ASSERT_EQ(TVEKCountPlugins(), 5);
    EXPECT_EQ(TVEKIsPluginEnabled(4), 1) << "scenery plugins are enabled at once";

    // The table is host 0, main 1, Alpha 2, Beta 3, Gamma 4. Only records at the end are dropped,
    // and Gamma, which keeps running as id 4, holds the two before it in place.
    TVEKEventHook(8, 0, 1.0f);
    EXPECT_EQ(TVEKCountPlugins(), 5) << "the aircraft records stay, unloaded";
    EXPECT_EQ(TVEKIsPluginEnabled(2), 0);
    EXPECT_EQ(TVEKFindPluginBySignature("Alpha/lin_x64/Alpha.tvk"), 2);
    EXPECT_EQ(TVEKIsPluginEnabled(4), 1);

    const size_t mark = Mark();
    TVEKEventHook(3, 0, 1.0f);
    // One warning each for Alpha and Beta, whose second load is refused.
    EXPECT_EQ(LinesStartingWith(env_.host.Log().substr(mark), "Warning: ").size(), 2u)
        << "the kept records still hold the signatures";
    EXPECT_EQ(TVEKCountPlugins(), 5);
}

TEST_F(UserAircraft, ARefusedAircraftPluginLeavesNoIdInTheGroup) {
    // Install put two working plugins there; both must go so that the refusing one is the
    // aircraft's only plugin.
    env_.sim.Remove("Aircraft/C1/plugins/Alpha");
    env_.sim.Remove("Aircraft/C1/plugins/Beta");
    env_.AddAircraftPlugin("refuse", "Alpha");
    TVEKEventHook(3, 0, 1.0f);
    ASSERT_EQ(TVEKCountPlugins(), 2);

    // The scenery plugin takes the id the refused aircraft plugin had.
    env_.sim.AddFixture("plain", "Scenery/S1/plugins/Gamma/lin_x64/Gamma.tvk");
    const std::string scenery = env_.sim.Root() + "Scenery/S1/";
    TVEKEventHook(12, reinterpret_cast<intptr_t>(scenery.c_str()), 1.0f);
    ASSERT_EQ(TVEKCountPlugins(), 3);

    // If the aircraft's group still held id 2 from the refused plugin, this event would unload
    // Gamma in its place.
    TVEKEventHook(8, 0, 1.0f);
    EXPECT_EQ(TVEKCountPlugins(), 3);
    EXPECT_EQ(TVEKIsPluginEnabled(2), 1) << "the scenery plugin is not the aircraft's";
}

// The event still returns 1, and the host record remains alone in the table.
TEST(SceneryEvent, ANullPathLoadsNothing) {
    SimHost env;
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    EXPECT_EQ(TVEKEventHook(12, 0, 1.0f), 1);
    EXPECT_EQ(TVEKCountPlugins(), 1);
}

// ---- Messages between plugins ------------------------------------------------------

TEST(Messages, SenderIsTheCallingPluginAndDeliveryHappensInsideTheCall) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    env.AddPlugin("plain", "b.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    const size_t mark = env.host.Log().size();

    LineList seenInside;
    // RunAs makes plugin 1 current while the code runs, and that is where the sender comes from.
    // Asserting `ran` keeps the test from passing with code that was never executed.
    ASSERT_TRUE(RunAs(1, [&] {
                    TVEKSendMessageToPlugin(2, 7, reinterpret_cast<void*>(9));
                    TVEKSendMessageToPlugin(1, 8, nullptr);  // to itself
                    // Read before the calling code returns: if messages were queued for later,
                    // this list would be empty.
                    seenInside = env.FixtureLinesSince(mark);
                    EXPECT_EQ(TVEKGetMyID(), 1);
                }).ran);
    EXPECT_EQ(seenInside, (LineList{MessageLine("b.tvk", 1, 7, 9, 2), MessageLine("a.tvk", 1, 8, 0, 1)}));
    EXPECT_EQ(TVEKGetMyID(), 0);
}

TEST(Messages, ABroadcastFromAPluginReachesTheHostWithThatSender) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    ASSERT_TRUE(RunAs(1, [] { TVEKSendMessageToPlugin(-1, 77, nullptr); }).ran);
    // Calling back() on an empty vector is undefined, so this check has to stop the test first.
    ASSERT_FALSE(env.host.Messages().empty());
    EXPECT_EQ(env.host.Messages().back().rfind("1, 77, ", 0), 0u) << env.host.Messages().back();
}

TEST(Messages, NestedSendsRestoreEachCurrentPlugin) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    env.AddPlugin("plain", "b.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    int innerSelf = -1, afterInner = -1;
    ASSERT_TRUE(RunAs(1, [&] {
                    const RunResult inner = RunAs(2, [&] { innerSelf = TVEKGetMyID(); });
                    // The inner run is entered from plugin 1, so its sender is 1 and not the host.
                    EXPECT_EQ(inner.sender, 1);
                    afterInner = TVEKGetMyID();
                }).ran);
    EXPECT_EQ(innerSelf, 2);
    EXPECT_EQ(afterInner, 1);
    EXPECT_EQ(TVEKGetMyID(), 0);
}

TEST(Messages, TargetsThatAreNotPluginsReceiveNothing) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    const size_t mark = env.host.Log().size();
    // The table holds ids 0 and 1. Target 2 is the first id past its end, and -2 is negative
    // without being the broadcast value -1.
    for (int target : {2, 100, -2, -1000}) TVEKSendMessageToPlugin(target, 5, nullptr);
    EXPECT_EQ(env.FixtureLinesSince(mark), LineList{});
    EXPECT_TRUE(env.host.Messages().empty());
}

TEST(Messages, AnEmptyTableHasNoTargets) {
    SimHost env;
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    // Shutdown removes even the host record, so neither a broadcast nor a message to id 0 reaches
    // the host.
    env.host.Shutdown();
    TVEKSendMessageToPlugin(-1, 5, nullptr);
    TVEKSendMessageToPlugin(0, 5, nullptr);
    EXPECT_TRUE(env.host.Messages().empty());
}

}  // namespace
