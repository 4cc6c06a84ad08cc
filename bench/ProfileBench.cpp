// What tvek-host --profile costs a frame: 100 plugins, each with a flight
// loop and a draw callback of about two microseconds, run frame after frame
// as a simulator runs them (events 0, 10, 9, every drawing hook), with the
// profiler sampling (its 1 kHz timer signal armed, each frame's samples
// folded at the frame's end, as tvek-host does), against the same frames
// unsampled; and under a bare 1 kHz timer signal whose handler does nothing,
// against none: the part of the cost that is the timer's own, which on a
// virtual machine (each expiry exits to the hypervisor) is nearly all of it.

#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKProcessing.h>

#include "BenchHost.h"
#include "Harness.h"
#include "LibraryApi.h"
#include "TvekHostProfile.h"

#include <csignal>
#include <ctime>
#include <unistd.h>

namespace {

using tvek_bench::Api;
using tvek_bench::BenchHost;
using tvek_bench::Fail;
using tvek_bench::Stopwatch;

constexpr int kPlugins = 100;
// Frames an operation runs: a batch spans many periods of the 1 kHz timer,
// not the fraction of one that the harness's usual batch would.
constexpr int kFramesPerOp = 50;
// About two microseconds of arithmetic a call.
constexpr int kWorkSteps = 2000;

void Work() {
    unsigned value = 1;
    for (int i = 0; i < kWorkSteps; ++i) {
        value = value * 1664525u + 1013904223u;
        benchmark::DoNotOptimize(value);
    }
}

float WorkingLoop(float, float, int, void*) {
    Work();
    return -1.0f;
}

int WorkingDraw(TVEKDrawingPhase, int, void*) {
    Work();
    return 1;
}

// A 1 kHz timer signal to this thread, with a handler that does nothing.
class BareTimer {
public:
    BareTimer() {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, nullptr);
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = SIGALRM;
        event._sigev_un._tid = static_cast<pid_t>(gettid());
        timer_create(CLOCK_MONOTONIC, &event, &timer_);
        itimerspec every{};
        every.it_interval.tv_nsec = 1000000000L / tvek_tool::Profiler::kHertz;
        every.it_value = every.it_interval;
        timer_settime(timer_, 0, &every, nullptr);
    }
    ~BareTimer() { timer_delete(timer_); }
    BareTimer(const BareTimer&) = delete;
    BareTimer& operator=(const BareTimer&) = delete;

private:
    timer_t timer_{};
};

class ProfiledFrames {
public:
    ProfiledFrames() : host_(kPlugins) {
        host_.Start();
        for (int plugin = 1; plugin <= kPlugins; ++plugin)
            host_.RunAs(plugin, [] {
                TVEKRegisterFlightLoopCallback(&WorkingLoop, -1.0f, nullptr);
                TVEKRegisterDrawCallback(&WorkingDraw, TVEK_PHASE_WINDOWS, 0, nullptr);
            });
    }

    void Unsampled(Stopwatch& sw, long ops) { Frames(sw, ops, nullptr); }

    void Profiled(Stopwatch& sw, long ops) {
        if (!profiler_.Start()) Fail("cannot start the profile's timer");
        Frames(sw, ops, &profiler_);
        profiler_.Stop();
    }

    void UnderBareTimer(Stopwatch& sw, long ops) {
        BareTimer timer;
        Frames(sw, ops, nullptr);
    }

private:
    void Frames(Stopwatch& sw, long ops, tvek_tool::Profiler* profiler) {
        const auto& api = Api();
        sw.Start();
        for (long i = 0; i < ops * kFramesPerOp; ++i) {
            if (profiler) profiler->FrameBegin(++frame_);
            tvek_bench::SimulatorFrame(api);
            if (profiler) profiler->FrameEnd();
        }
        sw.Stop();
    }

    BenchHost host_;
    tvek_tool::Profiler profiler_;
    int frame_ = 0;
};

TVEK_BENCH_GROUP("profile", [](tvek_bench::Group& g) {
    auto world = g.AddWorld<ProfiledFrames>("100_plugins");
    const auto unsampled = g.AddBatch(world, "frame", kFramesPerOp, &ProfiledFrames::Unsampled, 1);
    const auto profiled = g.AddBatch(world, "frame_profiled", kFramesPerOp, &ProfiledFrames::Profiled, 1);
    const auto bare = g.AddBatch(world, "frame_bare_timer", kFramesPerOp, &ProfiledFrames::UnderBareTimer, 1);
    g.AddRatio("profile_overhead",
               "a frame of 100 plugins sampled by tvek-host's profiler at 1 kHz, against the same "
               "frame unsampled",
               profiled, unsampled, 1.02);
    g.AddRatio("profile_bare_timer",
               "the same frame under a bare 1 kHz timer signal, against none: the timer's own part",
               bare, unsampled, 1.02);
});

}  // namespace

int main(int argc, char** argv) { return tvek_bench::Main(argc, argv); }
