// The measuring side of every benchmark program: figures as ratios of two
// batches measured in the same run, interleaved.
//
// OVERVIEW. A group (one Google Benchmark) declares worlds, batches and
// figures. A world is the state a figure needs (a started library with its
// plugins and registrations, and the baseline's own data); each world lives
// in a worker process of its own, forked from the program before any library
// state exists, so worlds never share datarefs, loops or plugins, and two
// sizes of the same world (10 loops and 100,000) can be measured side by
// side. A batch runs `ops` operations of one kind on its world and times
// only what its Stopwatch brackets. A figure is the ratio of two batches,
// per unit (a unit is what the figure is "per": a callback, a loop, a call),
// or the allocations per operation of one batch.
//
// HOW IT MEASURES (time mode, the default). Each batch is first calibrated
// to about --tvek_batch_us of timed work. Then rounds run every batch of the
// group once, in an order reversed every round (A B C, C B A, ...), each
// after a short untimed warm-up; a figure is the median over rounds of the
// ratio of its two batches in the same round, so that a slow stretch of a
// loaded machine hits both sides of a ratio alike. The spread printed
// beside it is half the interquartile range of those per-round ratios.
//
// --tvek_mode=smoke runs every batch once with one operation, timing
// nothing (CI proves the programs work). --tvek_mode=callgrind runs each
// batch once untimed and once with callgrind's collection switched on around
// the timed sections only, then dumps the counts under the batch's key
// (tvek:<group>/<world>/<batch>:ops=<n>); bench/run --callgrind reads them
// back as instructions per unit.
//
// Every figure is also written, one line each, to the file that
// --tvek_figures names (bench/run reads it), and printed in a table at the
// end of the program.
//
// TYPICAL USAGE.
//     struct LoopsWorld { LoopsWorld(int n); void Pass(Stopwatch&, long);
//                         void BareWalk(Stopwatch&, long); };
//     TVEK_BENCH_GROUP("loops_none_due", [](Group& g) {
//         auto w = g.AddWorld<LoopsWorld>("1k", 1000);
//         auto lib = g.AddBatch(w, "pass", 1000, &LoopsWorld::Pass);
//         auto base = g.AddBatch(w, "walk", 1000, &LoopsWorld::BareWalk);
//         g.AddRatio("loops_none_1k", "flight-loop pass, none due, ...", lib, base, 1.5);
//     });
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tvek_bench {

// Brackets the measured sections of one batch: time, allocations and, under
// callgrind, the collection of instruction counts. Start and Stop alternate;
// a batch may open as many sections as it likes (untimed resets between).
class Stopwatch {
public:
    explicit Stopwatch(bool collect) : collect_(collect) {}
    void Start();
    void Stop();
    double Nanoseconds() const { return ns_; }
    std::uint64_t Allocations() const { return allocations_; }

private:
    bool collect_;
    bool running_ = false;
    double ns_ = 0;
    std::uint64_t allocations_ = 0;
    std::uint64_t allocationsAtStart_ = 0;
    std::size_t callsAtStart_ = 0;
    std::chrono::steady_clock::time_point start_;
};

struct BatchId {
    int index = -1;
};

template <typename W>
struct WorldId {
    int index = -1;
};

class Group {
public:
    explicit Group(std::string name) : name_(std::move(name)) {}

    // A world built in its own worker process as W(args...).
    template <typename W, typename... Args>
    WorldId<W> AddWorld(std::string name, Args... args) {
        worlds_.push_back({std::move(name), [args...]() -> void* { return new W(args...); }});
        return {static_cast<int>(worlds_.size()) - 1};
    }

    // A batch of `ops` calls of fn on the world's object; each operation
    // counts `units` units. Under callgrind it runs callgrindOps operations.
    template <typename W>
    BatchId AddBatch(WorldId<W> world, std::string name, double units,
                     void (W::*fn)(Stopwatch&, long), long callgrindOps = 100) {
        batches_.push_back({world.index, std::move(name), units, callgrindOps,
                            [fn](void* w, Stopwatch& sw, long ops) { (static_cast<W*>(w)->*fn)(sw, ops); }});
        return {static_cast<int>(batches_.size()) - 1};
    }

    // measured / against per unit, at most goal. For a figure against a
    // baseline, measured is the library's batch; for a growth, the large
    // world's batch and against the small one's.
    void AddRatio(std::string id, std::string figure, BatchId measured, BatchId against,
                  double goal);
    // Allocations per operation of the batch's timed sections (the worst
    // round's), at most goal.
    void AddAllocations(std::string id, std::string figure, BatchId batch, double goal = 0);

    void Run(benchmark::State& state);

private:
    struct World {
        std::string name;
        std::function<void*()> make;
    };
    struct Batch {
        int world;
        std::string name;
        double units;
        long callgrindOps;
        std::function<void(void*, Stopwatch&, long)> fn;
    };
    struct Figure {
        std::string id, text;
        bool allocations;
        int measured, against;  // batch indices; against -1 for allocations
        double goal;
    };
    friend class GroupRun;

    std::string name_;
    std::vector<World> worlds_;
    std::vector<Batch> batches_;
    std::vector<Figure> figures_;
};

// Registers a Google Benchmark named name that declares its group with
// define and measures it.
int RegisterGroup(const char* name, std::function<void(Group&)> define);

#define TVEK_BENCH_CONCAT2(a, b) a##b
#define TVEK_BENCH_CONCAT(a, b) TVEK_BENCH_CONCAT2(a, b)
#define TVEK_BENCH_GROUP(name, ...)                                                     \
    static const int TVEK_BENCH_CONCAT(tvekBenchGroup, __LINE__) [[maybe_unused]] =     \
        ::tvek_bench::RegisterGroup(name, __VA_ARGS__)

// The program's main: the harness's flags, then Google Benchmark's.
int Main(int argc, char** argv);

// Keeps the compiler from seeing through a pointer it was handed (a
// callback, an accessor), so that a baseline calls it indirectly every time.
template <typename T>
T Opaque(T value) {
    benchmark::DoNotOptimize(value);
    return value;
}

}  // namespace tvek_bench
