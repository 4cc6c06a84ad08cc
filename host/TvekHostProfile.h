// tvek-host --profile: where frame time goes. A timer signal, 1000 times a
// second of wall time, reads which plugin is current and what kind of
// callback the library is making (TVEKDiagnosticsCurrentCall, nothing else:
// the library is not instrumented), and counts the sample for the frame
// being run. Each plugin's share of frame time is its share of the samples
// taken during frames, split by kind; the slowest frames are kept with the
// plugin that took most of each.
#pragma once

#include <TVEK/TVEKDiagnostics.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tvek_tool {

class Profiler {
public:
    static constexpr int kHertz = 1000;
    static constexpr int kSlowestFrames = 5;
    using KindCounts = std::array<long, TVEK_CALL_KIND_COUNT>;

    // One at a time: the signal handler finds it through a global.
    Profiler();
    ~Profiler();
    Profiler(const Profiler&) = delete;
    Profiler& operator=(const Profiler&) = delete;

    // Arms and disarms the timer; false when it cannot be made.
    bool Start();
    void Stop();
    // Around each frame. Samples outside frames are not counted.
    void FrameBegin(int frame);
    void FrameEnd();

    struct Row {
        std::string who;  // "Name (signature)", or the host and the library
        KindCounts samples{};
        long Total() const;
    };
    struct SlowFrame {
        int frame;
        double milliseconds;
        std::string mostly;  // who took the most samples in it
        double mostlyShare;  // of its samples, 0 to 1
    };
    // Most samples first.
    std::vector<Row> Rows() const;
    long Samples() const { return samples_; }
    int Frames() const { return frames_; }
    double FrameMilliseconds() const { return frameMilliseconds_; }
    const std::vector<SlowFrame>& Slowest() const { return slowest_; }

    // "tvek-host: profile: ..." lines.
    void Print(FILE* out) const;
    // A stacked bar a plugin, its segments the kinds of call; false when
    // the file cannot be written.
    bool WriteSvg(const std::string& file) const;

    // The samples of the frame being run, by plugin id, as the handler
    // counts them (public for the handler only).
    static constexpr int kIds = 1024;  // higher ids share the last row
    struct FrameSamples {
        long counts[kIds][TVEK_CALL_KIND_COUNT];
        int touched[kIds];  // ids with samples, in the order first seen
        int touchedCount;
        bool seen[kIds];
    };
    void Sample();

private:
    std::string Who(int plugin) const;

    void* timer_ = nullptr;
    bool running_ = false;
    volatile int inFrame_ = 0;
    FrameSamples* current_;
    int frame_ = 0;
    double frameStart_ = 0.0;
    std::map<std::string, KindCounts> rows_;
    long samples_ = 0;
    int frames_ = 0;
    double frameMilliseconds_ = 0.0;
    std::vector<SlowFrame> slowest_;
};

}  // namespace tvek_tool
