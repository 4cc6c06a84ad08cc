#include "TvekValidateTiming.h"

#include <TVEK/TVEKDiagnostics.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tvek_validate {

namespace {

// Longer than this between two looks, the watcher itself was off the
// processor and may have missed a call ending: what it had open is dropped.
constexpr long long kBlindNanoseconds = 200000;

bool Timed(int kind) { return kind > TVEK_CALL_DISABLE && kind < TVEK_CALL_KIND_COUNT; }

long long Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TimingWatch::TimingWatch(double budgetMilliseconds, const volatile int* frame)
    : budget_(budgetMilliseconds), frame_(frame) {
    const std::string stat = "/proc/self/task/" + std::to_string(gettid()) + "/schedstat";
    schedstat_ = open(stat.c_str(), O_RDONLY | O_CLOEXEC);
    thread_ = std::thread([this] { Watch(); });
}

TimingWatch::~TimingWatch() {
    stop_ = true;
    thread_.join();
    if (schedstat_ >= 0) close(schedstat_);
}

std::vector<TimingWatch::Slow> TimingWatch::Take() {
    const std::lock_guard<std::mutex> hold(lock_);
    std::vector<Slow> taken;
    taken.swap(slow_);
    return taken;
}

// "time on a processor, time waiting for one, slices": the second.
long long TimingWatch::Waited() const {
    char text[96];
    const ssize_t n = schedstat_ < 0 ? -1 : pread(schedstat_, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    text[n] = '\0';
    char* end = nullptr;
    std::strtoll(text, &end, 10);
    return std::strtoll(end, nullptr, 10);
}

void TimingWatch::Watch() {
    struct Stretch {
        int plugin, kind, frame;
        long long start, waited;
    };
    std::vector<Stretch> open;  // outermost first
    open.reserve(64);
    int lastKind = TVEK_CALL_NONE, lastPlugin = 0;
    long long lastLook = Now();
    const auto close = [&](const Stretch& s, long long now) {
        if (!Timed(s.kind)) return;
        const double wall = static_cast<double>(now - s.start) / 1e6;
        if (wall <= budget_) return;
        const double ran = wall - static_cast<double>(Waited() - s.waited) / 1e6;
        if (ran <= budget_) return;
        const std::lock_guard<std::mutex> hold(lock_);
        slow_.push_back({s.plugin, s.kind, s.frame, ran});
    };
    while (!stop_.load(std::memory_order_relaxed)) {
        TVEKPluginID plugin = 0;
        const int kind = TVEKDiagnosticsCurrentCall(&plugin);
        const int frame = *frame_;
        const long long now = Now();
        // A stretch cannot outlast its frame, nor be timed across a blind spell.
        if (now - lastLook > kBlindNanoseconds || (!open.empty() && open.front().frame != frame)) {
            open.clear();
            lastKind = TVEK_CALL_NONE;
            lastPlugin = 0;
        }
        lastLook = now;
        if (kind == lastKind && plugin == lastPlugin) {
            __builtin_ia32_pause();
            continue;
        }
        lastKind = kind;
        lastPlugin = plugin;
        // Back in a stretch still open: the ones inside it ended.
        size_t back = open.size();
        while (back > 0 && !(open[back - 1].plugin == plugin && open[back - 1].kind == kind)) --back;
        const size_t keep = kind == TVEK_CALL_NONE ? 0 : back > 0 ? back : open.size();
        while (open.size() > keep) {
            close(open.back(), now);
            open.pop_back();
        }
        if (kind != TVEK_CALL_NONE && back == 0)
            open.push_back({plugin, kind, frame, now, Timed(kind) ? Waited() : 0});
    }
}

}  // namespace tvek_validate
