// Input routing: hit-testing classic windows, clicks falling through, the
// mouse capture and its drags and up, events for GUI-backed windows, cursor,
// wheel and the focused window's keys.

#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>

#include "DisplayTestSupport.h"
#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using namespace tvek_test;
using tvek_host::SlotCall;

// Sends mouse, cursor, wheel and key events through the library's hooks as a host would, and
// checks which window callbacks ran and what the hooks returned. Tests make probe windows, send
// events and compare the Journal's lines, which give the probe's name, the event and its arguments
// in the order the callbacks ran. For clicks, wheel and keys a result of 0 means a window took the
// event and 1 leaves it to the host. A window that accepts a down becomes the capture, and the
// following drags and the up are judged against it.
constexpr int kSlotMouse = TVEK_STANDIN_SLOT(getMouseLocation);
constexpr int kSlotMouseGlobal = TVEK_STANDIN_SLOT(getMouseLocationGlobal);
constexpr int kSlotAssert = TVEK_STANDIN_SLOT(assertionHandler);
constexpr int kWindowsAfter = 20;
constexpr int kLeft = 0;
constexpr int kRight = 1;

// Two fixture plugins, a.tvk (1) and b.tvk (2).
class InputTest : public LibraryTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
        env_.host.ClearCalls();
    }

    WindowProbe& Probe(const std::string& name, int mouseResult = 1) {
        // mouseResult is what the probe answers to a click: 1 takes it, 0 lets it fall through.
        // Adding to the end of a deque leaves references to earlier elements valid, so a test may
        // hold several probes by reference while it makes more.
        return probes_.emplace_back(WindowProbe{name, mouseResult, 0, 0, {}, {}, {}, nullptr});
    }
    // Classic: left 10, bottom 20, right 30, top 40 unless said otherwise.
    TVEKWindowID Classic(int plugin, WindowProbe& p, int l = 10, int t = 40, int r = 30,
                         int b = 20) {
        EXPECT_TRUE(RunAs(plugin, [&] { MakeClassic(p, l, t, r, b); }).ran);
        return p.window;
    }
    TVEKWindowID Gui(int plugin, WindowProbe& p, int visible = 1) {
        EXPECT_TRUE(RunAs(plugin, [&] { MakeGui(p, 10, 40, 30, 20, visible); }).ran);
        return p.window;
    }

    std::deque<WindowProbe> probes_;
};

TEST_F(InputTest, LeftAndBottomEdgesAreInsideRightAndTopEdgesOutside) {
    // An answer of 0 keeps the cases independent: no click is accepted, so no capture carries over
    // to the next one.
    WindowProbe& w = Probe("w", 0);
    Classic(1, w);
    struct Case {
        int x, y;
        bool hit;
    };
    // Inside means 10 <= x < 30 and 20 <= y < 40. So 29,39 is the last point inside at the top
    // right, while 30,30 misses by the right edge alone and 20,40 by the top edge alone.
    const Case cases[] = {{10, 20, true},  {29, 39, true}, {20, 30, true},  {30, 30, false},
                          {20, 40, false}, {9, 30, false}, {20, 19, false}, {30, 40, false}};
    for (const Case& c : cases) {
        Journal journal(env_);
        EXPECT_EQ(Down(c.x, c.y), 1) << "the callback lets every click through";
        // The hook returns 1 for a hit and a miss alike here, so the journal has to tell them
        // apart.
        EXPECT_EQ(journal.Lines().size(), c.hit ? 1u : 0u) << c.x << "," << c.y;
    }
}

TEST_F(InputTest, TheFrontWindowIsOfferedTheClickFirstAndMayLetItThrough) {
    WindowProbe& back = Probe("back");
    WindowProbe& front = Probe("front", 0);
    Classic(1, back);
    Classic(2, front);
    Journal journal(env_);
    EXPECT_EQ(Down(15, 25), 0);
    // 50,60 lies outside the window, so the drag line shows that a capture is followed without a
    // hit test. The last number of a mouse line is the status: 1 for down, 2 for drag, 3 for up.
    env_.host.SetMouseLocation(50, 60, 0, 0);
    TVEKDoDrawingHook(kWindowsAfter, 0, nullptr);  // the frame's drag goes to the capture
    EXPECT_EQ(Up(16, 26), 0);
    EXPECT_EQ(Up(16, 26), 1) << "the capture ended with the up";
    // The drag comes before the windows are drawn, and only to the capture.
    EXPECT_EQ(journal.Lines(),
              (LineList{"front mouse 15,25 1", "back mouse 15,25 1", "back mouse 50,60 2",
                        "back draw", "front draw", "back mouse 16,26 3"}));
    const auto polls = env_.host.CallsTo(kSlotMouse);
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_TRUE(polls[0].args.ends_with(", 0")) << polls[0].args;
}

TEST_F(InputTest, ADisabledPluginsWindowLetsTheClickThrough) {
    WindowProbe& back = Probe("back");
    WindowProbe& front = Probe("front");
    Classic(1, back);
    Classic(2, front);
    // Front would take the click if it were offered, so back's line can only come from front being
    // skipped.
    TVEKDisablePlugin(2);
    Journal journal(env_);
    EXPECT_EQ(Down(15, 25), 0);
    EXPECT_EQ(journal.Lines(), LineList{"back mouse 15,25 1"});
}

TEST_F(InputTest, TheRightButtonNeedsARightClickCallback) {
    WindowProbe& classic = Probe("classic");
    Classic(1, classic);
    Journal journal(env_);
    EXPECT_EQ(Down(15, 25, kRight), 1) << "a classic window has no right-click callback";
    EXPECT_EQ(Up(15, 25, kRight), 1);
    EXPECT_EQ(journal.Lines(), LineList{});

    WindowProbe& g = Probe("g");
    TVEKWindowID wg = Gui(1, g);
    // 1,2 is outside the window's rectangle, yet the click arrives: naming the window replaces the
    // hit test.
    EXPECT_EQ(Down(1, 2, kRight, wg), 0);
    EXPECT_EQ(Up(1, 2, kRight, wg), 0);
    EXPECT_EQ(journal.Lines(), (LineList{"g right 1,2 1", "g right 1,2 3"}));
}

TEST_F(InputTest, AnUpGoesToTheCallbackOfItsOwnButton) {
    WindowProbe& g = Probe("g");
    TVEKWindowID wg = Gui(1, g);
    Journal journal(env_);
    EXPECT_EQ(Down(1, 2, kLeft, wg), 0);
    // The left down made g the capture. The right up is routed by its own button, so it reaches
    // the right-click callback, and it ends the capture although the left button began it.
    EXPECT_EQ(Up(3, 4, kRight, wg), 0);
    EXPECT_EQ(Up(3, 4, kLeft, wg), 1) << "the capture is gone";
    EXPECT_EQ(journal.Lines(), (LineList{"g mouse 1,2 1", "g right 3,4 3"}));
}

TEST_F(InputTest, AnUpForAnotherWindowIsNotDeliveredButEndsTheCapture) {
    WindowProbe& c = Probe("c");
    WindowProbe& g = Probe("g");
    Classic(1, c);
    TVEKWindowID wg = Gui(1, g);
    Journal journal(env_);
    EXPECT_EQ(Down(15, 25), 0);
    // The capture is c, but the up names wg, so neither window receives it. The capture is dropped
    // all the same, and the next up, which would have suited c, finds none.
    EXPECT_EQ(Up(15, 25, kLeft, wg), 1);
    EXPECT_EQ(Up(15, 25), 1);
    EXPECT_EQ(journal.Lines(), LineList{"c mouse 15,25 1"});
}

TEST_F(InputTest, IsDownIsTurnedIntoAMouseStatus) {
    WindowProbe& c = Probe("c");
    Classic(1, c);
    Journal journal(env_);
    // A nonzero value other than 1 must count as pressed too: 7 becomes status 1, and 0 becomes
    // status 3.
    EXPECT_EQ(TVEKMouseClickHook(15, 25, 7, kLeft, nullptr), 0);
    EXPECT_EQ(TVEKMouseClickHook(15, 25, 0, kLeft, nullptr), 0);
    EXPECT_EQ(journal.Lines(), (LineList{"c mouse 15,25 1", "c mouse 15,25 3"}));
}

TEST_F(InputTest, AGuiWindowGetsEventsOnlyWhenTheHostNamesIt) {
    WindowProbe& g = Probe("g");
    WindowProbe& hidden = Probe("hidden");
    TVEKWindowID wg = Gui(1, g);
    TVEKWindowID wh = Gui(1, hidden, 0);
    // Nonzero answers make a wrong delivery show in the hook's result as well as in the journal.
    g.cursorResult = 4;
    g.wheelResult = 1;
    hidden.cursorResult = 4;
    int notAWindow = 0;
    Journal journal(env_);
    // The main window's events are hit-tested against classic windows only.
    EXPECT_EQ(Down(15, 25), 1);
    EXPECT_EQ(TVEKCursorHook(15, 25, nullptr), 0);
    EXPECT_EQ(TVEKScrollWheelHook(15, 25, 0, 1, nullptr), 1);
    // A hidden window, and a handle that is no window, get nothing.
    for (void* w : {static_cast<void*>(wh), static_cast<void*>(&notAWindow)}) {
        EXPECT_EQ(Down(15, 25, kLeft, w), 1);
        EXPECT_EQ(TVEKCursorHook(15, 25, w), 0);
        EXPECT_EQ(TVEKScrollWheelHook(15, 25, 0, 1, w), 1);
    }
    EXPECT_EQ(journal.Lines(), LineList{});
    // Named, anywhere: the host has hit-tested it.
    EXPECT_EQ(TVEKCursorHook(500, 600, wg), 4);
    // The wheel result is the callback's answer reversed: the probe says 1 for used and the hook
    // returns 0.
    EXPECT_EQ(TVEKScrollWheelHook(500, 600, 1, -2, wg), 0);
    EXPECT_EQ(Down(500, 600, kLeft, wg), 0);
    EXPECT_EQ(journal.Lines(),
              (LineList{"g cursor 500,600", "g wheel 500,600 1 -2", "g mouse 500,600 1"}));
}

TEST_F(InputTest, AGuiCaptureWindowGetsItsDragsWhenTheHostDrawsIt) {
    WindowProbe& g = Probe("g");
    TVEKWindowID wg = Gui(1, g);
    ASSERT_EQ(Down(1, 1, kLeft, wg), 0);
    // The first pair is the local position, the second the global one, so a drag at 700,800 tells
    // which of them the library asked for.
    env_.host.SetMouseLocation(5, 6, 700, 800);
    Journal journal(env_);
    TVEKDoDrawingHook(kWindowsAfter, 0, nullptr);  // main pass: polled, not delivered
    TVEKDoDrawingHook(kWindowsAfter, 0, wg);       // the host draws the window
    EXPECT_EQ(journal.Lines(), (LineList{"g mouse 700,800 2", "g draw"}));
    EXPECT_EQ(env_.host.CallsTo(kSlotMouse).size(), 0u);
    EXPECT_EQ(env_.host.CallsTo(kSlotMouseGlobal).size(), 2u) << "global coordinates for it";

    // The stand-in's frame does both.
    journal.Reset();
    env_.host.DrawFrame();
    EXPECT_EQ(journal.Lines(), (LineList{"g mouse 700,800 2", "g draw"}));
}

TEST_F(InputTest, AClassicCaptureGetsNoDragFromAGuiWindowsPass) {
    WindowProbe& c = Probe("c");
    WindowProbe& g = Probe("g");
    Classic(1, c);
    TVEKWindowID wg = Gui(1, g);
    ASSERT_EQ(Down(15, 25), 0);
    Journal journal(env_);
    TVEKDoDrawingHook(kWindowsAfter, 0, wg);
    EXPECT_EQ(journal.Lines(), LineList{"g draw"});
    EXPECT_EQ(env_.host.CallsTo(kSlotMouse).size(), 1u) << "polled all the same";
}

TEST_F(InputTest, AClassicWindowNamedByTheHostIsReported) {
    WindowProbe& c = Probe("c");
    TVEKWindowID wc = Classic(1, c);
    expectNoFailedChecks_ = false;
    Journal journal(env_);
    // 0,0 is outside c's rectangle, so the delivered line also shows that a named window is not
    // hit-tested when it is a classic one.
    EXPECT_EQ(TVEKCursorHook(0, 0, wc), 0);
    EXPECT_EQ(journal.Lines(), LineList{"c cursor 0,0"}) << "and still delivered";
    const auto checks = env_.host.CallsTo(kSlotAssert);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_TRUE(
        checks[0].args.starts_with("\"inFixedWindow != iter || TVEKWindowIsGuiBacked(iter)\", \""))
        << checks[0].args;
}

TEST_F(InputTest, CursorAndWheelGoFrontToBackUntilAWindowAnswers) {
    WindowProbe& back = Probe("back");
    WindowProbe& front = Probe("front");
    Classic(1, back);
    Classic(2, front);
    // Front keeps its zero answers, so both events pass on to back. Its 3 becomes the cursor
    // result, and its wheel answer of 1 makes the hook return 0.
    back.cursorResult = 3;
    back.wheelResult = 1;
    Journal journal(env_);
    EXPECT_EQ(TVEKCursorHook(15, 25, nullptr), 3);
    EXPECT_EQ(TVEKScrollWheelHook(15, 25, 0, 2, nullptr), 0);
    EXPECT_EQ(TVEKCursorHook(5, 5, nullptr), TVEK_CURSOR_DEFAULT) << "over no window";
    EXPECT_EQ(TVEKScrollWheelHook(5, 5, 0, 2, nullptr), 1);
    // With no window answering, both are asked and the hooks fall back to 0 for the cursor and 1
    // for the wheel. The eight journal lines are four from each round at 15,25; the calls at 5,5
    // add none.
    back.cursorResult = 0;
    back.wheelResult = 0;
    EXPECT_EQ(TVEKCursorHook(15, 25, nullptr), 0);
    EXPECT_EQ(TVEKScrollWheelHook(15, 25, 0, 2, nullptr), 1);
    EXPECT_EQ(journal.Lines(),
              (LineList{"front cursor 15,25", "back cursor 15,25", "front wheel 15,25 0 2",
                        "back wheel 15,25 0 2", "front cursor 15,25", "back cursor 15,25",
                        "front wheel 15,25 0 2", "back wheel 15,25 0 2"}));
}

TEST_F(InputTest, TheFocusedWindowGetsTheKeysOfStageOne) {
    WindowProbe& c = Probe("c");
    WindowProbe& g = Probe("g");
    TVEKWindowID wc = Classic(2, c);
    TVEKWindowID wg = Gui(1, g);
    EXPECT_EQ(TVEKKeyPressHook('a', 8, 0x41, 1, nullptr), 1) << "the host has the focus";
    TVEKTakeKeyboardFocus(wc);
    Journal journal(env_);
    EXPECT_EQ(TVEKKeyPressHook('a', 8, 0x41, 1, nullptr), 0);
    EXPECT_EQ(TVEKKeyPressHook('b', 8, 0x42, 1, wc), 0);
    EXPECT_EQ(TVEKKeyPressHook('c', 8, 0x43, 1, wg), 1) << "for another window";
    EXPECT_EQ(TVEKKeyPressHook('d', 8, 0x44, 0, nullptr), 1) << "not at stage 0";
    EXPECT_EQ(TVEKKeyPressHook('e', 8, 0x45, 2, nullptr), 1) << "nor at stage 2";
    EXPECT_EQ(TVEKKeyPressHook(0, 0, 0, 1, nullptr), 1) << "an all-zero key";
    EXPECT_EQ(journal.Lines(), (LineList{"c key 97 8 65 lose=0", "c key 98 8 66 lose=0"}));

    // A window that takes the focus back while its plugin is being disabled
    // loses it again once the plugin is off, and receives nothing.
    c.onKey = [&] { TVEKTakeKeyboardFocus(wc); };
    TVEKDisablePlugin(2);
    EXPECT_EQ(TVEKHasKeyboardFocus(wc), 0);
    EXPECT_EQ(TVEKHasKeyboardFocus(nullptr), 1);
    journal.Reset();
    EXPECT_EQ(TVEKKeyPressHook('f', 8, 0x46, 1, nullptr), 1);
    EXPECT_EQ(journal.Lines(), LineList{});
}

TEST_F(InputTest, AFocusedWindowWithoutAKeyCallbackStillTakesTheKey) {
    TVEKWindowID w = nullptr;
    ASSERT_TRUE(RunAs(1, [&] {
                    // The trailing nulls leave no key callback to run. The hook still returns 0
                    // below, so holding the focus is what uses up the key.
                    w = TVEKCreateWindow(0, 10, 10, 0, 1, nullptr, nullptr, nullptr, nullptr);
                }).ran);
    TVEKTakeKeyboardFocus(w);
    EXPECT_EQ(TVEKKeyPressHook('a', 8, 0x41, 1, nullptr), 0);
}

TEST_F(InputTest, KeysPassThroughTheStagesInTurn) {
    KeyProbe before{"before", 1, {}}, after{"after", 1, {}};
    ASSERT_TRUE(RunAs(2, [&] {
                    // The second argument picks the stage: a sniffer registered with 1 is reached
                    // at stage 0, ahead of the focused window at stage 1, and one registered with
                    // 0 at stage 2.
                    TVEKRegisterKeySniffer(ProbeSniff, 1, &before);
                    TVEKRegisterKeySniffer(ProbeSniff, 0, &after);
                }).ran);
    WindowProbe& c = Probe("c");
    TVEKTakeKeyboardFocus(Classic(1, c));
    Journal journal(env_);
    // The results are ignored, so a key that the window takes at stage 1 is still sent to stage 2.
    for (int stage = 0; stage < 3; ++stage) TVEKKeyPressHook('x', 8, 0x58, stage, nullptr);
    EXPECT_EQ(journal.Lines(), (LineList{"before key=120 flags=8 vkey=88", "c key 120 8 88 lose=0",
                                         "after key=120 flags=8 vkey=88"}));
}

}  // namespace
