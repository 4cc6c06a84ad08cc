#include "TVEKStandInHost.h"

#include <TVEK/TVEKDataAccess.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tvek_host {

namespace {

StandInHost* gCurrent = nullptr;

// The frame's events, in the order a simulator sends them.
constexpr int kEventFlightLoops = 0;
constexpr int kEventLateFlightLoops = 10;
constexpr int kEventHeldCommands = 9;

// Fake handles lie in a range that nothing maps: a library that dereferences
// one crashes at once instead of reading something plausible.
constexpr std::uintptr_t kFakeHandleBase = 0x7e570000;
constexpr std::uintptr_t kFakeHandleStep = 0x10;

constexpr int kPathBufferSize = 512;
constexpr int kAircraftBufferSize = 256;
constexpr int kRectValues = 4;
constexpr int kPointValues = 3;

// The terrain's hills: between 80 and 120 m high, a few kilometres apart.
constexpr float kGroundLevel = 100.0f;
constexpr float kHillHeight = 20.0f;
constexpr float kHillLength = 500.0f;

template <typename... A>
std::string Join(const A&... args) {
    std::string text;
    ((text += (text.empty() ? "" : ", ") + FormatArg(args)), ...);
    return text;
}

template <typename T>
std::string FormatValues(const T* values, int count) {
    if (!values) return FormatArg(static_cast<const void*>(nullptr));
    std::string text = "[";
    for (int i = 0; i < count; ++i) text += (i ? ", " : "") + FormatArg(values[i]);
    return text + "]";
}

std::string FormatButtons(const int* buttons) {
    int count = 0;
    while (buttons && buttons[count] != 0) ++count;
    return FormatValues(buttons, count);
}

// Like the library's own truncating copy: at most size - 1 bytes and a NUL.
void CopyTruncated(char* destination, const std::string& text, int size) {
    if (!destination) return;
    size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(destination, text.data(), length);
    destination[length] = '\0';
}

template <typename T>
void Zero(T* values, int count) {
    if (values) std::fill(values, values + count, T());
}

}  // namespace

// The slot stand-ins. Each one first leaves its outputs filled, then records
// the call (so that an observer sees what the library will see), then answers.
struct Slots {
    // A pass-through slot's function is called with the export's arguments and
    // its result is read as whatever the export returns: returning both an
    // integer and a float puts a value in the integer and the floating-point
    // result registers alike, so every export reads 0 unless told otherwise.
    struct PassThroughResult {
        std::intptr_t integer;
        float real;
    };

    template <int Slot>
    static PassThroughResult PassThrough() {
        StandInHost* host = StandInHost::Current();
        PassThroughResult result{0, 0.0f};
        if (!host) return result;
        host->Record(Slot, {});
        host->ResultFor(Slot, result.integer);
        host->FloatResultFor(Slot, result.real);
        return result;
    }

    template <size_t... N>
    static void FillWithPassThroughs(TVEKHostHooks& hooks, std::index_sequence<N...>) {
        const TVEKHostPassThrough_f slots[] = {
            reinterpret_cast<TVEKHostPassThrough_f>(&PassThrough<static_cast<int>(N) + 1>)...};
        static_assert(sizeof slots == TVEK_HOST_HOOKS_SIZE - offsetof(TVEKHostHooks, getScreenSize));
        std::memcpy(reinterpret_cast<char*>(&hooks) + offsetof(TVEKHostHooks, getScreenSize),
                    slots, sizeof slots);
    }

    template <typename R>
    static R Answer(const StandInHost& host, int slot, R fallback) {
        if constexpr (std::is_floating_point_v<R>) {
            float value;
            return host.FloatResultFor(slot, value) ? value : fallback;
        } else {
            std::intptr_t value;
            if (!host.ResultFor(slot, value)) return fallback;
            if constexpr (std::is_pointer_v<R>)
                return reinterpret_cast<R>(value);
            else
                return static_cast<R>(value);
        }
    }

    // Records its arguments and returns 0, false or null.
    template <int Slot, typename R, typename... A>
    static R Neutral(A... args) {
        StandInHost* host = StandInHost::Current();
        if (!host) return R();
        host->Record(Slot, Join(args...));
        if constexpr (!std::is_void_v<R>) return Answer(*host, Slot, R());
    }

    template <int Slot, typename R, typename... A>
    static void SetNeutral(R (*&field)(A...)) {
        field = &Neutral<Slot, R, A...>;
    }

    static void* NewHandleFor(int slot, std::string args) {
        StandInHost* host = StandInHost::Current();
        if (!host) return nullptr;
        host->Record(slot, std::move(args));
        std::intptr_t value;
        return host->ResultFor(slot, value) ? reinterpret_cast<void*>(value) : host->NewHandle();
    }

    // ---- Screen, mouse and camera ----

    template <int Slot>
    static void GetMouseLocation(int* x, int* y, int flag) {
        Zero(x, 1);
        Zero(y, 1);
        if (StandInHost* host = StandInHost::Current()) host->Record(Slot, Join(x, y, flag));
    }

    static void ReadCameraPosition(float* x, float* y, float* z, float* pitch, float* heading,
                                   float* roll, float* zoom) {
        StandInHost* host = StandInHost::Current();
        float* const out[] = {x, y, z, pitch, heading, roll, zoom};
        for (size_t i = 0; i < std::size(out); ++i)
            if (out[i]) *out[i] = host ? host->camera_[i] : 0.0f;
        if (host)
            host->Record(TVEK_STANDIN_SLOT(readCameraPosition),
                         Join(x, y, z, pitch, heading, roll, zoom));
    }

    static float GetElapsedTime() {
        StandInHost* host = StandInHost::Current();
        if (!host) return 0.0f;
        host->Record(TVEK_STANDIN_SLOT(getElapsedTime), {});
        return host->ElapsedTime();
    }

    // ---- Instances, aircraft, buttons ----

    static void* CreateInstance(const char** datarefs, void* object) {
        return NewHandleFor(TVEK_STANDIN_SLOT(createInstance), Join(datarefs, object));
    }

    static void GetNthAircraftModel(int plane, char* path, char* fileName) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        bool user = plane == 0;
        CopyTruncated(path, user ? host->aircraftPath_ : std::string(), kAircraftBufferSize);
        CopyTruncated(fileName, user ? host->aircraftFile_ : std::string(), kAircraftBufferSize);
        host->Record(TVEK_STANDIN_SLOT(getNthAircraftModel), Join(plane, static_cast<void*>(path), static_cast<void*>(fileName)));
    }

    static void ButtonAction(const int* buttons, int a, int b) {
        if (StandInHost* host = StandInHost::Current())
            host->Record(TVEK_STANDIN_SLOT(buttonAction),
                         FormatButtons(buttons) + ", " + Join(a, b));
    }

    // ---- Paths, versions, log, messages ----

    static void GetSystemPath(char* path) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        CopyTruncated(path, host->systemPath_, kPathBufferSize);
        host->Record(TVEK_STANDIN_SLOT(getSystemPath), Join(static_cast<void*>(path)));
    }

    static void GetPrefsPath(char* path) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        CopyTruncated(path, host->prefsPath_, kPathBufferSize);
        host->Record(TVEK_STANDIN_SLOT(getPrefsPath), Join(static_cast<void*>(path)));
    }

    static void GetVersions(int* hostVersion, int* hostID) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        if (hostVersion) *hostVersion = host->hostVersion_;
        if (hostID) *hostID = host->hostID_;
        host->Record(TVEK_STANDIN_SLOT(getVersions), Join(hostVersion, hostID));
    }

    static void DebugString(const char* text) {
        if (StandInHost* host = StandInHost::Current()) host->AppendLog(text);
    }

    static void ReceiveMessage(int sender, int message, void* param) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        std::string text = Join(sender, message, param);
        host->AppendMessage(text);
        host->Record(TVEK_STANDIN_SLOT(receiveMessage), std::move(text));
    }

    // ---- Menus ----

    static void* CreateMenu(void* parent, int position, const char* name) {
        void* handle = NewHandleFor(TVEK_STANDIN_SLOT(createMenu), Join(parent, position, name));
        if (StandInHost* host = StandInHost::Current())
            host->menus_.push_back({handle, parent, position, name ? name : "", {}});
        return handle;
    }

    // The item at a position of a live menu, or null: the host's own check,
    // so that a wrong position shows in the tree instead of crashing.
    static HostMenuItem* ItemAt(StandInHost& host, void* menu, int position) {
        HostMenu* found = host.MenuOf(menu);
        if (!found || position < 0 || static_cast<size_t>(position) >= found->items.size())
            return nullptr;
        return &found->items[static_cast<size_t>(position)];
    }

    static void SetMenuItemName(void* menu, int position, const char* name) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        host->Record(TVEK_STANDIN_SLOT(setMenuItemName), Join(menu, position, name));
        if (HostMenuItem* item = ItemAt(*host, menu, position)) item->name = name ? name : "";
    }

    static void DestroyMenu(void* menu) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        host->Record(TVEK_STANDIN_SLOT(destroyMenu), Join(menu));
        auto& menus = host->menus_;
        auto found = std::find_if(menus.begin(), menus.end(),
                                  [menu](const HostMenu& m) { return m.handle == menu; });
        if (found != menus.end()) menus.erase(found);
    }

    static void RemoveMenuItem(void* menu, int position) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        host->Record(TVEK_STANDIN_SLOT(removeMenuItem), Join(menu, position));
        if (ItemAt(*host, menu, position)) {
            auto& items = host->MenuOf(menu)->items;
            items.erase(items.begin() + position);
        }
    }

    static int NewItemFor(int slot, std::string args, void* menu, const char* name,
                          void* command) {
        StandInHost* host = StandInHost::Current();
        if (!host) return 0;
        host->Record(slot, std::move(args));
        std::intptr_t value;
        const int id =
            host->ResultFor(slot, value) ? static_cast<int>(value) : ++host->lastItemID_;
        if (HostMenu* found = host->MenuOf(menu))
            found->items.push_back({id, name ? name : "", command});
        return id;
    }

    static int AppendMenuItem(void* menu, const char* name) {
        return NewItemFor(TVEK_STANDIN_SLOT(appendMenuItem), Join(menu, name), menu, name,
                          nullptr);
    }

    static int AppendMenuItemWithCommand(void* menu, const char* name, void* command) {
        return NewItemFor(TVEK_STANDIN_SLOT(appendMenuItemWithCommand), Join(menu, name, command),
                          menu, name, command);
    }

    // ---- Windows ----

    template <int Slot>
    static void GetRect(void* window, int* lbrt) {
        Zero(lbrt, kRectValues);
        if (StandInHost* host = StandInHost::Current()) host->Record(Slot, Join(window, lbrt));
    }

    template <int Slot>
    static void SetRect(void* window, const int* lbrt) {
        if (StandInHost* host = StandInHost::Current())
            host->Record(Slot, Join(window) + ", " + FormatValues(lbrt, kRectValues));
    }

    static void GetWindowGeometryVR(void* window, int* width, int* height) {
        Zero(width, 1);
        Zero(height, 1);
        if (StandInHost* host = StandInHost::Current())
            host->Record(TVEK_STANDIN_SLOT(getWindowGeometryVR), Join(window, width, height));
    }

    // ---- Maps ----

    static int CreateMapLayer(void* layer, const char* map, int kind, int showToggle,
                              const char* name) {
        StandInHost* host = StandInHost::Current();
        if (!host) return 0;
        host->Record(TVEK_STANDIN_SLOT(createMapLayer), Join(layer, map, kind, showToggle, name));
        return Answer(*host, TVEK_STANDIN_SLOT(createMapLayer), 1);
    }

    // ---- Commands ----

    static void* FindCommand(const char* name, const char* description, int create) {
        StandInHost* host = StandInHost::Current();
        if (!host) return nullptr;
        host->Record(TVEK_STANDIN_SLOT(findCommand), Join(name, description, create));
        std::intptr_t value;
        if (host->ResultFor(TVEK_STANDIN_SLOT(findCommand), value))
            return reinterpret_cast<void*>(value);
        return host->CommandHandle(name);
    }

    // ---- Probes and objects ----

    static int CreateProbe() {
        StandInHost* host = StandInHost::Current();
        if (!host) return 0;
        host->Record(TVEK_STANDIN_SLOT(createProbe), {});
        std::intptr_t value;
        return host->ResultFor(TVEK_STANDIN_SLOT(createProbe), value) ? static_cast<int>(value)
                                                                      : ++host->lastProbe_;
    }

    // The ground straight below or above the point: where it is, its normal,
    // still ground (no velocity), and whether it is water.
    static int ProbeTerrainXYZ(int probe, const float* xyz, float* r1, float* r2, float* r3,
                               int* result) {
        for (float* values : {r1, r2, r3}) Zero(values, kPointValues);
        Zero(result, 1);
        const bool hit = xyz && StandInHost::HasTerrainAt(xyz[0], xyz[2]);
        if (hit) {
            const float x = xyz[0], z = xyz[2];
            const float ground = StandInHost::TerrainHeight(x, z);
            const float location[kPointValues] = {x, ground, z};
            if (r1) std::copy(location, location + kPointValues, r1);
            if (r2) TerrainNormal(x, z, r2);
            if (result) *result = ground < StandInHost::kWaterLevel ? 1 : 0;
        }
        StandInHost* host = StandInHost::Current();
        if (!host) return 0;
        host->Record(TVEK_STANDIN_SLOT(probeTerrainXYZ),
                     Join(probe) + ", " + FormatValues(xyz, kPointValues) + ", " +
                         Join(r1, r2, r3, result));
        return Answer(*host, TVEK_STANDIN_SLOT(probeTerrainXYZ), hit ? 1 : 0);
    }

    static void TerrainNormal(float x, float z, float* normal) {
        // The slope of TerrainHeight along x and along z.
        const float dx = kHillHeight / kHillLength * std::cos(x / kHillLength) *
                         std::cos(z / kHillLength);
        const float dz = -kHillHeight / kHillLength * std::sin(x / kHillLength) *
                         std::sin(z / kHillLength);
        const float length = std::sqrt(dx * dx + 1.0f + dz * dz);
        normal[0] = -dx / length;
        normal[1] = 1.0f / length;
        normal[2] = -dz / length;
    }

    static void* LoadObject(const char* path) {
        return NewHandleFor(TVEK_STANDIN_SLOT(loadObject), Join(path));
    }

    static void LoadObjectAsync(const char* path, StandInHost::AsyncLoadDone done, void* ref) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        host->asyncLoads_.push_back({done, ref, host->frames_});
        host->Record(TVEK_STANDIN_SLOT(loadObjectAsync),
                     Join(path, reinterpret_cast<const void*>(done), ref));
    }

    static void Fill(TVEKHostHooks& h) {
        FillWithPassThroughs(h, std::make_index_sequence<TVEK_HOST_HOOKS_SLOT_COUNT>());

#define TVEK_NEUTRAL(field) SetNeutral<TVEK_STANDIN_SLOT(field)>(h.field)
        TVEK_NEUTRAL(takeKeyboardFocus);
        TVEK_NEUTRAL(destroyInstance);
        TVEK_NEUTRAL(instanceSetPosition);
        TVEK_NEUTRAL(instanceSetData);
        TVEK_NEUTRAL(instanceEnable);
        TVEK_NEUTRAL(instanceDisable);
        TVEK_NEUTRAL(setAircraftModel);
        TVEK_NEUTRAL(countAircraft);
        TVEK_NEUTRAL(reinitUsersPlane);
        TVEK_NEUTRAL(createWindow);
        TVEK_NEUTRAL(destroyWindow);
        TVEK_NEUTRAL(getWindowIsVisible);
        TVEK_NEUTRAL(hideWindow);
        TVEK_NEUTRAL(showWindow);
        TVEK_NEUTRAL(windowIsPoppedOut);
        TVEK_NEUTRAL(windowIsInVR);
        TVEK_NEUTRAL(bringWindowToFront);
        TVEK_NEUTRAL(isWindowInFront);
        TVEK_NEUTRAL(setWindowGeometryVR);
        TVEK_NEUTRAL(destroyMapLayer);
        TVEK_NEUTRAL(showReloadDialog);
        TVEK_NEUTRAL(showLoadingText);
        TVEK_NEUTRAL(assertionHandler);
        TVEK_NEUTRAL(commandBegin);
        TVEK_NEUTRAL(commandContinue);
        TVEK_NEUTRAL(commandEnd);
        TVEK_NEUTRAL(drawObjects);
        TVEK_NEUTRAL(unloadObject);
        TVEK_NEUTRAL(getMagneticVariation);
        TVEK_NEUTRAL(loadDataFile);
        TVEK_NEUTRAL(saveDataFile);
#undef TVEK_NEUTRAL

        h.getMouseLocation = &GetMouseLocation<TVEK_STANDIN_SLOT(getMouseLocation)>;
        h.getMouseLocationGlobal = &GetMouseLocation<TVEK_STANDIN_SLOT(getMouseLocationGlobal)>;
        h.createInstance = &CreateInstance;
        h.getElapsedTime = &GetElapsedTime;
        h.readCameraPosition = &ReadCameraPosition;
        h.getNthAircraftModel = &GetNthAircraftModel;
        h.buttonAction = &ButtonAction;
        h.getSystemPath = &GetSystemPath;
        h.getPrefsPath = &GetPrefsPath;
        h.getVersions = &GetVersions;
        h.debugString = &DebugString;
        h.receiveMessage = &ReceiveMessage;
        h.createMenu = &CreateMenu;
        h.appendMenuItem = &AppendMenuItem;
        h.appendMenuItemWithCommand = &AppendMenuItemWithCommand;
        h.setMenuItemName = &SetMenuItemName;
        h.destroyMenu = &DestroyMenu;
        h.removeMenuItem = &RemoveMenuItem;
        h.getWindowGeometry = &GetRect<TVEK_STANDIN_SLOT(getWindowGeometry)>;
        h.setWindowGeometry = &SetRect<TVEK_STANDIN_SLOT(setWindowGeometry)>;
        h.getWindowGeometryOS = &GetRect<TVEK_STANDIN_SLOT(getWindowGeometryOS)>;
        h.setWindowGeometryOS = &SetRect<TVEK_STANDIN_SLOT(setWindowGeometryOS)>;
        h.getWindowGeometryVR = &GetWindowGeometryVR;
        h.createMapLayer = &CreateMapLayer;
        h.findCommand = &FindCommand;
        h.createProbe = &CreateProbe;
        h.probeTerrainXYZ = &ProbeTerrainXYZ;
        h.loadObject = &LoadObject;
        h.loadObjectAsync = &LoadObjectAsync;
    }
};

// ---- Host datarefs --------------------------------------------------------------

// The accessors of the host's own datarefs. They reach the stand-in through
// Current(), so that a dataref outliving its stand-in reads as 0.
struct HostDataRefs {
    static constexpr const char* kBuildString = "sim/version/tvek_build_string";

    static std::string AiLocName(int plane) {
        return "sim/private/net_disables/ai_loc[" + std::to_string(plane) + "]";
    }

    static int* AiLocOf(void* refcon) {
        StandInHost* host = StandInHost::Current();
        const auto plane = reinterpret_cast<std::intptr_t>(refcon);
        if (!host || plane < 1 || plane >= StandInHost::kPlaneCount) return nullptr;
        return &host->aiLoc_[plane];
    }

    static int GetAiLoc(void* refcon) {
        const int* value = AiLocOf(refcon);
        return value ? *value : 0;
    }

    static void SetAiLoc(void* refcon, int value) {
        int* stored = AiLocOf(refcon);
        if (!stored) return;
        *stored = value;
        StandInHost::Current()->dataRefWrites_.push_back(
            AiLocName(static_cast<int>(reinterpret_cast<std::intptr_t>(refcon))) + " = " +
            std::to_string(value));
    }

    // Bytes: a null values pointer asks for the size; copies stay inside the
    // 256 bytes.
    static int GetBuildString(void*, void* values, int offset, int max) {
        StandInHost* host = StandInHost::Current();
        if (!host) return 0;
        if (!values) return StandInHost::kBuildStringSize;
        if (offset < 0 || max <= 0 || offset >= StandInHost::kBuildStringSize) return 0;
        const int n = std::min(max, StandInHost::kBuildStringSize - offset);
        std::memcpy(values, host->buildString_ + offset, static_cast<size_t>(n));
        return n;
    }

    static void SetBuildString(void*, void* values, int offset, int count) {
        StandInHost* host = StandInHost::Current();
        if (!host || !values || offset < 0 || count <= 0 ||
            offset >= StandInHost::kBuildStringSize)
            return;
        const int n = std::min(count, StandInHost::kBuildStringSize - offset);
        std::memcpy(host->buildString_ + offset, values, static_cast<size_t>(n));
        host->dataRefWrites_.push_back(std::string(kBuildString) + " = " +
                                       FormatArg(host->BuildString().c_str()));
    }
};

void StandInHost::PublishHostDataRefs() {
    hostDataRefs_.push_back(TVEKRegisterDataAccessor(
        HostDataRefs::kBuildString, TVEK_TYPE_DATA, 1, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &HostDataRefs::GetBuildString,
        &HostDataRefs::SetBuildString, nullptr, nullptr));
    for (std::intptr_t plane = 1; plane < kPlaneCount; ++plane) {
        void* refcon = reinterpret_cast<void*>(plane);
        hostDataRefs_.push_back(TVEKRegisterDataAccessor(
            HostDataRefs::AiLocName(static_cast<int>(plane)).c_str(), TVEK_TYPE_INT, 1,
            &HostDataRefs::GetAiLoc, &HostDataRefs::SetAiLoc, nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, refcon, refcon));
    }
}

std::string StandInHost::BuildString() const {
    return std::string(buildString_, strnlen(buildString_, kBuildStringSize));
}

int StandInHost::AiLoc(int plane) const {
    return plane >= 1 && plane < kPlaneCount ? aiLoc_[plane] : 0;
}

// ---- StandInHost -------------------------------------------------------------

StandInHost::StandInHost() {
    if (gCurrent) throw std::logic_error("another StandInHost is alive");
    hooks_.version = 4;
    hooks_.size = TVEK_HOST_HOOKS_SIZE;
    Slots::Fill(hooks_);
    gCurrent = this;
}

StandInHost::~StandInHost() {
    if (initialized_) Shutdown();
    // Every load the library asked for ends, so that its record is freed; no
    // test is watching any more.
    observer_ = nullptr;
    if (libraryStarted_) CompleteAsyncLoads();
    for (void* dataRef : hostDataRefs_) TVEKUnregisterDataAccessor(dataRef);
    gCurrent = nullptr;
}

StandInHost* StandInHost::Current() { return gCurrent; }

void StandInHost::SetSystemPath(std::string path) { systemPath_ = std::move(path); }
void StandInHost::SetPrefsPath(std::string path) { prefsPath_ = std::move(path); }

void StandInHost::SetVersions(int hostVersion, int hostID) {
    hostVersion_ = hostVersion;
    hostID_ = hostID;
}

void StandInHost::SetUserAircraft(std::string path, std::string fileName) {
    aircraftPath_ = std::move(path);
    aircraftFile_ = std::move(fileName);
}

void StandInHost::SetElapsedTime(float seconds) { elapsed_ = seconds; }

void StandInHost::SetResult(int slot, std::intptr_t value) { results_[slot] = value; }
void StandInHost::SetFloatResult(int slot, float value) { floatResults_[slot] = value; }

bool StandInHost::ResultFor(int slot, std::intptr_t& value) const {
    auto found = results_.find(slot);
    if (found == results_.end()) return false;
    value = found->second;
    return true;
}

bool StandInHost::FloatResultFor(int slot, float& value) const {
    auto found = floatResults_.find(slot);
    if (found == floatResults_.end()) return false;
    value = found->second;
    return true;
}

void* StandInHost::NewHandle() {
    ++lastHandle_;
    return reinterpret_cast<void*>(kFakeHandleBase + kFakeHandleStep * lastHandle_);
}

void* StandInHost::CommandHandle(const char* name) {
    if (!name) return nullptr;
    void*& handle = commands_[name];
    if (!handle) handle = NewHandle();
    return handle;
}

HostMenu* StandInHost::MenuOf(void* handle) {
    for (HostMenu& menu : menus_)
        if (menu.handle == handle) return &menu;
    return nullptr;
}

std::vector<SlotCall> StandInHost::CallsTo(int slot) const {
    std::vector<SlotCall> found;
    for (const SlotCall& call : calls_)
        if (call.slot == slot) found.push_back(call);
    return found;
}

void StandInHost::ClearCalls() { calls_.clear(); }

// Taken out of the queue before the first call: a routine may ask for more.
void StandInHost::CompleteLoads(const std::vector<AsyncLoad>& loads, bool failed) {
    for (const AsyncLoad& load : loads) load.done(failed ? nullptr : NewHandle(), load.ref);
}

int StandInHost::CompleteAsyncLoads(bool failed) {
    std::vector<AsyncLoad> loads;
    loads.swap(asyncLoads_);
    CompleteLoads(loads, failed);
    return static_cast<int>(loads.size());
}

bool StandInHost::CompleteOldestAsyncLoad(bool failed) {
    if (asyncLoads_.empty()) return false;
    const std::vector<AsyncLoad> oldest{asyncLoads_.front()};
    asyncLoads_.erase(asyncLoads_.begin());
    CompleteLoads(oldest, failed);
    return true;
}

float StandInHost::TerrainHeight(float x, float z) {
    return kGroundLevel + kHillHeight * std::sin(x / kHillLength) * std::cos(z / kHillLength);
}

bool StandInHost::HasTerrainAt(float x, float z) {
    return std::fabs(x) <= kTerrainExtent && std::fabs(z) <= kTerrainExtent;
}

int StandInHost::Initialize() {
    initialized_ = true;
    libraryStarted_ = true;
    return TVEKInitializePlugins(systemPath_.c_str(), &hooks_, this);
}

void StandInHost::RunFrames(int frames, float dt) {
    for (int frame = 0; frame < frames; ++frame) {
        elapsed_ += dt;
        TVEKEventHook(kEventFlightLoops, 0, elapsed_);
        TVEKEventHook(kEventLateFlightLoops, 0, elapsed_);
        TVEKEventHook(kEventHeldCommands, 0, elapsed_);
        // The host proposes its camera as it stands; a plugin may move it.
        CameraValues proposed = camera_;
        cameraHookResult_ = TVEKCameraHook(&proposed[0], &proposed[1], &proposed[2], &proposed[3],
                                           &proposed[4], &proposed[5], &proposed[6]);
        if (cameraHookResult_ == 0) camera_ = proposed;
        ++frames_;
        if (asyncLoadFrames_ >= 0) {
            std::vector<AsyncLoad> due;
            std::erase_if(asyncLoads_, [&](const AsyncLoad& load) {
                if (frames_ - load.frame < asyncLoadFrames_) return false;
                due.push_back(load);
                return true;
            });
            CompleteLoads(due, false);
        }
    }
}

void StandInHost::Shutdown() {
    initialized_ = false;
    TVEKShutdownPlugins();
}

void StandInHost::Record(int slot, std::string args) {
    SlotCall call{slot, std::move(args)};
    calls_.push_back(call);
    if (observer_) {
        // A copy: the observer may replace itself.
        auto observer = observer_;
        observer(call);
    }
}

void StandInHost::AppendLog(const char* text) {
    if (text) {
        log_ += text;
        if (echo_) {
            std::fputs(text, echo_);
            std::fflush(echo_);
        }
    }
    Record(TVEK_STANDIN_SLOT(debugString), FormatArg(text));
}

// ---- Formatting ------------------------------------------------------------------

std::string FormatArg(int value) { return std::to_string(value); }

std::string FormatArg(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string FormatArg(const char* text) {
    if (!text) return "(null)";
    return std::string("\"") + text + "\"";
}

std::string FormatArg(const void* pointer) {
    if (!pointer) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

}  // namespace tvek_host
