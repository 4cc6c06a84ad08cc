/*
 * Samples one thread with a timer signal and shares out frame time by the plugin and kind of call
 * found at each tick. During a frame the handler counts into a table allocated beforehand;
 * FrameEnd folds that table into rows keyed by name and updates the list of slowest frames. Rows,
 * Print and WriteSvg only read those totals. Start, FrameBegin and FrameEnd belong on the same
 * thread, because the signal goes to the thread that called Start and inFrame_ alone keeps handler
 * and folding apart.
 */
#include "TvekHostProfile.h"

#include "TvekHostLedger.h"
#include "TvekHostReport.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ctime>
#include <numeric>
#include <sstream>
#include <unistd.h>

namespace tvek_tool {

namespace {

constexpr int kSignal = SIGPROF;
// A signal handler gets no context pointer, so it finds the profiler here and does nothing when
// this is null.
Profiler* gProfiler = nullptr;

void OnSample(int) {
    if (gProfiler) gProfiler->Sample();
}

// Milliseconds on a clock that setting the system time doesn't move: 2 s and 500000000 ns give
// 2500.0.
double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Percent(long part, long whole) {
    // A run without samples gives 0 here instead of a division by zero.
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

constexpr char kHostRow[] = "the host and the library";

}  // namespace

long Profiler::Row::Total() const { return std::accumulate(samples.begin(), samples.end(), 0L); }

// The table starts zeroed because FrameEnd clears only the ids that were touched. Allocating it
// here keeps allocation out of the handler.
Profiler::Profiler() : current_(new FrameSamples{}) { gProfiler = this; }

Profiler::~Profiler() {
    // The order matters: the timer goes first, then the global, and the table last, so a signal
    // still on its way finds no profiler and not a freed table.
    Stop();
    gProfiler = nullptr;
    delete current_;
}

bool Profiler::Start() {
    if (running_) return true;
    struct sigaction action {};
    action.sa_handler = &OnSample;
    // Lets restartable system calls in plugin code resume after a tick instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(kSignal, &action, nullptr) != 0) return false;
    // To this thread, the one that runs the frames: the call in progress is
    // the main thread's.
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = kSignal;
    event._sigev_un._tid = static_cast<pid_t>(gettid());
    timer_t timer;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return false;
    itimerspec every{};
    // At 1000 Hz this is 1000000 ns, or 1 ms. The nanosecond field must stay below one second, so
    // kHertz has to be above 1.
    every.it_interval.tv_nsec = 1000000000L / kHertz;
    // The first expiry must not be zero, since a zero it_value leaves the timer disarmed.
    every.it_value = every.it_interval;
    if (timer_settime(timer, 0, &every, nullptr) != 0) {
        timer_delete(timer);
        return false;
    }
    timer_ = timer;
    running_ = true;
    return true;
}

void Profiler::Stop() {
    if (!running_) return;
    // The signal action stays installed: a SIGPROF delivered after this would otherwise meet the
    // default action, which ends the process.
    timer_delete(static_cast<timer_t>(timer_));
    running_ = false;
    inFrame_ = 0;
}

// In the signal handler: reads the call in progress and counts it, nothing
// else. Expirations while the process was off the processor arrive as one
// signal; the thread was stopped where it was, so they count for the same
// call.
void Profiler::Sample() {
    if (!inFrame_) return;
    const int missed = timer_ ? timer_getoverrun(static_cast<timer_t>(timer_)) : 0;
    // Three missed expirations give a weight of 4; a negative result, which means an error, counts
    // as none.
    const long weight = 1 + (missed > 0 ? missed : 0);
    TVEKPluginID plugin = 0;
    const int kind = TVEKDiagnosticsCurrentCall(&plugin);
    // The kind indexes the table, so a value outside the range would write beyond the row.
    if (kind < 0 || kind >= TVEK_CALL_KIND_COUNT) return;
    // Keeps the index inside the table: -1 counts as the host's 0, and 2000 goes into row 1023.
    const int id = plugin < 0 ? 0 : plugin < kIds ? plugin : kIds - 1;
    FrameSamples& s = *current_;
    // An id enters touched once a frame, so the list can't outgrow its kIds places, and FrameEnd
    // visits only these ids instead of all 1024.
    if (!s.seen[id]) {
        s.seen[id] = true;
        s.touched[s.touchedCount++] = id;
    }
    s.counts[id][kind] += weight;
}

void Profiler::FrameBegin(int frame) {
    frame_ = frame;
    frameStart_ = Now();
    // Keeps the compiler from moving the flag ahead of the stores above. The handler runs on this
    // same thread, so a signal fence is enough and no hardware barrier is needed.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    inFrame_ = 1;
}

// Folds the frame's samples into the rows, by who the ids name now, while
// the handler counts nothing.
void Profiler::FrameEnd() {
    // The flag falls before the table is read; a tick during the folding then returns at once and
    // can't add to counts being cleared.
    inFrame_ = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // Taken before the folding, so the profiler's own work isn't charged to the frame.
    const double milliseconds = Now() - frameStart_;
    ++frames_;
    frameMilliseconds_ += milliseconds;
    FrameSamples& s = *current_;
    long frameSamples = 0, mostSamples = 0;
    const std::string* mostly = nullptr;  // a key of rows_, which stays put
    for (int i = 0; i < s.touchedCount; ++i) {
        const int id = s.touched[i];
        // Rows are keyed by name, so a plugin whose id changes across a reload keeps its row. A
        // new row starts with zero counts.
        const auto row = rows_.try_emplace(Who(id)).first;
        long byThis = 0;
        for (int kind = 0; kind < TVEK_CALL_KIND_COUNT; ++kind) {
            row->second[kind] += s.counts[id][kind];
            byThis += s.counts[id][kind];
            // Cleared while folding, which leaves the table all zero for the next frame without
            // wiping the whole of it.
            s.counts[id][kind] = 0;
        }
        s.seen[id] = false;
        frameSamples += byThis;
        // Strictly more, so on a tie the id first seen in the frame is kept.
        if (byThis > mostSamples) {
            mostSamples = byThis;
            mostly = &row->first;
        }
    }
    s.touchedCount = 0;
    samples_ += frameSamples;
    // Kept slowest first; most frames are not among them.
    if (slowest_.size() == kSlowestFrames && milliseconds <= slowest_.back().milliseconds) return;
    // With 6 of 8 samples the share is 0.75. A frame too short to catch a tick has no samples, so
    // its name is empty and its share 0.
    const SlowFrame frame{frame_, milliseconds, mostly ? *mostly : std::string(),
                          frameSamples ? static_cast<double>(mostSamples) / frameSamples : 0.0};
    // The comparison is turned round to keep the list in falling order, and an equal time goes
    // behind the earlier one: 7 put into 9, 7, 4 becomes third. The list may hold one too many
    // until the line below trims it.
    slowest_.insert(std::upper_bound(slowest_.begin(), slowest_.end(), frame,
                                     [](const SlowFrame& a, const SlowFrame& b) {
                                         return a.milliseconds > b.milliseconds;
                                     }),
                    frame);
    if (slowest_.size() > kSlowestFrames) slowest_.pop_back();
}

std::string Profiler::Who(int plugin) const {
    if (plugin <= 0) return kHostRow;
    const PluginText info = InfoOf(plugin);
    // Falls back to the number when the library gives neither name nor signature.
    if (!*info.name && !*info.signature) return "plugin " + std::to_string(plugin);
    return std::string(info.name) + " (" + info.signature + ")";
}

std::vector<Profiler::Row> Profiler::Rows() const {
    std::vector<Row> rows;
    for (const auto& [who, samples] : rows_) rows.push_back({who, samples});
    // The map yields rows in name order and the sort is stable, so rows with equal totals stay
    // alphabetical.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.Total() > b.Total(); });
    return rows;
}

void Profiler::Print(FILE* out) const {
    std::fprintf(out,
                 "tvek-host: profile: %d Hz, %ld samples in %d frames (%.2f ms of frames, "
                 "%.3f ms a frame)\n",
                 kHertz, samples_, frames_, frameMilliseconds_,
                 frames_ ? frameMilliseconds_ / frames_ : 0.0);
    const double perFrame = frames_ ? frameMilliseconds_ / frames_ : 0.0;
    for (const Row& row : Rows()) {
        const long total = row.Total();
        // The milliseconds are worked out from the share, not measured: 25% of the samples at an
        // average frame of 8 ms prints 2.000 ms.
        std::fprintf(out, "tvek-host: profile: %s: %.1f%% of frame time (%.3f ms a frame)",
                     row.who.c_str(), Percent(total, samples_),
                     perFrame * Percent(total, samples_) / 100.0);
        // Sorts kind numbers rather than the counts, so that each still leads to its name. Equal
        // counts keep the order of the kinds.
        std::vector<int> kinds(TVEK_CALL_KIND_COUNT);
        std::iota(kinds.begin(), kinds.end(), 0);
        std::stable_sort(kinds.begin(), kinds.end(),
                         [&](int a, int b) { return row.samples[a] > row.samples[b]; });
        const char* separator = ": ";
        for (int kind : kinds) {
            if (!row.samples[kind]) continue;
            std::fprintf(out, "%s%s %.1f%%", separator, TVEKDiagnosticsCallName(kind),
                         Percent(row.samples[kind], samples_));
            separator = ", ";
        }
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "tvek-host: profile: slowest frames:");
    const char* separator = " ";
    for (const SlowFrame& f : slowest_) {
        std::fprintf(out, "%sframe %d %.3f ms", separator, f.frame, f.milliseconds);
        if (!f.mostly.empty()) std::fprintf(out, " (%s %.0f%%)", f.mostly.c_str(), 100.0 * f.mostlyShare);
        separator = ", ";
    }
    std::fprintf(out, "\n");
}

bool Profiler::WriteSvg(const std::string& file) const {
    // One row a plugin: its name, then its share of frame time as a bar of
    // the kinds of call, then the figure.
    constexpr int kLabel = 320, kBar = 600, kRow = 28, kTop = 40, kWidth = kLabel + kBar + 80;
    // A colour per call kind (TVEK_CALL_...).
    static const char* const kColours[TVEK_CALL_KIND_COUNT] = {
        "#9e9e9e", "#8d6e63", "#a1887f", "#bcaaa4", "#d7ccc8", "#ffb74d", "#e53935",
        "#1e88e5", "#43a047", "#8e24aa", "#ab47bc", "#fdd835", "#00acc1", "#3949ab",
        "#f4511e", "#6d4c41", "#00897b", "#c0ca33", "#5e35b1", "#d81b60", "#546e7a"};
    const std::vector<Row> rows = Rows();
    // Marks the kinds that occur in some row; only these get a place in the legend.
    std::vector<bool> used(TVEK_CALL_KIND_COUNT);
    for (const Row& row : rows)
        for (int kind = 0; kind < TVEK_CALL_KIND_COUNT; ++kind) used[kind] = used[kind] || row.samples[kind];
    const int kindsUsed = static_cast<int>(std::count(used.begin(), used.end(), true));
    const int legendTop = kTop + kRow * static_cast<int>(rows.size()) + 20;
    // Rounds up to whole legend lines of four: 5 kinds take 2 lines, 48 units high.
    const int height = legendTop + 24 * ((kindsUsed + 3) / 4) + 20;
    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\""
        << height << "\" font-family=\"sans-serif\" font-size=\"12\" data-samples=\"" << samples_
        << "\" data-frames=\"" << frames_ << "\">\n"
        << "  <text x=\"10\" y=\"22\" font-size=\"14\">Share of frame time by plugin and kind of "
           "call: "
        << samples_ << " samples in " << frames_ << " frames</text>\n";
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        const int y = kTop + kRow * static_cast<int>(r);
        out << "  <g class=\"plugin\" data-plugin=\"" << XmlText(row.who) << "\">\n"
            << "    <text x=\"10\" y=\"" << y + 17 << "\">" << XmlText(row.who) << "</text>\n";
        // Kept as a double so that segments join without rounding gaps; after the loop it is the
        // bar's end, where the figure goes.
        double x = kLabel;
        for (int kind = 0; kind < TVEK_CALL_KIND_COUNT; ++kind) {
            if (!row.samples[kind]) continue;
            // A share of all samples, not of this row's, so the bars compare between plugins and
            // together fill 600 units. 25% is 150 wide.
            const double share = Percent(row.samples[kind], samples_);
            const double width = kBar * share / 100.0;
            out << "    <rect class=\"kind\" data-kind=\"" << TVEKDiagnosticsCallName(kind)
                << "\" data-percent=\"" << share << "\" x=\"" << x << "\" y=\"" << y + 4
                << "\" width=\"" << width << "\" height=\"" << kRow - 8 << "\" fill=\""
                << kColours[kind] << "\"/>\n";
            x += width;
        }
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.1f%%", Percent(row.Total(), samples_));
        out << "    <text x=\"" << x + 6 << "\" y=\"" << y + 17 << "\">" << figure << "</text>\n"
            << "  </g>\n";
    }
    int shown = 0;
    for (int kind = 0; kind < TVEK_CALL_KIND_COUNT; ++kind) {
        if (!used[kind]) continue;
        // The sixth kind shown, with shown at 5, lands in the second column of the second line: x
        // 250, y legendTop + 24.
        const int x = 10 + 240 * (shown % 4), y = legendTop + 24 * (shown / 4);
        // kColours needs an entry for each kind; one added to the library without a colour here
        // would leave a null pointer to print.
        out << "  <rect class=\"legend\" x=\"" << x << "\" y=\"" << y << "\" width=\"14\" "
            << "height=\"14\" fill=\"" << kColours[kind] << "\"/><text x=\"" << x + 20 << "\" y=\""
            << y + 12 << "\">" << TVEKDiagnosticsCallName(kind) << "</text>\n";
        ++shown;
    }
    out << "</svg>\n";
    // The picture is built whole in memory first, so the result of this one write is the answer to
    // the caller.
    return WriteFile(file, out.str());
}

}  // namespace tvek_tool
