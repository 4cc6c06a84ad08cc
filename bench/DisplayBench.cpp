// What the display costs per record: one whole frame of drawing hooks (every
// kind in the simulator's order, each asked first whether it has anything to
// do) with draw callbacks spread over every phase and both sides, and one
// click (down and up) routed through a stack of classic windows that all
// let it through but the back-most. Each hook walks its list once, so the
// cost per callback or per window must stay flat as the counts grow. Neither
// may allocate: this program counts every operator new of the process, the
// library's included, and reports the count per iteration ("allocs").

#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKHost.h>

#include "AllocationCounter.h"
#include "TVEKStandInHost.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>


namespace {

constexpr int kPhases[] = {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 100, 101, 102};
constexpr int kPhaseCount = static_cast<int>(std::size(kPhases));
// The simulator's drawing order of the 26 kinds.
constexpr int kDrawingOrder[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                 14, 15, 16, 17, 19, 20, 18, 23, 24, 21, 22, 25, 26};
constexpr int kClickX = 50;
constexpr int kClickY = 50;

// The stand-in host on an empty simulator folder, without an assertion
// handler: the lists' consistency checks are for debugging hosts and would
// make every change quadratic. The host itself (plugin 0, always enabled)
// owns every record made here.
tvek_host::StandInHost& Host() {
    static tvek_host::StandInHost* host = [] {
        auto* h = new tvek_host::StandInHost;
        const auto folder = std::filesystem::temp_directory_path() / "tvek-bench-display";
        h->SetSystemPath(folder.string() + "/");
        h->Hooks().assertionHandler = nullptr;
        h->Initialize();
        return h;
    }();
    return *host;
}

int Draw(int phase, int isBefore, void* refcon) {
    benchmark::DoNotOptimize(phase + isBefore);
    benchmark::DoNotOptimize(refcon);
    return 1;
}

// count callbacks, dealt round the phases and then the sides, so that every
// kind has about count / 30 of them to run.
class DrawCallbacks {
public:
    explicit DrawCallbacks(int count) : count_(count) {
        for (int i = 0; i < count_; ++i)
            TVEKRegisterDrawCallback(Draw, PhaseOf(i), SideOf(i), RefconOf(i));
    }
    ~DrawCallbacks() {
        for (int i = 0; i < count_; ++i)
            TVEKUnregisterDrawCallback(Draw, PhaseOf(i), SideOf(i), RefconOf(i));
    }
    DrawCallbacks(const DrawCallbacks&) = delete;
    DrawCallbacks& operator=(const DrawCallbacks&) = delete;

private:
    static int PhaseOf(int i) { return kPhases[i % kPhaseCount]; }
    static int SideOf(int i) { return (i / kPhaseCount) % 2; }
    static void* RefconOf(int i) {
        return reinterpret_cast<void*>(static_cast<std::intptr_t>(i + 1));
    }
    int count_;
};

void DrawFrame() {
    for (int kind : kDrawingOrder)
        if (TVEKNeedsDrawingHook(kind, 0))
            benchmark::DoNotOptimize(TVEKDoDrawingHook(kind, 0, nullptr));
}

void ReportPerRecord(benchmark::State& state, int count, std::size_t allocationsBefore,
                     const char* name) {
    const auto allocations = static_cast<double>(tvek_bench::AllocationCount() - allocationsBefore);
    if (allocations > 0) state.SkipWithError("the hooks allocated");
    state.counters[name] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs"] = benchmark::Counter(allocations, benchmark::Counter::kAvgIterations);
}

void BM_DrawingFrame(benchmark::State& state) {
    Host();
    const int count = static_cast<int>(state.range(0));
    DrawCallbacks callbacks(count);
    DrawFrame();  // warm
    const std::size_t before = tvek_bench::AllocationCount();
    for (auto _ : state) DrawFrame();
    ReportPerRecord(state, count, before, "per_callback");
}

// Every mouse callback lets the click through but the back-most one's.
int PassClick(TVEKWindowID, int, int, int, void* refcon) {
    return refcon != nullptr;
}

class StackedWindows {
public:
    explicit StackedWindows(int count) {
        int takes = 1;
        for (int i = 0; i < count; ++i) {
            windows_.push_back(TVEKCreateWindow(0, 100, 100, 0, 1, nullptr, nullptr, PassClick,
                                                i == 0 ? &takes : nullptr));
        }
    }
    ~StackedWindows() {
        for (TVEKWindowID w : windows_) TVEKDestroyWindow(w);
    }
    StackedWindows(const StackedWindows&) = delete;
    StackedWindows& operator=(const StackedWindows&) = delete;

private:
    std::vector<TVEKWindowID> windows_;
};

void BM_ClickThroughStackedWindows(benchmark::State& state) {
    Host();
    const int count = static_cast<int>(state.range(0));
    StackedWindows windows(count);
    const std::size_t before = tvek_bench::AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(TVEKMouseClickHook(kClickX, kClickY, 1, 0, nullptr));
        benchmark::DoNotOptimize(TVEKMouseClickHook(kClickX, kClickY, 0, 0, nullptr));
    }
    ReportPerRecord(state, count, before, "per_window");
}

BENCHMARK(BM_DrawingFrame)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ClickThroughStackedWindows)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
