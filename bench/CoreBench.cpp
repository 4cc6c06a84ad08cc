// What the plugin-facing calls cost: a pass-through export against calling
// the host function directly, the current-plugin query, and a message sent
// to the host record.

#include <TVEK/TVEKGraphics.h>
#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>

#include "TVEKStandInHost.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

int DrawStringSlot(const float*, int x, int y, const char*, const int*, TVEKFontID) {
    return x + y;
}
void ReceiveMessage(int, int, void* param) { benchmark::DoNotOptimize(param); }

// The stand-in host on an empty simulator folder, with the two slots
// measured here replaced by trivial ones.
struct BenchHost {
    BenchHost() {
        const auto folder = std::filesystem::temp_directory_path() / "tvek-bench-empty/";
        host.SetSystemPath(folder.string());
        host.Hooks().receiveMessage = &ReceiveMessage;
        host.Hooks().drawString = reinterpret_cast<TVEKHostPassThrough_f>(&DrawStringSlot);
        host.Initialize();
    }
    tvek_host::StandInHost host;
};

BenchHost& Host() {
    static BenchHost bench;
    return bench;
}

void BM_PassThroughExport(benchmark::State& state) {
    Host();
    const float color[3] = {1, 1, 1};
    for (auto _ : state) benchmark::DoNotOptimize(TVEKDrawString(color, 1, 2, "x", nullptr, 0));
}
BENCHMARK(BM_PassThroughExport);

void BM_DirectHostCall(benchmark::State& state) {
    auto slot = reinterpret_cast<decltype(&DrawStringSlot)>(Host().host.Hooks().drawString);
    benchmark::DoNotOptimize(slot);
    const float color[3] = {1, 1, 1};
    for (auto _ : state) benchmark::DoNotOptimize(slot(color, 1, 2, "x", nullptr, 0));
}
BENCHMARK(BM_DirectHostCall);

void BM_GetMyID(benchmark::State& state) {
    Host();
    for (auto _ : state) benchmark::DoNotOptimize(TVEKGetMyID());
}
BENCHMARK(BM_GetMyID);

void BM_SendMessageToHost(benchmark::State& state) {
    Host();
    int value = 0;
    for (auto _ : state) TVEKSendMessageToPlugin(0, 1, &value);
}
BENCHMARK(BM_SendMessageToHost);

}  // namespace

BENCHMARK_MAIN();
