// The other aircraft: one owner at a time, the plugins waiting for them, the
// models and the limit the owner asks for, and what the host learns from its
// two questions; beside them the user's aircraft and the queries that every
// plugin may make.

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlanes.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace tvek_test;
using tvek_host::SlotCall;
using tvek_host::StandInHost;
using Texts = std::vector<std::string>;
using Ids = std::vector<int>;
using Calls = std::vector<SlotCall>;

// The count the tests give when the host asks how many planes it handles. With 20, planes 1 to 19
// have a piloting switch, and plane 0 is the user's.
constexpr int kHostPlanes = StandInHost::kPlaneCount;
constexpr int kSlotDraw = TVEK_STANDIN_SLOT(drawAircraft);
constexpr int kSlotLoadModel = TVEK_STANDIN_SLOT(setAircraftModel);
constexpr int kSlotModelOf = TVEK_STANDIN_SLOT(getNthAircraftModel);
constexpr int kSlotCount = TVEK_STANDIN_SLOT(countAircraft);
constexpr int kSlotReinit = TVEK_STANDIN_SLOT(reinitUsersPlane);
// Event numbers for TVEKEventHook(): after the first the aircraft plugin is counted and enabled,
// after the second it is gone.
constexpr int kAircraftLoaded = 3;
constexpr int kAircraftUnloaded = 8;

// Each path has its own folder and file name, so an answer meant for another plane cannot pass as
// the right one.
const char kModelOne[] = "/sim/Aircraft/One/one.acf";
const char kModelTwo[] = "/sim/Aircraft/Two/two.acf";
const char kModelThree[] = "/sim/Aircraft/Three/three.acf";

std::string AiLocName(int plane) {
    return "sim/private/net_disables/ai_loc[" + std::to_string(plane) + "]";
}

// Every plane's piloting switched back on, as a release writes it.
Texts PilotingBackOn(int planes) {
    // Starts at 1 because the user's plane has no switch: for 20 planes the result has 19 lines,
    // for planes 1 to 19 in rising order. The comparisons therefore check the order as well as the
    // set.
    Texts writes;
    for (int plane = 1; plane < planes; ++plane) writes.push_back(AiLocName(plane) + " = 0");
    return writes;
}

// A waiting plugin's callback, living in the test binary; the refcon is the
// Waiter itself.
struct Waiter {
    Ids calls;  // TVEKGetMyID() in each call
    // Optional; left empty, the waiter just records that it was told. Tests use it to act as the
    // plugin from inside the callback.
    std::function<void()> during;
    static void Callback(void* refcon) {
        auto* self = static_cast<Waiter*>(refcon);
        // Recorded before `during` runs, so code in `during` that looks at calls.size() already
        // counts the present call.
        self->calls.push_back(TVEKGetMyID());
        if (self->during) self->during();
    }
};

// What the host's model question leaves in a path buffer; "untouched" when
// the library wrote nothing. The name buffer is never written.
std::string ModelAnswer(int plane) {
    char name[512] = "name";
    // A marker instead of an empty buffer, so that "nothing written" can be told from "an empty
    // text written".
    char path[512] = "untouched";
    TVEKUpdatePlaneNameAndPath(plane, name, path);
    EXPECT_STREQ(name, "name") << "plane " << plane;
    return path;
}

// Starts at -99 because -1 is a real answer, meaning that nobody owns the aircraft. An output the
// library failed to fill would stay visible.
struct Counted {
    int total = -99, active = -99, controller = -99;
};
Counted CountAircraft() {
    Counted c;
    TVEKCountAircraft(&c.total, &c.active, &c.controller);
    return c;
}

// Three enabled fixture plugins, a.tvk (1), b.tvk (2), c.tvk (3, with an
// error callback), and a host that publishes its piloting switches.
class Planes : public LibraryTest {
protected:
    // The order of the AddPlugin calls matters: the tests address the plugins by the ids 1, 2 and
    // 3. The datarefs must be published too, or there would be no piloting switches whose writes
    // could be checked.
    void Install() override {
        env_.AddPlugin("plain", "a.tvk");
        env_.AddPlugin("plain", "b.tvk");
        env_.AddPlugin("errcb", "c.tvk");  // reports misuse to its log lines
        env_.host.PublishHostDataRefs();
    }
    // Runs code with the given plugin current, which is how the library knows who is asking. A
    // failed ASSERT leaves just this function, not the calling test, so helpers that return a
    // value need a default that shows the failure.
    static void As(int plugin, const std::function<void()>& code) {
        ASSERT_TRUE(RunAs(plugin, code).ran) << "plugin " << plugin;
    }
    // Returns the library's answer: 1 when the plugin owns the aircraft afterwards, 0 when another
    // plugin does. The models array ends with a null pointer and is indexed by plane, entry 0
    // standing for the user's aircraft. Without a waiter a null callback is passed, and a refused
    // request is then not queued.
    static int Acquire(int plugin, const char** models = nullptr, Waiter* waiter = nullptr) {
        // Neither of the library's answers, so code that did not run cannot look like a refusal.
        int result = -1;
        As(plugin, [&] {
            result = TVEKAcquirePlanes(models, waiter ? &Waiter::Callback : nullptr, waiter);
        });
        return result;
    }
    static void Release(int plugin) {
        As(plugin, [] { TVEKReleasePlanes(); });
    }
    // The host's count question, as each frame asks it.
    static int HostAsksCount(int count = kHostPlanes, int flag = 0) {
        // Called directly and not through As(), since the host asks this, not a plugin. The call
        // also has a lasting effect: the library learns how many planes exist, which decides what
        // a release switches back and which models are loaded at once. Tests that depend on either
        // ask first.
        return TVEKGetNumberPlanesToHandle(count, flag);
    }
    // `mark` is the size of DataRefWrites() taken earlier, so the result holds the writes made
    // after that moment, in order.
    Texts DataRefWritesSince(size_t mark) const {
        const Texts& all = env_.host.DataRefWrites();
        return Texts(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
    }

    // Shutting down releases the aircraft and may still tell them.
    Waiter a, b, c;
};

// ---- Acquiring, waiting, releasing --------------------------------------------------------

TEST_F(Planes, ReleaseSwitchesPilotingBackOnThenTellsTheWaiterWhichMayAcquire) {
    // Without this question the library would not know the number of planes, and the release below
    // would write no switches.
    HostAsksCount();
    EXPECT_EQ(Acquire(1), 1);
    int acquiredInside = -1;
    size_t writesWhenTold = 0;
    // Runs during the release. It notes how many writes existed when the plugin was told, then
    // tries to acquire, which succeeds only if the old owner has already been cleared.
    b.during = [&] {
        writesWhenTold = env_.host.DataRefWrites().size();
        acquiredInside = TVEKAcquirePlanes(nullptr, nullptr, nullptr);
    };
    EXPECT_EQ(Acquire(2, nullptr, &b), 0) << "owned: queued";
    EXPECT_EQ(Acquire(3), 0) << "owned, no callback: not queued";
    EXPECT_EQ(CountAircraft().controller, 1);
    // Plugin 3 does not own the aircraft but may still switch piloting off. The release by plugin
    // 1 must undo this as well.
    As(3, [] { TVEKDisableAIForPlane(4); });
    EXPECT_EQ(env_.host.AiLoc(4), 1);

    // Taken after plugin 3's write to plane 4, so what follows belongs to the release alone.
    const size_t mark = env_.host.DataRefWrites().size();
    As(1, [] {
        TVEKReleasePlanes();
        EXPECT_EQ(TVEKGetMyID(), 1) << "the releasing plugin is current again";
    });
    // All 19 switches are written, not just the one for plane 4: the release does not depend on
    // which planes were switched off.
    EXPECT_EQ(DataRefWritesSince(mark), PilotingBackOn(kHostPlanes)) << "1 to 19, in order";
    EXPECT_EQ(b.calls, Ids{2}) << "told once, with itself current";
    // 20 - 1 = 19 writes had been added when the callback ran, so a waiter that acquires at once
    // and switches piloting off does not have its work undone by the release.
    EXPECT_EQ(writesWhenTold, mark + kHostPlanes - 1) << "after the switches";
    EXPECT_EQ(acquiredInside, 1);
    EXPECT_EQ(CountAircraft().controller, 2);
    EXPECT_TRUE(c.calls.empty());
}

// The queue before the first release is b, c, b. b is told and does nothing, c is told and
// acquires, and b is told a second time although the aircraft are taken again. What b asks for in
// that second call belongs to the next release.
TEST_F(Planes, WaitersAreToldInQueueOrderAndLaterAskersWaitAnew) {
    EXPECT_EQ(Acquire(1), 1);
    c.during = [] { EXPECT_EQ(TVEKAcquirePlanes(nullptr, nullptr, nullptr), 1); };
    // b's second request finds c owning the aircraft and waits again.
    b.during = [this] {
        // Limited to the second call. In the first the aircraft are still free, so asking there
        // would make b the owner before c's turn.
        if (b.calls.size() == 2) EXPECT_EQ(TVEKAcquirePlanes(nullptr, &Waiter::Callback, &b), 0);
    };
    EXPECT_EQ(Acquire(2, nullptr, &b), 0);
    EXPECT_EQ(Acquire(3, nullptr, &c), 0);
    EXPECT_EQ(Acquire(2, nullptr, &b), 0) << "asking twice waits twice";

    Release(1);
    // Two calls, not three: the request b made inside its callback was not served in the same
    // round.
    EXPECT_EQ(b.calls, (Ids{2, 2}));
    EXPECT_EQ(c.calls, Ids{3});
    EXPECT_EQ(CountAircraft().controller, 3) << "the first to acquire";

    // The queue now holds just b's new request. c was served in the first round and has no request
    // left.
    Release(3);
    EXPECT_EQ(b.calls, (Ids{2, 2, 2})) << "queued again inside its callback";
    EXPECT_EQ(c.calls, Ids{3});
}

// A release empties the queue, including the requests of plugins that are disabled at that moment.
// Such a request is neither called nor kept for later.
TEST_F(Planes, AWaiterDisabledAtTheReleaseIsDroppedUntold) {
    EXPECT_EQ(Acquire(1), 1);
    EXPECT_EQ(Acquire(2, nullptr, &b), 0);
    TVEKDisablePlugin(2);
    Release(1);
    EXPECT_TRUE(b.calls.empty());

    // A second round with plugin 2 enabled again. Had its request merely been skipped, this
    // release would reach it.
    ASSERT_EQ(TVEKEnablePlugin(2), 1);
    EXPECT_EQ(Acquire(1), 1);
    Release(1);
    EXPECT_TRUE(b.calls.empty()) << "the request went with the release";
}

// The second request returns 1 because the plugin already owns the aircraft, but its list is
// ignored: plane 1 keeps the first model, and plane 2, which just the second list names, still has
// none.
TEST_F(Planes, AnOwnerAskingAgainKeepsItsModels) {
    const char* first[] = {"user", kModelOne, nullptr};
    const char* second[] = {"user", kModelTwo, kModelThree, nullptr};
    EXPECT_EQ(Acquire(1, first), 1);
    EXPECT_EQ(Acquire(1, second, &a), 1);
    EXPECT_EQ(ModelAnswer(1), kModelOne);
    EXPECT_EQ(ModelAnswer(2), "untouched");
    Release(1);
    EXPECT_TRUE(a.calls.empty()) << "an owner is never queued";
}

TEST_F(Planes, OnlyTheOwnerSetsModelsLimitDrawsReinitsOrReleases) {
    HostAsksCount();
    EXPECT_EQ(Acquire(1), 1);
    // Drops the calls recorded so far, so that the check for empty slots below covers plugin 2's
    // attempts alone.
    env_.host.ClearCalls();
    As(2, [] {
        TVEKSetActiveAircraftCount(3);
        TVEKSetAircraftModel(2, kModelTwo);
        TVEKDrawAircraft(2, 1, 2, 3, 4, 5, 6, 1, nullptr);
        TVEKReinitUsersPlane();
        TVEKReleasePlanes();
    });
    for (int slot : {kSlotLoadModel, kSlotDraw, kSlotReinit})
        EXPECT_TRUE(env_.host.CallsTo(slot).empty()) << "slot " << slot;
    // Had the limit of 3 been accepted from plugin 2, the answer here would be 3.
    EXPECT_EQ(HostAsksCount(), kHostPlanes);
    EXPECT_EQ(ModelAnswer(2), "untouched");
    EXPECT_EQ(CountAircraft().controller, 1);

    // Free aircraft have no owner to act for.
    Release(1);
    // Plugin 1 was the owner a moment ago; its rights ended with the release, so neither the limit
    // nor the model may be stored.
    As(1, [] {
        TVEKSetActiveAircraftCount(3);
        TVEKSetAircraftModel(2, kModelTwo);
    });
    EXPECT_EQ(HostAsksCount(), kHostPlanes);
    EXPECT_EQ(ModelAnswer(2), "untouched");
}

// The number of planes comes from the host's count question. Until that has been asked there is no
// range to write, even though the switches are published.
TEST_F(Planes, AReleaseBeforeTheHostHasAskedSwitchesNothing) {
    EXPECT_EQ(Acquire(1), 1);
    const size_t mark = env_.host.DataRefWrites().size();
    Release(1);
    EXPECT_TRUE(DataRefWritesSince(mark).empty());
}

// ---- The host's count question ----------------------------------------------------------

struct CountCase {
    const char* name;
    bool owned;
    int limit;  // -1: the owner set none
    // Non-zero makes the library return the host's count uncut, whatever limit the owner has set.
    int flag;
    int expected;
};

// GoogleTest finds this through the type's namespace and prints the case's name in place of its
// raw bytes, so it has to stay beside CountCase.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class PlaneCount : public Planes, public testing::WithParamInterface<CountCase> {};

// The answer is the smaller of the host's count and the limit: 20 and 5 give 5, 20 and 30 give 20.
// With the flag set the host gets 20 despite a limit of 5, but TVEKCountAircraft still reports 5
// active, since the flag belongs to that one question.
TEST_P(PlaneCount, TheOwnersLimitCutsTheHostsCount) {
    const CountCase c = GetParam();
    if (c.owned) {
        EXPECT_EQ(Acquire(1), 1);
        // -1 skips the call altogether instead of passing -1 as a limit, so "no limit set" is what
        // gets tested.
        if (c.limit != -1) As(1, [&] { TVEKSetActiveAircraftCount(c.limit); });
    }
    EXPECT_EQ(HostAsksCount(kHostPlanes, c.flag), c.expected);
    const Counted counted = CountAircraft();
    EXPECT_EQ(counted.total, kHostPlanes) << "slot 30";
    EXPECT_EQ(counted.active, c.owned && c.limit != -1 && c.limit < kHostPlanes ? c.limit
                                                                                 : kHostPlanes);
    EXPECT_EQ(counted.controller, c.owned ? 1 : -1);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaneCount,
    testing::Values(CountCase{"Free", false, -1, 0, kHostPlanes},
                    CountCase{"OwnedWithoutLimit", true, -1, 0, kHostPlanes},
                    CountCase{"LimitBelow", true, 5, 0, 5},
                    CountCase{"LimitBelowFlagged", true, 5, 1, kHostPlanes},
                    CountCase{"LimitAbove", true, 30, 0, kHostPlanes}),
    [](const auto& info) { return std::string(info.param.name); });

// Limit and models belong to one ownership. They vanish when it ends, and the next owner, which
// brings no list here, does not inherit them.
TEST_F(Planes, ReleasingForgetsTheLimitAndTheModels) {
    const char* models[] = {"user", kModelOne, nullptr};
    EXPECT_EQ(Acquire(1, models), 1);
    As(1, [] { TVEKSetActiveAircraftCount(5); });
    Release(1);
    EXPECT_EQ(HostAsksCount(), kHostPlanes);
    EXPECT_EQ(ModelAnswer(1), "untouched");
    EXPECT_EQ(CountAircraft().active, kHostPlanes);
    EXPECT_EQ(Acquire(2), 1);
    EXPECT_EQ(ModelAnswer(1), "untouched") << "a new owner starts empty";
}

TEST_F(Planes, CountAircraftTakesNullOutputs) {
    env_.host.ClearCalls();
    TVEKCountAircraft(nullptr, nullptr, nullptr);
    // The host is still asked once, even though there is no output to receive the answer.
    EXPECT_EQ(env_.host.CallsTo(kSlotCount).size(), 1u);
}

// ---- The host's model question ----------------------------------------------------------

struct ModelCase {
    const char* name;
    int plane;
    const char* expected;
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class PlaneModel : public Planes, public testing::WithParamInterface<ModelCase> {};

// The plane number is the index into the owner's list. Plane 0 is skipped although its entry holds
// a path, the empty entry 2 means no request, and the null pointer ends the list after entry 3, so
// plane 4 has nothing either.
TEST_P(PlaneModel, OnlyARequestedModelReachesThePathBuffer) {
    const ModelCase c = GetParam();
    const char* models[] = {"/sim/Aircraft/User/user.acf", kModelOne, "", kModelThree, nullptr};
    EXPECT_EQ(Acquire(1, models), 1);
    EXPECT_EQ(ModelAnswer(c.plane), c.expected);
}

// The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int, so negating
// it would not give an int constant.
INSTANTIATE_TEST_SUITE_P(
    Entries, PlaneModel,
    testing::Values(ModelCase{"Requested", 1, kModelOne}, ModelCase{"LastRequested", 3, kModelThree},
                    ModelCase{"UsersAircraft", 0, "untouched"},
                    ModelCase{"EmptyEntry", 2, "untouched"},
                    ModelCase{"PastTheList", 4, "untouched"},
                    ModelCase{"Negative", -1, "untouched"},
                    ModelCase{"VeryNegative", -2147483647 - 1, "untouched"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Planes, WithoutAnOwnerTheModelQuestionWritesNothing) {
    EXPECT_EQ(ModelAnswer(1), "untouched");
    TVEKUpdatePlaneNameAndPath(1, nullptr, nullptr);  // null buffers are ignored
}

// The path has 701 characters. The host's buffer takes 512 bytes, so 511 characters and the
// terminator fit, and the guard bytes behind them must keep their '#'.
TEST_F(Planes, TheHostsPathBufferGetsAtMost512Bytes) {
    const std::string longPath = "/" + std::string(700, 'p');
    EXPECT_EQ(Acquire(1), 1);
    As(1, [&] { TVEKSetAircraftModel(2, longPath.c_str()); });
    constexpr int kGuard = 16;
    std::vector<char> path(512 + kGuard, '#');
    char name[8] = "name";
    TVEKUpdatePlaneNameAndPath(2, name, path.data());
    // The string ends at the first null byte, so a match with 511 characters also proves that the
    // cut text is terminated.
    EXPECT_EQ(std::string(path.data()), longPath.substr(0, 511));
    EXPECT_EQ(std::string(path.data() + 512, kGuard), std::string(kGuard, '#'));
    EXPECT_STREQ(name, "name");
}

// ---- Setting a plane's model --------------------------------------------------------------

TEST_F(Planes, AModelForAPlaneTheHostHasIsLoadedAtOnce) {
    EXPECT_EQ(Acquire(1), 1);
    env_.host.ClearCalls();
    // The library does not know yet whether plane 3 exists, so the model is stored but not loaded.
    As(1, [] { TVEKSetAircraftModel(3, kModelThree); });
    EXPECT_TRUE(env_.host.CallsTo(kSlotLoadModel).empty()) << "the host has not said how many";

    // From here on planes 0 to 4 exist. Plane 4 is the last that can be loaded at once, and plane
    // 7 can only be stored.
    HostAsksCount(5);
    As(1, [] {
        TVEKSetAircraftModel(4, kModelTwo);
        TVEKSetAircraftModel(7, kModelOne);
    });
    const std::string path = tvek_host::FormatArg(kModelTwo);
    // For another plane the library passes the full path as both texts. TVEKSetUsersAircraft
    // differs: its second text is the file name alone.
    EXPECT_EQ(env_.host.CallsTo(kSlotLoadModel),
              (Calls{{kSlotLoadModel, "4, " + path + ", " + path}}))
        << "plane 7 is beyond the host's 5";
    EXPECT_EQ(ModelAnswer(3), kModelThree);
    EXPECT_EQ(ModelAnswer(4), kModelTwo);
    EXPECT_EQ(ModelAnswer(7), kModelOne) << "stored for when the host asks";
}

TEST_F(Planes, ANegativePlaneIsRefusedAndAFarOneCostsOneEntry) {
    HostAsksCount();
    // Plugin 3 is the owner here because it has the error callback, through which the refusals
    // become visible in the log.
    EXPECT_EQ(Acquire(3), 1);
    env_.host.ClearCalls();
    const size_t mark = env_.host.Log().size();
    As(3, [] {
        TVEKSetAircraftModel(-1, kModelOne);
        TVEKSetAircraftModel(-2147483647 - 1, kModelOne);
        // A legal index, so it must be stored without an error and without filling the entries
        // below it, which would take some two billion of them.
        TVEKSetAircraftModel(2147483647, kModelTwo);
        TVEKSetAircraftModel(1, nullptr);
    });
    // Three errors for four calls: both negative planes and the null path are reported, the far
    // plane is not.
    EXPECT_EQ(LinesStartingWith(env_.host.Log().substr(mark), "fx c.tvk: error"),
              (Texts{"fx c.tvk: error Negative plane index passed to TVEKSetAircraftModel.",
                     "fx c.tvk: error Negative plane index passed to TVEKSetAircraftModel.",
                     "fx c.tvk: error Null aircraft path passed to TVEKSetAircraftModel."}));
    EXPECT_TRUE(env_.host.CallsTo(kSlotLoadModel).empty());
    EXPECT_EQ(ModelAnswer(-1), "untouched");
    EXPECT_EQ(ModelAnswer(1), "untouched");
    EXPECT_EQ(ModelAnswer(2147483647), kModelTwo);
}

// ---- The library's own loads ------------------------------------------------------------

// The host's two questions, asked from inside slot 28.
struct QuestionsDuringLoad {
    int count = -1;
    std::string model;
};

// While the library itself has the host load a model, the owner's limit and models are set aside:
// the count is 20 instead of 5, and plane 1 gets no path. This holds for the owner's load of plane
// 2 and for the user's aircraft, set by a plugin that owns nothing.
TEST_F(Planes, DuringTheLibrarysOwnLoadTheHostGetsItsOwnAnswers) {
    HostAsksCount();
    const char* models[] = {"user", kModelOne, nullptr};
    EXPECT_EQ(Acquire(1, models), 1);
    As(1, [] { TVEKSetActiveAircraftCount(5); });
    std::vector<QuestionsDuringLoad> asked;
    // Plays a host that asks its two questions from within the load call. The slot check keeps
    // calls to other slots out of the list.
    env_.host.OnCall([&](const SlotCall& call) {
        if (call.slot == kSlotLoadModel) asked.push_back({HostAsksCount(), ModelAnswer(1)});
    });
    As(1, [] { TVEKSetAircraftModel(2, kModelTwo); });
    As(2, [] { TVEKSetUsersAircraft(kModelThree); });
    // The hook refers to the local vector `asked`, so it must be removed before the test ends and
    // the host is called again during shutdown.
    env_.host.OnCall(nullptr);
    // One entry for each of the two loads, so neither was skipped.
    ASSERT_EQ(asked.size(), 2u);
    for (const QuestionsDuringLoad& q : asked) {
        EXPECT_EQ(q.count, kHostPlanes);
        EXPECT_EQ(q.model, "untouched");
    }
    EXPECT_EQ(HostAsksCount(), 5) << "the owner's answers again once the load is done";
    EXPECT_EQ(ModelAnswer(1), kModelOne);
}

struct UsersAircraftCase {
    const char* name;
    const char* path;
    const char* fileName;
};

void PrintTo(const UsersAircraftCase& c, std::ostream* os) { *os << c.name; }

class UsersAircraft : public Planes, public testing::WithParamInterface<UsersAircraftCase> {};

// Needs no ownership, unlike setting the model of another plane. The second text is what follows
// the last separator: the whole path when there is none, and an empty text when the path ends with
// one. An empty path is still passed on.
TEST_P(UsersAircraft, TheHostGetsThePathAndTheTextAfterItsLastSeparator) {
    const UsersAircraftCase c = GetParam();
    env_.host.ClearCalls();
    As(3, [&] { TVEKSetUsersAircraft(c.path); });  // nobody owns the aircraft
    using tvek_host::FormatArg;
    EXPECT_EQ(env_.host.CallsTo(kSlotLoadModel),
              (Calls{{kSlotLoadModel, "0, " + FormatArg(c.path) + ", " + FormatArg(c.fileName)}}));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UsersAircraft,
    testing::Values(UsersAircraftCase{"Folders", "/sim/Aircraft/Two/two.acf", "two.acf"},
                    UsersAircraftCase{"BareName", "two.acf", "two.acf"},
                    UsersAircraftCase{"TrailingSeparator", "/sim/Aircraft/", ""},
                    UsersAircraftCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Planes, ANullUsersAircraftPathReachesNoHost) {
    env_.host.ClearCalls();
    As(1, [] { TVEKSetUsersAircraft(nullptr); });
    EXPECT_TRUE(env_.host.CallsTo(kSlotLoadModel).empty());
}

// ---- Model queries ------------------------------------------------------------------------

TEST_F(Planes, GetNthAircraftModelReportsWhatEachPlaneFlies) {
    env_.host.SetUserAircraft("/sim/Aircraft/User/user.acf", "user.acf");
    // Makes plane 6 a known plane, so that setting its model loads it at once and the host has
    // something to report for it.
    HostAsksCount();
    EXPECT_EQ(Acquire(1), 1);
    As(1, [] { TVEKSetAircraftModel(6, kModelTwo); });
    struct Answer {
        char file[512];
        char path[512];
    } user{}, six{}, seven{};
    As(3, [&] {
        TVEKGetNthAircraftModel(0, user.file, user.path);
        TVEKGetNthAircraftModel(6, six.file, six.path);
        // Plane 7 was given no model, so its texts are empty.
        TVEKGetNthAircraftModel(7, seven.file, seven.path);
        // Null buffers must be accepted here too; the call has nothing to deliver.
        TVEKGetNthAircraftModel(0, nullptr, nullptr);
    });
    EXPECT_STREQ(user.path, "/sim/Aircraft/User/user.acf");
    EXPECT_STREQ(user.file, "user.acf");
    EXPECT_STREQ(six.path, kModelTwo);
    EXPECT_STREQ(seven.path, "");
    EXPECT_STREQ(seven.file, "");
}

// A host that answers slot 29 with texts longer than any plugin buffer.
void LongModel(int, char* path, char* fileName) {
    // Fills 601 bytes in each buffer, terminator included. The library therefore has to pass
    // larger buffers of its own and cut the texts before they reach a plugin's 512 bytes.
    std::memset(path, 'p', 600);
    path[600] = '\0';
    std::memset(fileName, 'f', 600);
    fileName[600] = '\0';
}

TEST_F(Planes, AModelTextLongerThanThePluginsBufferIsCutTo511Bytes) {
    env_.host.Hooks().getNthAircraftModel = &LongModel;
    // Run with the native path feature off and then on, since the limit must hold in both modes.
    for (const int native : {0, 1}) {
        SCOPED_TRACE(native ? "native paths" : "old paths");
        constexpr int kGuard = 16;
        // The 16 bytes behind each 512-byte buffer would reveal a write past its end.
        std::vector<char> file(512 + kGuard, '#'), path(512 + kGuard, '#');
        As(2, [&] {
            TVEKEnableFeature("TVEK_USE_NATIVE_PATHS", native);
            TVEKGetNthAircraftModel(1, file.data(), path.data());
        });
        EXPECT_EQ(std::string(path.data()), std::string(511, 'p'));
        EXPECT_EQ(std::string(file.data()), std::string(511, 'f'));
        EXPECT_EQ(std::string(path.data() + 512, kGuard), std::string(kGuard, '#'));
        EXPECT_EQ(std::string(file.data() + 512, kGuard), std::string(kGuard, '#'));
    }
}

// ---- Drawing, piloting, re-initializing -------------------------------------------------

TEST_F(Planes, TheOwnerDrawsThroughSlot27WithEveryArgumentUnchanged) {
    EXPECT_EQ(Acquire(1), 1);
    env_.host.ClearCalls();
    int state = 0;
    // 1.5 and 359.5 are exact in a float, so the recorded text can be compared literally. The
    // address of `state` shows that the pointer is passed through unchanged.
    As(1, [&] { TVEKDrawAircraft(4, 1.5f, -2, 3, 10, 20, 359.5f, 1, &state); });
    EXPECT_EQ(env_.host.CallsTo(kSlotDraw),
              (Calls{{kSlotDraw, "4, 1.5, -2, 3, 10, 20, 359.5, 1, " +
                                     tvek_host::FormatArg(static_cast<const void*>(&state))}}));
}

// Nobody has acquired the aircraft, and the switch still works. Of the four calls one leaves a
// write: planes 0, 25 and -3 have no switch and are ignored.
TEST_F(Planes, AnyPluginSwitchesOffThePilotingOfAnyPlaneTheHostPublishes) {
    const size_t mark = env_.host.DataRefWrites().size();
    As(2, [] {
        TVEKDisableAIForPlane(5);
        TVEKDisableAIForPlane(0);   // the user's: no switch
        TVEKDisableAIForPlane(25);  // no such plane
        TVEKDisableAIForPlane(-3);
    });
    EXPECT_EQ(DataRefWritesSince(mark), Texts{AiLocName(5) + " = 1"});
    EXPECT_EQ(env_.host.AiLoc(5), 1);
}

struct ReinitCase {
    unsigned size;
    bool called;
};

void PrintTo(const ReinitCase& c, std::ostream* os) { *os << "size " << c.size; }

// Not derived from Planes: the table's size has to be changed before the library is initialized,
// so each test builds its own SimHost.
class ReinitUsersPlane : public testing::TestWithParam<ReinitCase> {};

// The call reaches the host only if the asking plugin owns the aircraft and the host's table is at
// least as large as the library expects. A smaller table does not stop initialization or
// acquiring; just this function is withheld.
TEST_P(ReinitUsersPlane, NeedsTheOwnerAndACompleteTable) {
    const ReinitCase c = GetParam();
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    env.AddPlugin("plain", "b.tvk");
    env.host.Hooks().size = c.size;
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    ASSERT_TRUE(RunAs(1, [] {
                    EXPECT_EQ(TVEKAcquirePlanes(nullptr, nullptr, nullptr), 1);
                }).ran);
    env.host.ClearCalls();
    // Asked by plugin 2 first, so the check below depends on ownership alone, whatever the size.
    ASSERT_TRUE(RunAs(2, [] { TVEKReinitUsersPlane(); }).ran);
    EXPECT_TRUE(env.host.CallsTo(kSlotReinit).empty()) << "not the owner";
    ASSERT_TRUE(RunAs(1, [] { TVEKReinitUsersPlane(); }).ran);
    const Calls expected = c.called ? Calls{{kSlotReinit, "208, 201"}} : Calls{};
    EXPECT_EQ(env.host.CallsTo(kSlotReinit), expected);
}

// The exact size and a larger one are accepted, while a table one byte short already counts as
// incomplete.
INSTANTIATE_TEST_SUITE_P(Sizes, ReinitUsersPlane,
                         testing::Values(ReinitCase{TVEK_HOST_HOOKS_SIZE, true},
                                         ReinitCase{TVEK_HOST_HOOKS_SIZE + 8, true},
                                         ReinitCase{TVEK_HOST_HOOKS_SIZE - 1, false},
                                         ReinitCase{TVEK_HOST_HOOKS_SIZE - 8, false}),
                         [](const auto& info) { return "Size" + std::to_string(info.param.size); });

// ---- Disabling and unloading the owner ----------------------------------------------------

TEST_F(Planes, DisablingTheOwnerReleasesBeforeItsDisableEntryPoint) {
    HostAsksCount();
    EXPECT_EQ(Acquire(1), 1);
    As(1, [] { TVEKSetActiveAircraftCount(5); });
    // Writes into the same host log as the fixture plugin's own lines, which makes the order of
    // the two events comparable.
    b.during = [] { TVEKDebugString("b: told\n"); };
    EXPECT_EQ(Acquire(2, nullptr, &b), 0);
    const size_t logMark = env_.host.Log().size();
    const size_t writeMark = env_.host.DataRefWrites().size();

    TVEKDisablePlugin(1);
    // The waiter is told before the owner's disable entry point runs, and by then the owner
    // already counts as disabled (enabled=0).
    EXPECT_EQ(Lines(env_.host.Log().substr(logMark)),
              (Texts{"b: told", "fx a.tvk: disable id=1 enabled=0"}));
    EXPECT_EQ(b.calls, Ids{2});
    EXPECT_EQ(DataRefWritesSince(writeMark), PilotingBackOn(kHostPlanes));
    // b was told but did not acquire, so the aircraft stay free.
    EXPECT_EQ(CountAircraft().controller, -1);
    EXPECT_EQ(HostAsksCount(), kHostPlanes);
    EXPECT_EQ(TVEKGetMyID(), 0);

    TVEKDisablePlugin(3);
    EXPECT_EQ(b.calls, Ids{2}) << "disabling a plugin that owns nothing releases nothing";
}

// A main plugin (1) and an aircraft plugin (2) that event 3 loads behind it.
class AircraftPlanes : public LibraryTest {
protected:
    // The datarefs are needed for the piloting writes checked after the unload. The aircraft
    // plugin is merely prepared here and gets loaded later, by LoadAircraft().
    void Install() override {
        env_.AddPlugin("plain", "main.tvk");
        env_.AddAircraftPlugin("plain", "Acf");
        env_.SelectUserAircraft();
        env_.host.PublishHostDataRefs();
    }
    void SetUp() override {
        // LoadAircraft() needs a running library, so a fatal failure in the base set-up stops
        // here.
        ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
        LoadAircraft();
    }
    // Also called again after an unload. Its checks then prove that the new plugin got id 2 as
    // before and is enabled.
    void LoadAircraft() {
        TVEKEventHook(kAircraftLoaded, 0, 1.0f);
        ASSERT_EQ(TVEKCountPlugins(), 3);
        ASSERT_EQ(TVEKIsPluginEnabled(kAircraftPlugin), 1);
    }
    static constexpr int kMain = 1;
    static constexpr int kAircraftPlugin = 2;

    Waiter waiter;
};

// The lifecycle always disables before it unloads, so the owner reaches its
// cleanup still owning the aircraft only when it took them while disabled:
// from its own disable entry point (which runs after the disable hooks), or,
// as here, from its own code after disabling itself.
TEST_F(AircraftPlanes, AnOwnerUnloadedWithoutBeingDisabledReleasesAndTheWaitersHear) {
    // Gives the library the number of planes, so that the release during the unload has switches
    // to write.
    TVEKGetNumberPlanesToHandle(kHostPlanes, 0);
    ASSERT_TRUE(RunAs(kAircraftPlugin, [] {
                    // The plugin's code keeps running after it has disabled itself, and acquiring
                    // still succeeds. The release that belongs to disabling is already over, so
                    // the unload has to do it.
                    TVEKDisablePlugin(kAircraftPlugin);
                    EXPECT_EQ(TVEKAcquirePlanes(nullptr, nullptr, nullptr), 1);
                    TVEKSetActiveAircraftCount(4);
                }).ran);
    int acquired = -1;
    // Acquires from inside the callback, which shows that the unloaded owner was cleared before
    // the waiter was told.
    waiter.during = [&] { acquired = TVEKAcquirePlanes(nullptr, nullptr, nullptr); };
    ASSERT_TRUE(RunAs(kMain, [this] {
                    EXPECT_EQ(TVEKAcquirePlanes(nullptr, &Waiter::Callback, &waiter), 0);
                }).ran);
    const size_t mark = env_.host.DataRefWrites().size();

    TVEKEventHook(kAircraftUnloaded, 0, 2.0f);
    EXPECT_EQ(TVEKCountPlugins(), 2) << "the aircraft plugin is gone";
    EXPECT_EQ(waiter.calls, Ids{kMain});
    EXPECT_EQ(acquired, 1);
    const Texts all = env_.host.DataRefWrites();
    EXPECT_EQ(Texts(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()),
              PilotingBackOn(kHostPlanes));
    int controller = -99;
    TVEKCountAircraft(nullptr, nullptr, &controller);
    EXPECT_EQ(controller, kMain);
    EXPECT_EQ(TVEKGetNumberPlanesToHandle(kHostPlanes, 0), kHostPlanes) << "the limit went too";
}

// Ids are used again. A request kept under its id alone would pass to the new plugin 2, and the
// release would call a function of a library that has been unloaded.
TEST_F(AircraftPlanes, AnUnloadedPluginsRequestDoesNotPassToTheNextPluginWithItsId) {
    ASSERT_TRUE(RunAs(kMain, [] {
                    EXPECT_EQ(TVEKAcquirePlanes(nullptr, nullptr, nullptr), 1);
                }).ran);
    Waiter gone;
    ASSERT_TRUE(RunAs(kAircraftPlugin, [&gone] {
                    EXPECT_EQ(TVEKAcquirePlanes(nullptr, &Waiter::Callback, &gone), 0);
                }).ran);
    TVEKEventHook(kAircraftUnloaded, 0, 2.0f);
    LoadAircraft();  // the same id, enabled, another library
    // The replacement is enabled under id 2 by now, so a request left in the queue would be called
    // here.
    ASSERT_TRUE(RunAs(kMain, [] { TVEKReleasePlanes(); }).ran);
    EXPECT_TRUE(gone.calls.empty());
}

// ---- What a simulator asks each frame -------------------------------------------------------

TEST_F(Planes, EachFrameTheStandInLoadsTheRequestedModelsOfTheHandledPlanes) {
    // Plane 3 has an empty entry and plane 4 a real model, so the test can tell "no model
    // requested" from "outside the limit".
    const char* models[] = {"user", kModelOne, kModelTwo, "", kModelThree, kModelOne, nullptr};
    EXPECT_EQ(env_.host.AskAboutPlanes(), kHostPlanes);
    EXPECT_EQ(Acquire(1, models), 1);
    // A limit of 4 covers planes 0 to 3, the user's included.
    As(1, [] { TVEKSetActiveAircraftCount(4); });
    EXPECT_EQ(env_.host.AskAboutPlanes(), 4);
    EXPECT_EQ(env_.host.PlaneModel(1), kModelOne);
    EXPECT_EQ(env_.host.PlaneModel(2), kModelTwo);
    EXPECT_EQ(env_.host.PlaneModel(3), "");
    EXPECT_EQ(env_.host.PlaneModel(4), "") << "beyond the limit: not asked about";

    char file[512], path[512];
    // Asked by plugin 3, which does not own the aircraft: the query is open to it, and it sees
    // what the owner's list brought about.
    As(3, [&] { TVEKGetNthAircraftModel(2, file, path); });
    EXPECT_STREQ(path, kModelTwo);
    EXPECT_STREQ(file, "two.acf");
}

}  // namespace
