// Plugin management: the plugin table and the current plugin, loading one
// plugin, discovery, the lifecycle, messages, features and error reporting,
// and the delivery lists that hang off each plugin record.

#include "TVEKPrivate.h"

#include <TVEK/TVEKPlugin.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <initializer_list>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

TVEKPluginTable gAllPlugins;
int gDispatchedPlugin = 0;
std::vector<int> gCurrentAircraftPluginIDS;
bool gScheduleReload = false;
TVEKDeliveryHead orphaned;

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

}  // namespace

// ---- Deliveries --------------------------------------------------------------

void TVEKDelivery::LinkAfter(TVEKDelivery* head) {
    next = head->next;
    prev = head;
    if (next) next->prev = this;
    head->next = this;
}

void TVEKDelivery::Unlink() {
    if (prev) prev->next = next;
    if (next) next->prev = prev;
    next = nullptr;
    prev = nullptr;
}

TVEKDelivery* TVEKDeliveryHead::PopFront() {
    TVEKDelivery* first = next;
    if (first) first->Unlink();
    return first;
}

namespace {

// The plugin's requests still in flight: their results will be released
// when they arrive, since nobody is left to receive them.
void OrphanPendingDeliveries(const TVEKPluginRef& plugin) {
    if (!plugin.Alive()) return;
    while (TVEKDelivery* d = gAllPlugins[plugin.id].pending.PopFront()) {
        d->plugin = -1;
        d->LinkAfter(&orphaned);
    }
}

// Releasing a result calls the host, which may run plugin code.
void CancelDeferredDeliveries(const TVEKPluginRef& plugin) {
    while (plugin.Alive()) {
        TVEKDelivery* d = gAllPlugins[plugin.id].deferred.PopFront();
        if (!d) return;
        d->plugin = -1;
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
    delivery->plugin = -1;
    TVEKSendError("Internal error: async queue pending but the plugin ID is invalid.");
}

void TVEKSendDelivery(TVEKDelivery* delivery) {
    delivery->Unlink();
    // Its plugin has gone, or was never known: never hand it to anyone.
    if (!TVEKIsValidPlugin(delivery->plugin)) {
        delivery->plugin = -1;
        delivery->DeliverToPlugin(true);
        return;
    }
    StDispatchCallback scope(delivery->plugin);
    if (scope.enabled)
        delivery->DeliverToPlugin(false);
    else
        delivery->LinkAfter(&gAllPlugins[delivery->plugin].deferred);
}

// ---- Plugin table and the current plugin -------------------------------------

int TVEKGetDispatchedPlugin() { return gDispatchedPlugin; }

namespace {

std::uint64_t gNewestGeneration = 0;

}  // namespace

PluginRecord& TVEKPluginTable::Append(std::unique_ptr<PluginRecord> record) {
    record->generation = ++gNewestGeneration;
    records_.push_back(std::move(record));
    return *records_.back();
}

std::uint64_t TVEKNewestGeneration() { return gNewestGeneration; }

void TVEKRetireGeneration(PluginRecord& record) { record.generation = ++gNewestGeneration; }

namespace {

void AppendHostRecord() {
    auto host = std::make_unique<PluginRecord>();
    host->name = "Velkor";
    host->path = "brendal.velkor.velkor";
    host->description = "Velkor flight simulator";
    host->receiveFunc = gHooks->receiveMessage;
    host->enabled = true;
    host->stage = TVEKPluginStage::kLoaded;
    gAllPlugins.Append(std::move(host));
}

bool CurrentPluginUsesNativePaths() {
    return TVEKIsValidPlugin(gDispatchedPlugin) &&
           TVEKHasFeatureInternal(gDispatchedPlugin, kFeatureUseNativePaths) != 0;
}

}  // namespace

TVEK_API TVEKPluginID TVEKGetMyID(void) { return gDispatchedPlugin; }

TVEK_API int TVEKCountPlugins(void) { return TVEKPluginCount(); }

TVEK_API TVEKPluginID TVEKGetNthPlugin(int index) { return index; }

TVEK_API TVEKPluginID TVEKFindPluginByPath(const char* path) {
    if (!path) return -1;
    std::string wanted = path;
    if (!CurrentPluginUsesNativePaths()) TVEKOldToUTF8(wanted);
    for (int id = 0; id < TVEKPluginCount(); ++id)
        if (gAllPlugins[id].path == wanted) return id;
    return -1;
}

TVEK_API TVEKPluginID TVEKFindPluginBySignature(const char* signature) {
    if (!signature) return -1;
    for (int id = 0; id < TVEKPluginCount(); ++id)
        if (gAllPlugins[id].signature == signature) return id;
    return -1;
}

TVEK_API void TVEKGetPluginInfo(TVEKPluginID plugin, char* outName, char* outFilePath,
                                char* outSignature, char* outDescription) {
    if (!TVEKIsValidPlugin(plugin)) return;
    const PluginRecord& record = gAllPlugins[plugin];
    constexpr int kInfoSize = 256;
    if (outName) strcpytrunc(outName, record.name.c_str(), kInfoSize);
    if (outFilePath) {
        std::string path = record.path;
        if (!CurrentPluginUsesNativePaths()) TVEKUTF8ToOld(path);
        strcpytrunc(outFilePath, path.c_str(), kInfoSize);
    }
    if (outSignature) strcpytrunc(outSignature, record.signature.c_str(), kInfoSize);
    if (outDescription) strcpytrunc(outDescription, record.description.c_str(), kInfoSize);
}

TVEK_API int TVEKIsPluginEnabled(TVEKPluginID plugin) {
    return TVEKIsValidPlugin(plugin) && gAllPlugins[plugin].enabled ? 1 : 0;
}

TVEK_API const char* TVEKDebugGetCurrentPluginName(void) {
    const int id = gDispatchedPlugin;
    if (id == -1) return "[NO_PLUGIN_ID]";
    if (id == 0) return "[TVEK_PLUGIN_VELKOR]";
    if (id < 0) return "[Bad plugin ID low]";
    if (id >= TVEKPluginCount()) return "[Bad plugin ID high]";
    return gAllPlugins[id].name.c_str();
}

// ---- Loading one plugin ----------------------------------------------------------

namespace {

void LogDlerror() {
    TVEKLog("dlerror:");
    if (const char* text = dlerror()) TVEKLog(text);
    TVEKLog("\n");
}

// The name a plugin goes by while it starts: its path after the last
// "plugins" folder, which is the part that tells plugins apart.
std::string ProvisionalName(const std::string& path) {
    const std::size_t at = path.rfind("plugins");
    if (at == std::string::npos) return path;
    const std::size_t from = at + 8;
    return from <= path.size() ? path.substr(from) : std::string();
}

// A start buffer holds whatever the plugin wrote up to its first zero byte,
// and never more than the buffer itself.
constexpr std::size_t kStartBufferSize = 256;
std::string StartText(const char* buffer) {
    return std::string(buffer, strnlen(buffer, kStartBufferSize));
}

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
    gAllPlugins[plugin].stage = TVEKPluginStage::kUnloading;
    OrphanPendingDeliveries(self);
    CancelDeferredDeliveries(self);
    if (!self.Alive()) return false;
    if (TVEKStopFunc stop = gAllPlugins[plugin].stopFunc; stop && callStop) {
        {
            StCurrentPlugin scope(plugin);
            stop();
        }
        // What the stop entry point asked for has nobody left to receive it.
        OrphanPendingDeliveries(self);
        CancelDeferredDeliveries(self);
    }
    if (!RunHooks(self, kCleanupHooks)) return false;
    PluginRecord& record = gAllPlugins[plugin];
    if (record.module) TVEKUnloadDLLWhenUnused(record.module);
    record.module = nullptr;
    record.ForgetEntryPoints();
    record.stage = TVEKPluginStage::kUnloaded;
    TVEKRetireGeneration(record);
    return true;
}

// Only a released record goes: while the last one's start or stop is still
// running, it stays, and so does every record before it.
bool RemoveLastRecordIfReleased() {
    if (gAllPlugins.Empty()) return false;
    const int last = TVEKPluginCount() - 1;
    if (last != 0 && gAllPlugins[last].stage != TVEKPluginStage::kUnloaded) return false;
    const TVEKPluginRef record = TVEKPluginRef::Of(last);
    OrphanPendingDeliveries(record);
    CancelDeferredDeliveries(record);
    if (record.Alive()) gAllPlugins.RemoveLast();
    return true;
}

// A plugin refused at its start: released, and its record removed when it
// is the last one. Plugins that its start caused to load stand behind it and
// keep their ids; its record then stays, unloaded.
void RefusePlugin(int plugin, bool callStop) {
    ForgetAircraftPlugin(plugin);
    if (ReleasePlugin(plugin, callStop) && plugin == TVEKPluginCount() - 1)
        RemoveLastRecordIfReleased();
}

}  // namespace

void* TVEKLoadDLL(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;
    std::fclose(file);
    void* handle = dlopen(path, RTLD_NOW);
    if (!handle) LogDlerror();
    return handle;
}

void TVEKUnloadDLL(void* handle) { dlclose(handle); }

int gOpenScopes = 0;
bool gHasLibrariesToClose = false;

namespace {
std::vector<void*> gLibrariesToClose;
}  // namespace

void TVEKUnloadDLLWhenUnused(void* handle) {
    if (gOpenScopes == 0) {
        TVEKUnloadDLL(handle);
        return;
    }
    gLibrariesToClose.push_back(handle);
    gHasLibrariesToClose = true;
}

void TVEKCloseDeferredLibraries() {
    // An exception on its way out may be of a type that one of them defines.
    if (std::uncaught_exceptions() > 0) return;
    gHasLibrariesToClose = false;
    std::vector<void*> closing;
    closing.swap(gLibrariesToClose);
    for (void* handle : closing) TVEKUnloadDLL(handle);
}

void* TVEKFindSymbol(void* handle, const char* name, int logFailure) {
    if (!handle) return nullptr;
    dlerror();  // a stale error must not be taken for this lookup's
    void* symbol = dlsym(handle, name);
    if (!symbol && logFailure) LogDlerror();
    return symbol;
}

int LoadOnePlugin(const std::string& path, int logMissing, int isAircraftPlugin) {
    void* module = TVEKLoadDLL(path.c_str());
    if (!module) {
        if (logMissing)
            TVEKLog("Failed: " + path +
                    ".  (This file is missing, not a DLL or could not be loaded due to another "
                    "missing DLL.)\n\n");
        return -1;
    }

    auto start = reinterpret_cast<TVEKStartFunc>(TVEKFindSymbol(module, "TvekPluginStart", 1));
    auto stop = reinterpret_cast<TVEKStopFunc>(TVEKFindSymbol(module, "TvekPluginStop", 1));
    auto enable = reinterpret_cast<TVEKEnableFunc>(TVEKFindSymbol(module, "TvekPluginEnable", 1));
    auto disable =
        reinterpret_cast<TVEKDisableFunc>(TVEKFindSymbol(module, "TvekPluginDisable", 1));
    auto receive =
        reinterpret_cast<TVEKReceiveFunc>(TVEKFindSymbol(module, "TvekPluginReceiveMessage", 1));
    if (!start) {
        TVEKLog("Failed: " + path +
                ".  (This file is a loadable DLL but is missing the TvekPluginStart "
                "callback.)\n\n");
        TVEKUnloadDLL(module);
        return -1;
    }

    const int id = TVEKPluginCount();
    auto fresh = std::make_unique<PluginRecord>();
    fresh->module = module;
    fresh->name = ProvisionalName(path);
    fresh->path = path;
    fresh->description = path;
    fresh->stopFunc = stop;
    fresh->enableFunc = enable;
    fresh->disableFunc = disable;
    fresh->receiveFunc = receive;
    gAllPlugins.Append(std::move(fresh));
    if (isAircraftPlugin) gCurrentAircraftPluginIDS.push_back(id);

    char name[kStartBufferSize] = {};
    char signature[kStartBufferSize] = {};
    char description[kStartBufferSize] = {};
    int started;
    {
        StCurrentPlugin scope(id);
        started = start(name, signature, description);
    }
    if (!started) {
        TVEKLog("Failed: " + path +
                ". (The plugin refused to start by returning 0 from TvekPluginStart.)\n\n");
        RefusePlugin(id, false);
        return -1;
    }

    // Plugins that its start caused to load count too, although they stand
    // behind it in the table.
    const std::string startedSignature = StartText(signature);
    for (int other = 0; other < TVEKPluginCount(); ++other) {
        if (other == id || gAllPlugins[other].signature != startedSignature) continue;
        {
            StCurrentPlugin scope(id);
            RefusePlugin(id, true);
        }
        TVEKLog("Warning: " + path + " Signature: " + startedSignature +
                ". (A version of this plugin is already loaded.)\n");
        return -1;
    }

    PluginRecord& record = gAllPlugins[id];
    record.name = StartText(name);
    record.path = path;
    record.signature = startedSignature;
    record.description = StartText(description);
    record.stage = TVEKPluginStage::kLoaded;
    TVEKLog("Loaded: " + path + " (" + startedSignature + ").\n\n");
    return id;
}

int LoadFatPlugin(const std::string& folderName, const std::string& folderPath,
                  int isAircraftPlugin) {
    const std::string places[] = {
        folderPath + "/lin_x64/" + folderName + ".tvk",
        folderPath + "/64/lin.tvk",
        folderPath + "/lin.tvk",
    };
    for (const std::string& place : places) {
        const int id = LoadOnePlugin(place, 0, isAircraftPlugin);
        if (id != -1) return id;
    }
    return -1;
}

// ---- Discovery -------------------------------------------------------------------

namespace {

bool EndsWithIgnoringCase(const std::string& name, const std::string& suffix) {
    if (name.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
                      [](unsigned char a, unsigned char b) {
                          return std::toupper(a) == std::toupper(b);
                      });
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Ascending unsigned byte order: std::string compares like memcmp, and a
// name sorts before every longer name it begins.
std::vector<std::string> ListSorted(const std::string& folder, const char* pattern) {
    std::vector<std::string> names;
    TVEKFetchDirectoryContents(folder.c_str(), pattern, names);
    std::sort(names.begin(), names.end());
    return names;
}

constexpr const char* kAdminPlugin = "PluginAdmin";
constexpr const char* kNeverLoadedFolders[] = {"PluginAdmin", "TVEK.framework",
                                               "TvekWidgets.framework"};

}  // namespace

void TVEKFetchDirectoryContents(const char* folder, const char* pattern,
                                std::vector<std::string>& names) {
    DIR* dir = opendir(folder);
    if (!dir) return;
    const std::string wanted = pattern;
    const std::string suffix = !wanted.empty() && wanted[0] == '*' ? wanted.substr(1) : wanted;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (wanted == "DIR") {
            const std::string full = std::string(folder) + "/" + name;
            struct stat status;
            if (stat(full.c_str(), &status) != 0) {
                std::printf("name %s, errno %d\n", name.c_str(), errno);
                continue;
            }
            if (S_ISDIR(status.st_mode)) names.push_back(name);
        } else if (wanted == "*.*" || EndsWithIgnoringCase(name, suffix)) {
            names.push_back(name);
        }
    }
    closedir(dir);
}

void TVEKFindAndLoadPlugins(const char* systemPath) {
    // The host loads; whoever was current before (a plugin whose call made the
    // host reload) is current again afterwards.
    StCurrentPlugin host(0);
    AppendHostRecord();

    const std::string folder = std::string(systemPath) + "Resources/plugins";
    TVEKLog("Fetching plugins for " + folder + "\n\n");
    const std::vector<std::string> libraries = ListSorted(folder, "*.tvk");

    LoadFatPlugin(kAdminPlugin, folder + "/" + kAdminPlugin, 0);

    for (const std::string& name : libraries) {
        if (Contains(name, kAdminPlugin)) continue;
        if (gHooks->version >= 4) gHooks->showLoadingText(("Loading Plugin: " + name).c_str());
        LoadOnePlugin(folder + "/" + name, 1, 0);
    }

    for (const std::string& name : ListSorted(folder, "DIR")) {
        if (std::any_of(std::begin(kNeverLoadedFolders), std::end(kNeverLoadedFolders),
                        [&](const char* part) { return Contains(name, part); }))
            continue;
        LoadFatPlugin(name, folder + "/" + name, 0);
    }
}

namespace {

// The folder plugins of a plugins folder, in sorted order; nothing is logged
// when there are none. Returns the ids that loaded.
std::vector<int> LoadFolderPlugins(const std::string& folder, int isAircraftPlugin) {
    std::vector<int> loaded;
    const std::vector<std::string> names = ListSorted(folder, "DIR");
    if (names.empty()) return loaded;
    TVEKLog("Fetching plugins for " + folder + "\n\n");
    for (const std::string& name : names) {
        const int id = LoadFatPlugin(name, folder + "/" + name, isAircraftPlugin);
        if (id != -1) loaded.push_back(id);
    }
    return loaded;
}

}  // namespace

void TVEKFindAndLoadAcfPlugins(const char* aircraftFolder) {
    LoadFolderPlugins(std::string(aircraftFolder) + "/plugins", 1);
}

void TVEKFindAndLoadSceneryPlugins(const char* sceneryPath) {
    for (int id : LoadFolderPlugins(std::string(sceneryPath) + "plugins", 0))
        TVEKEnablePlugin(id);
}

bool TVEKIsAcfPlugin(int plugin) {
    return std::find(gCurrentAircraftPluginIDS.begin(), gCurrentAircraftPluginIDS.end(),
                     plugin) != gCurrentAircraftPluginIDS.end();
}

// ---- Lifecycle ---------------------------------------------------------------------

TVEK_API int TVEKEnablePlugin(TVEKPluginID plugin) {
    if (plugin < 1 || plugin >= TVEKPluginCount()) return 0;
    // Not while it starts or goes, nor once its library is closed.
    if (gAllPlugins[plugin].stage != TVEKPluginStage::kLoaded) return 0;
    const TVEKPluginRef self = TVEKPluginRef::Of(plugin);
    if (!gAllPlugins[plugin].enabled) {
        if (!RunHooks(self, kEnableHooks)) return 0;
        if (TVEKEnableFunc enable = gAllPlugins[plugin].enableFunc) {
            int result;
            {
                StCurrentPlugin scope(plugin);
                // It counts as enabled while its enable entry point runs.
                gAllPlugins[plugin].enabled = true;
                result = enable();
            }
            if (!self.Alive()) return 0;
            gAllPlugins[plugin].enabled = result != 0;
            if (!result) {
                RunHooks(self, kEnabledStateHooks, 0);
                return 0;
            }
        } else {
            gAllPlugins[plugin].enabled = true;
        }
    }
    {
        StCurrentPlugin scope(plugin);
        // Until it is disabled or goes: what is left waits for its next enable.
        while (self.Enabled()) {
            TVEKDelivery* d = gAllPlugins[plugin].deferred.PopFront();
            if (!d) break;
            d->DeliverToPlugin(false);
        }
    }
    if (!self.Alive()) return 0;
    const int enabled = gAllPlugins[plugin].enabled ? 1 : 0;
    RunHooks(self, kEnabledStateHooks, enabled);
    return enabled;
}

TVEK_API void TVEKDisablePlugin(TVEKPluginID plugin) {
    if (plugin < 1 || plugin >= TVEKPluginCount() || !gAllPlugins[plugin].enabled) return;
    const TVEKPluginRef self = TVEKPluginRef::Of(plugin);
    if (!RunHooks(self, kDisableHooks)) return;
    // A disable nested in one of the hooks has done the rest already.
    if (!gAllPlugins[plugin].enabled) return;
    gAllPlugins[plugin].enabled = false;
    if (TVEKDisableFunc disable = gAllPlugins[plugin].disableFunc) {
        StCurrentPlugin scope(plugin);
        disable();
    }
    RunHooks(self, kPostDisableHooks);
}

TVEK_API void TVEKReloadPlugins(void) { gScheduleReload = true; }

void TVEKEnableAllPlugins() {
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

void TVEKEnableACFPlugins() {
    // By index: an enable entry point may change the list.
    for (std::size_t i = 0; i < gCurrentAircraftPluginIDS.size(); ++i)
        TVEKEnablePlugin(gCurrentAircraftPluginIDS[i]);
}

void TVEKDisableACFPlugins() {
    for (std::size_t i = 0; i < gCurrentAircraftPluginIDS.size(); ++i)
        TVEKDisablePlugin(gCurrentAircraftPluginIDS[i]);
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

// The folder of the user's aircraft; none when the host's path has no '/'.
std::optional<std::string> TVEKUserAircraftFolder() {
    char path[256] = {};
    char file[256] = {};
    gHooks->getNthAircraftModel(0, path, file);
    path[sizeof(path) - 1] = '\0';
    const std::string aircraft = path;
    const std::size_t slash = aircraft.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return aircraft.substr(0, slash);
}

void TVEKReloadPluginsInternal() {
    gScheduleReload = false;
    for (int id = 0; id < TVEKPluginCount(); ++id) TVEKDisablePlugin(id);
    TVEKUnloadAcfPlugin();
    TVEKUnloadPlugins();
    if (gHooks->version >= 3)
        gHooks->showReloadDialog("Please place your new plugin in the plugins folder.",
                                 "I will then reload all plugins.", "", "");
    char systemPath[512] = {};
    gHooks->getSystemPath(systemPath);
    systemPath[sizeof(systemPath) - 1] = '\0';
    TVEKFindAndLoadPlugins(systemPath);
    if (const auto aircraftFolder = TVEKUserAircraftFolder())
        TVEKFindAndLoadAcfPlugins(aircraftFolder->c_str());
    for (int id = 0; id < TVEKPluginCount(); ++id) TVEKEnablePlugin(id);
}

// ---- Messages ------------------------------------------------------------------------

TVEK_API void TVEKSendMessageToPlugin(TVEKPluginID plugin, int message, void* param) {
    const int sender = gDispatchedPlugin;
    int first = plugin;
    int last = plugin;
    if (plugin == -1) {
        first = 0;
        last = TVEKPluginCount() - 1;
    } else if (!TVEKIsValidPlugin(plugin)) {
        return;
    }
    // A receiver may change the table: it is read again for each target, and
    // a record filled after the call began (a plugin loaded meanwhile, maybe
    // under an id that was in range) is no target.
    const std::uint64_t newest = TVEKNewestGeneration();
    for (int target = first; target <= last; ++target) {
        if (!TVEKIsValidPlugin(target)) break;
        if (gAllPlugins[target].generation > newest) continue;
        TVEKReceiveFunc receive = gAllPlugins[target].receiveFunc;
        if (!receive) continue;
        StDispatchCallback scope(target);
        if (scope.enabled) receive(sender, message, param);
    }
}

// ---- Features ------------------------------------------------------------------------

namespace {

constexpr const char* kFeatureNames[kFeatureCount] = {
    "TVEK_WANTS_REFLECTIONS",
    "TVEK_USE_NATIVE_PATHS",
    "TVEK_USE_NATIVE_WIDGET_WINDOWS",
};

int FindFeature(const char* name) {
    if (!name) return -1;
    for (int feature = 0; feature < kFeatureCount; ++feature)
        if (std::strcmp(name, kFeatureNames[feature]) == 0) return feature;
    return -1;
}

constexpr const char* kIllegalFeature = "Illegal feature name passed to TVEKEnableFeature";

}  // namespace

TVEK_API int TVEKHasFeature(const char* feature) { return FindFeature(feature) >= 0 ? 1 : 0; }

TVEK_API int TVEKIsFeatureEnabled(const char* feature) {
    const int number = FindFeature(feature);
    if (number < 0) {
        TVEKSendError(kIllegalFeature);
        return 0;
    }
    return TVEKHasFeatureInternal(gDispatchedPlugin, number);
}

TVEK_API void TVEKEnableFeature(const char* feature, int enable) {
    const int number = FindFeature(feature);
    if (number < 0) {
        TVEKSendError(kIllegalFeature);
        return;
    }
    if (TVEKIsValidPlugin(gDispatchedPlugin)) gAllPlugins[gDispatchedPlugin].features[number] = enable;
}

TVEK_API void TVEKEnumerateFeatures(TVEKFeatureEnumerator_f enumerator, void* refcon) {
    if (!enumerator) return;
    for (const char* name : kFeatureNames) enumerator(name, refcon);
}

int TVEKHasFeatureInternal(int plugin, int feature) {
    if (!TVEKIsValidPlugin(plugin) || feature < 0 || feature >= kFeatureCount) return 0;
    return gAllPlugins[plugin].features[feature];
}

int TVEKNeedPathConvert() { return CurrentPluginUsesNativePaths() ? 0 : 1; }

// ---- Error reporting -------------------------------------------------------------------

TVEK_API void TVEKSetErrorCallback(TVEKError_f callback) {
    if (TVEKIsValidPlugin(gDispatchedPlugin)) gAllPlugins[gDispatchedPlugin].errorFunc = callback;
}

void TVEKSendError(const char* message) {
    if (TVEKHasError()) gAllPlugins[gDispatchedPlugin].errorFunc(message);
}

int TVEKHasError() {
    return TVEKIsValidPlugin(gDispatchedPlugin) && gAllPlugins[gDispatchedPlugin].errorFunc ? 1
                                                                                            : 0;
}

void TVEKLogPluginWarning(const char* message) {
    if (TVEKIsValidPlugin(gDispatchedPlugin))
        TVEKLog("[" + gAllPlugins[gDispatchedPlugin].name + "]: ");
    else
        TVEKLog("[unknown]: ");
    TVEKLog(message ? message : "");
    TVEKLog("\n");
}

bool TVEKHasAssertHandler() { return gHooks && gHooks->assertionHandler; }

void TVEKFailAssertion(const char* condition, const char* file, int line) {
    if (TVEKHasAssertHandler()) gHooks->assertionHandler(condition, file, line);
}
