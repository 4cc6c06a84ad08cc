// Drawing: one frame of every drawing hook kind, as a simulator draws it
// (each kind asked first whether it has anything to do), per registered draw
// callback, with 100 and with 10,000 callbacks over 5 plugins, against
// calling the same callbacks directly in the order the hooks call them; the
// same per-callback cost at 10,000 against 100; and registering 10,000 draw
// callbacks, per callback, against registering 100.
//
// The callbacks are dealt round the 15 phases and then the two sides, so
// that every kind has about as many as any other; each plugin registers its
// fifth one after the other.

#include <TVEK/TVEKDisplay.h>

#include "BenchHost.h"
#include "Harness.h"
#include "LibraryApi.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using tvek_bench::Api;
using tvek_bench::BenchHost;
using tvek_bench::Fail;
using tvek_bench::First;
using tvek_bench::kPhaseCount;
using tvek_bench::kPhases;
using tvek_bench::Opaque;
using tvek_bench::Stopwatch;

constexpr int kPlugins = 5;

// The drawing hook kinds in the simulator's drawing order, with what each
// runs: the phase, its before-callbacks, its after-callbacks.
struct Kind {
    int kind, phase;
    bool before, after;
};
constexpr Kind kDrawingOrder[] = {
    {1, 0, true, true},     {2, 5, true, false},    {3, 5, false, true},
    {4, 10, true, false},   {5, 10, false, true},   {6, 15, true, false},
    {7, 15, false, true},   {8, 20, true, false},   {9, 20, false, true},
    {10, 25, true, false},  {11, 25, false, true},  {12, 30, true, true},
    {13, 35, true, true},   {14, 40, true, false},  {15, 40, false, true},
    {16, 45, true, false},  {17, 45, false, true},  {19, 50, true, false},
    {20, 50, false, true},  {18, 55, true, true},   {23, 100, true, false},
    {24, 100, false, true}, {21, 101, true, false}, {22, 101, false, true},
    {25, 102, true, false}, {26, 102, false, true}};

long gDrawn = 0;  // every call, so that each world can check one frame

int Draw(int phase, int isBefore, void* refcon) {
    ++gDrawn;
    benchmark::DoNotOptimize(phase + isBefore);
    benchmark::DoNotOptimize(refcon);
    return 1;
}

int PhaseOf(int i) { return kPhases[i % kPhaseCount]; }
int SideOf(int i) { return (i / kPhaseCount) % 2; }
void* RefconOf(int i) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(i + 1)); }

// count callbacks registered by the plugins, and beside them the same
// callbacks in the order one frame calls them.
class FrameWorld {
public:
    explicit FrameWorld(int count) : host_(kPlugins) {
        host_.Start();
        for (int plugin = 1; plugin <= kPlugins; ++plugin)
            host_.RunAs(plugin, [&] {
                for (int i = First(plugin, count, kPlugins); i < First(plugin + 1, count, kPlugins); ++i)
                    TVEKRegisterDrawCallback(&Draw, PhaseOf(i), SideOf(i), RefconOf(i));
            });
        // Within a side of a phase the newest callback runs first.
        for (const Kind& kind : kDrawingOrder)
            for (int side : {1, 0}) {
                if ((side == 1 && !kind.before) || (side == 0 && !kind.after)) continue;
                for (int i = count - 1; i >= 0; --i)
                    if (PhaseOf(i) == kind.phase && SideOf(i) == side)
                        direct_.push_back({&Draw, kind.phase, side, RefconOf(i)});
            }
        if (direct_.size() != static_cast<std::size_t>(count)) std::abort();
        // One frame calls every callback once.
        Stopwatch check(false);
        gDrawn = 0;
        Frame(check, 1);
        if (gDrawn != count) Fail("a frame called %ld of %d draw callbacks", gDrawn, count);
    }

    void Frame(Stopwatch& sw, long ops) {
        auto* needs = Api().NeedsDrawingHook;
        auto* draw = Api().DoDrawingHook;
        sw.Start();
        for (long i = 0; i < ops; ++i)
            for (const Kind& kind : kDrawingOrder)
                if (needs(kind.kind, 0)) benchmark::DoNotOptimize(draw(kind.kind, 0, nullptr));
        sw.Stop();
    }

    void DirectCalls(Stopwatch& sw, long ops) {
        const std::vector<Direct>& direct = *Opaque(&direct_);
        sw.Start();
        for (long i = 0; i < ops; ++i) {
            int result = 1;
            for (const Direct& d : direct) result &= d.callback(d.phase, d.isBefore, d.refcon);
            benchmark::DoNotOptimize(result);
        }
        sw.Stop();
    }

private:
    struct Direct {
        TVEKDrawCallback_f callback;
        int phase, isBefore;
        void* refcon;
    };
    BenchHost host_;
    std::vector<Direct> direct_;
};

// No callbacks between batches: each registers its count from the plugins,
// timed, then unregisters them again, untimed.
class RegistrationWorld {
public:
    RegistrationWorld() : host_(kPlugins) { host_.Start(); }

    void Register100(Stopwatch& sw, long ops) { Register(sw, ops, 100); }
    void Register10k(Stopwatch& sw, long ops) { Register(sw, ops, 10000); }

private:
    void Register(Stopwatch& sw, long ops, int count) {
        auto* reg = Api().RegisterDrawCallback;
        auto* unregister = Api().UnregisterDrawCallback;
        for (long op = 0; op < ops; ++op) {
            for (int plugin = 1; plugin <= kPlugins; ++plugin)
                host_.RunAs(plugin, [&] {
                    const int first = First(plugin, count, kPlugins), end = First(plugin + 1, count, kPlugins);
                    sw.Start();
                    for (int i = first; i < end; ++i) reg(&Draw, PhaseOf(i), SideOf(i), RefconOf(i));
                    sw.Stop();
                });
            // The newest first: each is found at once.
            for (int i = count - 1; i >= 0; --i) unregister(&Draw, PhaseOf(i), SideOf(i), RefconOf(i));
        }
    }

    BenchHost host_;
};

TVEK_BENCH_GROUP("drawing_frame", [](tvek_bench::Group& g) {
    auto few = g.AddWorld<FrameWorld>("100", 100);
    auto many = g.AddWorld<FrameWorld>("10k", 10000);
    auto frameFew = g.AddBatch(few, "frame", 100, &FrameWorld::Frame, 100);
    auto directFew = g.AddBatch(few, "direct_calls", 100, &FrameWorld::DirectCalls, 100);
    auto frameMany = g.AddBatch(many, "frame", 10000, &FrameWorld::Frame, 3);
    auto directMany = g.AddBatch(many, "direct_calls", 10000, &FrameWorld::DirectCalls, 3);
    g.AddRatio("drawing_frame_100",
               "one frame of every drawing hook kind, per callback, 100 callbacks over 5 "
               "plugins, against calling them directly",
               frameFew, directFew, 3.0);
    g.AddRatio("drawing_frame_10k",
               "one frame of every drawing hook kind, per callback, 10,000 callbacks over 5 "
               "plugins, against calling them directly",
               frameMany, directMany, 3.0);
    g.AddRatio("drawing_frame_flat",
               "one frame of every drawing hook kind, per callback: 10,000 callbacks against "
               "100 (flat)",
               frameMany, frameFew, 1.2);
});

TVEK_BENCH_GROUP("drawing_registration", [](tvek_bench::Group& g) {
    auto world = g.AddWorld<RegistrationWorld>("empty");
    auto few = g.AddBatch(world, "register_100", 100, &RegistrationWorld::Register100, 3);
    auto many = g.AddBatch(world, "register_10k", 10000, &RegistrationWorld::Register10k, 1);
    g.AddRatio("drawing_register_growth",
               "registering 10,000 draw callbacks over 5 plugins, per callback, against "
               "registering 100",
               many, few, 2.0);
});

}  // namespace

int main(int argc, char** argv) { return tvek_bench::Main(argc, argv); }
