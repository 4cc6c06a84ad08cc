// What a dataref read or write costs: TVEKGetDataf / TVEKSetDataf through a
// handle against calling the same trivial accessor through a function
// pointer, with the ratios printed at the end, and the allocations each call
// makes (operator new is counted in this program, which sees the library's
// allocations too). Then TVEKFindDataRef on maps of 1k to 100k names, fitted
// against log N, and the reads and writes again once 100k names exist.

#include <TVEK/TVEKDataAccess.h>
#include <TVEK/TVEKPlugin.h>

#include "AllocationCounter.h"
#include "TVEKStandInHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// ---- A host and a trivial dataref ---------------------------------------------

float g_value = 1.0f;
float ReadValue(void* refcon) { return *static_cast<float*>(refcon); }
void WriteValue(void* refcon, float value) { *static_cast<float*>(refcon) = value; }

// The stand-in host started on an empty simulator folder, then one float
// dataref published by the host, read and written as every plugin reads a
// host value.
struct BenchHost {
    BenchHost() {
        const auto folder = std::filesystem::temp_directory_path() / "tvek-bench-empty/";
        host.SetSystemPath(folder.string());
        host.Initialize();
        handle = TVEKRegisterDataAccessor("bench/value", TVEK_TYPE_FLOAT, 1, nullptr, nullptr,
                                          &ReadValue, &WriteValue, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, &g_value,
                                          &g_value);
    }
    tvek_host::StandInHost host;
    TVEKDataRef handle = nullptr;
};

BenchHost& Host() {
    static BenchHost host;
    return host;
}

// The names of the lookup benchmark, registered as the host. The registry
// only grows, so it holds at least `count` names afterwards.
std::vector<std::string> g_names;
std::vector<TVEKDataRef> g_handles;
// Allocations made by the library per registration, over all made so far:
// shows that the counting sees the library's allocations.
long long g_registrationAllocations = 0;

void RegisterNames(size_t count) {
    g_names.reserve(count);
    char name[64];
    while (g_names.size() < count) {
        std::snprintf(name, sizeof name, "bench/find/%06zu/value", g_names.size());
        g_names.emplace_back(name);
        const long long before = tvek_bench::AllocationCount();
        g_handles.push_back(TVEKRegisterDataAccessor(
            name, TVEK_TYPE_FLOAT, 0, nullptr, nullptr, &ReadValue, nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &g_value, nullptr));
        g_registrationAllocations += tvek_bench::AllocationCount() - before;
    }
}

void CountAllocations(benchmark::State& state, long long before) {
    state.counters["allocs_per_op"] = benchmark::Counter(
        static_cast<double>(tvek_bench::AllocationCount() - before) / static_cast<double>(state.iterations()));
}

// ---- Single calls -----------------------------------------------------------------

void BM_DirectGetf(benchmark::State& state) {
    Host();
    float (*read)(void*) = &ReadValue;
    benchmark::DoNotOptimize(read);
    for (auto _ : state) benchmark::DoNotOptimize(read(&g_value));
}
BENCHMARK(BM_DirectGetf);

// The floor: a call into the library that does nothing but return the
// current plugin.
void BM_EmptyLibraryCall(benchmark::State& state) {
    Host();
    for (auto _ : state) benchmark::DoNotOptimize(TVEKGetMyID());
}
BENCHMARK(BM_EmptyLibraryCall);

// The argument: how many other datarefs exist, so that the handle test runs
// over many blocks.
void BM_GetDataf(benchmark::State& state) {
    TVEKDataRef handle = Host().handle;
    RegisterNames(static_cast<size_t>(state.range(0)));
    const long long before = tvek_bench::AllocationCount();
    for (auto _ : state) benchmark::DoNotOptimize(TVEKGetDataf(handle));
    CountAllocations(state, before);
}
BENCHMARK(BM_GetDataf)->Arg(0);

void BM_DirectSetf(benchmark::State& state) {
    Host();
    void (*write)(void*, float) = &WriteValue;
    benchmark::DoNotOptimize(write);
    float value = 0.0f;
    for (auto _ : state) {
        write(&g_value, value);
        value += 1.0f;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirectSetf);

void BM_SetDataf(benchmark::State& state) {
    TVEKDataRef handle = Host().handle;
    RegisterNames(static_cast<size_t>(state.range(0)));
    const long long before = tvek_bench::AllocationCount();
    float value = 0.0f;
    for (auto _ : state) {
        TVEKSetDataf(handle, value);
        value += 1.0f;
        benchmark::ClobberMemory();
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_SetDataf)->Arg(0);

// ---- Name lookup -----------------------------------------------------------------------

// Looks registered names up in a shuffled order, so that each lookup walks
// a path of the tree that is mostly not in the processor's cache; in name
// order the paths of neighbours overlap and stay cached, which leaves the
// comparisons.
void FindDataRef(benchmark::State& state, bool shuffled) {
    Host();
    const auto count = static_cast<size_t>(state.range(0));
    RegisterNames(count);
    state.counters["allocs_per_registration"] =
        static_cast<double>(g_registrationAllocations) / static_cast<double>(g_names.size());
    std::vector<const char*> order;
    for (size_t i = 0; i < count; ++i) order.push_back(g_names[i].c_str());
    if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(7));
    size_t next = 0;
    const long long before = tvek_bench::AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(TVEKFindDataRef(order[next]));
        if (++next == order.size()) next = 0;
    }
    CountAllocations(state, before);
    state.SetComplexityN(static_cast<int64_t>(count));
}

void BM_FindDataRef(benchmark::State& state) { FindDataRef(state, true); }
BENCHMARK(BM_FindDataRef)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity(benchmark::oLogN);
void BM_FindDataRefInNameOrder(benchmark::State& state) { FindDataRef(state, false); }
BENCHMARK(BM_FindDataRefInNameOrder)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity(benchmark::oLogN);

// Once the registry holds 100k names, in some 3000 blocks.
BENCHMARK(BM_GetDataf)->Arg(100000);
BENCHMARK(BM_SetDataf)->Arg(100000);

// Reads that go round 100k different handles: most miss the library's cache
// of known records and pay for the search of the block index, and for
// memory that is not in the processor's cache.
void BM_GetDatafAcrossHandles(benchmark::State& state) {
    Host();
    RegisterNames(static_cast<size_t>(state.range(0)));
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TVEKGetDataf(g_handles[next]));
        if (++next == g_handles.size()) next = 0;
    }
}
BENCHMARK(BM_GetDatafAcrossHandles)->Arg(100000);

// ---- The ratios ----------------------------------------------------------------------------

// The console output, then each library call's time over the direct call's
// (medians when repeated).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.report_big_o || run.report_rms) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median)
                cpuTime_[run.run_name.str()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        Ratio("An empty library call (TVEKGetMyID)", "BM_EmptyLibraryCall", "BM_DirectGetf",
              nullptr);
        for (const char* arg : {"0", "100000"}) {
            Ratio("TVEKGetDataf", "BM_GetDataf/" + std::string(arg), "BM_DirectGetf", arg);
            Ratio("TVEKSetDataf", "BM_SetDataf/" + std::string(arg), "BM_DirectSetf", arg);
        }
    }

private:
    void Ratio(const char* what, const std::string& library, const std::string& direct,
               const char* others) {
        const auto l = cpuTime_.find(library), d = cpuTime_.find(direct);
        if (l == cpuTime_.end() || d == cpuTime_.end() || d->second <= 0) return;
        char line[160];
        if (others)
            std::snprintf(line, sizeof line, "%s over the direct call, %s other datarefs: %.2fx\n",
                          what, others, l->second / d->second);
        else
            std::snprintf(line, sizeof line, "%s over the direct call: %.2fx\n", what,
                          l->second / d->second);
        GetOutputStream() << line;
    }

    std::map<std::string, double> cpuTime_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
