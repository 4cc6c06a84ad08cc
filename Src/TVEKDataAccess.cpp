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
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kNoOwner = TVEK_NO_PLUGIN_ID;
constexpr int kDataBlockRecords = 32;

}  // namespace

// ---- Records and the name map ------------------------------------------------

struct TVEKData_t {
    std::string name;
    int type = 0;
    int writable = 0;
    int owner = kNoOwner;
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
    void* readRefcon = nullptr;
    void* writeRefcon = nullptr;
};

namespace {

// A header and room for 32 records. Records are constructed when handed out
// and never destroyed: the block is never freed.
struct TVEKDataBlock {
    TVEKDataBlock* next;
    int capacity;
    int used;
    alignas(TVEKData_t) unsigned char records[kDataBlockRecords * sizeof(TVEKData_t)];

    TVEKData_t* First() { return reinterpret_cast<TVEKData_t*>(records); }
    std::uintptr_t Begin() const { return reinterpret_cast<std::uintptr_t>(records); }
};

struct TVEKSharedDataRecord;

// ---- The family's state ----

TVEKDataBlock* gDataBlock = nullptr;
TVEKDataBlock* gDataFree = nullptr;
// The blocks again, ordered by address, so that telling whether a pointer is
// an issued record costs a binary search rather than a walk of the chain.
std::vector<TVEKDataBlock*> gBlocksByAddress;
// Addresses already found to be issued records. A record, once handed out,
// stays one for the life of the library, so an entry never goes stale, and
// the handles a plugin reads on every frame skip the search.
constexpr std::size_t kIssuedCacheSize = 256;
const void* gIssued[kIssuedCacheSize] = {};
// Keys view the names held by the records, which never move.
std::map<std::string_view, TVEKData_t*> gDataRefs;
// Shared items. Records and their storage are never freed: their datarefs
// outlive every plugin. The list itself is never destroyed either, so that
// the records stay reachable through the library's own teardown.
std::vector<TVEKSharedDataRecord*>& gSharedData = *new std::vector<TVEKSharedDataRecord*>;

TVEKData_t* NewDataRecord() {
    if (!gDataFree || gDataFree->used == gDataFree->capacity) {
        // Room in the index first, so that a failure leaves no block outside it.
        if (gBlocksByAddress.size() == gBlocksByAddress.capacity())
            gBlocksByAddress.reserve(std::max<std::size_t>(16, 2 * gBlocksByAddress.size()));
        auto* block = static_cast<TVEKDataBlock*>(std::calloc(1, sizeof(TVEKDataBlock)));
        if (!block) throw std::bad_alloc();
        block->capacity = kDataBlockRecords;
        if (gDataFree)
            gDataFree->next = block;
        else
            gDataBlock = block;
        gDataFree = block;
        gBlocksByAddress.insert(
            std::upper_bound(gBlocksByAddress.begin(), gBlocksByAddress.end(), block), block);
    }
    TVEKData_t* record = new (gDataFree->First() + gDataFree->used) TVEKData_t;
    ++gDataFree->used;
    return record;
}


std::size_t IssuedCacheSlot(const void* handle) {
    // Records lie 160 bytes apart: neighbours land in different slots.
    return (reinterpret_cast<std::uintptr_t>(handle) >> 5) & (kIssuedCacheSize - 1);
}

TVEKData_t* SearchIssuedRecord(const void* handle) {
    const auto address = reinterpret_cast<std::uintptr_t>(handle);
    auto after = std::upper_bound(
        gBlocksByAddress.begin(), gBlocksByAddress.end(), address,
        [](std::uintptr_t a, const TVEKDataBlock* block) { return a < block->Begin(); });
    if (after == gBlocksByAddress.begin()) return nullptr;
    TVEKDataBlock* block = *(after - 1);
    const std::uintptr_t distance = address - block->Begin();
    if (distance >= static_cast<std::uintptr_t>(block->used) * sizeof(TVEKData_t)) return nullptr;
    if (distance % sizeof(TVEKData_t) != 0) return nullptr;
    TVEKData_t* record = block->First() + distance / sizeof(TVEKData_t);
    gIssued[IssuedCacheSlot(record)] = record;
    return record;
}

// The record at this address when the allocator has handed one out there,
// whatever its owner; null for any other pointer. Never reads through the
// pointer itself.
inline TVEKData_t* IssuedRecord(const void* handle) {
    if (handle && gIssued[IssuedCacheSlot(handle)] == handle)
        return static_cast<TVEKData_t*>(const_cast<void*>(handle));
    return SearchIssuedRecord(handle);
}

// ---- Reads and writes -----------------------------------------------------------

// The owner is made current for the call, so that whatever the accessor
// does is done as the publisher.
template <auto Field, typename R, typename... Args>
R ReadThrough(TVEKDataRef handle, Args... args) {
    const TVEKData_t* record = IssuedRecord(handle);
    if (!record) return R();
    const auto accessor = record->*Field;
    if (!accessor) return R();
    R value{};
    TVEKDispatch(record->owner, TVEK_CALL_DATAREF, [&] { value = accessor(record->readRefcon, args...); });
    return value;
}

template <auto Field, typename... Args>
void WriteThrough(TVEKDataRef handle, Args... args) {
    const TVEKData_t* record = IssuedRecord(handle);
    if (!record || !record->writable) return;
    const auto accessor = record->*Field;
    if (accessor) TVEKDispatch(record->owner, TVEK_CALL_DATAREF, [&] { accessor(record->writeRefcon, args...); });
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
    return record ? record->type : 0;
}

TVEK_API int TVEKCanWriteDataRef(TVEKDataRef dataRef) {
    TVEK_MAIN_THREAD_ONLY(0);
    const TVEKData_t* record = IssuedRecord(dataRef);
    return record ? record->writable : 0;
}

TVEK_API int TVEKGetDatai(TVEKDataRef dataRef) {
    TVEK_MAIN_THREAD_ONLY(0);
    return ReadThrough<&TVEKData_t::readInt, int>(dataRef);
}
TVEK_API void TVEKSetDatai(TVEKDataRef dataRef, int value) {
    TVEK_MAIN_THREAD_ONLY();
    WriteThrough<&TVEKData_t::writeInt>(dataRef, value);
}
TVEK_API float TVEKGetDataf(TVEKDataRef dataRef) {
    TVEK_MAIN_THREAD_ONLY(0);
    return ReadThrough<&TVEKData_t::readFloat, float>(dataRef);
}
TVEK_API void TVEKSetDataf(TVEKDataRef dataRef, float value) {
    TVEK_MAIN_THREAD_ONLY();
    WriteThrough<&TVEKData_t::writeFloat>(dataRef, value);
}
TVEK_API double TVEKGetDatad(TVEKDataRef dataRef) {
    TVEK_MAIN_THREAD_ONLY(0);
    return ReadThrough<&TVEKData_t::readDouble, double>(dataRef);
}
TVEK_API void TVEKSetDatad(TVEKDataRef dataRef, double value) {
    TVEK_MAIN_THREAD_ONLY();
    WriteThrough<&TVEKData_t::writeDouble>(dataRef, value);
}
TVEK_API int TVEKGetDatavi(TVEKDataRef dataRef, int* values, int offset, int max) {
    TVEK_MAIN_THREAD_ONLY(0);
    return ReadThrough<&TVEKData_t::readIntArray, int>(dataRef, values, offset, max);
}
TVEK_API void TVEKSetDatavi(TVEKDataRef dataRef, int* values, int offset, int count) {
    TVEK_MAIN_THREAD_ONLY();
    WriteThrough<&TVEKData_t::writeIntArray>(dataRef, values, offset, count);
}
TVEK_API int TVEKGetDatavf(TVEKDataRef dataRef, float* values, int offset, int max) {
    TVEK_MAIN_THREAD_ONLY(0);
    return ReadThrough<&TVEKData_t::readFloatArray, int>(dataRef, values, offset, max);
}
TVEK_API void TVEKSetDatavf(TVEKDataRef dataRef, float* values, int offset, int count) {
    TVEK_MAIN_THREAD_ONLY();
    WriteThrough<&TVEKData_t::writeFloatArray>(dataRef, values, offset, count);
}
TVEK_API int TVEKGetDatab(TVEKDataRef dataRef, void* values, int offset, int max) {
    TVEK_MAIN_THREAD_ONLY(0);
    return ReadThrough<&TVEKData_t::readData, int>(dataRef, values, offset, max);
}
TVEK_API void TVEKSetDatab(TVEKDataRef dataRef, void* values, int offset, int count) {
    TVEK_MAIN_THREAD_ONLY();
    WriteThrough<&TVEKData_t::writeData>(dataRef, values, offset, count);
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
        record = NewDataRecord();
        record->name = name;
        gDataRefs.emplace(record->name, record);
    }
    record->type = types;
    record->writable = writable;
    record->owner = gDispatchedPlugin;
    record->readInt = readInt;
    record->writeInt = writeInt;
    record->readFloat = readFloat;
    record->writeFloat = writeFloat;
    record->readDouble = readDouble;
    record->writeDouble = writeDouble;
    record->readIntArray = readIntArray;
    record->writeIntArray = writeIntArray;
    record->readFloatArray = readFloatArray;
    record->writeFloatArray = writeFloatArray;
    record->readData = readData;
    record->writeData = writeData;
    record->readRefcon = readRefcon;
    record->writeRefcon = writeRefcon;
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
    record->owner = kNoOwner;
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
    for (TVEKSharedDataSubscriber* subscriber : record->subscribers.LiveRecords())
        TVEKDispatch(subscriber->owner, TVEK_CALL_SHARED_DATA, [subscriber] { subscriber->callback(subscriber->refcon); });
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
    for (const auto& [name, record] : gDataRefs)
        if (record->owner == plugin) record->owner = kNoOwner;
    for (TVEKSharedDataRecord* record : gSharedData)
        record->subscribers.RemoveOwnedBy(plugin);
}

void TVEKDataRefsCountRegistrations(int plugin, int* counts) {
    for (const auto& [name, record] : gDataRefs)
        if (record->owner == plugin) ++counts[TVEK_REG_DATAREF];
    for (TVEKSharedDataRecord* record : gSharedData)
        counts[TVEK_REG_SHARED_DATA] += record->subscribers.CountOwnedBy(plugin);
}
