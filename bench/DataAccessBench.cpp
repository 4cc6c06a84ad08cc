// What a dataref read or write costs: TVEKGetDataf / TVEKSetDataf through a
// handle against calling the same trivial accessor through a function
// pointer, with the ratio of the two as a counter, and the allocations each
// call makes (operator new is counted in this program, which sees the
// library's allocations too). Then TVEKFindDataRef on maps of 1k to 100k
// names, fitted against log N.

#include <TVEK/TVEKDataAccess.h>

#include "TVEKStandInHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

// ---- Counting allocations ---------------------------------------------------

namespace {
long long g_allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
// Allocations made by the library per registration, over all made so far:
// shows that the counting sees the library's allocations.
long long g_registrationAllocations = 0;

void RegisterNames(size_t count) {
    g_names.reserve(count);
    char name[64];
    while (g_names.size() < count) {
        std::snprintf(name, sizeof name, "bench/find/%06zu/value", g_names.size());
        g_names.emplace_back(name);
        const long long before = g_allocations;
        TVEKRegisterDataAccessor(name, TVEK_TYPE_FLOAT, 0, nullptr, nullptr, &ReadValue, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, &g_value, nullptr);
        g_registrationAllocations += g_allocations - before;
    }
}

void CountAllocations(benchmark::State& state, long long before) {
    state.counters["allocs_per_op"] = benchmark::Counter(
        static_cast<double>(g_allocations - before) / static_cast<double>(state.iterations()));
}

// ---- Single calls -----------------------------------------------------------------

void BM_DirectGetf(benchmark::State& state) {
    Host();
    float (*read)(void*) = &ReadValue;
    benchmark::DoNotOptimize(read);
    for (auto _ : state) benchmark::DoNotOptimize(read(&g_value));
}
BENCHMARK(BM_DirectGetf);

void BM_GetDataf(benchmark::State& state) {
    TVEKDataRef handle = Host().handle;
    const long long before = g_allocations;
    for (auto _ : state) benchmark::DoNotOptimize(TVEKGetDataf(handle));
    CountAllocations(state, before);
}
BENCHMARK(BM_GetDataf);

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
    const long long before = g_allocations;
    float value = 0.0f;
    for (auto _ : state) {
        TVEKSetDataf(handle, value);
        value += 1.0f;
        benchmark::ClobberMemory();
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_SetDataf);

// ---- The ratio ---------------------------------------------------------------------
//
// Each iteration times a batch of direct calls and a batch through the
// library back to back; "ratio" is library time over direct time. The
// argument is the number of other datarefs registered first, so that the
// handle test runs over many blocks.

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 1000;

template <typename Direct, typename Library>
void CompareBatches(benchmark::State& state, Direct direct, Library library) {
    RegisterNames(static_cast<size_t>(state.range(0)));
    Clock::duration directTime{}, libraryTime{};
    const long long before = g_allocations;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) direct(i);
        const auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) library(i);
        const auto t2 = Clock::now();
        directTime += t1 - t0;
        libraryTime += t2 - t1;
    }
    const double calls = static_cast<double>(state.iterations()) * kBatch;
    const double directNs = std::chrono::duration<double, std::nano>(directTime).count() / calls;
    const double libraryNs = std::chrono::duration<double, std::nano>(libraryTime).count() / calls;
    state.counters["direct_ns"] = directNs;
    state.counters["tvek_ns"] = libraryNs;
    state.counters["ratio"] = libraryNs / directNs;
    state.counters["allocs_per_op"] =
        static_cast<double>(g_allocations - before) / calls;
}

void BM_GetDatafOverDirect(benchmark::State& state) {
    TVEKDataRef handle = Host().handle;
    float (*read)(void*) = &ReadValue;
    benchmark::DoNotOptimize(read);
    CompareBatches(
        state, [&](int) { benchmark::DoNotOptimize(read(&g_value)); },
        [&](int) { benchmark::DoNotOptimize(TVEKGetDataf(handle)); });
}
BENCHMARK(BM_GetDatafOverDirect)->Arg(0);

void BM_SetDatafOverDirect(benchmark::State& state) {
    TVEKDataRef handle = Host().handle;
    void (*write)(void*, float) = &WriteValue;
    benchmark::DoNotOptimize(write);
    CompareBatches(
        state,
        [&](int i) {
            write(&g_value, static_cast<float>(i));
            benchmark::ClobberMemory();
        },
        [&](int i) {
            TVEKSetDataf(handle, static_cast<float>(i));
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_SetDatafOverDirect)->Arg(0);

// ---- Name lookup -----------------------------------------------------------------------

// Looks registered names up in a shuffled order, so that the cost is the
// map's and not the cache's best case.
void BM_FindDataRef(benchmark::State& state) {
    Host();
    const auto count = static_cast<size_t>(state.range(0));
    RegisterNames(count);
    state.counters["allocs_per_registration"] =
        static_cast<double>(g_registrationAllocations) / static_cast<double>(g_names.size());
    std::vector<const char*> order;
    for (size_t i = 0; i < count; ++i) order.push_back(g_names[i].c_str());
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    size_t next = 0;
    const long long before = g_allocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TVEKFindDataRef(order[next]));
        if (++next == order.size()) next = 0;
    }
    CountAllocations(state, before);
    state.SetComplexityN(static_cast<int64_t>(count));
}
BENCHMARK(BM_FindDataRef)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity(benchmark::oLogN);

// Once the registry holds 100k names, over some 3000 blocks.
BENCHMARK(BM_GetDatafOverDirect)->Arg(100000);
BENCHMARK(BM_SetDatafOverDirect)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
