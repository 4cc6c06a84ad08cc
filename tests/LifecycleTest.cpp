// The plugin lifecycle: start-up, enabling and disabling, shutdown, reload,
// and never calling into a library once it is closed.

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tvek_test;
using tvek_host::SlotCall;
namespace lt = tvek_test::logtext;

constexpr int kSlotReloadDialog = TVEK_STANDIN_SLOT(showReloadDialog);
constexpr int kSlotSystemPath = TVEK_STANDIN_SLOT(getSystemPath);

// The fixture lines of the log written since a mark.
class LogMark {
public:
    // The mark is a position, not a copy: it stores the log's length now, and the readers take
    // everything from that offset on. This works while the log only grows. The SimHost is held by
    // reference, so it has to outlive the mark.
    explicit LogMark(const SimHost& env) : env_(env), at_(env.host.Log().size()) {}
    std::vector<std::string> FixtureLines() const {
        return LinesStartingWith(env_.host.Log().substr(at_), "fx ");
    }
    // Returns an empty string while nothing has been logged since the mark. If the log became
    // shorter than the mark, substr would throw std::out_of_range.
    std::string Text() const { return env_.host.Log().substr(at_); }

private:
    const SimHost& env_;
    size_t at_;
};

using LineList = std::vector<std::string>;

TEST(Lifecycle, InitializationStartsAllThenEnablesAllInIdOrder) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    env.AddPlugin("plain", "b.tvk");
    EXPECT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    // The whole list is compared, so the order counts too: both start lines must come before the
    // first enable line. The ids begin at 1 because 0 is the host.
    EXPECT_EQ(LinesStartingWith(env.host.Log(), "fx "),
              (LineList{"fx a.tvk: start id=1 name=a.tvk enabled=0",
                     "fx b.tvk: start id=2 name=b.tvk enabled=0",
                     // A plugin counts as enabled during its enable entry point.
                     "fx a.tvk: enable id=1 enabled=1", "fx b.tvk: enable id=2 enabled=1"}));
    EXPECT_EQ(TVEKIsPluginEnabled(1), 1);
    EXPECT_EQ(TVEKIsPluginEnabled(2), 1);
    EXPECT_EQ(TVEKGetMyID(), 0);
}

TEST(Lifecycle, DisableAndEnableCallTheEntryPointsOnlyOnAChange) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    // Taken after Initialize, so the enable line from start-up is not part of the comparison
    // below.
    LogMark mark(env);

    TVEKDisablePlugin(1);
    EXPECT_EQ(TVEKIsPluginEnabled(1), 0);
    TVEKDisablePlugin(1);  // already disabled: nothing
    EXPECT_EQ(TVEKEnablePlugin(1), 1);
    EXPECT_EQ(TVEKIsPluginEnabled(1), 1);
    // The return value is 1 whether or not anything changed, so the log alone tells the two
    // enables apart: four calls here leave just two lines.
    EXPECT_EQ(TVEKEnablePlugin(1), 1);  // already enabled: no entry point
    // A plugin counts as disabled during its disable entry point.
    EXPECT_EQ(mark.FixtureLines(),
              (LineList{"fx a.tvk: disable id=1 enabled=0", "fx a.tvk: enable id=1 enabled=1"}));
    EXPECT_EQ(TVEKGetMyID(), 0);
}

TEST(Lifecycle, EnableEntryPointReturningZeroLeavesThePluginDisabled) {
    SimHost env;
    env.AddPlugin("noenable", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    EXPECT_EQ(TVEKIsPluginEnabled(1), 0);
    // RunAs reports in `ran` whether the code was run as that plugin. Nothing is delivered to a
    // disabled plugin, so the lambda stays uncalled.
    EXPECT_FALSE(RunAs(1, [] {}).ran) << "a disabled plugin receives nothing";

    LogMark mark(env);
    // A refused enable is not remembered: the entry point is called again, sees enabled=1 during
    // the call, returns zero, and the flag falls back to 0.
    EXPECT_EQ(TVEKEnablePlugin(1), 0);
    EXPECT_EQ(TVEKIsPluginEnabled(1), 0);
    TVEKDisablePlugin(1);  // not enabled: no disable entry point
    env.host.Shutdown();
    // Shutdown still stops a plugin that was never successfully enabled, but does not call its
    // disable entry point.
    EXPECT_EQ(mark.FixtureLines(),
              (LineList{"fx a.tvk: enable id=1 enabled=1", "fx a.tvk: stop id=1"}));
    EXPECT_EQ(Lines(mark.Text()).size(), mark.FixtureLines().size()) << "the library logs nothing";
}

TEST(Lifecycle, PluginWithoutEnableAndDisableEntryPointsGoesByTheFlag) {
    SimHost env;
    // This fixture has just the start entry point. With no enable entry point to refuse, enabling
    // succeeds, and both directions only change the flag.
    env.AddPlugin("minimal", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    EXPECT_EQ(TVEKIsPluginEnabled(1), 1);
    TVEKDisablePlugin(1);
    EXPECT_EQ(TVEKIsPluginEnabled(1), 0);
    EXPECT_EQ(TVEKEnablePlugin(1), 1);
    EXPECT_EQ(TVEKIsPluginEnabled(1), 1);
    env.host.Shutdown();
    EXPECT_EQ(TVEKCountPlugins(), 0);
}

TEST(Lifecycle, HostAndUnknownIdsAreIgnored) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    LogMark mark(env);
    // 0 is the host, the negative ids are no plugin, and 2 is the first free id, since a.tvk holds
    // 1.
    for (int id : {0, -1, -7, 2, 99}) {
        EXPECT_EQ(TVEKEnablePlugin(id), 0) << id;
        TVEKDisablePlugin(id);
    }
    EXPECT_EQ(TVEKIsPluginEnabled(0), 1) << "the host stays enabled";
    EXPECT_EQ(TVEKIsPluginEnabled(1), 1);
    // Compares the full text, not just the fixture lines, so a message from the library itself
    // would fail here as well.
    EXPECT_EQ(mark.Text(), "");
}

TEST(Lifecycle, PluginsEnableAndDisableEachOtherFromTheirCode) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    env.AddPlugin("plain", "b.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    LogMark mark(env);
    // Starts at a value the checks below don't accept, so a variable that is never assigned can't
    // pass by accident.
    int meAfter = -5, enabledAgain = -5;
    ASSERT_TRUE(RunAs(1, [&] {
                    TVEKDisablePlugin(2);
                    enabledAgain = TVEKEnablePlugin(2);
                    // The flag changes and the disable entry point runs at once, but the code
                    // already running goes on to its end with id 1 still current.
                    TVEKDisablePlugin(1);  // itself, while running
                    meAfter = TVEKGetMyID();
                }).ran);
    EXPECT_EQ(enabledAgain, 1);
    EXPECT_EQ(meAfter, 1);
    EXPECT_EQ(mark.FixtureLines(),
              (LineList{"fx b.tvk: disable id=2 enabled=0", "fx b.tvk: enable id=2 enabled=1",
                     "fx a.tvk: disable id=1 enabled=0"}));
    EXPECT_EQ(TVEKIsPluginEnabled(1), 0);
    EXPECT_EQ(TVEKGetMyID(), 0);
}

TEST(Lifecycle, ShutdownDisablesAllThenStopsAll) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    env.AddPlugin("plain", "b.tvk");
    env.AddPlugin("minimal", "c.tvk");
    env.AddPlugin("plain", "d.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    // Plugin 2 is disabled before the mark, so it owes a stop line below but no disable line.
    // Plugin 3 has neither entry point and leaves no line at all.
    TVEKDisablePlugin(2);
    LogMark mark(env);
    env.host.Shutdown();
    EXPECT_EQ(mark.FixtureLines(),
              (LineList{"fx a.tvk: disable id=1 enabled=0", "fx d.tvk: disable id=4 enabled=0",
                     "fx a.tvk: stop id=1", "fx b.tvk: stop id=2", "fx d.tvk: stop id=4"}));
    EXPECT_EQ(TVEKCountPlugins(), 0);
    EXPECT_EQ(TVEKGetMyID(), 0);
}

// ---- Reload -------------------------------------------------------------------

// The lines of one reload of a.tvk, as id 1.
LineList ReloadOfA(const SimHost& env) {
    // Old copy first, new copy second: the disable and stop lines must precede the folder scan,
    // and the new copy gets id 1 again. The Fetching and Loaded lines carry paths of this SimHost,
    // so the list is built for each environment.
    return {"fx a.tvk: disable id=1 enabled=0", "fx a.tvk: stop id=1",
            "Fetching plugins for " + env.Plugins(), "fx a.tvk: start id=1 name=a.tvk enabled=0",
            "Loaded: " + env.PathOf("a.tvk") + " (a.tvk).", "fx a.tvk: enable id=1 enabled=1"};
}

LineList ReloadLines(const LogMark& mark) {
    LineList lines;
    // rfind with position 0 can match only at the beginning of the line, which makes it a
    // starts-with test. Other library messages are dropped, so they can't disturb the comparison
    // with ReloadOfA.
    for (const std::string& line : Lines(mark.Text()))
        if (line.rfind("fx ", 0) == 0 || line.rfind("Fetching ", 0) == 0 ||
            line.rfind("Loaded: ", 0) == 0)
            lines.push_back(line);
    return lines;
}

// Requested twice, from a plugin and from the host: one reload, at the end of
// the next flight-loop event, never inside the requesting call.
class Reload : public testing::TestWithParam<int> {};

TEST_P(Reload, HappensOnceAtTheNextFlightLoopEvent) {
    const int event = GetParam();
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    LogMark mark(env);

    // The first request comes from plugin 1 and the second from the host. Both are still pending
    // together when the event arrives, and they must collapse into one reload.
    ASSERT_TRUE(RunAs(1, [] { TVEKReloadPlugins(); }).ran);
    TVEKReloadPlugins();
    EXPECT_EQ(mark.Text(), "") << "not inside the request";
    // Events 9 and 5 are accepted and return 1, but they must leave the request pending.
    EXPECT_EQ(TVEKEventHook(9, 0, 1.0f), 1);
    EXPECT_EQ(TVEKEventHook(5, 0, 1.0f), 1);
    EXPECT_EQ(ReloadLines(mark), LineList{}) << "only a flight-loop event carries it out";

    EXPECT_EQ(TVEKEventHook(event, 0, 1.0f), 1);
    EXPECT_EQ(ReloadLines(mark), ReloadOfA(env));
    // The host's record counts too, so one loaded plugin makes two.
    EXPECT_EQ(TVEKCountPlugins(), 2);
    EXPECT_EQ(TVEKIsPluginEnabled(1), 1);
    EXPECT_EQ(TVEKGetMyID(), 0);

    // Sends both flight-loop events once more. A request that was not cleared by the first reload
    // would add a second set of lines.
    TVEKEventHook(0, 0, 2.0f);
    TVEKEventHook(10, 0, 2.0f);
    EXPECT_EQ(ReloadLines(mark), ReloadOfA(env)) << "one reload only";
}

// Events 0 and 10 are each tried as the first one to arrive after the request, because either must
// carry it out.
INSTANTIATE_TEST_SUITE_P(FlightLoopEvents, Reload, testing::Values(0, 10));

// A reload asked for and not yet carried out when the host shuts down goes
// with the shutdown: no plugin is loaded after it, nor reloaded at the first
// frame of a host that starts the library again.
TEST(ReloadOf, ARequestPendingAtShutdownIsDropped) {
    {
        // The inner block ends this host before the next one is built. A request that outlived the
        // shutdown inside the library would then show up in the second half.
        SimHost env;
        env.AddPlugin("plain", "a.tvk");
        ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
        ASSERT_TRUE(RunAs(1, [] { TVEKReloadPlugins(); }).ran);
        env.host.Shutdown();
        LogMark mark(env);
        TVEKEventHook(0, 0, 1.0f);
        EXPECT_EQ(ReloadLines(mark), LineList{}) << "plugins loaded after the shutdown";
        EXPECT_EQ(TVEKCountPlugins(), 0);
    }
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    // The loading done by Initialize lies before the mark, so any reload line after it can only
    // come from the first frame.
    LogMark mark(env);
    env.host.RunFrames(1, 0.05f);
    EXPECT_EQ(ReloadLines(mark), LineList{}) << "the new start reloaded at its first frame";
}

TEST(ReloadOf, PluginsLoadFromTheFolderTheHostNamesNow) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    // The reload asks the host again for the system folder.
    TempSim other;
    other.AddFixture("plain", "Resources/plugins/b.tvk");
    other.AddFixture("plain", "Resources/plugins/c.tvk");
    env.host.SetSystemPath(other.Root());
    // Forgets the calls made during start-up, so the single path request counted below belongs to
    // the reload.
    env.host.ClearCalls();

    TVEKReloadPlugins();
    TVEKEventHook(0, 0, 1.0f);
    EXPECT_EQ(env.host.CallsTo(kSlotSystemPath).size(), 1u);
    // The host, b.tvk and c.tvk. Ids are handed out afresh from 1, so b.tvk takes the id that
    // a.tvk had.
    EXPECT_EQ(TVEKCountPlugins(), 3);
    EXPECT_EQ(TVEKFindPluginBySignature("a.tvk"), -1);
    EXPECT_EQ(TVEKFindPluginBySignature("b.tvk"), 1);
    EXPECT_EQ(TVEKFindPluginBySignature("c.tvk"), 2);
    EXPECT_EQ(InfoOf(0).name, "Velkor") << "a new host record";
    EXPECT_EQ(TVEKIsPluginEnabled(0), 1);
    env.host.Shutdown();  // before `other` goes
}

TEST(ReloadOf, PluginStartsAgainWithoutFeaturesOrErrorCallback) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    // Static because the error callback is a plain function pointer: its lambda can't capture, but
    // it can use a static variable.
    static std::vector<std::string> reports;
    // The vector keeps its contents between runs of this test in one process, so it is emptied
    // first.
    reports.clear();
    ASSERT_TRUE(RunAs(1, [] {
                    TVEKEnableFeature("TVEK_USE_NATIVE_PATHS", 7);
                    TVEKSetErrorCallback([](const char* m) { reports.push_back(m); });
                }).ran);
    TVEKReloadPlugins();
    TVEKEventHook(0, 0, 1.0f);
    int value = -5;
    ASSERT_TRUE(RunAs(1, [&] {
                    value = TVEKIsFeatureEnabled("TVEK_USE_NATIVE_PATHS");
                    // An unknown feature name causes an error report. If the old copy's callback
                    // were still installed for id 1, this call would add to `reports`.
                    TVEKEnableFeature("no such feature", 1);
                }).ran);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(reports.empty());
}

// Slot 96 shows the reload texts when the table's version is 3 or more; the
// table is empty while the host shows them.
class ReloadDialog : public testing::TestWithParam<int> {};

TEST_P(ReloadDialog, ReachesTheHostOnlyFromVersion3) {
    const int version = GetParam();
    SimHost env;
    env.host.Hooks().version = version;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    int countDuringDialog = -5;
    // Counts the plugins at the moment the dialog slot is called. The expected 0 means that even
    // the host's record is gone by then.
    env.host.OnCall([&](const SlotCall& call) {
        if (call.slot == kSlotReloadDialog) countDuringDialog = TVEKCountPlugins();
    });
    LogMark mark(env);
    TVEKReloadPlugins();
    TVEKEventHook(0, 0, 1.0f);
    // The handler refers to a local that is destroyed before `env`, so it is removed before the
    // test can end.
    env.host.OnCall(nullptr);

    std::vector<SlotCall> dialog = env.host.CallsTo(kSlotReloadDialog);
    if (version >= 3) {
        ASSERT_EQ(dialog.size(), 1u);
        EXPECT_EQ(dialog[0].args,
                  "\"Please place your new plugin in the plugins folder.\", "
                  "\"I will then reload all plugins.\", \"\", \"\"");
        EXPECT_EQ(countDuringDialog, 0);
    } else {
        EXPECT_TRUE(dialog.empty());
    }
    EXPECT_EQ(ReloadLines(mark), ReloadOfA(env)) << "the reload is the same";
}

// 2 and 3 lie on either side of the limit, 1 and 4 one step further out.
INSTANTIATE_TEST_SUITE_P(TableVersions, ReloadDialog, testing::Values(1, 2, 3, 4));

// ---- Closed libraries ---------------------------------------------------------

// A duplicate's library is closed and its record gone: nothing reaches it
// afterwards, not a broadcast, and not its error callback through the id
// that the next plugin reuses.
TEST(ClosedLibrary, DuplicateReceivesNothingAfterItsUnload) {
    SimHost env;
    // a.tvk gets id 1, b.tvk is given 2 and loses it as a duplicate signature, and c.tvk then
    // receives 2. An error callback still filed under 2 would wrongly belong to c.tvk.
    env.AddPlugin("fixed", "a.tvk");
    env.AddPlugin("fixed_errcb", "b.tvk");  // duplicate, installs an error callback
    env.AddPlugin("plain", "c.tvk");        // reuses id 2
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    ASSERT_EQ(TVEKFindPluginBySignature("c.tvk"), 2);
    LogMark mark(env);

    TVEKSendMessageToPlugin(TVEK_NO_PLUGIN_ID, 5, nullptr);
    int current = -5;
    ASSERT_TRUE(RunAs(2, [&] {
                    current = TVEKGetMyID();
                    TVEKEnableFeature("no such feature", 1);  // a report for id 2
                    TVEKIsFeatureEnabled("no such feature");
                }).ran);
    EXPECT_EQ(current, 2);
    EXPECT_EQ(mark.FixtureLines(), (LineList{"fx fx.fixed: msg from=0 msg=5 param=0 id=1",
                                          "fx c.tvk: msg from=0 msg=5 param=0 id=2"}));
    env.host.Shutdown();
    // The duplicate was already stopped while loading, before the mark, so a second stop line here
    // would mean its closed library was called.
    EXPECT_EQ(LinesStartingWith(mark.Text(), "fx fx.fixed: stop").size(), 1u)
        << "only the loaded copy is stopped at shutdown";
}

TEST(ClosedLibrary, ReloadClosesTheOldLibrariesAndCallsOnlyTheNewOnes) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    env.AddPlugin("errcb", "b.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    TVEKReloadPlugins();
    TVEKEventHook(10, 0, 1.0f);
    // Set after the reload, so the old copies' stop lines and the new copies' start lines stay out
    // of the comparison.
    LogMark mark(env);
    TVEKSendMessageToPlugin(TVEK_NO_PLUGIN_ID, 6, nullptr);
    // One error line is expected. A second would come from the old copy's callback, whose library
    // is closed.
    RunAs(2, [] { TVEKEnableFeature("no such feature", 1); });
    // Only the new copy of b, which installed its error callback again.
    EXPECT_EQ(mark.FixtureLines(),
              (LineList{"fx a.tvk: msg from=0 msg=6 param=0 id=1",
                        "fx b.tvk: msg from=0 msg=6 param=0 id=2",
                        "fx b.tvk: error Illegal feature name passed to TVEKEnableFeature"}));
}

}  // namespace
