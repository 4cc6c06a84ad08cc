// The plugin core: the plugin table and the current plugin, the queries over
// the table, the lifecycle (enabling, disabling, unloading, reloading and the
// user's aircraft group), the delivery lists that hang off each record, and
// messages between plugins.

#include "TVEKDiagnosticsHooks.h"
#include "TVEKFamilyHooks.h"
#include "TVEKHostTable.h"
#include "TVEKLifecycle.h"
#include "TVEKLog.h"
#include "TVEKPluginTable.h"
#include "TVEKText.h"

#include <TVEK/TVEKPlugin.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>

TVEKPluginTable gAllPlugins;
TVEKCallState gCallState = {TVEK_PLUGIN_VELKOR, TVEK_CALL_NONE, 0, false};
const TVEKOpenScope* gInnermostScope = nullptr;
// Ids loaded with isAircraftPlugin set, in load order. TVEKUnloadAcfPlugin uses it to tell which
// records at the end of the table it may remove.
std::vector<int> gCurrentAircraftPluginIDS;
// A request only: a reload closes every plugin library, including the one that asks, so it cannot
// run while that plugin's code is still on the stack.
bool gScheduleReload = false;
TVEKDeliveryHead orphaned;

namespace {
// A reload or a shutdown is taking the table down, from its disable step
// until the table is loaded again: nothing is enabled meanwhile, or a
// plugin's disable or stop entry point could bring back a plugin the
// teardown has already passed.
bool gTearingDown = false;
// The same for the user's aircraft group, from its disable step until it is
// unloaded: a load of the aircraft from inside a disable entry point would
// bring back a plugin about to be stopped.
bool gAircraftGroupGoing = false;
}  // namespace

// ---- Lifecycle hook sequences ------------------------------------------------
//
// Every subsystem's per-plugin hooks, in the order in which they run around
// the plugin's own entry points. This is the one place that fixes the order.
namespace {

using PluginHook = void (*)(int plugin);
using PluginStateHook = void (*)(int plugin, int enabled);

// Enabling, before the plugin's enable entry point.
const std::initializer_list<PluginHook> kEnableHooks = {
    TVEKDisplayEnableHook,
    TVEKInstanceEnableHook,
};
// The end of enabling, with the resulting enabled state: GUI-backed windows
// follow their plugin.
const std::initializer_list<PluginStateHook> kEnabledStateHooks = {
    TVEKDisplaySyncGuiWindowStateWithPluginHook,
};
// Disabling, before the plugin's disable entry point.
const std::initializer_list<PluginHook> kDisableHooks = {
    TVEKDisplayDisablePrePluginDisableHook,
    TVEKInstanceDisableHook,
    TVEKCameraDisableHook,
    TVEKPlaneDisableHook,
};
// Disabling, after the plugin's disable entry point.
const std::initializer_list<PluginHook> kPostDisableHooks = {
    TVEKDisplayDisablePostPluginDisableHook,
};
// Unloading, after the plugin's stop entry point, with the unloading
// caller's current plugin. Commands first, so that held commands end while
// everything else of the plugin is still there.
const std::initializer_list<PluginHook> kCleanupHooks = {
    TVEKCommandCleanupHook,
    TVEKDisplayCleanupHook,
    TVEKInstanceCleanupHook,
    TVEKProcessingCleanupHook,
    TVEKCameraCleanupHook,
    TVEKMenuCleanupHook,
    TVEKPlaneCleanupHook,
    TVEKDataRefsCleanupHook,
    TVEKSceneryCleanupHook,
    // Last: it calls no plugin code and touches only the map lists and the
    // host's layers, so no other hook depends on it or it on them.
    TVEKMapCleanupHook,
};

// Hooks call host and plugin code, which may unload the plugin and give its
// id to another: the sequence stops there. False when it stopped.
template <typename Sequence, typename... Args>
bool RunHooks(const TVEKPluginRef& plugin, const Sequence& hooks, Args... args) {
    for (auto hook : hooks) {
        if (!plugin.Alive()) return false;
        hook(plugin.id, args...);
    }
    return plugin.Alive();
}

// Plugins released while a call into their code was open, with the
// generation their records took then. Such a record keeps its id, so
// that what the plugin's code registers when it goes on is not taken for a
// newer plugin's, until no plugin code is left on the stack: then it is
// swept.
struct ReleasedWhileRunning {
    int id;
    std::uint64_t generation;
};
std::vector<ReleasedWhileRunning> gReleasedWhileRunning;

bool RemoveLastRecordIfReleased();

}  // namespace

bool TVEKIsRunning(int plugin) {
    // A scope of kind TVEK_CALL_NONE only acts on the plugin's behalf.
    const auto runs = [plugin](std::uint64_t state) {
        int call[2];  // plugin and kind, as TVEKCallState begins
        std::memcpy(call, &state, sizeof call);
        return call[0] == plugin && call[1] != TVEK_CALL_NONE;
    };
    if (runs(TVEKSaveCall())) return true;
    for (const TVEKOpenScope* scope = gInnermostScope; scope; scope = scope->outer)
        if (runs(scope->saved)) return true;
    return false;
}

bool TVEKOnlyAGonePluginCarries(const std::string& signature) {
    return std::any_of(gReleasedWhileRunning.begin(), gReleasedWhileRunning.end(),
                       [&](const ReleasedWhileRunning& r) {
                           return TVEKAwaitsSweep(r.id) && gAllPlugins[r.id].signature == signature;
                       });
}

bool TVEKAwaitsSweep(int plugin) {
    return TVEKIsValidPlugin(plugin) &&
           std::any_of(gReleasedWhileRunning.begin(), gReleasedWhileRunning.end(),
                       [plugin](const ReleasedWhileRunning& r) {
                           return r.id == plugin && gAllPlugins[plugin].generation == r.generation;
                       });
}

void TVEKSweepPluginsReleasedWhileRunning() {
    std::vector<ReleasedWhileRunning> released;
    released.swap(gReleasedWhileRunning);
    bool swept = false;
    for (const ReleasedWhileRunning& r : released) {
        if (!TVEKIsValidPlugin(r.id) || gAllPlugins[r.id].generation != r.generation) continue;
        for (auto hook : kCleanupHooks) hook(r.id);
        swept = true;
    }
    // The records an unload would have removed then, but the host's.
    if (!swept) return;
    while (TVEKPluginCount() > 1 && !TVEKAwaitsSweep(TVEKPluginCount() - 1) &&
           gAllPlugins[TVEKPluginCount() - 1].stage == TVEKPluginStage::kUnloaded &&
           RemoveLastRecordIfReleased()) {
    }
}

// ---- Deliveries --------------------------------------------------------------

void TVEKDelivery::LinkAfter(TVEKDelivery* head) {
    // The old first element must be read before head->next is overwritten, or the rest of the list
    // would be lost. Adding B to head, A gives head, B, A, so PopFront returns the newest delivery
    // first. The delivery must not be linked elsewhere, since its old links are overwritten.
    next = head->next;
    prev = head;
    if (next) next->prev = this;
    head->next = this;
}

void TVEKDelivery::Unlink() {
    // The head is itself an element, so even the first delivery has a prev and needs no special
    // case. The links end up null, which makes a second Unlink, or one on a delivery that was
    // never linked, do nothing.
    if (prev) prev->next = next;
    if (next) next->prev = prev;
    next = nullptr;
    prev = nullptr;
}

TVEKDelivery* TVEKDeliveryHead::PopFront() {
    TVEKDelivery* first = next;
    // Unlink writes the following delivery into this head's next through first->prev, which is why
    // loops over PopFront come to an end.
    if (first) first->Unlink();
    return first;
}

namespace {

// The plugin's requests still in flight: their results will be released
// when they arrive, since nobody is left to receive them.
void OrphanPendingDeliveries(const TVEKPluginRef& plugin) {
    if (!plugin.Alive()) return;
    while (TVEKDelivery* d = gAllPlugins[plugin.id].pending.PopFront()) {
        d->plugin = TVEK_NO_PLUGIN_ID;
        d->LinkAfter(&orphaned);
    }
}

// Releasing a result calls the host, which may run plugin code.
void CancelDeferredDeliveries(const TVEKPluginRef& plugin) {
    while (plugin.Alive()) {
        TVEKDelivery* d = gAllPlugins[plugin.id].deferred.PopFront();
        if (!d) return;
        d->plugin = TVEK_NO_PLUGIN_ID;
        d->DeliverToPlugin(true);
    }
}

}  // namespace

// ---- Delivery queue ------------------------------------------------------------

void TVEKQueueDelivery(TVEKDelivery* delivery) {
    if (TVEKIsValidPlugin(delivery->plugin)) {
        delivery->LinkAfter(&gAllPlugins[delivery->plugin].pending);
        return;
    }
    // Held for nobody: released when it arrives, even if a plugin has taken
    // that id by then.
    delivery->plugin = TVEK_NO_PLUGIN_ID;
    TVEKSendError("Internal error: async queue pending but the plugin ID is invalid.");
}

void TVEKSendDelivery(TVEKDelivery* delivery) {
    delivery->Unlink();
    // Its plugin has gone, or was never known: never hand it to anyone.
    if (!TVEKIsValidPlugin(delivery->plugin)) {
        delivery->plugin = TVEK_NO_PLUGIN_ID;
        delivery->DeliverToPlugin(true);
        return;
    }
    const int plugin = delivery->plugin;
    if (!TVEKDispatch(plugin, TVEK_CALL_OBJECT_LOADED, [delivery] { delivery->DeliverToPlugin(false); }))
        delivery->LinkAfter(&gAllPlugins[plugin].deferred);
}

// ---- Plugin table and the current plugin -------------------------------------

int TVEKGetDispatchedPlugin() { return gDispatchedPlugin; }

namespace {

std::uint64_t gNewestGeneration = 0;

}  // namespace

PluginRecord& TVEKPluginTable::Append(std::unique_ptr<PluginRecord> record, bool enabled) {
    record->generation = ++gNewestGeneration;
    ++signatures_[record->signature];
    if (records_.empty())
        enabled_[0] = enabled ? 1 : 0;
    else
        enabled_.push_back(enabled ? 1 : 0);
    SeeEnabled();
    records_.push_back(std::move(record));
    return *records_.back();
}

void TVEKPluginTable::SetSignature(int id, const std::string& signature) {
    PluginRecord& record = *records_[static_cast<std::size_t>(id)];
    ForgetSignature(record.signature);
    record.signature = signature;
    ++signatures_[signature];
}

void TVEKPluginTable::ForgetSignature(const std::string& signature) {
    const auto found = signatures_.find(signature);
    if (found != signatures_.end() && --found->second == 0) signatures_.erase(found);
}

std::uint64_t TVEKNewestGeneration() { return gNewestGeneration; }

void TVEKRetireGeneration(PluginRecord& record) { record.generation = ++gNewestGeneration; }

void TVEKAppendHostRecord() {
    auto host = std::make_unique<PluginRecord>();
    host->name = "Velkor";
    host->path = "brendal.velkor.velkor";
    host->description = "Velkor flight simulator";
    host->receiveFunc = gHooks->receiveMessage;
    host->stage = TVEKPluginStage::kLoaded;
    gAllPlugins.Append(std::move(host), true);
}

TVEK_API TVEKPluginID TVEKGetMyID(void) {
    TVEK_MAIN_THREAD_ONLY(TVEK_NO_PLUGIN_ID);
    return gDispatchedPlugin;
}

TVEK_API int TVEKCountPlugins(void) {
    TVEK_MAIN_THREAD_ONLY(0);
    return TVEKPluginCount();
}

TVEK_API TVEKPluginID TVEKGetNthPlugin(int index) {
    TVEK_MAIN_THREAD_ONLY(TVEK_NO_PLUGIN_ID);
    return index;
}

TVEK_API TVEKPluginID TVEKFindPluginByPath(const char* path) {
    TVEK_MAIN_THREAD_ONLY(TVEK_NO_PLUGIN_ID);
    if (!path) return -1;
    std::string wanted = path;
    if (TVEKNeedPathConvert()) TVEKOldToUTF8(wanted);
    for (int id = 0; id < TVEKPluginCount(); ++id)
        if (gAllPlugins[id].path == wanted) return id;
    return -1;
}

TVEK_API TVEKPluginID TVEKFindPluginBySignature(const char* signature) {
    TVEK_MAIN_THREAD_ONLY(TVEK_NO_PLUGIN_ID);
    if (!signature) return -1;
    for (int id = 0; id < TVEKPluginCount(); ++id)
        if (gAllPlugins[id].signature == signature) return id;
    return -1;
}

TVEK_API void TVEKGetPluginInfo(TVEKPluginID plugin, char* outName, char* outFilePath,
                                char* outSignature, char* outDescription) {
    TVEK_MAIN_THREAD_ONLY();
    if (!TVEKIsValidPlugin(plugin)) return;
    const PluginRecord& record = gAllPlugins[plugin];
    constexpr int kInfoSize = 256;
    if (outName) strcpytrunc(outName, record.name.c_str(), kInfoSize);
    if (outFilePath) {
        std::string path = record.path;
        if (TVEKNeedPathConvert()) TVEKUTF8ToOld(path);
        strcpytrunc(outFilePath, path.c_str(), kInfoSize);
    }
    if (outSignature) strcpytrunc(outSignature, record.signature.c_str(), kInfoSize);
    if (outDescription) strcpytrunc(outDescription, record.description.c_str(), kInfoSize);
}

TVEK_API int TVEKIsPluginEnabled(TVEKPluginID plugin) {
    TVEK_MAIN_THREAD_ONLY(0);
    return gAllPlugins.Enabled(plugin) ? 1 : 0;
}

TVEK_API const char* TVEKDebugGetCurrentPluginName(void) {
    TVEK_MAIN_THREAD_ONLY("[NO_PLUGIN_ID]");
    const int id = gDispatchedPlugin;
    if (id == TVEK_NO_PLUGIN_ID) return "[NO_PLUGIN_ID]";
    if (id == TVEK_PLUGIN_VELKOR) return "[TVEK_PLUGIN_VELKOR]";
    if (id < 0) return "[Bad plugin ID low]";
    if (id >= TVEKPluginCount()) return "[Bad plugin ID high]";
    return gAllPlugins[id].name.c_str();
}

// ---- Releasing a plugin ------------------------------------------------------

namespace {

void ForgetAircraftPlugin(int plugin) {
    std::erase(gCurrentAircraftPluginIDS, plugin);
}

// Gives up everything a plugin holds. The stop entry point runs only for a
// plugin that started; the subsystems' cleanups run for every plugin that
// got as far as its start, since it may have registered things there. A
// plugin's code may replace plugins meanwhile; if that took this one's record
// away the release ends there, and if it unloaded this very plugin again the
// nested unload saw the stage and left the work to this one. True when the
// release went through to the end.
bool ReleasePlugin(int plugin, bool callStop) {
    const TVEKPluginRef self = TVEKPluginRef::Of(plugin);
    // A started plugin unloaded from inside a call into its code: that code
    // goes on when the call returns.
    const bool whileItRuns = TVEKIsRunning(plugin) &&
                             gAllPlugins[plugin].stage == TVEKPluginStage::kLoaded;
    gAllPlugins[plugin].stage = TVEKPluginStage::kUnloading;
    OrphanPendingDeliveries(self);
    CancelDeferredDeliveries(self);
    if (!self.Alive()) return false;
    if (TVEKStopFunc stop = gAllPlugins[plugin].stopFunc; stop && callStop) {
        {
            StDispatchCallback scope(plugin, TVEK_CALL_STOP);
            stop();
        }
        // What the stop entry point asked for has nobody left to receive it.
        OrphanPendingDeliveries(self);
        CancelDeferredDeliveries(self);
    }
    if (!self.Alive()) return false;
    TVEKNoteLeftovers(plugin);
    if (!RunHooks(self, kCleanupHooks)) return false;
    PluginRecord& record = gAllPlugins[plugin];
    if (record.module) TVEKUnloadDLLWhenUnused(record.module);
    record.module = nullptr;
    record.ForgetEntryPoints();
    record.stage = TVEKPluginStage::kUnloaded;
    TVEKRetireGeneration(record);
    if (whileItRuns) gReleasedWhileRunning.push_back({plugin, record.generation});
    return true;
}

// Only a released record goes: while the last one's start or stop is still
// running, it stays, and so does every record before it.
bool RemoveLastRecordIfReleased() {
    if (gAllPlugins.Empty()) return false;
    const int last = TVEKPluginCount() - 1;
    if (last != 0 && gAllPlugins[last].stage != TVEKPluginStage::kUnloaded) return false;
    if (TVEKAwaitsSweep(last)) return false;
    const TVEKPluginRef record = TVEKPluginRef::Of(last);
    OrphanPendingDeliveries(record);
    CancelDeferredDeliveries(record);
    if (record.Alive()) gAllPlugins.RemoveLast();
    return true;
}

}  // namespace

// Plugins that its start caused to load stand behind it and keep their ids;
// its record then stays, unloaded.
void TVEKRefusePlugin(int plugin, bool callStop) {
    ForgetAircraftPlugin(plugin);
    if (ReleasePlugin(plugin, callStop) && plugin == TVEKPluginCount() - 1)
        RemoveLastRecordIfReleased();
}

// ---- Lifecycle ---------------------------------------------------------------------

TVEK_API int TVEKEnablePlugin(TVEKPluginID plugin) {
    TVEK_MAIN_THREAD_ONLY(0);
    if (plugin < 1 || plugin >= TVEKPluginCount()) return 0;
    // Not while it starts or goes, nor once its library is closed, nor while
    // the whole table or its aircraft group is going.
    if (gAllPlugins[plugin].stage != TVEKPluginStage::kLoaded || gTearingDown) return 0;
    if (gAircraftGroupGoing && TVEKIsAcfPlugin(plugin)) return 0;
    const TVEKPluginRef self = TVEKPluginRef::Of(plugin);
    if (!gAllPlugins.Enabled(plugin)) {
        if (!RunHooks(self, kEnableHooks)) return 0;
        if (TVEKEnableFunc enable = gAllPlugins[plugin].enableFunc) {
            int result;
            {
                StDispatchCallback scope(plugin, TVEK_CALL_ENABLE);
                // It counts as enabled while its enable entry point runs.
                gAllPlugins.SetEnabled(plugin, true);
                result = enable();
            }
            if (!self.Alive()) return 0;
            gAllPlugins.SetEnabled(plugin, result != 0);
            if (!result) {
                RunHooks(self, kEnabledStateHooks, 0);
                return 0;
            }
        } else {
            gAllPlugins.SetEnabled(plugin, true);
        }
    }
    {
        StDispatchCallback scope(plugin, TVEK_CALL_OBJECT_LOADED);
        // Until it is disabled or goes: what is left waits for its next enable.
        while (self.Enabled()) {
            TVEKDelivery* d = gAllPlugins[plugin].deferred.PopFront();
            if (!d) break;
            d->DeliverToPlugin(false);
        }
    }
    if (!self.Alive()) return 0;
    const int enabled = gAllPlugins.Enabled(plugin) ? 1 : 0;
    RunHooks(self, kEnabledStateHooks, enabled);
    return enabled;
}

TVEK_API void TVEKDisablePlugin(TVEKPluginID plugin) {
    TVEK_MAIN_THREAD_ONLY();
    if (plugin < 1 || plugin >= TVEKPluginCount() || !gAllPlugins.Enabled(plugin)) return;
    const TVEKPluginRef self = TVEKPluginRef::Of(plugin);
    if (!RunHooks(self, kDisableHooks)) return;
    // A disable nested in one of the hooks has done the rest already.
    if (!gAllPlugins.Enabled(plugin)) return;
    gAllPlugins.SetEnabled(plugin, false);
    if (TVEKDisableFunc disable = gAllPlugins[plugin].disableFunc) {
        StDispatchCallback scope(plugin, TVEK_CALL_DISABLE);
        disable();
    }
    RunHooks(self, kPostDisableHooks);
}

TVEK_API void TVEKReloadPlugins(void) {
    TVEK_MAIN_THREAD_ONLY();
    gScheduleReload = true;
}

void TVEKEnableAllPlugins() {
    // The count is read on each pass, so a plugin loaded by another's enable entry point is
    // reached too.
    for (int id = 0; id < TVEKPluginCount(); ++id) TVEKEnablePlugin(id);
}

void TVEKDisableAllPlugins() {
    for (int id = 0; id < TVEKPluginCount(); ++id) TVEKDisablePlugin(id);
}

void UnloadOnePlugin(int plugin) {
    // A record still starting or already going is left to the operation that
    // has it; an unloaded one has nothing left to give up.
    if (TVEKIsValidPlugin(plugin) && gAllPlugins[plugin].stage == TVEKPluginStage::kLoaded)
        ReleasePlugin(plugin, true);
}

void TVEKUnloadPlugins() {
    for (int id = 1; id < TVEKPluginCount(); ++id) UnloadOnePlugin(id);
    while (RemoveLastRecordIfReleased()) {
    }
}

bool TVEKIsAcfPlugin(int plugin) {
    return std::find(gCurrentAircraftPluginIDS.begin(), gCurrentAircraftPluginIDS.end(),
                     plugin) != gCurrentAircraftPluginIDS.end();
}

void TVEKEnableACFPlugins() {
    // By index: an enable entry point may change the list.
    for (std::size_t i = 0; i < gCurrentAircraftPluginIDS.size(); ++i)
        TVEKEnablePlugin(gCurrentAircraftPluginIDS[i]);
}

void TVEKDisableACFPlugins() {
    for (std::size_t i = 0; i < gCurrentAircraftPluginIDS.size(); ++i)
        TVEKDisablePlugin(gCurrentAircraftPluginIDS[i]);
}

void TVEKUnloadUserAircraftGroup() {
    // Nested in a plugin's call of the same, the outer one still goes on.
    const bool outer = gAircraftGroupGoing;
    gAircraftGroupGoing = true;
    TVEKDisableACFPlugins();
    TVEKUnloadAcfPlugin();
    gAircraftGroupGoing = outer;
}

void TVEKUnloadAcfPlugin() {
    for (std::size_t i = 0; i < gCurrentAircraftPluginIDS.size(); ++i)
        UnloadOnePlugin(gCurrentAircraftPluginIDS[i]);
    while (!gAllPlugins.Empty() && TVEKIsAcfPlugin(TVEKPluginCount() - 1) &&
           RemoveLastRecordIfReleased()) {
    }
    // A plugin still starting or going stays in the group: when this runs
    // inside its start or stop, the load or unload in progress finishes it.
    std::erase_if(gCurrentAircraftPluginIDS, [](int id) {
        if (!TVEKIsValidPlugin(id)) return true;
        const TVEKPluginStage stage = gAllPlugins[id].stage;
        return stage != TVEKPluginStage::kStarting && stage != TVEKPluginStage::kUnloading;
    });
}

TVEK_API void TVEKShutdownPlugins(void) {
    TVEK_MAIN_THREAD_ONLY();
    gTearingDown = true;
    TVEKDisableAllPlugins();
    TVEKUnloadPlugins();
    TVEKShutdownMenus();
    // A reload still waiting for its frame, asked for before or during the
    // shutdown, would load the plugins again after it; and the ids of the
    // aircraft's plugins name nothing now, or another plugin after a new start.
    gScheduleReload = false;
    gCurrentAircraftPluginIDS.clear();
    gTearingDown = false;
}

void TVEKReloadPluginsInternal() {
    gScheduleReload = false;
    gTearingDown = true;
    for (int id = 0; id < TVEKPluginCount(); ++id) TVEKDisablePlugin(id);
    TVEKUnloadAcfPlugin();
    TVEKUnloadPlugins();
    if (TVEKHostReaches(TVEK_SLOT(showReloadDialog)))
        gHooks->showReloadDialog("Please place your new plugin in the plugins folder.",
                                 "I will then reload all plugins.", "", "");
    char systemPath[kFolderPathRoom] = {};
    gHooks->getSystemPath(systemPath);
    systemPath[sizeof(systemPath) - 1] = '\0';
    TVEKFindAndLoadPlugins(systemPath);
    if (const auto aircraftFolder = TVEKUserAircraftFolder())
        TVEKFindAndLoadAcfPlugins(aircraftFolder->c_str());
    gTearingDown = false;
    for (int id = 0; id < TVEKPluginCount(); ++id) TVEKEnablePlugin(id);
}

// ---- Messages ------------------------------------------------------------------------

TVEK_API void TVEKSendMessageToPlugin(TVEKPluginID plugin, int message, void* param) {
    TVEK_MAIN_THREAD_ONLY();
    const int sender = gDispatchedPlugin;
    int first = plugin;
    int last = plugin;
    if (plugin == TVEK_NO_PLUGIN_ID) {
        first = 0;
        last = TVEKPluginCount() - 1;
    } else if (!TVEKIsValidPlugin(plugin)) {
        return;
    }
    // A receiver may change the table: it is read again for each target, and
    // a record filled after the call began (a plugin loaded meanwhile, maybe
    // under an id that was in range) is no target.
    const std::uint64_t newest = TVEKNewestGeneration();
    StDispatchRun run(TVEK_CALL_MESSAGE);
    for (int target = first; target <= last; ++target) {
        if (!TVEKIsValidPlugin(target)) break;
        const PluginRecord& record = gAllPlugins[target];
        if (record.generation > newest) continue;
        if (TVEKReceiveFunc receive = record.receiveFunc)
            run.Dispatch(target, [&] { receive(sender, message, param); });
    }
}

