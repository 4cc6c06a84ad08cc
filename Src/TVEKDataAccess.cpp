// Data access: the dataref registry, typed reads and writes through the
// publisher's accessors, publishing and giving up names, and shared items.
//
// Handles are record addresses. Records are carved from blocks that are
// never freed, so every handle ever issued stays a valid address; any other
// pointer is recognised by address alone and never dereferenced.

#include "TVEKDiagnosticsHooks.h"
#include "TVEKFamilyHooks.h"
#include "TVEKLog.h"
#include "TVEKPluginTable.h"
#include "TVEKResourceList.h"

#include <TVEK/TVEKDataAccess.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <functional>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kNoOwner = TVEK_NO_PLUGIN_ID;

}  // namespace

// ---- Records and the name map ------------------------------------------------

// How a dataref is published: its types, whether it is writable, and its
// accessors. Datarefs published the same way share one of these, so that
// reading many of them touches few cache lines beside their own records.
struct TVEKAccessors {
    int type = 0;
    int writable = 0;
    TVEKGetDatai_f readInt = nullptr;
    TVEKSetDatai_f writeInt = nullptr;
    TVEKGetDataf_f readFloat = nullptr;
    TVEKSetDataf_f writeFloat = nullptr;
    TVEKGetDatad_f readDouble = nullptr;
    TVEKSetDatad_f writeDouble = nullptr;
    TVEKGetDatavi_f readIntArray = nullptr;
    TVEKSetDatavi_f writeIntArray = nullptr;
    TVEKGetDatavf_f readFloatArray = nullptr;
    TVEKSetDatavf_f writeFloatArray = nullptr;
    TVEKGetDatab_f readData = nullptr;
    TVEKSetDatab_f writeData = nullptr;
    bool operator==(const TVEKAccessors&) const = default;
};

// A dataref's record, which its handle points at: what a read or a write
// needs, 32 bytes, so that the address test is a mask and 100,000 of them
// fit the caches. The name lives beside, by the record's index.
struct alignas(32) TVEKData_t {
    int owner = kNoOwner;
    const TVEKAccessors* accessors = nullptr;
    void* readRefcon = nullptr;
    void* writeRefcon = nullptr;
};
static_assert(sizeof(TVEKData_t) == 32);

namespace {

struct TVEKSharedDataRecord;

// What a record has before it is first published: nothing to call.
const TVEKAccessors kNoAccessors{};

// Records live in one range of address space reserved at the first use and
// never given back, in creation order: telling whether a pointer is an
// issued record is arithmetic on its address. Records are constructed when
// handed out and never destroyed.
class TVEKDataRecords {
public:
    TVEKData_t* New();
    // The record at this address when one was handed out there, whatever its
    // owner; null for any other pointer. Never reads through the pointer.
    bool IsIssued(const void* handle) const {
        const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(handle) - base_;
        return offset < usedBytes_ && (offset & (sizeof(TVEKData_t) - 1)) == 0;
    }
    TVEKData_t* Issued(const void* handle) const {
        return IsIssued(handle) ? static_cast<TVEKData_t*>(const_cast<void*>(handle)) : nullptr;
    }
    // The record's place in creation order.
    std::size_t IndexOf(const TVEKData_t* record) const {
        return (reinterpret_cast<std::uintptr_t>(record) - base_) / sizeof(TVEKData_t);
    }

private:
    // Room for more records than any host has datarefs; only the pages in use
    // are ever touched.
    static constexpr std::size_t kReservedBytes = std::size_t{1} << 30;
    static constexpr std::size_t kCommitStep = std::size_t{1} << 20;

    std::uintptr_t base_ = 0;
    std::uintptr_t usedBytes_ = 0;
    std::uintptr_t committedBytes_ = 0;
};

TVEKData_t* TVEKDataRecords::New() {
    if (!base_) {
        void* range = mmap(nullptr, kReservedBytes, PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (range == MAP_FAILED) throw std::bad_alloc();
        base_ = reinterpret_cast<std::uintptr_t>(range);
    }
    const std::uintptr_t end = usedBytes_ + sizeof(TVEKData_t);
    if (end > committedBytes_) {
        const std::uintptr_t grown = committedBytes_ + kCommitStep;
        if (grown > kReservedBytes ||
            mprotect(reinterpret_cast<void*>(base_ + committedBytes_), kCommitStep,
                     PROT_READ | PROT_WRITE) != 0)
            throw std::bad_alloc();
        committedBytes_ = grown;
    }
    auto* record = new (reinterpret_cast<void*>(base_ + usedBytes_)) TVEKData_t;
    record->accessors = &kNoAccessors;
    usedBytes_ = end;
    return record;
}

struct AccessorsHash {
    std::size_t operator()(const TVEKAccessors& a) const {
        std::size_t h = std::hash<int>()(a.type * 2 + (a.writable != 0));
        const void* const accessors[] = {
            reinterpret_cast<const void*>(a.readInt),       reinterpret_cast<const void*>(a.writeInt),
            reinterpret_cast<const void*>(a.readFloat),     reinterpret_cast<const void*>(a.writeFloat),
            reinterpret_cast<const void*>(a.readDouble),    reinterpret_cast<const void*>(a.writeDouble),
            reinterpret_cast<const void*>(a.readIntArray),  reinterpret_cast<const void*>(a.writeIntArray),
            reinterpret_cast<const void*>(a.readFloatArray), reinterpret_cast<const void*>(a.writeFloatArray),
            reinterpret_cast<const void*>(a.readData),      reinterpret_cast<const void*>(a.writeData)};
        for (const void* accessor : accessors) h = h * 1000003u ^ std::hash<const void*>()(accessor);
        return h;
    }
};

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
        return std::hash<std::string_view>()(name);
    }
};

// ---- The family's state ----

TVEKDataRecords gDataRecords;
// The names, by record index; they never move.
std::deque<std::string> gDataRefNames;
// Keys view those names. A name, once entered, stays: an unregistered
// dataref keeps its entry and its record.
std::unordered_map<std::string_view, TVEKData_t*, NameHash, std::equal_to<>> gDataRefs;
// Every way of publishing seen so far; never freed, as the records that
// point at them are not.
std::unordered_set<TVEKAccessors, AccessorsHash> gAccessorSets;

// The datarefs each plugin publishes now, by id: its cleanup and its count
// look at its own alone.
std::vector<std::vector<TVEKData_t*>> gPublished;
// Shared items. Records and their storage are never freed: their datarefs
// outlive every plugin. The list itself is never destroyed either, so that
// the records stay reachable through the library's own teardown.
std::vector<TVEKSharedDataRecord*>& gSharedData = *new std::vector<TVEKSharedDataRecord*>;

inline TVEKData_t* IssuedRecord(const void* handle) { return gDataRecords.Issued(handle); }

std::vector<TVEKData_t*>* PublishedBy(int plugin) {
    if (plugin < 0) return nullptr;
    const auto at = static_cast<std::size_t>(plugin);
    if (at >= gPublished.size()) gPublished.resize(at + 1);
    return &gPublished[at];
}

void SetOwner(TVEKData_t* record, int owner) {
    if (std::vector<TVEKData_t*>* before = PublishedBy(record->owner)) std::erase(*before, record);
    record->owner = owner;
    if (std::vector<TVEKData_t*>* after = PublishedBy(owner)) after->push_back(record);
}

// ---- Reads and writes -----------------------------------------------------------

// The owner is made current for the call, so that whatever the accessor
// does is done as the publisher. Written out rather than through
// TVEKDispatch: every plugin reads datarefs on every frame.
template <auto Field, typename R, typename... Args>
[[gnu::always_inline]] inline R ReadThrough(TVEKDataRef handle, Args... args) {
    if (!gDataRecords.IsIssued(handle)) return R();
    const auto* record = static_cast<const TVEKData_t*>(handle);
    const auto accessor = record->accessors->*Field;
    const int owner = record->owner;
    if (!accessor || !TVEKCanDispatchTo(owner)) return R();
    StDispatchCallback scope(owner, TVEK_CALL_DATAREF);
    return accessor(record->readRefcon, args...);
}

template <auto Field, typename... Args>
[[gnu::always_inline]] inline void WriteThrough(TVEKDataRef handle, Args... args) {
    if (!gDataRecords.IsIssued(handle)) return;
    const auto* record = static_cast<const TVEKData_t*>(handle);
    const TVEKAccessors& accessors = *record->accessors;
    const auto accessor = accessors.*Field;
    const int owner = record->owner;
    if (!accessors.writable || !accessor || !TVEKCanDispatchTo(owner)) return;
    StDispatchCallback scope(owner, TVEK_CALL_DATAREF);
    accessor(record->writeRefcon, args...);
}

}  // namespace

TVEK_API TVEKDataRef TVEKFindDataRef(const char* name) {
    TVEK_MAIN_THREAD_ONLY(nullptr);
    if (!name) return nullptr;
    const auto found = gDataRefs.find(std::string_view(name));
    if (found == gDataRefs.end() || found->second->owner == kNoOwner) return nullptr;
    return found->second;
}

TVEK_API int TVEKIsDataRefGood(TVEKDataRef dataRef) {
    TVEK_MAIN_THREAD_ONLY(0);
    const TVEKData_t* record = IssuedRecord(dataRef);
    return record && record->owner != kNoOwner ? 1 : 0;
}

TVEK_API TVEKDataTypeID TVEKGetDataRefTypes(TVEKDataRef dataRef) {
    TVEK_MAIN_THREAD_ONLY(0);
    const TVEKData_t* record = IssuedRecord(dataRef);
    return record ? record->accessors->type : 0;
}

TVEK_API int TVEKCanWriteDataRef(TVEKDataRef dataRef) {
    TVEK_MAIN_THREAD_ONLY(0);
    const TVEKData_t* record = IssuedRecord(dataRef);
    return record ? record->accessors->writable : 0;
}

// The exports of every frame: the main-thread check costs them one branch.
TVEK_API int TVEKGetDatai(TVEKDataRef dataRef) {
    TVEK_MAIN_THREAD_ONLY_THEN((&ReadThrough<&TVEKAccessors::readInt, int>), dataRef);
}
TVEK_API void TVEKSetDatai(TVEKDataRef dataRef, int value) {
    TVEK_MAIN_THREAD_ONLY_THEN((&WriteThrough<&TVEKAccessors::writeInt, int>), dataRef, value);
}
TVEK_API float TVEKGetDataf(TVEKDataRef dataRef) {
    TVEK_MAIN_THREAD_ONLY_THEN((&ReadThrough<&TVEKAccessors::readFloat, float>), dataRef);
}
TVEK_API void TVEKSetDataf(TVEKDataRef dataRef, float value) {
    TVEK_MAIN_THREAD_ONLY_THEN((&WriteThrough<&TVEKAccessors::writeFloat, float>), dataRef, value);
}
TVEK_API double TVEKGetDatad(TVEKDataRef dataRef) {
    TVEK_MAIN_THREAD_ONLY_THEN((&ReadThrough<&TVEKAccessors::readDouble, double>), dataRef);
}
TVEK_API void TVEKSetDatad(TVEKDataRef dataRef, double value) {
    TVEK_MAIN_THREAD_ONLY_THEN((&WriteThrough<&TVEKAccessors::writeDouble, double>), dataRef, value);
}
TVEK_API int TVEKGetDatavi(TVEKDataRef dataRef, int* values, int offset, int max) {
    TVEK_MAIN_THREAD_ONLY_THEN((&ReadThrough<&TVEKAccessors::readIntArray, int, int*, int, int>), dataRef, values, offset, max);
}
TVEK_API void TVEKSetDatavi(TVEKDataRef dataRef, int* values, int offset, int count) {
    TVEK_MAIN_THREAD_ONLY_THEN((&WriteThrough<&TVEKAccessors::writeIntArray, int*, int, int>), dataRef, values, offset, count);
}
TVEK_API int TVEKGetDatavf(TVEKDataRef dataRef, float* values, int offset, int max) {
    TVEK_MAIN_THREAD_ONLY_THEN((&ReadThrough<&TVEKAccessors::readFloatArray, int, float*, int, int>), dataRef, values, offset, max);
}
TVEK_API void TVEKSetDatavf(TVEKDataRef dataRef, float* values, int offset, int count) {
    TVEK_MAIN_THREAD_ONLY_THEN((&WriteThrough<&TVEKAccessors::writeFloatArray, float*, int, int>), dataRef, values, offset, count);
}
TVEK_API int TVEKGetDatab(TVEKDataRef dataRef, void* values, int offset, int max) {
    TVEK_MAIN_THREAD_ONLY_THEN((&ReadThrough<&TVEKAccessors::readData, int, void*, int, int>), dataRef, values, offset, max);
}
TVEK_API void TVEKSetDatab(TVEKDataRef dataRef, void* values, int offset, int count) {
    TVEK_MAIN_THREAD_ONLY_THEN((&WriteThrough<&TVEKAccessors::writeData, void*, int, int>), dataRef, values, offset, count);
}

// ---- Publishing ----------------------------------------------------------------------

TVEK_API TVEKDataRef TVEKRegisterDataAccessor(
    const char* name, TVEKDataTypeID types, int writable, TVEKGetDatai_f readInt,
    TVEKSetDatai_f writeInt, TVEKGetDataf_f readFloat, TVEKSetDataf_f writeFloat,
    TVEKGetDatad_f readDouble, TVEKSetDatad_f writeDouble, TVEKGetDatavi_f readIntArray,
    TVEKSetDatavi_f writeIntArray, TVEKGetDatavf_f readFloatArray,
    TVEKSetDatavf_f writeFloatArray, TVEKGetDatab_f readData, TVEKSetDatab_f writeData,
    void* readRefcon, void* writeRefcon) {
    TVEK_MAIN_THREAD_ONLY(nullptr);
    if (!name) return nullptr;
    TVEKData_t* record;
    if (const auto found = gDataRefs.find(std::string_view(name)); found != gDataRefs.end()) {
        record = found->second;
        if (record->owner != kNoOwner) {
            TVEKSendError("Dataref is already registered by someone else.");
            return record;
        }
    } else {
        record = gDataRecords.New();
        gDataRefNames.emplace_back(name);
        gDataRefs.emplace(gDataRefNames.back(), record);
    }
    const TVEKAccessors accessors{types,         writable,        readInt,         writeInt,
                                  readFloat,     writeFloat,      readDouble,      writeDouble,
                                  readIntArray,  writeIntArray,   readFloatArray,  writeFloatArray,
                                  readData,      writeData};
    record->accessors = &*gAccessorSets.insert(accessors).first;
    record->readRefcon = readRefcon;
    record->writeRefcon = writeRefcon;
    SetOwner(record, gDispatchedPlugin);
    return record;
}

TVEK_API void TVEKUnregisterDataAccessor(TVEKDataRef dataRef) {
    TVEK_MAIN_THREAD_ONLY();
    TVEKData_t* record = IssuedRecord(dataRef);
    if (!record) {
        TVEKSendError("Dataref is illegal and cannot be unregistered.");
        return;
    }
    // An unregistered record is nobody's, even when the caller's id is -1.
    if (record->owner == kNoOwner || record->owner != gDispatchedPlugin) {
        TVEKSendError("Dataref is not owned by you - you cannot unregsiter.");
        return;
    }
    SetOwner(record, kNoOwner);
}

// ---- Shared data ---------------------------------------------------------------------------

namespace {

struct TVEKSharedDataSubscriber : TVEKResource_t<TVEKSharedDataSubscriber> {
    TVEKDataChanged_f callback;
    void* refcon;
};

// In subscription order. Callbacks may share and unshare while they are
// told of a write: one removed meanwhile is not called any more, one added
// meanwhile waits for the next write.
using TVEKSubscriberList = TVEKResourceList<TVEKSharedDataSubscriber,
                                            TVEKHandleKind::kSharedDataSubscriber,
                                            TVEKWalkSees::kExistingOnly>;

struct TVEKSharedDataRecord {
    std::string name;
    int type;
    void* data;
    int size;
    TVEKSubscriberList subscribers;
};


int InitialSharedSize(int type) {
    switch (type) {
    case TVEK_TYPE_DOUBLE: return 8;
    case TVEK_TYPE_DATA: return 1;
    default: return 4;  // one int, float or array element; also any other value
    }
}

TVEKSharedDataRecord* FindShared(std::string_view name) {
    for (TVEKSharedDataRecord* record : gSharedData)
        if (record->name == name) return record;
    return nullptr;
}

// After each write, in subscription order, as each subscriber's plugin.
void NotifySubscribers(TVEKSharedDataRecord* record) {
    if (record->subscribers.Empty()) return;
    StDispatchRun run(TVEK_CALL_SHARED_DATA);
    for (TVEKSharedDataSubscriber* subscriber : record->subscribers.LiveRecords())
        run.Dispatch(subscriber->owner, [subscriber] { subscriber->callback(subscriber->refcon); });
}

TVEKSharedDataRecord* SharedOfType(void* refcon, int type) {
    auto* record = static_cast<TVEKSharedDataRecord*>(refcon);
    return record->type == type ? record : nullptr;
}

template <typename T, int Type>
T GetValue(void* refcon) {
    const TVEKSharedDataRecord* record = SharedOfType(refcon, Type);
    if (!record) return T();
    T value;
    std::memcpy(&value, record->data, sizeof value);
    return value;
}

template <typename T, int Type>
void SetValue(void* refcon, T value) {
    TVEKSharedDataRecord* record = SharedOfType(refcon, Type);
    if (!record) return;
    std::memcpy(record->data, &value, sizeof value);
    NotifySubscribers(record);
}

// Elements of ElementSize bytes: 4 for the arrays, 1 for bytes.
template <int ElementSize, int Type>
int GetElements(void* refcon, void* values, int offset, int max) {
    const TVEKSharedDataRecord* record = SharedOfType(refcon, Type);
    if (!record) return 0;
    const int count = record->size / ElementSize;
    if (!values) return count;
    if (offset < 0 || max <= 0 || offset >= count) return 0;
    const int n = std::min(max, count - offset);
    std::memcpy(values, static_cast<const unsigned char*>(record->data) + offset * ElementSize,
                static_cast<size_t>(n) * ElementSize);
    return n;
}

// A write that cannot be placed inside storage the library can address (a
// negative offset or count, an end beyond what a size can hold, no values
// to copy) is ignored as a whole, without notifying: nothing was written.
template <int ElementSize, int Type>
void SetElements(void* refcon, const void* values, int offset, int count) {
    TVEKSharedDataRecord* record = SharedOfType(refcon, Type);
    if (!record) return;
    if (offset < 0 || count < 0 || (count > 0 && !values)) return;
    const long long end = (static_cast<long long>(offset) + count) * ElementSize;
    if (end > INT_MAX) return;
    if (end > record->size) {
        void* grown = std::realloc(record->data, static_cast<size_t>(end));
        if (!grown) return;
        // Zero what no write has reached yet, so that reads of it are stable.
        std::memset(static_cast<unsigned char*>(grown) + record->size, 0,
                    static_cast<size_t>(end - record->size));
        record->data = grown;
        record->size = static_cast<int>(end);
    }
    if (count > 0)
        std::memcpy(static_cast<unsigned char*>(record->data) + offset * ElementSize, values,
                    static_cast<size_t>(count) * ElementSize);
    NotifySubscribers(record);
}

// The shared items' accessors, each given its record as the reference
// constant.
int TVEKSharedDataGeti(void* refcon) { return GetValue<int, TVEK_TYPE_INT>(refcon); }
void TVEKSharedDataSeti(void* refcon, int value) { SetValue<int, TVEK_TYPE_INT>(refcon, value); }
float TVEKSharedDataGetf(void* refcon) { return GetValue<float, TVEK_TYPE_FLOAT>(refcon); }
void TVEKSharedDataSetf(void* refcon, float value) {
    SetValue<float, TVEK_TYPE_FLOAT>(refcon, value);
}
double TVEKSharedDataGetd(void* refcon) { return GetValue<double, TVEK_TYPE_DOUBLE>(refcon); }
void TVEKSharedDataSetd(void* refcon, double value) {
    SetValue<double, TVEK_TYPE_DOUBLE>(refcon, value);
}
int TVEKSharedDataGetvf(void* refcon, float* values, int offset, int max) {
    return GetElements<4, TVEK_TYPE_FLOAT_ARRAY>(refcon, values, offset, max);
}
void TVEKSharedDataSetvf(void* refcon, float* values, int offset, int count) {
    SetElements<4, TVEK_TYPE_FLOAT_ARRAY>(refcon, values, offset, count);
}
int TVEKSharedDataGetvi(void* refcon, int* values, int offset, int max) {
    return GetElements<4, TVEK_TYPE_INT_ARRAY>(refcon, values, offset, max);
}
void TVEKSharedDataSetvi(void* refcon, int* values, int offset, int count) {
    SetElements<4, TVEK_TYPE_INT_ARRAY>(refcon, values, offset, count);
}
int TVEKSharedDataGetb(void* refcon, void* values, int offset, int max) {
    return GetElements<1, TVEK_TYPE_DATA>(refcon, values, offset, max);
}
void TVEKSharedDataSetb(void* refcon, void* values, int offset, int count) {
    SetElements<1, TVEK_TYPE_DATA>(refcon, values, offset, count);
}

// Publishes a new item as the host, with the accessors of its exact type.
void PublishShared(TVEKSharedDataRecord* record) {
    TVEKGetDatai_f geti = nullptr;
    TVEKSetDatai_f seti = nullptr;
    TVEKGetDataf_f getf = nullptr;
    TVEKSetDataf_f setf = nullptr;
    TVEKGetDatad_f getd = nullptr;
    TVEKSetDatad_f setd = nullptr;
    TVEKGetDatavi_f getvi = nullptr;
    TVEKSetDatavi_f setvi = nullptr;
    TVEKGetDatavf_f getvf = nullptr;
    TVEKSetDatavf_f setvf = nullptr;
    TVEKGetDatab_f getb = nullptr;
    TVEKSetDatab_f setb = nullptr;
    switch (record->type) {
    case TVEK_TYPE_INT: geti = &TVEKSharedDataGeti, seti = &TVEKSharedDataSeti; break;
    case TVEK_TYPE_FLOAT: getf = &TVEKSharedDataGetf, setf = &TVEKSharedDataSetf; break;
    case TVEK_TYPE_DOUBLE: getd = &TVEKSharedDataGetd, setd = &TVEKSharedDataSetd; break;
    case TVEK_TYPE_FLOAT_ARRAY: getvf = &TVEKSharedDataGetvf, setvf = &TVEKSharedDataSetvf; break;
    case TVEK_TYPE_INT_ARRAY: getvi = &TVEKSharedDataGetvi, setvi = &TVEKSharedDataSetvi; break;
    case TVEK_TYPE_DATA: getb = &TVEKSharedDataGetb, setb = &TVEKSharedDataSetb; break;
    default: break;
    }
    StDispatchCallback host(TVEK_PLUGIN_VELKOR, TVEK_CALL_NONE);
    TVEKRegisterDataAccessor(record->name.c_str(), record->type, 1, geti, seti, getf, setf, getd,
                             setd, getvi, setvi, getvf, setvf, getb, setb, record, record);
}

}  // namespace

TVEK_API int TVEKShareData(const char* name, TVEKDataTypeID type, TVEKDataChanged_f callback,
                           void* refcon) {
    TVEK_MAIN_THREAD_ONLY(0);
    if (!name) return 0;
    TVEKSharedDataRecord* record = FindShared(name);
    if (record && record->type != type) return 0;
    if (!record) {
        const int size = InitialSharedSize(type);
        void* data = std::calloc(1, static_cast<size_t>(size));
        if (!data) throw std::bad_alloc();
        record = new TVEKSharedDataRecord{name, type, data, size, {}};
        gSharedData.push_back(record);
        PublishShared(record);
    }
    if (callback)
        record->subscribers.AddAtBack(
            new TVEKSharedDataSubscriber{{gDispatchedPlugin}, callback, refcon});
    return 1;
}

TVEK_API int TVEKUnshareData(const char* name, TVEKDataTypeID type, TVEKDataChanged_f callback,
                             void* refcon) {
    TVEK_MAIN_THREAD_ONLY(0);
    if (!callback || !name) return 0;
    const std::string_view wanted(name);
    for (TVEKSharedDataRecord* record : gSharedData) {
        if (record->name != wanted || record->type != type) continue;
        return record->subscribers.RemoveFirst([&](const TVEKSharedDataSubscriber& subscriber) {
            return subscriber.callback == callback && subscriber.refcon == refcon &&
                   subscriber.owner == gDispatchedPlugin;
        }) ? 1 : 0;
    }
    return 0;
}

// ---- Cleanup of an unloaded plugin -----------------------------------------------------------

void TVEKDataRefsCleanupHook(int plugin) {
    if (std::vector<TVEKData_t*>* published = PublishedBy(plugin)) {
        for (TVEKData_t* record : *published) record->owner = kNoOwner;
        published->clear();
    }
    for (TVEKSharedDataRecord* record : gSharedData)
        record->subscribers.RemoveOwnedBy(plugin);
}

void TVEKDataRefsCountRegistrations(int plugin, int* counts) {
    if (const std::vector<TVEKData_t*>* published = PublishedBy(plugin))
        counts[TVEK_REG_DATAREF] += static_cast<int>(published->size());
    for (TVEKSharedDataRecord* record : gSharedData)
        counts[TVEK_REG_SHARED_DATA] += record->subscribers.CountOwnedBy(plugin);
}
