// Map layers: creating and destroying layers, the host's layer hooks, icons
// and labels, the map creation hooks, callbacks that destroy layers while
// they are called, and unloading a plugin that has layers.

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKMap.h>
#include <TVEK/TVEKPlugin.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace tvek_test;
using tvek_host::FormatArg;
using tvek_host::SlotCall;
using Strings = std::vector<std::string>;

constexpr int kSlotCreateLayer = TVEK_STANDIN_SLOT(createMapLayer);
constexpr int kSlotDrawIcon = TVEK_STANDIN_SLOT(drawMapIconFromSheet);
constexpr int kSlotDrawLabel = TVEK_STANDIN_SLOT(drawMapLabel);
constexpr int kSlotDestroyLayer = TVEK_STANDIN_SLOT(destroyMapLayer);

constexpr float kZoom = 2.5f;
constexpr float kUnits = 0.75f;
constexpr int kStyle = 3;
// An arbitrary address that the tests never read through. They only check that the same pointer
// comes back.
void* const kProjection = reinterpret_cast<void*>(0x5eed);

// What the plugins' callbacks saw, in order: "<callback> <name> as <current
// plugin>", the map identifier after a creation hook's name.
Strings gEvents;

// Records the event first and runs the action second, so whatever the action triggers is listed
// after its cause: a draw callback that destroys its layer gives "draw a as 1", then "gone a as
// 1".
void Note(const std::string& what, const std::string& name,
          const std::map<std::string, std::function<void()>>& during) {
    gEvents.push_back(what + " " + name + " as " + std::to_string(TVEKGetMyID()));
    if (auto found = during.find(what); found != during.end()) {
        // Runs a copy, so an action that changes or clears `during` does not destroy the function
        // that is being executed.
        const std::function<void()> action = found->second;
        action();
    }
}

// A layer's refcon. during["draw"] runs inside its draw callback, and so on
// for "gone" (will-be-deleted), "prepare", "icon" and "label".
struct TestLayer {
    // ParamsFor hands this string's characters to the library as the layer name, so the record
    // built from it depends on this object staying alive.
    std::string name;
    // Assigned when the create call returns. Callbacks that run during the creation still find the
    // old value and have to use `seen`.
    TVEKMapLayerID handle = nullptr;  // what TVEKCreateMapLayer returned
    TVEKMapLayerID seen = nullptr;    // the layer its last callback received
    // Keyed by the first word of the event. A callback without an entry just records its event.
    std::map<std::string, std::function<void()>> during;
    // What its last drawing or prepare-cache callback received.
    const float* bounds = nullptr;
    float zoom = 0.0f;
    float units = 0.0f;
    int style = 0;
    void* projection = nullptr;
};

// Expects the refcon to be the TestLayer given to ParamsFor. `seen` is set before the event is
// noted, so an action run by Note can already use it to destroy or draw on its layer.
TestLayer& LayerOf(TVEKMapLayerID layer, void* refcon) {
    auto& t = *static_cast<TestLayer*>(refcon);
    t.seen = layer;
    return t;
}

void Gone(TVEKMapLayerID layer, void* refcon) {
    TestLayer& t = LayerOf(layer, refcon);
    Note("gone", t.name, t.during);
}

// This callback gets no zoom, units or style, so those fields keep what the last drawing callback
// left in them.
void Prepare(TVEKMapLayerID layer, const float* bounds, TVEKMapProjectionID projection,
             void* refcon) {
    TestLayer& t = LayerOf(layer, refcon);
    t.bounds = bounds;
    t.projection = projection;
    Note("prepare", t.name, t.during);
}

// Shared by the draw, icon and label callbacks, which have the same arguments. Each call
// overwrites the stored values, so after a full drawing the test sees those passed to the last
// callback.
void Drawing(const char* what, TVEKMapLayerID layer, const float* bounds, float zoom,
             float units, int style, void* projection, void* refcon) {
    TestLayer& t = LayerOf(layer, refcon);
    t.bounds = bounds;
    t.zoom = zoom;
    t.units = units;
    t.style = style;
    t.projection = projection;
    Note(what, t.name, t.during);
}

void Draw(TVEKMapLayerID l, const float* b, float z, float u, int s, void* p, void* r) {
    Drawing("draw", l, b, z, u, s, p, r);
}
void Icon(TVEKMapLayerID l, const float* b, float z, float u, int s, void* p, void* r) {
    Drawing("icon", l, b, z, u, s, p, r);
}
void Label(TVEKMapLayerID l, const float* b, float z, float u, int s, void* p, void* r) {
    Drawing("label", l, b, z, u, s, p, r);
}

// Which callbacks a layer has.
struct Callbacks {
    // Cases fill these by position: gone, prepare, draw, icon, label. {false, false, true, false,
    // false} is therefore a layer with a draw callback alone, and {} is one with all five.
    bool gone = true, prepare = true, draw = true, icon = true, label = true;
};

// The record points into `t` for the name and at `t` as refcon, so `t` must stay in place for as
// long as its layer can be called.
TVEKMapLayerParams ParamsFor(TestLayer& t, const Callbacks& c,
                             const char* map = TVEK_MAP_USER_INTERFACE) {
    TVEKMapLayerParams p{};
    // The library accepts a record only when this is the exact size, so leaving it at 0 would make
    // every creation fail.
    p.structSize = sizeof p;
    p.mapIdentifier = map;
    p.layerKind = TVEK_MAP_LAYER_MARKINGS;
    p.willBeDeletedFunc = c.gone ? &Gone : nullptr;
    p.prepareCacheFunc = c.prepare ? &Prepare : nullptr;
    p.drawFunc = c.draw ? &Draw : nullptr;
    p.iconFunc = c.icon ? &Icon : nullptr;
    p.labelFunc = c.label ? &Label : nullptr;
    p.showToggle = 1;
    p.layerName = t.name.c_str();
    p.refcon = &t;
    return p;
}

// A creation hook's refcon; during runs inside the hook.
struct TestHook {
    std::string name;
    std::function<void(const char* map)> during;
};

// The map name is printed as "(null)" when the pointer is null, because adding a null pointer to a
// std::string is undefined.
void Created(const char* map, void* refcon) {
    auto& h = *static_cast<TestHook*>(refcon);
    gEvents.push_back("created " + h.name + " " + (map ? map : "(null)") + " as " +
                      std::to_string(TVEKGetMyID()));
    if (h.during) {
        // Copied for the same reason as in Note: the action may replace `during` while it runs.
        const auto action = h.during;
        action(map);
    }
}

// The layer handle that a slot 70 or 78 call carries first.
TVEKMapLayerID HandleIn(const SlotCall& call) {
    // The recorded arguments are text that begins with the handle in hexadecimal. Base 16 accepts
    // a leading 0x, and stoull stops at the comma after the handle. Text without a number in front
    // would throw std::invalid_argument.
    return reinterpret_cast<TVEKMapLayerID>(std::stoull(call.args, nullptr, 16));
}

std::string Text(TVEKMapLayerID layer) { return FormatArg(static_cast<const void*>(layer)); }

// Two enabled plugins, a.tvk (1) and b.tvk (2), and the host's map hooks.
class Maps : public LibraryTest {
protected:
    void SetUp() override {
        // gEvents is global and would otherwise carry over the events of the previous test. It is
        // emptied before the base class starts the library.
        gEvents.clear();
        LibraryTest::SetUp();
    }

    // Returns null when the library makes no layer, and leaves the judgement to the caller. The
    // parameter record is a local that ends with this call; `t` is what has to live on.
    TVEKMapLayerID Create(int plugin, TestLayer& t, const Callbacks& c = {}) {
        const TVEKMapLayerParams params = ParamsFor(t, c);
        EXPECT_TRUE(RunAs(plugin, [&] { t.handle = TVEKCreateMapLayer(&params); }).ran);
        return t.handle;
    }
    static int Destroy(int plugin, TVEKMapLayerID layer) {
        // Stays -1 if the code never ran, which differs from both results of the library, 1 for
        // destroyed and 0 for no such layer.
        int result = -1;
        EXPECT_TRUE(RunAs(plugin, [&] { result = TVEKDestroyMapLayer(layer); }).ran);
        return result;
    }
    // The address of the hook is registered, so the hook must exist for as long as a map may be
    // created while its plugin is loaded.
    static void Register(int plugin, TestHook& hook) {
        EXPECT_TRUE(RunAs(plugin, [&] { TVEKRegisterMapCreationHook(&Created, &hook); }).ran);
    }

    // The host's calls, as it makes them when it redraws a map.
    void HostDraws(TVEKMapLayerID layer) {
        // Called without RunAs, so the host is current when the library is entered, and the
        // library has to make the owner current for each callback.
        TVEKDoMapLayerDrawingHook(layer, bounds, kZoom, kUnits, kStyle, kProjection);
    }
    void HostPrepares(TVEKMapLayerID layer) {
        TVEKDoMapLayerPrepareCacheHook(layer, bounds, kProjection);
    }
    // Runs action inside each call of the slot, with the layer it carries.
    void DuringSlot(int slot, std::function<void(TVEKMapLayerID)> action) {
        // Slot and action are captured by copy because the handler is used after this function has
        // returned. It suits only slots whose first argument is the layer, since HandleIn reads it
        // from there.
        env_.host.OnCall([slot, action](const SlotCall& call) {
            if (call.slot == slot) action(HandleIn(call));
        });
    }
    size_t CallsTo(int slot) const { return env_.host.CallsTo(slot).size(); }

    // The tests compare the address of this array, not its numbers, to see that the host's pointer
    // is passed through.
    float bounds[4] = {-10.0f, -20.0f, 30.0f, 40.0f};
    TestLayer a{"a"}, b{"b"};  // they outlive the library's records
};

// ---- Creating ------------------------------------------------------------------

TEST_F(Maps, ALayerIsMadeOnTheNamedMapAndBelongsToTheCreator) {
    TestLayer traffic{"Traffic"};
    TVEKMapLayerParams params = ParamsFor(traffic, {}, TVEK_MAP_IOS);
    // Kind and toggle are set away from the ParamsFor defaults. They are the two zeros between the
    // map name and the layer name in the expected call.
    params.layerKind = TVEK_MAP_LAYER_FILL;
    params.showToggle = 0;
    ASSERT_TRUE(RunAs(2, [&] { traffic.handle = TVEKCreateMapLayer(&params); }).ran);
    ASSERT_NE(traffic.handle, nullptr);
    EXPECT_EQ(env_.host.CallsTo(kSlotCreateLayer),
              (std::vector<SlotCall>{
                  {kSlotCreateLayer, Text(traffic.handle) + ", \"TVEK_MAP_IOS\", 0, 0, \"Traffic\""}}));
    ASSERT_EQ(env_.host.MapLayers().size(), 1u);
    EXPECT_EQ(env_.host.MapLayers()[0].layer, traffic.handle);

    HostDraws(traffic.handle);
    EXPECT_EQ(gEvents, (Strings{"draw Traffic as 2", "icon Traffic as 2", "label Traffic as 2"}))
        << "the host calls in as itself; the creator is current in its callbacks";
    EXPECT_EQ(TVEKGetMyID(), 0);
}

TEST_F(Maps, AWrongOrMissingParameterRecordMakesNothing) {
    // With 8-byte pointers the record takes 88 bytes. 87 and 89 miss it by one, 80 and 96 by one
    // pointer, and -88 has only the wrong sign.
    for (const int size : {0, 80, 87, 89, 96, -88}) {
        SCOPED_TRACE(size);
        TVEKMapLayerParams params = ParamsFor(a, {});
        params.structSize = size;
        // Starts as a non-null pointer, so the null checked below must have come from the library.
        TVEKMapLayerID made = &a;
        ASSERT_TRUE(RunAs(1, [&] { made = TVEKCreateMapLayer(&params); }).ran);
        EXPECT_EQ(made, nullptr);
    }
    TVEKMapLayerID made = &a;
    ASSERT_TRUE(RunAs(1, [&] { made = TVEKCreateMapLayer(nullptr); }).ran);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(CallsTo(kSlotCreateLayer), 0u);
    EXPECT_EQ(TVEKNeedsMapLayerDrawingHooks(), 0);
}

TEST_F(Maps, ARefusedLayerLeavesNoRecordEvenIfTheHostDrewItMeanwhile) {
    // Makes the host answer the create call with 0, which is a refusal.
    env_.host.SetResult(kSlotCreateLayer, 0);
    TVEKMapLayerID offered = nullptr;
    // Keeps the handle the library offers and draws it while the create call is still in progress.
    // The three events that follow show that the layer's record exists before the host has
    // answered.
    DuringSlot(kSlotCreateLayer, [&](TVEKMapLayerID layer) {
        offered = layer;
        HostDraws(layer);
    });
    EXPECT_EQ(Create(1, a), nullptr);
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(gEvents, (Strings{"draw a as 1", "icon a as 1", "label a as 1"}))
        << "listed before the host is asked";
    env_.host.OnCall(nullptr);

    EXPECT_EQ(TVEKNeedsMapLayerDrawingHooks(), 0);
    // After the refusal the offered handle must count as unknown everywhere: these calls reach no
    // callback, the destroy returns 0, and the host is not asked to destroy anything.
    HostDraws(offered);
    HostPrepares(offered);
    TVEKMapLayerWillBeDeleted(offered);
    EXPECT_EQ(Destroy(1, offered), 0);
    EXPECT_EQ(gEvents.size(), 3u);
    EXPECT_EQ(CallsTo(kSlotDestroyLayer), 0u);
    EXPECT_TRUE(env_.host.MapLayers().empty());
}

TEST_F(Maps, ALayerDestroyedByItsOwnCallbackWhileTheHostMakesItIsNotReturned) {
    DuringSlot(kSlotCreateLayer, [&](TVEKMapLayerID layer) { HostDraws(layer); });
    // Uses `seen` because the create call has not returned yet, so `handle` is still null.
    a.during["draw"] = [&] { EXPECT_EQ(TVEKDestroyMapLayer(a.seen), 1); };
    // The host accepted the layer, but it is gone by the time the create call ends, so null is
    // returned instead of a dead handle.
    EXPECT_EQ(Create(1, a), nullptr);
    // Icon and label are missing because the draw callback destroyed the layer before their turn.
    EXPECT_EQ(gEvents, (Strings{"draw a as 1", "gone a as 1"}));
    EXPECT_EQ(CallsTo(kSlotDestroyLayer), 1u);
    EXPECT_EQ(TVEKNeedsMapLayerDrawingHooks(), 0);
}

// ---- Which layers need the drawing hooks -----------------------------------------

struct NeedsCase {
    const char* name;
    Callbacks callbacks;
    // What the library must answer while this is the only layer.
    int needs;
};

void PrintTo(const NeedsCase& c, std::ostream* os) { *os << c.name; }

class NeedsHooks : public Maps, public testing::WithParamInterface<NeedsCase> {};

// The answer follows the existing layers: 0 before the creation, the case's value while the layer
// exists, and 0 again after it is destroyed.
TEST_P(NeedsHooks, OnlyDrawIconAndPrepareCacheCallbacksCount) {
    EXPECT_EQ(TVEKNeedsMapLayerDrawingHooks(), 0);
    ASSERT_NE(Create(1, a, GetParam().callbacks), nullptr);
    EXPECT_EQ(TVEKNeedsMapLayerDrawingHooks(), GetParam().needs);
    EXPECT_TRUE(gEvents.empty()) << "no plugin code runs";
    EXPECT_EQ(Destroy(1, a.handle), 1);
    EXPECT_EQ(TVEKNeedsMapLayerDrawingHooks(), 0);
}

// A label callback or a will-be-deleted callback alone gives 0, while any one of draw, icon and
// prepare-cache is enough for 1.
INSTANTIATE_TEST_SUITE_P(
    Layers, NeedsHooks,
    testing::Values(NeedsCase{"None", {false, false, false, false, false}, 0},
                    NeedsCase{"WillBeDeletedOnly", {true, false, false, false, false}, 0},
                    NeedsCase{"LabelOnly", {false, false, false, false, true}, 0},
                    NeedsCase{"DrawOnly", {false, false, true, false, false}, 1},
                    NeedsCase{"IconOnly", {false, false, false, true, false}, 1},
                    NeedsCase{"PrepareCacheOnly", {false, true, false, false, false}, 1},
                    NeedsCase{"All", {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Maps, ALabelOnlyLayerIsStillDrawnWhenTheHostDrawsIt) {
    Create(1, a, {false, false, false, false, true});
    EXPECT_EQ(TVEKNeedsMapLayerDrawingHooks(), 0);
    // The 0 above does not block drawing: if the host calls the hook anyway, the label callback
    // still runs.
    HostDraws(a.handle);
    EXPECT_EQ(gEvents, Strings{"label a as 1"});
}

// ---- The host's layer hooks ----------------------------------------------------------

TEST_F(Maps, TheHostsValuesReachTheCallbacksUnchanged) {
    Create(1, a);
    // All three drawing callbacks write the same fields, so the values checked next are those
    // given to the label callback, the last to run.
    HostDraws(a.handle);
    EXPECT_EQ(a.seen, a.handle);
    EXPECT_EQ(a.bounds, bounds);
    EXPECT_EQ(a.zoom, kZoom);
    EXPECT_EQ(a.units, kUnits);
    EXPECT_EQ(a.style, kStyle);
    EXPECT_EQ(a.projection, kProjection);

    // Clears the recorded values but keeps name and handle. The object stays at the same address,
    // so the refcon held by the library remains valid.
    a = TestLayer{"a", a.handle};
    float cacheBounds[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    // Any address different from kProjection will do, so a projection remembered from the drawing
    // would be noticed.
    void* const cacheProjection = &gEvents;
    TVEKDoMapLayerPrepareCacheHook(a.handle, cacheBounds, cacheProjection);
    EXPECT_EQ(a.seen, a.handle);
    EXPECT_EQ(a.bounds, cacheBounds);
    EXPECT_EQ(a.projection, cacheProjection);
    EXPECT_EQ(gEvents, (Strings{"draw a as 1", "icon a as 1", "label a as 1", "prepare a as 1"}));
}

TEST_F(Maps, MissingCallbacksAreSkipped) {
    // Has the icon callback alone, so the prepare and will-be-deleted calls below find nothing to
    // call and must pass quietly.
    Create(2, b, {false, false, false, true, false});
    HostDraws(b.handle);
    HostPrepares(b.handle);
    TVEKMapLayerWillBeDeleted(b.handle);
    EXPECT_EQ(gEvents, Strings{"icon b as 2"});
    EXPECT_EQ(Destroy(2, b.handle), 1);
    // A layer without a will-be-deleted callback is still taken off the host's map.
    EXPECT_EQ(CallsTo(kSlotDestroyLayer), 1u);
}

TEST_F(Maps, ADisabledOwnersLayerStaysOnTheMapButIsNeitherDrawnNorTold) {
    Create(1, a);
    Create(1, b);
    TVEKDisablePlugin(1);
    // The record is found in all three calls, but its owner is disabled, so no callback runs and
    // the layer itself is left alone.
    HostDraws(a.handle);
    HostPrepares(a.handle);
    TVEKMapLayerWillBeDeleted(a.handle);
    EXPECT_TRUE(gEvents.empty());
    EXPECT_EQ(env_.host.MapLayers().size(), 2u);
    EXPECT_EQ(TVEKNeedsMapLayerDrawingHooks(), 1) << "owners are not consulted";

    // Plugin 2 destroys a layer of the disabled plugin 1. The host's destroy slot is called as
    // usual, just without the will-be-deleted callback.
    EXPECT_EQ(Destroy(2, b.handle), 1) << "destroyed, untold";
    EXPECT_TRUE(gEvents.empty());
    EXPECT_EQ(env_.host.CallsTo(kSlotDestroyLayer),
              (std::vector<SlotCall>{{kSlotDestroyLayer, Text(b.handle)}}));

    ASSERT_EQ(TVEKEnablePlugin(1), 1);
    // Layer `a` was never made again: enabling its owner is enough for its callbacks to run.
    HostDraws(a.handle);
    EXPECT_EQ(gEvents, (Strings{"draw a as 1", "icon a as 1", "label a as 1"}));
}

TEST_F(Maps, HandlesThatAreNoLayerAreIgnoredEverywhere) {
    Create(1, a);
    ASSERT_EQ(Destroy(1, a.handle), 1);
    gEvents.clear();
    // Drops the create and destroy calls made so far, so the check at the end can demand that no
    // slot was called at all.
    env_.host.ClearCalls();
    int neverIssued = 0;
    // Three kinds of bad handle: one that was destroyed, one the library never issued, and null.
    // The casts give the list a single element type, which the range loop needs to deduce it.
    for (TVEKMapLayerID handle : {a.handle, static_cast<TVEKMapLayerID>(&neverIssued),
                                  static_cast<TVEKMapLayerID>(nullptr)}) {
        SCOPED_TRACE(Text(handle));
        HostDraws(handle);
        HostPrepares(handle);
        TVEKMapLayerWillBeDeleted(handle);
        EXPECT_EQ(Destroy(2, handle), 0);
        ASSERT_TRUE(RunAs(2, [&] {
                        TVEKDrawMapIconFromSheet(handle, "sheet.png", 0, 0, 1, 1, 0, 0, 0, 8,
                                                 TVEK_MAP_ORIENTATION_MAP);
                        TVEKDrawMapLabel(handle, "label", 0, 0, TVEK_MAP_ORIENTATION_MAP, 0);
                    }).ran);
    }
    EXPECT_TRUE(gEvents.empty());
    EXPECT_TRUE(env_.host.Calls().empty()) << "no slot 71, 72 or 78";
}

// ---- Icons and labels ----------------------------------------------------------------

TEST_F(Maps, IconsAndLabelsReachTheHostWithTheCallersArguments) {
    // The drawing calls are made from inside the matching callbacks, with the layer that the
    // callback received.
    a.during["icon"] = [&] {
        TVEKDrawMapIconFromSheet(a.seen, "icons.png", 1, 2, 4, 8, 10.5f, -20.25f, 90.0f, 32.0f,
                                 TVEK_MAP_ORIENTATION_SCREEN);
    };
    a.during["label"] = [&] {
        TVEKDrawMapLabel(a.seen, "KXYZ", 1.5f, 2.5f, TVEK_MAP_ORIENTATION_MAP, -45.0f);
    };
    Create(1, a);
    HostDraws(a.handle);
    const std::string layer = Text(a.handle);
    // The trailing 1 is TVEK_MAP_ORIENTATION_SCREEN. For the label, the 0 before the -45 is
    // TVEK_MAP_ORIENTATION_MAP. Whole floats are recorded without decimals, so 90.0f reads 90.
    EXPECT_EQ(env_.host.CallsTo(kSlotDrawIcon),
              (std::vector<SlotCall>{
                  {kSlotDrawIcon, layer + ", \"icons.png\", 1, 2, 4, 8, 10.5, -20.25, 90, 32, 1"}}));
    EXPECT_EQ(env_.host.CallsTo(kSlotDrawLabel),
              (std::vector<SlotCall>{{kSlotDrawLabel, layer + ", \"KXYZ\", 1.5, 2.5, 0, -45"}}));
}

// ---- Destroying ----------------------------------------------------------------------

TEST_F(Maps, AnyPluginDestroysALayerWhichTellsTheOwnerThenTheHostOnce) {
    Create(1, a);
    int currentAtHost = -99;
    // The slot handler adds its own line to gEvents, which puts the host's call and the owner's
    // callback into one ordered list.
    DuringSlot(kSlotDestroyLayer, [&](TVEKMapLayerID) {
        currentAtHost = TVEKGetMyID();
        gEvents.push_back("host destroys");
    });
    // Plugin 2 asks, but the owner is plugin 1: both the callback and the host's slot must see 1
    // as the current plugin.
    EXPECT_EQ(Destroy(2, a.handle), 1);
    EXPECT_EQ(gEvents, (Strings{"gone a as 1", "host destroys"}));
    EXPECT_EQ(a.seen, a.handle);
    EXPECT_EQ(currentAtHost, 1) << "the host is asked with the owner current";
    EXPECT_EQ(env_.host.CallsTo(kSlotDestroyLayer),
              (std::vector<SlotCall>{{kSlotDestroyLayer, Text(a.handle)}}));
    EXPECT_TRUE(env_.host.MapLayers().empty());
    EXPECT_EQ(TVEKGetMyID(), 0);

    EXPECT_EQ(Destroy(2, a.handle), 0) << "twice: the record is gone";
    EXPECT_EQ(Destroy(1, a.handle), 0);
    // Called directly, so this time the host itself is asking. It gets 0 like the two plugins.
    EXPECT_EQ(TVEKDestroyMapLayer(a.handle), 0);
    EXPECT_EQ(gEvents.size(), 2u);
    EXPECT_EQ(CallsTo(kSlotDestroyLayer), 1u);
}

// A callback that destroys the layer it is called for, or disables its own
// plugin, from inside the host's drawing of that layer.
struct ReentrantCase {
    const char* name;
    // A key of TestLayer::during, so it must be one of the words that the drawing callbacks pass
    // to Note.
    const char* callback;  // which one acts
    bool destroys;         // or disables its plugin
    // Everything expected after one drawing, including the "gone" event that a destroy adds.
    Strings events;
};

void PrintTo(const ReentrantCase& c, std::ostream* os) { *os << c.name; }

class ReentrantDrawing : public Maps, public testing::WithParamInterface<ReentrantCase> {};

TEST_P(ReentrantDrawing, TheCallbacksAfterTheOneThatActedAreNotCalled) {
    const ReentrantCase& c = GetParam();
    int destroyed = -1;
    // Runs while the library is still working through the layer's drawing callbacks, so the
    // library has to check record and owner again before it calls the next one.
    a.during[c.callback] = [&] {
        if (c.destroys)
            destroyed = TVEKDestroyMapLayer(a.seen);
        else
            TVEKDisablePlugin(TVEKGetMyID());
    };
    Create(1, a);
    HostDraws(a.handle);
    EXPECT_EQ(gEvents, c.events);
    // Disabling ends the drawing early in the same way but leaves the layer on the map, so the
    // checks for a destroyed layer don't apply.
    if (!c.destroys) {
        EXPECT_EQ(TVEKIsPluginEnabled(1), 0);
        EXPECT_EQ(env_.host.MapLayers().size(), 1u) << "the layer stays";
        return;
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(CallsTo(kSlotDestroyLayer), 1u);
    // A second drawing and a second destroy of the dead handle must add no event.
    HostDraws(a.handle);
    EXPECT_EQ(Destroy(1, a.handle), 0);
    EXPECT_EQ(gEvents, c.events) << "gone for good";
}

// In IconDestroys, for example, the draw callback runs, the icon callback destroys the layer,
// "gone" follows at once, and the label callback is never reached.
INSTANTIATE_TEST_SUITE_P(
    Callbacks, ReentrantDrawing,
    testing::Values(
        ReentrantCase{"DrawDestroys", "draw", true, {"draw a as 1", "gone a as 1"}},
        ReentrantCase{"IconDestroys", "icon", true, {"draw a as 1", "icon a as 1", "gone a as 1"}},
        ReentrantCase{"LabelDestroys",
                      "label",
                      true,
                      {"draw a as 1", "icon a as 1", "label a as 1", "gone a as 1"}},
        ReentrantCase{"DrawDisables", "draw", false, {"draw a as 1"}},
        ReentrantCase{"IconDisables", "icon", false, {"draw a as 1", "icon a as 1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Maps, APrepareCacheCallbackMayDestroyItsLayer) {
    a.during["prepare"] = [&] { EXPECT_EQ(TVEKDestroyMapLayer(a.seen), 1); };
    Create(1, a);
    HostPrepares(a.handle);
    // The layer was destroyed during the prepare call, so this drawing finds no record and adds
    // nothing.
    HostDraws(a.handle);
    EXPECT_EQ(gEvents, (Strings{"prepare a as 1", "gone a as 1"}));
}

// ---- Will-be-deleted ----------------------------------------------------------------

TEST_F(Maps, AWillBeDeletedCallbackThatDestroysTheLayerAgainIsToldOnce) {
    int again = -1;
    // This destroy is nested in the one that called the callback. It must return 0, or the
    // callback would run again from inside itself; the outer call then finishes and asks the host
    // once.
    a.during["gone"] = [&] { again = TVEKDestroyMapLayer(a.seen); };
    Create(1, a);
    EXPECT_EQ(Destroy(2, a.handle), 1);
    EXPECT_EQ(again, 0) << "already on its way out";
    EXPECT_EQ(gEvents, Strings{"gone a as 1"});
    EXPECT_EQ(CallsTo(kSlotDestroyLayer), 1u);
}

TEST_F(Maps, TheHostsNoticeTellsTheOwnerAndKeepsTheLayerUntilItIsDestroyed) {
    Create(1, a);
    // The notice alone removes nothing: the host's destroy slot is not called, and the record
    // still counts for the drawing hooks.
    TVEKMapLayerWillBeDeleted(a.handle);
    EXPECT_EQ(gEvents, Strings{"gone a as 1"});
    EXPECT_EQ(a.seen, a.handle);
    EXPECT_EQ(CallsTo(kSlotDestroyLayer), 0u);
    EXPECT_EQ(TVEKNeedsMapLayerDrawingHooks(), 1) << "the record stays";

    EXPECT_EQ(Destroy(1, a.handle), 1);
    // One event from the notice and one from the destroy. A finished notice does not use up the
    // callback.
    EXPECT_EQ(gEvents, (Strings{"gone a as 1", "gone a as 1"})) << "told again";
    EXPECT_EQ(CallsTo(kSlotDestroyLayer), 1u);
}

TEST_F(Maps, DestroyingTheLayerFromTheHostsNoticeDoesNotTellTheOwnerAgain) {
    int destroyed = -1;
    // Unlike a destroy nested in a destroy, this one returns 1, because a notice has not started
    // removing the layer. The owner is in the middle of being told, so the callback is not
    // repeated.
    a.during["gone"] = [&] { destroyed = TVEKDestroyMapLayer(a.seen); };
    Create(1, a);
    TVEKMapLayerWillBeDeleted(a.handle);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(gEvents, Strings{"gone a as 1"});
    EXPECT_EQ(CallsTo(kSlotDestroyLayer), 1u);
    TVEKMapLayerWillBeDeleted(a.handle);
    HostDraws(a.handle);
    EXPECT_EQ(gEvents, Strings{"gone a as 1"});
}

TEST_F(Maps, AHostNoticeDuringTheDestroyIsNotToldAgain) {
    // The host answers the destroy call with a notice for the same layer. By then the owner has
    // been told, so one event must remain.
    DuringSlot(kSlotDestroyLayer, [](TVEKMapLayerID layer) { TVEKMapLayerWillBeDeleted(layer); });
    Create(1, a);
    EXPECT_EQ(Destroy(1, a.handle), 1);
    EXPECT_EQ(gEvents, Strings{"gone a as 1"});
}

// ---- Map creation hooks ---------------------------------------------------------------

TEST_F(Maps, ACreatedMapRunsEveryEnabledPluginsHooksNewestFirst) {
    TestHook first{"first"}, second{"second"}, third{"third"};
    Register(1, first);
    Register(2, second);
    Register(1, third);
    // The same hook and refcon as the first registration, but from plugin 2. Both entries stay,
    // and each runs as the plugin that registered it.
    Register(2, first);  // no duplicate test
    for (const std::string map : {TVEK_MAP_USER_INTERFACE, TVEK_MAP_IOS}) {
        gEvents.clear();
        TVEKMapCreated(map.c_str());
        // Registered in the order first (1), second (2), third (1), first (2), so the walk from
        // the newest back gives first, third, second, first.
        EXPECT_EQ(gEvents, (Strings{"created first " + map + " as 2", "created third " + map + " as 1",
                                    "created second " + map + " as 2",
                                    "created first " + map + " as 1"}));
        EXPECT_EQ(TVEKGetMyID(), 0);
    }
}

TEST_F(Maps, OtherMapsRunNoHook) {
    TestHook hook{"hook"};
    Register(1, hook);
    // Near misses of the two known names: lower case, a trailing space, an extra character and a
    // shortened name. The match has to be exact, and an empty or null name must be ignored.
    for (const char* map : {"TVEK_MAP_OTHER", "tvek_map_user_interface", "TVEK_MAP_USER_INTERFACE ",
                            "TVEK_MAP_IOS2", "TVEK_MAP", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(map ? map : "(null)");
        TVEKMapCreated(map);
    }
    EXPECT_TRUE(gEvents.empty());
}

TEST_F(Maps, AHookHearsOnlyOfMapsCreatedLaterWhileItsPluginIsEnabled) {
    TVEKMapCreated(TVEK_MAP_USER_INTERFACE);
    TestHook hook{"hook"};
    Register(1, hook);
    EXPECT_TRUE(gEvents.empty()) << "not told of the map that exists";
    TVEKDisablePlugin(1);
    TVEKMapCreated(TVEK_MAP_IOS);
    EXPECT_TRUE(gEvents.empty());
    // The hook is not registered again here: its registration outlasts the time its plugin is
    // disabled.
    ASSERT_EQ(TVEKEnablePlugin(1), 1);
    TVEKMapCreated(TVEK_MAP_IOS);
    EXPECT_EQ(gEvents, Strings{"created hook TVEK_MAP_IOS as 1"});
}

TEST_F(Maps, AHookAddsItsLayerToTheNewMapAndMayRegisterHooksForLaterMaps) {
    TestHook later{"later"};
    // Creates the layer on the map it is told about and registers another hook while the library
    // is still walking through the hooks.
    TestHook hook{"hook", [&](const char* map) {
                      const TVEKMapLayerParams params = ParamsFor(a, {}, map);
                      a.handle = TVEKCreateMapLayer(&params);
                      TVEKRegisterMapCreationHook(&Created, &later);
                  }};
    Register(2, hook);
    TVEKMapCreated(TVEK_MAP_IOS);
    ASSERT_NE(a.handle, nullptr);
    EXPECT_EQ(gEvents, Strings{"created hook TVEK_MAP_IOS as 2"})
        << "a hook registered during the walk is not called by it";
    ASSERT_EQ(env_.host.MapLayers().size(), 1u);
    EXPECT_EQ(env_.host.MapLayers()[0].map, TVEK_MAP_IOS);

    gEvents.clear();
    HostDraws(a.handle);
    EXPECT_EQ(gEvents, (Strings{"draw a as 2", "icon a as 2", "label a as 2"}));
    // Without this, the next map would make a second layer on the same TestLayer and register
    // `later` once more.
    hook.during = nullptr;
    gEvents.clear();
    TVEKMapCreated(TVEK_MAP_USER_INTERFACE);
    // `later` was registered after `hook`, so it now runs first.
    EXPECT_EQ(gEvents, (Strings{"created later TVEK_MAP_USER_INTERFACE as 2",
                                "created hook TVEK_MAP_USER_INTERFACE as 2"}));
}

// ---- Unloading -------------------------------------------------------------------------

// main.tvk (1) and, once the user's aircraft is loaded, its plugin Alpha (2),
// which goes again when the aircraft is unloaded.
class AircraftMaps : public LibraryTest {
protected:
    void Install() override {
        env_.AddPlugin("plain", "main.tvk");
        env_.AddAircraftPlugin("plain", "Alpha");
        env_.SelectUserAircraft();
    }
    void SetUp() override {
        gEvents.clear();
        // A fatal failure inside the base SetUp returns only from that function, so the macro is
        // needed to end this one as well.
        ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
        // Event 3 loads the aircraft's plugin. The count of 3 is the host, main.tvk and Alpha,
        // which the tests rely on to address Alpha as id 2.
        TVEKEventHook(3, 0, 1.0f);
        ASSERT_EQ(TVEKCountPlugins(), 3);
    }
    TVEKMapLayerID Create(int plugin, TestLayer& t) {
        const TVEKMapLayerParams params = ParamsFor(t, {});
        EXPECT_TRUE(RunAs(plugin, [&] { t.handle = TVEKCreateMapLayer(&params); }).ran);
        return t.handle;
    }
    static void Register(int plugin, TestHook& hook) {
        EXPECT_TRUE(RunAs(plugin, [&] { TVEKRegisterMapCreationHook(&Created, &hook); }).ran);
    }

    TestLayer kept{"kept"}, first{"first"}, second{"second"};
    TestHook keptHook{"kept"}, goneHook{"gone"};
};

TEST_F(AircraftMaps, UnloadingTakesThePluginsLayersOffTheMapsUntoldAndDropsItsHooks) {
    Create(1, kept);
    Create(2, first);
    Create(2, second);
    Register(1, keptHook);
    Register(2, goneHook);
    env_.host.ClearCalls();

    // Event 8 unloads Alpha. Its layers come off the map in the reverse of their creation order,
    // second before first, while the layer of main.tvk stays.
    TVEKEventHook(8, 0, 2.0f);
    EXPECT_EQ(env_.host.CallsTo(kSlotDestroyLayer),
              (std::vector<SlotCall>{{kSlotDestroyLayer, Text(second.handle)},
                                     {kSlotDestroyLayer, Text(first.handle)}}));
    EXPECT_TRUE(gEvents.empty()) << "no will-be-deleted callback";
    ASSERT_EQ(env_.host.MapLayers().size(), 1u);
    EXPECT_EQ(env_.host.MapLayers()[0].layer, kept.handle);
    TVEKMapCreated(TVEK_MAP_USER_INTERFACE);
    EXPECT_EQ(gEvents, Strings{"created kept TVEK_MAP_USER_INTERFACE as 1"});

    // A scenery plugin takes Alpha's id: nothing of Alpha's is its.
    env_.sim.AddFixture("plain", "Scenery/S1/plugins/Gamma/lin_x64/Gamma.tvk");
    // The event carries the address of this string's characters as an integer, so the string has
    // to stay alive during the call.
    const std::string scenery = env_.sim.Root() + "Scenery/S1/";
    TVEKEventHook(12, reinterpret_cast<intptr_t>(scenery.c_str()), 3.0f);
    ASSERT_EQ(TVEKCountPlugins(), 3);
    // Gamma now holds id 2 and is enabled. A hook or layer of Alpha still filed under 2 would pass
    // the owner check and be called in the steps below.
    ASSERT_EQ(TVEKIsPluginEnabled(2), 1);
    gEvents.clear();
    TVEKMapCreated(TVEK_MAP_IOS);
    // The handles come from before the unloading. With the records gone, they count as unknown,
    // and neither Alpha's callbacks nor Gamma are involved.
    TVEKDoMapLayerDrawingHook(first.handle, nullptr, 1.0f, 1.0f, 0, nullptr);
    TVEKMapLayerWillBeDeleted(second.handle);
    EXPECT_EQ(gEvents, Strings{"created kept TVEK_MAP_IOS as 1"});
    EXPECT_EQ(TVEKDestroyMapLayer(first.handle), 0);

    env_.host.Shutdown();
    EXPECT_TRUE(env_.host.MapLayers().empty()) << "shutdown unloads main.tvk too";
    // The list is unchanged since the last map was created: shutdown, too, removes the remaining
    // layer without calling its will-be-deleted callback.
    EXPECT_EQ(gEvents, Strings{"created kept TVEK_MAP_IOS as 1"});
}

}  // namespace
