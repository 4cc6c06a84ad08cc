// The diagnostics interface for host tools: counts of what a plugin has
// registered, what it left for the cleanup at its unload, the report sink,
// the kind of call in progress, the main-thread check and the windows.

#include <TVEK/TVEKCamera.h>
#include <TVEK/TVEKCommands.h>
#include <TVEK/TVEKDataAccess.h>
#include <TVEK/TVEKDiagnostics.h>
#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKInstance.h>
#include <TVEK/TVEKMap.h>
#include <TVEK/TVEKMenus.h>
#include <TVEK/TVEKPlanes.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKProcessing.h>
#include <TVEK/TVEKScenery.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tvek_test;
using Counts = std::array<int, TVEK_REG_KIND_COUNT>;
using LineList = std::vector<std::string>;

// The count of filled entries is checked here, so each use also proves that the id names a plugin
// or the host (id 0). For any other id the library returns 0, the check fails and the result is
// all zeros.
Counts CountsOf(int plugin) {
    Counts counts{};
    EXPECT_EQ(TVEKDiagnosticsCountRegistrations(plugin, counts.data(), TVEK_REG_KIND_COUNT),
              TVEK_REG_KIND_COUNT);
    return counts;
}

// Builds the whole expected array, not one entry, so that comparing it with CountsOf also fails
// when a registration is counted under a second kind.
Counts Only(int kind, int count = 1) {
    Counts counts{};
    counts[static_cast<size_t>(kind)] = count;
    return counts;
}

// Callbacks that do nothing, and one that notes the call in progress.
float IdleLoop(float, float, int, void*) { return 0.0f; }
int IdleDraw(TVEKDrawingPhase, int, void*) { return 1; }
int IdleSniff(char, TVEKKeyFlags, char, void*) { return 1; }
void IdleHotKey(void*) {}
int IdleCommand(TVEKCommandRef, TVEKCommandPhase, void*) { return 1; }
void IdleMenu(void*, void*) {}
float IdleFloat(void*) { return 0.0f; }
void IdleShared(void*) {}
void IdlePlanes(void*) {}
int IdleCamera(TVEKCameraPosition_t*, int, void*) { return 0; }

// The starting values match no real result: -1 has an empty call name and -99 is no plugin's id. A
// callback that is not reached therefore fails the comparison instead of passing by chance.
struct SeenCall {
    int kind = -1;
    int plugin = -99;
};
SeenCall gSeen;
// Has to run inside the callback under test, because the call in progress reads as TVEK_CALL_NONE
// once the callback has returned. The result goes through a global so that lambdas without
// captures can call this. A second call overwrites the first.
void NoteCall() { gSeen.kind = TVEKDiagnosticsCurrentCall(&gSeen.plugin); }

// Fields not set here stay zero from the initialisation, so the layer has no callbacks.
TVEKMapLayerID MakeLayer() {
    TVEKMapLayerParams params{};
    params.structSize = sizeof params;
    params.mapIdentifier = TVEK_MAP_USER_INTERFACE;
    params.layerName = "diagnostics";
    return TVEKCreateMapLayer(&params);
}

// ---- Registrations -------------------------------------------------------------------

struct RegistrationCase {
    // Becomes the last part of the test's name, so it must be unique in its table and made of
    // letters and digits, as GoogleTest requires.
    const char* name;
    int kind;
    std::function<void()> registerOne;  // run as plugin 1
};
// GoogleTest finds this through the namespace of the type. Without it, a failing case would be
// printed as raw bytes.
void PrintTo(const RegistrationCase& c, std::ostream* out) { *out << c.name; }

// Each entry must leave exactly one registration of its kind and none of another, since the whole
// array is compared. Helper calls such as TVEKFindCommand are fine because they add to no count.
const RegistrationCase kRegistrations[] = {
    {"FlightLoop", TVEK_REG_FLIGHT_LOOP,
     [] { TVEKRegisterFlightLoopCallback(IdleLoop, 1.0f, nullptr); }},
    {"DrawCallback", TVEK_REG_DRAW_CALLBACK,
     [] { TVEKRegisterDrawCallback(IdleDraw, TVEK_PHASE_WINDOWS, 0, nullptr); }},
    {"KeySniffer", TVEK_REG_KEY_SNIFFER, [] { TVEKRegisterKeySniffer(IdleSniff, 1, nullptr); }},
    {"HotKey", TVEK_REG_HOT_KEY,
     [] { TVEKRegisterHotKey(0x41, TVEK_KEY_DOWN_FLAG, "a", IdleHotKey, nullptr); }},
    {"Window", TVEK_REG_WINDOW,
     [] { TVEKCreateWindow(0, 10, 10, 0, 1, nullptr, nullptr, nullptr, nullptr); }},
    {"CommandHandler", TVEK_REG_COMMAND_HANDLER,
     [] { TVEKRegisterCommandHandler(TVEKFindCommand("x"), IdleCommand, 1, nullptr); }},
    {"Menu", TVEK_REG_MENU, [] { TVEKCreateMenu("M", nullptr, 0, IdleMenu, nullptr); }},
    {"MapLayer", TVEK_REG_MAP_LAYER, [] { MakeLayer(); }},
    {"DataRef", TVEK_REG_DATAREF,
     [] {
         // The one callback given is the float reader, which matches the declared type
         // TVEK_TYPE_FLOAT.
         TVEKRegisterDataAccessor("diag/value", TVEK_TYPE_FLOAT, 0, nullptr, nullptr, IdleFloat,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr);
     }},
    {"SharedData", TVEK_REG_SHARED_DATA,
     [] { TVEKShareData("diag/shared", TVEK_TYPE_INT, IdleShared, nullptr); }},
    {"Probe", TVEK_REG_PROBE, [] { TVEKCreateProbe(TVEK_PROBE_VERTICAL); }},
    {"Object", TVEK_REG_OBJECT, [] { TVEKLoadObject("diag.obj"); }},
    {"Instance", TVEK_REG_INSTANCE, [] { TVEKCreateInstance(nullptr, nullptr); }},
    {"Planes", TVEK_REG_PLANES, [] { TVEKAcquirePlanes(nullptr, IdlePlanes, nullptr); }},
    {"Camera", TVEK_REG_CAMERA,
     [] { TVEKControlCamera(TVEK_CAMERA_UNTIL_RELEASE, IdleCamera, nullptr); }},
};

// The parameter comes in through WithParamInterface because LibraryTest is already a GoogleTest
// fixture. TestWithParam would bring in a second testing::Test base.
class Registrations : public LibraryTest, public testing::WithParamInterface<RegistrationCase> {};

// The zero check comes first so that the count afterwards can be put down to registerOne alone.
// For the Window case the array goes from all zeros to a single 1 at TVEK_REG_WINDOW, while plugin
// 2 stays at zero.
TEST_P(Registrations, AreCountedForTheirOwnerAndKindOnly) {
    EXPECT_EQ(CountsOf(1), Counts{});
    ASSERT_TRUE(RunAs(1, GetParam().registerOne).ran);
    EXPECT_EQ(CountsOf(1), Only(GetParam().kind));
    EXPECT_EQ(CountsOf(2), Counts{}) << "the other plugin has nothing";
    EXPECT_STRNE(TVEKDiagnosticsRegistrationName(GetParam().kind), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, Registrations, testing::ValuesIn(kRegistrations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibraryTest, CountsOfAnIdThatNamesNoPluginFillNothing) {
    Counts counts{};
    // Filled with 7 because a zero could not be told from an entry the library had cleared. After
    // the three refused calls the first entry must still be 7.
    counts.fill(7);
    EXPECT_EQ(TVEKDiagnosticsCountRegistrations(42, counts.data(), TVEK_REG_KIND_COUNT), 0);
    EXPECT_EQ(TVEKDiagnosticsCountRegistrations(-1, counts.data(), TVEK_REG_KIND_COUNT), 0);
    // The id is valid here; the null array alone makes the result 0.
    EXPECT_EQ(TVEKDiagnosticsCountRegistrations(1, nullptr, TVEK_REG_KIND_COUNT), 0);
    EXPECT_EQ(counts[0], 7);
    // A smaller array gets what fits.
    int two[2] = {9, 9};
    ASSERT_TRUE(RunAs(1, [] { TVEKRegisterFlightLoopCallback(IdleLoop, 1.0f, nullptr); }).ran);
    // The result is the number of entries written, not the number of kinds. The array goes from
    // {9, 9} to {1, 0}: the loop is counted in the first entry, and the second is overwritten
    // although its count is zero.
    EXPECT_EQ(TVEKDiagnosticsCountRegistrations(1, two, 2), 2);
    EXPECT_EQ(two[0], 1);
    EXPECT_EQ(two[1], 0);
    // The first number past the valid kinds gives an empty string, not null, so callers can print
    // the result unchecked.
    EXPECT_STREQ(TVEKDiagnosticsRegistrationName(TVEK_REG_KIND_COUNT), "");
}

// ---- Leftovers at unload -------------------------------------------------------------

struct Leftover {
    int plugin;
    Counts counts;
};
// Entries stand in the order in which the sink was called. The vector outlives each test, so a
// test clears it before installing the sink.
std::vector<Leftover> gLeftovers;
// Copies the counts into the record so that nothing depends on the library's array after the
// callback returns. It reads TVEK_REG_KIND_COUNT entries, so the sink must be given a full array.
void NoteLeftovers(TVEKPluginID plugin, const int* counts, void*) {
    Leftover left{plugin, {}};
    for (int kind = 0; kind < TVEK_REG_KIND_COUNT; ++kind) left.counts[kind] = counts[kind];
    gLeftovers.push_back(left);
}

TEST_F(LibraryTest, AtUnloadTheSinkHearsWhatEachPluginLeftForTheCleanup) {
    gLeftovers.clear();
    TVEKDiagnosticsSetLeftoverSink(NoteLeftovers, nullptr);
    ASSERT_TRUE(RunAs(1, [] {
                    TVEKRegisterFlightLoopCallback(IdleLoop, 1.0f, nullptr);
                    TVEKCreateWindow(0, 10, 10, 0, 1, nullptr, nullptr, nullptr, nullptr);
                    TVEKCreateWindow(0, 10, 10, 0, 1, nullptr, nullptr, nullptr, nullptr);
                }).ran);
    // The sink is called from within this call, so it has to be installed before and may be
    // removed straight after.
    env_.host.Shutdown();
    // Removed before the next ASSERT, which leaves the test on failure and would otherwise keep
    // the sink installed for later tests.
    TVEKDiagnosticsSetLeftoverSink(nullptr, nullptr);
    ASSERT_EQ(gLeftovers.size(), 2u);
    EXPECT_EQ(gLeftovers[0].plugin, 1);
    Counts expected{};
    expected[TVEK_REG_FLIGHT_LOOP] = 1;
    expected[TVEK_REG_WINDOW] = 2;
    EXPECT_EQ(gLeftovers[0].counts, expected);
    // A plugin that left nothing is reported too, so a host tool can tell a tidy plugin from one
    // that was not unloaded.
    EXPECT_EQ(gLeftovers[1].plugin, 2);
    EXPECT_EQ(gLeftovers[1].counts, Counts{}) << "nothing left: all zeros";
}

TEST(Leftovers, APluginRefusedAtItsStartIsReportedToo) {
    SimHost env;
    env.AddPlugin("loop_refuse", "a.tvk");  // registers a loop, then refuses
    gLeftovers.clear();
    // Installed before Initialize because the plugin starts, refuses and is cleaned up within that
    // call. Taking the sink away right afterwards means the single report can only come from the
    // refused start.
    TVEKDiagnosticsSetLeftoverSink(NoteLeftovers, nullptr);
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    TVEKDiagnosticsSetLeftoverSink(nullptr, nullptr);
    ASSERT_EQ(gLeftovers.size(), 1u);
    EXPECT_EQ(gLeftovers[0].counts, Only(TVEK_REG_FLIGHT_LOOP));
}

// ---- Reports ----------------------------------------------------------------------------

struct Report {
    int plugin;
    int report;
    std::string text;
    // Compares all three members, which lets a test check a whole vector of reports at once: their
    // number, order and wording.
    bool operator==(const Report&) const = default;
};
void PrintTo(const Report& r, std::ostream* out) {
    *out << "{" << r.plugin << ", " << r.report << ", \"" << r.text << "\"}";
}
std::vector<Report> gReports;
// The text is copied into a std::string, so the record does not depend on the library's buffer. It
// must not be null.
void NoteReport(TVEKPluginID plugin, int report, const char* text, void*) {
    gReports.push_back({plugin, report, text});
}

// Installs the sink after the base fixture is set up and removes it before the base is torn down,
// so gReports holds just what the test body caused.
class ReportSink : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        gReports.clear();
        TVEKDiagnosticsSetReportSink(NoteReport, nullptr);
    }
    void TearDown() override {
        TVEKDiagnosticsSetReportSink(nullptr, nullptr);
        LibraryTest::TearDown();
    }
};

// Two calls give three reports: the refused feature gives one error, and the sim/ command gives an
// error followed by a warning. Both severities reach the same sink in the order they are raised.
TEST_F(ReportSink, HearsErrorsAndWarningsOfPluginsWithoutAnErrorCallback) {
    ASSERT_TRUE(RunAs(1, [] {
                    TVEKEnableFeature("no such feature", 1);
                    TVEKCreateCommand("sim/mine", "not mine");
                }).ran);
    EXPECT_EQ(gReports,
              (std::vector<Report>{
                  {1, TVEK_REPORT_ERROR, "Illegal feature name passed to TVEKEnableFeature"},
                  {1, TVEK_REPORT_ERROR,
                   "Plugin is illegally registering a command with the prefix sim/"},
                  {1, TVEK_REPORT_WARNING, "It is illegal to register a command starting with sim/"},
              }));
}

// Both faults are reported, size first, so a wrong size does not end the checking before the phase
// is looked at. Destroying whatever was returned adds no report of its own.
TEST_F(ReportSink, MakesTheChecksThatOnlyAnErrorCallbackWouldHearOf) {
    TVEKFlightLoopParams params{};
    params.structSize = 12;  // wrong
    params.phase = 7;        // wrong
    params.callback = IdleLoop;
    ASSERT_TRUE(RunAs(1, [&] { TVEKDestroyFlightLoop(TVEKCreateFlightLoop(&params)); }).ran);
    EXPECT_EQ(gReports, (std::vector<Report>{
                            {1, TVEK_REPORT_ERROR, "Illegal struct size for TVEKCreateFlightLoop"},
                            {1, TVEK_REPORT_ERROR, "Illegal phase type for TVEKCreateFlightLoop"},
                        }));
}

TEST_F(ReportSink, ACallFromAnotherThreadIsReportedByNameAndDoesNothing) {
    // Starts at -1 so that the neutral 0 can be told both from a call that did not return and from
    // the true count of 3.
    int made = -1;
    std::thread worker([&] {
        TVEKRegisterFlightLoopCallback(IdleLoop, 1.0f, nullptr);
        made = TVEKCountPlugins();
    });
    // The join must come before made and gReports are read, because neither is protected by a
    // lock.
    worker.join();
    EXPECT_EQ(made, 0) << "the neutral result";
    // For this kind of report the text is the bare name of the function called, and the plugin is
    // 0, the host.
    EXPECT_EQ(gReports, (std::vector<Report>{
                            {0, TVEK_REPORT_WRONG_THREAD, "TVEKRegisterFlightLoopCallback"},
                            {0, TVEK_REPORT_WRONG_THREAD, "TVEKCountPlugins"},
                        }));
    EXPECT_EQ(CountsOf(0), Counts{}) << "no loop was made";
    EXPECT_EQ(TVEKCountPlugins(), 3) << "the main thread is served";
}

// The thread check depends on the report sink. With none installed, the same call from a worker
// gets the real count: the host and two plugins, 3 in all.
TEST_F(LibraryTest, WithoutASinkNoThreadIsChecked) {
    int count = -1;
    std::thread worker([&] { count = TVEKCountPlugins(); });
    worker.join();
    EXPECT_EQ(count, 3);
}

// ---- The call in progress --------------------------------------------------------------

struct CallCase {
    const char* name;
    int kind;
    // Run as plugin 1: sets up a callback that calls NoteCall.
    std::function<void()> arrange;
    // Run from the host: makes the library call it.
    std::function<void(tvek_host::StandInHost&)> trigger;
};
void PrintTo(const CallCase& c, std::ostream* out) { *out << c.name; }

// Carries the handle from arrange to trigger, which are separate functions with no captures. It
// belongs to the library run in which arrange was called.
TVEKDataRef gNotingDataRef = nullptr;

// Message has no arrange step because RunAs itself reaches the plugin by a message, so running
// NoteCall through it is already the call to observe. The other cases register a callback first
// and then let the host side cause the call.
const CallCase kCalls[] = {
    {"Message", TVEK_CALL_MESSAGE, nullptr,
     [](tvek_host::StandInHost&) { RunAs(1, NoteCall); }},
    {"FlightLoop", TVEK_CALL_FLIGHT_LOOP,
     [] {
         // The trigger runs a single frame of 0.05f, so the loop has to be called within that
         // frame for NoteCall to be reached.
         TVEKRegisterFlightLoopCallback(
             [](float, float, int, void*) -> float {
                 NoteCall();
                 return 0.0f;
             },
             -1.0f, nullptr);
     },
     [](tvek_host::StandInHost& host) { host.RunFrames(1, 0.05f); }},
    {"Draw", TVEK_CALL_DRAW,
     [] {
         TVEKRegisterDrawCallback(
             [](TVEKDrawingPhase, int, void*) {
                 NoteCall();
                 return 1;
             },
             TVEK_PHASE_WINDOWS, 0, nullptr);
     },
     [](tvek_host::StandInHost& host) { host.DrawFrame(); }},
    {"Window", TVEK_CALL_WINDOW,
     [] {
         // Created visible, so that DrawFrame reaches its draw callback. The Draw case uses the
         // same trigger; the kind must follow from which callback runs, not from what the host
         // did.
         TVEKCreateWindow(0, 100, 100, 0, 1, [](TVEKWindowID, void*) { NoteCall(); }, nullptr,
                          nullptr, nullptr);
     },
     [](tvek_host::StandInHost& host) { host.DrawFrame(); }},
    {"KeySniffer", TVEK_CALL_KEY_SNIFFER,
     [] {
         // The HotKey case sends the same key press. There, the key 0x41 and the key-down flag
         // must equal those registered for the hot key to fire.
         TVEKRegisterKeySniffer(
             [](char, TVEKKeyFlags, char, void*) {
                 NoteCall();
                 return 1;
             },
             1, nullptr);
     },
     [](tvek_host::StandInHost&) { TVEKKeyPressHook('a', TVEK_KEY_DOWN_FLAG, 0x41, 0, nullptr); }},
    {"HotKey", TVEK_CALL_HOT_KEY,
     [] { TVEKRegisterHotKey(0x41, TVEK_KEY_DOWN_FLAG, "a", [](void*) { NoteCall(); }, nullptr); },
     [](tvek_host::StandInHost&) { TVEKKeyPressHook('a', TVEK_KEY_DOWN_FLAG, 0x41, 0, nullptr); }},
    {"Command", TVEK_CALL_COMMAND,
     [] {
         // The trigger looks up "x" again and relies on getting the same command for the same
         // name.
         TVEKRegisterCommandHandler(
             TVEKFindCommand("x"),
             [](TVEKCommandRef, TVEKCommandPhase, void*) {
                 NoteCall();
                 return 1;
             },
             1, nullptr);
     },
     [](tvek_host::StandInHost&) { TVEKCommandHook(TVEKFindCommand("x"), 1, 0, 1); }},
    {"DataRefAccessor", TVEK_CALL_DATAREF,
     [] {
         // The trigger reads the value from the host, yet the test expects plugin 1: while an
         // accessor runs, its owner is current, not the reader.
         gNotingDataRef = TVEKRegisterDataAccessor(
             "diag/noting", TVEK_TYPE_FLOAT, 0, nullptr, nullptr,
             [](void*) {
                 NoteCall();
                 return 0.0f;
             },
             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr);
     },
     [](tvek_host::StandInHost&) { TVEKGetDataf(gNotingDataRef); }},
    {"Camera", TVEK_CALL_CAMERA,
     [] {
         TVEKControlCamera(
             TVEK_CAMERA_UNTIL_RELEASE,
             [](TVEKCameraPosition_t*, int, void*) {
                 NoteCall();
                 return 0;
             },
             nullptr);
     },
     [](tvek_host::StandInHost& host) { host.RunFrames(1, 0.05f); }},
};

class CallInProgress : public LibraryTest, public testing::WithParamInterface<CallCase> {};

TEST_P(CallInProgress, IsReportedWithThePluginCurrent) {
    // gSeen is shared by all cases, so a result left by the previous one could hide a callback
    // that did not run.
    gSeen = {};
    // The check is needed for the Message case, since calling an empty std::function throws.
    if (GetParam().arrange) ASSERT_TRUE(RunAs(1, GetParam().arrange).ran);
    GetParam().trigger(env_.host);
    EXPECT_EQ(gSeen.kind, GetParam().kind) << TVEKDiagnosticsCallName(gSeen.kind);
    EXPECT_EQ(gSeen.plugin, 1);
    // Starts at -99 to show that the id is written even when no call is in progress: it becomes 0,
    // the host.
    int plugin = -99;
    EXPECT_EQ(TVEKDiagnosticsCurrentCall(&plugin), TVEK_CALL_NONE) << "none once it returned";
    EXPECT_EQ(plugin, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CallInProgress, testing::ValuesIn(kCalls),
                         [](const auto& info) { return std::string(info.param.name); });

// The plugin logs the kind it sees in each entry point, and the test reads the kinds back from the
// host's log. Initialize gives start and enable. As the plugin is disabled by hand before
// Shutdown, unloading adds just stop and no second disable.
TEST(CallKinds, EachEntryPointIsReportedAsItsOwnKind) {
    SimHost env;
    env.AddPlugin("callkind", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    TVEKDisablePlugin(1);
    env.host.Shutdown();
    LineList kinds;
    for (const std::string& line : LinesStartingWith(env.host.Log(), "fx a.tvk: call "))
        kinds.push_back(line.substr(std::string("fx a.tvk: call ").size()));
    EXPECT_EQ(kinds, (LineList{"start", "enable", "disable", "stop"}));
    EXPECT_STREQ(TVEKDiagnosticsCallName(TVEK_CALL_KIND_COUNT), "");
    EXPECT_STREQ(TVEKDiagnosticsCallName(-1), "");
}

// ---- Windows ------------------------------------------------------------------------------

TEST_F(LibraryTest, WindowsAreEnumeratedFrontToBackWithTheirState) {
    TVEKWindowID back = nullptr, front = nullptr;
    ASSERT_TRUE(RunAs(1, [&] {
                    back = TVEKCreateWindow(0, 50, 40, 0, 1, nullptr, nullptr, nullptr, nullptr);
                }).ran);
    // The window made second must be listed first. It is hidden and holds the keyboard focus,
    // which shows that hidden windows are enumerated too and that focus is reported apart from
    // visibility.
    ASSERT_TRUE(RunAs(2, [&] {
                    front = TVEKCreateWindow(10, 90, 80, 20, 0, nullptr, nullptr, nullptr,
                                             nullptr);
                    TVEKTakeKeyboardFocus(front);
                }).ran);
    std::vector<TVEKDiagnosticsWindow> windows;
    // The lambda has no captures so that it can convert to a plain function pointer, and the
    // vector travels through the refcon instead. Each record is copied, so the checks do not use
    // the library's pointer after the call.
    TVEKDiagnosticsEnumerateWindows(
        [](const TVEKDiagnosticsWindow* w, void* refcon) {
            static_cast<std::vector<TVEKDiagnosticsWindow>*>(refcon)->push_back(*w);
        },
        &windows);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].window, front);
    EXPECT_EQ(windows[0].owner, 2);
    EXPECT_EQ(windows[0].visible, 0);
    EXPECT_EQ(windows[0].focused, 1);
    EXPECT_EQ((std::array<int, 4>{windows[0].left, windows[0].top, windows[0].right,
                                  windows[0].bottom}),
              (std::array<int, 4>{10, 90, 80, 20}));
    EXPECT_EQ(windows[1].window, back);
    EXPECT_EQ(windows[1].owner, 1);
    EXPECT_EQ(windows[1].focused, 0);
    TVEKDiagnosticsEnumerateWindows(nullptr, nullptr);  // nothing to call: nothing happens
}

}  // namespace
