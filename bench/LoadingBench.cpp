// Loading and unloading: start-up on a main plugins folder of 200 and of 500
// plugins (every plugin loaded, started and enabled) against loading the
// same files by hand, dlopen(RTLD_NOW), dlsym of the five entry points,
// start and enable; and disabling and unloading one plugin (the user's
// aircraft's, by the host's events) while other plugins own 100,000 datarefs
// and 10,000 flight loops, against while they own 100 and 10.

#include <TVEK/TVEKDataAccess.h>
#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKProcessing.h>

#include "BenchHost.h"
#include "Harness.h"
#include "LibraryApi.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using tvek_bench::Api;
using tvek_bench::BenchHost;
using tvek_bench::Fail;
using tvek_bench::First;
using tvek_bench::kBenchNow;
using tvek_bench::Stopwatch;

// Unload passes both event codes to EventHook with kUserAircraft as the second argument, so the
// load and the unload refer to the same aircraft.
constexpr int kEventAircraftLoaded = 3;
constexpr int kEventAircraftUnloaded = 8;
constexpr int kUserAircraft = 0;
// The host counts as plugin 0 and these five take ids 1 to 5, which is why Unload expects the
// aircraft's plugin at id 6.
constexpr int kOthers = 5;  // the plugins of the main folder in the unloading world
constexpr int kOwnEach = 10;  // what the aircraft plugin registers of each kind
constexpr int kBuffer = 256;

float NotDue(float, float, int, void*) { return 1.0f; }
int Draw(int, int, void*) { return 1; }
// The refcon must point at a live float: the accessors below hand over the world's value_, so the
// world has to outlive its registrations.
float ReadFloat(void* refcon) { return *static_cast<float*>(refcon); }

// A main plugins folder of count plugins; the library not started between
// batches.
class LoadWorld {
public:
    // Unlike UnloadWorld, this constructor does not call host_.Start(), because starting the
    // library is the very thing that Library times. The members are initialised in the order they
    // are declared, count_, host_, files_.
    explicit LoadWorld(int count) : count_(count), host_(count), files_(tvek_bench::PluginFiles(count)) {}

    // One operation is a complete start-up, and the shutdown after it stays outside the timing.
    // Api() is fetched before the first Start, so the dlsym lookups of its first use do not count
    // either.
    void Library(Stopwatch& sw, long ops) {
        const auto& api = Api();
        tvek_host::StandInHost& standIn = host_.StandIn();
        for (long op = 0; op < ops; ++op) {
            sw.Start();
            api.InitializePlugins(host_.Folder().c_str(), &standIn.Hooks(), &standIn);
            sw.Stop();
            // The host is counted too: with 200 plugins the count must be 201 and the highest id
            // is 200. A run that loaded fewer plugins would otherwise look faster than it is.
            if (TVEKCountPlugins() != count_ + 1 || !TVEKIsPluginEnabled(count_)) Fail("a plugin did not load");
            // The next InitializePlugins has to begin from a stopped library, and the Raw batch
            // shares this world's process, so nothing may stay started when the batch ends.
            api.ShutdownPlugins();
        }
    }

    // Does by hand, per file, the steps named in the figure's text. Undoing them comes after Stop,
    // so both batches time loading alone.
    void Raw(Stopwatch& sw, long ops) {
        struct Loaded {
            void* module;
            int (*start)(char*, char*, char*);
            void (*stop)();
            int (*enable)();
            void (*disable)();
            void (*receive)(int, int, void*);
        };
        // Sized once before the loop, so that the table's allocation falls outside the timed
        // section and its entries are reused by later operations.
        std::vector<Loaded> loaded(files_.size());
        // All plugins write their texts into the same three buffers, each start overwriting the
        // previous one's; nothing reads them back.
        char name[kBuffer], signature[kBuffer], description[kBuffer];
        for (long op = 0; op < ops; ++op) {
            sw.Start();
            for (std::size_t i = 0; i < files_.size(); ++i) {
                Loaded& p = loaded[i];
                p.module = dlopen(files_[i].c_str(), RTLD_NOW);
                p.start = reinterpret_cast<decltype(p.start)>(dlsym(p.module, "TvekPluginStart"));
                p.stop = reinterpret_cast<decltype(p.stop)>(dlsym(p.module, "TvekPluginStop"));
                p.enable = reinterpret_cast<decltype(p.enable)>(dlsym(p.module, "TvekPluginEnable"));
                p.disable = reinterpret_cast<decltype(p.disable)>(dlsym(p.module, "TvekPluginDisable"));
                // This pointer is never called; it is looked up so that the baseline pays for five
                // dlsym calls per file.
                p.receive = reinterpret_cast<decltype(p.receive)>(dlsym(p.module, "TvekPluginReceiveMessage"));
                if (p.start(name, signature, description)) p.enable();
            }
            sw.Stop();
            for (Loaded& p : loaded) {
                p.disable();
                p.stop();
                // Dropping the reference matters for the next operation: dlopen of a module that
                // is still loaded just returns the existing handle with a higher reference count,
                // and the baseline would stop measuring a load.
                dlclose(p.module);
            }
        }
    }

private:
    int count_;
    BenchHost host_;
    std::vector<std::string> files_;
};

// 5 plugins that own the given numbers of datarefs and flight loops, and the
// user's aircraft, whose one plugin each batch loads (event 3, untimed),
// lets register 10 datarefs, 10 loops and 10 draw callbacks, then disables
// and unloads (event 8, timed).
class UnloadWorld {
public:
    UnloadWorld(int datarefs, int loops) : host_(kOthers) {
        // The aircraft is named before the host starts, but its plugin is expected only after
        // Unload sends event 3.
        host_.StandIn().SetUserAircraft(tvek_bench::AircraftWithOnePlugin(), "bench.acf");
        host_.Start();
        char name[64];
        for (int plugin = 1; plugin <= kOthers; ++plugin)
            host_.RunAs(plugin, [&] {
                // Neighbouring plugins share the boundary First(plugin + 1, ...), where one range
                // ends and the next begins, so no index between them is skipped or taken twice.
                // The same split serves the loops below.
                for (int i = First(plugin, datarefs, kOthers); i < First(plugin + 1, datarefs, kOthers); ++i) {
                    std::snprintf(name, sizeof name, "bench/others/%d/value_%06d", plugin, i);
                    TVEKRegisterDataAccessor(name, TVEK_TYPE_FLOAT, 0, nullptr, nullptr, &ReadFloat,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, &value_, nullptr);
                }
                for (int i = First(plugin, loops, kOthers); i < First(plugin + 1, loops, kOthers); ++i)
                    TVEKRegisterFlightLoopCallback(&NotDue, 1.0f, &value_);
            });
    }

    // Each operation is a full cycle: load the aircraft's plugin, register its 30 items, then time
    // event 8 alone. The world ends as it began, with the five other plugins and their
    // registrations, so later operations meet the same population.
    void Unload(Stopwatch& sw, long ops) {
        auto* eventHook = Api().EventHook;
        for (long op = 0; op < ops; ++op) {
            eventHook(kEventAircraftLoaded, kUserAircraft, kBenchNow);
            // The newest plugin has the highest id. With the host and five others present the
            // count becomes 7, giving id 6, which is kOthers + 1; any other value means the load
            // failed or an earlier unload left something behind.
            const int aircraft = TVEKCountPlugins() - 1;
            if (aircraft != kOthers + 1 || !TVEKIsPluginEnabled(aircraft)) Fail("the aircraft's plugin did not load");
            // The registrations are made as the aircraft's plugin, so that they belong to it and
            // its unloading has to deal with them.
            host_.RunAs(aircraft, [&] {
                char name[64];
                for (int i = 0; i < kOwnEach; ++i) {
                    std::snprintf(name, sizeof name, "bench/aircraft/value_%d", i);
                    TVEKRegisterDataAccessor(name, TVEK_TYPE_FLOAT, 0, nullptr, nullptr, &ReadFloat,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, &value_, nullptr);
                    TVEKRegisterFlightLoopCallback(&NotDue, 1.0f, &value_);
                    // Draw ignores its refcon; the index only gives the ten registrations
                    // different refcons, from null for 0 up to 9.
                    TVEKRegisterDrawCallback(&Draw, 0, 1, reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
                }
            });
            sw.Start();
            eventHook(kEventAircraftUnloaded, kUserAircraft, kBenchNow);
            sw.Stop();
            // Back to the host and five others, 6 in all. Checked after Stop so that the query is
            // not part of the figure.
            if (TVEKCountPlugins() != kOthers + 1) Fail("the aircraft's plugin was not unloaded");
        }
    }

private:
    BenchHost host_;
    float value_ = 1.0f;
};

TVEK_BENCH_GROUP("loading", [](tvek_bench::Group& g) {
    // One world per size, each with its own pair of batches. One callgrind operation is enough
    // here, since it already loads 200 or 500 plugins.
    for (const auto& [count, name] : {std::pair{200, "200"}, std::pair{500, "500"}}) {
        auto world = g.AddWorld<LoadWorld>(name, count);
        // The two AddBatch arguments may be evaluated in either order. That is harmless, because
        // each BatchId carries its own index into the ratio. The goal of 1.05 allows the library
        // 5% above the raw loading.
        g.AddRatio(std::string("loading_") + name,
                   std::string("start-up loading and enabling ") + name +
                       " plugins, against dlopen(RTLD_NOW), 5 dlsym, start and enable of the same files",
                   g.AddBatch(world, "library", 1, &LoadWorld::Library, 1),
                   g.AddBatch(world, "raw_dlopen", 1, &LoadWorld::Raw, 1), 1.05);
    }
});

// Both populations grow a thousandfold, from 100 to 100,000 and from 10 to 10,000, while the
// unloaded plugin owns the same 30 items. A goal of 2.0 therefore rules out an unload whose time
// is dominated by a walk over everything registered.
TVEK_BENCH_GROUP("unloading", [](tvek_bench::Group& g) {
    auto few = g.AddWorld<UnloadWorld>("100_datarefs_10_loops", 100, 10);
    auto many = g.AddWorld<UnloadWorld>("100k_datarefs_10k_loops", 100000, 10000);
    g.AddRatio("unloading_growth",
               "disabling and unloading one plugin while others own 100,000 datarefs and 10,000 "
               "flight loops, against 100 and 10",
               g.AddBatch(many, "unload", 1, &UnloadWorld::Unload, 3),
               g.AddBatch(few, "unload", 1, &UnloadWorld::Unload, 3), 2.0);
});

}  // namespace

int main(int argc, char** argv) { return tvek_bench::Main(argc, argv); }
