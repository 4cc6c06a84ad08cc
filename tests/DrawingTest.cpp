// Draw callbacks and the host's drawing hooks: which callbacks each
// drawing-hook kind runs and what it answers, the order and the combined
// result, disabled plugins and reflection passes, and callbacks that change
// the list while it is being walked.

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

constexpr int kBefore = 1;
constexpr int kAfter = 0;

// Every phase that some kind draws.
constexpr int kPhases[] = {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 100, 101, 102};

// One row of the expected table. A kind without a "before" side has no answers to combine, so its
// row sets always too. Kinds 12 and 18 run "before" callbacks and answer 1 all the same.
struct KindCase {
    int kind;
    int phase;
    bool before;  // runs the phase's "before" callbacks
    bool after;   // runs its "after" callbacks
    bool always;  // answers 1 whatever the "before" callbacks said
};

// A phase can't be computed from its kind: 18 draws phase 55 while 19 and 20 draw 50, and 21 draws
// 101 while 23 draws 100. Kinds 1, 12, 13 and 18 cover both sides of a phase in one call.
constexpr KindCase kKinds[] = {
    {1, 0, true, true, false},     {2, 5, true, false, false},    {3, 5, false, true, true},
    {4, 10, true, false, false},   {5, 10, false, true, true},    {6, 15, true, false, false},
    {7, 15, false, true, true},    {8, 20, true, false, false},   {9, 20, false, true, true},
    {10, 25, true, false, false},  {11, 25, false, true, true},   {12, 30, true, true, true},
    {13, 35, true, true, false},   {14, 40, true, false, false},  {15, 40, false, true, true},
    {16, 45, true, false, false},  {17, 45, false, true, true},   {18, 55, true, true, true},
    {19, 50, true, false, false},  {20, 50, false, true, true},   {21, 101, true, false, false},
    {22, 101, false, true, true},  {23, 100, true, false, false}, {24, 100, false, true, true},
    {25, 102, true, false, false}, {26, 102, false, true, true},
};

// Two fixture plugins, a.tvk (1) and b.tvk (2), with the lists' consistency
// checks on throughout.
class DrawingTest : public LibraryTest {
protected:
    // Registers as plugin (0: the host itself).
    int Register(int plugin, DrawProbe& probe, int phase, int wantsBefore) {
        // Neither 0 (duplicate) nor 1 (registered), so a registration that never ran can't pass
        // for an answer of the call.
        int result = -1;
        auto reg = [&] {
            result = TVEKRegisterDrawCallback(ProbeDraw, phase, wantsBefore, &probe);
        };
        // The owner of a record is whoever is current during the call. The host is current
        // already; a plugin has to be entered through RunAs.
        if (plugin == 0)
            reg();
        else
            EXPECT_TRUE(RunAs(plugin, reg).ran);
        return result;
    }

    // The draw list keeps a pointer to each probe as its refcon, and tests hold references while
    // they add more. A deque's emplace_back leaves existing elements in place, where a growing
    // vector would move them.
    std::deque<DrawProbe> probes_;  // stable addresses
    DrawProbe& Probe(const std::string& name, int result = 1) {
        return probes_.emplace_back(DrawProbe{name, result, {}});
    }
};

TEST_F(DrawingTest, EachKindRunsItsSidesOfItsPhaseAndAnswersByTheTable) {
    // A "before" callback that says "skip" and an "after" one, on every phase.
    for (int phase : kPhases) {
        Register(1, Probe("b", 0), phase, kBefore);
        Register(1, Probe("a"), phase, kAfter);
    }
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE("kind " + std::to_string(k.kind));
        // Both sides of every phase are filled by now, so each kind in the table has at least one
        // callback to run.
        EXPECT_EQ(TVEKNeedsDrawingHook(k.kind, 0), 1);
        // Made anew for each kind, so that the lines compared below come from this one call.
        Journal journal(env_);
        const int result = TVEKDoDrawingHook(k.kind, 0, nullptr);
        LineList expected;
        const std::string phase = std::to_string(k.phase);
        // Pushed first because a kind with both sides runs "before" ahead of "after": kind 1 gives
        // "b 0 before", then "a 0 after".
        if (k.before) expected.push_back("b " + phase + " before");
        if (k.after) expected.push_back("a " + phase + " after");
        EXPECT_EQ(journal.Lines(), expected);
        // The "before" probe answers 0, so kind 2 gives 0. Kind 3 runs only the "after" side and
        // gives 1, and kind 12 gives 1 in spite of the 0 because its row sets always.
        EXPECT_EQ(result, k.always || !k.before ? 1 : 0);
    }
}

TEST_F(DrawingTest, UnknownKindsRunNothing) {
    for (int phase : kPhases) {
        // Both probes answer 0, so the 1 expected below can only come about if neither was asked.
        Register(1, Probe("b", 0), phase, kBefore);
        Register(1, Probe("a", 0), phase, kAfter);
    }
    Journal journal(env_);
    // 0 and 27 lie just outside the table's range of 1 to 26; the others lie far from it on both
    // sides.
    for (int kind : {0, -1, -20, 27, 1000}) {
        EXPECT_EQ(TVEKNeedsDrawingHook(kind, 0), 0) << kind;
        EXPECT_EQ(TVEKDoDrawingHook(kind, 0, nullptr), 1) << kind;
    }
    EXPECT_EQ(journal.Lines(), LineList{});
}

// Needs answers for exactly the callbacks that Do would run.
TEST_F(DrawingTest, NeedsCountsTheSidesTheKindRuns) {
    // One probe serves every round, since Needs only looks for a matching record and the test
    // never draws.
    DrawProbe& probe = Probe("p");
    for (int phase : kPhases)
        for (int side : {kAfter, kBefore, 2}) {
            ASSERT_EQ(Register(1, probe, phase, side), 1);
            for (const KindCase& k : kKinds) {
                // Kind 1 (phase 0, both sides) is expected to count sides 0 and 1. Side 2 makes
                // this false for every kind, although its registration succeeds.
                const bool runs = k.phase == phase &&
                                  ((k.before && side == kBefore) || (k.after && side == kAfter));
                EXPECT_EQ(TVEKNeedsDrawingHook(k.kind, 0), runs ? 1 : 0)
                    << "kind " << k.kind << " phase " << phase << " side " << side;
            }
            // Takes the record out before the next round. Left in, it would make its own kinds
            // answer 1 while another phase or side is being tested.
            ASSERT_EQ(TVEKUnregisterDrawCallback(ProbeDraw, phase, side, &probe), 1);
        }
}

TEST_F(DrawingTest, NewestRunsFirstAndOnlyTheLowestBitsSurviveTheAnd) {
    struct Case {
        int older, newer, expected;
    };
    // The answer is the bitwise AND of the results, cut down to the lowest bit. 3 and 5 give 1
    // because both are odd; 2 and 1 give 0 although neither is zero, where a logical AND would
    // give 1.
    const Case cases[] = {{1, 1, 1}, {0, 1, 0}, {1, 0, 0}, {2, 1, 0},
                          {3, 1, 1}, {3, 5, 1}, {-1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.older) + " & " + std::to_string(c.newer));
        DrawProbe& older = Probe("older", c.older);
        DrawProbe& newer = Probe("newer", c.newer);
        Register(1, older, 5, kBefore);
        Register(2, newer, 5, kBefore);
        Journal journal(env_);
        EXPECT_EQ(TVEKDoDrawingHook(2, 0, nullptr), c.expected);
        // Both run in every case, also when the newer one answers 0: a 0 settles the result but
        // doesn't end the walk.
        EXPECT_EQ(journal.Lines(), (LineList{"newer 5 before", "older 5 before"}));
        EXPECT_EQ(TVEKDoDrawingHook(12, 0, nullptr), 1) << "kind 12 always answers 1";
        // The next case uses phase 5 again, and a probe left here would add its line and its
        // result to that case.
        TVEKUnregisterDrawCallback(ProbeDraw, 5, kBefore, &older);
        TVEKUnregisterDrawCallback(ProbeDraw, 5, kBefore, &newer);
    }
}

TEST_F(DrawingTest, ACallbackRunsWithItsOwnerCurrent) {
    int seen = -1;
    DrawProbe& probe = Probe("p");
    // The action runs inside the draw callback, so seen holds the id that is current in the middle
    // of the walk.
    probe.action = [&] { seen = TVEKGetMyID(); };
    Register(2, probe, 30, kBefore);
    TVEKDoDrawingHook(12, 0, nullptr);
    EXPECT_EQ(seen, 2);
    // The hook was called by the host, and the host must be current again once the walk is over.
    EXPECT_EQ(TVEKGetMyID(), 0);
}

TEST_F(DrawingTest, ADisabledPluginsCallbacksNeitherRunNorCountUntilItIsEnabledAgain) {
    // Answers 0, so the hook's result tells the two states apart: 1 while the callback is left
    // out, 0 once it counts again. Enabling the plugin is enough; nothing is registered a second
    // time.
    Register(1, Probe("p", 0), 5, kBefore);
    TVEKDisablePlugin(1);
    Journal journal(env_);
    EXPECT_EQ(TVEKNeedsDrawingHook(2, 0), 0);
    EXPECT_EQ(TVEKDoDrawingHook(2, 0, nullptr), 1) << "a skipped callback contributes nothing";
    EXPECT_EQ(journal.Lines(), LineList{});

    ASSERT_EQ(TVEKEnablePlugin(1), 1);
    EXPECT_EQ(TVEKNeedsDrawingHook(2, 0), 1);
    EXPECT_EQ(TVEKDoDrawingHook(2, 0, nullptr), 0);
    EXPECT_EQ(journal.Lines(), LineList{"p 5 before"});
}

TEST_F(DrawingTest, AReflectionPassRunsOnlyPluginsThatAskedForIt) {
    // A feature value belongs to the plugin that is current, so plugin 1 has to ask for
    // reflections from inside RunAs.
    ASSERT_TRUE(RunAs(1, [] { TVEKEnableFeature("TVEK_WANTS_REFLECTIONS", 1); }).ran);
    Register(2, Probe("plain"), 10, kBefore);
    EXPECT_EQ(TVEKNeedsDrawingHook(4, 1), 0) << "plugin 2 is not counted in a reflection pass";
    Register(1, Probe("wants"), 10, kBefore);
    EXPECT_EQ(TVEKNeedsDrawingHook(4, 1), 1);

    struct Case {
        int reflection;
        LineList expected;
    };
    // Only the value 1 restricts the pass. 2 behaves like 0 and runs both callbacks, "wants" first
    // because it was registered last.
    const Case cases[] = {{1, {"wants 10 before"}},
                          {0, {"wants 10 before", "plain 10 before"}},
                          {2, {"wants 10 before", "plain 10 before"}}};
    for (const Case& c : cases) {
        Journal journal(env_);
        TVEKDoDrawingHook(4, c.reflection, nullptr);
        EXPECT_EQ(journal.Lines(), c.expected) << "reflection " << c.reflection;
    }
}

TEST_F(DrawingTest, RegistrationIsByTheFourValuesAndAnyoneMayUnregister) {
    DrawProbe& probe = Probe("p");
    EXPECT_EQ(Register(1, probe, 5, kBefore), 1);
    EXPECT_EQ(Register(1, probe, 5, kBefore), 0) << "a duplicate";
    EXPECT_EQ(Register(2, probe, 5, kBefore), 0) << "a duplicate, whoever registers it";
    // The four values are the function, the phase, the side and the refcon. Changing just one of
    // them, as this line and the next two do, makes a separate record.
    EXPECT_EQ(Register(1, probe, 5, kAfter), 1);
    EXPECT_EQ(Register(1, probe, 10, kBefore), 1);
    EXPECT_EQ(Register(1, Probe("q"), 5, kBefore), 1) << "another refcon";

    // The host removes a plugin's callback: the owner is not compared.
    EXPECT_EQ(TVEKUnregisterDrawCallback(ProbeDraw, 5, kBefore, &probe), 1);
    EXPECT_EQ(TVEKUnregisterDrawCallback(ProbeDraw, 5, kBefore, &probe), 0);
    EXPECT_EQ(TVEKUnregisterDrawCallback(ProbeDraw, 15, kBefore, &probe), 0);
    Journal journal(env_);
    TVEKDoDrawingHook(2, 0, nullptr);
    TVEKDoDrawingHook(3, 0, nullptr);
    // Three records are left at this point. Kinds 2 and 3 draw only phase 5, so the probe on phase
    // 10 leaves no line.
    EXPECT_EQ(journal.Lines(), (LineList{"q 5 before", "p 5 after"}));
}

TEST_F(DrawingTest, ANullCallbackIsAcceptedAndNeverCalled) {
    // The record is really stored, as the successful unregistration at the end shows. The hooks
    // pass over it, so Needs doesn't count it and Do answers as if the list were empty.
    EXPECT_EQ(TVEKRegisterDrawCallback(nullptr, 5, kBefore, nullptr), 1);
    EXPECT_EQ(TVEKNeedsDrawingHook(2, 0), 0);
    EXPECT_EQ(TVEKDoDrawingHook(2, 0, nullptr), 1);
    EXPECT_EQ(TVEKUnregisterDrawCallback(nullptr, 5, kBefore, nullptr), 1);
}

// ---- Changing the list during a walk ---------------------------------------------

TEST_F(DrawingTest, ACallbackThatUnregistersItselfRunsOnceAndTheWalkGoesOn) {
    // Registered in the order c, b, a and therefore run as a, b, c. This puts the callback that
    // removes itself in the middle, with one neighbour already run and one still to come.
    DrawProbe& c = Probe("c");
    DrawProbe& b = Probe("b");
    DrawProbe& a = Probe("a");
    Register(1, c, 5, kBefore);
    Register(1, b, 5, kBefore);
    Register(1, a, 5, kBefore);
    int removed = -1;
    b.action = [&] { removed = TVEKUnregisterDrawCallback(ProbeDraw, 5, kBefore, &b); };
    Journal journal(env_);
    TVEKDoDrawingHook(2, 0, nullptr);
    EXPECT_EQ(removed, 1);
    // The second walk shows that b is gone for good and that both neighbours are still linked.
    TVEKDoDrawingHook(2, 0, nullptr);
    EXPECT_EQ(journal.Lines(),
              (LineList{"a 5 before", "b 5 before", "c 5 before", "a 5 before", "c 5 before"}));
}

TEST_F(DrawingTest, ACallbackUnregisteredLaterInTheWalkIsSkipped) {
    DrawProbe& older = Probe("older");
    DrawProbe& newer = Probe("newer");
    Register(1, older, 5, kBefore);
    Register(1, newer, 5, kBefore);
    // The newer probe runs first, so the older one is removed before the walk gets to it.
    newer.action = [&] { TVEKUnregisterDrawCallback(ProbeDraw, 5, kBefore, &older); };
    Journal journal(env_);
    TVEKDoDrawingHook(2, 0, nullptr);
    EXPECT_EQ(journal.Lines(), LineList{"newer 5 before"});
}

TEST_F(DrawingTest, ARemovedCallbackStillBlocksItsRegistrationUntilTheWalkEnds) {
    DrawProbe& p = Probe("p");
    Register(1, p, 5, kBefore);
    int unregistered = -1, registered = -1, twice = -1;
    // During a walk a removed record is only marked. The duplicate check still finds it, so
    // registering answers 0, while a second unregistration no longer counts it. A callback
    // therefore can't take itself out and put itself back within one walk.
    p.action = [&] {
        unregistered = TVEKUnregisterDrawCallback(ProbeDraw, 5, kBefore, &p);
        registered = TVEKRegisterDrawCallback(ProbeDraw, 5, kBefore, &p);
        twice = TVEKUnregisterDrawCallback(ProbeDraw, 5, kBefore, &p);
    };
    TVEKDoDrawingHook(2, 0, nullptr);
    EXPECT_EQ(unregistered, 1);
    EXPECT_EQ(registered, 0) << "the removed record still matches";
    EXPECT_EQ(twice, 0) << "it is not removed a second time";
    EXPECT_EQ(TVEKNeedsDrawingHook(2, 0), 0) << "so the callback ends up unregistered";
    // With the action still set, a draw after the next registration would unregister the callback
    // again.
    p.action = nullptr;
    EXPECT_EQ(Register(1, p, 5, kBefore), 1) << "after the walk it can come back";
}

TEST_F(DrawingTest, ACallbackRegisteredDuringAWalkFirstRunsInTheNextOne) {
    DrawProbe& late = Probe("late");
    DrawProbe& p = Probe("p");
    Register(1, p, 5, kBefore);
    // Newer records run ahead of older ones, so by the time p runs the walk is already past the
    // place of the new record. The next walk starts with it.
    p.action = [&] { TVEKRegisterDrawCallback(ProbeDraw, 5, kBefore, &late); };
    Journal journal(env_);
    TVEKDoDrawingHook(2, 0, nullptr);
    p.action = nullptr;
    TVEKDoDrawingHook(2, 0, nullptr);
    EXPECT_EQ(journal.Lines(), (LineList{"p 5 before", "late 5 before", "p 5 before"}));
}

// A callback that makes the host draw another phase walks the list again; a
// record removed inside the inner walk is kept until the outer one ends.
TEST_F(DrawingTest, NestedWalksFreeRemovedCallbacksOnlyAtTheOuterEnd) {
    DrawProbe& victim = Probe("victim");
    DrawProbe& inner = Probe("inner");
    DrawProbe& outer = Probe("outer");
    Register(1, victim, 5, kBefore);
    Register(1, inner, 10, kBefore);
    Register(1, outer, 5, kBefore);
    inner.action = [&] { TVEKUnregisterDrawCallback(ProbeDraw, 5, kBefore, &victim); };
    // Kind 4 draws phase 10, so inner runs, and removes victim, while the walk over phase 5 is
    // still at outer. When that walk goes on, it must skip victim without losing its place.
    outer.action = [&] { TVEKDoDrawingHook(4, 0, nullptr); };
    Journal journal(env_);
    TVEKDoDrawingHook(2, 0, nullptr);
    EXPECT_EQ(journal.Lines(), (LineList{"outer 5 before", "inner 10 before"}));
    // A record that was still kept would make this a duplicate and answer 0.
    EXPECT_EQ(Register(1, victim, 5, kBefore), 1) << "freed once the outer walk ended";
}

// The stand-in host's frame, which tvek-host draws with: every kind once, in
// the order of the phases, asking Needs first.
TEST_F(DrawingTest, TheStandInDrawsEveryPhaseInOrderAndReportsSkippedKinds) {
    for (int phase : kPhases) {
        Register(1, Probe("b", phase == 50 ? 0 : 1), phase, kBefore);
        Register(1, Probe("a"), phase, kAfter);
    }
    Journal journal(env_);
    // Only the "before" probe of phase 50 answers 0, and kind 19 runs that side. The "after"
    // callbacks of the phase, run by kind 20, are still expected below.
    EXPECT_EQ(env_.host.DrawFrame(), std::vector<int>{19}) << "phase 50's before kind";
    LineList expected;
    // The order is that of the phases, not of the kind numbers: kinds 19 and 20 (phase 50) come
    // before 18 (phase 55), and 23 and 24 (phase 100) before 21 and 22 (phase 101).
    for (int phase : kPhases) {
        expected.push_back("b " + std::to_string(phase) + " before");
        expected.push_back("a " + std::to_string(phase) + " after");
    }
    EXPECT_EQ(journal.Lines(), expected);
}

TEST_F(DrawingTest, UnloadingAPluginRemovesItsCallbacks) {
    DrawProbe& one = Probe("one");
    DrawProbe& two = Probe("two");
    Register(1, one, 5, kBefore);
    Register(2, two, 5, kBefore);
    env_.host.Shutdown();  // disables, then unloads each plugin
    // Gone, not merely withheld: the same four values register anew.
    EXPECT_EQ(TVEKRegisterDrawCallback(ProbeDraw, 5, kBefore, &one), 1);
    EXPECT_EQ(TVEKRegisterDrawCallback(ProbeDraw, 5, kBefore, &two), 1);
    // These two were registered outside any plugin, after the shutdown, so the test removes them
    // itself. They point at probes that are destroyed with the fixture.
    TVEKUnregisterDrawCallback(ProbeDraw, 5, kBefore, &one);
    TVEKUnregisterDrawCallback(ProbeDraw, 5, kBefore, &two);
}

}  // namespace
