/*
 * Plays the simulator's side of the TVEK library in memory, so that a plugin can be run and
 * watched without the simulator. The constructor fills a table of C function hooks and Initialize
 * hands it to the library; calls through it land in the functions of Slots, which find the one
 * live host through Current(), keep its menus, windows, instances and map layers, and note the
 * call as text through Record. In the other direction RunFrames and DrawFrame drive the library
 * with events, the camera hook and drawing hooks. Order matters: the system path is read when
 * Initialize runs, and the destructor shuts the library down before it clears the global pointer.
 */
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

// The hooks are plain C functions that get no host argument, so this pointer is how they find
// their host. The constructor sets it and the destructor clears it; while it is null the slots
// return zero, null or nothing.
StandInHost* gCurrent = nullptr;

// The frame's events, in the order a simulator sends them.
constexpr int kEventFlightLoops = 0;
// The numbers identify the events and do not give their order: RunFrames sends 0, then 10, then 9.
constexpr int kEventLateFlightLoops = 10;
constexpr int kEventHeldCommands = 9;

// Fake handles lie in a range that nothing maps: a library that dereferences
// one crashes at once instead of reading something plausible.
constexpr std::uintptr_t kFakeHandleBase = 0x7e570000;
constexpr std::uintptr_t kFakeHandleStep = 0x10;

// The slots are not told how large the library's buffers are. A path buffer must hold 512 bytes
// and an aircraft buffer 256, because CopyTruncated may fill them up to that size.
constexpr int kPathBufferSize = 512;
constexpr int kAircraftBufferSize = 256;
constexpr int kRectValues = 4;
constexpr int kPointValues = 3;

// The terrain's hills: between 80 and 120 m high, a few kilometres apart.
constexpr float kGroundLevel = 100.0f;
constexpr float kHillHeight = 20.0f;
constexpr float kHillLength = 500.0f;

// Builds the argument text of a recorded call, with a comma and a space between the values.
// Join(1, "a") gives 1, "a" with the quotes kept, and no arguments give an empty string. Which
// FormatArg runs depends on the static type, so a char pointer prints its text while other data
// pointers print an address.
template <typename... A>
std::string Join(const A&... args) {
    std::string text;
    ((text += (text.empty() ? "" : ", ") + FormatArg(args)), ...);
    return text;
}

// Prints the values themselves where Join would print only the array's address. The caller must
// know that count values are readable; a null array becomes null and a count of 0 becomes [].
template <typename T>
std::string FormatValues(const T* values, int count) {
    if (!values) return FormatArg(static_cast<const void*>(nullptr));
    std::string text = "[";
    for (int i = 0; i < count; ++i) text += (i ? ", " : "") + FormatArg(values[i]);
    return text + "]";
}

// The list ends at the first 0, which is not printed: {3, 5, 0} gives [3, 5]. A null list counts
// as empty here, and FormatValues then prints it as null, so it can be told from a list that holds
// just the terminator.
std::string FormatButtons(const int* buttons) {
    int count = 0;
    while (buttons && buttons[count] != 0) ++count;
    return FormatValues(buttons, count);
}

// Like the library's own truncating copy: at most size - 1 bytes and a NUL.
void CopyTruncated(char* destination, const std::string& text, int size) {
    // A null destination means the caller does not want this output. The size must be at least 1,
    // since the byte for the NUL is taken off before the comparison: with size 256, a text of 300
    // bytes is cut to 255 and the NUL lands in the last byte.
    if (!destination) return;
    size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(destination, text.data(), length);
    destination[length] = '\0';
}

// Gives an output a defined value before anything else can return early. A null pointer is an
// output that the caller left out.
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

    // One function is made per slot number, because the number is the sole thing that tells the
    // calls apart: the arguments are not read, so the record has an empty argument text.
    template <int Slot>
    static PassThroughResult PassThrough() {
        StandInHost* host = StandInHost::Current();
        PassThroughResult result{0, 0.0f};
        if (!host) return result;
        host->Record(Slot, {});
        // Both lookups leave their target untouched when no result was set, so the zeros from the
        // initialiser stay in force. The integer and the float half are set independently, with
        // SetResult and SetFloatResult.
        host->ResultFor(Slot, result.integer);
        host->FloatResultFor(Slot, result.real);
        return result;
    }

    // Expands to one PassThrough per table entry from getScreenSize to the end. Numbering starts
    // at 1, so the array's element 0 records itself as slot 1 and element 9 as slot 10.
    template <size_t... N>
    static void FillWithPassThroughs(TVEKHostHooks& hooks, std::index_sequence<N...>) {
        const TVEKHostPassThrough_f slots[] = {
            reinterpret_cast<TVEKHostPassThrough_f>(&PassThrough<static_cast<int>(N) + 1>)...};
        // The copy below ignores the fields' types and names, so this check is what ties the two
        // layouts together: if the table gains a slot and the count does not, the build stops
        // instead of leaving a field unset.
        static_assert(sizeof slots == TVEK_HOST_HOOKS_SIZE - offsetof(TVEKHostHooks, getScreenSize));
        // The fields have different function types and cannot be assigned in a loop, so the
        // pointers are copied over them as raw bytes.
        std::memcpy(reinterpret_cast<char*>(&hooks) + offsetof(TVEKHostHooks, getScreenSize),
                    slots, sizeof slots);
    }

    // Gives the result that a test has set for the slot, or the fallback. Float slots look only at
    // SetFloatResult and the others only at SetResult, so setting the wrong kind has no effect.
    // The branches are chosen at compile time because a cast that suits a pointer does not compile
    // for an int.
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
        // A void slot ends after recording. For the others R() is the zero, false or null that is
        // returned when no result was set.
        if constexpr (!std::is_void_v<R>) return Answer(*host, Slot, R());
    }

    // Deduces the return and argument types from the table's field itself, so the function always
    // has the signature the field declares and none of them has to be written out.
    template <int Slot, typename R, typename... A>
    static void SetNeutral(R (*&field)(A...)) {
        field = &Neutral<Slot, R, A...>;
    }

    // Shared by the slots that create something. The call is recorded before the handle is chosen,
    // so an observer can still set the result for this very call. A set result is used as the
    // handle as it is, even 0, and then no new handle number is spent.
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
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        // The same code serves the window and the global coordinates; the slot number selects
        // which pair SetMouseLocation stored is reported.
        const auto& at =
            Slot == TVEK_STANDIN_SLOT(getMouseLocation) ? host->mouse_ : host->mouseGlobal_;
        if (x) *x = at[0];
        if (y) *y = at[1];
        // The pointers are recorded as addresses, so the text shows whether an output was passed
        // but not the value written to it.
        host->Record(Slot, Join(x, y, flag));
    }

    static void ReadCameraPosition(float* x, float* y, float* z, float* pitch, float* heading,
                                   float* roll, float* zoom) {
        StandInHost* host = StandInHost::Current();
        // This order must match the order of the values in camera_, which RunFrames also hands to
        // the camera hook by index.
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
        void* handle =
            NewHandleFor(TVEK_STANDIN_SLOT(createInstance), Join(datarefs, object));
        // Looked up again because NewHandleFor returned only the handle. The call has been
        // recorded by now, so an observer of the creation does not yet find the instance in the
        // list.
        StandInHost* host = StandInHost::Current();
        if (!host) return handle;
        HostInstance instance{handle, object, {}, {}};
        // The array of names ends with a null pointer, and a null array means no names. The names
        // are copied into strings, and their number later decides how many floats InstanceSetData
        // reads.
        for (const char* const* name = datarefs; name && *name; ++name)
            instance.datarefs.emplace_back(*name);
        host->instances_.push_back(std::move(instance));
        return handle;
    }

    // The host's own lookup: a handle it never gave out changes nothing.
    static HostInstance* InstanceOf(StandInHost& host, void* handle) {
        for (HostInstance& instance : host.instances_)
            if (instance.handle == handle) return &instance;
        return nullptr;
    }

    static void DestroyInstance(void* handle) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        host->Record(TVEK_STANDIN_SLOT(destroyInstance), Join(handle));
        // Removes each entry with this handle, so a set result that gave the same handle to
        // several instances cannot leave one behind. An unknown handle is recorded and otherwise
        // ignored.
        std::erase_if(host->instances_,
                      [handle](const HostInstance& i) { return i.handle == handle; });
    }

    static void InstanceSetPosition(void* handle, float x, float y, float z, float heading,
                                    float pitch, float roll) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        host->Record(TVEK_STANDIN_SLOT(instanceSetPosition),
                     Join(handle, x, y, z, heading, pitch, roll));
        if (HostInstance* instance = InstanceOf(*host, handle)) {
            instance->position = {x, y, z, heading, pitch, roll};
            instance->placed = true;
        }
    }

    static void InstanceSetData(void* handle, const float* data) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        host->Record(TVEK_STANDIN_SLOT(instanceSetData), Join(handle, data));
        HostInstance* instance = InstanceOf(*host, handle);
        // The call carries no count: the length is the number of datarefs named at creation. An
        // instance created with 3 names reads 3 floats, so the caller's array must be at least
        // that long.
        if (instance && data) instance->data.assign(data, data + instance->datarefs.size());
    }

    template <int Slot, bool Shown>
    static void ShowInstance(void* handle) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        host->Record(Slot, Join(handle));
        if (HostInstance* instance = InstanceOf(*host, handle)) instance->shown = Shown;
    }

    static void GetNthAircraftModel(int plane, char* path, char* fileName) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        bool user = plane == 0;
        // Stays a pair of empty strings for a plane that was given no model, so the outputs become
        // empty texts instead of keeping old bytes.
        std::pair<std::string, std::string> model;
        if (user) {
            model = {host->aircraftPath_, host->aircraftFile_};
        } else if (auto found = host->planeModels_.find(plane); found != host->planeModels_.end()) {
            model = found->second;
        }
        CopyTruncated(path, model.first, kAircraftBufferSize);
        CopyTruncated(fileName, model.second, kAircraftBufferSize);
        // The casts to void pointers choose the address form of FormatArg. Without them the
        // buffers would be printed as quoted text, because a char pointer matches the text
        // overload.
        host->Record(TVEK_STANDIN_SLOT(getNthAircraftModel), Join(plane, static_cast<void*>(path), static_cast<void*>(fileName)));
    }

    // ---- Planes ----

    static void SetAircraftModel(int plane, const char* path, const char* fileName) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        // A null path or file name is stored as empty text, but the record below is made from the
        // original pointers and still shows the null.
        const std::string p = path ? path : "", f = fileName ? fileName : "";
        // Plane 0 is the user's aircraft and lives in its own two fields, the ones
        // GetNthAircraftModel reads for 0. Other numbers are keys of planeModels_ and are not
        // checked against the plane count.
        if (plane == 0)
            host->SetUserAircraft(p, f);
        else
            host->planeModels_[plane] = {p, f};
        host->Record(TVEK_STANDIN_SLOT(setAircraftModel), Join(plane, path, fileName));
    }

    static int CountAircraft() {
        StandInHost* host = StandInHost::Current();
        if (!host) return 0;
        host->Record(TVEK_STANDIN_SLOT(countAircraft), {});
        return host->PlaneCount();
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
        // The text is built once and used twice: copied into the message list first, then moved
        // into the record, after which it must not be read.
        std::string text = Join(sender, message, param);
        host->AppendMessage(text);
        host->Record(TVEK_STANDIN_SLOT(receiveMessage), std::move(text));
    }

    // ---- Menus ----

    static void* CreateMenu(void* parent, int position, const char* name) {
        // The handle is chosen and recorded first, and the menu joins the list afterwards, with no
        // items. The parent is stored as given and not checked against the known menus.
        void* handle = NewHandleFor(TVEK_STANDIN_SLOT(createMenu), Join(parent, position, name));
        if (StandInHost* host = StandInHost::Current())
            host->menus_.push_back({handle, parent, position, name ? name : "", {}});
        return handle;
    }

    // The item at a position of a live menu, or null: the host's own check,
    // so that a wrong position shows in the tree instead of crashing.
    static HostMenuItem* ItemAt(StandInHost& host, void* menu, int position) {
        // The pointer returned points into the menu's vector of items. Adding or removing an item
        // may move or shift them, so it is good only for immediate use.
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
        // The check keeps the erase below within range. Later items move down by one: after
        // removing position 1 of three items, the former position 2 is reached as position 1,
        // while the item IDs stay as they were.
        if (ItemAt(*host, menu, position)) {
            auto& items = host->MenuOf(menu)->items;
            items.erase(items.begin() + position);
        }
    }

    // Common path of both append slots; a plain item passes a null command. The ID is returned
    // even if the menu is unknown, in which case no item is stored but a number has still been
    // used up.
    static int NewItemFor(int slot, std::string args, void* menu, const char* name,
                          void* command) {
        StandInHost* host = StandInHost::Current();
        if (!host) return 0;
        host->Record(slot, std::move(args));
        std::intptr_t value;
        // A set result replaces the ID without advancing the counter, so the generated numbers
        // continue where they stopped once results are no longer set for the slot.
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

    // GUI-backed windows: the host's own list, by the library's handle.
    static HostWindow* WindowAt(StandInHost& host, void* window) {
        // The result points into windows_, so it must not be kept across a call that creates or
        // destroys a window.
        for (HostWindow& w : host.windows_)
            if (w.window == window) return &w;
        return nullptr;
    }

    static void CreateWindow(void* window, int decoration, int layer, int visible) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        // The window starts with an empty geometry until SetWindowGeometry fills it in. It is
        // listed before the call is recorded, so an observer already finds it there.
        host->windows_.push_back({window, decoration, layer, visible != 0, {}});
        host->Record(TVEK_STANDIN_SLOT(createWindow), Join(window, decoration, layer, visible));
    }

    static void DestroyWindow(void* window) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        // Removed before the call is recorded, the reverse of DestroyInstance: an observer of this
        // call no longer finds the window.
        std::erase_if(host->windows_, [window](const HostWindow& w) { return w.window == window; });
        host->Record(TVEK_STANDIN_SLOT(destroyWindow), Join(window));
    }

    template <int Slot, bool Shown>
    static void ShowWindow(void* window) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        if (HostWindow* w = WindowAt(*host, window)) w->visible = Shown;
        host->Record(Slot, Join(window));
    }

    static int GetWindowIsVisible(void* window) {
        StandInHost* host = StandInHost::Current();
        if (!host) return 0;
        host->Record(TVEK_STANDIN_SLOT(getWindowIsVisible), Join(window));
        // Looked up after recording, so a change that the observer makes to the window shows in
        // this answer. An unknown window counts as hidden, and a result set for the slot overrides
        // both.
        const HostWindow* w = WindowAt(*host, window);
        return Answer(*host, TVEK_STANDIN_SLOT(getWindowIsVisible), w && w->visible ? 1 : 0);
    }

    static void GetWindowGeometry(void* window, int* lbrt) {
        // Zeroed before the lookup, so an unknown window or a missing host reads as four zeros.
        Zero(lbrt, kRectValues);
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        if (const HostWindow* w = WindowAt(*host, window); w && lbrt)
            std::copy(w->lbrt.begin(), w->lbrt.end(), lbrt);
        host->Record(TVEK_STANDIN_SLOT(getWindowGeometry), Join(window, lbrt));
    }

    static void SetWindowGeometry(void* window, const int* lbrt) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        if (HostWindow* w = WindowAt(*host, window); w && lbrt)
            std::copy(lbrt, lbrt + kRectValues, w->lbrt.begin());
        host->Record(TVEK_STANDIN_SLOT(setWindowGeometry),
                     Join(window) + ", " + FormatValues(lbrt, kRectValues));
    }

    // ---- Drawing: what would reach the screen ----

    static void DrawTranslucentDarkBox(int left, int top, int right, int bottom) {
        if (StandInHost* host = StandInHost::Current())
            host->Record(TVEK_STANDIN_SLOT(drawTranslucentDarkBox), Join(left, top, right, bottom));
    }

    // Records x, y, the text and the font; answers one line drawn.
    static int DrawString(const float*, int x, int y, const char* text, const int*, int font) {
        StandInHost* host = StandInHost::Current();
        if (!host) return 0;
        host->Record(TVEK_STANDIN_SLOT(drawString), Join(x, y, text, font));
        return Answer(*host, TVEK_STANDIN_SLOT(drawString), 1);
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
        // Asked before anything is stored: setting the result of this slot to 0 makes the host
        // refuse the layer. The refused call is recorded all the same, but mapLayers_ does not
        // change.
        const int made = Answer(*host, TVEK_STANDIN_SLOT(createMapLayer), 1);
        if (made)
            host->mapLayers_.push_back({layer, map ? map : "", kind, showToggle, name ? name : ""});
        host->Record(TVEK_STANDIN_SLOT(createMapLayer), Join(layer, map, kind, showToggle, name));
        return made;
    }

    static void DestroyMapLayer(void* layer) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        std::erase_if(host->mapLayers_, [layer](const HostMapLayer& l) { return l.layer == layer; });
        host->Record(TVEK_STANDIN_SLOT(destroyMapLayer), Join(layer));
    }

    // ---- Commands ----

    static void* FindCommand(const char* name, const char* description, int create) {
        StandInHost* host = StandInHost::Current();
        if (!host) return nullptr;
        host->Record(TVEK_STANDIN_SLOT(findCommand), Join(name, description, create));
        std::intptr_t value;
        if (host->ResultFor(TVEK_STANDIN_SLOT(findCommand), value))
            return reinterpret_cast<void*>(value);
        // The handle depends on the name alone, so asking twice for one name gives the same
        // handle. The create flag is recorded but does not alter the answer: an unseen name gets a
        // handle either way.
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
        // Cleared first, so that a miss, or a call without a live host, leaves zeros and not the
        // numbers of an earlier probe.
        for (float* values : {r1, r2, r3}) Zero(values, kPointValues);
        Zero(result, 1);
        // The height in xyz[1] plays no part: a point above the ground and one below it at the
        // same x and z find the same spot.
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
        // A set result changes only the returned code. The outputs were filled from the terrain
        // above, so a forced miss over real ground still carries a location and a normal.
        return Answer(*host, TVEK_STANDIN_SLOT(probeTerrainXYZ), hit ? 1 : 0);
    }

    // The normal of a surface y = h(x, z) is (-dh/dx, 1, -dh/dz) scaled to length 1. At x = 0, z =
    // 0 the slope is 20 / 500 = 0.04 along x and 0 along z, so the normal is about (-0.040, 0.999,
    // 0). These formulas must change together with TerrainHeight.
    static void TerrainNormal(float x, float z, float* normal) {
        // The slope of TerrainHeight along x and along z.
        const float dx = kHillHeight / kHillLength * std::cos(x / kHillLength) *
                         std::cos(z / kHillLength);
        // The minus sign comes from the derivative of the cosine along z.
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
        // Only queues the request and calls nothing back here. The current frame number is kept
        // with it, so that RunFrames can tell how many frames the load has waited.
        host->asyncLoads_.push_back({done, ref, host->frames_});
        // A function pointer does not convert to a data pointer by itself, so the cast is needed
        // to print its address.
        host->Record(TVEK_STANDIN_SLOT(loadObjectAsync),
                     Join(path, reinterpret_cast<const void*>(done), ref));
    }

    static void Fill(TVEKHostHooks& h) {
        // This must come first: it writes over the whole run of slots from getScreenSize on, and
        // would wipe out the specific functions assigned below.
        FillWithPassThroughs(h, std::make_index_sequence<TVEK_HOST_HOOKS_SLOT_COUNT>());

#define TVEK_NEUTRAL(field) SetNeutral<TVEK_STANDIN_SLOT(field)>(h.field)
        TVEK_NEUTRAL(takeKeyboardFocus);
        TVEK_NEUTRAL(drawAircraft);
        TVEK_NEUTRAL(reinitUsersPlane);
        TVEK_NEUTRAL(windowIsPoppedOut);
        TVEK_NEUTRAL(windowIsInVR);
        TVEK_NEUTRAL(bringWindowToFront);
        TVEK_NEUTRAL(isWindowInFront);
        TVEK_NEUTRAL(setWindowGeometryVR);
        TVEK_NEUTRAL(drawMapIconFromSheet);
        TVEK_NEUTRAL(drawMapLabel);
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
        h.destroyInstance = &DestroyInstance;
        h.instanceSetPosition = &InstanceSetPosition;
        h.instanceSetData = &InstanceSetData;
        h.instanceEnable = &ShowInstance<TVEK_STANDIN_SLOT(instanceEnable), true>;
        h.instanceDisable = &ShowInstance<TVEK_STANDIN_SLOT(instanceDisable), false>;
        h.getElapsedTime = &GetElapsedTime;
        h.readCameraPosition = &ReadCameraPosition;
        h.getNthAircraftModel = &GetNthAircraftModel;
        h.setAircraftModel = &SetAircraftModel;
        h.countAircraft = &CountAircraft;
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
        h.createWindow = &CreateWindow;
        h.destroyWindow = &DestroyWindow;
        h.getWindowIsVisible = &GetWindowIsVisible;
        h.hideWindow = &ShowWindow<TVEK_STANDIN_SLOT(hideWindow), false>;
        h.showWindow = &ShowWindow<TVEK_STANDIN_SLOT(showWindow), true>;
        h.getWindowGeometry = &GetWindowGeometry;
        h.setWindowGeometry = &SetWindowGeometry;
        // This field and drawString have the generic pass-through type, hence the casts. The
        // compiler cannot check the signatures here, so the parameters of both functions have to
        // be kept in step with the library's exports by hand.
        h.drawTranslucentDarkBox = reinterpret_cast<TVEKHostPassThrough_f>(&DrawTranslucentDarkBox);
        h.drawString = reinterpret_cast<TVEKHostPassThrough_f>(&DrawString);
        h.getWindowGeometryOS = &GetRect<TVEK_STANDIN_SLOT(getWindowGeometryOS)>;
        h.setWindowGeometryOS = &SetRect<TVEK_STANDIN_SLOT(setWindowGeometryOS)>;
        h.getWindowGeometryVR = &GetWindowGeometryVR;
        h.createMapLayer = &CreateMapLayer;
        h.destroyMapLayer = &DestroyMapLayer;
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

    // The refcon is a plane number stored in the pointer and not an address; it must not be
    // dereferenced. Plane 0 and numbers from kPlaneCount on give null, as does a missing host.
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
        // Current() cannot be null here, since AiLocOf has just found a value through it. Only
        // accepted writes are listed, in a form such as sim/private/net_disables/ai_loc[3] = 1.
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
        // Limits the copy to what is left after the offset: with a size of 256, offset 250 and max
        // 100 copy 6 bytes. The check above makes sure that at least one byte remains. No NUL is
        // added.
        const int n = std::min(max, StandInHost::kBuildStringSize - offset);
        std::memcpy(values, host->buildString_ + offset, static_cast<size_t>(n));
        return n;
    }

    static void SetBuildString(void*, void* values, int offset, int count) {
        StandInHost* host = StandInHost::Current();
        if (!host || !values || offset < 0 || count <= 0 ||
            offset >= StandInHost::kBuildStringSize)
            return;
        // Only the bytes written change. A shorter text sent without its NUL leaves the tail of
        // the previous one behind it, and the write list shows the combined string as it reads
        // afterwards.
        const int n = std::min(count, StandInHost::kBuildStringSize - offset);
        std::memcpy(host->buildString_ + offset, values, static_cast<size_t>(n));
        host->dataRefWrites_.push_back(std::string(kBuildString) + " = " +
                                       FormatArg(host->BuildString().c_str()));
    }
};

// Registers the host's own datarefs with the library and keeps the returned handles, so that the
// destructor can unregister them. Calling it twice would register the same names a second time.
void StandInHost::PublishHostDataRefs() {
    hostDataRefs_.push_back(TVEKRegisterDataAccessor(
        HostDataRefs::kBuildString, TVEK_TYPE_DATA, 1, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &HostDataRefs::GetBuildString,
        &HostDataRefs::SetBuildString, nullptr, nullptr));
    for (std::intptr_t plane = 1; plane < kPlaneCount; ++plane) {
        // The plane number travels as the refcon, not a pointer into aiLoc_. An accessor that runs
        // after the host is gone therefore finds no host instead of reading freed memory.
        void* refcon = reinterpret_cast<void*>(plane);
        hostDataRefs_.push_back(TVEKRegisterDataAccessor(
            HostDataRefs::AiLocName(static_cast<int>(plane)).c_str(), TVEK_TYPE_INT, 1,
            &HostDataRefs::GetAiLoc, &HostDataRefs::SetAiLoc, nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, refcon, refcon));
    }
}

std::string StandInHost::BuildString() const {
    // The bytes need not contain a NUL when the buffer is completely filled, so the length search
    // stops at the buffer's end.
    return std::string(buildString_, strnlen(buildString_, kBuildStringSize));
}

int StandInHost::AiLoc(int plane) const {
    return plane >= 1 && plane < kPlaneCount ? aiLoc_[plane] : 0;
}

// ---- Planes ----------------------------------------------------------------------

int StandInHost::PlaneCount() const {
    std::intptr_t value;
    // Uses the same set result as the countAircraft slot, but without recording a call, so the
    // host can ask itself for the number and leave the list of calls as it was.
    return ResultFor(TVEK_STANDIN_SLOT(countAircraft), value) ? static_cast<int>(value)
                                                              : kPlaneCount;
}

// Asks the library which planes it wants to supply and stores the models it names. It returns the
// library's answer, which may be larger than the number of planes actually asked about.
int StandInHost::AskAboutPlanes() {
    const int count = PlaneCount();
    const int handled = TVEKGetNumberPlanesToHandle(count, 0);
    // Starts at 1 because plane 0 is the user's. Both limits are needed: with a count of 20 and an
    // answer of 30, the loop still stops after plane 19.
    for (int plane = 1; plane < handled && plane < count; ++plane) {
        char name[kPathBufferSize] = {};
        char path[kPathBufferSize] = {};
        TVEKUpdatePlaneNameAndPath(plane, name, path);
        // An empty path means that the library names no model for this plane, and whatever was
        // stored for it before stays.
        if (!path[0]) continue;
        const std::string model(path, strnlen(path, kPathBufferSize));
        const size_t slash = model.rfind('/');
        // The full path is stored next to its last part: for a/b/c.acf the file name is c.acf. A
        // path without a slash serves as both.
        planeModels_[plane] = {model, slash == std::string::npos ? model : model.substr(slash + 1)};
    }
    return handled;
}

std::string StandInHost::PlaneModel(int plane) const {
    const auto found = planeModels_.find(plane);
    return found == planeModels_.end() ? std::string() : found->second.first;
}

// ---- StandInHost -------------------------------------------------------------

StandInHost::StandInHost() {
    // A second host would take over the calls meant for the first, so it is refused before
    // anything is set up. The pointer is set as the last step, when the table is complete.
    if (gCurrent) throw std::logic_error("another StandInHost is alive");
    hooks_.version = 4;
    hooks_.size = TVEK_HOST_HOOKS_SIZE;
    Slots::Fill(hooks_);
    gCurrent = this;
}

StandInHost::~StandInHost() {
    // The slots and accessors reach this object through gCurrent, so it has to stay set while the
    // library shuts down, the loads end and the datarefs are unregistered.
    if (initialized_) Shutdown();
    // Every load the library asked for ends, so that its record is freed; no
    // test is watching any more.
    observer_ = nullptr;
    // Tests libraryStarted_ and not initialized_, because Shutdown clears the latter: loads may
    // still be waiting after an orderly shutdown.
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

// A result stays in force for later calls to the slot until it is replaced. ClearCalls does not
// remove it.
void StandInHost::SetResult(int slot, std::intptr_t value) { results_[slot] = value; }
void StandInHost::SetFloatResult(int slot, float value) { floatResults_[slot] = value; }

// Returns false and leaves value untouched if nothing was set. PassThrough relies on that to keep
// its zeros, while other callers must test the result before they read value.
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

// The counter only goes up, so the handle of something destroyed is not given out again. Handle
// number 3 is 0x7e570000 + 3 * 0x10 = 0x7e570030. Menus, instances, commands and loaded objects
// all draw on this counter.
void* StandInHost::NewHandle() {
    ++lastHandle_;
    return reinterpret_cast<void*>(kFakeHandleBase + kFakeHandleStep * lastHandle_);
}

void* StandInHost::CommandHandle(const char* name) {
    if (!name) return nullptr;
    // Looking up an unseen name inserts it with a null handle, which the next line replaces. The
    // reference writes the new handle straight into the map.
    void*& handle = commands_[name];
    if (!handle) handle = NewHandle();
    return handle;
}

HostMenu* StandInHost::MenuOf(void* handle) {
    // The result points into menus_ and becomes invalid when a menu is created or destroyed.
    for (HostMenu& menu : menus_)
        if (menu.handle == handle) return &menu;
    return nullptr;
}

// Returns copies in the order the calls were made, so the result stays usable after ClearCalls.
std::vector<SlotCall> StandInHost::CallsTo(int slot) const {
    std::vector<SlotCall> found;
    for (const SlotCall& call : calls_)
        if (call.slot == slot) found.push_back(call);
    return found;
}

void StandInHost::ClearCalls() { calls_.clear(); }

// Taken out of the queue before the first call: a routine may ask for more.
void StandInHost::CompleteLoads(const std::vector<AsyncLoad>& loads, bool failed) {
    // A failed load is reported to its routine with a null handle; a successful one gets a fresh
    // handle. The caller must pass a list of its own, not asyncLoads_, which may grow while this
    // loop runs.
    for (const AsyncLoad& load : loads) load.done(failed ? nullptr : NewHandle(), load.ref);
}

int StandInHost::CompleteAsyncLoads(bool failed) {
    std::vector<AsyncLoad> loads;
    // The swap empties the queue before a routine runs. Loads requested by those routines go into
    // the new queue, wait for a later call and are not part of the returned count.
    loads.swap(asyncLoads_);
    CompleteLoads(loads, failed);
    return static_cast<int>(loads.size());
}

bool StandInHost::CompleteOldestAsyncLoad(bool failed) {
    if (asyncLoads_.empty()) return false;
    // Copied before the erase, which would otherwise destroy or overwrite the entry that is about
    // to be completed.
    const std::vector<AsyncLoad> oldest{asyncLoads_.front()};
    asyncLoads_.erase(asyncLoads_.begin());
    CompleteLoads(oldest, failed);
    return true;
}

// The product of sine and cosine lies between -1 and 1, so heights run from 80 to 120. At the
// origin the height is 100, and at x = 785.4, z = 0, a quarter wave along, it is 120.
float StandInHost::TerrainHeight(float x, float z) {
    return kGroundLevel + kHillHeight * std::sin(x / kHillLength) * std::cos(z / kHillLength);
}

bool StandInHost::HasTerrainAt(float x, float z) {
    // The edge itself still has terrain. Beyond it ProbeTerrainXYZ reports a miss.
    return std::fabs(x) <= kTerrainExtent && std::fabs(z) <= kTerrainExtent;
}

int StandInHost::Initialize() {
    // Both flags are set before the call and whatever it returns, so the destructor also shuts
    // down and finishes the loads after a start that failed.
    initialized_ = true;
    libraryStarted_ = true;
    return TVEKInitializePlugins(systemPath_.c_str(), &hooks_, this);
}

// ---- Drawing and the mouse ----------------------------------------------------------

namespace {
// The drawing-hook kinds in the order the simulator draws its phases: 0, 5,
// ... 45, then the windows phase 50 (kinds 19, 20), 55 (18), 100, 101, 102.
constexpr int kDrawingOrder[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                 14, 15, 16, 17, 19, 20, 18, 23, 24, 21, 22, 25, 26};
// The windows phase's "after" kind, with which each GUI-backed window is drawn.
constexpr int kWindowsAfterKind = 20;
}  // namespace

// Runs each drawing kind that the library says it needs, in phase order, and then the visible
// GUI-backed windows one by one. It returns the kinds whose hook answered 0; the answers for
// single windows are not collected.
std::vector<int> StandInHost::DrawFrame(int reflection) {
    std::vector<int> skipped;
    for (int kind : kDrawingOrder)
        if (TVEKNeedsDrawingHook(kind, reflection) && !TVEKDoDrawingHook(kind, reflection, nullptr))
            skipped.push_back(kind);
    // A copy: drawing may destroy windows.
    std::vector<void*> shown;
    // Visibility is sampled once, before the first window is drawn. A window that gets shown or
    // created during the drawing waits for the next frame.
    for (const HostWindow& w : windows_)
        if (w.visible) shown.push_back(w.window);
    // The handle is checked again right before its turn, since the drawing of an earlier window
    // may have removed this one from the list.
    for (void* window : shown)
        if (WindowOf(window)) TVEKDoDrawingHook(kWindowsAfterKind, reflection, window);
    return skipped;
}

void StandInHost::SetMouseLocation(int x, int y, int globalX, int globalY) {
    mouse_ = {x, y};
    mouseGlobal_ = {globalX, globalY};
}

const HostWindow* StandInHost::WindowOf(void* window) const {
    for (const HostWindow& w : windows_)
        if (w.window == window) return &w;
    return nullptr;
}

void StandInHost::RunFrames(int frames, float dt) {
    for (int frame = 0; frame < frames; ++frame) {
        // The clock moves before the events go out, so they already see the new time: from 10
        // seconds with a dt of 0.5, the first frame's three events carry 10.5.
        elapsed_ += dt;
        TVEKEventHook(kEventFlightLoops, 0, elapsed_);
        TVEKEventHook(kEventLateFlightLoops, 0, elapsed_);
        TVEKEventHook(kEventHeldCommands, 0, elapsed_);
        // The host proposes its camera as it stands; a plugin may move it.
        CameraValues proposed = camera_;
        cameraHookResult_ = TVEKCameraHook(&proposed[0], &proposed[1], &proposed[2], &proposed[3],
                                           &proposed[4], &proposed[5], &proposed[6]);
        // The hook writes into a copy, and the host takes over the values only when the answer is
        // 0. Any other answer leaves camera_ alone, even if the values were changed.
        if (cameraHookResult_ == 0) camera_ = proposed;
        ++frames_;
        // A negative setting means that frames complete no loads; they then wait for
        // CompleteAsyncLoads or CompleteOldestAsyncLoad.
        if (asyncLoadFrames_ >= 0) {
            std::vector<AsyncLoad> due;
            std::erase_if(asyncLoads_, [&](const AsyncLoad& load) {
                // Counted after frames_ has gone up. With a setting of 2, a load asked for while
                // frames_ is 5 stays at the end of that frame (6 - 5 = 1) and is completed at the
                // end of the next (7 - 5 = 2). With 0 or 1 it ends in the frame that asked for it.
                if (frames_ - load.frame < asyncLoadFrames_) return false;
                due.push_back(load);
                return true;
            });
            // Runs once the due loads have left the queue, so a routine that requests another load
            // cannot disturb the removal above.
            CompleteLoads(due, false);
        }
    }
}

void StandInHost::Shutdown() {
    // Cleared first, so that the destructor does not shut the library down a second time.
    // libraryStarted_ stays set, because waiting loads still have to be finished.
    initialized_ = false;
    TVEKShutdownPlugins();
}

void StandInHost::Record(int slot, std::string args) {
    SlotCall call{slot, std::move(args)};
    // The list gets its own copy. The observer is handed the local one, which stays valid even if
    // the observer clears the list or causes further calls that make it grow.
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
        // Flushed after each text, so that what was logged is already out if the process crashes
        // right afterwards.
        if (echo_) {
            std::fputs(text, echo_);
            std::fflush(echo_);
        }
    }
    // A null text adds nothing to the log, but the call is still recorded, as (null).
    Record(TVEK_STANDIN_SLOT(debugString), FormatArg(text));
}

// ---- Formatting ------------------------------------------------------------------

std::string FormatArg(int value) { return std::to_string(value); }

std::string FormatArg(float value) {
    char text[32];
    // This form keeps six significant digits and drops trailing zeros: 2.0 becomes 2 and 1234567
    // becomes 1.23457e+06. Values that differ only beyond that look the same in the records.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string FormatArg(const char* text) {
    // Written without quotes, so that a null pointer can be told from an empty text and from the
    // text (null). Quotes inside a text are not escaped.
    if (!text) return "(null)";
    return std::string("\"") + text + "\"";
}

std::string FormatArg(const void* pointer) {
    // Null is spelled out because what %p prints for it differs between C libraries.
    if (!pointer) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

}  // namespace tvek_host
