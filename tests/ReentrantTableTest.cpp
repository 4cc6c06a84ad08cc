// Plugins that change the plugin table from inside their own calls: a start
// that makes the host load scenery, a callback that makes the host replace
// the user's aircraft. Whatever is unloaded, loaded or given a reused id
// meanwhile, the library keeps track of which plugin each record, request
// and current id belongs to, and never returns into or calls a closed
// library.

#include <TVEK/TVEKDiagnostics.h>
#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKInstance.h>
#include <TVEK/TVEKMap.h>
#include <TVEK/TVEKMenus.h>
#include <TVEK/TVEKScenery.h>
#include <TVEK/TVEKPlanes.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKProcessing.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"
#include "fixtures/FixtureProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace tvek_test;
using tvek_host::SlotCall;
namespace lt = tvek_test::logtext;
using LineList = std::vector<std::string>;

constexpr int kSlotLog = TVEK_STANDIN_SLOT(debugString);
constexpr int kSlotSetAircraft = TVEK_STANDIN_SLOT(setAircraftModel);
constexpr int kEventAircraftLoaded = 3;
constexpr int kEventAircraftUnloaded = 8;
constexpr int kEventSceneryLoaded = 12;
constexpr int kUserAircraft = 0;

const char kScenery[] = "Custom Scenery/Pkg/";

// What a simulator does when the user's aircraft is replaced: the old one's
// unload, then the new one's load (here the same aircraft again, so its
// plugins come back from the same files).
void ReplaceUserAircraft() {
    TVEKEventHook(kEventAircraftUnloaded, kUserAircraft, 0.0f);
    TVEKEventHook(kEventAircraftLoaded, kUserAircraft, 0.0f);
}

class ReentrantTable : public testing::Test {
protected:
    void SetUp() override {
        env_.SelectUserAircraft();
    }

    // Runs action once, inside the host's slot, at its first call whose
    // arguments contain marker (any call for an empty one): that is, inside
    // whatever plugin call led there.
    void When(int slot, const std::string& marker, std::function<void()> action) {
        env_.host.OnCall([this, slot, marker, action = std::move(action)](const SlotCall& call) {
            if (fired_ || call.slot != slot || call.args.find(marker) == std::string::npos) return;
            fired_ = true;
            action();
        });
    }
    // When the library logs a text containing marker.
    void WhenLogged(const std::string& marker, std::function<void()> action) {
        When(kSlotLog, marker, std::move(action));
    }
    void LoadScenery() {
        const std::string package = env_.sim.Root() + kScenery;
        TVEKEventHook(kEventSceneryLoaded, reinterpret_cast<intptr_t>(package.c_str()), 0.0f);
    }
    std::string SceneryPlugin(const std::string& name) const {
        return env_.sim.Root() + kScenery + "plugins/" + name + "/lin_x64/" + name + ".tvk";
    }
    void AddSceneryPlugin(const std::string& fixture, const std::string& name) const {
        env_.sim.AddFixture(fixture,
                            std::string(kScenery) + "plugins/" + name + "/lin_x64/" + name + ".tvk");
    }

    SimHost env_;
    bool fired_ = false;
};

// ---- A plugin refused at its start ---------------------------------------------

struct RefusalCase {
    const char* name;
    const char* earlier;   // fixture at a.tvk, loaded before the refused one; null: none
    const char* refused;   // fixture at x.tvk: its start loads the scenery package
    const char* nested;    // fixture of the scenery plugin its start loads
    const char* startLine; // what the refused plugin logs as it starts
    const char* verdict;   // "refused" or "duplicate"
};

const RefusalCase kRefusals[] = {
    {"StartReturnsZero", nullptr, "refuse", "plain", "fx x.tvk: start id=1", "refused"},
    {"DuplicateOfAnEarlierPlugin", "fixed", "fixed", "plain", "fx fx.fixed: start id=2",
     "duplicate"},
    // The nested plugin carries the signature first; the one whose start
    // loaded it is the duplicate.
    {"DuplicateOfAPluginItsStartLoaded", nullptr, "fixed", "fixed", "fx fx.fixed: start id=1",
     "duplicate"},
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusedWhileLoading : public ReentrantTable,
                            public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedWhileLoading, ReleasesItsOwnRecordAndLeavesThePluginsItsStartLoaded) {
    const RefusalCase& c = GetParam();
    if (c.earlier) env_.AddPlugin(c.earlier, "a.tvk");
    env_.AddPlugin(c.refused, "x.tvk");
    AddSceneryPlugin(c.nested, "S");
    WhenLogged(c.startLine, [this] { LoadScenery(); });
    ASSERT_EQ(env_.host.Initialize(), TVEK_INITIALIZED);
    ASSERT_TRUE(fired_);

    const int refused = c.earlier ? 2 : 1;
    const int nested = refused + 1;
    ASSERT_EQ(TVEKCountPlugins(), nested + 1) << "the refused record stays in front of it";
    EXPECT_EQ(TVEKFindPluginByPath(SceneryPlugin("S").c_str()), nested);
    EXPECT_EQ(TVEKIsPluginEnabled(nested), 1);
    EXPECT_EQ(TVEKIsPluginEnabled(refused), 0);
    const RunResult run = RunAs(nested, [] {});
    EXPECT_TRUE(run.ran) << "the nested plugin's library is still open";
    EXPECT_EQ(run.self, nested);
    const std::string path = env_.PathOf("x.tvk");
    const std::string log = env_.host.Log();
    if (std::string(c.verdict) == "refused")
        EXPECT_NE(log.find(lt::FailedRefused(path)), std::string::npos);
    else
        EXPECT_NE(log.find(lt::Duplicate(path, "fx.fixed")), std::string::npos);

    // No two loaded plugins carry one signature, whichever loaded first.
    int carriers = 0;
    for (int id = 0; id < TVEKCountPlugins(); ++id)
        if (InfoOf(id).signature == "fx.fixed" && TVEKIsPluginEnabled(id)) ++carriers;
    EXPECT_LE(carriers, 1);

    // The next plugin takes the next id: nobody's id is reused.
    AddSceneryPlugin("plain", "T");
    fired_ = true;
    LoadScenery();
    EXPECT_EQ(TVEKFindPluginByPath(SceneryPlugin("T").c_str()), nested + 1);
    EXPECT_EQ(TVEKFindPluginByPath(SceneryPlugin("S").c_str()), nested);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedWhileLoading, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The current plugin around a nested load --------------------------------------

struct NestedLoadCase {
    const char* name;
    bool viaAircraft;  // true: the host replaces the aircraft; false: loads scenery
};

const NestedLoadCase kNestedLoads[] = {{"AircraftReplaced", true}, {"SceneryLoaded", false}};

void PrintTo(const NestedLoadCase& c, std::ostream* out) { *out << c.name; }

class NestedLoad : public ReentrantTable, public testing::WithParamInterface<NestedLoadCase> {};

TEST_P(NestedLoad, LeavesTheCallingPluginCurrent) {
    env_.AddPlugin("plain", "a.tvk");
    env_.AddAircraftPlugin("plain", "A");
    AddSceneryPlugin("plain", "S");
    ASSERT_EQ(env_.host.Initialize(), TVEK_INITIALIZED);
    const std::string aircraft = env_.UserAircraftFile();

    int before = -9, after = -9, owner = -9;
    ASSERT_TRUE(RunAs(1, [&] {
                    before = TVEKGetMyID();
                    if (GetParam().viaAircraft) {
                        When(kSlotSetAircraft, "", [] {
                            TVEKEventHook(kEventAircraftLoaded, kUserAircraft, 0.0f);
                        });
                        TVEKSetUsersAircraft(aircraft.c_str());
                    } else {
                        LoadScenery();
                    }
                    after = TVEKGetMyID();
                    TVEKRegisterFlightLoopCallback(
                        [](float, float, int, void*) -> float { return 0.0f; }, 0.0f, nullptr);
                }).ran);
    EXPECT_EQ(TVEKCountPlugins(), 3) << "the nested load happened";
    // What it registers now is its own.
    for (int id = 0; id < TVEKCountPlugins(); ++id) {
        int counts[TVEK_REG_KIND_COUNT] = {};
        TVEKDiagnosticsCountRegistrations(id, counts, TVEK_REG_KIND_COUNT);
        if (counts[TVEK_REG_FLIGHT_LOOP] == 1) owner = id;
    }
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(owner, 1);
    EXPECT_EQ(TVEKGetMyID(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, NestedLoad, testing::ValuesIn(kNestedLoads),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Operations that outlive a replacement of the aircraft --------------------------
//
// In each, a callback made by an operation in progress replaces the user's
// aircraft: its plugin A (the last record) is unloaded and comes back as a new
// plugin under the same id. The operation must not carry on with the newcomer.

struct PlaneWait {
    std::vector<std::string>* journal;
    const char* who;
    std::function<void()> then;
};

void OnPlanesAvailable(void* refcon) {
    auto* wait = static_cast<PlaneWait*>(refcon);
    wait->journal->push_back(std::string(wait->who) + " as " + std::to_string(TVEKGetMyID()));
    if (wait->then) wait->then();
}

class ReplacedAircraft : public ReentrantTable {
protected:
    void SetUp() override {
        ReentrantTable::SetUp();
        env_.AddPlugin("plain", "a.tvk");  // 1
        env_.AddPlugin("plain", "b.tvk");  // 2
        env_.AddAircraftPlugin("plain", "A");   // 3, loaded by the aircraft's event
        ASSERT_EQ(env_.host.Initialize(), TVEK_INITIALIZED);
        TVEKEventHook(kEventAircraftLoaded, kUserAircraft, 0.0f);
        ASSERT_EQ(TVEKCountPlugins(), 4);
        ASSERT_EQ(TVEKIsPluginEnabled(kAircraftPlugin), 1);
    }
    static constexpr int kAircraftPlugin = 3;
    std::vector<std::string> journal_;
};

TEST_F(ReplacedAircraft, TheWaitingQueueDropsTheRequestOfAPluginUnloadedMeanwhile) {
    ASSERT_TRUE(RunAs(1, [] { EXPECT_EQ(TVEKAcquirePlanes(nullptr, nullptr, nullptr), 1); }).ran);
    PlaneWait fromB{&journal_, "b", ReplaceUserAircraft};
    PlaneWait fromA{&journal_, "A", nullptr};
    ASSERT_TRUE(RunAs(2, [&] { TVEKAcquirePlanes(nullptr, OnPlanesAvailable, &fromB); }).ran);
    ASSERT_TRUE(RunAs(kAircraftPlugin, [&] {
                    TVEKAcquirePlanes(nullptr, OnPlanesAvailable, &fromA);
                }).ran);

    ASSERT_TRUE(RunAs(1, [] { TVEKReleasePlanes(); }).ran);
    EXPECT_EQ(journal_, LineList{"b as 2"}) << "A's request went with A";
    EXPECT_EQ(TVEKIsPluginEnabled(kAircraftPlugin), 1) << "the new A is in";
}

TEST_F(ReplacedAircraft, ADisableInProgressStopsWhenItsPluginIsReplaced) {
    // A owns the other aircraft; its disable releases them, and b's callback
    // replaces the aircraft from inside that release.
    ASSERT_TRUE(RunAs(kAircraftPlugin, [] { TVEKAcquirePlanes(nullptr, nullptr, nullptr); }).ran);
    PlaneWait fromB{&journal_, "b", ReplaceUserAircraft};
    ASSERT_TRUE(RunAs(2, [&] { TVEKAcquirePlanes(nullptr, OnPlanesAvailable, &fromB); }).ran);
    const size_t mark = env_.host.Log().size();

    TVEKDisablePlugin(kAircraftPlugin);
    EXPECT_EQ(journal_, LineList{"b as 2"});
    EXPECT_EQ(LinesStartingWith(env_.host.Log().substr(mark), "fx A/lin_x64/A.tvk: "),
              (LineList{"fx A/lin_x64/A.tvk: msg from=0 msg=106 param=0 id=3",
                        "fx A/lin_x64/A.tvk: disable id=3 enabled=0",
                        "fx A/lin_x64/A.tvk: stop id=3",
                        "fx A/lin_x64/A.tvk: start id=3 name=A/lin_x64/A.tvk enabled=0",
                        "fx A/lin_x64/A.tvk: enable id=3 enabled=1"}))
        << "the new A is neither disabled nor told so";
    EXPECT_EQ(TVEKIsPluginEnabled(kAircraftPlugin), 1);
}

TEST_F(ReplacedAircraft, ABroadcastSkipsThePluginThatTookAnIdDuringIt) {
    struct Broadcast {
        FxRun run;
        std::vector<int> reached;
    } broadcast{};
    broadcast.run.fn = [](void* ctx) {
        auto* b = static_cast<Broadcast*>(ctx);
        b->reached.push_back(TVEKGetMyID());
        if (TVEKGetMyID() == 1) ReplaceUserAircraft();
    };
    broadcast.run.ctx = &broadcast;
    TVEKSendMessageToPlugin(TVEK_NO_PLUGIN_ID, FX_MSG_RUN, &broadcast.run);
    EXPECT_EQ(broadcast.reached, (std::vector<int>{1, 2}))
        << "the new A was loaded after the broadcast began";
}

TEST_F(ReplacedAircraft, APluginThatReplacesItsOwnAircraftReturnsIntoItsOwnCode) {
    // The new aircraft has no plugins. A's library may not close while A's
    // call is still running: the call that made the host unload A returns
    // into A's code.
    env_.host.SetUserAircraft(env_.sim.Root() + "Aircraft/C2/c2.acf", "c2.acf");
    int self = -9;
    ASSERT_TRUE(RunAs(kAircraftPlugin, [&] {
                    ReplaceUserAircraft();
                    self = TVEKGetMyID();
                }).ran);
    EXPECT_EQ(self, kAircraftPlugin);
    EXPECT_EQ(TVEKCountPlugins(), kAircraftPlugin) << "A's record went";
    EXPECT_EQ(TVEKGetMyID(), 0);
}

// A plugin whose call makes the host unload it goes on in its own code after
// its cleanup: what it registers then goes too, once its code has returned,
// one row per kind of record that the host or the library keeps.
struct LateRecord {
    const char* name;
    std::function<void()> make;                          // as the unloaded plugin
    std::function<size_t(const tvek_host::StandInHost&)> left;  // what is still there
};

void NoHotKeyCallback(void*) {}

const LateRecord kLateRecords[] = {
    {"HotKey", [] { TVEKRegisterHotKey('H', 0, "late", NoHotKeyCallback, nullptr); },
     [](const auto&) { return static_cast<size_t>(TVEKCountHotKeys()); }},
    {"GuiWindow",
     [] {
         TVEKWindowParams p{};
         p.structSize = TVEK_WINDOW_PARAMS_GUI;
         p.right = p.top = 100;
         p.visible = 1;
         TVEKCreateWindowEx(&p);
     },
     [](const auto& host) { return host.Windows().size(); }},
    {"MapLayer",
     [] {
         TVEKMapLayerParams p{};
         p.structSize = sizeof p;
         p.mapIdentifier = "TVEK_MAP_USER_INTERFACE";
         p.layerName = "late";
         TVEKCreateMapLayer(&p);
     },
     [](const auto& host) { return host.MapLayers().size(); }},
    {"Menu", [] { TVEKCreateMenu("late", nullptr, 0, nullptr, nullptr); },
     [](const auto& host) { return host.Menus().size() - 2; }},  // the host's two stay
    {"Instance", [] { TVEKCreateInstance(TVEKLoadObject("late.obj"), nullptr); },
     [](const auto& host) { return host.Instances().size(); }},
};

void PrintTo(const LateRecord& r, std::ostream* out) { *out << r.name; }

// How A's unload comes about while A's code runs, and whether A's id is free
// again after it.
struct UnloadFromInside {
    const char* name;
    std::function<void()> unload;  // run as A
    bool aircraftComesBack;
};

const UnloadFromInside kUnloadsFromInside[] = {
    {"ItsOwnCall", [] { TVEKEventHook(kEventAircraftUnloaded, kUserAircraft, 0.0f); }, false},
    // b's code, called from A's, has the host unload the aircraft.
    {"AnotherPluginsCallInsideItsOwn",
     [] { RunAs(2, [] { TVEKEventHook(kEventAircraftUnloaded, kUserAircraft, 0.0f); }); }, false},
    // The aircraft is loaded again at once: a new A starts while the old
    // one's code still runs, and must not be taken for it.
    {"ItsOwnCallAndTheAircraftComesBack", ReplaceUserAircraft, true},
};

void PrintTo(const UnloadFromInside& u, std::ostream* out) { *out << u.name; }

class RegisteredAfterOwnUnload
    : public ReplacedAircraft,
      public testing::WithParamInterface<std::tuple<LateRecord, UnloadFromInside>> {};

TEST_P(RegisteredAfterOwnUnload, GoesOnceThePluginsCodeHasReturned) {
    const auto& [record, unload] = GetParam();
    if (!unload.aircraftComesBack)
        env_.host.SetUserAircraft(env_.sim.Root() + "Aircraft/C2/c2.acf", "c2.acf");
    const size_t before = record.left(env_.host);
    ASSERT_TRUE(RunAs(kAircraftPlugin, [&] {
                    unload.unload();
                    record.make();
                }).ran);
    EXPECT_EQ(record.left(env_.host), before) << "the old A's record outlived it";
    if (unload.aircraftComesBack) {
        // The old A's record keeps its id until its code has returned.
        const int newA = TVEKCountPlugins() - 1;
        EXPECT_EQ(newA, kAircraftPlugin + 1);
        EXPECT_EQ(InfoOf(newA).signature, "A/lin_x64/A.tvk");
        EXPECT_EQ(TVEKIsPluginEnabled(newA), 1);
        EXPECT_EQ(TVEKIsPluginEnabled(kAircraftPlugin), 0);
    } else {
        EXPECT_EQ(TVEKCountPlugins(), kAircraftPlugin) << "A's record went";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RegisteredAfterOwnUnload,
                         testing::Combine(testing::ValuesIn(kLateRecords),
                                          testing::ValuesIn(kUnloadsFromInside)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

// The aircraft's unload disables its plugins, then unloads them. A load of
// the aircraft from inside A's disable entry point does not enable A again:
// it would be stopped and unloaded while enabled, and its cleanup would call
// it after its stop.
TEST_F(ReplacedAircraft, AnAircraftLoadDuringItsUnloadEnablesNoneOfItsPlugins) {
    WhenLogged("fx A/lin_x64/A.tvk: disable", [] {
        TVEKEventHook(kEventAircraftLoaded, kUserAircraft, 0.0f);
    });
    const size_t mark = env_.host.Log().size();
    TVEKEventHook(kEventAircraftUnloaded, kUserAircraft, 0.0f);
    const LineList lines = env_.FixtureLinesSince(mark);
    const auto disabled = std::find(lines.begin(), lines.end(), "fx A/lin_x64/A.tvk: disable id=3 enabled=0");
    ASSERT_NE(disabled, lines.end()) << testing::PrintToString(lines);
    EXPECT_TRUE(std::none_of(disabled, lines.end(), [](const std::string& l) {
        return l.rfind("fx A/lin_x64/A.tvk: enable id=3", 0) == 0;
    })) << testing::PrintToString(lines);
    EXPECT_EQ(TVEKIsPluginEnabled(kAircraftPlugin), 0);
}

TEST_F(ReplacedAircraft, AnUnloadWhoseStopReplacesTheAircraftStopsThePluginOnce) {
    // A's stop entry point, run by the aircraft's unload, makes the host
    // replace the aircraft again: the nested unload finds A already going
    // and leaves it to the unload in progress, which removes its record.
    const size_t mark = env_.host.Log().size();
    WhenLogged("fx A/lin_x64/A.tvk: stop id=3", ReplaceUserAircraft);
    ReplaceUserAircraft();
    ASSERT_TRUE(fired_);
    const LineList lines = env_.FixtureLinesSince(mark);
    int stops = 0;
    for (const std::string& line : lines)
        if (line == "fx A/lin_x64/A.tvk: stop id=3") ++stops;
    EXPECT_EQ(stops, 1) << testing::PrintToString(lines);
    EXPECT_EQ(TVEKGetMyID(), 0);
    // The outer replacement's load brought A back.
    EXPECT_EQ(TVEKCountPlugins(), 4);
    EXPECT_EQ(TVEKFindPluginBySignature("A/lin_x64/A.tvk"), kAircraftPlugin);
    EXPECT_EQ(TVEKIsPluginEnabled(kAircraftPlugin), 1);
    env_.host.RunFrames(2, 0.05f);
    TVEKSendMessageToPlugin(TVEK_NO_PLUGIN_ID, 7, nullptr);
}

// ---- Windows of a plugin that is disabled from inside their callbacks ---------------

struct Clicks {
    std::vector<std::string> journal;
    TVEKWindowID window = nullptr;
    bool disableOnDown = false;
    bool focusOnUp = false;
};

int RecordMouse(TVEKWindowID window, int, int, TVEKMouseStatus status, void* refcon) {
    auto* clicks = static_cast<Clicks*>(refcon);
    clicks->journal.push_back("mouse " + std::to_string(status));
    if (status == TVEK_MOUSE_DOWN && clicks->disableOnDown) TVEKDisablePlugin(TVEKGetMyID());
    if (status == TVEK_MOUSE_UP && clicks->focusOnUp) TVEKTakeKeyboardFocus(window);
    return 1;
}

class DisabledWindowOwner : public ReentrantTable {
protected:
    void SetUp() override {
        ReentrantTable::SetUp();
        env_.AddPlugin("plain", "a.tvk");
        ASSERT_EQ(env_.host.Initialize(), TVEK_INITIALIZED);
        ASSERT_TRUE(RunAs(1, [this] {
                        clicks_.window = TVEKCreateWindow(0, 100, 100, 0, 1, nullptr, nullptr,
                                                          RecordMouse, &clicks_);
                    }).ran);
        ASSERT_NE(clicks_.window, nullptr);
    }
    Clicks clicks_;
};

TEST_F(DisabledWindowOwner, AClickThatDisablesTheWindowsPluginTakesNoCapture) {
    clicks_.disableOnDown = true;
    EXPECT_EQ(TVEKMouseClickHook(50, 50, 1, 0, nullptr), 0) << "the click was taken";
    EXPECT_EQ(TVEKIsPluginEnabled(1), 0);
    ASSERT_EQ(TVEKEnablePlugin(1), 1);
    // Enabled again before the button comes up: the up is nobody's.
    EXPECT_EQ(TVEKMouseClickHook(50, 50, 0, 0, nullptr), 1);
    EXPECT_EQ(clicks_.journal, LineList{"mouse 1"});
}

TEST_F(DisabledWindowOwner, TheUpSentDuringADisableCannotTakeTheFocus) {
    clicks_.focusOnUp = true;
    EXPECT_EQ(TVEKMouseClickHook(50, 50, 1, 0, nullptr), 0);
    TVEKDisablePlugin(1);
    EXPECT_EQ(clicks_.journal, (LineList{"mouse 1", "mouse 3"}));
    EXPECT_EQ(TVEKHasKeyboardFocus(clicks_.window), 0);
    EXPECT_EQ(TVEKHasKeyboardFocus(nullptr), 1) << "the host has the focus";
}

// ---- Texts handed out from a record --------------------------------------------------

TEST_F(ReentrantTable, ThePluginsNameStaysValidWhileTheTableGrows) {
    env_.AddPlugin("plain", "a.tvk");
    constexpr int kMany = 40;
    for (int i = 0; i < kMany; ++i) AddSceneryPlugin("plain", "S" + std::to_string(i));
    ASSERT_EQ(env_.host.Initialize(), TVEK_INITIALIZED);
    const char* before = nullptr;
    const char* after = nullptr;
    std::string text;
    ASSERT_TRUE(RunAs(1, [&] {
                    before = TVEKDebugGetCurrentPluginName();
                    LoadScenery();
                    after = TVEKDebugGetCurrentPluginName();
                    text = before;  // read through the pointer kept from before
                }).ran);
    ASSERT_EQ(TVEKCountPlugins(), 2 + kMany);
    EXPECT_EQ(before, after) << "the record did not move";
    EXPECT_EQ(text, "a.tvk");
}

}  // namespace

// ---- Enabling from inside the library's own transitions ---------------------------

namespace {

struct EnableDuringCase {
    const char* name;
    const char* fixture;  // calls TVEKEnablePlugin from one of its entry points
    bool viaShutdown;     // false: a reload tears the table down
};

const EnableDuringCase kEnableDuring[] = {
    {"ItselfFromItsDisableInAReload", "enable_in_disable", false},
    {"ItselfFromItsStopInAReload", "enable_in_stop", false},
    {"AnEarlierPluginFromAStopInAReload", "enable_first_in_stop", false},
    {"ItselfFromItsDisableAtShutdown", "enable_in_disable", true},
    {"AnEarlierPluginFromAStopAtShutdown", "enable_first_in_stop", true},
};

void PrintTo(const EnableDuringCase& c, std::ostream* out) { *out << c.name; }

class EnableDuringTeardown : public ReentrantTable,
                             public testing::WithParamInterface<EnableDuringCase> {};

// Nothing comes back while the table is going: the call gives 0, no enable
// entry point runs, and nothing registered then outlives the teardown.
TEST_P(EnableDuringTeardown, IsRefusedAndLeavesNothingBehind) {
    env_.AddPlugin("plain", "a.tvk");
    env_.AddPlugin(GetParam().fixture, "b.tvk");
    ASSERT_EQ(env_.host.Initialize(), TVEK_INITIALIZED);
    const size_t mark = env_.host.Log().size();
    if (GetParam().viaShutdown) {
        env_.host.Shutdown();
    } else {
        TVEKReloadPlugins();
        env_.host.RunFrames(1, 0.05f);
    }
    const LineList lines = env_.FixtureLinesSince(mark);
    const auto has = [&](const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    EXPECT_TRUE(has("fx b.tvk: enable-call=0")) << testing::PrintToString(lines);
    // Before the teardown's own loads, no enable entry point runs.
    const auto firstStart = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find(": start ") != std::string::npos;
    });
    EXPECT_TRUE(std::none_of(lines.begin(), firstStart, [](const std::string& l) {
        return l.find(": enable ") != std::string::npos;
    })) << testing::PrintToString(lines);
    EXPECT_EQ(TVEKCountHotKeys(), 0) << "no hot key of an unloaded plugin";
    // A key now reaches no sniffer of a closed library.
    EXPECT_EQ(TVEKKeyPressHook('h', TVEK_KEY_DOWN_FLAG, 0x48, 0, nullptr), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnableDuringTeardown, testing::ValuesIn(kEnableDuring),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReentrantTable, APluginThatEnablesItselfFromItsStartIsRefusedAndOthersKeepTheirIds) {
    env_.AddPlugin("enable_in_start", "a.tvk");
    env_.AddPlugin("plain", "b.tvk");
    ASSERT_EQ(env_.host.Initialize(), TVEK_INITIALIZED);
    const LineList lines = LinesStartingWith(env_.host.Log(), "fx ");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "fx a.tvk: start id=1 name=a.tvk enabled=0");
    EXPECT_EQ(lines[1], "fx a.tvk: enable-call=0") << "its start has not returned";
    EXPECT_EQ(lines[2], "fx b.tvk: start id=2 name=b.tvk enabled=0") << "b sees its own id";
    EXPECT_EQ(TVEKIsPluginEnabled(1), 1) << "enabled with the others, after every start";
    EXPECT_EQ(TVEKCountHotKeys(), 0);
}

}  // namespace
