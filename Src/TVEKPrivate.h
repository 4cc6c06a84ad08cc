// Records and helpers shared by the library's sources. Nothing here is
// exported: the build hides every symbol that is not part of the TVEK interface.
#pragma once

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKUtilities.h>

#include <cstdint>
#include <memory>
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
// record, and records never move, so the first delivery's back link stays good.
class TVEKDeliveryHead final : public TVEKDelivery {
public:
    TVEKDeliveryHead() = default;
    TVEKDeliveryHead(const TVEKDeliveryHead&) = delete;
    TVEKDeliveryHead& operator=(const TVEKDeliveryHead&) = delete;
    ~TVEKDeliveryHead() = default;

    void DeliverToPlugin(bool) override {}
    bool Empty() const { return next == nullptr; }
    // Unlinks and returns the first delivery, or null.
    TVEKDelivery* PopFront();
};

// Deliveries whose plugin was unloaded before their result arrived.
extern TVEKDeliveryHead orphaned;

// Attaches a new delivery, whose plugin is set, to that plugin's pending
// list. Called before the host is asked to start the work, since the host
// may answer at once.
void TVEKQueueDelivery(TVEKDelivery* delivery);
// The delivery's result has arrived: hands it to its plugin, holds it back
// while the plugin is disabled, or lets it release itself.
void TVEKSendDelivery(TVEKDelivery* delivery);

// ---- Plugin table ----------------------------------------------------------

using TVEKStopFunc = void (*)();
using TVEKEnableFunc = int (*)();
using TVEKDisableFunc = void (*)();
using TVEKReceiveFunc = void (*)(int sender, int message, void* param);
using TVEKErrorFunc = void (*)(const char* message);
using TVEKStartFunc = int (*)(char* name, char* signature, char* description);

inline constexpr int kFeatureCount = 3;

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
    bool enabled = false;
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
// references taken from a record survive the table's growth.
class TVEKPluginTable {
public:
    PluginRecord& operator[](int id) { return *records_[static_cast<std::size_t>(id)]; }
    int Count() const { return static_cast<int>(records_.size()); }
    bool Empty() const { return records_.empty(); }
    // Gives the record a generation no record has had and appends it.
    PluginRecord& Append(std::unique_ptr<PluginRecord> record);
    void RemoveLast() { records_.pop_back(); }

private:
    std::vector<std::unique_ptr<PluginRecord>> records_;
};

extern TVEKPluginTable gAllPlugins;
extern int gDispatchedPlugin;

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
    int id = -1;
    std::uint64_t generation = 0;

    static TVEKPluginRef Of(int id) {
        return {id, TVEKIsValidPlugin(id) ? gAllPlugins[id].generation : 0};
    }
    // The id still names the same load of the same plugin.
    bool Alive() const {
        return TVEKIsValidPlugin(id) && gAllPlugins[id].generation == generation;
    }
    bool Enabled() const { return Alive() && gAllPlugins[id].enabled; }
};

// Scopes open right now, so plugin code may be on the stack: a library is
// closed only once they have all closed, since a plugin's call may lead to its
// own unload and must still return into its code.
extern int gOpenScopes;
extern bool gHasLibrariesToClose;
void TVEKCloseDeferredLibraries();
inline void TVEKEnterScope() { ++gOpenScopes; }
inline void TVEKLeaveScope() {
    if (--gOpenScopes == 0 && gHasLibrariesToClose) TVEKCloseDeferredLibraries();
}

// Makes a plugin current for a call into its code and restores the previous
// current plugin when it goes, also when the plugin's code throws. Callers
// test `enabled` and call only when it is true.
struct StDispatchCallback {
    // Inline: every dataref read and callback dispatch opens one.
    explicit StDispatchCallback(int plugin)
        : enabled(TVEKIsValidPlugin(plugin) ? gAllPlugins[plugin].enabled
                                            : gAllPlugins.Empty() && plugin == 0),
          saved(gDispatchedPlugin) {
        gDispatchedPlugin = plugin;
        TVEKEnterScope();
    }
    ~StDispatchCallback() {
        gDispatchedPlugin = saved;
        TVEKLeaveScope();
    }
    StDispatchCallback(const StDispatchCallback&) = delete;
    StDispatchCallback& operator=(const StDispatchCallback&) = delete;

    bool enabled;
    int saved;
};

// Makes a plugin current without the enabled test, for the lifecycle's own
// calls into a plugin's entry points.
struct StCurrentPlugin {
    explicit StCurrentPlugin(int plugin) : saved(gDispatchedPlugin) {
        gDispatchedPlugin = plugin;
        TVEKEnterScope();
    }
    ~StCurrentPlugin() {
        gDispatchedPlugin = saved;
        TVEKLeaveScope();
    }
    StCurrentPlugin(const StCurrentPlugin&) = delete;
    StCurrentPlugin& operator=(const StCurrentPlugin&) = delete;
    int saved;
};

// ---- Loading and discovery -------------------------------------------------

void* TVEKLoadDLL(const char* path);
void TVEKUnloadDLL(void* handle);
// Closes a plugin's library now, or when the last open scope closes.
void TVEKUnloadDLLWhenUnused(void* handle);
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
// Removes every flight loop the plugin owns.
void TVEKProcessingCleanupHook(int plugin);

// ---- Commands ----------------------------------------------------------------

// The handlers of one command around the host's own handling (before != 0:
// ahead of it). 1: the command goes on; 0: a handler stopped it.
int TVEKDispatchCommandHook(TVEKCommandRef command, int begin, int end, int before);
// Frame event 9: continues every command that an enabled plugin holds.
void TVEKCommandRepeatHook();
// Ends what the plugin still holds and drops its handlers.
void TVEKCommandCleanupHook(int plugin);

// ---- Datarefs ------------------------------------------------------------------

// Gives up every dataref the plugin publishes and ends its shared-item
// subscriptions.
void TVEKDataRefsCleanupHook(int plugin);

// ---- Menus -----------------------------------------------------------------------

// Creates the aircraft menu and then the plugins menu, both the host's.
void TVEKInitMenus();
// The host's questions; each answers 1 when the item is none of the plugins'.
int TVEKHandleMenuItemPick(int hostItem);
int TVEKHandleMenuItemCheck(void* hostMenu, int position, int* checkMark);
int TVEKHandleMenuItemEnable(void* hostMenu, int position);
// Destroys the plugin's menus and removes its items from the two host menus.
void TVEKMenuCleanupHook(int plugin);

// ---- Camera --------------------------------------------------------------------

// The host's camera update: lets the controlling plugin overwrite the seven
// proposed values. 0: the host uses the values now in them; 1: it keeps its own.
int TVEKAdjustCamera(float* x, float* y, float* z, float* pitch, float* heading, float* roll,
                     float* zoom);
// Frame event 1: ends short-term control, telling the controller.
void TVEKReleaseCamera();
// End control held by the plugin, telling it if it is still enabled.
void TVEKCameraDisableHook(int plugin);
void TVEKCameraCleanupHook(int plugin);

// ---- Instances -------------------------------------------------------------------

// Tell the host about each of the plugin's instances: enabled, disabled.
void TVEKInstanceEnableHook(int plugin);
void TVEKInstanceDisableHook(int plugin);
// Destroys every instance the plugin still owns.
void TVEKInstanceCleanupHook(int plugin);

// ---- Planes ----------------------------------------------------------------------

// The host asks which model a plane is to load (copied into its 512-byte path
// buffer) and how many of its aircraft it is to handle.
void TVEKHandleUpdatePlaneNameAndPath(int plane, char* name, char* path);
int TVEKHandleGetNumberPlanesToHandle(int aircraftCount, int flag);
// Releases the other aircraft when the plugin owns them, telling the waiting
// plugins; the cleanup also drops the plugin's own waiting requests.
void TVEKPlaneDisableHook(int plugin);
void TVEKPlaneCleanupHook(int plugin);

// ---- Scenery ---------------------------------------------------------------------

// Destroys the plugin's probes, then unloads every object it still owns.
void TVEKSceneryCleanupHook(int plugin);

// ---- Display ---------------------------------------------------------------------

// The host's drawing points (kinds 1 to 26); window is null in the main pass
// or the GUI-backed window that the host is drawing. Needs runs no plugin
// code; Do answers 0 when a plugin asks the host to skip its own drawing.
int TVEKDisplayNeedsDrawingHook(int kind, int reflection);
int TVEKDisplayDoDrawingHook(int kind, int reflection, void* window);
// Input for the windows, front-most first. status: 1 down, 2 drag, 3 up.
// 0: a plugin took the event (the cursor hook: the cursor status, 0 for none).
int TVEKDisplayMouseClickHook(int x, int y, int status, int button, void* window);
int TVEKDisplayCursorHook(int x, int y, void* window);
int TVEKDisplayScrollWheelHook(int x, int y, int wheel, int clicks, void* window);
// stage 0: sniffers before the windows, then hot keys; 1: the focused
// window; 2: sniffers after the windows.
int TVEKDisplayKeyPressHook(char key, int flags, char virtualKey, int stage, void* window);
// Around the plugin's own entry points: GUI-backed windows follow its state,
// focus and capture leave it before it is disabled, and the cleanup removes
// its draw callbacks, sniffers, windows and hot keys.
void TVEKDisplayEnableHook(int plugin);
void TVEKDisplaySyncGuiWindowStateWithPluginHook(int plugin, int enabled);
void TVEKDisplayDisablePrePluginDisableHook(int plugin);
void TVEKDisplayDisablePostPluginDisableHook(int plugin);
void TVEKDisplayCleanupHook(int plugin);

// ---- Maps ------------------------------------------------------------------------

// The host's map entry points. A layer handle that is no live layer is ignored.
// 1 when some layer has a drawing, icon or prepare-cache callback.
int TVEKMapNeedsLayerDrawingHooks();
void TVEKMapDoLayerDrawingHook(void* layer, float* bounds, float zoom,
                               float mapUnitsPerUserInterfaceUnit, int mapStyle,
                               void* projection);
void TVEKMapDoLayerPrepareCacheHook(void* layer, float* bounds, void* projection);
// The host deleted the layer: tells its owner; the record stays.
void TVEKMapDoLayerWillBeDeletedHook(void* layer);
// Runs the creation hooks for the two maps that plugins may extend.
void TVEKMapHandleCreation(const char* mapIdentifier);
// Takes the plugin's layers off the host's maps without telling it, and drops
// its creation hooks.
void TVEKMapCleanupHook(int plugin);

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
// Frame event 0, before the flight loops: hands every held button to the host.
void TVEKDoRepeatedButtons();

// ---- Resource lists ------------------------------------------------------------
//
// OVERVIEW. A TVEKResourceList<T> holds the callback records of one kind: draw
// callbacks, key sniffers, hot keys, windows, map layers, map creation hooks,
// flight loops. It is an intrusive doubly linked list; T derives from
// TVEKResource_t<T>, which carries the links. Its one special property: a
// record may be removed while the list is being walked, from inside the very
// callback the walk is calling or from anything that callback calls. Such a
// record is only marked dead and chained. It stays linked, so every walk in
// progress can still step past it, and the outermost walk frees it when it ends.
//
// TYPICAL USAGE.
//     gFlightLoops.Add(new TVEKFlightLoopRecord{...});      // at the head
//     for (TVEKFlightLoopRecord* loop : gFlightLoops.LiveRecords())
//         call(loop);                                       // may Remove any record
//     if (TVEKFlightLoopRecord* loop = gFlightLoops.Find(handle)) use(loop);
//     gFlightLoops.Remove(loop);
//
// WARNING. A walk is an object: it begins when it is made and ends when it
// goes, also on an early return or an exception. Let a range-for hold it, and
// keep no record pointer past the end of the walk that produced it, since that
// end may free the record. A forward walk does not visit records added during
// it. A plugin's handle is looked up with Find before anything reads through
// it: a handle that is not linked (never issued, or freed) is simply not found.
//
// The consistency checks (Validate and the two walk checks) go to the host's
// assertion handler and are not even evaluated without one. Checks is a
// policy so that the list can also be tested on its own: Active() says whether
// checks run, Fail() receives the text, file and line of a failed one.

#include <cstddef>

struct TVEKHostAssertions {
    static bool Active() { return TVEKHasAssertHandler(); }
    static void Fail(const char* condition, const char* file, int line) {
        TVEKFailAssertion(condition, file, line);
    }
};

template <typename T>
struct TVEKResource_t {
    T* next = nullptr;       // toward the tail
    bool dead = false;       // removed during a walk and still linked
    T* prev = nullptr;       // toward the head
    T* next_dead = nullptr;  // the list's chain of dead records

    T* get_next() const { return next; }
    T* get_prev() const { return prev; }
    bool is_dead() const { return dead; }

    // The core of removal. Not iterating: unlinks r and frees it. Iterating:
    // marks r dead and pushes it on the dead chain, unless it is dead already.
    // It neither sets the list's has_dead nor validates; Remove wraps it with
    // both, and a list that calls it directly must do the same.
    static void TVEKKillResource(T*& head, T*& dead_list, T* r, bool iterating) {
        if (!iterating) {
            Unlink(head, r);
            delete r;
        } else if (!r->dead) {
            r->dead = true;
            r->next_dead = dead_list;
            dead_list = r;
        }
    }

    static void Unlink(T*& head, T* r) {
        if (r == head) head = r->next;
        if (r->prev) r->prev->next = r->next;
        if (r->next) r->next->prev = r->prev;
    }
};

// The condition's own text is what the host's handler receives.
#define TVEK_LIST_CHECK(condition)                              \
    do {                                                        \
        if (Checks::Active() && !(condition))                   \
            Checks::Fail(#condition, __FILE__, __LINE__);       \
    } while (0)

template <typename T, typename Checks = TVEKHostAssertions>
struct TVEKResourceList {
    T* head = nullptr;       // the newest record first
    T* dead_list = nullptr;  // through next_dead, the latest removal first
    int in_iterate = 0;      // walks in progress, each nested one counted
    bool has_dead = false;   // dead records wait for the outermost EndIterate

    // A walk from BeginIterate to EndIterate. kLiveOnly skips dead records
    // (dispatching walks); without it every linked record is visited (handle
    // lookups, matching by contents). The following record is read only when
    // the iterator advances, after the caller is done with the current one.
    template <bool kLiveOnly, bool kBackward>
    class Walk {
    public:
        explicit Walk(TVEKResourceList& list) : list_(list) { list_.BeginIterate(); }
        ~Walk() { list_.EndIterate(); }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

        class Iterator {
        public:
            explicit Iterator(T* at) : at_(Skip(at)) {}
            T* operator*() const { return at_; }
            Iterator& operator++() {
                at_ = Skip(Step(at_));
                return *this;
            }
            bool operator==(const Iterator&) const = default;

        private:
            static T* Step(T* r) { return kBackward ? r->prev : r->next; }
            static T* Skip(T* r) {
                if constexpr (kLiveOnly)
                    while (r && r->dead) r = Step(r);
                return r;
            }
            T* at_;
        };

        Iterator begin() const {
            T* first = list_.head;
            if constexpr (kBackward)
                while (first && first->next) first = first->next;
            return Iterator(first);
        }
        Iterator end() const { return Iterator(nullptr); }

    private:
        TVEKResourceList& list_;
    };

    // Front to back, the live records: the walk of a dispatching hook.
    Walk<true, false> LiveRecords() { return Walk<true, false>(*this); }
    // Back to front (tail first), the live records. A record added during
    // this walk is reached last.
    Walk<true, true> LiveRecordsBackward() { return Walk<true, true>(*this); }
    // Front to back, dead records included.
    Walk<false, false> AllRecords() { return Walk<false, false>(*this); }

    // The linked record at the handle's address, or null. Dead records count:
    // one removed during the current walk is found until that walk ends.
    T* Find(const void* handle) {
        for (T* r : AllRecords())
            if (r == handle) return r;
        return nullptr;
    }

    // Links a freshly made record in at the head; allowed during walks.
    void Add(T* r) {
        Validate();
        r->prev = nullptr;
        r->next = head;
        if (head) head->prev = r;
        r->dead = false;
        r->next_dead = nullptr;
        head = r;
        Validate();
    }

    // Frees r now, or, during a walk, marks it dead for the outermost end.
    void Remove(T* r) {
        Validate();
        const bool iterating = in_iterate != 0;
        TVEKResource_t<T>::TVEKKillResource(head, dead_list, r, iterating);
        if (iterating) has_dead = true;
        Validate();
    }

    // Prefer the walks above, which cannot forget their EndIterate.
    void BeginIterate() {
        TVEK_LIST_CHECK(in_iterate >= 0);
        ++in_iterate;
    }
    void EndIterate() {
        TVEK_LIST_CHECK(in_iterate > 0);
        in_iterate = in_iterate > 0 ? in_iterate - 1 : 0;
        if (has_dead && in_iterate == 0) FreeDead();
    }

    // Quadratic, which is why it runs only for a host with an assertion handler.
    void Validate() const {
        if (!Checks::Active()) return;
        TVEK_LIST_CHECK(!head || head->get_prev() == NULL);
        for (const T* h = head; h; h = h->get_next()) {
            TVEK_LIST_CHECK(h->get_prev() == NULL || h->get_prev()->get_next() == h);
            TVEK_LIST_CHECK(h->get_next() == NULL || h->get_next()->get_prev() == h);
            const T* d = InDeadChain(h);
            TVEK_LIST_CHECK(h->is_dead() == (d != NULL));
        }
        for (const T* d = dead_list; d; d = d->next_dead) {
            TVEK_LIST_CHECK(d->is_dead());
            const T* h = Linked(d);
            TVEK_LIST_CHECK(h != NULL);
        }
    }

private:
    void FreeDead() {
        Validate();
        while (T* d = dead_list) {
            dead_list = d->next_dead;
            TVEKResource_t<T>::Unlink(head, d);
            delete d;
        }
        has_dead = false;
        Validate();
    }

    const T* InDeadChain(const T* r) const {
        for (const T* d = dead_list; d; d = d->next_dead)
            if (d == r) return d;
        return nullptr;
    }
    const T* Linked(const T* r) const {
        for (const T* h = head; h; h = h->get_next())
            if (h == r) return h;
        return nullptr;
    }
};

#undef TVEK_LIST_CHECK
