// The resource list on its own: removal while walked, nested walks, walks
// that end early, and the consistency checks. The list is a header-only
// template, instantiated here with records of this test and a checks policy
// that records what the host's assertion handler would receive; nothing of
// the library itself is used.

#include "../Src/TVEKPrivate.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Ints = std::vector<int>;
using Texts = std::vector<std::string>;

// One reported check. It holds copies of the texts, so an entry does not depend on the pointers
// handed to Fail.
struct Failure {
    std::string condition;
    std::string file;
    int line;
};

// Stands in for the host's assertion handler.
struct RecordingChecks {
    // Static, so a test that turns it off leaves it off for the next one. ResourceList turns it on
    // again in SetUp; the other tests set it themselves.
    static inline bool handler = true;
    static inline std::vector<Failure> failures;
    static bool Active() { return handler; }
    static void Fail(const char* condition, const char* file, int line) {
        failures.push_back({condition, file, line});
    }
};

// Drops file and line, so tests can compare the condition texts in the order they were reported.
Texts FailedConditions() {
    Texts texts;
    for (const Failure& f : RecordingChecks::failures) texts.push_back(f.condition);
    return texts;
}

// A record that notes when it is freed.
struct Rec : TVEKResource_t<Rec> {
    explicit Rec(int id) : id(id) {}
    // Notes the id in a static list that outlives the record, so a test can check when and in what
    // order records were freed without touching their memory.
    ~Rec() { freed.push_back(id); }
    Rec(const Rec&) = delete;
    Rec& operator=(const Rec&) = delete;
    int id;
    static inline Ints freed;
};

using List = TVEKResourceList<Rec, RecordingChecks>;

// The ids along the links, not through a walk.
Ints Linked(const List& list) {
    Ints ids;
    // Dead records are listed too as long as they are linked, and in_iterate is left alone, so
    // this can be called in the middle of a walk without changing its outcome.
    for (const Rec* r = list.head; r; r = r->next) ids.push_back(r->id);
    return ids;
}
// Follows next_dead from dead_list, which puts the latest removal first. Empty once the outermost
// walk has freed its dead records.
Ints DeadChain(const List& list) {
    Ints ids;
    for (const Rec* r = list.dead_list; r; r = r->next_dead) ids.push_back(r->id);
    return ids;
}

class ResourceList : public testing::Test {
protected:
    // The check and free logs are static and carry entries from earlier tests, so they are emptied
    // before the first record is added.
    void SetUp() override {
        RecordingChecks::handler = true;
        RecordingChecks::failures.clear();
        Rec::freed.clear();
        // Added 1, 2, 3: the newest, 3, is the head.
        for (int id = 1; id <= 3; ++id) records_.push_back(Add(id));
    }
    void TearDown() override {
        // Each test must end without unread reports; one that provokes them clears the log itself.
        // The loop below needs in_iterate back at 0: during a walk Remove leaves the head linked,
        // and the loop would never end.
        EXPECT_EQ(FailedConditions(), Texts{});
        while (list_.head) list_.Remove(list_.head);
    }
    // The list takes ownership: Remove frees the record. The caller decides whether it also goes
    // into records_, so the 4 added by some tests cannot be reached through R.
    Rec* Add(int id) {
        Rec* r = new Rec(id);
        list_.Add(r);
        return r;
    }
    // Ids start at 1, so R(1) is records_[0]. Use it only while the record is still allocated.
    Rec& R(int id) { return *records_[id - 1]; }

    // Walks the live records front to back, calling at(record) for each.
    Ints WalkLive(const std::function<void(Rec&)>& at) {
        Ints visited;
        for (Rec* r : list_.LiveRecords()) {
            // The id is noted before the call, so a record removed by its own call still counts as
            // visited.
            visited.push_back(r->id);
            at(*r);
        }
        // The walk has ended by now, so callers can check Rec::freed straight after the call.
        return visited;
    }

    List list_;
    // Does not own the records, and entries are not cleared on removal: after a free the pointer
    // is good for comparing addresses only.
    std::vector<Rec*> records_;
};

TEST_F(ResourceList, NewRecordsGoToTheHead) {
    EXPECT_EQ(Linked(list_), (Ints{3, 2, 1}));
    EXPECT_EQ(list_.head->get_prev(), nullptr);
    EXPECT_EQ(R(1).get_next(), nullptr);
}

TEST_F(ResourceList, RecordRemovingItselfStaysLinkedUntilTheWalkEnds) {
    const Ints visited = WalkLive([&](Rec& r) {
        if (r.id != 2) return;
        list_.Remove(&r);
        EXPECT_TRUE(r.is_dead());
        // Removal during a walk only marks and chains the record. Its next link has to survive,
        // because the walk stands on 2 and needs it to get to 1.
        EXPECT_EQ(Linked(list_), (Ints{3, 2, 1}));
        EXPECT_EQ(DeadChain(list_), Ints{2});
        EXPECT_TRUE(list_.has_dead);
    });
    EXPECT_EQ(visited, (Ints{3, 2, 1})) << "the walk goes on past it";
    // Freed when the loop in WalkLive was left, not by the Remove call.
    EXPECT_EQ(Rec::freed, Ints{2});
    EXPECT_EQ(Linked(list_), (Ints{3, 1}));
    EXPECT_EQ(list_.dead_list, nullptr);
    EXPECT_FALSE(list_.has_dead);
    EXPECT_EQ(list_.in_iterate, 0);
}

TEST_F(ResourceList, RecordRemovedAheadOfTheWalkIsSkipped) {
    const Ints visited = WalkLive([&](Rec& r) {
        // The walk stands on 3 and has not reached 1 yet. Record 1 stays linked but dead, and a
        // live walk steps over it.
        if (r.id == 3) list_.Remove(&R(1));
    });
    EXPECT_EQ(visited, (Ints{3, 2}));
    EXPECT_EQ(Rec::freed, Ints{1});
}

TEST_F(ResourceList, RemovingARecordTwiceDuringAWalkChangesNothing) {
    WalkLive([&](Rec& r) {
        if (r.id != 3) return;
        list_.Remove(&R(2));
        // The record must not be chained again: put in front of itself, 2 would have next_dead
        // pointing to 2, and freeing along the chain would meet it again after its deletion.
        list_.Remove(&R(2));
        EXPECT_EQ(DeadChain(list_), Ints{2});
    });
    EXPECT_EQ(Rec::freed, Ints{2});
}

TEST_F(ResourceList, NestedWalksFreeOnlyAtTheOutermostEnd) {
    Ints inner;
    WalkLive([&](Rec& r) {
        if (r.id != 3) return;
        // A second walk over the same list raises in_iterate to 2, and leaving this loop takes it
        // back to 1. Only the step from 1 to 0 may free, as the outer walk still stands on a
        // linked record.
        for (Rec* s : list_.LiveRecords()) {
            inner.push_back(s->id);
            if (s->id == 2) list_.Remove(s);
        }
        EXPECT_EQ(list_.in_iterate, 1);
        EXPECT_EQ(Rec::freed, Ints{}) << "the inner end frees nothing";
        EXPECT_EQ(list_.Find(&R(2)), &R(2)) << "a lookup still finds the dead record";
    });
    EXPECT_EQ(inner, (Ints{3, 2, 1}));
    EXPECT_EQ(Rec::freed, Ints{2});
    // Takes the pointer from records_ instead of going through R, because the record is gone and
    // only its address is compared.
    EXPECT_EQ(list_.Find(records_[1]), nullptr);
}

TEST_F(ResourceList, DeadRecordsAreFreedLatestRemovalFirst) {
    WalkLive([&](Rec& r) {
        if (r.id == 3) {
            // 1 is chained first and 3 is put in front of it, so the chain reads 3, 1 and is freed
            // in that order.
            list_.Remove(&R(1));
            list_.Remove(&R(3));
        }
    });
    EXPECT_EQ(Rec::freed, (Ints{3, 1}));
    EXPECT_EQ(Linked(list_), Ints{2});
}

TEST_F(ResourceList, RecordAddedDuringAForwardWalkIsNotVisited) {
    const Ints visited = WalkLive([&](Rec& r) {
        // 4 becomes the head, in front of 3 where the walk stands. A forward walk only follows
        // next links, so it never gets back there.
        if (r.id == 3) Add(4);
    });
    EXPECT_EQ(visited, (Ints{3, 2, 1}));
    EXPECT_EQ(Linked(list_), (Ints{4, 3, 2, 1}));
}

TEST_F(ResourceList, BackwardWalkStartsAtTheTailAndReachesARecordAddedMeanwhileLast) {
    Ints visited;
    // At 1 the list becomes 4, 3, 2, 1. At 2 the record ahead, 3, is marked dead but stays linked,
    // so the walk passes over it and still reaches 4.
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
        // This walk does not skip dead records. 2 is still there to be seen because the
        // surrounding live walk holds back its freeing.
        for (Rec* s : list_.AllRecords()) all.push_back(s->id);
        EXPECT_EQ(all, (Ints{3, 2, 1}));
    });
}

TEST_F(ResourceList, RemovalWithoutAWalkFreesAtOnce) {
    // Taken while the record exists; after the removal it serves only as an address to look up.
    const void* handle = &R(2);
    list_.Remove(&R(2));
    EXPECT_EQ(Rec::freed, Ints{2});
    EXPECT_EQ(Linked(list_), (Ints{3, 1}));
    EXPECT_EQ(list_.Find(handle), nullptr);
    EXPECT_FALSE(list_.has_dead);
    list_.Remove(&R(3));  // the head
    list_.Remove(&R(1));  // the last one
    EXPECT_EQ(list_.head, nullptr);
}

TEST_F(ResourceList, LookupComparesAddressesOnly) {
    int local = 0;
    EXPECT_EQ(list_.Find(&R(1)), &R(1));
    EXPECT_EQ(list_.Find(nullptr), nullptr);
    EXPECT_EQ(list_.Find(&local), nullptr);
    // Nothing can be read at this address, so the lookup has to compare it with the records and
    // never follow it.
    EXPECT_EQ(list_.Find(reinterpret_cast<const void*>(0x10)), nullptr);
    // A lookup must not leave a walk open, or later removals would never free.
    EXPECT_EQ(list_.in_iterate, 0);
}

// The walk ends with its scope, however the scope is left.
TEST_F(ResourceList, WalkEndsOnEarlyReturnAndOnException) {
    // Reading r->id after Remove is fine only because the walk keeps the record allocated. The
    // returned pointer is dangling for the caller, since leaving the function ends the walk.
    auto findAndRemove = [&](int id) -> Rec* {
        for (Rec* r : list_.LiveRecords()) {
            list_.Remove(r);
            if (r->id == id) return r;
        }
        return nullptr;
    };
    findAndRemove(2);
    EXPECT_EQ(list_.in_iterate, 0);
    // The walk removed 3, then 2, and returned. The chain 2, 3 was freed on the way out.
    EXPECT_EQ(Rec::freed, (Ints{2, 3}));

    // Only 1 is left. The exception leaves the loop during the callback, and unwinding must end
    // the walk and free the record as a normal exit would.
    EXPECT_THROW(WalkLive([&](Rec& r) {
                     list_.Remove(&r);
                     throw std::runtime_error("callback failed");
                 }),
                 std::runtime_error);
    EXPECT_EQ(list_.in_iterate, 0);
    EXPECT_EQ(Rec::freed, (Ints{2, 3, 1}));
    EXPECT_EQ(list_.head, nullptr);
}

// The hot keys' way: the core of removal with the list's own bookkeeping.
TEST_F(ResourceList, KillResourceIsTheCoreOfRemoval) {
    // Does by hand what the list's Remove does around the core. The core is given only the head,
    // the dead chain and the iterating flag, so the caller has to set has_dead. Validate before
    // and after shows that the links and the dead chain agree.
    auto kill = [&](Rec& r) {
        list_.Validate();
        const bool iterating = list_.in_iterate != 0;
        TVEKResource_t<Rec>::TVEKKillResource(list_.head, list_.dead_list, &r, iterating);
        if (iterating) list_.has_dead = true;
        list_.Validate();
    };
    WalkLive([&](Rec& r) {
        if (r.id == 3) kill(R(2));
    });
    EXPECT_EQ(Rec::freed, Ints{2});
    // No walk is open now, so iterating is false and the record is freed at once.
    kill(R(3));
    EXPECT_EQ(Rec::freed, (Ints{2, 3}));
    EXPECT_EQ(Linked(list_), Ints{1});
}

// ---- Consistency checks ------------------------------------------------------------

TEST_F(ResourceList, UnbalancedWalksAreReportedAndHarmless) {
    // An end without a begin: it is reported, and the count stays at 0 instead of going negative.
    list_.EndIterate();
    EXPECT_EQ(list_.in_iterate, 0);
    list_.in_iterate = -2;
    list_.BeginIterate();
    EXPECT_EQ(FailedConditions(), (Texts{"in_iterate > 0", "in_iterate >= 0"}));
    // The count was damaged on purpose; TearDown can only empty the list when it is 0 again.
    list_.in_iterate = 0;

    RecordingChecks::failures.clear();
    RecordingChecks::handler = false;
    // Staying at 0 does not depend on the handler, only the report does.
    list_.EndIterate();
    EXPECT_EQ(list_.in_iterate, 0);
    EXPECT_EQ(FailedConditions(), Texts{}) << "no handler, no check";
}

// These must match the condition texts received by Fail character for character. Rewording a check
// in the header, even its spacing, means changing it here as well.
constexpr const char* kInv1 = "!head || head->get_prev() == NULL";
constexpr const char* kInv2 = "h->get_prev() == NULL || h->get_prev()->get_next() == h";
constexpr const char* kInv3 = "h->get_next() == NULL || h->get_next()->get_prev() == h";
constexpr const char* kInv4 = "h->is_dead() == (d != NULL)";
constexpr const char* kInv5 = "d->is_dead()";
constexpr const char* kInv6 = "h != NULL";

// A damage done to the healthy list 3, 2, 1 (the records by id, and one
// record that is in no list), and what Validate reports about it, in order.
struct Damage {
    // Also becomes the last part of the test's name, so it has to be unique and made of letters,
    // digits or underscores.
    const char* name;
    // May only change links and flags. The records must stay allocated, because TearDown deletes
    // all three.
    std::function<void(List&, std::function<Rec&(int)>, Rec& outsider)> apply;
    Texts reports;
};
// Found by GoogleTest through the parameter's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const Damage& d, std::ostream* out) { *out << d.name; }

// Not derived from ResourceList, whose TearDown removes records through the very links that are
// damaged here.
class BrokenList : public testing::TestWithParam<Damage> {
protected:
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
        // Marked dead beforehand, so that chaining it breaks a single rule: it passes
        // "d->is_dead()" and fails only for not being linked in the list.
        outsider_.dead = true;
        GetParam().apply(list_, [this](int id) -> Rec& { return *records_[id - 1]; }, outsider_);
    }
    List list_;
    std::vector<Rec*> records_;
    Rec outsider_{9};
};

TEST_P(BrokenList, IsReportedWithTheConditionTextFileAndLine) {
    ASSERT_EQ(FailedConditions(), Texts{});
    RecordingChecks::handler = true;
    Break();
    list_.Validate();
    // The order counts: Validate goes along the list first and then along the dead chain.
    EXPECT_EQ(FailedConditions(), GetParam().reports);
    for (const Failure& f : RecordingChecks::failures) {
        // Only the end is compared, as the front of the path depends on how the compiler was
        // called.
        EXPECT_TRUE(f.file.ends_with("Src/TVEKPrivate.h")) << f.file;
        EXPECT_GT(f.line, 0);
    }
}

TEST_P(BrokenList, IsNotEvenLookedAtWithoutAHandler) {
    RecordingChecks::handler = false;
    Break();
    list_.Validate();
    EXPECT_EQ(FailedConditions(), Texts{});
}

// Validate reads nothing without a handler: a head that would crash any read.
TEST(ResourceListWithoutHandler, ValidateReadsNothing) {
    RecordingChecks::handler = false;
    RecordingChecks::failures.clear();
    List list;
    list.head = reinterpret_cast<Rec*>(0x10);
    list.Validate();
    // With no dead records to free, even the end of the outermost walk must leave the head alone.
    list.BeginIterate();
    list.EndIterate();
    EXPECT_EQ(FailedConditions(), Texts{});
}

// BrokenBackLink sets 1.prev to 3. Validate reaches 2 first, whose next is 1 but 1.prev is not 2,
// giving kInv3; then at 1 the predecessor 3 has 2 as its next, giving kInv2. HeadWithAPredecessor
// fails both rules at the head, as 1.next is null and not 3. ChainedButNotDead is noticed twice,
// once at record 2 in the list and once in the dead chain.
INSTANTIATE_TEST_SUITE_P(
    Damages, BrokenList,
    testing::Values(
        Damage{"HeadWithAPredecessor",
               [](List&, auto r, Rec&) { r(3).prev = &r(1); }, {kInv1, kInv2}},
        Damage{"BrokenBackLink", [](List&, auto r, Rec&) { r(1).prev = &r(3); }, {kInv3, kInv2}},
        Damage{"DeadButNotChained", [](List&, auto r, Rec&) { r(2).dead = true; }, {kInv4}},
        Damage{"ChainedButNotDead",
               [](List& list, auto r, Rec&) { list.dead_list = &r(2); }, {kInv4, kInv5}},
        Damage{"ChainedButNotLinked",
               [](List& list, auto, Rec& outsider) { list.dead_list = &outsider; }, {kInv6}}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

}  // namespace
