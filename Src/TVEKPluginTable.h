// The plugin table and the current plugin: the records of every loaded
// plugin, the id that names one, the scope that makes a plugin current for a
// call into its code, and the reference that tells whether an id still names
// the plugin it named.
#pragma once

#include "TVEKDeliveries.h"

#include <TVEK/TVEKDefs.h>
#include <TVEK/TVEKDiagnostics.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using TVEKStopFunc = void (*)();
using TVEKEnableFunc = int (*)();
using TVEKDisableFunc = void (*)();
using TVEKReceiveFunc = void (*)(int sender, int message, void* param);
using TVEKErrorFunc = void (*)(const char* message);
using TVEKStartFunc = int (*)(char* name, char* signature, char* description);

inline constexpr int kFeatureCount = 3;
enum TVEKFeature { kFeatureWantsReflections = 0, kFeatureUseNativePaths = 1,
                   kFeatureUseNativeWidgetWindows = 2 };

// Where a record is in its plugin's life. Loading, unloading and the host's
// reactions to a plugin's calls nest: an operation that finds a record in
// the middle of its start or its unload leaves it to the one in progress.
enum class TVEKPluginStage : std::uint8_t {
    kStarting,   // its start entry point has not returned
    kLoaded,     // started and accepted (the host record: always)
    kUnloading,  // its release has begun
    kUnloaded,   // its library is closed; the record only keeps its id
};

struct PluginRecord {
    void* module = nullptr;
    std::string name;
    std::string path;
    std::string signature;
    std::string description;
    TVEKStopFunc stopFunc = nullptr;
    TVEKEnableFunc enableFunc = nullptr;
    TVEKDisableFunc disableFunc = nullptr;
    TVEKReceiveFunc receiveFunc = nullptr;
    TVEKErrorFunc errorFunc = nullptr;
    TVEKPluginStage stage = TVEKPluginStage::kStarting;
    int features[kFeatureCount] = {0, 0, 0};
    TVEKDeliveryHead pending;
    TVEKDeliveryHead deferred;
    // Which load of a plugin this record holds: new for every record, and
    // changed again when its library is closed (TVEKPluginRef).
    std::uint64_t generation = 0;

    // The library has been closed: nothing of it may be called any more.
    void ForgetEntryPoints() {
        stopFunc = nullptr;
        enableFunc = nullptr;
        disableFunc = nullptr;
        receiveFunc = nullptr;
        errorFunc = nullptr;
    }
};

// The plugin table. Records are appended and removed at the end only, so ids
// stay stable, and each record stays at its address until it goes: texts and
// references taken from a record survive the table's growth. Whether each
// plugin is enabled sits beside the records, one byte per id, since every
// dispatch asks it.
class TVEKPluginTable {
public:
    PluginRecord& operator[](int id) { return *records_[static_cast<std::size_t>(id)]; }
    int Count() const { return static_cast<int>(records_.size()); }
    bool Empty() const { return records_.empty(); }
    // Gives the record a generation no record has had and appends it.
    PluginRecord& Append(std::unique_ptr<PluginRecord> record, bool enabled);
    void RemoveLast() {
        ForgetSignature(records_.back()->signature);
        records_.pop_back();
        enabled_.pop_back();
    }
    // Whether a record of the table carries the signature: no two may.
    bool HasSignature(const std::string& signature) const {
        return signatures_.find(signature) != signatures_.end();
    }
    void SetSignature(int id, const std::string& signature);
    // false for an id that names no record.
    bool Enabled(int id) const {
        return static_cast<std::size_t>(id) < enabled_.size() && enabled_[static_cast<std::size_t>(id)];
    }
    void SetEnabled(int id, bool enabled) { enabled_[static_cast<std::size_t>(id)] = enabled; }

private:
    void ForgetSignature(const std::string& signature);

    std::vector<std::unique_ptr<PluginRecord>> records_;
    std::vector<unsigned char> enabled_;
    // The records' signatures, each with how many records carry it (only the
    // empty one, of the host and of plugins refused at their start, more
    // than once).
    std::unordered_map<std::string, int> signatures_;
};

extern TVEKPluginTable gAllPlugins;
extern int gDispatchedPlugin;
// The kind of plugin code running now (TVEK_CALL_...), beside the current
// plugin: what a crash line or a sampling profiler reads.
extern int gCallKind;

inline bool TVEKIsValidPlugin(int id) { return id >= 0 && id < gAllPlugins.Count(); }
inline int TVEKPluginCount() { return gAllPlugins.Count(); }
int TVEKGetDispatchedPlugin();

// The newest generation handed out so far; a record filled later has a
// larger one.
std::uint64_t TVEKNewestGeneration();
// Marks the record as holding no load any more (its library was closed).
void TVEKRetireGeneration(PluginRecord& record);

// One load of one plugin: its id and the record's generation when the
// reference was taken. Any call into plugin or host code may unload plugins,
// remove their records and give an id to another plugin; after such a call,
// an operation that goes on for a plugin asks its reference first.
struct TVEKPluginRef {
    int id = TVEK_NO_PLUGIN_ID;
    std::uint64_t generation = 0;

    static TVEKPluginRef Of(int id) {
        return {id, TVEKIsValidPlugin(id) ? gAllPlugins[id].generation : 0};
    }
    // The id still names the same load of the same plugin.
    bool Alive() const {
        return TVEKIsValidPlugin(id) && gAllPlugins[id].generation == generation;
    }
    bool Enabled() const { return Alive() && gAllPlugins.Enabled(id); }
};

// Scopes open right now, so plugin code may be on the stack: a library is
// closed only once they have all closed, since a plugin's call may lead to its
// own unload and must still return into its code.
extern int gOpenScopes;
extern bool gHasLibrariesToClose;
void TVEKCloseDeferredLibraries();

// Whether a call into the plugin's code may be made: it is enabled (with
// the table empty, the host counts as enabled).
inline bool TVEKCanDispatchTo(int plugin) {
    return gAllPlugins.Enabled(plugin) || (gAllPlugins.Empty() && plugin == TVEK_PLUGIN_VELKOR);
}

// Makes a plugin current for a call into its code, of the given kind, and
// restores the previous current plugin and kind when it goes, also when the
// plugin's code throws. The lifecycle opens one to call a plugin's entry
// points whatever its state; every other call into a plugin goes through
// TVEKDispatch.
struct StDispatchCallback {
    // Inline: every dataref read and callback dispatch opens one.
    StDispatchCallback(int plugin, int kind)
        : enabled(TVEKCanDispatchTo(plugin)),
          saved(gDispatchedPlugin),
          savedKind(gCallKind) {
        gDispatchedPlugin = plugin;
        gCallKind = kind;
        ++gOpenScopes;
    }
    ~StDispatchCallback() {
        gDispatchedPlugin = saved;
        gCallKind = savedKind;
        if (--gOpenScopes == 0 && gHasLibrariesToClose) TVEKCloseDeferredLibraries();
    }
    StDispatchCallback(const StDispatchCallback&) = delete;
    StDispatchCallback& operator=(const StDispatchCallback&) = delete;

    bool enabled;  // whether the plugin made current is enabled
    int saved;
    int savedKind;
};

// The one way to call a plugin's callback: with its owner current, and only
// while the owner is enabled. kind is what the call is (TVEK_CALL_...). True
// when the call was made.
template <typename Call>
inline bool TVEKDispatch(int owner, int kind, Call&& call) {
    StDispatchCallback scope(owner, kind);
    if (!scope.enabled) return false;
    call();
    return true;
}

// The same for a walk that calls many callbacks of one kind in a row, with
// no other code between them that reads the current plugin: each call makes
// its owner current, and what was current before the walk comes back once,
// when the run ends (also on an exception).
class StDispatchRun {
public:
    explicit StDispatchRun(int kind) : saved_(gDispatchedPlugin), savedKind_(gCallKind) {
        gCallKind = kind;
        ++gOpenScopes;
    }
    ~StDispatchRun() {
        gDispatchedPlugin = saved_;
        gCallKind = savedKind_;
        if (--gOpenScopes == 0 && gHasLibrariesToClose) TVEKCloseDeferredLibraries();
    }
    StDispatchRun(const StDispatchRun&) = delete;
    StDispatchRun& operator=(const StDispatchRun&) = delete;

    template <typename Call>
    bool Dispatch(int owner, Call&& call) {
        if (!TVEKCanDispatchTo(owner)) return false;
        gDispatchedPlugin = owner;
        call();
        return true;
    }

private:
    int saved_;
    int savedKind_;
};

// ---- Features ----------------------------------------------------------------

int TVEKHasFeatureInternal(int plugin, int feature);
// 1 when the current plugin uses the old path form (no native paths).
int TVEKNeedPathConvert();
