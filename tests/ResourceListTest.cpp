// The resource list on its own: removal while walked, nested walks, walks
// that end early, additions and moves during walks, handles, and the
// consistency checks. The list is a header-only template, instantiated here
// with records of this test and a checks policy that records what the host's
// assertion handler would receive; nothing of the library itself is used.

#include "../Src/TVEKResourceList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Ints = std::vector<int>;
using Texts = std::vector<std::string>;

// One reported check, with its texts copied so that it outlives the call that reported it.
struct Failure {
    std::string condition;
    std::string file;
    int line;
};

// Stands in for the host's assertion handler.
struct RecordingChecks {
    // The checks policy is passed to the list as a type, so its state is static and shared by all
    // tests in the program. A test that depends on it has to set it first.
    static inline bool handler = true;
    static inline std::vector<Failure> failures;
    static bool Active() { return handler; }
    // Returns normally instead of aborting, so the list carries on after a failed check and one
    // Validate call can report several conditions in order.
    static void Fail(const char* condition, const char* file, int line) {
        failures.push_back({condition, file, line});
    }
};

Texts FailedConditions() {
    Texts texts;
    for (const Failure& f : RecordingChecks::failures) texts.push_back(f.condition);
    return texts;
}

// A record that notes when it is freed.
struct Rec : TVEKResource_t<Rec> {
    explicit Rec(int id) : id(id) {}
    // Writes down the order of frees as well as the fact, which the tests compare exactly.
    ~Rec() { freed.push_back(id); }
    // A copy would log the same id a second time when destroyed.
    Rec(const Rec&) = delete;
    Rec& operator=(const Rec&) = delete;
    int id;
    // Shared by all records and tests, so it has to be cleared before a test starts counting.
    static inline Ints freed;
};

using List = TVEKResourceList<Rec, TVEKHandleKind::kTest, TVEKWalkSees::kAdditions, RecordingChecks>;
using ExistingOnlyList =
    TVEKResourceList<Rec, TVEKHandleKind::kTest, TVEKWalkSees::kExistingOnly, RecordingChecks>;

}  // namespace

// The list's and the records' private state, for this test alone.
struct TVEKResourceListTestAccess {
    // These accessors reach private members, so the struct must be the very type the header
    // befriends. Inside the anonymous namespace the same name would be a different type.
    template <typename L> static Rec* Head(const L& list) { return list.head_; }
    template <typename L> static void SetHead(L& list, Rec* r) { list.head_ = r; }
    template <typename L> static Rec* DeadList(const L& list) { return list.dead_list; }
    template <typename L> static void SetDeadList(L& list, Rec* r) { list.dead_list = r; }
    // Returns a reference so that a test can also force the counter to a value that balanced walks
    // never produce.
    template <typename L> static int& InIterate(L& list) { return list.in_iterate; }
    template <typename L> static bool HasDead(const L& list) { return list.has_dead; }
    template <typename L> static void BeginIterate(L& list) { list.BeginIterate(); }
    template <typename L> static void EndIterate(L& list) { list.EndIterate(); }
    // A reference too: the damage cases overwrite the back link through it.
    static Rec*& Prev(Rec& r) { return r.prev; }
    static Rec* NextDead(const Rec& r) { return r.next_dead; }
    static void SetDead(Rec& r, bool dead) { r.dead = dead; }
};

namespace {

using Access = TVEKResourceListTestAccess;

// The ids along the links, not through a walk.
template <typename L>
Ints Linked(const L& list) {
    // Following get_next directly opens no walk, so the counter stays as it is and dead records
    // show up for as long as they are linked.
    Ints ids;
    for (Rec* r = Access::Head(list); r; r = r->get_next()) ids.push_back(r->id);
    return ids;
}
// Follows the separate chain of removed records that still wait to be freed, starting at the
// latest removal.
Ints DeadChain(const List& list) {
    Ints ids;
    for (const Rec* r = Access::DeadList(list); r; r = Access::NextDead(*r)) ids.push_back(r->id);
    return ids;
}

class ResourceList : public testing::Test {
protected:
    // Clears the static state that earlier tests left behind, then builds the list 3, 2, 1 that
    // the expectations below start from.
    void SetUp() override {
        RecordingChecks::handler = true;
        RecordingChecks::failures.clear();
        Rec::freed.clear();
        // Added 1, 2, 3: the newest, 3, is the head.
        for (int id = 1; id <= 3; ++id) records_.push_back(Add(id));
    }
    // Needs all walks to be closed: Remove then frees at once and the head moves on. With a walk
    // still open the head would stay linked and the loop would never end. A test that provokes
    // failures must clear them before it gets here.
    void TearDown() override {
        EXPECT_EQ(FailedConditions(), Texts{});
        while (Rec* head = Access::Head(list_)) list_.Remove(head);
    }
    // The list owns the record from here on and deletes it on removal; the returned pointer is
    // only for looking at it.
    Rec* Add(int id) {
        Rec* r = new Rec(id);
        list_.Add(r);
        return r;
    }
    // Covers only the ids 1 to 3 from SetUp, as id 1 sits at index 0. The pointer dangles once the
    // record has been freed, so tests use it only before that.
    Rec& R(int id) { return *records_[id - 1]; }

    // Walks the live records front to back, calling at(record) for each.
    Ints WalkLive(const std::function<void(Rec&)>& at) {
        Ints visited;
        for (Rec* r : list_.LiveRecords()) {
            // Noted before the callback runs, so the visit counts even if the callback removes the
            // record or throws.
            visited.push_back(r->id);
            at(*r);
        }
        // The walk is over by now, so records removed during it have been freed before the caller
        // looks at Rec::freed.
        return visited;
    }

    List list_;
    std::vector<Rec*> records_;
};

TEST_F(ResourceList, NewRecordsGoToTheHead) {
    EXPECT_EQ(Linked(list_), (Ints{3, 2, 1}));
    EXPECT_EQ(Access::Head(list_)->get_prev(), nullptr);
    EXPECT_EQ(R(1).get_next(), nullptr);
}

TEST_F(ResourceList, RecordRemovingItselfStaysLinkedUntilTheWalkEnds) {
    const Ints visited = WalkLive([&](Rec& r) {
        if (r.id != 2) return;
        list_.Remove(&r);
        EXPECT_TRUE(r.is_dead());
        // The dead record keeps its links because the walk still stands on it and needs them to
        // reach record 1.
        EXPECT_EQ(Linked(list_), (Ints{3, 2, 1}));
        EXPECT_EQ(DeadChain(list_), Ints{2});
        EXPECT_TRUE(Access::HasDead(list_));
    });
    EXPECT_EQ(visited, (Ints{3, 2, 1})) << "the walk goes on past it";
    EXPECT_EQ(Rec::freed, Ints{2});
    EXPECT_EQ(Linked(list_), (Ints{3, 1}));
    EXPECT_EQ(Access::DeadList(list_), nullptr);
    EXPECT_FALSE(Access::HasDead(list_));
    EXPECT_EQ(Access::InIterate(list_), 0);
}

TEST_F(ResourceList, RecordRemovedAheadOfTheWalkIsSkipped) {
    // Record 1 is still linked when the walk gets there, but it is marked dead, so a walk over
    // live records passes over it.
    const Ints visited = WalkLive([&](Rec& r) {
        if (r.id == 3) list_.Remove(&R(1));
    });
    EXPECT_EQ(visited, (Ints{3, 2}));
    EXPECT_EQ(Rec::freed, Ints{1});
}

TEST_F(ResourceList, RemovingARecordTwiceDuringAWalkChangesNothing) {
    WalkLive([&](Rec& r) {
        if (r.id != 3) return;
        list_.Remove(&R(2));
        // A record chained twice would be freed twice or make the chain run in a circle, so the
        // second call has to notice that it is already dead.
        list_.Remove(&R(2));
        EXPECT_EQ(DeadChain(list_), Ints{2});
    });
    EXPECT_EQ(Rec::freed, Ints{2});
}

TEST_F(ResourceList, NestedWalksFreeOnlyAtTheOutermostEnd) {
    Ints inner;
    WalkLive([&](Rec& r) {
        if (r.id != 3) return;
        for (Rec* s : list_.LiveRecords()) {
            inner.push_back(s->id);
            if (s->id == 2) list_.Remove(s);
        }
        // The counter is back from two open walks to one. Only when it reaches 0 are dead records
        // freed, since the outer walk may stand on one of them.
        EXPECT_EQ(Access::InIterate(list_), 1);
        EXPECT_EQ(Rec::freed, Ints{}) << "the inner end frees nothing";
        // Reading R(2) is still valid here because the record is dead but not yet freed. Find and
        // FindLive differ only for such records.
        EXPECT_EQ(list_.Find(R(2).handle()), &R(2)) << "a lookup still finds the dead record";
        EXPECT_EQ(list_.FindLive(R(2).handle()), nullptr);
    });
    EXPECT_EQ(inner, (Ints{3, 2, 1}));
    EXPECT_EQ(Rec::freed, Ints{2});
}

TEST_F(ResourceList, DeadRecordsAreFreedLatestRemovalFirst) {
    WalkLive([&](Rec& r) {
        if (r.id == 3) {
            // Each removal goes to the front of the dead chain: first 1, then 3 before 1. Freeing
            // follows the chain, which gives 3, 1.
            list_.Remove(&R(1));
            list_.Remove(&R(3));
        }
    });
    EXPECT_EQ(Rec::freed, (Ints{3, 1}));
    EXPECT_EQ(Linked(list_), Ints{2});
}

TEST_F(ResourceList, RecordAddedDuringAForwardWalkIsNotVisited) {
    const Ints visited = WalkLive([&](Rec& r) {
        // Record 4 becomes the new head, in front of record 3 where the walk stands, and a forward
        // walk never goes back there.
        if (r.id == 3) Add(4);
    });
    EXPECT_EQ(visited, (Ints{3, 2, 1}));
    EXPECT_EQ(Linked(list_), (Ints{4, 3, 2, 1}));
}

TEST_F(ResourceList, BackwardWalkStartsAtTheTailAndReachesARecordAddedMeanwhileLast) {
    Ints visited;
    // At 1 the list becomes 4, 3, 2, 1; at 2 record 3 dies but stays linked. The walk steps over 3
    // by its links and still reaches 4.
    for (Rec* r : list_.LiveRecordsBackward()) {
        visited.push_back(r->id);
        if (r->id == 1) Add(4);
        if (r->id == 2) list_.Remove(&R(3));
    }
    EXPECT_EQ(visited, (Ints{1, 2, 4})) << "3 removed ahead of the walk";
    EXPECT_EQ(Rec::freed, Ints{3});
}

TEST_F(ResourceList, AllRecordsIncludesDeadOnes) {
    WalkLive([&](Rec& r) {
        if (r.id != 3) return;
        list_.Remove(&R(2));
        Ints all;
        // Unlike LiveRecords, this walk does not skip record 2, which is dead but stays linked
        // until the outer walk ends.
        for (Rec* s : list_.AllRecords()) all.push_back(s->id);
        EXPECT_EQ(all, (Ints{3, 2, 1}));
    });
}

TEST_F(ResourceList, RemovalWithoutAWalkFreesAtOnce) {
    // Taken before the removal, because R(2) points to freed memory afterwards.
    const void* handle = R(2).handle();
    list_.Remove(&R(2));
    EXPECT_EQ(Rec::freed, Ints{2});
    EXPECT_EQ(Linked(list_), (Ints{3, 1}));
    EXPECT_EQ(list_.Find(handle), nullptr);
    EXPECT_FALSE(Access::HasDead(list_));
    list_.Remove(&R(3));  // the head
    list_.Remove(&R(1));  // the last one
    EXPECT_EQ(Access::Head(list_), nullptr);
}

TEST_F(ResourceList, LookupFindsIssuedHandlesOnlyAndNeverReadsThroughOne) {
    int local = 0;
    const auto h1 = reinterpret_cast<std::uintptr_t>(R(1).handle());
    EXPECT_EQ(list_.Find(R(1).handle()), &R(1));
    EXPECT_NE(R(1).handle(), static_cast<void*>(&R(1))) << "a handle is not the record's address";
    // Apart from null and foreign addresses these are near misses made from a real handle: 1 or 8
    // added, 100 added above bit 32, and bit 56 flipped. An address such as 0x10 would crash a
    // lookup that followed the pointer.
    for (const void* bad : {static_cast<const void*>(nullptr), static_cast<const void*>(&local),
                            static_cast<const void*>(&R(1)),
                            reinterpret_cast<const void*>(0x10),
                            reinterpret_cast<const void*>(h1 + 1),
                            reinterpret_cast<const void*>(h1 + 8),
                            reinterpret_cast<const void*>(h1 + (std::uintptr_t{100} << 32)),
                            reinterpret_cast<const void*>(h1 ^ (std::uintptr_t{1} << 56))})
        EXPECT_EQ(list_.Find(bad), nullptr) << bad;
    // A lookup leaves no walk open, whether it succeeds or fails.
    EXPECT_EQ(Access::InIterate(list_), 0);
}

TEST_F(ResourceList, AFreedRecordsHandleNeverFindsTheRecordThatTakesItsSlot) {
    const void* old = R(2).handle();
    list_.Remove(&R(2));
    Rec* newer = Add(4);  // reuses the freed slot
    // The stale handle must give nothing, not record 4; otherwise a caller holding on to it would
    // act on a record it never asked for.
    EXPECT_EQ(list_.Find(old), nullptr);
    EXPECT_EQ(list_.Find(newer->handle()), newer);
    EXPECT_NE(newer->handle(), old);
}

// The walk ends with its scope, however the scope is left.
TEST_F(ResourceList, WalkEndsOnEarlyReturnAndOnException) {
    auto findAndRemove = [&](int id) -> Rec* {
        for (Rec* r : list_.LiveRecords()) {
            // Removing first and reading r->id afterwards works only because the open walk defers
            // the free. The returned pointer must not be followed: leaving the function ends the
            // walk and frees the record.
            list_.Remove(r);
            if (r->id == id) return r;
        }
        return nullptr;
    };
    // Removes 3, then 2, and returns. The free order is the reverse, 2 before 3, and only record 1
    // is left for the second half.
    findAndRemove(2);
    EXPECT_EQ(Access::InIterate(list_), 0);
    EXPECT_EQ(Rec::freed, (Ints{2, 3}));

    // The exception leaves WalkLive in the middle of its loop. Unwinding has to close the walk, or
    // the counter would stay at 1 and record 1 would never be freed.
    EXPECT_THROW(WalkLive([&](Rec& r) {
                     list_.Remove(&r);
                     throw std::runtime_error("callback failed");
                 }),
                 std::runtime_error);
    EXPECT_EQ(Access::InIterate(list_), 0);
    EXPECT_EQ(Rec::freed, (Ints{2, 3, 1}));
    EXPECT_EQ(Access::Head(list_), nullptr);
}

// A pin keeps records readable across a call out, as a walk does.
TEST_F(ResourceList, APinDefersFreeingLikeAWalk) {
    {
        // Held in a named variable until the closing brace; an unnamed pin would be gone at the
        // end of the statement and the removal below would free at once.
        const auto pin = list_.PinRecords();
        list_.Remove(&R(2));
        EXPECT_EQ(Rec::freed, Ints{});
        EXPECT_TRUE(R(2).is_dead());
        EXPECT_EQ(list_.Find(R(2).handle()), &R(2));
    }
    EXPECT_EQ(Rec::freed, Ints{2});
    list_.Remove(&R(3));
    EXPECT_EQ(Rec::freed, (Ints{2, 3})) << "without a pin, at once";
}

// ---- Changes made by nested walks -------------------------------------------------

// An inner walk, started from the outer walk's callback at record 2, removes
// the outer walk's current record, its next or its previous one: the outer
// walk goes on as if the record had been removed from its own callback.
struct NestedRemoval {
    const char* name;
    // The id the inner walk removes while the outer one stands on 2, so 2 is the outer walk's
    // current record, 1 its next and 3 its previous.
    int removed;
    Ints outer;  // what the outer walk visits
};
void PrintTo(const NestedRemoval& c, std::ostream* out) { *out << c.name; }

class NestedRemovalTest : public ResourceList, public testing::WithParamInterface<NestedRemoval> {};

TEST_P(NestedRemovalTest, TheOuterWalkStepsPastTheRemovedRecord) {
    Ints inner;
    const Ints outer = WalkLive([&](Rec& r) {
        if (r.id != 2) return;
        // Visits 3, 2, 1 in every case, because a record is removed only after the inner walk has
        // reached it. With 1 removed, the outer walk steps from 2 onto a dead record, skips it and
        // ends with 3, 2.
        for (Rec* s : list_.LiveRecords()) {
            inner.push_back(s->id);
            if (s->id == GetParam().removed) list_.Remove(s);
        }
    });
    EXPECT_EQ(inner, (Ints{3, 2, 1}));
    EXPECT_EQ(outer, GetParam().outer);
    // The inner walk's end must not free the record; in the "Current" case the outer walk would
    // then go on from freed memory.
    EXPECT_EQ(Rec::freed, Ints{GetParam().removed}) << "freed by the outer walk's end";
    Ints left{3, 2, 1};
    std::erase(left, GetParam().removed);
    EXPECT_EQ(Linked(list_), left);
}

INSTANTIATE_TEST_SUITE_P(Cases, NestedRemovalTest,
                         testing::Values(NestedRemoval{"Current", 2, {3, 2, 1}},
                                         NestedRemoval{"Next", 1, {3, 2}},
                                         NestedRemoval{"Previous", 3, {3, 2, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Additions and moves during a walk ------------------------------------------------

TEST_F(ResourceList, ARecordAddedAtTheBackDuringAForwardWalkIsReached) {
    const Ints visited = WalkLive([&](Rec& r) {
        if (r.id != 3) return;
        Rec* back = new Rec(4);
        // The list becomes 3, 2, 1, 4 while the walk stands on 3. With kAdditions a walk follows
        // the links as they are, so it comes to 4 last.
        list_.AddAtBack(back);
    });
    EXPECT_EQ(visited, (Ints{3, 2, 1, 4}));
}

TEST(ResourceListExistingOnly, NoWalkReachesARecordAddedAfterItBegan) {
    // This test doesn't use the fixture, so it resets the shared state that it compares itself.
    RecordingChecks::failures.clear();
    Rec::freed.clear();
    ExistingOnlyList list;
    for (int id = 1; id <= 3; ++id) list.AddAtBack(new Rec(id));  // 1, 2, 3
    Ints outer, inner;
    for (Rec* r : list.LiveRecords()) {
        outer.push_back(r->id);
        if (r->id == 1) {
            list.AddAtBack(new Rec(4));
            // The links are now 5, 1, 2, 3, 4. The outer walk still passes 4 by its links but must
            // not visit it; 5 stands behind it anyway.
            list.Add(new Rec(5));
            // A walk begun after the additions sees them.
            for (Rec* s : list.LiveRecords()) inner.push_back(s->id);
        }
    }
    EXPECT_EQ(outer, (Ints{1, 2, 3}));
    EXPECT_EQ(inner, (Ints{5, 1, 2, 3, 4}));
    Ints next;
    for (Rec* r : list.LiveRecordsBackward()) next.push_back(r->id);
    EXPECT_EQ(next, (Ints{4, 3, 2, 1, 5})) << "the next walk reaches them";
    while (Rec* head = Access::Head(list)) list.Remove(head);
    EXPECT_EQ(FailedConditions(), Texts{});
}

TEST_F(ResourceList, AddBeforeKeepsAnOrderOfTheListsOwn) {
    list_.AddBefore(new Rec(4), &R(2));     // 3, 4, 2, 1
    // A null successor means the end of the list, so this matches AddAtBack.
    list_.AddBefore(new Rec(5), nullptr);   // at the back
    list_.AddBefore(new Rec(6), &R(3));     // at the head
    EXPECT_EQ(Linked(list_), (Ints{6, 3, 4, 2, 1, 5}));
    Ints backward;
    // The backward order must be the exact reverse, which checks the back links that Linked does
    // not follow.
    for (Rec* r : list_.LiveRecordsBackward()) backward.push_back(r->id);
    EXPECT_EQ(backward, (Ints{5, 1, 2, 4, 3, 6}));
}

// The window list's rule: a move to the front relinks at once, so a forward
// walk standing on the moved record meets the records in front of it again,
// and a backward walk standing on it goes on with nothing.
TEST_F(ResourceList, MoveToFrontDuringAForwardWalkRelinksAtOnce) {
    const Ints visited = WalkLive([&](Rec& r) {
        // Moving 2 turns 3, 2, 1 into 2, 3, 1. The walk takes the next link of 2 as it now stands,
        // so it meets 3 a second time and then 1.
        if (r.id == 2 && Access::Head(list_) != &r) list_.MoveToFront(&r);
    });
    EXPECT_EQ(visited, (Ints{3, 2, 3, 1})) << "3 met again after the move";
    EXPECT_EQ(Linked(list_), (Ints{2, 3, 1}));
}

TEST_F(ResourceList, MoveToFrontOfARecordAheadOfAForwardWalkIsNotMetAgain) {
    const Ints visited = WalkLive([&](Rec& r) {
        // The list becomes 1, 3, 2 with the walk standing on 3, so only 2 is still ahead of it.
        if (r.id == 3) list_.MoveToFront(&R(1));
    });
    EXPECT_EQ(visited, (Ints{3, 2})) << "1 now stands behind the walk";
    EXPECT_EQ(Linked(list_), (Ints{1, 3, 2}));
}

TEST_F(ResourceList, MoveToFrontDuringABackwardWalkEndsItAtTheMovedRecord) {
    Ints visited;
    for (Rec* r : list_.LiveRecordsBackward()) {
        visited.push_back(r->id);
        // As the new head, 2 has no predecessor, so the walk ends here and never visits 3.
        if (r->id == 2) list_.MoveToFront(r);
    }
    EXPECT_EQ(visited, (Ints{1, 2}));
    EXPECT_EQ(Linked(list_), (Ints{2, 3, 1}));
    // Any link the move left inconsistent would be recorded here and then fail the check in
    // TearDown.
    list_.Validate();
}

// ---- The handle registry ------------------------------------------------------------------

}  // namespace

struct TVEKHandleRegistryTestAccess {
    template <typename R>
    static void AgeSlot(R& registry, std::uint32_t slot, std::uint32_t generation) {
        // Sets the generation directly, because reaching the last one by issuing and retiring
        // handles would take billions of rounds.
        registry.slots_[slot].generation = generation;
    }
};

namespace {

TEST(HandleRegistry, ASlotWhoseGenerationWouldWrapIsNeverHandedOutAgain) {
    using Registry = TVEKHandleRegistry<int, TVEKHandleKind::kTest>;
    Registry registry;
    int a = 1, b = 2, c = 3;
    void* first = registry.Issue(&a);
    ASSERT_NE(first, nullptr);
    // The generation is an unsigned 32-bit number, so one step past 4294967295 wraps to 0 and
    // values used by long-retired handles would come round again.
    TVEKHandleRegistryTestAccess::AgeSlot(registry, 0, UINT32_MAX);
    void* aged = registry.Issue(&b);  // a second slot: the first is taken
    ASSERT_NE(aged, nullptr);
    EXPECT_EQ(registry.Find(first), nullptr) << "the aged slot no longer matches";
    registry.Retire(aged);
    registry.Retire(first);  // not found: nothing happens
    // Slot 0 holds the last generation now and is retired when freed.
    TVEKHandleRegistryTestAccess::AgeSlot(registry, 0, UINT32_MAX);
    void* last = registry.Issue(&c);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(registry.Find(last), &c);
    registry.Retire(last);
    std::vector<void*> later;
    // Several handles are issued after the retirement, so that a reused value would have the
    // chance to turn up. None may equal the retired handle or make it findable again.
    for (int i = 0; i < 4; ++i) later.push_back(registry.Issue(&a));
    for (void* handle : later) {
        EXPECT_NE(handle, last);
        EXPECT_EQ(registry.Find(last), nullptr);
    }
}

TEST(HandleRegistry, HandlesOfAnotherKindAreNotFound) {
    TVEKHandleRegistry<int, TVEKHandleKind::kTest> tests;
    TVEKHandleRegistry<int, TVEKHandleKind::kWindow> windows;
    int a = 1;
    // Both registries issue their first handle, for the same object, so the kind in the template
    // arguments is what has to keep the two handles apart.
    void* test = tests.Issue(&a);
    void* window = windows.Issue(&a);
    EXPECT_EQ(tests.Find(window), nullptr);
    EXPECT_EQ(windows.Find(test), nullptr);
    EXPECT_EQ(tests.Find(test), &a);
}

// ---- Consistency checks ------------------------------------------------------------

TEST_F(ResourceList, UnbalancedWalksAreReportedAndHarmless) {
    // Ending a walk that never began is reported, and the counter stays at 0 instead of dropping
    // to -1.
    Access::EndIterate(list_);
    EXPECT_EQ(Access::InIterate(list_), 0);
    Access::InIterate(list_) = -2;
    Access::BeginIterate(list_);
    EXPECT_EQ(FailedConditions(), (Texts{"in_iterate > 0", "in_iterate >= 0"}));
    // Back to the balanced state, so that the removals in TearDown free at once.
    Access::InIterate(list_) = 0;

    // The two expected failures are dropped here; TearDown accepts none.
    RecordingChecks::failures.clear();
    RecordingChecks::handler = false;
    // Keeping the counter at 0 does not depend on the handler; only the report does.
    Access::EndIterate(list_);
    EXPECT_EQ(Access::InIterate(list_), 0);
    EXPECT_EQ(FailedConditions(), Texts{}) << "no handler, no check";
}

// Compared with the condition texts passed to Fail, character by character, so rewording a check
// in the list's header means changing its text here too.
constexpr const char* kInv1 = "!head || head->get_prev() == NULL";
constexpr const char* kInv2 = "h->get_prev() == NULL || h->get_prev()->get_next() == h";
constexpr const char* kInv3 = "h->get_next() == NULL || h->get_next()->get_prev() == h";
constexpr const char* kInv4 = "h->is_dead() == (d != NULL)";
constexpr const char* kInv5 = "d->is_dead()";
constexpr const char* kInv6 = "h != NULL";

// A damage done to the healthy list 3, 2, 1 (the records by id, and one
// record that is in no list), and what Validate reports about it, in order.
struct Damage {
    const char* name;
    // Gets a function from id to record because the records belong to the fixture, while the cases
    // are built outside it.
    std::function<void(List&, std::function<Rec&(int)>, Rec& outsider)> apply;
    // Order matters. For "ChainedButNotDead", record 2 is on the dead chain without being marked
    // dead, so first the pass over the linked records reports kInv4, then the one over the chain
    // reports kInv5.
    Texts reports;
};
void PrintTo(const Damage& d, std::ostream* out) { *out << d.name; }

// Not derived from ResourceList, whose TearDown would remove records through the damaged links.
class BrokenList : public testing::TestWithParam<Damage> {
protected:
    // Leaves the handler alone; each test sets it before doing the damage.
    void SetUp() override {
        RecordingChecks::failures.clear();
        for (int id = 1; id <= 3; ++id) {
            records_.push_back(new Rec(id));
            list_.Add(records_.back());
        }
    }
    void TearDown() override {
        for (Rec* r : records_) delete r;  // the links can no longer be trusted
    }
    void Break() {
        // Marked dead up front so that, when it is put on the dead chain, being unlinked is its
        // only flaw and kInv6 is the only report.
        Access::SetDead(outsider_, true);
        GetParam().apply(list_, [this](int id) -> Rec& { return *records_[id - 1]; }, outsider_);
    }
    List list_;
    std::vector<Rec*> records_;
    Rec outsider_{9};
};

TEST_P(BrokenList, IsReportedWithTheConditionTextFileAndLine) {
    // Building the healthy list must report nothing, so whatever is compared below comes from the
    // damage.
    ASSERT_EQ(FailedConditions(), Texts{});
    RecordingChecks::handler = true;
    Break();
    list_.Validate();
    EXPECT_EQ(FailedConditions(), GetParam().reports);
    // File and line must name the place of the check in the header, not the test that called
    // Validate.
    for (const Failure& f : RecordingChecks::failures) {
        EXPECT_TRUE(f.file.ends_with("Src/TVEKResourceList.h")) << f.file;
        EXPECT_GT(f.line, 0);
    }
}

TEST_P(BrokenList, IsNotEvenLookedAtWithoutAHandler) {
    RecordingChecks::handler = false;
    // The same damage as in the test above, which does produce reports, so the empty result here
    // is down to the missing handler alone.
    Break();
    list_.Validate();
    EXPECT_EQ(FailedConditions(), Texts{});
}

// Validate reads nothing without a handler: a head that would crash any read.
TEST(ResourceListWithoutHandler, ValidateReadsNothing) {
    RecordingChecks::handler = false;
    RecordingChecks::failures.clear();
    List list;
    Access::SetHead(list, reinterpret_cast<Rec*>(0x10));
    list.Validate();
    // Opening and closing a walk must not touch the head either while no record has been removed.
    Access::BeginIterate(list);
    Access::EndIterate(list);
    // Takes the unusable address out again before the list goes out of scope.
    Access::SetHead(list, nullptr);
    EXPECT_EQ(FailedConditions(), Texts{});
}

// Two cases traced on 3, 2, 1. With 1 set as the predecessor of 3, the head has one, which gives
// kInv1, and the next link of 1 is null, not 3, which gives kInv2. With the back link of 1 set to
// 3, record 2 finds that its successor doesn't point back to it (kInv3), and then record 1 finds
// that 3 leads to 2 and not to itself (kInv2).
INSTANTIATE_TEST_SUITE_P(
    Damages, BrokenList,
    testing::Values(
        Damage{"HeadWithAPredecessor",
               [](List&, auto r, Rec&) { Access::Prev(r(3)) = &r(1); }, {kInv1, kInv2}},
        Damage{"BrokenBackLink",
               [](List&, auto r, Rec&) { Access::Prev(r(1)) = &r(3); }, {kInv3, kInv2}},
        Damage{"DeadButNotChained",
               [](List&, auto r, Rec&) { Access::SetDead(r(2), true); }, {kInv4}},
        Damage{"ChainedButNotDead",
               [](List& list, auto r, Rec&) { Access::SetDeadList(list, &r(2)); }, {kInv4, kInv5}},
        Damage{"ChainedButNotLinked",
               [](List& list, auto, Rec& outsider) { Access::SetDeadList(list, &outsider); },
               {kInv6}}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

}  // namespace
