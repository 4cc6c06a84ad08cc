// How long each callback takes, read from outside the library: a thread
// watches the call in progress (TVEKDiagnosticsCurrentCall) as fast as it
// can and times each stretch in which one plugin's callback of one kind is
// current, nested callbacks included. The main thread's time waiting for a
// processor meanwhile (the scheduler's own count) is taken off, so that a
// busy machine does not make a quick callback look slow. Two calls of the
// same plugin and kind that follow each other too closely to tell apart are
// timed as one.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace tvek_validate {

class TimingWatch {
public:
    struct Slow {
        int plugin, kind, frame;
        double milliseconds;
    };
    // Starts watching the calling thread: stretches of the kinds timed
    // (every callback but the entry points) over the budget are kept.
    TimingWatch(double budgetMilliseconds, const volatile int* frame);
    ~TimingWatch();
    TimingWatch(const TimingWatch&) = delete;
    TimingWatch& operator=(const TimingWatch&) = delete;

    std::vector<Slow> Take();

private:
    void Watch();
    long long Waited() const;  // the main thread's wait for a processor, ns

    const double budget_;
    const volatile int* frame_;
    int schedstat_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<Slow> slow_;
    std::thread thread_;
};

}  // namespace tvek_validate
