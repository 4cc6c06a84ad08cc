// The resource list: the one way the library keeps records that plugins
// register and the library calls back.
//
// OVERVIEW. A TVEKResourceList<T, Kind> holds the records of one kind: draw
// callbacks, key sniffers, hot keys, windows, map layers, map creation hooks,
// flight loops, command handlers. It is an intrusive doubly linked list; T
// derives from TVEKResource_t<T>, which carries the links. Its one special
// property: a record may be removed while the list is being walked, from
// inside the very callback the walk is calling or from anything that callback
// calls. Such a record is only marked dead and chained. It stays linked, so
// every walk in progress can still step past it, and the outermost walk frees
// it when it ends. Every record gets a handle (TVEKHandles.h) when it is
// added; the handle stops being found when the record is freed.
//
// TYPICAL USAGE.
//     TVEKFlightLoopID id = gFlightLoops.Add(new TVEKFlightLoopRecord{...});
//     for (TVEKFlightLoopRecord* loop : gFlightLoops.LiveRecords())
//         call(loop);                                   // may Remove any record
//     if (TVEKFlightLoopRecord* loop = gFlightLoops.FindLive(handle)) use(loop);
//     const auto pin = gMapLayers.PinRecords();         // across a call out
//     gFlightLoops.Remove(loop);
//     gFlightLoops.RemoveOwnedBy(plugin);
//
// WARNING. A walk is an object: it begins when it is made and ends when it
// goes, also on an early return or an exception. Let a range-for hold it, and
// keep no record pointer past the end of the walk (or pin) that produced it,
// since that end may free the record. A plugin's handle is looked up with
// Find or FindLive before anything reads through it.
//
// WHAT A WALK SEES. Records are added at the head (Add), at the tail
// (AddAtBack) or in front of a given record (AddBefore). With TVEKWalkSees::kAdditions, a walk reaches a record added
// during it if the record lands ahead of it: never for a forward walk and an
// Add, last for a backward walk. With TVEKWalkSees::kExistingOnly no walk
// ever reaches a record added after it began: that record first runs in the
// next walk. MoveToFront relinks at once, also during a walk: a forward walk
// standing on the moved record goes on with its new successor, the former
// head, and so meets the records in front of it again.
//
// The consistency checks (Validate and the two walk checks) go to the host's
// assertion handler and are not even evaluated without one. Checks is a
// policy so that the list can also be tested on its own: Active() says whether
// checks run, Fail() receives the text, file and line of a failed one.
#pragma once

#include "TVEKHandles.h"
#include "TVEKLog.h"

#include <cstddef>  // NULL, in the checks' texts
#include <cstdint>
#include <vector>

enum class TVEKWalkSees { kAdditions, kExistingOnly };

struct TVEKHostAssertions {
    static bool Active() { return TVEKHasAssertHandler(); }
    static void Fail(const char* condition, const char* file, int line) {
        TVEKFailAssertion(condition, file, line);
    }
};

template <typename T, TVEKHandleKind Kind, TVEKWalkSees Sees, typename Checks>
class TVEKResourceList;

template <typename T>
class TVEKResource_t {
public:
    TVEKResource_t(int ownerId = -1) : owner(ownerId) {}

    // The plugin the record belongs to: the one current when it was made.
    int owner;

    T* get_next() const { return next; }
    T* get_prev() const { return prev; }
    bool is_dead() const { return dead; }
    // The value plugins and the host hold for this record.
    void* handle() const { return handle_; }

private:
    template <typename, TVEKHandleKind, TVEKWalkSees, typename>
    friend class TVEKResourceList;
    friend struct TVEKResourceListTestAccess;

    T* next = nullptr;       // toward the tail
    bool dead = false;       // removed during a walk and still linked
    T* prev = nullptr;       // toward the head
    T* next_dead = nullptr;  // the list's chain of dead records
    T* owner_next = nullptr;  // the chain of the same owner's records
    T* owner_prev = nullptr;
    void* handle_ = nullptr;
    std::uint64_t serial = 0;  // order of addition, for kExistingOnly walks
};

// The condition's own text is what the host's handler receives.
#define TVEK_LIST_CHECK(condition)                              \
    do {                                                        \
        if (Checks::Active() && !(condition))                   \
            Checks::Fail(#condition, __FILE__, __LINE__);       \
    } while (0)

template <typename T, TVEKHandleKind Kind, TVEKWalkSees Sees = TVEKWalkSees::kAdditions,
          typename Checks = TVEKHostAssertions>
class TVEKResourceList {
public:
    TVEKResourceList() = default;
    TVEKResourceList(const TVEKResourceList&) = delete;
    TVEKResourceList& operator=(const TVEKResourceList&) = delete;

    // A walk from its making to its end. kLiveOnly skips dead records
    // (dispatching walks); without it every linked record is visited
    // (matching by contents). The following record is read only when the
    // iterator advances, after the caller is done with the current one.
    template <bool kLiveOnly, bool kBackward>
    class Walk {
    public:
        explicit Walk(TVEKResourceList& list) : list_(list), firstUnseen_(list.nextSerial_) {
            list_.BeginIterate();
        }
        ~Walk() { list_.EndIterate(); }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

        class Iterator {
        public:
            Iterator(T* at, std::uint64_t firstUnseen) : firstUnseen_(firstUnseen) {
                at_ = Skip(at);
            }
            T* operator*() const { return at_; }
            Iterator& operator++() {
                at_ = Skip(Step(at_));
                return *this;
            }
            bool operator==(const Iterator& other) const { return at_ == other.at_; }

        private:
            static T* Step(T* r) { return kBackward ? r->prev : r->next; }
            bool Passes(const T* r) const {
                if (kLiveOnly && r->dead) return false;
                return Sees == TVEKWalkSees::kAdditions || r->serial < firstUnseen_;
            }
            T* Skip(T* r) const {
                while (r && !Passes(r)) r = Step(r);
                return r;
            }
            T* at_;
            std::uint64_t firstUnseen_;
        };

        Iterator begin() const {
            return Iterator(kBackward ? list_.tail_ : list_.head_, firstUnseen_);
        }
        Iterator end() const { return Iterator(nullptr, firstUnseen_); }

    private:
        TVEKResourceList& list_;
        std::uint64_t firstUnseen_;
    };

    // Keeps every record readable until it goes, as a walk does, for an
    // operation that calls plugin or host code and then touches a record.
    class Pin {
    public:
        explicit Pin(TVEKResourceList& list) : list_(list) { list_.BeginIterate(); }
        ~Pin() { list_.EndIterate(); }
        Pin(const Pin&) = delete;
        Pin& operator=(const Pin&) = delete;

    private:
        TVEKResourceList& list_;
    };

    // Front to back, the live records: the walk of a dispatching hook.
    Walk<true, false> LiveRecords() { return Walk<true, false>(*this); }
    // Back to front (tail first), the live records.
    Walk<true, true> LiveRecordsBackward() { return Walk<true, true>(*this); }
    // Front to back, dead records included.
    Walk<false, false> AllRecords() { return Walk<false, false>(*this); }
    [[nodiscard]] Pin PinRecords() { return Pin(*this); }

    // The linked record of a handle, or null. Dead records count: one removed
    // during the walk in progress is found until that walk ends.
    T* Find(const void* handle) const { return handles_.Find(handle); }
    // The same without the dead ones.
    T* FindLive(const void* handle) const {
        T* r = handles_.Find(handle);
        return r && !r->dead ? r : nullptr;
    }

    // Links a freshly made record in at the head (Add) or the tail, also
    // during walks, and returns its handle. The list owns the record from
    // here on; when no handle is left it frees it at once and returns null.
    void* Add(T* r) { return Link(r, head_); }
    void* AddAtBack(T* r) { return Link(r, nullptr); }
    // In front of a linked record (at the back for null), for lists that keep
    // an order of their own.
    void* AddBefore(T* r, T* position) { return Link(r, position); }

    // Frees r now, or, during a walk, marks it dead for the outermost end.
    void Remove(T* r) {
        Validate();
        if (!r->dead) --OwnerOf(r->owner).live;
        if (in_iterate == 0) {
            Unlink(r);
            Free(r);
        } else if (!r->dead) {
            r->dead = true;
            r->next_dead = dead_list;
            dead_list = r;
            has_dead = true;
        }
        Validate();
    }

    // Removes the first live record, front to back, that matches. True when
    // there was one.
    template <typename Match>
    bool RemoveFirst(const Match& match) {
        for (T* r : LiveRecords())
            if (match(*r)) {
                Remove(r);
                return true;
            }
        return false;
    }
    // Whether a live record matches, for a question that calls no plugin or
    // host code: no walk is begun for it.
    template <typename Match>
    bool AnyLive(const Match& match) const {
        for (const T* r = head_; r; r = r->next)
            if (!r->dead && match(*r)) return true;
        return false;
    }

    // The live records of one owner: counted and chained as they come and
    // go, so that a plugin's cleanup costs what the plugin has, whatever the
    // others have.
    int CountOwnedBy(int owner) const { return OwnerOf(owner).live; }
    void RemoveOwnedBy(int owner) {
        // Removal frees at once outside a walk: the next is read first.
        T* next = nullptr;
        for (T* r = OwnerOf(owner).first; r; r = next) {
            next = r->owner_next;
            if (!r->dead) Remove(r);
        }
    }

    // Relinks a live record at the head.
    void MoveToFront(T* r) {
        Validate();
        Unlink(r);
        LinkAtHead(r);
        Validate();
    }

    bool Empty() const { return head_ == nullptr; }

    // Quadratic, which is why it runs only for a host with an assertion handler.
    void Validate() const {
        if (!Checks::Active()) return;
        const T* head = head_;
        TVEK_LIST_CHECK(!head || head->get_prev() == NULL);
        for (const T* h = head; h; h = h->get_next()) {
            TVEK_LIST_CHECK(h->get_prev() == NULL || h->get_prev()->get_next() == h);
            TVEK_LIST_CHECK(h->get_next() == NULL || h->get_next()->get_prev() == h);
            const T* d = InDeadChain(h);
            TVEK_LIST_CHECK(h->is_dead() == (d != NULL));
        }
        for (const T* d = dead_list; d; d = d->next_dead) {
            TVEK_LIST_CHECK(d->is_dead());
            const T* h = Linked(d);
            TVEK_LIST_CHECK(h != NULL);
        }
    }

private:
    friend struct TVEKResourceListTestAccess;

    void* Link(T* r, T* before) {
        void* handle = handles_.Issue(r);
        if (!handle) {
            delete r;
            return nullptr;
        }
        Validate();
        r->handle_ = handle;
        r->serial = nextSerial_++;
        r->dead = false;
        r->next_dead = nullptr;
        LinkBefore(r, before);
        Owned& owned = OwnerOf(r->owner);
        ++owned.live;
        r->owner_prev = nullptr;
        r->owner_next = owned.first;
        if (owned.first) owned.first->owner_prev = r;
        owned.first = r;
        Validate();
        return handle;
    }

    // An owner's records: how many are live, and the chain of all of them.
    struct Owned {
        int live = 0;
        T* first = nullptr;
    };
    Owned& OwnerOf(int owner) {
        if (owner < 0) return ownedByNobody_;
        const auto at = static_cast<std::size_t>(owner);
        if (at >= owned_.size()) owned_.resize(at + 1);
        return owned_[at];
    }
    const Owned& OwnerOf(int owner) const {
        static const Owned kNothing;
        if (owner < 0) return ownedByNobody_;
        const auto at = static_cast<std::size_t>(owner);
        return at < owned_.size() ? owned_[at] : kNothing;
    }

    void LinkAtHead(T* r) { LinkBefore(r, head_); }
    // before null: at the tail.
    void LinkBefore(T* r, T* before) {
        r->next = before;
        r->prev = before ? before->prev : tail_;
        if (r->prev)
            r->prev->next = r;
        else
            head_ = r;
        if (before)
            before->prev = r;
        else
            tail_ = r;
    }
    void Unlink(T* r) {
        if (r == head_) head_ = r->next;
        if (r == tail_) tail_ = r->prev;
        if (r->prev) r->prev->next = r->next;
        if (r->next) r->next->prev = r->prev;
        r->next = nullptr;
        r->prev = nullptr;
    }
    void Free(T* r) {
        Owned& owned = OwnerOf(r->owner);
        if (r->owner_prev)
            r->owner_prev->owner_next = r->owner_next;
        else
            owned.first = r->owner_next;
        if (r->owner_next) r->owner_next->owner_prev = r->owner_prev;
        handles_.Retire(r->handle_);
        delete r;
    }

    void BeginIterate() {
        TVEK_LIST_CHECK(in_iterate >= 0);
        ++in_iterate;
    }
    void EndIterate() {
        TVEK_LIST_CHECK(in_iterate > 0);
        in_iterate = in_iterate > 0 ? in_iterate - 1 : 0;
        if (has_dead && in_iterate == 0) [[unlikely]]
            FreeDead();
    }

    [[gnu::noinline]] void FreeDead() {
        Validate();
        while (T* d = dead_list) {
            dead_list = d->next_dead;
            Unlink(d);
            Free(d);
        }
        has_dead = false;
        Validate();
    }

    const T* InDeadChain(const T* r) const {
        for (const T* d = dead_list; d; d = d->next_dead)
            if (d == r) return d;
        return nullptr;
    }
    const T* Linked(const T* r) const {
        for (const T* h = head_; h; h = h->get_next())
            if (h == r) return h;
        return nullptr;
    }

    T* head_ = nullptr;      // the newest record first (or the front-most window)
    T* tail_ = nullptr;
    T* dead_list = nullptr;  // through next_dead, the latest removal first
    int in_iterate = 0;      // walks and pins in progress, each nested one counted
    bool has_dead = false;   // dead records wait for the outermost end
    std::uint64_t nextSerial_ = 0;
    TVEKHandleRegistry<T, Kind> handles_;
    std::vector<Owned> owned_;  // by owner id
    Owned ownedByNobody_;       // ids below 0
};

#undef TVEK_LIST_CHECK
