// Objects: what a plugin loads is its own until it unloads it or is unloaded;
// drawing checks ownership and record sizes only for a plugin with an error
// callback; a background load's object becomes the plugin's after its
// callback has seen it.

#include <TVEK/TVEKHost.h>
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
using tvek_host::SlotCall;
using LineList = std::vector<std::string>;

// Slot numbers tie the tests to single entries of the host's table: they preset what the load slot
// returns and pick one slot's calls out of the record.
constexpr int kSlotLoadObject = TVEK_STANDIN_SLOT(loadObject);
constexpr int kSlotDrawObjects = TVEK_STANDIN_SLOT(drawObjects);
constexpr int kSlotUnloadObject = TVEK_STANDIN_SLOT(unloadObject);
constexpr int kSlotLoadObjectAsync = TVEK_STANDIN_SLOT(loadObjectAsync);

constexpr int kPlain = 1;     // a.tvk: no error callback
constexpr int kChecked = 2;   // b.tvk: an error callback that logs

// Errors() is compared with these lines whole, so a change to the library's wording or to the
// plugin's file name has to be made here too.
constexpr const char* kNotOwned = "fx b.tvk: error Illegal object, or object not owned by this plugin.";
constexpr const char* kBadSize = "fx b.tvk: error Struct size mismatch for TVEKDrawObjects";
constexpr const char* kUnknown = "fx b.tvk: error Unknown object for TVEKUnloadObject";

// Handles are plain numbers turned into pointers. These tests compare them and print them but
// never dereference them.
TVEKObjectRef Handle(std::intptr_t value) { return reinterpret_cast<TVEKObjectRef>(value); }
// Goes through const void* so that the handle is formatted as a pointer, matching the text in the
// host's recorded arguments.
std::string Text(TVEKObjectRef object) { return FormatArg(static_cast<const void*>(object)); }

class Objects : public ErrorCallbackTest {
protected:
    // Loads as the plugin; the host answers with the handle given.
    TVEKObjectRef LoadAs(int plugin, std::intptr_t handle, const char* path = "o.obj") {
        // Has to come before the load, since the host answers with whatever is set at that moment.
        // A handle of 0 plays a refused load.
        env_.host.SetResult(kSlotLoadObject, handle);
        TVEKObjectRef object = nullptr;
        // If the callable never ran, object would stay null and look just like a refused load,
        // hence the check on ran.
        EXPECT_TRUE(RunAs(plugin, [&] { object = TVEKLoadObject(path); }).ran);
        return object;
    }
    void UnloadAs(int plugin, TVEKObjectRef object) {
        EXPECT_TRUE(RunAs(plugin, [&] { TVEKUnloadObject(object); }).ran);
    }
    std::vector<std::string> UnloadArgs() const {
        std::vector<std::string> args;
        // Keeps the order of the calls, so the result serves both to count unloads and to check
        // their sequence.
        for (const SlotCall& call : env_.host.CallsTo(kSlotUnloadObject)) args.push_back(call.args);
        return args;
    }
};

// Ownership is counted, not just noted: two loads answered with 0x5000 allow two unloads to reach
// the host, and the third is reported as unknown without a host call.
TEST_F(Objects, ALoadIsTheCallersAndAHandleReturnedTwiceStandsTwice) {
    EXPECT_EQ(LoadAs(kChecked, 0x5000, "dir/x.obj"), Handle(0x5000));
    EXPECT_EQ(LoadAs(kChecked, 0x5000), Handle(0x5000));
    EXPECT_EQ(env_.host.CallsTo(kSlotLoadObject).front().args, "\"dir/x.obj\"");

    UnloadAs(kChecked, Handle(0x5000));
    EXPECT_EQ(UnloadArgs(), std::vector<std::string>{Text(Handle(0x5000))});
    UnloadAs(kChecked, Handle(0x5000));
    EXPECT_EQ(UnloadArgs().size(), 2u);
    EXPECT_TRUE(Errors().empty());

    UnloadAs(kChecked, Handle(0x5000));  // both occurrences are gone
    EXPECT_EQ(Errors(), LineList{kUnknown});
    EXPECT_EQ(UnloadArgs().size(), 2u) << "the host is not asked";
}

// Null is never entered as an owned object, so unloading it is an error like any unknown handle,
// and shutdown finds nothing to release.
TEST_F(Objects, ALoadTheHostRefusesGivesNullAndRecordsNothing) {
    EXPECT_EQ(LoadAs(kChecked, 0), nullptr);
    UnloadAs(kChecked, nullptr);
    EXPECT_EQ(Errors(), LineList{kUnknown});
    env_.host.Shutdown();
    EXPECT_TRUE(UnloadArgs().empty());
}

TEST_F(Objects, APluginMayNotUnloadAnotherPluginsObject) {
    LoadAs(kPlain, 0x5000);
    UnloadAs(kChecked, Handle(0x5000));
    EXPECT_EQ(Errors(), LineList{kUnknown});
    EXPECT_TRUE(UnloadArgs().empty());
    // The refused attempt must leave the owner's record intact: the loading plugin can still
    // unload the object, and that is the one call the host sees.
    UnloadAs(kPlain, Handle(0x5000));
    EXPECT_EQ(UnloadArgs().size(), 1u);
}

TEST_F(Objects, UnloadingAPluginUnloadsWhatItStillOwnsOncePerOccurrenceInLoadOrder) {
    LoadAs(kPlain, 0x5010);
    LoadAs(kPlain, 0x5020);
    LoadAs(kPlain, 0x5010);
    LoadAs(kChecked, 0x5030);
    LoadAs(kPlain, 0x5040);
    UnloadAs(kPlain, Handle(0x5040));
    // Drops the explicit unload of 0x5040, so the list checked below holds only what shutdown
    // releases: 0x5010, 0x5020 and 0x5010 again for the first plugin, then 0x5030 for the second.
    env_.host.ClearCalls();

    TVEKDisablePlugin(kPlain);
    EXPECT_TRUE(UnloadArgs().empty()) << "disabling leaves objects alone";
    env_.host.Shutdown();
    EXPECT_EQ(UnloadArgs(), (std::vector<std::string>{Text(Handle(0x5010)), Text(Handle(0x5020)),
                                                      Text(Handle(0x5010)),
                                                      Text(Handle(0x5030))}));
}

// ---- Drawing ----------------------------------------------------------------------

TVEKDrawInfo_t At(float x, int size = sizeof(TVEKDrawInfo_t)) {
    // The size goes into the record's first field and can be set wrong on purpose. The other
    // values all differ from one another, so a swapped pair shows in the host's arguments.
    return TVEKDrawInfo_t{size, x, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
}

TEST_F(Objects, DrawingHandsTheHostTheFourthAndFifthValuesSwapped) {
    TVEKObjectRef object = LoadAs(kChecked, 0x5000);
    TVEKDrawInfo_t locations[] = {At(1.0f), At(10.0f)};
    ASSERT_TRUE(RunAs(kChecked, [&] { TVEKDrawObjects(object, 2, locations, 7, 8); }).ran);
    const std::string h = Text(object);
    // Each record makes its own host call, with the two flags ahead of the position. The first
    // record's 1, 2, 3, 4, 5, 6 arrives as 1, 2, 3, 5, 4, 6.
    EXPECT_EQ(env_.host.CallsTo(kSlotDrawObjects),
              (std::vector<SlotCall>{{kSlotDrawObjects, h + ", 7, 8, 1, 2, 3, 5, 4, 6"},
                                     {kSlotDrawObjects, h + ", 7, 8, 10, 2, 3, 5, 4, 6"}}));
    EXPECT_TRUE(Errors().empty());
}

struct DrawCase {
    const char* name;
    int plugin;
    bool owned;
    std::vector<int> sizes;  // one record per size
    // Passed to the call as it is, independently of how many records exist, so a case can ask for
    // zero or a negative number.
    int count;
    bool nullRecords;
    // Host calls expected, one for each record drawn.
    size_t draws;
    LineList errors;
};

// gtest would otherwise print the struct's bytes, padding included.
void PrintTo(const DrawCase& c, std::ostream* out) { *out << c.name; }

class DrawChecks : public Objects, public testing::WithParamInterface<DrawCase> {};

// The cases also fix how the checks combine: a count of zero still reports an object that is not
// owned, while a negative count or null records draw nothing and report nothing.
TEST_P(DrawChecks, AreMadeOnlyForAPluginWithAnErrorCallback) {
    const DrawCase& c = GetParam();
    // The object is the drawing plugin's own, or the other plugin's.
    const int loader = c.owned ? c.plugin : (c.plugin == kPlain ? kChecked : kPlain);
    TVEKObjectRef object = LoadAs(loader, 0x5000);
    std::vector<TVEKDrawInfo_t> records;
    for (int size : c.sizes) records.push_back(At(1.0f, size));
    TVEKDrawInfo_t* locations = c.nullRecords ? nullptr : records.data();
    env_.host.ClearCalls();

    ASSERT_TRUE(RunAs(c.plugin, [&] { TVEKDrawObjects(object, c.count, locations, 0, 1); }).ran);
    EXPECT_EQ(env_.host.CallsTo(kSlotDrawObjects).size(), c.draws);
    EXPECT_EQ(Errors(), c.errors);
}

// 28 bytes is the right size: an int followed by six floats.
const std::vector<int> kTwoGood = {28, 28};
// The bad record comes last on purpose. Expecting no draws at all, rather than two, shows that
// every size is checked before the first record is drawn.
const std::vector<int> kLastShort = {28, 28, 24};

INSTANTIATE_TEST_SUITE_P(
    Objects, DrawChecks,
    testing::Values(
        DrawCase{"OwnedChecked", kChecked, true, kTwoGood, 2, false, 2, {}},
        DrawCase{"NotOwnedChecked", kChecked, false, kTwoGood, 2, false, 0, {kNotOwned}},
        DrawCase{"NotOwnedUnchecked", kPlain, false, kTwoGood, 2, false, 2, {}},
        DrawCase{"LastSizeWrongChecked", kChecked, true, kLastShort, 3, false, 0, {kBadSize}},
        DrawCase{"LastSizeWrongUnchecked", kPlain, false, kLastShort, 3, false, 3, {}},
        DrawCase{"CountZeroOwnedChecked", kChecked, true, kTwoGood, 0, false, 0, {}},
        DrawCase{"CountZeroNotOwnedChecked", kChecked, false, kTwoGood, 0, false, 0, {kNotOwned}},
        DrawCase{"NegativeCountUnchecked", kPlain, true, kTwoGood, -3, false, 0, {}},
        DrawCase{"NullRecordsChecked", kChecked, true, {}, 2, true, 0, {}},
        DrawCase{"NullRecordsUnchecked", kPlain, true, {}, 2, true, 0, {}}),
    [](const testing::TestParamInfo<DrawCase>& info) { return info.param.name; });

// ---- Background loads --------------------------------------------------------------

// What the plugin's completion callback tries with the object it receives.
struct Seen {
    TVEKObjectRef object = nullptr;
    // Tells a callback that received null from one that never ran, as object is null in both
    // cases.
    int calls = 0;
};

// Draws first and unloads second, which sets the order of the two expected errors. The refcon is a
// Seen on the test's stack, so the load must complete before that test returns.
void TryToUseAtOnce(TVEKObjectRef object, void* refcon) {
    auto& seen = *static_cast<Seen*>(refcon);
    seen.object = object;
    ++seen.calls;
    TVEKDrawInfo_t at = At(1.0f);
    TVEKDrawObjects(object, 1, &at, 0, 0);
    TVEKUnloadObject(object);
}

void Remember(TVEKObjectRef object, void* refcon) {
    auto& seen = *static_cast<Seen*>(refcon);
    seen.object = object;
    ++seen.calls;
}

TEST_F(Objects, ABackgroundLoadBecomesThePluginsOnlyAfterItsCallback) {
    Seen seen;
    ASSERT_TRUE(RunAs(kChecked, [&] { TVEKLoadObjectAsync("dir/y.obj", TryToUseAtOnce, &seen); }).ran);
    ASSERT_EQ(env_.host.CallsTo(kSlotLoadObjectAsync).size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check;
    // the arguments after the path are not compared.
    EXPECT_EQ(env_.host.CallsTo(kSlotLoadObjectAsync)[0].args.rfind("\"dir/y.obj\", ", 0), 0u);
    env_.host.CompleteAsyncLoads();
    ASSERT_EQ(seen.calls, 1);
    ASSERT_NE(seen.object, nullptr);
    EXPECT_EQ(Errors(), (LineList{kNotOwned, kUnknown}));
    EXPECT_TRUE(UnloadArgs().empty()) << "the unload inside the callback is refused";
    EXPECT_TRUE(env_.host.CallsTo(kSlotDrawObjects).empty());

    // The same two calls that failed inside the callback now reach the host, and the error count
    // stays at the two from before.
    TVEKDrawInfo_t at = At(1.0f);
    ASSERT_TRUE(RunAs(kChecked, [&] { TVEKDrawObjects(seen.object, 1, &at, 0, 0); }).ran);
    EXPECT_EQ(env_.host.CallsTo(kSlotDrawObjects).size(), 1u);
    UnloadAs(kChecked, seen.object);
    EXPECT_EQ(UnloadArgs(), std::vector<std::string>{Text(seen.object)});
    EXPECT_EQ(Errors().size(), 2u);
}

TEST_F(Objects, AFailedBackgroundLoadCallsBackWithNullAndRecordsNothing) {
    Seen seen;
    ASSERT_TRUE(RunAs(kChecked, [&] { TVEKLoadObjectAsync("y.obj", Remember, &seen); }).ran);
    // Passing true makes the pending load fail. The callback still runs once, and the shutdown
    // below shows that the null was not recorded as owned.
    env_.host.CompleteAsyncLoads(true);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.object, nullptr);
    env_.host.Shutdown();
    EXPECT_TRUE(UnloadArgs().empty());
}

// A host need not take a null object: a failed load of a plugin that has
// gone is released without one.
TEST_F(Objects, AFailedBackgroundLoadOfAGonePluginUnloadsNothing) {
    Seen seen;
    ASSERT_TRUE(RunAs(kChecked, [&] { TVEKLoadObjectAsync("y.obj", Remember, &seen); }).ran);
    // Shutdown comes before completion here, so the load finishes for a plugin that is gone and
    // its callback must not run.
    env_.host.Shutdown();
    env_.host.CompleteAsyncLoads(true);
    EXPECT_EQ(seen.calls, 0);
    EXPECT_TRUE(UnloadArgs().empty());
}

TEST_F(Objects, ABackgroundLoadWithoutACallbackStillGivesThePluginTheObject) {
    ASSERT_TRUE(RunAs(kPlain, [] { TVEKLoadObjectAsync("y.obj", nullptr, nullptr); }).ran);
    env_.host.CompleteAsyncLoads();
    // Completion alone must not release the object; the single unload comes only from the shutdown
    // that follows.
    EXPECT_TRUE(UnloadArgs().empty());
    env_.host.Shutdown();
    EXPECT_EQ(UnloadArgs().size(), 1u) << "owned, so unloaded with the plugin";
}

// tvek-host's simulator finishes background loads some frames after asking.
TEST_F(Objects, TheStandInCanCompleteLoadsAFewFramesLater) {
    Seen seen;
    // With a delay of two frames, the first frame leaves the callback uncalled and the second runs
    // it, with no explicit call to complete the loads.
    env_.host.CompleteAsyncLoadsAfter(2);
    ASSERT_TRUE(RunAs(kPlain, [&] { TVEKLoadObjectAsync("y.obj", Remember, &seen); }).ran);
    env_.host.RunFrames(1, 0.05f);
    EXPECT_EQ(seen.calls, 0);
    env_.host.RunFrames(1, 0.05f);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(env_.host.PendingAsyncLoads(), 0);
}

}  // namespace
