// What drawing objects and probing the terrain cost. Without an error
// callback a draw call makes no checks, so it should cost what calling the
// host's draw slot once per record costs; a probe is looked up among the live
// ones before it is read, which grows with the number of probes alive.

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKScenery.h>

#include "TVEKStandInHost.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

namespace {

void DrawSlot(void* object, int, int, float x, float, float, float, float, float) {
    benchmark::DoNotOptimize(object);
    benchmark::DoNotOptimize(x);
}
int ProbeSlot(int probe, const float*, float*, float*, float*, int*) { return probe; }

// The stand-in for start-up; then cheap slots that record nothing.
struct SceneryBench {
    SceneryBench() {
        host.SetSystemPath((std::filesystem::temp_directory_path() / "tvek-bench-empty/").string());
        host.Initialize();
        host.Hooks().drawObjects = &DrawSlot;
        host.Hooks().probeTerrainXYZ = &ProbeSlot;
    }
    tvek_host::StandInHost host;
};

SceneryBench& Bench() {
    static SceneryBench bench;
    return bench;
}

std::vector<TVEKDrawInfo_t> Records(int count) {
    return std::vector<TVEKDrawInfo_t>(static_cast<size_t>(count),
                                       TVEKDrawInfo_t{sizeof(TVEKDrawInfo_t), 1, 2, 3, 4, 5, 6});
}

// The host is current: it has no error callback, so nothing is checked.
void BM_DrawObjectsUnchecked(benchmark::State& state) {
    Bench();
    std::vector<TVEKDrawInfo_t> records = Records(static_cast<int>(state.range(0)));
    TVEKObjectRef object = reinterpret_cast<TVEKObjectRef>(0x5000);
    for (auto _ : state)
        TVEKDrawObjects(object, static_cast<int>(records.size()), records.data(), 0, 0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DrawObjectsUnchecked)->Arg(1)->Arg(100);

void BM_DrawSlotDirectly(benchmark::State& state) {
    auto slot = Bench().host.Hooks().drawObjects;
    benchmark::DoNotOptimize(slot);
    std::vector<TVEKDrawInfo_t> records = Records(static_cast<int>(state.range(0)));
    void* object = reinterpret_cast<void*>(0x5000);
    for (auto _ : state)
        for (const TVEKDrawInfo_t& at : records)
            slot(object, 0, 0, at.x, at.y, at.z, at.heading, at.pitch, at.roll);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DrawSlotDirectly)->Arg(1)->Arg(100);

// Probing the newest of n live probes, the last one the lookup reaches.
void BM_ProbeTerrain(benchmark::State& state) {
    Bench();
    std::vector<TVEKProbeRef> probes;
    for (int i = 0; i < state.range(0); ++i) probes.push_back(TVEKCreateProbe(TVEK_PROBE_VERTICAL));
    TVEKProbeInfo_t info{};
    info.structSize = sizeof info;
    for (auto _ : state)
        benchmark::DoNotOptimize(TVEKProbeTerrainXYZ(probes.back(), 1, 2, 3, &info));
    for (TVEKProbeRef probe : probes) TVEKDestroyProbe(probe);
}
BENCHMARK(BM_ProbeTerrain)->Arg(1)->Arg(16)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
