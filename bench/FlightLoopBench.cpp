// What one flight-loop processing pass costs per loop, over 10, 1,000 and
// 100,000 loops, once with none of them due and once with all of them due
// (each called, with a callback that does nothing). A pass walks the list
// once, so the cost per loop must not grow with the count. A pass must not
// allocate either: this program counts every operator new of the process,
// the library's included, and reports the count per pass ("allocs").

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKProcessing.h>

#include "AllocationCounter.h"
#include "TVEKStandInHost.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <new>


namespace {

// The late pass: event 10 runs the flight loops and nothing else.
constexpr int kEventLateFlightLoops = 10;
constexpr float kNow = 100.0f;
constexpr float kNeverDue = 1.0e9f;  // seconds
constexpr float kEveryPass = -1.0f;

float NotDue(float, float, int, void*) { return kNeverDue; }
float EveryPass(float, float, int, void* refcon) {
    benchmark::DoNotOptimize(refcon);
    return kEveryPass;
}

// The stand-in host on an empty simulator folder, without an assertion
// handler: the list's consistency checks are for debugging hosts and would
// make every change quadratic.
tvek_host::StandInHost& Host() {
    static tvek_host::StandInHost* host = [] {
        auto* h = new tvek_host::StandInHost;
        const auto folder = std::filesystem::temp_directory_path() / "tvek-bench-empty";
        h->SetSystemPath(folder.string() + "/");
        h->Hooks().assertionHandler = nullptr;
        h->SetElapsedTime(kNow);
        h->Initialize();
        return h;
    }();
    return *host;
}

// count loops of the late phase, owned by the host (current while the
// benchmark runs). All share callback and refcon, so each unregister finds
// the head at once.
class Loops {
public:
    Loops(int count, TVEKFlightLoop_f callback, float interval)
        : count_(count), callback_(callback) {
        for (int i = 0; i < count; ++i) {
            const TVEKFlightLoopParams params = {sizeof(TVEKFlightLoopParams),
                                                 TVEK_FLIGHT_LOOP_PHASE_LATE, callback, nullptr};
            TVEKScheduleFlightLoop(TVEKCreateFlightLoop(&params), interval, 0);
        }
        Host().ClearCalls();
    }
    ~Loops() {
        for (int i = 0; i < count_; ++i) TVEKUnregisterFlightLoopCallback(callback_, nullptr);
    }
    Loops(const Loops&) = delete;
    Loops& operator=(const Loops&) = delete;

private:
    int count_;
    TVEKFlightLoop_f callback_;
};

void Passes(benchmark::State& state, TVEKFlightLoop_f callback, float interval) {
    Host();
    const int count = static_cast<int>(state.range(0));
    Loops loops(count, callback, interval);
    const std::size_t before = tvek_bench::AllocationCount();
    for (auto _ : state) benchmark::DoNotOptimize(TVEKEventHook(kEventLateFlightLoops, 0, kNow));
    const auto allocations = static_cast<double>(tvek_bench::AllocationCount() - before);
    if (allocations > 0) state.SkipWithError("a processing pass allocated");
    state.counters["per_loop"] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs"] = benchmark::Counter(allocations, benchmark::Counter::kAvgIterations);
}

void BM_PassNoneDue(benchmark::State& state) { Passes(state, NotDue, kNeverDue); }
void BM_PassAllDue(benchmark::State& state) { Passes(state, EveryPass, kEveryPass); }

BENCHMARK(BM_PassNoneDue)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_PassAllDue)->Arg(10)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
