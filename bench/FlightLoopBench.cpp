// Flight loops: what a processing pass costs per loop when none is due and
// when all are, against a bare walk of an intrusive list of records of the
// library's size and against calling the callbacks directly; what a pass
// costs when nothing will be due for a long time, 100,000 loops against 10;
// and what scheduling or destroying one loop by its handle costs among
// 10,000 loops against among 10.
//
// The loops belong to 5 plugins, a fifth each, registered one plugin after
// the other; the pass is the host's event 0 (the early phase, which
// TVEKRegisterFlightLoopCallback gives its loops) at a clock that stands
// still, so a loop that is not due stays so.

#include <TVEK/TVEKProcessing.h>

#include "BenchHost.h"
#include "Harness.h"
#include "LibraryApi.h"

#include <cstdint>
#include <random>
#include <vector>

namespace {

using tvek_bench::Api;
using tvek_bench::BenchHost;
using tvek_bench::Fail;
using tvek_bench::First;
using tvek_bench::kBenchNow;
using tvek_bench::Opaque;
using tvek_bench::Stopwatch;

constexpr int kPlugins = 5;
constexpr int kEventEarlyFlightLoops = 0;
constexpr float kSoon = 1.0f;           // seconds: due after the clock moves on
constexpr float kLongFromNow = 1.0e9f;  // seconds
constexpr float kEveryPass = -1.0f;

float NotCalled(float, float, int, void* refcon) {
    benchmark::DoNotOptimize(refcon);
    return kSoon;
}
long gCalls = 0;  // every call, so that each world can check one pass
float EveryPass(float, float, int, void* refcon) {
    ++gCalls;
    benchmark::DoNotOptimize(refcon);
    return kEveryPass;
}

// The baseline's record: the size of the library's TVEKFlightLoopRecord
// (its list links, 48 bytes, then its 40 bytes of fields), allocated one by
// one and linked at the head as the library links a new loop.
struct WalkRecord {
    WalkRecord* next;
    bool dead;
    WalkRecord* prev;
    WalkRecord* nextDead;
    void* handle;
    std::uint64_t serial;
    float lastCallTime;
    int lastCallCycle;
    float interval;
    int phase;
    TVEKFlightLoop_f callback;
    int owner;
    void* refcon;
};
static_assert(sizeof(WalkRecord) == 88);

// What a pass does per loop before it calls anything: skip the dead and the
// other phase's loops, and test whether the loop is due.
int BareWalk(const WalkRecord* head, float now, int counter, int phase) {
    int due = 0;
    for (const WalkRecord* r = head; r; r = r->next) {
        if (r->dead || r->phase != phase || !r->callback) continue;
        if (r->interval > 0 ? now >= r->interval + r->lastCallTime
                            : r->interval < 0 && static_cast<float>(counter) >=
                                                     static_cast<float>(r->lastCallCycle) - r->interval)
            ++due;
    }
    return due;
}

// count loops of the early phase with the given interval, registered by the
// plugins; beside them the baseline's list of the same records and the same
// callbacks in the order a pass calls them (the newest first).
class LoopsWorld {
public:
    LoopsWorld(int count, float interval) : host_(kPlugins), refcons_(static_cast<std::size_t>(count)) {
        host_.Start();
        callback_ = interval < 0 ? &EveryPass : &NotCalled;
        for (int plugin = 1; plugin <= kPlugins; ++plugin)
            host_.RunAs(plugin, [&] {
                for (int i = First(plugin, count, kPlugins); i < First(plugin + 1, count, kPlugins); ++i)
                    TVEKRegisterFlightLoopCallback(callback_, interval, &refcons_[static_cast<std::size_t>(i)]);
            });
        for (int i = 0; i < count; ++i) {
            auto* r = new WalkRecord{};
            r->next = head_;
            if (head_) head_->prev = r;
            r->lastCallTime = kBenchNow;
            r->interval = interval;
            r->callback = callback_;
            r->owner = 1 + i * kPlugins / count;
            r->refcon = &refcons_[static_cast<std::size_t>(i)];
            head_ = r;
        }
        for (int i = count - 1; i >= 0; --i)
            direct_.push_back({callback_, &refcons_[static_cast<std::size_t>(i)], interval});
        // One pass calls every loop when all are due, none otherwise.
        Stopwatch check(false);
        gCalls = 0;
        Pass(check, 1);
        if (gCalls != (interval < 0 ? count : 0)) Fail("a pass called %ld of %d loops", gCalls, count);
    }

    void Pass(Stopwatch& sw, long ops) {
        auto* eventHook = Api().EventHook;
        sw.Start();
        for (long i = 0; i < ops; ++i)
            benchmark::DoNotOptimize(eventHook(kEventEarlyFlightLoops, 0, kBenchNow));
        sw.Stop();
    }

    void Walk(Stopwatch& sw, long ops) {
        const WalkRecord* head = Opaque(head_);
        sw.Start();
        for (long i = 0; i < ops; ++i) benchmark::DoNotOptimize(BareWalk(head, kBenchNow, 1, 0));
        sw.Stop();
    }

    void DirectCalls(Stopwatch& sw, long ops) {
        std::vector<Direct>& direct = *Opaque(&direct_);
        sw.Start();
        for (long i = 0; i < ops; ++i)
            for (Direct& d : direct) d.interval = d.callback(0.0f, kBenchNow, 1, d.refcon);
        benchmark::ClobberMemory();
        sw.Stop();
    }

private:
    // A callback called directly; its answer is kept, as a pass keeps it.
    struct Direct {
        TVEKFlightLoop_f callback;
        void* refcon;
        float interval;
    };
    BenchHost host_;
    std::vector<int> refcons_;
    TVEKFlightLoop_f callback_;
    WalkRecord* head_ = nullptr;
    std::vector<Direct> direct_;
};

// count loops made with TVEKCreateFlightLoop and scheduled, all plugin 1's,
// and a fixed random sequence of them.
class HandlesWorld {
public:
    explicit HandlesWorld(int count) : host_(kPlugins) {
        host_.Start();
        host_.RunAs(1, [&] {
            for (int i = 0; i < count; ++i) {
                loops_.push_back(TVEKCreateFlightLoop(&kParams));
                TVEKScheduleFlightLoop(loops_.back(), kSoon, 0);
            }
        });
        std::mt19937 random(13);
        std::uniform_int_distribution<int> pick(0, count - 1);
        for (int i = 0; i < kSequence; ++i) sequence_.push_back(pick(random));
    }

    void Schedule(Stopwatch& sw, long ops) {
        auto* schedule = Api().ScheduleFlightLoop;
        host_.RunAs(1, [&] {
            sw.Start();
            for (long i = 0; i < ops; ++i) schedule(loops_[Next()], kSoon, 0);
            sw.Stop();
        });
    }

    // Destroys a random loop and creates the one that takes its place, so
    // that the count stays.
    void DestroyAndCreate(Stopwatch& sw, long ops) {
        auto* destroy = Api().DestroyFlightLoop;
        auto* create = Api().CreateFlightLoop;
        host_.RunAs(1, [&] {
            sw.Start();
            for (long i = 0; i < ops; ++i) {
                TVEKFlightLoopID& loop = loops_[Next()];
                destroy(loop);
                loop = create(&kParams);
            }
            sw.Stop();
        });
    }

private:
    static constexpr int kSequence = 1 << 16;
    static constexpr TVEKFlightLoopParams kParams = {sizeof(TVEKFlightLoopParams),
                                                     TVEK_FLIGHT_LOOP_PHASE_EARLY, &NotCalled,
                                                     nullptr};
    std::size_t Next() {
        next_ = (next_ + 1) % kSequence;
        return static_cast<std::size_t>(sequence_[next_]);
    }
    BenchHost host_;
    std::vector<TVEKFlightLoopID> loops_;
    std::vector<int> sequence_;
    std::size_t next_ = 0;
};

TVEK_BENCH_GROUP("flightloops_none_due", [](tvek_bench::Group& g) {
    for (const auto& [count, name, goal] : {std::tuple{10, "10", 3.0}, std::tuple{1000, "1k", 1.5},
                                            std::tuple{100000, "100k", 1.5}}) {
        auto world = g.AddWorld<LoopsWorld>(name, count, kSoon);
        const long cgOps = 30000 / count + 2;
        auto pass = g.AddBatch(world, "pass", count, &LoopsWorld::Pass, cgOps);
        auto walk = g.AddBatch(world, "bare_walk", count, &LoopsWorld::Walk, cgOps);
        g.AddRatio(std::string("loops_none_due_") + name,
                   std::string("flight-loop pass, none due, per loop, ") + name +
                       " loops, against a bare walk of the same records",
                   pass, walk, goal);
    }
});

TVEK_BENCH_GROUP("flightloops_idle", [](tvek_bench::Group& g) {
    auto few = g.AddWorld<LoopsWorld>("10", 10, kLongFromNow);
    auto many = g.AddWorld<LoopsWorld>("100k", 100000, kLongFromNow);
    auto passFew = g.AddBatch(few, "pass", 1, &LoopsWorld::Pass, 1000);
    auto passMany = g.AddBatch(many, "pass", 1, &LoopsWorld::Pass, 3);
    g.AddRatio("loops_idle_growth",
               "flight-loop pass, no loop due for a long time: 100,000 loops against 10",
               passMany, passFew, 2.0);
});

TVEK_BENCH_GROUP("flightloops_all_due", [](tvek_bench::Group& g) {
    for (const auto& [count, name] : {std::tuple{10, "10"}, std::tuple{1000, "1k"},
                                      std::tuple{100000, "100k"}}) {
        auto world = g.AddWorld<LoopsWorld>(name, count, kEveryPass);
        const long cgOps = 30000 / count + 2;
        auto pass = g.AddBatch(world, "pass", count, &LoopsWorld::Pass, cgOps);
        auto direct = g.AddBatch(world, "direct_calls", count, &LoopsWorld::DirectCalls, cgOps);
        g.AddRatio(std::string("loops_all_due_") + name,
                   std::string("flight-loop pass, all due, per loop, ") + name +
                       " loops, against calling the callbacks directly",
                   pass, direct, 2.0);
    }
});

TVEK_BENCH_GROUP("flightloops_by_handle", [](tvek_bench::Group& g) {
    auto few = g.AddWorld<HandlesWorld>("10", 10);
    auto many = g.AddWorld<HandlesWorld>("10k", 10000);
    auto scheduleFew = g.AddBatch(few, "schedule", 1, &HandlesWorld::Schedule);
    auto scheduleMany = g.AddBatch(many, "schedule", 1, &HandlesWorld::Schedule);
    auto destroyFew = g.AddBatch(few, "destroy_create", 1, &HandlesWorld::DestroyAndCreate);
    auto destroyMany = g.AddBatch(many, "destroy_create", 1, &HandlesWorld::DestroyAndCreate);
    g.AddRatio("loops_schedule_growth",
               "TVEKScheduleFlightLoop on a random one of 10,000 loops, against one of 10",
               scheduleMany, scheduleFew, 2.0);
    g.AddRatio("loops_destroy_growth",
               "TVEKDestroyFlightLoop on a random one of 10,000 loops (and creating its "
               "replacement), against one of 10",
               destroyMany, destroyFew, 2.0);
});

}  // namespace

int main(int argc, char** argv) { return tvek_bench::Main(argc, argv); }
