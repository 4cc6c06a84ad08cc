// Datarefs: TVEKGetDataf, TVEKGetDatavf (16 floats) and TVEKSetDataf on a
// host dataref, from a plugin, against calling the publisher's accessor
// directly, with one dataref and with 100,000 read in turn; TVEKIsDataRefGood
// with 100,000 datarefs against 1,000; TVEKFindDataRef among 100,000 names
// against a std::map<std::string> of the same names.
//
// The datarefs are the host's (registered while no plugin is current, as a
// simulator publishes its own), each a float and an array of 16 floats,
// writable, with storage of its own.

#include <TVEK/TVEKDataAccess.h>

#include "BenchHost.h"
#include "Harness.h"
#include "LibraryApi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tvek_bench::Api;
using tvek_bench::BenchHost;
using tvek_bench::Opaque;
using tvek_bench::Stopwatch;

constexpr int kPlugins = 5;
constexpr int kReader = 1;  // the plugin that reads and writes
constexpr int kArraySize = 16;

// One Value backs each dataref and serves as its refcon. The float and the array share a struct,
// so the single-value and array accessors both work from the same pointer.
struct Value {
    float value;
    float array[kArraySize];
};

float ReadFloat(void* refcon) { return static_cast<Value*>(refcon)->value; }
void WriteFloat(void* refcon, float value) { static_cast<Value*>(refcon)->value = value; }
// Follows the array accessor convention: a null buffer asks for the length, otherwise the return
// value is the number of floats copied. The count is cut to what lies past the offset: offset 14
// with max 16 gives min(16, 2) = 2 floats, and offset 20 gives -4, so nothing is copied.
int ReadFloats(void* refcon, float* values, int offset, int max) {
    if (!values) return kArraySize;
    const int n = std::min(max, kArraySize - offset);
    // The offset needs its own test because a negative one makes n larger, not smaller: offset -2
    // with max 16 still gives n = 16, and the copy would start before the array.
    if (n <= 0 || offset < 0) return 0;
    std::memcpy(values, static_cast<Value*>(refcon)->array + offset, sizeof(float) * static_cast<std::size_t>(n));
    return n;
}

// count host datarefs, their handles and storage in registration order, the
// names in a shuffled order, and a std::map of the same names.
class DataRefWorld {
public:
    // values_ gets its full size here and must not grow afterwards, since the address of each
    // element is handed out as a refcon and a reallocation would leave them all dangling.
    explicit DataRefWorld(int count) : host_(kPlugins), values_(static_cast<std::size_t>(count)) {
        host_.Start();
        char name[64];
        for (int i = 0; i < count; ++i) {
            // Index 1234 becomes "sim/bench/group_001/value_001234". The index is part of the
            // name, so no two are equal, and up to a thousand names share each group prefix, which
            // a comparison has to get past before it finds a difference.
            std::snprintf(name, sizeof name, "sim/bench/group_%03d/value_%06d", i / 1000, i);
            Value* value = &values_[static_cast<std::size_t>(i)];
            value->value = static_cast<float>(i);
            // Only the float reader and writer and the float array reader are supplied. The same
            // Value is passed as read and write refcon, so a write lands where the next read
            // looks.
            handles_.push_back(TVEKRegisterDataAccessor(
                name, TVEK_TYPE_FLOAT | TVEK_TYPE_FLOAT_ARRAY, 1, nullptr, nullptr, &ReadFloat,
                &WriteFloat, nullptr, nullptr, nullptr, nullptr, &ReadFloats, nullptr, nullptr,
                nullptr, value, value));
            refcons_.push_back(value);
            names_.emplace_back(name);
            map_.emplace(name, handles_.back());
        }
        // Taken in a second loop, once names_ is complete: growing the vector moves the strings
        // and can invalidate earlier c_str() pointers.
        for (const std::string& n : names_) order_.push_back(n.c_str());
        // The fixed seed gives the same order on every run of a build. Without the shuffle,
        // lookups would follow the sorted order of the names, because their numbers are
        // zero-padded.
        std::shuffle(order_.begin(), order_.end(), std::mt19937(7));
    }

    // The clock starts and stops inside the callback, so entering and leaving the plugin is not
    // timed, only the loop.
    void Getf(Stopwatch& sw, long ops) {
        auto* get = Api().GetDataf;
        host_.RunAs(kReader, [&] {
            sw.Start();
            for (long i = 0; i < ops; ++i) benchmark::DoNotOptimize(get(handles_[Next()]));
            sw.Stop();
        });
    }
    // Steps through the refcons with the same Next() as Getf, so both sides of the ratio carry the
    // same indexing cost and visit the storage in the same order.
    void DirectGetf(Stopwatch& sw, long ops) {
        auto* read = Opaque(&ReadFloat);
        sw.Start();
        for (long i = 0; i < ops; ++i) benchmark::DoNotOptimize(read(refcons_[Next()]));
        sw.Stop();
    }

    void Getvf(Stopwatch& sw, long ops) {
        auto* get = Api().GetDatavf;
        float values[kArraySize];
        host_.RunAs(kReader, [&] {
            sw.Start();
            for (long i = 0; i < ops; ++i) {
                benchmark::DoNotOptimize(get(handles_[Next()], values, 0, kArraySize));
                // Makes the compiler assume the buffer is read after each call, so a copy can't be
                // dropped because the next one overwrites it.
                benchmark::ClobberMemory();
            }
            sw.Stop();
        });
    }
    void DirectGetvf(Stopwatch& sw, long ops) {
        auto* read = Opaque(&ReadFloats);
        float values[kArraySize];
        sw.Start();
        for (long i = 0; i < ops; ++i) {
            benchmark::DoNotOptimize(read(refcons_[Next()], values, 0, kArraySize));
            benchmark::ClobberMemory();
        }
        sw.Stop();
    }

    void Setf(Stopwatch& sw, long ops) {
        auto* set = Api().SetDataf;
        host_.RunAs(kReader, [&] {
            sw.Start();
            for (long i = 0; i < ops; ++i) set(handles_[Next()], static_cast<float>(i));
            sw.Stop();
        });
    }
    void DirectSetf(Stopwatch& sw, long ops) {
        auto* write = Opaque(&WriteFloat);
        sw.Start();
        for (long i = 0; i < ops; ++i) write(refcons_[Next()], static_cast<float>(i));
        // Comes before the clock stops, so that the stores count as needed within the timed span.
        benchmark::ClobberMemory();
        sw.Stop();
    }

    // Has no direct counterpart: the ratio sets this same method in a large world against a small
    // one.
    void IsGood(Stopwatch& sw, long ops) {
        auto* good = Api().IsDataRefGood;
        sw.Start();
        for (long i = 0; i < ops; ++i) benchmark::DoNotOptimize(good(handles_[Next()]));
        sw.Stop();
    }

    void Find(Stopwatch& sw, long ops) {
        auto* find = Api().FindDataRef;
        sw.Start();
        for (long i = 0; i < ops; ++i) benchmark::DoNotOptimize(find(order_[NextName()]));
        sw.Stop();
    }
    void MapFind(Stopwatch& sw, long ops) {
        const auto& map = *Opaque(&map_);
        sw.Start();
        for (long i = 0; i < ops; ++i) {
            // The view avoids building a std::string for each lookup, which would charge the map
            // for a copy of the name. Measuring the length of the C string is still timed.
            const auto found = map.find(std::string_view(order_[NextName()]));
            benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second);
        }
        sw.Stop();
    }

private:
    // Every handle in turn, in registration order.
    std::size_t Next() {
        // Increments first, then wraps: with one dataref next_ goes to 1, equals the size and
        // returns to 0. The position carries over between batches and is shared by the library and
        // direct methods.
        if (++next_ == handles_.size()) next_ = 0;
        return next_;
    }
    std::size_t NextName() {
        if (++nextName_ == order_.size()) nextName_ = 0;
        return nextName_;
    }

    BenchHost host_;
    std::vector<Value> values_;
    std::vector<TVEKDataRef> handles_;
    std::vector<void*> refcons_;
    std::vector<std::string> names_;
    std::vector<const char*> order_;
    // The transparent comparator is what lets find() take a string_view; with the default one
    // MapFind would not compile.
    std::map<std::string, TVEKDataRef, std::less<>> map_;
    std::size_t next_ = 0, nextName_ = 0;
};

TVEK_BENCH_GROUP("datarefs_access", [](tvek_bench::Group& g) {
    auto one = g.AddWorld<DataRefWorld>("1", 1);
    auto many = g.AddWorld<DataRefWorld>("100k", 100000);
    // One row for each kind of access, pairing the library method with its direct equivalent. The
    // goal applies to both the one-dataref and the 100,000-dataref ratio.
    struct Access {
        const char* id;
        const char* what;
        void (DataRefWorld::*library)(Stopwatch&, long);
        void (DataRefWorld::*direct)(Stopwatch&, long);
        double goal;
    };
    for (const Access& a : {Access{"getf", "TVEKGetDataf", &DataRefWorld::Getf, &DataRefWorld::DirectGetf, 1.5},
                            Access{"getvf", "TVEKGetDatavf (16 floats)", &DataRefWorld::Getvf,
                                   &DataRefWorld::DirectGetvf, 1.3},
                            Access{"setf", "TVEKSetDataf", &DataRefWorld::Setf, &DataRefWorld::DirectSetf, 2.0}}) {
        const std::string id = a.id;
        g.AddRatio("datarefs_" + id,
                   std::string(a.what) + " on a host dataref, from a plugin, against the accessor called directly",
                   g.AddBatch(one, id, 1, a.library, 1000), g.AddBatch(one, "direct_" + id, 1, a.direct, 1000),
                   a.goal);
        g.AddRatio("datarefs_" + id + "_100k",
                   std::string(a.what) + " on 100,000 host datarefs in turn, from a plugin, against their accessors called directly",
                   g.AddBatch(many, id, 1, a.library, 1000),
                   g.AddBatch(many, "direct_" + id, 1, a.direct, 1000), a.goal);
    }
});

TVEK_BENCH_GROUP("datarefs_good", [](tvek_bench::Group& g) {
    auto few = g.AddWorld<DataRefWorld>("1k", 1000);
    auto many = g.AddWorld<DataRefWorld>("100k", 100000);
    // The larger world is the first operand, so a ratio near 1 means the check costs the same per
    // call at both sizes.
    g.AddRatio("datarefs_good_growth",
               "TVEKIsDataRefGood, every handle in turn: 100,000 datarefs against 1,000",
               g.AddBatch(many, "is_good", 1, &DataRefWorld::IsGood, 1000),
               g.AddBatch(few, "is_good", 1, &DataRefWorld::IsGood, 1000), 1.2);
});

TVEK_BENCH_GROUP("datarefs_find", [](tvek_bench::Group& g) {
    auto many = g.AddWorld<DataRefWorld>("100k", 100000);
    g.AddRatio("datarefs_find_100k",
               "TVEKFindDataRef among 100,000 names, in a shuffled order, against "
               "std::map<std::string>::find",
               g.AddBatch(many, "find", 1, &DataRefWorld::Find, 1000),
               g.AddBatch(many, "map_find", 1, &DataRefWorld::MapFind, 1000), 0.5);
});

}  // namespace

int main(int argc, char** argv) { return tvek_bench::Main(argc, argv); }
