// Windows: the two kinds and what reaches the host for each, geometry in the
// plugins' and the host's order, focus, visibility, stacking, the window pass
// of the drawing hook, destruction from inside callbacks, and what disabling,
// enabling and unloading a plugin does to its windows.

#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>

#include "DisplayTestSupport.h"
#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

using namespace tvek_test;
using tvek_host::SlotCall;

// These constants are compared with the slot field of each recorded SlotCall, so an expectation
// can name both the host function and its formatted arguments.
constexpr int kSlotFocus = TVEK_STANDIN_SLOT(takeKeyboardFocus);
constexpr int kSlotCreate = TVEK_STANDIN_SLOT(createWindow);
constexpr int kSlotDestroy = TVEK_STANDIN_SLOT(destroyWindow);
constexpr int kSlotIsVisible = TVEK_STANDIN_SLOT(getWindowIsVisible);
constexpr int kSlotHide = TVEK_STANDIN_SLOT(hideWindow);
constexpr int kSlotShow = TVEK_STANDIN_SLOT(showWindow);
constexpr int kSlotSetGeometry = TVEK_STANDIN_SLOT(setWindowGeometry);
constexpr int kSlotPoppedOut = TVEK_STANDIN_SLOT(windowIsPoppedOut);
constexpr int kSlotInVR = TVEK_STANDIN_SLOT(windowIsInVR);
constexpr int kSlotGetGeometryOS = TVEK_STANDIN_SLOT(getWindowGeometryOS);
constexpr int kSlotSetGeometryOS = TVEK_STANDIN_SLOT(setWindowGeometryOS);
constexpr int kSlotGetGeometryVR = TVEK_STANDIN_SLOT(getWindowGeometryVR);
constexpr int kSlotSetGeometryVR = TVEK_STANDIN_SLOT(setWindowGeometryVR);
constexpr int kSlotToFront = TVEK_STANDIN_SLOT(bringWindowToFront);
constexpr int kSlotIsInFront = TVEK_STANDIN_SLOT(isWindowInFront);
constexpr int kSlotAssert = TVEK_STANDIN_SLOT(assertionHandler);
// Phase values handed to the drawing hooks. The library draws its windows in the pass for 20,
// ahead of the after callbacks; the pass for 19 runs the before callbacks and draws no window.
constexpr int kWindowsBefore = 19;
constexpr int kWindowsAfter = 20;

std::string Ptr(const void* p) {
    return tvek_host::FormatArg(p);
}

// Two fixture plugins, a.tvk (1) and b.tvk (2); a.tvk is "refusable", whose
// enable entry point fails while TVEK_FX_REFUSE_ENABLE is set.
class WindowTest : public LibraryTest {
protected:
    void Install() override {
        env_.AddPlugin("refusable", "a.tvk");
        env_.AddPlugin("plain", "b.tvk");
    }
    // Set-up stops if the base fixture failed fatally. The call log is emptied last, so a test
    // that expects no host calls at all sees only what it caused itself.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
        env_.host.ClearCalls();
    }
    // The variable belongs to the whole process. Clearing it here covers a test that leaves early
    // on a failed ASSERT between its setenv and unsetenv, which would otherwise make a.tvk refuse
    // to enable in later tests.
    void TearDown() override {
        unsetenv("TVEK_FX_REFUSE_ENABLE");
        LibraryTest::TearDown();
    }

    // The returned reference stays good while more probes are added, and its address serves as the
    // window's refcon. A new probe takes the clicks it gets; a test sets mouseResult to 0 to let
    // them through.
    WindowProbe& Probe(const std::string& name) {
        return probes_.emplace_back(WindowProbe{name, 1, 0, 0, {}, {}, {}, nullptr});
    }
    // Creation runs as the given plugin, which makes that plugin the window's owner for the
    // disable and unload tests. The default square covers (5,5), so windows made with it overlap
    // and the newest is on top. EXPECT is used because ASSERT cannot return from a function with a
    // result.
    TVEKWindowID Classic(int plugin, WindowProbe& p, int l = 0, int t = 100, int r = 100, int b = 0,
                         int visible = 1) {
        EXPECT_TRUE(RunAs(plugin, [&] { MakeClassic(p, l, t, r, b, visible); }).ran);
        return p.window;
    }
    // The rectangle is fixed at left 10, top 40, right 30, bottom 20, which the host should
    // receive as 10, 20, 30, 40.
    TVEKWindowID Gui(int plugin, WindowProbe& p, int visible = 1) {
        EXPECT_TRUE(RunAs(plugin, [&] { MakeGui(p, 10, 40, 30, 20, visible); }).ran);
        return p.window;
    }
    // The recorded calls form the outer loop, so the result keeps the order in which the host was
    // called even across different slots. That is what lets a test check show before hide, or
    // focus before destroy.
    std::vector<SlotCall> Calls(std::initializer_list<int> slots) const {
        std::vector<SlotCall> found;
        for (const SlotCall& call : env_.host.Calls())
            for (int slot : slots)
                if (call.slot == slot) found.push_back(call);
        return found;
    }
    // False both for a window the host hides and for one it has no record of, so a false answer
    // alone does not prove that the window still exists.
    bool HostShows(TVEKWindowID w) const {
        const tvek_host::HostWindow* hw = env_.host.WindowOf(w);
        return hw && hw->visible;
    }

    // A deque, because adding at its end leaves references to earlier elements valid, while a
    // vector could move probes that windows already point to. As a fixture member it also outlives
    // TearDown, so a callback made during it still finds its probe.
    std::deque<WindowProbe> probes_;
};

// ---- Creation --------------------------------------------------------------------------

TEST_F(WindowTest, TheShortRecordMakesAClassicWindowTheHostNeverHearsOf) {
    WindowProbe& p = Probe("c");
    TVEKWindowID w = Classic(1, p, 10, 40, 30, 20);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(env_.host.Calls(), std::vector<SlotCall>{}) << "no host slot at all";
    // Starting from -1, which is no edge of this window, makes an output that was never written
    // show up.
    int l = -1, t = -1, r = -1, b = -1;
    TVEKGetWindowGeometry(w, &l, &t, &r, &b);
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{10, 40, 30, 20}));
    // No right-click callback: a right-button down falls through.
    Journal journal(env_);
    // The last argument is the button, 1 for the right one. The hook answers 1 when the click
    // passes on and 0 when a window took it. The point (15,25) lies inside 10 to 30 by 20 to 40,
    // so only the missing callback can let it through.
    EXPECT_EQ(Down(15, 25, 1), 1);
    EXPECT_EQ(Down(15, 25, 0), 0);
    EXPECT_EQ(journal.Lines(), LineList{"c mouse 15,25 1"});
}

// Two host calls are expected, creation first and geometry second, and both carry the same handle
// that the plugin gets back.
TEST_F(WindowTest, TheLongRecordMakesAGuiWindowAtTheHostInItsOrder) {
    WindowProbe& p = Probe("g");
    TVEKWindowID w = Gui(1, p, 1);
    ASSERT_NE(w, nullptr);
    // decoration 1, layer 2, visible 1; then left, bottom, right, top.
    EXPECT_EQ(Calls({kSlotCreate, kSlotSetGeometry}),
              (std::vector<SlotCall>{{kSlotCreate, Ptr(w) + ", 1, 2, 1"},
                                     {kSlotSetGeometry, Ptr(w) + ", [10, 20, 30, 40]"}}));
    EXPECT_TRUE(HostShows(w));
}

TEST_F(WindowTest, ALayerOutsideZeroToThreeBecomesOne) {
    // Both edges of the range and their outside neighbours: 0 and 3 are kept, while -1 and 4
    // become 1.
    for (int layer : {-1, 0, 3, 4}) {
        WindowProbe& p = Probe("g");
        TVEKWindowParams params = ProbeParams(p, TVEK_WINDOW_PARAMS_GUI, 0, 10, 10, 0);
        params.layer = layer;
        TVEKWindowID w = TVEKCreateWindowEx(&params);
        const tvek_host::HostWindow* hw = env_.host.WindowOf(w);
        ASSERT_NE(hw, nullptr);
        EXPECT_EQ(hw->layer, layer >= 0 && layer <= 3 ? layer : 1) << layer;
        TVEKDestroyWindow(w);
    }
}

TEST_F(WindowTest, AMissingOrWrongSizedRecordMakesNothing) {
    EXPECT_EQ(TVEKCreateWindowEx(nullptr), nullptr);
    WindowProbe& p = Probe("x");
    // The list leaves out 72 and 88 but tries the values right beside them, so accepting any size
    // above a minimum would fail here. The -72 catches a check that ignores the sign.
    for (int size : {0, 71, 73, 80, 87, 89, -72}) {
        TVEKWindowParams params = ProbeParams(p, size, 0, 10, 10, 0);
        EXPECT_EQ(TVEKCreateWindowEx(&params), nullptr) << size;
    }
    EXPECT_EQ(env_.host.Calls(), std::vector<SlotCall>{});
    // A classic window makes no host call, so the empty log above cannot rule one out. This
    // question is answered from the library's own windows.
    EXPECT_EQ(TVEKNeedsDrawingHook(kWindowsAfter, 0), 0) << "no window was made";
}

TEST_F(WindowTest, CreateWindowTakesTheKeyCallbackBeforeTheMouseCallback) {
    WindowProbe& p = Probe("w");
    ASSERT_TRUE(RunAs(1, [&] {
                    p.window = TVEKCreateWindow(0, 100, 100, 0, 1, ProbeWindowDraw, ProbeWindowKey,
                                                ProbeWindowMouse, &p);
                }).ran);
    Journal journal(env_);
    EXPECT_EQ(Down(5, 5), 0);
    // The last number of a mouse line in the journal is the state: 1 for down, 2 for drag, 3 for
    // up. The window that took the down also gets the up.
    Up(5, 5);
    ASSERT_TRUE(RunAs(1, [&] { TVEKTakeKeyboardFocus(p.window); }).ran);
    // The journal prints these as numbers: 'a' is 97, the flags are 8 and 0x41 is 65, hence "97 8
    // 65". The hook answers 0 because the focused window took the key.
    EXPECT_EQ(TVEKKeyPressHook('a', 8, 0x41, 1, nullptr), 0);
    EXPECT_EQ(TVEKCursorHook(5, 5, nullptr), 0) << "no cursor callback";
    EXPECT_EQ(TVEKScrollWheelHook(5, 5, 0, 1, nullptr), 1) << "no wheel callback";
    EXPECT_EQ(journal.Lines(),
              (LineList{"w mouse 5,5 1", "w mouse 5,5 3", "w key 97 8 65 lose=0"}));
}

// ---- Geometry and the host's window operations ----------------------------------------

TEST_F(WindowTest, GeometryIsReorderedBetweenPluginsAndTheHost) {
    WindowProbe& c = Probe("c");
    WindowProbe& g = Probe("g");
    TVEKWindowID classic = Classic(1, c);
    TVEKWindowID gui = Gui(1, g);
    // Plugins give left, top, right, bottom, while the host wants left, bottom, right, top. All
    // four edges differ, so any swap is visible: 5, 8, 7, 6 has to reach the host as 5, 6, 7, 8.
    TVEKSetWindowGeometry(classic, 1, 4, 3, 2);
    TVEKSetWindowGeometry(gui, 5, 8, 7, 6);
    EXPECT_EQ(env_.host.CallsTo(kSlotSetGeometry).back().args, Ptr(gui) + ", [5, 6, 7, 8]");
    for (TVEKWindowID w : {classic, gui}) {
        int l = 0, t = 0, r = 0, b = 0;
        TVEKGetWindowGeometry(w, &l, &t, &r, &b);
        // Each window's edges are its base plus 0, 3, 2 and 1 in the plugins' order, so base 5
        // gives 5, 8, 7, 6 and base 1 gives 1, 4, 3, 2.
        const int base = w == classic ? 1 : 5;
        EXPECT_EQ((std::vector<int>{l, t, r, b}),
                  (std::vector<int>{base, base + 3, base + 2, base + 1}));
        TVEKGetWindowGeometry(w, nullptr, &t, nullptr, nullptr);  // each output may be null
        EXPECT_EQ(t, base + 3);
    }
}

TEST_F(WindowTest, PoppedOutAndVrOperationsGoToTheHostOnlyForAGuiWindowThatIsThere) {
    WindowProbe& c = Probe("c");
    WindowProbe& g = Probe("g");
    TVEKWindowID classic = Classic(1, c);
    TVEKWindowID gui = Gui(1, g);
    env_.host.ClearCalls();
    // The host says every window is popped out and in VR.
    env_.host.SetResult(kSlotPoppedOut, 1);
    env_.host.SetResult(kSlotInVR, 1);
    int l = 7, t = 7, r = 7, b = 7, width = 7, height = 7;
    EXPECT_EQ(TVEKWindowIsPoppedOut(classic), 0);
    EXPECT_EQ(TVEKWindowIsInVR(classic), 0);
    TVEKGetWindowGeometryOS(classic, &l, &t, &r, &b);
    TVEKSetWindowGeometryOS(classic, 1, 2, 3, 4);
    TVEKGetWindowGeometryVR(classic, &width, &height);
    TVEKSetWindowGeometryVR(classic, 1, 2);
    EXPECT_EQ(env_.host.Calls(), std::vector<SlotCall>{}) << "a classic window is the library's";
    EXPECT_EQ((std::vector<int>{l, t, r, b, width, height}), (std::vector<int>(6, 7)));

    // The host's answers are still the ones set above, so the kind of window is the only thing
    // that differs from the calls before.
    EXPECT_EQ(TVEKWindowIsPoppedOut(gui), 1);
    EXPECT_EQ(TVEKWindowIsInVR(gui), 1);
    TVEKGetWindowGeometryOS(gui, &l, &t, &r, &b);
    TVEKSetWindowGeometryOS(gui, 1, 4, 3, 2);
    TVEKGetWindowGeometryVR(gui, &width, &height);
    TVEKSetWindowGeometryVR(gui, 640, 480);
    EXPECT_EQ(
        Calls({kSlotGetGeometryOS, kSlotSetGeometryOS, kSlotGetGeometryVR, kSlotSetGeometryVR})
            .size(),
        4u);
    // The popped-out rectangle is reordered just like the ordinary one: 1, 4, 3, 2 arrives as 1,
    // 2, 3, 4. The VR size has no edges to reorder and goes through as given.
    EXPECT_EQ(env_.host.CallsTo(kSlotSetGeometryOS)[0].args, Ptr(gui) + ", [1, 2, 3, 4]");
    EXPECT_EQ(env_.host.CallsTo(kSlotSetGeometryVR)[0].args, Ptr(gui) + ", 640, 480");
    EXPECT_EQ((std::vector<int>{l, t, r, b, width, height}), (std::vector<int>(6, 0)))
        << "the stand-in fills zeros";

    // Not popped out, not in VR: nothing.
    env_.host.SetResult(kSlotPoppedOut, 0);
    env_.host.SetResult(kSlotInVR, 0);
    env_.host.ClearCalls();
    // Only these two outputs are passed below, the others being null. The nines must stay, since
    // neither getter may reach the host now.
    l = width = 9;
    TVEKGetWindowGeometryOS(gui, &l, nullptr, nullptr, nullptr);
    TVEKSetWindowGeometryOS(gui, 1, 2, 3, 4);
    TVEKGetWindowGeometryVR(gui, &width, nullptr);
    TVEKSetWindowGeometryVR(gui, 1, 2);
    EXPECT_EQ(l, 9);
    EXPECT_EQ(width, 9);
    EXPECT_EQ(
        Calls({kSlotGetGeometryOS, kSlotSetGeometryOS, kSlotGetGeometryVR, kSlotSetGeometryVR}),
        std::vector<SlotCall>{});
}

TEST_F(WindowTest, AHandleThatIsNoWindowChangesNothingAndReachesNoHostSlot) {
    WindowProbe& g = Probe("g");
    TVEKWindowID destroyed = Gui(1, g);
    TVEKDestroyWindow(destroyed);
    // Its address serves as a handle that never was a window. It is still 0 at the end, which
    // shows that no setter wrote through the handle.
    int local = 0;
    // With the host answering 1 to both questions, the zeros expected below can only come from the
    // library turning the handle away itself.
    env_.host.SetResult(kSlotPoppedOut, 1);
    env_.host.SetResult(kSlotInVR, 1);
    env_.host.ClearCalls();
    // One handle was a window until it was destroyed, the other never was. Both must be recognised
    // as unknown by every call in the loop.
    for (TVEKWindowID w : {destroyed, static_cast<TVEKWindowID>(&local)}) {
        int l = 3, t = 3, r = 3, b = 3;
        TVEKGetWindowGeometry(w, &l, &t, &r, &b);
        TVEKGetWindowGeometryOS(w, &l, &t, &r, &b);
        TVEKGetWindowGeometryVR(w, &l, &t);
        EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>(4, 3)));
        TVEKSetWindowGeometry(w, 1, 2, 3, 4);
        TVEKSetWindowGeometryOS(w, 1, 2, 3, 4);
        TVEKSetWindowGeometryVR(w, 1, 2);
        EXPECT_EQ(TVEKWindowIsPoppedOut(w), 0);
        EXPECT_EQ(TVEKWindowIsInVR(w), 0);
        EXPECT_EQ(TVEKGetWindowIsVisible(w), 0);
        TVEKSetWindowIsVisible(w, 1);
        EXPECT_EQ(TVEKGetWindowRefCon(w), nullptr);
        TVEKSetWindowRefCon(w, &local);
        TVEKBringWindowToFront(w);
        EXPECT_EQ(TVEKIsWindowInFront(w), 0);
        TVEKTakeKeyboardFocus(w);
        EXPECT_EQ(TVEKHasKeyboardFocus(w), 1) << "the host has the focus, as for null";
        TVEKDestroyWindow(w);
    }
    EXPECT_EQ(env_.host.Calls(), std::vector<SlotCall>{});
    EXPECT_EQ(local, 0);
}

TEST_F(WindowTest, TheRefConIsStoredPerWindow) {
    WindowProbe& c = Probe("c");
    TVEKWindowID w = Classic(1, c);
    EXPECT_EQ(TVEKGetWindowRefCon(w), &c);
    int other = 0;
    TVEKSetWindowRefCon(w, &other);
    EXPECT_EQ(TVEKGetWindowRefCon(w), &other);
}

// ---- Focus ------------------------------------------------------------------------------

TEST_F(WindowTest, FocusMovesBetweenWindowsTellingTheLoserAndTheHost) {
    WindowProbe& c = Probe("c");
    WindowProbe& g = Probe("g");
    TVEKWindowID classic = Classic(1, c);
    TVEKWindowID gui = Gui(2, g);
    EXPECT_EQ(TVEKHasKeyboardFocus(nullptr), 1);
    env_.host.ClearCalls();
    Journal journal(env_);
    TVEKTakeKeyboardFocus(classic);
    EXPECT_EQ(TVEKHasKeyboardFocus(classic), 1);
    EXPECT_EQ(TVEKHasKeyboardFocus(nullptr), 0);
    // This take must be silent, which is why four takes give three host calls. The recorded pair
    // is "1, 0" for the classic window, "0, 1" for the GUI window and "0, 0" when the focus goes
    // back to the host.
    TVEKTakeKeyboardFocus(classic);  // already there: nothing
    TVEKTakeKeyboardFocus(gui);
    TVEKTakeKeyboardFocus(nullptr);
    EXPECT_EQ(TVEKHasKeyboardFocus(nullptr), 1);
    EXPECT_EQ(
        env_.host.CallsTo(kSlotFocus),
        (std::vector<SlotCall>{{kSlotFocus, "1, 0"}, {kSlotFocus, "0, 1"}, {kSlotFocus, "0, 0"}}));
    // The loss is told through the ordinary key callback with zeros for the key and lose=1. The
    // window argument is not the loser's own handle, hence arg=other.
    EXPECT_EQ(journal.Lines(),
              (LineList{"c key 0 0 0 lose=1 arg=other", "g key 0 0 0 lose=1 arg=other"}));
}

// What the losing window's key callback was given as its window.
TVEKWindowID gKeyWindowArgument = nullptr;
// A callback is a plain function pointer and can capture nothing, so the argument goes into a
// global. It keeps the value of the latest call only.
void RememberKeyWindow(TVEKWindowID window, char, int, char, void*, int) {
    gKeyWindowArgument = window;
}

TEST_F(WindowTest, FocusForAHandleThatIsNoWindowGoesToTheHostAndTheLoserSeesThatHandle) {
    TVEKWindowID w = nullptr;
    ASSERT_TRUE(RunAs(1, [&] {
                    w = TVEKCreateWindow(0, 10, 10, 0, 1, nullptr, RememberKeyWindow, nullptr,
                                         nullptr);
                }).ran);
    TVEKTakeKeyboardFocus(w);
    // An unknown handle acts like null for the focus, which leaves the window and goes to the
    // host. Unlike null, it can be recognised when the losing callback receives it.
    int notAWindow = 0;
    TVEKTakeKeyboardFocus(&notAWindow);
    EXPECT_EQ(TVEKHasKeyboardFocus(nullptr), 1);
    EXPECT_EQ(gKeyWindowArgument, static_cast<TVEKWindowID>(&notAWindow));
}

TEST_F(WindowTest, AWindowOfADisabledPluginCannotTakeTheFocus) {
    WindowProbe& c = Probe("c");
    TVEKWindowID w = Classic(2, c);
    TVEKDisablePlugin(2);
    env_.host.ClearCalls();
    // The window still exists but its owner is disabled, so the request is dropped. No focus call
    // goes to the host, since the focus never left it.
    TVEKTakeKeyboardFocus(w);
    EXPECT_EQ(TVEKHasKeyboardFocus(nullptr), 1);
    EXPECT_EQ(env_.host.CallsTo(kSlotFocus), std::vector<SlotCall>{});
}

TEST_F(WindowTest, HidingTheFocusedWindowGivesTheFocusBack) {
    WindowProbe& focused = Probe("focused");
    WindowProbe& other = Probe("other");
    TVEKWindowID f = Classic(1, focused);
    TVEKWindowID o = Classic(1, other);
    TVEKTakeKeyboardFocus(f);
    Journal journal(env_);
    // Only hiding the window that holds the focus may release it. The journal has a single line at
    // the end, so neither this call nor the redundant show told anyone of a loss.
    TVEKSetWindowIsVisible(o, 0);
    EXPECT_EQ(TVEKHasKeyboardFocus(f), 1) << "hiding another window leaves the focus";
    TVEKSetWindowIsVisible(f, 1);
    EXPECT_EQ(TVEKHasKeyboardFocus(f), 1) << "showing a shown window leaves it too";
    TVEKSetWindowIsVisible(f, 0);
    EXPECT_EQ(TVEKHasKeyboardFocus(nullptr), 1);
    EXPECT_EQ(TVEKGetWindowIsVisible(f), 0);
    EXPECT_EQ(journal.Lines(), LineList{"focused key 0 0 0 lose=1 arg=other"});
}

TEST_F(WindowTest, ALosingWindowMayDestroyItselfOrHideOrRetakeTheFocus) {
    WindowProbe& a = Probe("a");
    WindowProbe& b = Probe("b");
    TVEKWindowID wa = Classic(1, a);
    TVEKWindowID wb = Classic(1, b);
    // A window that closes when it loses the focus, lost by a destroy.
    a.onKey = [&] { TVEKDestroyWindow(wa); };
    TVEKTakeKeyboardFocus(wa);
    // This destroy takes the focus away, which runs onKey, which destroys the same window again
    // from inside the first call. Both calls must get through, and the null refcon afterwards
    // shows that the record is gone.
    TVEKDestroyWindow(wa);
    EXPECT_EQ(TVEKHasKeyboardFocus(nullptr), 1);
    EXPECT_EQ(TVEKGetWindowRefCon(wa), nullptr) << "destroyed once";

    // One that takes the focus straight back when hidden, then is destroyed.
    b.onKey = [&] { TVEKTakeKeyboardFocus(wb); };
    TVEKTakeKeyboardFocus(wb);
    // The hide makes the window lose the focus, and its callback takes it back before the hide has
    // returned, so the focus ends where it began.
    TVEKSetWindowIsVisible(wb, 0);
    EXPECT_EQ(TVEKHasKeyboardFocus(wb), 1) << "the last move wins";
    env_.host.ClearCalls();
    // The callback tries to retake the focus here as well, but this time it must not succeed. The
    // log was just cleared, so the last focus call comes from this destroy and has to be "0, 0".
    TVEKDestroyWindow(wb);
    EXPECT_EQ(TVEKHasKeyboardFocus(nullptr), 1) << "a destroyed window never keeps the focus";
    EXPECT_EQ(env_.host.CallsTo(kSlotFocus).back().args, "0, 0");
}

// ---- Visibility and stacking -------------------------------------------------------

TEST_F(WindowTest, AGuiWindowsVisibilityIsTheHostsAndAMismatchIsReported) {
    WindowProbe& g = Probe("g");
    TVEKWindowID w = Gui(1, g, 0);
    EXPECT_EQ(TVEKGetWindowIsVisible(w), 0);
    TVEKSetWindowIsVisible(w, 1);
    EXPECT_TRUE(HostShows(w));
    EXPECT_EQ(TVEKGetWindowIsVisible(w), 1);
    TVEKSetWindowIsVisible(w, 0);
    EXPECT_FALSE(HostShows(w));
    // The log reaches back to before the creation, so this also shows that making the window
    // hidden caused no separate show or hide call.
    EXPECT_EQ(Calls({kSlotShow, kSlotHide}),
              (std::vector<SlotCall>{{kSlotShow, Ptr(w)}, {kSlotHide, Ptr(w)}}));

    // The host answers "shown" for a window the plugin hid.
    expectNoFailedChecks_ = false;
    // The library has recorded the window as hidden, so a host answer of 1 breaks its comparison
    // and one failed check is reported. The caller still gets 1.
    env_.host.SetResult(kSlotIsVisible, 1);
    EXPECT_EQ(TVEKGetWindowIsVisible(w), 1) << "the host's answer";
    const auto checks = env_.host.CallsTo(kSlotAssert);
    ASSERT_EQ(checks.size(), 1u);
    // Only the failed expression and a piece of the source path are matched, so the other
    // arguments of the check are free to change.
    EXPECT_TRUE(checks[0].args.starts_with("\"out == theWindow->visible\", \"")) << checks[0].args;
    EXPECT_NE(checks[0].args.find("Src/TVEKDisplay"), std::string::npos) << checks[0].args;
}

TEST_F(WindowTest, BringingToFrontRelinksEitherKindAndAHiddenWindowIsReported) {
    WindowProbe& back = Probe("back");
    WindowProbe& gui = Probe("gui");
    WindowProbe& front = Probe("front");
    TVEKWindowID wb = Classic(1, back);
    TVEKWindowID wg = Gui(1, gui);
    TVEKWindowID wf = Classic(1, front);
    EXPECT_EQ(TVEKIsWindowInFront(wf), 1);
    EXPECT_EQ(TVEKIsWindowInFront(wb), 0);
    // From back to front the order was back, gui, front and now becomes gui, front, back. Raising
    // the GUI window next gives front, back, gui, which is why the classic windows later draw as
    // front, then back.
    TVEKBringWindowToFront(wb);
    EXPECT_EQ(TVEKIsWindowInFront(wb), 1);
    EXPECT_EQ(TVEKIsWindowInFront(wf), 0);
    env_.host.ClearCalls();
    TVEKBringWindowToFront(wg);
    EXPECT_EQ(env_.host.CallsTo(kSlotToFront), (std::vector<SlotCall>{{kSlotToFront, Ptr(wg)}}));
    EXPECT_EQ(TVEKIsWindowInFront(wb), 0) << "a classic window behind a visible GUI window";
    env_.host.SetResult(kSlotIsInFront, 1);
    EXPECT_EQ(TVEKIsWindowInFront(wg), 1) << "the host's answer for a GUI window";

    // Back to front: the drawing order follows the stacking order.
    Journal journal(env_);
    TVEKDoDrawingHook(kWindowsAfter, 0, nullptr);
    EXPECT_EQ(journal.Lines(), (LineList{"front draw", "back draw"}));

    expectNoFailedChecks_ = false;
    // Raising a hidden window reports a failed check but still moves it. Showing it again
    // afterwards proves the move, since a hidden window never counts as being in front.
    TVEKSetWindowIsVisible(wf, 0);
    TVEKBringWindowToFront(wf);
    const auto checks = env_.host.CallsTo(kSlotAssert);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_TRUE(checks[0].args.starts_with("\"theWindow->visible\"")) << checks[0].args;
    TVEKSetWindowIsVisible(wf, 1);
    EXPECT_EQ(TVEKIsWindowInFront(wf), 1) << "brought to the front all the same";
}

TEST_F(WindowTest, IsInFrontLooksAtVisibleWindowsOnly) {
    WindowProbe& back = Probe("back");
    WindowProbe& hidden = Probe("hidden");
    TVEKWindowID wb = Classic(1, back);
    // Made last, so it is stacked above the other window, but with its visible argument 0. The
    // lower window must count as the front one all the same.
    TVEKWindowID wh = Classic(1, hidden, 0, 100, 100, 0, 0);
    EXPECT_EQ(TVEKIsWindowInFront(wb), 1);
    EXPECT_EQ(TVEKIsWindowInFront(wh), 0);
    TVEKSetWindowIsVisible(wb, 0);
    EXPECT_EQ(TVEKIsWindowInFront(wb), 0) << "no window is visible";
}

// ---- The window pass of the drawing hook -----------------------------------------------

TEST_F(WindowTest, TheMainPassDrawsVisibleClassicWindowsBackToFrontBetweenTheCallbacks) {
    DrawProbe before{"cb", 1, {}}, after{"cb", 1, {}};
    // The third argument chooses the side of the phase, 1 for before and 0 for after. Both probes
    // use phase 50, so the journal shows where the windows fall between them.
    TVEKRegisterDrawCallback(ProbeDraw, 50, 1, &before);
    TVEKRegisterDrawCallback(ProbeDraw, 50, 0, &after);
    WindowProbe& back = Probe("back");
    WindowProbe& hidden = Probe("hidden");
    WindowProbe& gui = Probe("gui");
    WindowProbe& disabled = Probe("disabled");
    WindowProbe& front = Probe("front");
    Classic(1, back);
    Classic(1, hidden, 0, 100, 100, 0, 0);
    TVEKWindowID wg = Gui(1, gui);
    Classic(2, disabled);
    Classic(1, front);
    TVEKDisablePlugin(2);
    Journal journal(env_);
    // Of the five windows only two may draw here. One is hidden, one belongs to the disabled
    // plugin, and the GUI window waits for the host to ask for it by handle.
    TVEKDoDrawingHook(kWindowsBefore, 0, nullptr);
    TVEKDoDrawingHook(kWindowsAfter, 0, nullptr);
    EXPECT_EQ(journal.Lines(),
              (LineList{"cb 50 before", "back draw", "front draw", "cb 50 after"}));

    // The host draws the GUI window itself, asking for that window alone.
    journal.Reset();
    TVEKDoDrawingHook(kWindowsAfter, 0, wg);
    EXPECT_EQ(journal.Lines(), (LineList{"gui draw", "cb 50 after"}));
    // The two draw probes are locals of this test, so their callbacks must be taken off before it
    // returns or the library would keep pointers to objects that are gone.
    TVEKUnregisterDrawCallback(ProbeDraw, 50, 1, &before);
    TVEKUnregisterDrawCallback(ProbeDraw, 50, 0, &after);
}

TEST_F(WindowTest, NeedsAnswersForTheWindowsPhaseWhenAnEnabledPluginShowsAWindow) {
    WindowProbe& g = Probe("g");
    TVEKWindowID w = Gui(2, g, 0);
    EXPECT_EQ(TVEKNeedsDrawingHook(kWindowsAfter, 0), 0) << "hidden";
    TVEKSetWindowIsVisible(w, 1);
    EXPECT_EQ(TVEKNeedsDrawingHook(kWindowsAfter, 0), 1) << "GUI windows count too";
    EXPECT_EQ(TVEKNeedsDrawingHook(kWindowsBefore, 0), 0) << "only the after side draws windows";
    // The window itself is not touched between the two questions, so the answer drops from 1 to 0
    // only because its owner is disabled.
    TVEKDisablePlugin(2);
    EXPECT_EQ(TVEKNeedsDrawingHook(kWindowsAfter, 0), 0);
}

TEST_F(WindowTest, ADrawCallbackMayDestroyWindowsDuringThePass) {
    WindowProbe& back = Probe("back");
    WindowProbe& middle = Probe("middle");
    WindowProbe& front = Probe("front");
    Classic(1, back);
    TVEKWindowID wm = Classic(1, middle);
    TVEKWindowID wf = Classic(1, front);
    back.onDraw = [&] { TVEKDestroyWindow(wf); };
    middle.onDraw = [&] { TVEKDestroyWindow(wm); };
    Journal journal(env_);
    // In the first pass back draws and destroys front, then middle draws and destroys itself, so
    // front is gone before its turn. In the second pass only back is left, and its repeated
    // destroy has nothing to do.
    TVEKDoDrawingHook(kWindowsAfter, 0, nullptr);
    TVEKDoDrawingHook(kWindowsAfter, 0, nullptr);
    EXPECT_EQ(journal.Lines(), (LineList{"back draw", "middle draw", "back draw"}));
}

// ---- Destruction ---------------------------------------------------------------------

TEST_F(WindowTest, DestroyingTellsTheFocusedWindowThenTheHost) {
    WindowProbe& g = Probe("g");
    TVEKWindowID w = Gui(1, g);
    TVEKTakeKeyboardFocus(w);
    env_.host.ClearCalls();
    Journal journal(env_);
    TVEKDestroyWindow(w);
    EXPECT_EQ(journal.Lines(), LineList{"g key 0 0 0 lose=1 arg=other"});
    // The host hears that the focus is released while the window still exists, and only then that
    // it is destroyed.
    EXPECT_EQ(Calls({kSlotFocus, kSlotDestroy}),
              (std::vector<SlotCall>{{kSlotFocus, "0, 0"}, {kSlotDestroy, Ptr(w)}}));
    EXPECT_EQ(env_.host.WindowOf(w), nullptr);
    TVEKDestroyWindow(w);
    EXPECT_EQ(env_.host.CallsTo(kSlotDestroy).size(), 1u) << "a second destroy does nothing";
}

TEST_F(WindowTest, WindowsDestroyedFromAMouseCallbackAreSkippedByTheRestOfTheWalk) {
    WindowProbe& back = Probe("back");
    WindowProbe& middle = Probe("middle");
    WindowProbe& front = Probe("front");
    Classic(1, back);
    TVEKWindowID wm = Classic(1, middle);
    TVEKWindowID wf = Classic(1, front);
    // The front window destroys the middle one and itself, and lets the click through.
    front.mouseResult = 0;
    bool goneInside = false;
    front.onMouse = [&] {
        TVEKDestroyWindow(wm);
        TVEKDestroyWindow(wf);
        // Asked while the mouse walk is still standing on the front window, so both handles must
        // stop working at the destroy itself and not merely once the walk is over.
        goneInside = TVEKGetWindowRefCon(wf) == nullptr && TVEKGetWindowRefCon(wm) == nullptr;
    };
    Journal journal(env_);
    // The front window passes the click on, middle is already gone, and back takes it, hence 0.
    // Back then holds the capture and receives the up.
    EXPECT_EQ(Down(5, 5), 0);
    EXPECT_TRUE(goneInside) << "gone at once for every operation";
    EXPECT_EQ(Up(5, 5), 0);
    EXPECT_EQ(journal.Lines(),
              (LineList{"front mouse 5,5 1", "back mouse 5,5 1", "back mouse 5,5 3"}));
}

TEST_F(WindowTest, DestroyingTheCaptureWindowFromItsDragReleasesTheCaptureAtOnce) {
    WindowProbe& w = Probe("w");
    TVEKWindowID win = Classic(1, w);
    ASSERT_EQ(Down(5, 5), 0);
    // Stays -1 if the drag callback never runs, so the later check for 1 also proves that it did.
    int upInside = -1;
    w.onMouse = [&] {
        TVEKDestroyWindow(win);
        upInside = TVEKMouseClickHook(5, 5, 0, 0, nullptr);
    };
    // Differs from the click at (5,5), so a drag at 6,7 must have come from polling the host. The
    // journal has no draw line, because the drag is delivered before the windows draw and the
    // window is gone by then.
    env_.host.SetMouseLocation(6, 7, 0, 0);
    Journal journal(env_);
    TVEKDoDrawingHook(kWindowsAfter, 0, nullptr);  // the frame's drag
    EXPECT_EQ(upInside, 1) << "no capture any more: the up goes nowhere";
    TVEKDoDrawingHook(kWindowsAfter, 0, nullptr);
    EXPECT_EQ(Up(5, 5), 1);
    EXPECT_EQ(journal.Lines(), LineList{"w mouse 6,7 2"});
}

TEST_F(WindowTest, AWindowThatDestroysItselfWhileTakingTheClickCapturesNothing) {
    WindowProbe& back = Probe("back");
    WindowProbe& front = Probe("front");
    Classic(1, back);
    TVEKWindowID wf = Classic(1, front);
    front.onMouse = [&] { TVEKDestroyWindow(wf); };
    Journal journal(env_);
    // The callback's result still counts although its window is gone. The click is reported as
    // taken and the back window never sees it.
    EXPECT_EQ(Down(5, 5), 0) << "it took the click";
    TVEKDoDrawingHook(kWindowsAfter, 0, nullptr);  // the frame's drag: nobody
    EXPECT_EQ(Up(5, 5), 1) << "no capture, so nobody takes the up";
    EXPECT_EQ(journal.Lines(), (LineList{"front mouse 5,5 1", "back draw"}));
    EXPECT_EQ(env_.host.CallsTo(TVEK_STANDIN_SLOT(getMouseLocation)).size(), 0u)
        << "nothing captured, nothing polled";
}

TEST_F(WindowTest, BringingAWindowToFrontDuringAClickWalkGoesOnWithTheFormerHead) {
    WindowProbe& back = Probe("back");
    WindowProbe& middle = Probe("middle");
    WindowProbe& front = Probe("front");
    Classic(1, back);
    TVEKWindowID wm = Classic(1, middle);
    Classic(1, front);
    // All three windows let the click through, so the walk runs to its end and the hook answers 1.
    // A window that took the click would cut the walk short and hide where it goes after the move.
    front.mouseResult = 0;
    back.mouseResult = 0;
    middle.mouseResult = 0;
    middle.onMouse = [&] {
        middle.onMouse = nullptr;
        TVEKBringWindowToFront(wm);
    };
    Journal journal(env_);
    EXPECT_EQ(Down(5, 5), 1);
    // front, middle (moves to the head, before front), front again, back.
    EXPECT_EQ(journal.Lines(), (LineList{"front mouse 5,5 1", "middle mouse 5,5 1",
                                         "front mouse 5,5 1", "back mouse 5,5 1"}));
    EXPECT_EQ(TVEKIsWindowInFront(wm), 1);
}

// ---- Disabling, enabling, unloading -------------------------------------------------------

TEST_F(WindowTest, DisablingAPluginWithFocusAndCaptureTellsItBeforeItsDisableEntryPoint) {
    WindowProbe& w = Probe("w");
    TVEKWindowID win = Classic(1, w);
    ASSERT_TRUE(RunAs(1, [&] { TVEKTakeKeyboardFocus(win); }).ran);
    EXPECT_EQ(Down(10, 10), 0);
    // Away from the click at (10,10), so the up that the library sends on disabling can be seen to
    // use the polled position.
    env_.host.SetMouseLocation(33, 44, 0, 0);
    env_.host.ClearCalls();
    Journal journal(env_);
    TVEKDisablePlugin(1);
    // Both notices come before the plugin's own disable entry point, which already finds itself
    // marked as not enabled.
    EXPECT_EQ(journal.Lines(true), (LineList{"w key 0 0 0 lose=1 arg=other", "w mouse 33,44 3",
                                             "fx a.tvk: disable id=1 enabled=0"}));
    EXPECT_EQ(TVEKHasKeyboardFocus(nullptr), 1);
    const auto polls = env_.host.CallsTo(TVEK_STANDIN_SLOT(getMouseLocation));
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_TRUE(polls[0].args.ends_with(", 0")) << "the library's own poll passes 0";
    // The plugin is enabled again before the up is sent, so the answer 1 means that the capture is
    // gone and not merely that the owner is disabled.
    ASSERT_EQ(TVEKEnablePlugin(1), 1);
    EXPECT_EQ(Up(10, 10), 1) << "the capture was released";
    EXPECT_EQ(TVEKHasKeyboardFocus(nullptr), 1) << "focus is not given back";
}

TEST_F(WindowTest, GuiWindowsAreHiddenWhileThePluginIsDisabledAndKeepTheirFlag) {
    WindowProbe& shown = Probe("shown");
    WindowProbe& hidden = Probe("hidden");
    TVEKWindowID ws = Gui(1, shown, 1);
    TVEKWindowID wh = Gui(1, hidden, 1);
    // Hidden by the plugin's own choice, unlike the other window. After the disable the host shows
    // neither, and only the kept flag can tell which one to bring back.
    TVEKSetWindowIsVisible(wh, 0);
    TVEKDisablePlugin(1);
    EXPECT_FALSE(HostShows(ws));
    EXPECT_FALSE(HostShows(wh));
    ASSERT_EQ(TVEKEnablePlugin(1), 1);
    EXPECT_TRUE(HostShows(ws));
    EXPECT_FALSE(HostShows(wh)) << "hidden by its plugin, it stays hidden";
    EXPECT_EQ(TVEKGetWindowIsVisible(ws), 1);
}

TEST_F(WindowTest, AFailedEnableHidesAgainWhatTheEnableHookShowed) {
    WindowProbe& g = Probe("g");
    TVEKWindowID w = Gui(1, g, 1);
    TVEKDisablePlugin(1);
    setenv("TVEK_FX_REFUSE_ENABLE", "1", 1);
    env_.host.ClearCalls();
    EXPECT_EQ(TVEKEnablePlugin(1), 0);
    // The window is shown before the plugin's enable entry point has answered, so a refusal has to
    // undo it. The expected calls are therefore one show followed by one hide.
    EXPECT_EQ(Calls({kSlotShow, kSlotHide}),
              (std::vector<SlotCall>{{kSlotShow, Ptr(w)}, {kSlotHide, Ptr(w)}}));
    EXPECT_FALSE(HostShows(w));
    unsetenv("TVEK_FX_REFUSE_ENABLE");
    ASSERT_EQ(TVEKEnablePlugin(1), 1);
    EXPECT_TRUE(HostShows(w)) << "its flag was kept";
}

TEST_F(WindowTest, UnloadingAPluginDestroysItsWindowsWithoutCallingIt) {
    WindowProbe& g = Probe("g");
    WindowProbe& c = Probe("c");
    WindowProbe& other = Probe("other");
    TVEKWindowID wg = Gui(1, g);
    Classic(1, c);
    TVEKWindowID wo = Classic(2, other);
    // Plugin 1 is unloaded while disabled and plugin 2 while enabled. Clearing the log after this
    // leaves out the host calls that the disabling itself makes.
    TVEKDisablePlugin(1);
    Journal journal(env_);
    env_.host.ClearCalls();
    env_.host.Shutdown();
    EXPECT_EQ(journal.Lines(), LineList{});
    // Three windows go but the host hears of one, because classic windows exist in the library
    // alone. The empty journal shows that no window callback ran on the way.
    EXPECT_EQ(env_.host.CallsTo(kSlotDestroy), (std::vector<SlotCall>{{kSlotDestroy, Ptr(wg)}}));
    EXPECT_EQ(env_.host.Windows().size(), 0u);
    EXPECT_EQ(TVEKGetWindowRefCon(wo), nullptr) << "every plugin's windows went";
    EXPECT_EQ(TVEKHasKeyboardFocus(nullptr), 1);
}

}  // namespace
