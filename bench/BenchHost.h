// The host of every benchmark world, and the simulator folders it runs on.
//
// BenchHost is the stand-in host (host/TVEKStandInHost.h) with the slots
// that measured paths reach replaced by ones that answer at once and record
// nothing: the stand-in records every call it gets, which costs time and
// allocates, and neither belongs to the library's figure. It also has no
// assertion handler (the lists' consistency checks are for debugging hosts)
// and no host message receiver, so a broadcast reaches plugins only. Every
// measured section checks that the stand-in recorded no call meanwhile
// (Stopwatch), so a slot that a measured path reaches and that is not
// replaced here stops the program instead of skewing a figure.
//
// Plugins are copies of the benchmark plugin (BenchPlugin.c): ids 1 to N in
// the main plugins folder, in file name order.
#pragma once

#include "BenchProtocol.h"
#include "LibraryApi.h"

#include <TVEKStandInHost.h>
#include <benchmark/benchmark.h>

#include <iterator>
#include <string>
#include <vector>

namespace tvek_bench {

// One temporary folder per program run, made by the first call (the harness
// makes it before any worker starts) and removed when the program ends.
const std::string& ScratchFolder();

// A simulator folder (ending with '/') whose main plugins folder holds
// `plugins` copies of the benchmark plugin, bench_000.tvk and up; made once
// per program run and count.
std::string SimulatorFolder(int plugins);
// Its plugin files, full paths, in the order the library loads them.
std::vector<std::string> PluginFiles(int plugins);
// A user aircraft file whose aircraft folder holds one folder plugin,
// plugins/BenchAcf/lin_x64/BenchAcf.tvk, a copy of the benchmark plugin.
std::string AircraftWithOnePlugin();

// For a world found other than it should be, so that no figure is taken of
// it: prints "bench: " and the message, and aborts.
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// count registrations split in order over plugins 1 to `plugins`: plugin p
// makes numbers [First(p), First(p + 1)).
constexpr int First(int plugin, int count, int plugins) { return (plugin - 1) * count / plugins; }

// The host's clock (slot 25) in every world.
constexpr float kBenchNow = 100.0f;

// The 15 drawing phases a draw callback can be registered in.
constexpr int kPhases[] = {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 100, 101, 102};
constexpr int kPhaseCount = static_cast<int>(std::size(kPhases));
// The simulator's drawing order of the 26 drawing hook kinds.
constexpr int kDrawingOrder[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                 14, 15, 16, 17, 19, 20, 18, 23, 24, 21, 22, 25, 26};

// One frame as a simulator runs it: events 0, 10 and 9, then every drawing
// hook kind in the drawing order, each asked first whether it has anything to
// do. Inline and handed the entry points, so that a measured loop that calls
// it holds the same instructions as one that spells the frame out.
inline void SimulatorFrame(const LibraryApi& api) {
    for (int event : {0, 10, 9}) api.EventHook(event, 0, kBenchNow);
    for (int kind : kDrawingOrder)
        if (api.NeedsDrawingHook(kind, 0)) benchmark::DoNotOptimize(api.DoDrawingHook(kind, 0, nullptr));
}

class BenchHost {
public:
    // The stand-in host on SimulatorFolder(plugins), not started yet.
    explicit BenchHost(int plugins);
    BenchHost(const BenchHost&) = delete;
    BenchHost& operator=(const BenchHost&) = delete;

    // TVEKInitializePlugins: every plugin loaded and enabled.
    void Start();

    const std::string& Folder() const { return folder_; }
    tvek_host::StandInHost& StandIn() { return standIn_; }

    // Runs fn with the plugin current, from its message entry point, as the
    // plugin's own code would run; aborts when the plugin did not run it.
    template <typename F>
    void RunAs(int plugin, F&& fn) {
        struct Context {
            F* fn;
            bool ran;
        } context{&fn, false};
        BenchRun run{[](void* ctx) {
                         auto* c = static_cast<Context*>(ctx);
                         (*c->fn)();
                         c->ran = true;
                     },
                     &context};
        SendRun(plugin, &run);
        if (!context.ran) Fail("plugin %d did not run the code sent to it", plugin);
    }

private:
    void SendRun(int plugin, BenchRun* run);

    std::string folder_;
    tvek_host::StandInHost standIn_;
};

// The stand-in host of the world in this process, if any: the harness checks
// that it records nothing during measured sections.
const tvek_host::StandInHost* WatchedStandIn();

}  // namespace tvek_bench
