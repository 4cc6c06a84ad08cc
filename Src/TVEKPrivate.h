// Records and helpers shared by the library's sources. Nothing here is
// exported: the build hides every symbol that is not part of the TVEK interface.
#pragma once

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKUtilities.h>

#include <optional>
#include <string>
#include <vector>

// ---- Host interface ------------------------------------------------------

// The host's table: null until TVEKInitializePlugins, never cleared after.
// C linkage because the pass-through stubs load it by name.
extern "C" const TVEKHostHooks* gHooks;
extern void* gSelf;

// ---- Deliveries ------------------------------------------------------------

// An asynchronous result on its way to the plugin that asked for it. Lists are
// doubly linked and not circular: a list's first delivery points back at the
// list's head. The derived class frees itself in DeliverToPlugin, which is the
// last use of a delivery; there is deliberately no virtual destructor.
class TVEKDelivery {
public:
    // false: the plugin is present, enabled and current: hand the result over.
    // true: the plugin has gone: release the result without calling it.
    virtual void DeliverToPlugin(bool pluginGone) = 0;

    int plugin = -1;
    TVEKDelivery* next = nullptr;
    TVEKDelivery* prev = nullptr;

    // Links this delivery in right behind head.
    void LinkAfter(TVEKDelivery* head);
    // Links the neighbours to each other; this delivery ends with null links.
    void Unlink();

protected:
    TVEKDelivery() = default;
    ~TVEKDelivery() = default;
    TVEKDelivery(const TVEKDelivery&) = default;
    TVEKDelivery& operator=(const TVEKDelivery&) = default;
};

// The fixed first element of a delivery list. A head lives inside its plugin's
// record, and records move when the plugin table grows: moving a head re-points
// the first delivery's back link at the head's new place.
class TVEKDeliveryHead final : public TVEKDelivery {
public:
    TVEKDeliveryHead() = default;
    TVEKDeliveryHead(TVEKDeliveryHead&& other) noexcept { TakeListOf(other); }
    TVEKDeliveryHead& operator=(TVEKDeliveryHead&& other) noexcept;
    TVEKDeliveryHead(const TVEKDeliveryHead&) = delete;
    TVEKDeliveryHead& operator=(const TVEKDeliveryHead&) = delete;
    ~TVEKDeliveryHead() = default;

    void DeliverToPlugin(bool) override {}
    bool Empty() const { return next == nullptr; }
    // Unlinks and returns the first delivery, or null.
    TVEKDelivery* PopFront();

private:
    void TakeListOf(TVEKDeliveryHead& other) noexcept;
};

// Deliveries whose plugin was unloaded before their result arrived.
extern TVEKDeliveryHead orphaned;

// ---- Plugin table ----------------------------------------------------------

using TVEKStopFunc = void (*)();
using TVEKEnableFunc = int (*)();
using TVEKDisableFunc = void (*)();
using TVEKReceiveFunc = void (*)(int sender, int message, void* param);
using TVEKErrorFunc = void (*)(const char* message);
using TVEKStartFunc = int (*)(char* name, char* signature, char* description);

inline constexpr int kFeatureCount = 3;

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
    bool enabled = false;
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

// Records are never removed from the middle, so ids stay stable. The vector
// may reallocate whenever a plugin is loaded: code that calls into a plugin
// must not hold a PluginRecord reference across that call.
extern std::vector<PluginRecord> gAllPlugins;
extern int gDispatchedPlugin;

inline bool TVEKIsValidPlugin(int id) {
    return id >= 0 && id < static_cast<int>(gAllPlugins.size());
}
inline int TVEKPluginCount() { return static_cast<int>(gAllPlugins.size()); }

int TVEKGetDispatchedPlugin();

// Makes a plugin current for a call into its code and restores the previous
// current plugin when it goes, also when the plugin's code throws. Callers
// test `enabled` and call only when it is true.
struct StDispatchCallback {
    explicit StDispatchCallback(int plugin);
    ~StDispatchCallback() { gDispatchedPlugin = saved; }
    StDispatchCallback(const StDispatchCallback&) = delete;
    StDispatchCallback& operator=(const StDispatchCallback&) = delete;

    bool enabled;
    int saved;
};

// Makes a plugin current without the enabled test, for the lifecycle's own
// calls into a plugin's entry points.
struct StCurrentPlugin {
    explicit StCurrentPlugin(int plugin) : saved(gDispatchedPlugin) { gDispatchedPlugin = plugin; }
    ~StCurrentPlugin() { gDispatchedPlugin = saved; }
    StCurrentPlugin(const StCurrentPlugin&) = delete;
    StCurrentPlugin& operator=(const StCurrentPlugin&) = delete;
    int saved;
};

// ---- Loading and discovery -------------------------------------------------

void* TVEKLoadDLL(const char* path);
void TVEKUnloadDLL(void* handle);
void* TVEKFindSymbol(void* handle, const char* name, int logFailure);
int LoadOnePlugin(const std::string& path, int logMissing, int isAircraftPlugin);
int LoadFatPlugin(const std::string& folderName, const std::string& folderPath,
                  int isAircraftPlugin);

void TVEKFetchDirectoryContents(const char* folder, const char* pattern,
                                std::vector<std::string>& names);
void TVEKFindAndLoadPlugins(const char* systemPath);
void TVEKFindAndLoadAcfPlugins(const char* aircraftFolder);
void TVEKFindAndLoadSceneryPlugins(const char* sceneryPath);
bool TVEKIsAcfPlugin(int plugin);
// The folder of the user's aircraft (host slot 29, plane 0), or none when the
// host's path has no '/'.
std::optional<std::string> TVEKUserAircraftFolder();
extern std::vector<int> gCurrentAircraftPluginIDS;

// ---- Lifecycle ---------------------------------------------------------------

extern bool gScheduleReload;
void TVEKEnableAllPlugins();
void TVEKDisableAllPlugins();
void UnloadOnePlugin(int plugin);
void TVEKUnloadPlugins();
void TVEKReloadPluginsInternal();
void TVEKEnableACFPlugins();
void TVEKDisableACFPlugins();
void TVEKUnloadAcfPlugin();

// ---- Flight loops ------------------------------------------------------------

// One flight-loop pass of a frame event; carries out a requested reload at
// its end. Always 1.
int TVEKDoFlightLoopProcessing(float now, int phase);

// ---- Features and error reporting ----------------------------------------

enum TVEKFeature { kFeatureWantsReflections = 0, kFeatureUseNativePaths = 1,
                   kFeatureUseNativeWidgetWindows = 2 };
int TVEKHasFeatureInternal(int plugin, int feature);
int TVEKNeedPathConvert();
void TVEKSendError(const char* message);
int TVEKHasError();
void TVEKLogPluginWarning(const char* message);
bool TVEKHasAssertHandler();
void TVEKFailAssertion(const char* condition, const char* file, int line);

// A consistency check: the condition is evaluated only when the host has an
// assertion handler, which receives its text, this file and the line.
#define TVEK_ASSERT(cond)                                             \
    do {                                                              \
        if (TVEKHasAssertHandler() && !(cond))                        \
            TVEKFailAssertion(#cond, __FILE__, __LINE__);             \
    } while (0)

// ---- Utilities -------------------------------------------------------------

extern char gDirSeparator[2];
void strcpytrunc(char* destination, const char* text, int size);
void TVEKOldToUTF8(std::string& text);
void TVEKUTF8ToOld(std::string& text);
// One piece of a log line, through TVEKDebugString.
inline void TVEKLog(const std::string& text) { TVEKDebugString(text.c_str()); }
