// The plugin table and the current plugin: the records of every loaded
// plugin, the id that names one, the scope that makes a plugin current for a
// call into its code, and the reference that tells whether an id still names
// the plugin it named.
#pragma once

#include "TVEKDeliveries.h"

#include <TVEK/TVEKDefs.h>
#include <TVEK/TVEKDiagnostics.h>

#include <cstdint>
#include <cstring>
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
    // Which load of a plugin this record holds: new for every record, and
    // changed again when its library is closed (TVEKPluginRef). Beside the
    // message entry point, in the record's first cache line, as a broadcast
    // reads both for every plugin.
    std::uint64_t generation = 0;
    TVEKReceiveFunc receiveFunc = nullptr;
    void* module = nullptr;
    std::string name;
    std::string path;
    std::string signature;
    std::string description;
    TVEKStopFunc stopFunc = nullptr;
    TVEKEnableFunc enableFunc = nullptr;
    TVEKDisableFunc disableFunc = nullptr;
    TVEKErrorFunc errorFunc = nullptr;
    TVEKPluginStage stage = TVEKPluginStage::kStarting;
    int features[kFeatureCount] = {0, 0, 0};
    TVEKDeliveryHead pending;
    TVEKDeliveryHead deferred;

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
        if (records_.empty())
            enabled_[0] = 1;
        else
            enabled_.pop_back();
        SeeEnabled();
    }
    // Whether a record of the table carries the signature: no two may.
    bool HasSignature(const std::string& signature) const {
        return signatures_.find(signature) != signatures_.end();
    }
    void SetSignature(int id, const std::string& signature);
    // false for an id that names no record.
    bool Enabled(int id) const {
        return static_cast<std::size_t>(id) < records_.size() && enabled_[static_cast<std::size_t>(id)];
    }
    void SetEnabled(int id, bool enabled) { enabled_[static_cast<std::size_t>(id)] = enabled; }
    // Whether a call into the plugin's code may be made: it is enabled; with
    // the table empty, the host counts as enabled. The check of every
    // dispatch: one compare and one load.
    bool Dispatchable(int id) const {
        return static_cast<std::size_t>(id) < enabledCount_ && enabledFlags_[static_cast<std::size_t>(id)];
    }

private:
    void ForgetSignature(const std::string& signature);
    // After every change of enabled_'s size.
    void SeeEnabled() {
        enabledFlags_ = enabled_.data();
        enabledCount_ = enabled_.size();
    }

    std::vector<std::unique_ptr<PluginRecord>> records_;
    // One entry per record, and one for the host while the table is empty.
    std::vector<unsigned char> enabled_ = {1};
    // The same, as Dispatchable reads it.
    const unsigned char* enabledFlags_ = enabled_.data();
    std::size_t enabledCount_ = 1;
    // The records' signatures, each with how many records carry it (only the
    // empty one, of the host and of plugins refused at their start, more
    // than once).
    std::unordered_map<std::string, int> signatures_;
};

extern TVEKPluginTable gAllPlugins;

// Whom the library works for right now, and what it is doing: read and
// written around every call into a plugin, so kept together.
struct TVEKCallState {
    int plugin;      // the current plugin id
    int kind;        // the kind of plugin code running (TVEK_CALL_...)
    // Scopes open right now, so plugin code may be on the stack: a library is
    // closed only once they have all closed, since a plugin's call may lead
    // to its own unload and must still return into its code.
    int openScopes;
    bool librariesToClose;
};
extern TVEKCallState gCallState;
inline constexpr int& gDispatchedPlugin = gCallState.plugin;
// What a crash line or a sampling profiler reads beside the current plugin.
inline constexpr int& gCallKind = gCallState.kind;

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

void TVEKCloseDeferredLibraries();

// The scopes open right now, innermost first, each with the call state it
// replaced: with the current one, every call into plugin code in progress.
struct TVEKOpenScope {
    std::uint64_t saved;
    const TVEKOpenScope* outer;
};
extern const TVEKOpenScope* gInnermostScope;
// Whether a call into the plugin's code is in progress, at any depth: that
// code goes on once whatever it called returns.
bool TVEKIsRunning(int plugin);

// The current plugin and kind together, as one word, for a scope to put back.
inline std::uint64_t TVEKSaveCall() {
    std::uint64_t saved;
    std::memcpy(&saved, &gCallState, sizeof saved);
    return saved;
}
inline void TVEKRestoreCall(std::uint64_t saved) { std::memcpy(&gCallState, &saved, sizeof saved); }
inline void TVEKEnterScope() { ++gCallState.openScopes; }
inline void TVEKLeaveScope() {
    if (--gCallState.openScopes == 0 && gCallState.librariesToClose) [[unlikely]]
        TVEKCloseDeferredLibraries();
}

// Whether a call into the plugin's code may be made: it is enabled (with
// the table empty, the host counts as enabled).
inline bool TVEKCanDispatchTo(int plugin) { return gAllPlugins.Dispatchable(plugin); }

// Makes a plugin current for a call into its code, of the given kind, and
// restores the previous current plugin and kind when it goes, also when the
// plugin's code throws. The lifecycle opens one to call a plugin's entry
// points whatever its state; every other call into a plugin goes through
// TVEKDispatch, which asks TVEKCanDispatchTo first.
struct StDispatchCallback {
    // Inline: every dataref read and callback dispatch opens one.
    StDispatchCallback(int plugin, int kind) : open_{TVEKSaveCall(), gInnermostScope} {
        gInnermostScope = &open_;
        gCallState.plugin = plugin;
        gCallState.kind = kind;
        TVEKEnterScope();
    }
    ~StDispatchCallback() {
        gInnermostScope = open_.outer;
        TVEKRestoreCall(open_.saved);
        TVEKLeaveScope();
    }
    StDispatchCallback(const StDispatchCallback&) = delete;
    StDispatchCallback& operator=(const StDispatchCallback&) = delete;

private:
    TVEKOpenScope open_;
};

// The one way to call a plugin's callback: with its owner current, and only
// while the owner is enabled. kind is what the call is (TVEK_CALL_...). True
// when the call was made.
template <typename Call>
inline bool TVEKDispatch(int owner, int kind, Call&& call) {
    if (!TVEKCanDispatchTo(owner)) return false;
    StDispatchCallback scope(owner, kind);
    call();
    return true;
}

// The same for a walk that calls many callbacks of one kind in a row, with
// no other code between them that reads the current plugin: each call makes
// its owner current, and what was current before the walk comes back once,
// when the run ends (also on an exception).
class StDispatchRun {
public:
    explicit StDispatchRun(int kind) : open_{TVEKSaveCall(), gInnermostScope} {
        gInnermostScope = &open_;
        gCallState.kind = kind;
        TVEKEnterScope();
    }
    ~StDispatchRun() {
        gInnermostScope = open_.outer;
        TVEKRestoreCall(open_.saved);
        TVEKLeaveScope();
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
    TVEKOpenScope open_;
};

// ---- Features ----------------------------------------------------------------

int TVEKHasFeatureInternal(int plugin, int feature);
// 1 when the current plugin uses the old path form (no native paths).
int TVEKNeedPathConvert();
