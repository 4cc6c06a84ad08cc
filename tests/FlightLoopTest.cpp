// Flight loops: creation, scheduling by seconds and by passes, the two
// phases, removal while the pass walks the loops, owners, handles that are
// no live loop, and the reload at the end of a pass. The loops belong to
// fixture plugins (created from code run as the plugin); their callbacks are
// this test's. Every case runs with the host's assertion handler present, and
// the list's consistency checks must stay silent throughout.

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKProcessing.h>
#include <TVEK/TVEKUtilities.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tvek_test;
using Texts = std::vector<std::string>;
using Ints = std::vector<int>;

constexpr int kSlotElapsed = TVEK_STANDIN_SLOT(getElapsedTime);
// Exact in binary, so that sums of frame times compare exactly.
constexpr float kFrame = 0.25f;
constexpr int kA = 1;  // a.tvk
constexpr int kB = 2;  // b.tvk

constexpr const char* kNotOwnedSchedule =
    "Attempt to schedule a flight loop callback owned by another plugin.";
constexpr const char* kNotOwnedRemove =
    "Attempt to remove a flight loop callback owned by another plugin.";

// One call of a test loop's callback.
struct Call {
    std::string loop;
    float sinceLast;
    float now;
    int counter;
    int cycleNumber;  // TVEKGetCycleNumber() inside the call
    int current;      // TVEKGetMyID() inside the call
};
std::vector<Call> gCalls;

// What a plugin's error callback received.
struct Report {
    int plugin;
    std::string message;
    bool operator==(const Report&) const = default;
};
void PrintTo(const Report& r, std::ostream* out) { *out << r.plugin << ": " << r.message; }
std::vector<Report> gReports;
void CollectError(const char* message) { gReports.push_back({TVEKGetMyID(), message}); }

// A test loop: its refcon. The callback records the call, runs the action,
// and returns `next`.
struct Loop {
    explicit Loop(std::string loopName) : name(std::move(loopName)) {}
    std::string name;
    float next = 0.0f;
    std::function<void()> action;
    TVEKFlightLoopID id = nullptr;
};

float LoopCallback(float sinceLast, float now, int counter, void* refcon) {
    Loop& loop = *static_cast<Loop*>(refcon);
    gCalls.push_back({loop.name, sinceLast, now, counter, TVEKGetCycleNumber(), TVEKGetMyID()});
    if (loop.action) loop.action();
    return loop.next;
}

// Names of the loops called since call number `from`.
Texts CalledSince(size_t from = 0) {
    Texts names;
    for (size_t i = from; i < gCalls.size(); ++i) names.push_back(gCalls[i].loop);
    return names;
}
// The counters a loop was called with.
Ints CountersOf(const std::string& name) {
    Ints counters;
    for (const Call& call : gCalls)
        if (call.loop == name) counters.push_back(call.counter);
    return counters;
}

void AsPlugin(int plugin, const std::function<void()>& code) {
    ASSERT_TRUE(RunAs(plugin, code).ran) << "plugin " << plugin;
}

TVEKFlightLoopParams ParamsFor(Loop& loop, int phase) {
    return {static_cast<int32_t>(sizeof(TVEKFlightLoopParams)), phase, LoopCallback, &loop};
}

// a.tvk (1) and b.tvk (2), both with an error callback.
class FlightLoops : public LibraryTest {
protected:
    void SetUp() override {
        gCalls.clear();
        gReports.clear();
        ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
        for (int plugin : {kA, kB}) AsPlugin(plugin, [] { TVEKSetErrorCallback(CollectError); });
    }

    // A loop owned by the plugin, created unscheduled.
    void Create(int plugin, Loop& loop, int phase = TVEK_FLIGHT_LOOP_PHASE_EARLY) {
        AsPlugin(plugin, [&] {
            const TVEKFlightLoopParams params = ParamsFor(loop, phase);
            loop.id = TVEKCreateFlightLoop(&params);
        });
        ASSERT_NE(loop.id, nullptr);
    }
    void Schedule(int plugin, const Loop& loop, float interval, int relativeToNow = 0) {
        AsPlugin(plugin, [&] { TVEKScheduleFlightLoop(loop.id, interval, relativeToNow); });
    }
    // Created and scheduled; the callback asks for the same interval again.
    void Start(int plugin, Loop& loop, float interval, int phase = TVEK_FLIGHT_LOOP_PHASE_EARLY) {
        loop.next = interval;
        Create(plugin, loop, phase);
        Schedule(plugin, loop, interval);
    }
    void Frames(int frames) { env_.host.RunFrames(frames, kFrame); }
};

// ---- Scheduling by passes --------------------------------------------------------

struct PassCase {
    int phase;
    float interval;
    Ints counters;  // of the calls in six frames (passes 1 to 12)
};
void PrintTo(const PassCase& c, std::ostream* out) {
    *out << "phase " << c.phase << ", interval " << c.interval;
}

class PassIntervals : public FlightLoops, public testing::WithParamInterface<PassCase> {};

// Both passes of a frame count: phase 0 runs the odd passes, phase 1 the even.
TEST_P(PassIntervals, CountThePassesOfBothPhases) {
    Loop loop{"loop"};
    Start(kA, loop, GetParam().interval, GetParam().phase);
    Frames(6);
    EXPECT_EQ(CountersOf("loop"), GetParam().counters);
}

INSTANTIATE_TEST_SUITE_P(
    Intervals, PassIntervals,
    testing::Values(PassCase{0, -1.0f, {1, 3, 5, 7, 9, 11}},  // every frame
                    PassCase{0, -2.0f, {3, 5, 7, 9, 11}},     // every frame, from pass 2 on
                    PassCase{0, -3.0f, {3, 7, 11}},           // every other frame
                    PassCase{1, -1.0f, {2, 4, 6, 8, 10, 12}},
                    PassCase{1, -4.0f, {4, 8, 12}}));

// ---- Scheduling by seconds -----------------------------------------------------------

TEST_F(FlightLoops, CallbackSeesItsIntervalTheClockAndThePassAsItsOwner) {
    Loop loop{"loop"};
    loop.next = 0.5f;
    Create(kA, loop);
    Schedule(kA, loop, 0.5f, 1);
    env_.host.ClearCalls();
    Frames(4);  // at 0.25, 0.5, 0.75, 1.0
    ASSERT_EQ(gCalls.size(), 2u);
    for (const Call& call : gCalls) {
        EXPECT_EQ(call.sinceLast, 0.5f);
        EXPECT_EQ(call.cycleNumber, call.counter) << "TVEKGetCycleNumber is the pass's number";
        EXPECT_EQ(call.current, kA);
    }
    EXPECT_EQ(gCalls[0].now, 0.5f);
    EXPECT_EQ(gCalls[0].counter, 3);
    EXPECT_EQ(gCalls[1].now, 1.0f);
    EXPECT_EQ(gCalls[1].counter, 7);
    EXPECT_EQ(TVEKGetCycleNumber(), 8) << "the last pass, between passes";
    EXPECT_TRUE(env_.host.CallsTo(kSlotElapsed).empty()) << "passes never ask for the clock";
}

TEST_F(FlightLoops, LoopThatWasNeverScheduledIsNeverCalled) {
    Loop loop{"loop"};
    loop.next = -1.0f;
    Create(kA, loop);
    Frames(10);
    EXPECT_TRUE(gCalls.empty());
}

// A callback returning 0 stops its loop. Scheduling relative to now counts
// from now; otherwise from the last call, which lies further back than the
// interval, so the loop runs at the next pass.
struct RestartCase {
    bool byCallback;  // TVEKSetFlightLoopCallbackInterval instead of the handle
    int relativeToNow;
    float expectedAt;
    float sinceLast;
};
void PrintTo(const RestartCase& c, std::ostream* out) {
    *out << (c.byCallback ? "by callback" : "by handle") << ", relative " << c.relativeToNow;
}

class Restart : public FlightLoops, public testing::WithParamInterface<RestartCase> {};

TEST_P(Restart, ZeroStopsTheLoopAndSchedulingBringsItBack) {
    const RestartCase c = GetParam();
    Loop loop{"loop"};
    Start(kA, loop, kFrame);  // once, at 0.25, returning 0
    loop.next = 0.0f;
    Frames(8);  // to 2.0
    ASSERT_EQ(CalledSince(), Texts{"loop"});
    EXPECT_EQ(gCalls[0].now, 0.25f);

    env_.host.ClearCalls();
    AsPlugin(kA, [&] {
        if (c.byCallback)
            TVEKSetFlightLoopCallbackInterval(LoopCallback, 1.0f, c.relativeToNow, &loop);
        else
            TVEKScheduleFlightLoop(loop.id, 1.0f, c.relativeToNow);
    });
    EXPECT_EQ(env_.host.CallsTo(kSlotElapsed).size(), c.relativeToNow ? 1u : 0u);
    Frames(6);  // 2.25 to 3.5
    ASSERT_EQ(CalledSince(), (Texts{"loop", "loop"}));
    EXPECT_EQ(gCalls[1].now, c.expectedAt);
    EXPECT_EQ(gCalls[1].sinceLast, c.sinceLast);
}

INSTANTIATE_TEST_SUITE_P(Schedules, Restart,
                         testing::Values(RestartCase{false, 1, 3.0f, 1.0f},
                                         RestartCase{false, 0, 2.25f, 2.0f},
                                         RestartCase{true, 1, 3.0f, 1.0f},
                                         RestartCase{true, 0, 2.25f, 2.0f}));

// ---- Phases ----------------------------------------------------------------------

TEST_F(FlightLoops, EachPassServesOnlyItsPhase) {
    Loop early{"early"}, late{"late"}, other{"phase 2"};
    Start(kA, early, -1.0f, 0);
    Start(kA, late, -1.0f, 1);
    Start(kA, other, -1.0f, 2);
    EXPECT_EQ(gReports, (std::vector<Report>{{kA, "Illegal phase type for TVEKCreateFlightLoop"}}));

    EXPECT_EQ(TVEKEventHook(0, 0, 1.0f), 1);
    EXPECT_EQ(CalledSince(), Texts{"early"});
    EXPECT_EQ(TVEKEventHook(10, 0, 1.0f), 1);
    EXPECT_EQ(CalledSince(1), Texts{"late"});
    EXPECT_EQ(TVEKEventHook(10, 0, 1.0f), 1);
    EXPECT_EQ(TVEKEventHook(0, 0, 1.0f), 1);
    EXPECT_EQ(CalledSince(2), (Texts{"late", "early"}));
    EXPECT_EQ(CountersOf("late"), (Ints{2, 3}));
    EXPECT_EQ(CountersOf("early"), (Ints{1, 4}));
}

// ---- Creation --------------------------------------------------------------------

struct CreateCase {
    int32_t structSize;
    int phase;
    bool nullCallback;
    Texts reports;
};
void PrintTo(const CreateCase& c, std::ostream* out) {
    *out << "size " << c.structSize << ", phase " << c.phase << (c.nullCallback ? ", null" : "");
}

class BadParams : public FlightLoops, public testing::WithParamInterface<CreateCase> {};

// Each problem is reported, in this order, and the loop is made all the same.
TEST_P(BadParams, AreReportedAndTheLoopIsMadeAllTheSame) {
    const CreateCase c = GetParam();
    Loop loop{"loop"};
    TVEKFlightLoopParams params = ParamsFor(loop, c.phase);
    params.structSize = c.structSize;
    if (c.nullCallback) params.callback = nullptr;
    TVEKFlightLoopID id = nullptr;
    AsPlugin(kA, [&] {
        id = TVEKCreateFlightLoop(&params);
        TVEKScheduleFlightLoop(id, -1.0f, 0);
    });
    ASSERT_NE(id, nullptr);
    Texts reports;
    for (const Report& r : gReports) reports.push_back(r.message);
    EXPECT_EQ(reports, c.reports);
    loop.next = -1.0f;
    Frames(2);
    const bool runs = !c.nullCallback && (c.phase == 0 || c.phase == 1);
    EXPECT_EQ(gCalls.size(), runs ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Params, BadParams,
    testing::Values(CreateCase{24, 0, false, {}}, CreateCase{24, 1, false, {}},
                    CreateCase{16, 0, false, {"Illegal struct size for TVEKCreateFlightLoop"}},
                    CreateCase{24, -1, false, {"Illegal phase type for TVEKCreateFlightLoop"}},
                    CreateCase{24, 0, true, {"Null callback for TVEKCreateFlightLoop"}},
                    CreateCase{0, 7, true,
                               {"Illegal struct size for TVEKCreateFlightLoop",
                                "Illegal phase type for TVEKCreateFlightLoop",
                                "Null callback for TVEKCreateFlightLoop"}}));

TEST_F(FlightLoops, NullParamsMakeNoLoop) {
    TVEKFlightLoopID id = reinterpret_cast<TVEKFlightLoopID>(1);
    AsPlugin(kA, [&] { id = TVEKCreateFlightLoop(nullptr); });
    EXPECT_EQ(id, nullptr);
    EXPECT_EQ(gReports, (std::vector<Report>{{kA, "Illegal struct size for TVEKCreateFlightLoop"}}));
}

TEST_F(FlightLoops, LoopMadeDuringAPassWaitsForTheNextPass) {
    Loop maker{"maker"}, made{"made"};
    made.next = -1.0f;
    maker.action = [&] {
        const TVEKFlightLoopParams params = ParamsFor(made, 0);
        made.id = TVEKCreateFlightLoop(&params);
        TVEKScheduleFlightLoop(made.id, -1.0f, 0);
    };
    Start(kA, maker, kFrame);
    maker.next = 0.0f;  // once
    Frames(2);
    EXPECT_EQ(CalledSince(), (Texts{"maker", "made"}));
    EXPECT_EQ(CountersOf("made"), Ints{3});
}

// ---- Removal during a pass ---------------------------------------------------------

// The pass walks the newest loop first.
TEST_F(FlightLoops, LoopThatDestroysItselfIsFreedWhenThePassEnds) {
    Loop later{"later"}, self{"self"};
    Start(kB, later, -1.0f);
    Start(kA, self, -1.0f);
    self.action = [&] { TVEKDestroyFlightLoop(self.id); };
    // Still linked for the rest of the pass: b's attempt is refused as not its own.
    later.action = [&] { TVEKScheduleFlightLoop(self.id, 1.0f, 0); };
    Frames(1);
    EXPECT_EQ(CalledSince(), (Texts{"self", "later"})) << "the walk goes on";
    EXPECT_EQ(gReports, (std::vector<Report>{{kB, kNotOwnedSchedule}}));

    // Freed at the end of the pass: the handle names no loop any more.
    later.action = nullptr;
    gReports.clear();
    AsPlugin(kB, [&] {
        TVEKScheduleFlightLoop(self.id, 1.0f, 0);
        TVEKDestroyFlightLoop(self.id);
    });
    EXPECT_EQ(gReports, std::vector<Report>{});
    Frames(2);
    EXPECT_EQ(CalledSince(2), (Texts{"later", "later"}));
}

TEST_F(FlightLoops, LoopDestroyedByAnEarlierOneIsNotCalledInThatPass) {
    Loop victim{"victim"}, killer{"killer"}, survivor{"survivor"};
    Start(kA, survivor, -1.0f);
    Start(kA, victim, -1.0f);
    Start(kA, killer, -1.0f);
    killer.action = [&] {
        TVEKDestroyFlightLoop(victim.id);
        TVEKDestroyFlightLoop(victim.id);  // already dead: nothing more happens
    };
    Frames(2);
    EXPECT_EQ(CalledSince(), (Texts{"killer", "survivor", "killer", "survivor"}));
    EXPECT_TRUE(gReports.empty());
}

// A callback that walks the list again (every handle and callback operation
// does): the inner walk's end frees nothing, only the pass's end does.
TEST_F(FlightLoops, NestedWalksLeaveTheFreeingToThePass) {
    Loop self{"self"};
    Start(kA, self, -1.0f);
    int refusedInside = 0;
    self.action = [&] {
        TVEKUnregisterFlightLoopCallback(LoopCallback, &self);  // a walk that removes it
        TVEKSetFlightLoopCallbackInterval(LoopCallback, -1.0f, 0, &self);  // and another
        AsPlugin(kB, [&] { TVEKDestroyFlightLoop(self.id); });  // a third, as plugin b
        refusedInside = static_cast<int>(gReports.size());
    };
    Frames(1);
    EXPECT_EQ(refusedInside, 1) << "still linked after the inner walks ended";
    EXPECT_EQ(gReports, (std::vector<Report>{{kB, kNotOwnedRemove}}));

    gReports.clear();
    AsPlugin(kB, [&] { TVEKDestroyFlightLoop(self.id); });
    EXPECT_TRUE(gReports.empty()) << "freed when the pass ended";
    Frames(2);
    EXPECT_EQ(CalledSince(), Texts{"self"});
}

// ---- Owners ----------------------------------------------------------------------

TEST_F(FlightLoops, DisabledOwnersLoopStaysDueAndItsNextCallSpansTheGap) {
    Loop loop{"loop"};
    Start(kA, loop, kFrame);
    Frames(2);  // 0.25, 0.5
    TVEKDisablePlugin(kA);
    Frames(4);  // withheld: 0.75 to 1.5
    EXPECT_EQ(gCalls.size(), 2u);
    ASSERT_EQ(TVEKEnablePlugin(kA), 1);
    Frames(2);  // 1.75, 2.0
    ASSERT_EQ(gCalls.size(), 4u);
    EXPECT_EQ(gCalls[2].now, 1.75f);
    EXPECT_EQ(gCalls[2].sinceLast, 1.25f);
    EXPECT_EQ(gCalls[3].sinceLast, kFrame);
}

TEST_F(FlightLoops, OnlyTheOwnerSchedulesAndDestroysByHandle) {
    Loop loop{"loop"};
    loop.next = -1.0f;
    Create(kA, loop);
    AsPlugin(kB, [&] {
        TVEKScheduleFlightLoop(loop.id, -1.0f, 1);
        TVEKDestroyFlightLoop(loop.id);
    });
    EXPECT_EQ(gReports,
              (std::vector<Report>{{kB, kNotOwnedSchedule}, {kB, kNotOwnedRemove}}));
    Frames(2);
    EXPECT_TRUE(gCalls.empty()) << "still unscheduled";

    // Keyed by callback and reference constant, whoever owns the loop.
    AsPlugin(kB, [&] { TVEKSetFlightLoopCallbackInterval(LoopCallback, -1.0f, 0, &loop); });
    Frames(1);
    ASSERT_EQ(CalledSince(), Texts{"loop"});
    EXPECT_EQ(gCalls[0].current, kA) << "called as its owner";
    EXPECT_EQ(gReports.size(), 2u);
}

TEST_F(FlightLoops, RegisteringAPairTwiceMakesTwoLoopsAndUnregisteringRemovesOne) {
    Loop loop{"loop"};
    loop.next = -1.0f;
    AsPlugin(kA, [&] {
        TVEKRegisterFlightLoopCallback(LoopCallback, -1.0f, &loop);
        TVEKRegisterFlightLoopCallback(LoopCallback, -1.0f, &loop);
    });
    Frames(1);
    EXPECT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(CountersOf("loop"), (Ints{1, 1})) << "registered loops are phase 0";

    env_.host.ClearCalls();
    AsPlugin(kB, [&] { TVEKSetFlightLoopCallbackInterval(LoopCallback, 0.5f, 1, &loop); });
    EXPECT_EQ(env_.host.CallsTo(kSlotElapsed).size(), 2u) << "the clock, once per loop";
    AsPlugin(kA, [&] {
        TVEKSetFlightLoopCallbackInterval(LoopCallback, -1.0f, 0, &loop);
        TVEKUnregisterFlightLoopCallback(LoopCallback, &loop);
    });
    Frames(1);
    EXPECT_EQ(gCalls.size(), 3u);
    AsPlugin(kA, [&] {
        TVEKUnregisterFlightLoopCallback(LoopCallback, &loop);
        TVEKUnregisterFlightLoopCallback(LoopCallback, &loop);  // no loop left: nothing
        TVEKUnregisterFlightLoopCallback(LoopCallback, nullptr);
    });
    Frames(1);
    EXPECT_EQ(gCalls.size(), 3u);
    EXPECT_TRUE(gReports.empty());
}

// ---- Handles that are no live loop ----------------------------------------------------

// Looked up before anything is read through them, and ignored. A freed loop's
// handle is among them: another plugin using it is not even told it is not
// the owner.
TEST_F(FlightLoops, HandlesThatAreNoLiveLoopAreIgnored) {
    Loop gone{"gone"}, alive{"alive"};
    Create(kA, gone);
    Start(kA, alive, -1.0f);
    AsPlugin(kA, [&] { TVEKDestroyFlightLoop(gone.id); });
    int local = 0;
    const TVEKFlightLoopID handles[] = {gone.id, nullptr, &local,
                                        reinterpret_cast<TVEKFlightLoopID>(0x10)};
    for (int plugin : {kA, kB})
        AsPlugin(plugin, [&] {
            for (TVEKFlightLoopID handle : handles) {
                TVEKScheduleFlightLoop(handle, -1.0f, 1);
                TVEKDestroyFlightLoop(handle);
            }
        });
    EXPECT_TRUE(gReports.empty());
    Frames(2);
    EXPECT_EQ(CalledSince(), (Texts{"alive", "alive"}));
}

// ---- Unloading and reloading ---------------------------------------------------------

TEST_F(FlightLoops, ReloadRequestedFromACallbackWaitsForTheEndOfThePass) {
    Loop older{"older"}, requester{"requester"};
    Start(kB, older, -1.0f);
    Start(kA, requester, -1.0f);
    requester.action = [] {
        TVEKReloadPlugins();
        TVEKDebugString("requested\n");
    };
    older.action = [] { TVEKDebugString("older called\n"); };
    const size_t mark = env_.host.Log().size();
    Frames(1);
    Texts lines;
    for (const std::string& line : Lines(env_.host.Log().substr(mark)))
        if (line.rfind("fx ", 0) != 0 && line.rfind("Loaded", 0) != 0 && !line.empty())
            lines.push_back(line);
    EXPECT_EQ(lines, (Texts{"requested", "older called", "Fetching plugins for " + env_.Plugins()}));
    EXPECT_EQ(TVEKCountPlugins(), 3);

    // The unloaded plugins' loops went with them.
    Frames(2);
    EXPECT_EQ(CalledSince(), (Texts{"requester", "older"}));
}

TEST_F(FlightLoops, UnloadingRemovesOnlyThatPluginsLoops) {
    Loop ofA{"a"}, ofB{"b"};
    Start(kA, ofA, -1.0f);
    Start(kB, ofB, -1.0f);
    // Aircraft plugins: loaded into the table after a and b, removed as a group.
    env_.sim.AddFixture("plain", "Aircraft/Plane/plugins/c/lin_x64/c.tvk");
    env_.host.SetUserAircraft(env_.sim.Root() + "Aircraft/Plane/plane.acf", "plane.acf");
    TVEKEventHook(3, 0, 0.0f);
    ASSERT_EQ(TVEKCountPlugins(), 4);
    Loop ofC{"c"};
    Start(3, ofC, -1.0f);
    Frames(1);
    EXPECT_EQ(CalledSince(), (Texts{"c", "b", "a"}));
    TVEKEventHook(8, 0, 0.0f);
    ASSERT_EQ(TVEKCountPlugins(), 3);
    Frames(1);
    EXPECT_EQ(CalledSince(3), (Texts{"b", "a"}));
}

// ---- Without an assertion handler ------------------------------------------------------

TEST(FlightLoopsWithoutAssertionHandler, WorkTheSame) {
    gCalls.clear();
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    env.host.Hooks().assertionHandler = nullptr;
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    Loop keep{"keep"}, self{"self"};
    keep.next = self.next = -1.0f;
    self.action = [&] { TVEKUnregisterFlightLoopCallback(LoopCallback, &self); };
    AsPlugin(kA, [&] {
        TVEKRegisterFlightLoopCallback(LoopCallback, -1.0f, &keep);
        TVEKRegisterFlightLoopCallback(LoopCallback, -1.0f, &self);
    });
    env.host.RunFrames(2, kFrame);
    EXPECT_EQ(CalledSince(), (Texts{"self", "keep", "keep"}));
}

}  // namespace
