// Camera control: taking and giving up the camera, the host's camera updates,
// the release event for short-term control, and the controller losing the
// camera when it is disabled or unloaded.

#include <TVEK/TVEKCamera.h>
#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace tvek_test;
using LineList = std::vector<std::string>;
using Values = std::array<float, 7>;

// Passed as the first argument of TVEKEventHook. The tests expect this event to end control taken
// with TVEK_CAMERA_UNTIL_RELEASE and to leave every other tested duration alone.
constexpr int kReleaseEvent = 1;
constexpr int kSlotReadCamera = TVEK_STANDIN_SLOT(readCameraPosition);
// The two views share no number and repeat none, so a field that is swapped, skipped or left
// uncopied shows up when whole arrays are compared.
constexpr Values kHostView = {1, 2, 3, 4, 5, 6, 7};
constexpr Values kPluginView = {11, 12, 13, 14, 15, 16, 17};

// Sets the order of every Values array: x, y, z, pitch, heading, roll, zoom. The writes in
// Controller::Callback and the pointers in HostCamera::Update follow the same order and have to
// change together with it.
Values ValuesOf(const TVEKCameraPosition_t& p) {
    return {p.x, p.y, p.z, p.pitch, p.heading, p.roll, p.zoom};
}

// One call of a controller's callback, as the controller saw it.
struct ControlCall {
    bool hadPosition;
    Values proposed;  // what the position held when the call came (zeros without one)
    int losing;
    void* refcon;
    int current;  // TVEKGetMyID() inside the call
    int enabled;  // whether that plugin counted as enabled then
};

// A control callback living in the test binary. Its refcon is the
// Controller; it returns `result` and, on an update, writes `writes` into
// the position.
struct Controller {
    int result = 1;
    Values writes = kPluginView;
    // Runs after the position has been written and before `result` is returned, so a test can
    // change who controls the camera halfway through an update. It stays set and runs again in
    // later updates; when empty it is skipped.
    std::function<void()> during;  // runs inside each update, before returning
    std::vector<ControlCall> calls;

    // Static so that it can be passed as a plain function pointer; the object comes back through
    // refcon. The call is recorded before anything else happens, so a nested call made from
    // `during` lands after the outer one in `calls`.
    static int Callback(TVEKCameraPosition_t* position, int isLosingControl, void* refcon) {
        auto* self = static_cast<Controller*>(refcon);
        const int me = TVEKGetMyID();
        self->calls.push_back({position != nullptr, position ? ValuesOf(*position) : Values{},
                               isLosingControl, refcon, me, TVEKIsPluginEnabled(me)});
        // A losing call has no position to fill, and it must not run `during` either: a `during`
        // that disables its plugin causes this very call and would start itself again. The logged
        // line lets a test compare the moment of this call with other lines in the host's log.
        if (isLosingControl) {
            TVEKDebugString("camera: losing control\n");
            return 0;
        }
        if (position) {
            position->x = self->writes[0];
            position->y = self->writes[1];
            position->z = self->writes[2];
            position->pitch = self->writes[3];
            position->heading = self->writes[4];
            position->roll = self->writes[5];
            position->zoom = self->writes[6];
        }
        if (self->during) self->during();
        return self->result;
    }
    // Hands the library this object's address, so the Controller must outlive its control of the
    // camera. Control goes to whichever plugin is current, which is why tests call this from
    // inside RunAs or from a running callback.
    void Take(int duration) { TVEKControlCamera(duration, &Callback, this); }
};

// The seven floats the host hands to its camera hook.
struct HostCamera {
    Values v = kHostView;
    // The hook gets pointers into `v`, so after the call `v` holds what the host would go on with.
    // The result reads the opposite way to the callback's: 1 means the host keeps its own values,
    // 0 means it uses those now in `v`.
    int Update() { return TVEKCameraHook(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]); }
};

// Must differ from every duration the tests take the camera for, including 0 and -1, which are
// reported back as ordinary durations.
constexpr int kFree = -99;  // ControlledFor() when nobody controls the camera

// Two enabled fixture plugins, a.tvk (1) and b.tvk (2).
class Camera : public LibraryTest {
protected:
    // The plugin takes the camera from inside its own code.
    void Take(int plugin, Controller& controller, int duration) {
        // A failed ASSERT here leaves only this helper, not the test that called it; the test goes
        // on with its next line.
        ASSERT_TRUE(RunAs(plugin, [&] { controller.Take(duration); }).ran);
    }
    static int ControlledFor() {
        int duration = kFree;
        return TVEKIsCameraBeingControlled(&duration) ? duration : kFree;
    }

    Controller a, b;  // shutting the library down may still call them
    HostCamera camera;
};

// "Returns2", "ReturnsMinus1": test names cannot hold a '-'.
std::string CaseName(const std::string& prefix, int value) {
    return prefix + (value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value));
}

TEST_F(Camera, FreeCameraLeavesTheHostsValuesAlone) {
    EXPECT_EQ(camera.Update(), 1);
    EXPECT_EQ(camera.v, kHostView);
    // An arbitrary marker: a write to `duration` while the camera is free would replace the 42.
    int duration = 42;
    EXPECT_EQ(TVEKIsCameraBeingControlled(&duration), 0);
    EXPECT_EQ(duration, 42) << "untouched while the camera is free";
    EXPECT_EQ(TVEKIsCameraBeingControlled(nullptr), 0);
}

// ---- Camera updates ------------------------------------------------------------

struct UpdateCase {
    int callbackResult;
    int hookResult;
    bool copiedBack;
    bool stillControlled;
};

// googletest finds this by argument-dependent lookup and uses it to print the parameter, so it has
// to stay in the same namespace as UpdateCase.
void PrintTo(const UpdateCase& c, std::ostream* os) { *os << "callback returns " << c.callbackResult; }

class CameraUpdate : public Camera, public testing::WithParamInterface<UpdateCase> {};

TEST_P(CameraUpdate, CallbackResultDecidesWhatTheHostGets) {
    const UpdateCase c = GetParam();
    a.result = c.callbackResult;
    Take(1, a, TVEK_CAMERA_UNTIL_GIVEN_UP);
    EXPECT_EQ(ControlledFor(), TVEK_CAMERA_UNTIL_GIVEN_UP);

    EXPECT_EQ(camera.Update(), c.hookResult);
    ASSERT_EQ(a.calls.size(), 1u);
    const ControlCall& call = a.calls[0];
    EXPECT_TRUE(call.hadPosition);
    EXPECT_EQ(call.proposed, kHostView) << "the host's values, in record order";
    EXPECT_EQ(call.losing, 0);
    EXPECT_EQ(call.refcon, &a);
    EXPECT_EQ(call.current, 1) << "the controller is current during its callback";
    EXPECT_EQ(TVEKGetMyID(), 0);
    // The callback fills in kPluginView even when it returns 0. Finding kHostView here therefore
    // shows that the callback works on a separate record, which the hook copies back only after a
    // non-zero result.
    EXPECT_EQ(camera.v, c.copiedBack ? kPluginView : kHostView);
    EXPECT_EQ(ControlledFor(), c.stillControlled ? TVEK_CAMERA_UNTIL_GIVEN_UP : kFree);

    // A second update tells kept control from lost control: a controller that still holds the
    // camera is called again, giving 2 calls, while a freed camera leaves the count at 1.
    camera.v = kHostView;
    camera.Update();
    EXPECT_EQ(a.calls.size(), c.stillControlled ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Results, CameraUpdate,
                         testing::Values(UpdateCase{1, 0, true, true},
                                         // Declining gives up at once and leaves the host's values.
                                         UpdateCase{0, 1, false, false},
                                         // Any other non-zero result keeps control: the values
                                         // were copied back, so the host must use them (0).
                                         UpdateCase{2, 0, true, true},
                                         UpdateCase{-1, 0, true, true}),
                         [](const auto& info) { return CaseName("Returns", info.param.callbackResult); });

TEST_F(Camera, WhatTheCallbackReturnsDecidesEvenIfItChangedControlInside) {
    // Giving up inside the callback does not cancel the running update. The callback still returns
    // 1, so the hook copies the values back and returns 0, and the camera is free afterwards: the
    // non-zero result does not restore control.
    a.during = [] { TVEKDontControlCamera(); };
    Take(1, a, TVEK_CAMERA_UNTIL_GIVEN_UP);
    EXPECT_EQ(camera.Update(), 0) << "returned 1 after giving up: this update still counts";
    EXPECT_EQ(camera.v, kPluginView);
    EXPECT_EQ(ControlledFor(), kFree);

    b.result = 0;
    // The opposite order: b takes the camera again and then returns 0. The zero is applied last,
    // so it also ends the control that was taken a moment before.
    b.during = [this] { b.Take(TVEK_CAMERA_UNTIL_GIVEN_UP); };
    Take(2, b, TVEK_CAMERA_UNTIL_GIVEN_UP);
    camera.v = kHostView;
    EXPECT_EQ(camera.Update(), 1) << "returned 0 after taking control again: declined";
    EXPECT_EQ(camera.v, kHostView);
    EXPECT_EQ(ControlledFor(), kFree);
}

TEST_F(Camera, CallbackDisablingItsOwnPluginIsToldAndStillDecidesTheUpdate) {
    a.during = [] { TVEKDisablePlugin(1); };
    Take(1, a, TVEK_CAMERA_UNTIL_GIVEN_UP);
    EXPECT_EQ(camera.Update(), 0);
    EXPECT_EQ(camera.v, kPluginView);
    // The first entry is the update itself. Its `during` disables plugin 1, which makes the losing
    // call, the second entry, before the update returns. The outer callback then returns 1, and
    // the hook still gives 0 with the plugin's values.
    ASSERT_EQ(a.calls.size(), 2u);
    EXPECT_FALSE(a.calls[1].hadPosition) << "told inside its own update";
    EXPECT_EQ(a.calls[1].losing, 1);
    EXPECT_EQ(a.calls[1].current, 1);
    EXPECT_EQ(ControlledFor(), kFree);
    EXPECT_EQ(TVEKGetMyID(), 0);
}

// ---- The release event -------------------------------------------------------------

struct ReleaseCase {
    int duration;
    bool released;
};

void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << "duration " << c.duration; }

class CameraRelease : public Camera, public testing::WithParamInterface<ReleaseCase> {};

TEST_P(CameraRelease, EndsOnlyShortTermControl) {
    const ReleaseCase c = GetParam();
    Take(1, a, c.duration);
    EXPECT_EQ(ControlledFor(), c.duration);

    // The hook is expected to return 1 whether or not there was anything to release, so its result
    // does not tell the two kinds of case apart; the recorded calls do.
    EXPECT_EQ(TVEKEventHook(kReleaseEvent, 0, 1.0f), 1);
    if (c.released) {
        ASSERT_EQ(a.calls.size(), 1u);
        const ControlCall& call = a.calls[0];
        EXPECT_FALSE(call.hadPosition);
        EXPECT_EQ(call.losing, 1);
        EXPECT_EQ(call.refcon, &a);
        EXPECT_EQ(call.current, 1);
        EXPECT_EQ(ControlledFor(), kFree);
        EXPECT_EQ(camera.Update(), 1);
        EXPECT_EQ(camera.v, kHostView);
        EXPECT_EQ(a.calls.size(), 1u);
    } else {
        // Without a release there is no losing call, so the update just below makes the
        // controller's first call. That leaves one call on either branch: the losing call above,
        // an ordinary update here.
        EXPECT_TRUE(a.calls.empty());
        EXPECT_EQ(ControlledFor(), c.duration);
        EXPECT_EQ(camera.Update(), 0);
        EXPECT_EQ(a.calls.size(), 1u);
    }
    EXPECT_EQ(TVEKEventHook(kReleaseEvent, 0, 2.0f), 1);
    EXPECT_EQ(a.calls.size(), 1u) << "nothing more to release";
    EXPECT_EQ(TVEKGetMyID(), 0);
}

// 0 and -1 are accepted as durations and outlast the release event just as
// TVEK_CAMERA_UNTIL_GIVEN_UP does, so in these cases only TVEK_CAMERA_UNTIL_RELEASE is short-term.
INSTANTIATE_TEST_SUITE_P(Durations, CameraRelease,
                         testing::Values(ReleaseCase{TVEK_CAMERA_UNTIL_RELEASE, true},
                                         ReleaseCase{TVEK_CAMERA_UNTIL_GIVEN_UP, false},
                                         ReleaseCase{0, false}, ReleaseCase{-1, false}),
                         [](const auto& info) { return CaseName("Duration", info.param.duration); });

// ---- Controllers -------------------------------------------------------------------

TEST_F(Camera, SecondControllerReplacesTheFirstWithoutTellingIt) {
    Take(1, a, TVEK_CAMERA_UNTIL_GIVEN_UP);
    Take(2, b, TVEK_CAMERA_UNTIL_RELEASE);
    EXPECT_TRUE(a.calls.empty());
    EXPECT_EQ(ControlledFor(), TVEK_CAMERA_UNTIL_RELEASE) << "the new controller's duration";

    EXPECT_EQ(camera.Update(), 0);
    ASSERT_EQ(b.calls.size(), 1u);
    EXPECT_EQ(b.calls[0].current, 2);
    EXPECT_EQ(b.calls[0].refcon, &b);

    TVEKEventHook(kReleaseEvent, 0, 1.0f);
    ASSERT_EQ(b.calls.size(), 2u);
    EXPECT_EQ(b.calls[1].losing, 1);
    EXPECT_TRUE(a.calls.empty());
    EXPECT_EQ(ControlledFor(), kFree);

    // Plugin 1 did control the camera earlier, but b took its place. Disabling plugin 1 must not
    // bring a losing call for control it no longer has.
    TVEKDisablePlugin(1);
    EXPECT_TRUE(a.calls.empty()) << "the replaced controller holds nothing";
}

TEST_F(Camera, AnyPluginCanFreeTheCameraAndTheControllerIsNotTold) {
    Take(1, a, TVEK_CAMERA_UNTIL_RELEASE);
    // Plugin 2 gives up a camera that plugin 1 holds. The call takes effect whoever makes it, and
    // a gets no losing call, unlike on a release event or when its plugin is disabled.
    ASSERT_TRUE(RunAs(2, [] { TVEKDontControlCamera(); }).ran);
    int duration = 42;
    EXPECT_EQ(TVEKIsCameraBeingControlled(&duration), 0);
    EXPECT_EQ(duration, 42);
    EXPECT_EQ(camera.Update(), 1);
    EXPECT_EQ(camera.v, kHostView);

    // The last controller stays recorded, but the free camera has nothing to
    // release: neither the release event nor disabling it calls it.
    TVEKEventHook(kReleaseEvent, 0, 1.0f);
    TVEKDisablePlugin(1);
    EXPECT_TRUE(a.calls.empty());
}

// ---- Disabling and unloading the controller ----------------------------------------

TEST_F(Camera, DisablingTheControllerReleasesItBeforeItsDisableEntryPoint) {
    Take(1, a, TVEK_CAMERA_UNTIL_GIVEN_UP);
    TVEKDisablePlugin(2);
    EXPECT_TRUE(a.calls.empty()) << "another plugin's disabling changes nothing";
    EXPECT_EQ(ControlledFor(), TVEK_CAMERA_UNTIL_GIVEN_UP);

    // Remembers how long the log is now, so that the comparison below sees only the lines written
    // while plugin 1 is being disabled.
    const size_t mark = env_.host.Log().size();
    TVEKDisablePlugin(1);
    ASSERT_EQ(a.calls.size(), 1u);
    EXPECT_FALSE(a.calls[0].hadPosition);
    EXPECT_EQ(a.calls[0].losing, 1);
    EXPECT_EQ(a.calls[0].current, 1);
    EXPECT_EQ(a.calls[0].enabled, 1) << "told while it still counts as enabled";
    // The order of the lines is the point: the callback's message comes before the fixture's
    // disable line. By then the plugin reads as enabled=0, whereas the callback, one step earlier,
    // still saw 1.
    EXPECT_EQ(Lines(env_.host.Log().substr(mark)),
              (LineList{"camera: losing control", "fx a.tvk: disable id=1 enabled=0"}));
    EXPECT_EQ(ControlledFor(), kFree);

    EXPECT_EQ(TVEKEnablePlugin(1), 1);
    EXPECT_EQ(ControlledFor(), kFree) << "enabling again does not give it back";
    EXPECT_EQ(camera.Update(), 1);
    EXPECT_EQ(a.calls.size(), 1u);
}

// A plugin can take the camera while it is disabled: from its own code right
// after disabling itself (or from its disable or stop entry point).
void TakeWhileDisabled(int plugin, Controller& controller) {
    // The code given to RunAs keeps running after the plugin has disabled itself, so the camera is
    // taken by a plugin that is already disabled. Disabling therefore cannot release it, which
    // leaves that to the next update or to unloading.
    ASSERT_TRUE(RunAs(plugin, [&] {
                    TVEKDisablePlugin(plugin);
                    controller.Take(TVEK_CAMERA_UNTIL_GIVEN_UP);
                }).ran);
    ASSERT_EQ(TVEKIsPluginEnabled(plugin), 0);
}

TEST_F(Camera, UpdateEndsControlOfADisabledControllerWithoutTellingIt) {
    TakeWhileDisabled(1, a);
    // Control by a disabled plugin is still reported until the next update. That update finds the
    // controller disabled, frees the camera without calling it, and returns 1 so that the host
    // keeps its values.
    EXPECT_EQ(ControlledFor(), TVEK_CAMERA_UNTIL_GIVEN_UP);
    EXPECT_EQ(camera.Update(), 1);
    EXPECT_EQ(camera.v, kHostView);
    EXPECT_TRUE(a.calls.empty());
    EXPECT_EQ(ControlledFor(), kFree);
}

TEST_F(Camera, UnloadingTheControllerReleasesTheCamera) {
    TakeWhileDisabled(1, a);
    // Shutdown finds plugin 1 already disabled, so only its cleanup is left
    // to free the camera, whose callback lives in a library about to close.
    env_.host.Shutdown();
    EXPECT_TRUE(a.calls.empty()) << "a disabled controller is not told";
    EXPECT_EQ(ControlledFor(), kFree);
}

// ---- A controller without a callback -----------------------------------------------

TEST_F(Camera, NullCallbackIsNeverCalled) {
    auto takeWithoutCallback = [](int duration) {
        ASSERT_TRUE(RunAs(1, [duration] { TVEKControlCamera(duration, nullptr, nullptr); }).ran);
        ASSERT_EQ(ControlledFor(), duration);
    };

    // Control without a callback is real control and is reported as such. The test ends it by an
    // update, by the release event and by disabling the plugin, and on each of these paths the
    // library has to check for null before it would call the controller.
    takeWithoutCallback(TVEK_CAMERA_UNTIL_GIVEN_UP);
    EXPECT_EQ(camera.Update(), 1) << "declines at the first update";
    EXPECT_EQ(camera.v, kHostView);
    EXPECT_EQ(ControlledFor(), kFree);

    takeWithoutCallback(TVEK_CAMERA_UNTIL_RELEASE);
    EXPECT_EQ(TVEKEventHook(kReleaseEvent, 0, 1.0f), 1);
    EXPECT_EQ(ControlledFor(), kFree);

    takeWithoutCallback(TVEK_CAMERA_UNTIL_GIVEN_UP);
    TVEKDisablePlugin(1);
    EXPECT_EQ(ControlledFor(), kFree);
}

// ---- Reading the camera --------------------------------------------------------------

TEST_F(Camera, ReadCameraPositionFillsTheRecordInOrderThroughTheHost) {
    env_.host.SetCamera(kHostView);
    env_.host.ClearCalls();
    TVEKCameraPosition_t position{};
    ASSERT_TRUE(RunAs(2, [&] { TVEKReadCameraPosition(&position); }).ran);
    EXPECT_EQ(ValuesOf(position), kHostView);
    using tvek_host::FormatArg;
    // The expected arguments are the addresses of the record's own fields, so this checks that the
    // library passes the caller's record straight to the host's slot, with no copy in between. Two
    // swapped pointers would change the string.
    const std::string fields = FormatArg(&position.x) + ", " + FormatArg(&position.y) + ", " +
                               FormatArg(&position.z) + ", " + FormatArg(&position.pitch) + ", " +
                               FormatArg(&position.heading) + ", " + FormatArg(&position.roll) +
                               ", " + FormatArg(&position.zoom);
    EXPECT_EQ(env_.host.CallsTo(kSlotReadCamera),
              (std::vector<tvek_host::SlotCall>{{kSlotReadCamera, fields}}));

    TVEKReadCameraPosition(nullptr);
    EXPECT_EQ(env_.host.CallsTo(kSlotReadCamera).size(), 1u) << "no record, no call";
}

// ---- The stand-in's frames -----------------------------------------------------------

TEST_F(Camera, EachFrameProposesTheHostsCameraAndKeepsWhatThePluginSet) {
    env_.host.SetCamera(kHostView);
    Take(1, a, TVEK_CAMERA_UNTIL_GIVEN_UP);
    env_.host.RunFrames(2, 0.05f);
    ASSERT_EQ(a.calls.size(), 2u);
    EXPECT_EQ(a.calls[0].proposed, kHostView);
    EXPECT_EQ(a.calls[1].proposed, kPluginView) << "the camera stayed where the plugin put it";
    EXPECT_EQ(env_.host.LastCameraHookResult(), 0);
    EXPECT_EQ(env_.host.Camera(), kPluginView);

    a.result = 0;
    // Zeros differ from what the camera holds now, so if the values of a declined update were
    // copied back, the camera would no longer match kPluginView.
    a.writes = {0, 0, 0, 0, 0, 0, 0};
    env_.host.RunFrames(1, 0.05f);
    EXPECT_EQ(env_.host.LastCameraHookResult(), 1);
    EXPECT_EQ(env_.host.Camera(), kPluginView) << "a declined update moves nothing";
}

}  // namespace
