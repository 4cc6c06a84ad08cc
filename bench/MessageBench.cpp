// Shared data and messages: a write of a shared float from a plugin, with 4
// other plugins subscribed, against storing the value and calling the 4
// callbacks directly, and the allocations of such a write; and a message
// broadcast to 50 plugins against calling their 50 message entry points
// directly.

#include <TVEK/TVEKDataAccess.h>
#include <TVEK/TVEKPlugin.h>

#include "BenchHost.h"
#include "Harness.h"
#include "LibraryApi.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using tvek_bench::Api;
using tvek_bench::BenchHost;
using tvek_bench::Fail;
using tvek_bench::Opaque;
using tvek_bench::Stopwatch;

constexpr int kSubscribers = 4;
// The writer is the last plugin, so this id, 5, is also the number of plugins the host is created
// with.
constexpr int kWriter = kSubscribers + 1;
constexpr int kReceivers = 50;
constexpr const char* kShared = "bench/shared/value";

// Serves both sides of the ratio: the library calls it for a subscriber, and Direct calls it
// through a pointer. The refcon is that subscriber's own counter.
void Changed(void* refcon) { ++*static_cast<int*>(refcon); }

// Plugins 1 to 4 subscribe to a shared float, plugin 5 writes it.
class SharedWorld {
public:
    // The order matters: the four subscriptions come first, then the lookup of the handle, then
    // one trial write. The counters are still zero at that point, so a count of exactly 1 shows
    // that each callback ran once, neither missed nor repeated.
    SharedWorld() : host_(kWriter) {
        host_.Start();
        for (int plugin = 1; plugin <= kSubscribers; ++plugin)
            host_.RunAs(plugin, [&] { TVEKShareData(kShared, TVEK_TYPE_FLOAT, &Changed, &counts_[plugin - 1]); });
        handle_ = TVEKFindDataRef(kShared);
        // A write reaches every subscriber.
        Stopwatch check(false);
        // With ops at 1 the loop writes 0.0f once. The stopwatch is a throwaway with collection
        // off, so this write enters no figure.
        Write(check, 1);
        for (int count : counts_)
            if (count != 1) Fail("a shared-data write did not reach every subscriber");
    }

    // The stopwatch runs inside RunAs, so acting as plugin 5 is set up once per batch and stays
    // untimed.
    void Write(Stopwatch& sw, long ops) {
        auto* set = Api().SetDataf;
        host_.RunAs(kWriter, [&] {
            sw.Start();
            for (long i = 0; i < ops; ++i) set(handle_, static_cast<float>(i));
            sw.Stop();
        });
    }

    void Direct(Stopwatch& sw, long ops) {
        // Without Opaque the compiler could inline the increment and the baseline would no longer
        // make four indirect calls.
        auto* changed = Opaque(&Changed);
        float* value = Opaque(&value_);
        sw.Start();
        for (long i = 0; i < ops; ++i) {
            *value = static_cast<float>(i);
            for (int& count : counts_) changed(&count);
        }
        sw.Stop();
    }

private:
    BenchHost host_;
    TVEKDataRef handle_ = nullptr;
    int counts_[kSubscribers] = {};
    float value_ = 0;
};

// 50 plugins; the host broadcasts (it has no message receiver of its own).
class BroadcastWorld {
public:
    BroadcastWorld() : host_(kReceivers) {
        host_.Start();
        for (const std::string& file : tvek_bench::PluginFiles(kReceivers)) {
            // RTLD_NOLOAD accepts only a module that host_.Start() has already loaded, so the
            // pointers are the entry points of the very copies the broadcast reaches. The handle
            // is not closed, which keeps the module and its pointer valid.
            void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
            auto* receive = module ? reinterpret_cast<void (*)(int, int, void*)>(
                                         dlsym(module, "TvekPluginReceiveMessage"))
                                   : nullptr;
            // A module that is not loaded and a missing symbol both arrive here as null, so a
            // shorter receiver list can never flatter the baseline.
            if (!receive) std::abort();
            receivers_.push_back(receive);
        }
    }

    // Sent without RunAs, hence from the host; Direct passes 0 as the sender, with the same
    // message and null parameter.
    void Broadcast(Stopwatch& sw, long ops) {
        auto* send = Api().SendMessageToPlugin;
        sw.Start();
        for (long i = 0; i < ops; ++i) send(-1, BENCH_MSG_PING, nullptr);
        sw.Stop();
    }

    void Direct(Stopwatch& sw, long ops) {
        // Hiding the vector's address makes the compiler read the entry points from memory rather
        // than rely on what it knows of them.
        const auto& receivers = *Opaque(&receivers_);
        sw.Start();
        for (long i = 0; i < ops; ++i)
            for (auto* receive : receivers) receive(0, BENCH_MSG_PING, nullptr);
        sw.Stop();
    }

private:
    BenchHost host_;
    std::vector<void (*)(int, int, void*)> receivers_;
};

TVEK_BENCH_GROUP("shared_data", [](tvek_bench::Group& g) {
    auto world = g.AddWorld<SharedWorld>("4_subscribers");
    // Kept in a variable because two figures use this batch: the ratio, and the allocations, whose
    // default goal is 0, so a single allocation per write already misses it.
    auto write = g.AddBatch(world, "write", 1, &SharedWorld::Write, 1000);
    g.AddRatio("shared_write",
               "a shared-data write (TVEKSetDataf) from a plugin with 4 subscribers, against "
               "storing it and 4 direct calls",
               write, g.AddBatch(world, "direct", 1, &SharedWorld::Direct, 1000), 2.0);
    g.AddAllocations("shared_write_allocs", "allocations per shared-data write with 4 subscribers",
                     write);
});

// The unit is one broadcast, not one delivery, so both batches cover 50 calls per unit. At a goal
// of 1.2, a direct pass of 50 ns would allow the broadcast 60 ns.
TVEK_BENCH_GROUP("messages", [](tvek_bench::Group& g) {
    auto world = g.AddWorld<BroadcastWorld>("50_plugins");
    g.AddRatio("message_broadcast",
               "a message broadcast (TVEKSendMessageToPlugin -1) to 50 plugins, against 50 "
               "direct calls of their message entry points",
               g.AddBatch(world, "broadcast", 1, &BroadcastWorld::Broadcast, 100),
               g.AddBatch(world, "direct", 1, &BroadcastWorld::Direct, 100), 1.2);
});

}  // namespace

int main(int argc, char** argv) { return tvek_bench::Main(argc, argv); }
