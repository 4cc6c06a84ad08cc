// Instances: the host keeps them, the library knows their owners. The host
// hears about a plugin's instances when it is disabled and enabled, and they
// are destroyed when it is unloaded; handles that are not live instances are
// ignored without being read.

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKInstance.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKScenery.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace tvek_test;
using tvek_host::FormatArg;
using tvek_host::HostInstance;
using tvek_host::SlotCall;
using LineList = std::vector<std::string>;

constexpr int kSlotCreate = TVEK_STANDIN_SLOT(createInstance);
constexpr int kSlotDestroy = TVEK_STANDIN_SLOT(destroyInstance);
constexpr int kSlotPlace = TVEK_STANDIN_SLOT(instanceSetPosition);
constexpr int kSlotData = TVEK_STANDIN_SLOT(instanceSetData);
constexpr int kSlotEnable = TVEK_STANDIN_SLOT(instanceEnable);
constexpr int kSlotDisable = TVEK_STANDIN_SLOT(instanceDisable);
constexpr int kSlotLoadObject = TVEK_STANDIN_SLOT(loadObject);
constexpr int kSlotUnloadObject = TVEK_STANDIN_SLOT(unloadObject);
constexpr int kSlotLog = TVEK_STANDIN_SLOT(debugString);

constexpr int kA = 1;  // a.tvk
constexpr int kB = 2;  // b.tvk, with an error callback that logs

// Turns a number into a handle value. The tests compare it and pass it along but do not read
// through it, so it need not point at anything.
void* Handle(std::intptr_t value) { return reinterpret_cast<void*>(value); }
std::string Text(const void* pointer) { return FormatArg(pointer); }

// This range test holds as long as the instance slots stay next to one another, with
// createInstance first and instanceDisable last.
bool IsInstanceSlot(int slot) { return slot >= kSlotCreate && slot <= kSlotDisable; }

// The instance slots and object unloads the host saw, as "<slot>: <args>",
// and the fixtures' log lines, in the order they came.
LineList Trace(const tvek_host::StandInHost& host) {
    LineList trace;
    for (const SlotCall& call : host.Calls()) {
        // unloadObject is outside that range and is let in by name, so a trace can show objects
        // going after the instances that use them.
        if (IsInstanceSlot(call.slot) || call.slot == kSlotUnloadObject) {
            trace.push_back(std::to_string(call.slot) + ": " + call.args);
        } else if (call.slot == kSlotLog && call.args.rfind("\"fx ", 0) == 0) {
            // A logged string is recorded inside quotes. Taking off the first and last character
            // and then the newline leaves a line such as fx a.tvk: stop id=1. The matched prefix
            // has four characters, so size() - 2 cannot wrap.
            std::string line = call.args.substr(1, call.args.size() - 2);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            trace.push_back(line);
        }
    }
    return trace;
}

std::string Call(int slot, void* hostInstance) { return std::to_string(slot) + ": " + Text(hostInstance); }

class Instances : public ErrorCallbackTest {
protected:
    // Creates as the plugin; the host answers with the handle given.
    TVEKInstanceRef CreateAs(int plugin, std::intptr_t hostInstance,
                             TVEKObjectRef object = nullptr, const char** datarefs = nullptr) {
        env_.host.SetResult(kSlotCreate, hostInstance);
        TVEKInstanceRef instance = nullptr;
        EXPECT_TRUE(RunAs(plugin, [&] { instance = TVEKCreateInstance(object, datarefs); }).ran);
        return instance;
    }
    std::vector<SlotCall> InstanceCalls() const {
        std::vector<SlotCall> calls;
        for (const SlotCall& call : env_.host.Calls())
            if (IsInstanceSlot(call.slot)) calls.push_back(call);
        return calls;
    }
};

// ---- Creating and placing -----------------------------------------------------

TEST_F(Instances, CreatingHandsTheHostTheListFirstAndGivesThePluginTheLibrarysHandle) {
    env_.host.SetResult(kSlotLoadObject, 0x5000);
    TVEKObjectRef object = nullptr;
    ASSERT_TRUE(RunAs(kA, [&] { object = TVEKLoadObject("tug.obj"); }).ran);
    const char* datarefs[] = {"tug/wheel", "tug/beacon", nullptr};

    TVEKInstanceRef first = CreateAs(kA, 0x6000, object, datarefs);
    EXPECT_EQ(InstanceCalls(),
              (std::vector<SlotCall>{{kSlotCreate, Text(datarefs) + ", " + Text(object)}}));
    // The host answers 0x6000 again, so passing its handle straight to the plugin would make the
    // two instances equal.
    TVEKInstanceRef second = CreateAs(kA, 0x6000, object, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second) << "one record per instance, whatever the host answers";
    EXPECT_NE(first, Handle(0x6000)) << "the plugin holds the library's record";

    ASSERT_EQ(env_.host.Instances().size(), 2u);
    const HostInstance& kept = env_.host.Instances().front();
    EXPECT_EQ(kept.object, object);
    EXPECT_EQ(kept.datarefs, (LineList{"tug/wheel", "tug/beacon"}));

    // What the host answered is what the other slots receive.
    ASSERT_TRUE(RunAs(kA, [&] { TVEKDestroyInstance(first); }).ran);
    EXPECT_EQ(env_.host.CallsTo(kSlotDestroy),
              (std::vector<SlotCall>{{kSlotDestroy, Text(Handle(0x6000))}}));
}

struct PlaceCase {
    const char* name;
    int structSize;
    bool withData;
    bool withPosition;
};

// gtest would otherwise print the struct's bytes, padding included.
void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class Placing : public Instances, public testing::WithParamInterface<PlaceCase> {};

// Distinct values, so that any exchange of two of them shows.
TEST_P(Placing, GivesTheDataFirstThenThePlacementWithTheFourthAndFifthValuesSwapped) {
    const PlaceCase& c = GetParam();
    const char* datarefs[] = {"tug/wheel", "tug/beacon", nullptr};
    TVEKInstanceRef instance = CreateAs(kA, 0x6000, nullptr, datarefs);
    env_.host.ClearCalls();
    // The fourth and fifth values, 4.5 and 5.75, must reach the host as 5.75 and 4.5, while the
    // others keep their places.
    const TVEKDrawInfo_t at{c.structSize, 1.5f, -2.25f, 3.0f, 4.5f, 5.75f, -6.0f};
    const float data[] = {0.5f, 7.0f};
    const float* sent = c.withData ? data : nullptr;

    ASSERT_TRUE(RunAs(kA, [&] {
        TVEKInstanceSetPosition(instance, c.withPosition ? &at : nullptr, sent);
    }).ran);
    const std::string h = Text(Handle(0x6000));
    // The data call is expected in every case, with null when there is no data. A placement call
    // follows only when a position was given.
    std::vector<SlotCall> expected{{kSlotData, h + ", " + Text(sent)}};
    if (c.withPosition) expected.push_back({kSlotPlace, h + ", 1.5, -2.25, 3, 5.75, 4.5, -6"});
    EXPECT_EQ(InstanceCalls(), expected);

    const HostInstance& kept = env_.host.Instances().front();
    const std::vector<float> values = c.withData ? std::vector<float>{0.5f, 7.0f} : std::vector<float>{};
    EXPECT_EQ(kept.data, values);
    EXPECT_EQ(kept.placed, c.withPosition);
}

// 28 is the full size of the struct, a 4-byte int and six 4-byte floats. The case with size 3 must
// produce the same calls.
INSTANTIATE_TEST_SUITE_P(
    Instances, Placing,
    testing::Values(PlaceCase{"Placement", 28, true, true},
                    PlaceCase{"SizeIsNotChecked", 3, true, true},
                    PlaceCase{"NullData", 28, false, true},
                    PlaceCase{"NullPositionGivesTheDataOnly", 28, true, false}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return info.param.name; });

// ---- Handles that are not live instances ----------------------------------------

enum class Stale { Null, NeverIssued, HostsOwnHandle, Destroyed };

struct StaleCase {
    const char* name;
    Stale kind;
};

void PrintTo(const StaleCase& c, std::ostream* out) { *out << c.name; }

class StaleHandles : public Instances, public testing::WithParamInterface<StaleCase> {};

TEST_P(StaleHandles, AreIgnoredWithoutAReportAndLeaveLiveInstancesAlone) {
    TVEKInstanceRef live = CreateAs(kB, 0x6000);
    // Serves twice: as a readable object that is no instance, and as a valid position, so that the
    // handle is the only thing wrong with the call.
    TVEKDrawInfo_t notAnInstance{28, 1, 2, 3, 4, 5, 6};
    TVEKInstanceRef handle = nullptr;
    switch (GetParam().kind) {
        case Stale::Null: break;
        case Stale::NeverIssued: handle = &notAnInstance; break;
        // This is the host's handle for the live instance. The library searches its own records by
        // the handle it gave out, so the host's value matches none and the live instance stays
        // untouched.
        case Stale::HostsOwnHandle: handle = Handle(0x6000); break;
        case Stale::Destroyed:
            handle = CreateAs(kB, 0x6100);
            ASSERT_TRUE(RunAs(kB, [&] { TVEKDestroyInstance(handle); }).ran);
            break;
    }
    env_.host.ClearCalls();

    const float data[] = {1.0f};
    // Runs as b.tvk because that fixture logs its error callback, so a report would turn up in
    // Errors().
    ASSERT_TRUE(RunAs(kB, [&] {
        TVEKInstanceSetPosition(handle, &notAnInstance, data);
        TVEKDestroyInstance(handle);
    }).ran);
    EXPECT_TRUE(InstanceCalls().empty());
    EXPECT_TRUE(Errors().empty());
    ASSERT_EQ(env_.host.Instances().size(), 1u);
    EXPECT_EQ(env_.host.Instances().front().handle, Handle(0x6000));

    // The live instance can still be destroyed, which shows that the ignored calls did not remove
    // its record.
    ASSERT_TRUE(RunAs(kB, [&] { TVEKDestroyInstance(live); }).ran);
    EXPECT_EQ(InstanceCalls(), (std::vector<SlotCall>{{kSlotDestroy, Text(Handle(0x6000))}}));
}

INSTANTIATE_TEST_SUITE_P(
    Instances, StaleHandles,
    testing::Values(StaleCase{"Null", Stale::Null}, StaleCase{"NeverIssued", Stale::NeverIssued},
                    StaleCase{"HostsOwnHandle", Stale::HostsOwnHandle},
                    StaleCase{"DestroyedAlready", Stale::Destroyed}),
    [](const testing::TestParamInfo<StaleCase>& info) { return info.param.name; });

TEST_F(Instances, AnyPluginMayDestroyAnyInstanceAndItIsNotDestroyedAgainAtUnload) {
    TVEKInstanceRef instance = CreateAs(kA, 0x6000);
    // b.tvk destroys an instance that a.tvk owns. The record goes with it, so unloading a.tvk
    // finds nothing left to destroy and the count stays at 1.
    ASSERT_TRUE(RunAs(kB, [&] { TVEKDestroyInstance(instance); }).ran);
    EXPECT_EQ(env_.host.CallsTo(kSlotDestroy).size(), 1u);
    env_.host.Shutdown();
    EXPECT_EQ(env_.host.CallsTo(kSlotDestroy).size(), 1u);
}

// ---- Across the lifecycle -------------------------------------------------------

TEST_F(Instances, DisablingAndEnablingTellTheHostAboutEachOfThePluginsInstancesFirst) {
    // Creation alternates between a, b and a, so the expected pair 0x6010 and 0x6030 shows both
    // the choice by owner and the order of creation.
    TVEKInstanceRef first = CreateAs(kA, 0x6010);
    CreateAs(kB, 0x6020);
    CreateAs(kA, 0x6030);
    env_.host.ClearCalls();

    TVEKDisablePlugin(kA);
    TVEKDisablePlugin(kA);  // already disabled: nothing
    EXPECT_EQ(env_.host.Instances()[0].shown, false);
    EXPECT_EQ(env_.host.Instances()[1].shown, true) << "the other plugin's";
    EXPECT_EQ(TVEKEnablePlugin(kA), 1);
    EXPECT_EQ(TVEKEnablePlugin(kA), 1);  // already enabled: nothing
    EXPECT_EQ(Trace(env_.host),
              (LineList{Call(kSlotDisable, Handle(0x6010)), Call(kSlotDisable, Handle(0x6030)),
                        "fx a.tvk: disable id=1 enabled=0",
                        Call(kSlotEnable, Handle(0x6010)), Call(kSlotEnable, Handle(0x6030)),
                        "fx a.tvk: enable id=1 enabled=1"}));
    for (const HostInstance& kept : env_.host.Instances()) EXPECT_TRUE(kept.shown);

    // The records did not change: the instance is still the plugin's.
    env_.host.ClearCalls();
    TVEKDrawInfo_t at{28, 1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(RunAs(kA, [&] { TVEKInstanceSetPosition(first, &at, nullptr); }).ran);
    // A null data pointer still makes the data call, so there are two calls and back() is the
    // placement.
    EXPECT_EQ(InstanceCalls().size(), 2u);
    EXPECT_EQ(InstanceCalls().back().args.rfind(Text(Handle(0x6010)), 0), 0u);
}

TEST_F(Instances, UnloadingDestroysThePluginsInstancesAfterItsStopAndBeforeItsObjects) {
    env_.host.SetResult(kSlotLoadObject, 0x5000);
    TVEKObjectRef object = nullptr;
    ASSERT_TRUE(RunAs(kA, [&] { object = TVEKLoadObject("tug.obj"); }).ran);
    TVEKInstanceRef first = CreateAs(kA, 0x6010, object);
    CreateAs(kA, 0x6020, object);
    CreateAs(kB, 0x6030);
    env_.host.ClearCalls();
    std::vector<int> currentAtDestroy;
    // Notes the current plugin id at each destroy. The zeros expected below mean that the library
    // no longer runs as the plugin at that point, although its stop has only just returned.
    env_.host.OnCall([&](const SlotCall& call) {
        if (call.slot == kSlotDestroy) currentAtDestroy.push_back(TVEKGetMyID());
    });

    env_.host.Shutdown();
    // Shutdown makes two rounds. First each plugin is disabled, with its instances ahead of it;
    // then each is stopped and loses its instances and after them its objects. The object has to
    // go last because the instances were created from it.
    EXPECT_EQ(Trace(env_.host),
              (LineList{Call(kSlotDisable, Handle(0x6010)), Call(kSlotDisable, Handle(0x6020)),
                        "fx a.tvk: disable id=1 enabled=0", Call(kSlotDisable, Handle(0x6030)),
                        "fx b.tvk: disable id=2 enabled=0",
                        "fx a.tvk: stop id=1",
                        Call(kSlotDestroy, Handle(0x6010)), Call(kSlotDestroy, Handle(0x6020)),
                        Call(kSlotUnloadObject, object),
                        "fx b.tvk: stop id=2",
                        Call(kSlotDestroy, Handle(0x6030))}));
    // The callback refers to a local vector, so it is taken out before that vector goes out of
    // scope.
    env_.host.OnCall(nullptr);
    EXPECT_EQ(currentAtDestroy, (std::vector<int>{0, 0, 0})) << "the unloading caller's";
    EXPECT_TRUE(env_.host.Instances().empty());

    // The unloaded plugin's handle is stale now.
    env_.host.ClearCalls();
    TVEKDrawInfo_t at{28, 1, 2, 3, 4, 5, 6};
    TVEKInstanceSetPosition(first, &at, nullptr);
    TVEKDestroyInstance(first);
    EXPECT_TRUE(InstanceCalls().empty());
}

// Ids are reused after a reload: the new plugin with id 1 owns nothing.
TEST_F(Instances, AReloadDestroysThemAndThePluginsLoadedAgainInheritNone) {
    CreateAs(kA, 0x6010);
    CreateAs(kB, 0x6020);
    // The call only requests the reload; the frame run next carries it out.
    ASSERT_TRUE(RunAs(kA, [] { TVEKReloadPlugins(); }).ran);
    env_.host.RunFrames(1, 0.05f);
    EXPECT_EQ(env_.host.CallsTo(kSlotDestroy),
              (std::vector<SlotCall>{{kSlotDestroy, Text(Handle(0x6010))},
                                     {kSlotDestroy, Text(Handle(0x6020))}}));
    ASSERT_EQ(TVEKIsPluginEnabled(kA), 1) << "loaded and enabled again";
    env_.host.ClearCalls();
    // Switching the plugin off and on would name an inherited instance to the host, so the absence
    // of instance calls shows that the new id 1 owns none.
    TVEKDisablePlugin(kA);
    EXPECT_EQ(TVEKEnablePlugin(kA), 1);
    EXPECT_TRUE(InstanceCalls().empty());
}

// The enable hooks run before the enable entry point and are not undone when
// it refuses: the host is told once, and the plugin, never enabled, is not
// disabled at shutdown. Its instance is its own, made during its start.
TEST(InstancesOfAPlugin, MadeDuringItsStartAreItsOwnAlsoWhenItRefusesToBeEnabled) {
    SimHost env;
    env.AddPlugin("instatstart", "i.tvk");
    env.host.SetResult(kSlotCreate, 0x6000);
    env.host.SetResult(kSlotLoadObject, 0x5000);
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    EXPECT_EQ(TVEKIsPluginEnabled(1), 0);
    env.host.Shutdown();
    EXPECT_EQ(Trace(env.host),
              (LineList{"fx i.tvk: start id=1 name=i.tvk enabled=0",
                        std::to_string(kSlotCreate) + ": null, " + Text(Handle(0x5000)),
                        Call(kSlotEnable, Handle(0x6000)), "fx i.tvk: enable id=1 enabled=1",
                        "fx i.tvk: stop id=1", Call(kSlotDestroy, Handle(0x6000)),
                        Call(kSlotUnloadObject, Handle(0x5000))}));
}

}  // namespace
