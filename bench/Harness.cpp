/*
 * Measures groups of benchmarks and prints how their figures compare with set goals. Each
 * registered group forks one worker process per world, and the parent then sends one request at a
 * time down a pipe and waits for the reply, so only one batch runs at any moment. Replies become
 * per-round samples, which are reduced to rows for the benchmark counters, an optional figures
 * file and a final table. The global settings choose between timed rounds, a single smoke pass and
 * a callgrind run; they have to be parsed before the first group runs, because every later step
 * reads them.
 */
#include "Harness.h"

#include "AllocationCounter.h"
#include "BenchHost.h"

#include <valgrind/callgrind.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace tvek_bench {

namespace {

// kTime calibrates and repeats every batch, kSmoke runs one operation of each, and kCallgrind runs
// a fixed number of operations per batch with collection switched on.
enum class Mode { kTime, kSmoke, kCallgrind };

// ---- Flags -----------------------------------------------------------------------

struct Settings {
    Mode mode = Mode::kTime;
    std::string figuresFile;     // --tvek_figures: one line per figure, appended
    double batchNs = 300e3;      // --tvek_batch_us: timed work per batch
    double groupNs = 2e9;        // --tvek_group_seconds: rounds of one group
    int minRounds = 11;          // --tvek_min_rounds
    int maxRounds = 101;         // --tvek_max_rounds
    bool pin = true;             // --tvek_pin=0: let the workers wander between cores
};

Settings gSettings;

// Matches only the exact form name=value. The character after the name must be '=', so a longer
// flag that starts with the same letters is not taken by mistake, while an empty value is
// accepted.
bool TakeFlag(std::string_view arg, std::string_view name, std::string& value) {
    if (arg.substr(0, name.size()) != name || arg.size() <= name.size() || arg[name.size()] != '=')
        return false;
    value = std::string(arg.substr(name.size() + 1));
    return true;
}

// Removes the harness's flags from argv; false on a bad one.
bool ParseFlags(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string value;
        if (TakeFlag(arg, "--tvek_mode", value)) {
            if (value == "time") gSettings.mode = Mode::kTime;
            else if (value == "smoke") gSettings.mode = Mode::kSmoke;
            else if (value == "callgrind") gSettings.mode = Mode::kCallgrind;
            else {
                std::fprintf(stderr, "bench: --tvek_mode is time, smoke or callgrind\n");
                return false;
            }
        } else if (TakeFlag(arg, "--tvek_figures", value)) {
            gSettings.figuresFile = value;
        } else if (TakeFlag(arg, "--tvek_batch_us", value)) {
            // Microseconds to nanoseconds: 300 becomes 300e3. Text that is not a number reads as
            // 0, and calibration then stops at one operation.
            gSettings.batchNs = std::atof(value.c_str()) * 1e3;
        } else if (TakeFlag(arg, "--tvek_group_seconds", value)) {
            gSettings.groupNs = std::atof(value.c_str()) * 1e9;
        } else if (TakeFlag(arg, "--tvek_min_rounds", value)) {
            // Zero, negative or non-numeric text becomes 1, so there is at least one round.
            gSettings.minRounds = std::max(1, std::atoi(value.c_str()));
        } else if (TakeFlag(arg, "--tvek_max_rounds", value)) {
            gSettings.maxRounds = std::max(1, std::atoi(value.c_str()));
        } else if (TakeFlag(arg, "--tvek_pin", value)) {
            gSettings.pin = value != "0";
        } else if (arg.substr(0, 7) == "--tvek_") {
            // Anything else with the prefix is an error, including a known flag without its '=';
            // otherwise a typing mistake would quietly measure with the defaults.
            std::fprintf(stderr, "bench: unknown flag %s\n", argv[i]);
            return false;
        } else {
            // Other arguments move down over the removed ones. kept never exceeds i, so no
            // argument is overwritten before it has been read.
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    // The shortened argv must still end in a null pointer, as the one given to main does.
    argv[argc] = nullptr;
    // The minimum wins over a smaller maximum: a minimum of 201 with the default maximum of 101
    // gives 201 for both. std::clamp in Timed needs its bounds in this order.
    gSettings.maxRounds = std::max(gSettings.maxRounds, gSettings.minRounds);
    return true;
}

const char* ModeName(Mode mode) {
    switch (mode) {
        case Mode::kTime: return "time";
        case Mode::kSmoke: return "smoke";
        case Mode::kCallgrind: return "callgrind";
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new mode is missing above.
    return "?";
}

// ---- Statistics --------------------------------------------------------------------

double Quantile(std::vector<double> values, double q) {
    // NAN stands for "not measured" throughout: Number prints it as a dash and PrintTable does not
    // judge it.
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    // Interpolates between the two nearest sorted values. With four values and q = 0.25, at is
    // 0.75, so the result lies three quarters of the way from the first value to the second.
    const double at = q * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(std::floor(at));
    const auto high = static_cast<std::size_t>(std::ceil(at));
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}
double Median(const std::vector<double>& values) { return Quantile(values, 0.5); }

// ---- The figures of the whole program -------------------------------------------

struct Row {
    std::string group, id, text;
    bool allocations = false;
    // The highest measured value that still counts as met.
    double goal = 0;
    double measured = NAN;  // the ratio or the allocations per operation
    double spread = NAN;
    // The against fields stay empty, NAN and 0 for an allocation figure, which has no second side.
    std::string measuredKey, againstKey;
    double measuredValue = NAN, againstValue = NAN;  // ns per unit
    double measuredUnits = 0, againstUnits = 0;
};

// Rows of the groups that succeeded, in the order they ran, kept for the table at the end.
std::vector<Row> gRows;
// Decides the exit code in Main.
int gFailedGroups = 0;

std::string Number(double value) {
    if (std::isnan(value)) return "-";
    char text[64];
    // Six significant digits, so 1234567 is written as 1.23457e+06.
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

void WriteRows(const std::vector<Row>& rows) {
    if (gSettings.figuresFile.empty()) return;
    // Appending lets several groups, and several runs of the program, share one file. A file that
    // cannot be opened is reported but does not fail the group.
    FILE* out = std::fopen(gSettings.figuresFile.c_str(), "a");
    if (!out) {
        std::perror(gSettings.figuresFile.c_str());
        return;
    }
    // mode, group, id, kind, goal, measured, spread, measured key, its ns per
    // unit, its units, against key, its ns per unit, its units, figure text
    for (const Row& r : rows)
        std::fprintf(out, "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n",
                     ModeName(gSettings.mode), r.group.c_str(), r.id.c_str(),
                     r.allocations ? "allocs" : "ratio", Number(r.goal).c_str(),
                     Number(r.measured).c_str(), Number(r.spread).c_str(), r.measuredKey.c_str(),
                     Number(r.measuredValue).c_str(), Number(r.measuredUnits).c_str(),
                     r.againstKey.c_str(), Number(r.againstValue).c_str(),
                     Number(r.againstUnits).c_str(), r.text.c_str());
    std::fclose(out);
}

void PrintTable() {
    if (gRows.empty()) return;
    std::printf("\n%-60s %10s %8s %6s %5s\n", "figure", "measured", "spread", "goal", "met");
    for (const Row& r : gRows) {
        // Times are judged only in time mode. Allocation counts are judged under callgrind too,
        // since they do not depend on speed; a smoke run judges nothing.
        const bool judged = gSettings.mode == Mode::kTime ||
                            (r.allocations && gSettings.mode == Mode::kCallgrind);
        // The small slack keeps a rounding error in a quotient from turning an exact match into a
        // miss. A "NO" is only printed and does not change the exit code.
        const char* met = !judged || std::isnan(r.measured) ? "-"
                          : r.measured <= r.goal + 1e-9      ? "yes"
                                                             : "NO";
        std::printf("%-60s %10s %8s %6s %5s\n", r.id.c_str(), Number(r.measured).c_str(),
                    Number(r.spread).c_str(), Number(r.goal).c_str(), met);
    }
}

// ---- Workers ---------------------------------------------------------------------------

struct Request {
    int batch;  // -1: leave
    long ops;
    int flags;
};
// Bits of Request::flags. kWarm runs an eighth of the operations first, uncounted; kCollect turns
// on callgrind collection and dumps a profile afterwards.
constexpr int kWarm = 1;
constexpr int kCollect = 2;

// Crosses the pipe as raw bytes, like Request. Both ends are forks of one program, so the layout
// agrees, but the members must stay plain values: a pointer or a string would mean nothing on the
// other side.
struct Reply {
    int ok;
    double ns;
    double allocations;
    double wallNs;  // the whole request, untimed parts included
};

// A single write may take only part of the data or be interrupted by a signal, so it goes on until
// everything is sent. False means the other end is gone or the write failed.
bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the pipe: the worker exited before sending a whole reply.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Keeps the program, and so every worker forked meanwhile, on the core it
// runs on now: the two sides of a ratio then run on the same core, whatever
// the others do. Restores the former set of cores when it goes.
class PinnedToOneCore {
public:
    PinnedToOneCore() {
        // On any failure pinned_ stays false, the measurement goes on unpinned and the destructor
        // leaves the cores alone.
        if (!gSettings.pin || sched_getaffinity(0, sizeof former_, &former_) != 0) return;
        const int cpu = sched_getcpu();
        if (cpu < 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~PinnedToOneCore() {
        if (pinned_) sched_setaffinity(0, sizeof former_, &former_);
    }
    PinnedToOneCore(const PinnedToOneCore&) = delete;
    PinnedToOneCore& operator=(const PinnedToOneCore&) = delete;

private:
    // Filled by the constructor, and restored only if pinned_ is set.
    cpu_set_t former_;
    bool pinned_ = false;
};

// Only differences between two calls mean anything; the steady clock does not jump when the system
// time is set.
double NowNs() {
    return std::chrono::duration<double, std::nano>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// ---- Stopwatch ------------------------------------------------------------------------

void Stopwatch::Start() {
    if (running_) throw std::logic_error("Stopwatch::Start twice");
    running_ = true;
    if (const auto* host = WatchedStandIn()) callsAtStart_ = host->Calls().size();
    allocationsAtStart_ = AllocationCount();
    // The clock is read after the other bookkeeping, and collection is toggled last, so neither
    // includes the lines above. Stop undoes this in the opposite order.
    start_ = std::chrono::steady_clock::now();
    // This inverts the collection state rather than setting it, so collection has to be off
    // beforehand for the measured section to be the part that is counted.
    if (collect_) CALLGRIND_TOGGLE_COLLECT;
}

void Stopwatch::Stop() {
    if (collect_) CALLGRIND_TOGGLE_COLLECT;
    const auto stop = std::chrono::steady_clock::now();
    // Allocations and time add up over several Start and Stop pairs, so a batch can leave its own
    // setup out of the measurement.
    allocations_ += AllocationCount() - allocationsAtStart_;
    if (!running_) throw std::logic_error("Stopwatch::Stop without Start");
    running_ = false;
    ns_ += std::chrono::duration<double, std::nano>(stop - start_).count();
    if (const auto* host = WatchedStandIn(); host && host->Calls().size() != callsAtStart_) {
        // The first call recorded since Start, which names the slot at fault.
        const auto& call = host->Calls()[callsAtStart_];
        std::fprintf(stderr,
                     "bench: the stand-in host recorded slot %d (%s) in a measured section; "
                     "BenchHost must answer that slot itself\n",
                     call.slot, call.args.c_str());
        // Ends the worker instead of throwing, so a batch cannot catch it; the parent then sees a
        // failed read and fails the group.
        std::abort();
    }
}

// ---- One group's measurement ---------------------------------------------------------

class GroupRun {
public:
    // results_ has one entry per batch and shares its index with batches_.
    explicit GroupRun(const Group& group) : g_(group), results_(group.batches_.size()) {}
    // Also stops the workers when Measure throws halfway; after a normal Measure there are none
    // left to stop.
    ~GroupRun() { StopWorkers(); }
    GroupRun(const GroupRun&) = delete;
    GroupRun& operator=(const GroupRun&) = delete;

    void Measure() {
        StartWorkers();
        switch (gSettings.mode) {
            case Mode::kSmoke:
                // One operation without warm-up shows that a batch runs at all; its time is
                // recorded but not judged.
                for (std::size_t b = 0; b < g_.batches_.size(); ++b) Record(b, 1, Run(b, 1, 0));
                break;
            case Mode::kCallgrind:
                for (std::size_t b = 0; b < g_.batches_.size(); ++b) {
                    const long ops = g_.batches_[b].callgrindOps;
                    // The same number of operations runs once uncollected, so that first-use work
                    // stays out of the profile of the second run.
                    Run(b, ops, 0);
                    Record(b, ops, Run(b, ops, kCollect));
                }
                break;
            case Mode::kTime:
                Timed();
                break;
        }
        StopWorkers();
    }

    std::vector<Row> Rows() const {
        std::vector<Row> rows;
        for (const Group::Figure& f : g_.figures_) {
            Row r;
            r.group = g_.name_;
            r.id = f.id;
            r.text = f.text;
            r.allocations = f.allocations;
            r.goal = f.goal;
            const Result& m = results_[f.measured];
            r.measuredKey = Key(f.measured);
            r.measuredUnits = g_.batches_[f.measured].units;
            r.measuredValue = Median(m.nsPerUnit);
            if (f.allocations) {
                // The worst round: one that allocates at all is what counts.
                r.measured = m.allocationsPerOp.empty()
                                 ? NAN
                                 : *std::max_element(m.allocationsPerOp.begin(), m.allocationsPerOp.end());
            } else {
                const Result& a = results_[f.against];
                r.againstKey = Key(f.against);
                r.againstUnits = g_.batches_[f.against].units;
                r.againstValue = Median(a.nsPerUnit);
                if (gSettings.mode != Mode::kCallgrind) {
                    std::vector<double> ratios;
                    // Divides round by round, not median by median: both sides of a pair ran close
                    // together, so a slow spell on the machine affects both and largely cancels
                    // out. 30 ns against 20 ns gives 1.5.
                    for (std::size_t i = 0; i < m.nsPerUnit.size() && i < a.nsPerUnit.size(); ++i)
                        ratios.push_back(m.nsPerUnit[i] / a.nsPerUnit[i]);
                    r.measured = Median(ratios);
                    // Half the distance between the quartiles: ratios of 1.0, 1.1, 1.2, 1.3 and
                    // 1.4 give (1.3 - 1.1) / 2 = 0.1.
                    r.spread = (Quantile(ratios, 0.75) - Quantile(ratios, 0.25)) / 2;
                }
            }
            // Times taken under callgrind's simulation say nothing about real speed, so they are
            // dropped; ratios were left at NAN above for the same reason.
            if (gSettings.mode == Mode::kCallgrind) r.measuredValue = r.againstValue = NAN;
            rows.push_back(std::move(r));
        }
        return rows;
    }

    int Rounds() const { return rounds_; }

private:
    struct Worker {
        pid_t pid = -1;
        int request = -1;  // to the worker
        int reply = -1;    // from it
    };
    struct Result {
        std::vector<double> nsPerUnit;
        std::vector<double> allocationsPerOp;
    };

    // Identifies a batch in the figures file, the callgrind labels and the error messages.
    std::string Key(std::size_t batch) const {
        const Group::Batch& b = g_.batches_[batch];
        return g_.name_ + "/" + g_.worlds_[b.world].name + "/" + b.name;
    }

    void StartWorkers() {
        workers_.resize(g_.worlds_.size());
        for (std::size_t w = 0; w < g_.worlds_.size(); ++w) {
            int toWorker[2], fromWorker[2];
            if (pipe(toWorker) != 0 || pipe(fromWorker) != 0) throw std::runtime_error("pipe failed");
            // Text still in the stdio buffers would be copied into the child by fork and could
            // appear twice.
            std::fflush(stdout);
            std::fflush(stderr);
            const pid_t pid = fork();
            if (pid < 0) throw std::runtime_error("fork failed");
            if (pid == 0) {
                close(toWorker[1]);
                close(fromWorker[0]);
                // Never returns, so the child cannot fall through into the parent's code below.
                Serve(w, toWorker[0], fromWorker[1]);
            }
            // The parent must drop its copies before the next fork. If it or a later worker still
            // held the writing end of the reply pipe, a dead worker would never show as the end of
            // the pipe and ReadAll would wait forever.
            close(toWorker[0]);
            close(fromWorker[1]);
            // Stored before waiting for the ready reply, so that StopWorkers also reaps a worker
            // whose world failed to build.
            workers_[w] = {pid, toWorker[1], fromWorker[0]};
            // Built one after the other: each world has the machine to itself.
            Reply ready;
            if (!ReadAll(workers_[w].reply, &ready, sizeof ready) || !ready.ok)
                throw std::runtime_error("world " + g_.worlds_[w].name + " could not be built");
        }
    }

    // The worker's whole life: build the world, report ready, then answer requests until told to
    // leave. It leaves through _exit, so neither destructors nor the exit handlers inherited from
    // the parent run in the child.
    [[noreturn]] void Serve(std::size_t world, int in, int out) {
        void* state = nullptr;
        try {
            state = g_.worlds_[world].make();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench: world %s: %s\n", g_.worlds_[world].name.c_str(), e.what());
            _exit(3);
        }
        Reply ready{1, 0, 0, 0};
        if (!WriteAll(out, &ready, sizeof ready)) _exit(4);
        for (;;) {
            Request request;
            // A closed pipe counts as a request to leave, so workers do not outlive a parent that
            // has gone.
            if (!ReadAll(in, &request, sizeof request) || request.batch < 0) _exit(0);
            const Group::Batch& b = g_.batches_[static_cast<std::size_t>(request.batch)];
            Reply reply{1, 0, 0, 0};
            const double wall = NowNs();
            try {
                // The warm-up has its own stopwatch, whose result is thrown away. 800 operations
                // are preceded by 100; below 8 the division would give none, so it is skipped.
                if ((request.flags & kWarm) && request.ops >= 8) {
                    Stopwatch warm(false);
                    b.fn(state, warm, request.ops / 8);
                }
                Stopwatch sw((request.flags & kCollect) != 0);
                b.fn(state, sw, request.ops);
                if (request.flags & kCollect) {
                    const std::string label = "tvek:" + Key(static_cast<std::size_t>(request.batch)) +
                                              ":ops=" + std::to_string(request.ops);
                    // Writes the costs gathered so far as a profile with this label and resets
                    // them, so each batch gets a profile of its own.
                    CALLGRIND_DUMP_STATS_AT(label.c_str());
                }
                reply.ns = sw.Nanoseconds();
                reply.allocations = static_cast<double>(sw.Allocations());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "bench: %s: %s\n", Key(static_cast<std::size_t>(request.batch)).c_str(),
                             e.what());
                // A batch that throws does not end the worker; the parent turns this reply into an
                // exception in Run.
                reply.ok = 0;
            }
            reply.wallNs = NowNs() - wall;
            if (!WriteAll(out, &reply, sizeof reply)) _exit(4);
        }
    }

    void StopWorkers() {
        for (Worker& w : workers_) {
            if (w.pid < 0) continue;
            const Request leave{-1, 0, 0};
            // Closing the pipe would not be enough: workers forked later inherited a copy of its
            // writing end, so this one would see no end of input and waitpid would hang. The
            // result is ignored because the worker may already be dead.
            WriteAll(w.request, &leave, sizeof leave);
            close(w.request);
            close(w.reply);
            int status = 0;
            waitpid(w.pid, &status, 0);
            w.pid = -1;
        }
        // Makes a second call do nothing, as happens when the destructor follows Measure.
        workers_.clear();
    }

    // Sends one request and blocks until its reply arrives. A dead worker and a failed batch both
    // throw, which ends the whole group.
    Reply Run(std::size_t batch, long ops, int flags) {
        const Worker& w = workers_[static_cast<std::size_t>(g_.batches_[batch].world)];
        const Request request{static_cast<int>(batch), ops, flags};
        Reply reply;
        if (!WriteAll(w.request, &request, sizeof request) ||
            !ReadAll(w.reply, &reply, sizeof reply))
            throw std::runtime_error("the worker of " + Key(batch) + " died");
        if (!reply.ok) throw std::runtime_error(Key(batch) + " failed");
        return reply;
    }

    void Record(std::size_t batch, long ops, const Reply& reply) {
        // Time is per unit but allocations are per operation: 2 operations of 1,000 units in 4,000
        // ns with 6 allocations record 2 ns and 3 allocations.
        const double units = g_.batches_[batch].units * static_cast<double>(ops);
        results_[batch].nsPerUnit.push_back(reply.ns / units);
        results_[batch].allocationsPerOp.push_back(reply.allocations / static_cast<double>(ops));
    }

    void Timed() {
        const std::size_t count = g_.batches_.size();
        std::vector<long> ops(count, 1);
        double roundNs = 0;
        for (std::size_t b = 0; b < count; ++b) {
            Reply reply = Run(b, ops[b], 0);
            // Grows the operation count until one run lasts the wanted batch time. The step limit
            // ends the search for a batch whose stopwatch stays near zero.
            for (int step = 0; step < 40 && reply.ns < gSettings.batchNs && ops[b] < (1L << 30);
                 ++step) {
                // Aims a fifth above the target so that the next run is likely to be long enough.
                // One operation of 2,000 ns against 300,000 ns gives a factor of 180. The floor of
                // 100 ns and the clamp keep a tiny, unreliable first time from causing a huge
                // jump.
                const double factor = gSettings.batchNs / std::max(reply.ns, 100.0) * 1.2;
                ops[b] = static_cast<long>(std::ceil(static_cast<double>(ops[b]) *
                                                     std::clamp(factor, 2.0, 1000.0)));
                reply = Run(b, ops[b], 0);
            }
            // The calibration runs had no warm-up, so the extra eighth that the real rounds will
            // spend on it is added here.
            roundNs += reply.wallNs * (ops[b] >= 8 ? 1.125 : 1.0);
        }
        rounds_ = static_cast<int>(std::ceil(gSettings.groupNs / std::max(roundNs, 1.0)));
        // Setting the lowest bit makes the count odd, so the median is the value of a real round:
        // a round of 50 ms in a 2 s budget gives 40, then 41. An even maximum can thus be exceeded
        // by one.
        rounds_ = std::clamp(rounds_, gSettings.minRounds, gSettings.maxRounds) | 1;
        for (int round = 0; round < rounds_; ++round)
            for (std::size_t i = 0; i < count; ++i) {
                // Every second round runs backwards, 0, 1, 2 and then 2, 1, 0, so a steady drift
                // in speed does not always favour the same side of a ratio.
                const std::size_t b = round % 2 == 0 ? i : count - 1 - i;
                Record(b, ops[b], Run(b, ops[b], kWarm));
            }
    }

    const Group& g_;
    std::vector<Worker> workers_;
    std::vector<Result> results_;
    int rounds_ = 1;
};

// ---- Group ---------------------------------------------------------------------------------

void Group::AddRatio(std::string id, std::string figure, BatchId measured, BatchId against,
                     double goal) {
    figures_.push_back({std::move(id), std::move(figure), false, measured.index, against.index, goal});
}

void Group::AddAllocations(std::string id, std::string figure, BatchId batch, double goal) {
    // The -1 means no second batch; Rows does not read it for an allocation figure.
    figures_.push_back({std::move(id), std::move(figure), true, batch.index, -1, goal});
}

void Group::Run(benchmark::State& state) {
    std::vector<Row> rows;
    int rounds = 0;
    std::string error;
    for (auto _ : state) {
        try {
            // Declared before the run, so it is destroyed after it: the workers are gone before
            // the former cores are restored.
            PinnedToOneCore pin;
            GroupRun run(*this);
            run.Measure();
            rows = run.Rows();
            rounds = run.Rounds();
        } catch (const std::exception& e) {
            // Kept until the loop has ended, then reported. A failed group adds no rows to the
            // file or the table.
            error = e.what();
        }
    }
    if (!error.empty()) {
        ++gFailedGroups;
        std::fprintf(stderr, "bench: %s: %s\n", name_.c_str(), error.c_str());
        state.SkipWithError(error.c_str());
        return;
    }
    for (const Row& r : rows) state.counters[r.id] = r.measured;
    state.counters["rounds"] = rounds;
    WriteRows(rows);
    gRows.insert(gRows.end(), rows.begin(), rows.end());
}

int RegisterGroup(const char* name, std::function<void(Group&)> define) {
    const std::string groupName = name;
    // The name is captured as a copy because this runs much later, from RunSpecifiedBenchmarks;
    // define also runs only then, so a group that is filtered out builds nothing.
    benchmark::RegisterBenchmark(name, [groupName, define](benchmark::State& state) {
        Group group(groupName);
        define(group);
        group.Run(state);
    })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return 0;
}

int Main(int argc, char** argv) {
    // Must come before the library sees argv, which would otherwise reject the harness's own flags
    // as unrecognized.
    if (!ParseFlags(argc, argv)) return 2;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    ScratchFolder();  // before any worker: they all use it, the program removes it
    // A worker that died shows as a failed read, not as a signal on the next write.
    signal(SIGPIPE, SIG_IGN);
    const std::size_t ran = benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    // A filter that matches no benchmark also counts as a failure, so a mistyped name does not
    // pass unnoticed.
    return ran > 0 && gFailedGroups == 0 ? 0 : 1;
}

}  // namespace tvek_bench
