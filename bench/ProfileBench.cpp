// What tvek-host --profile costs a frame: 100 plugins, each with a flight
// loop and a draw callback of about two microseconds, run frame after frame
// in the stand-in host, in batches without and with the profiler (its 1 kHz
// timer signal armed, the frame's samples folded at each frame's end), and
// with a bare 1 kHz timer signal whose handler does nothing: the part of the
// cost that is the timer's own (on a virtual machine each expiry exits to
// the hypervisor). The kinds of batch take turns, so that all see the same
// machine. The figures: microseconds a frame in each, the profiler's and the
// bare timer's overhead as a percentage of a frame (the goal: under 2), and
// the samples taken a frame.

#include "TVEKStandInHost.h"
#include "TvekHostProfile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <filesystem>
#include <string>

namespace {

constexpr int kPlugins = 100;
constexpr int kBatchFrames = 20;
constexpr float kFrameSeconds = 0.05f;

namespace fs = std::filesystem;

// A simulator folder with the plugin a hundred times over, and the stand-in
// host on it, without an assertion handler (its checks are for debugging).
tvek_host::StandInHost& Host() {
    static tvek_host::StandInHost* host = [] {
        const fs::path root = fs::temp_directory_path() / "tvek-profile-bench";
        fs::remove_all(root);
        const fs::path plugins = root / "Resources" / "plugins";
        fs::create_directories(plugins);
        for (int i = 0; i < kPlugins; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "p%03d.tvk", i);
            fs::copy_file(TVEK_PROFILE_BENCH_PLUGIN, plugins / name);
        }
        auto* h = new tvek_host::StandInHost;
        h->SetSystemPath(root.string() + "/");
        h->Hooks().assertionHandler = nullptr;
        h->Initialize();
        return h;
    }();
    return *host;
}

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The frames of one batch, as tvek-host runs them; seconds taken.
double Batch(tvek_tool::Profiler* profiler, int& frame) {
    const double start = Seconds();
    for (int i = 0; i < kBatchFrames; ++i, ++frame) {
        if (profiler) profiler->FrameBegin(frame);
        Host().RunFrames(1, kFrameSeconds);
        Host().DrawFrame();
        if (profiler) profiler->FrameEnd();
    }
    return Seconds() - start;
}

// A 1 kHz timer signal to this thread, with a handler that does nothing.
class BareTimer {
public:
    BareTimer() {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        action.sa_flags = SA_RESTART;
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

void FramesWithAndWithoutProfile(benchmark::State& state) {
    Host();
    tvek_tool::Profiler profiler;
    double without = 0.0, with = 0.0, bare = 0.0;
    int frame = 1;
    for (auto _ : state) {
        without += Batch(nullptr, frame);
        {
            BareTimer timer;
            bare += Batch(nullptr, frame);
        }
        if (!profiler.Start()) {
            state.SkipWithError("cannot start the profile's timer");
            return;
        }
        with += Batch(&profiler, frame);
        profiler.Stop();
    }
    const double frames = static_cast<double>(state.iterations()) * kBatchFrames;
    state.counters["us_a_frame_without"] = 1e6 * without / frames;
    state.counters["us_a_frame_with"] = 1e6 * with / frames;
    state.counters["us_a_frame_bare_timer"] = 1e6 * bare / frames;
    state.counters["overhead_percent"] = 100.0 * (with - without) / without;
    state.counters["bare_timer_percent"] = 100.0 * (bare - without) / without;
    state.counters["samples_a_frame"] = static_cast<double>(profiler.Samples()) / frames;
}
BENCHMARK(FramesWithAndWithoutProfile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
