// A steady frame, as a simulator runs it: events 0, 10 and 9, then every
// drawing hook kind in the drawing order (each asked first whether it has
// anything to do), with 100 flight loops (half of each phase, each due every
// pass) that read 10 host datarefs each, so 1,000 dataref reads, and 100
// draw callbacks, over 5 plugins. It must not allocate.

#include <TVEK/TVEKDataAccess.h>
#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKProcessing.h>

#include "BenchHost.h"
#include "Harness.h"
#include "LibraryApi.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using tvek_bench::Api;
using tvek_bench::BenchHost;
using tvek_bench::Fail;
using tvek_bench::First;
using tvek_bench::kPhaseCount;
using tvek_bench::kPhases;
using tvek_bench::Stopwatch;

constexpr int kPlugins = 5;
constexpr int kLoops = 100;
constexpr int kReadsPerLoop = 10;
constexpr int kDrawCallbacks = 100;

// Every read, loop call and draw call, so that the world can check a frame.
long gReads = 0, gLoopCalls = 0, gDrawCalls = 0;

float ReadFloat(void* refcon) {
    ++gReads;
    return *static_cast<float*>(refcon);
}

// A loop's refcon: the first of its datarefs.
float ReadTen(float, float, int, void* refcon) {
    ++gLoopCalls;
    auto* get = Api().GetDataf;
    const TVEKDataRef* handles = static_cast<const TVEKDataRef*>(refcon);
    float sum = 0;
    for (int i = 0; i < kReadsPerLoop; ++i) sum += get(handles[i]);
    benchmark::DoNotOptimize(sum);
    return -1.0f;
}

int Draw(int phase, int isBefore, void* refcon) {
    ++gDrawCalls;
    benchmark::DoNotOptimize(phase + isBefore);
    benchmark::DoNotOptimize(refcon);
    return 1;
}

class FrameWorld {
public:
    FrameWorld() : host_(kPlugins) {
        host_.Start();
        char name[64];
        for (int i = 0; i < kLoops * kReadsPerLoop; ++i) {
            std::snprintf(name, sizeof name, "sim/bench/frame/value_%04d", i);
            handles_.push_back(TVEKRegisterDataAccessor(
                name, TVEK_TYPE_FLOAT, 0, nullptr, nullptr, &ReadFloat, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &value_, nullptr));
        }
        for (int plugin = 1; plugin <= kPlugins; ++plugin)
            host_.RunAs(plugin, [&] {
                for (int i = First(plugin, kLoops, kPlugins); i < First(plugin + 1, kLoops, kPlugins); ++i) {
                    void* reads = &handles_[static_cast<std::size_t>(i * kReadsPerLoop)];
                    const TVEKFlightLoopParams params = {
                        sizeof(TVEKFlightLoopParams),
                        i % 2 ? TVEK_FLIGHT_LOOP_PHASE_LATE : TVEK_FLIGHT_LOOP_PHASE_EARLY, &ReadTen,
                        reads};
                    TVEKScheduleFlightLoop(TVEKCreateFlightLoop(&params), -1.0f, 0);
                }
                for (int i = First(plugin, kDrawCallbacks, kPlugins); i < First(plugin + 1, kDrawCallbacks, kPlugins); ++i)
                    TVEKRegisterDrawCallback(&Draw, kPhases[i % kPhaseCount], (i / kPhaseCount) % 2,
                                             reinterpret_cast<void*>(static_cast<std::intptr_t>(i + 1)));
            });
        Stopwatch check(false);
        Frame(check, 1);  // the first frame runs every loop once
        gReads = gLoopCalls = gDrawCalls = 0;
        Frame(check, 1);
        if (gReads != kLoops * kReadsPerLoop || gLoopCalls != kLoops || gDrawCalls != kDrawCallbacks)
            Fail("a frame made %ld reads, %ld loop calls, %ld draw calls", gReads, gLoopCalls, gDrawCalls);
    }

    void Frame(Stopwatch& sw, long ops) {
        const auto& api = Api();
        sw.Start();
        for (long i = 0; i < ops; ++i) tvek_bench::SimulatorFrame(api);
        sw.Stop();
    }

private:
    BenchHost host_;
    std::vector<TVEKDataRef> handles_;
    float value_ = 1.0f;
};

TVEK_BENCH_GROUP("steady_frame", [](tvek_bench::Group& g) {
    auto world = g.AddWorld<FrameWorld>("100_loops_100_draws_1000_reads");
    g.AddAllocations("frame_allocs",
                     "allocations per steady frame: events 0, 10, 9, every drawing hook, 100 loops, "
                     "100 draw callbacks, 1,000 dataref reads",
                     g.AddBatch(world, "frame", 1, &FrameWorld::Frame, 10));
});

}  // namespace

int main(int argc, char** argv) { return tvek_bench::Main(argc, argv); }
