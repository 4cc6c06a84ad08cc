// Bad handles, operation by operation: every export that takes a handle, and
// the host entry points that take one, given null, a value the library never
// issued (inside its own memory, in freed memory, in no memory at all), a real
// handle moved by 1 or 8, a handle whose record has gone, one whose slot a
// record of another plugin has taken since, and a live handle of another
// kind. Each gives the operation's neutral result, changes no record of
// either plugin, reaches the host not at all, and is reported to the error
// callback exactly where the operation reports a bad handle. Under
// AddressSanitizer a read through any of them before the lookup fails the
// test.
//
// b.tvk (2) misuses handles and has an error callback; a.tvk (1) is the other
// plugin, whose record takes the slot of one of b's gone records.

#include <TVEK/TVEKDataAccess.h>
#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKInstance.h>
#include <TVEK/TVEKMap.h>
#include <TVEK/TVEKMenus.h>
#include <TVEK/TVEKPlanes.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKProcessing.h>
#include <TVEK/TVEKScenery.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tvek_test;
using Strings = std::vector<std::string>;

constexpr int kA = 1;  // the other plugin
constexpr int kB = 2;  // the one that misuses handles
// Slots that say nothing about a handle: the log (b's error callback writes
// there) and the mouse position, which the library polls for itself.
constexpr int kSlotsBesideTheHandle[] = {TVEK_STANDIN_SLOT(debugString),
                                         TVEK_STANDIN_SLOT(getMouseLocation),
                                         TVEK_STANDIN_SLOT(getMouseLocationGlobal)};

// ---- The bad values ---------------------------------------------------------------

enum class Bad {
    kNull,
    kLibraryCode,  // inside the library: one of its functions
    kFreedHeap,    // memory that was freed before the call
    kNoMemory,     // no mapping at all: any read crashes
    kPlus1,        // a live handle of b's, plus 1
    kPlus8,        // and plus 8
    kGone,         // b's record, destroyed
    kTaken,        // b's record, destroyed; a record of a's has its slot now
    kOtherKind,    // a live handle of another kind
};

const Bad kAllBad[] = {Bad::kNull,  Bad::kLibraryCode, Bad::kFreedHeap, Bad::kNoMemory,
                       Bad::kPlus1, Bad::kPlus8,       Bad::kGone,      Bad::kTaken,
                       Bad::kOtherKind};

const char* NameOf(Bad bad) {
    switch (bad) {
        case Bad::kNull: return "null";
        case Bad::kLibraryCode: return "inside the library";
        case Bad::kFreedHeap: return "freed memory";
        case Bad::kNoMemory: return "no memory";
        case Bad::kPlus1: return "live + 1";
        case Bad::kPlus8: return "live + 8";
        case Bad::kGone: return "gone";
        case Bad::kTaken: return "gone, slot taken by a's";
        case Bad::kOtherKind: return "another kind";
    }
    return "?";
}

void* Offset(void* handle, std::uintptr_t by) {
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(handle) + by);
}

std::string Text(const void* p) {
    std::ostringstream out;
    out << p;
    return out.str();
}

// ---- What the callbacks saw -----------------------------------------------------------

// Every callback of the records below appends "<what> <refcon>" here.
Strings gCalls;
void Called(const char* what, void* refcon) { gCalls.push_back(std::string(what) + " " + Text(refcon)); }

void* RefOf(int plugin) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(0x100 + plugin)); }

void OnWindowDraw(TVEKWindowID, void* ref) { Called("draw", ref); }
void OnWindowKey(TVEKWindowID, char, TVEKKeyFlags, char, void* ref, int) { Called("key", ref); }
int OnWindowMouse(TVEKWindowID, int, int, TVEKMouseStatus, void* ref) {
    Called("mouse", ref);
    return 1;
}
TVEKCursorStatus OnWindowCursor(TVEKWindowID, int, int, void* ref) {
    Called("cursor", ref);
    return 1;
}
int OnWindowWheel(TVEKWindowID, int, int, int, int, void* ref) {
    Called("wheel", ref);
    return 1;
}
void OnHotKey(void* ref) { Called("hot key", ref); }
float OnFlightLoop(float, float, int, void* ref) {
    Called("loop", ref);
    return -1.0f;
}
void OnMapDraw(TVEKMapLayerID, const float*, float, float, TVEKMapStyle, TVEKMapProjectionID,
               void* ref) {
    Called("map draw", ref);
}
void OnMapPrepare(TVEKMapLayerID, const float*, TVEKMapProjectionID, void* ref) {
    Called("map prepare", ref);
}
void OnMapDeleted(TVEKMapLayerID, void* ref) { Called("map deleted", ref); }
void OnMenu(void* menuRef, void*) { Called("menu", menuRef); }

// Dataref accessors: each plugin's dataref holds its own int.
std::map<void*, int> gDataValues;
int ReadInt(void* ref) {
    Called("read", ref);
    return gDataValues[ref];
}
void WriteInt(void* ref, int value) {
    Called("write", ref);
    gDataValues[ref] = value;
}

// ---- One kind of record ---------------------------------------------------------------

// How to make and destroy a record of the kind as the current plugin, and
// everything observable about the live records of the kind.
struct Kind {
    const char* name;
    std::function<void*(int plugin)> make;
    std::function<void(void* handle)> destroy;
    std::function<std::string(tvek_host::StandInHost& host, const std::vector<void*>& live)> state;
    // Whether a destroyed record's slot can go to a newer record: false for
    // datarefs (their records stay, and so do their addresses) and for the
    // host's own handles.
    bool slotsReused = true;
};

std::string WindowState(tvek_host::StandInHost& host, const std::vector<void*>& live) {
    std::ostringstream out;
    for (void* w : live) {
        int l = -7, t = -7, r = -7, b = -7;
        TVEKGetWindowGeometry(w, &l, &t, &r, &b);
        out << "[" << l << " " << t << " " << r << " " << b << " visible "
            << TVEKGetWindowIsVisible(w) << " ref " << TVEKGetWindowRefCon(w) << " focus "
            << TVEKHasKeyboardFocus(w) << "]";
    }
    out << " host windows " << host.Windows().size() << " focus with host "
        << TVEKHasKeyboardFocus(nullptr);
    for (void* w : host.GuiWindowStack()) out << " " << w;
    return out.str();
}

const Kind kWindows = {
    "window",
    [](int plugin) -> void* {
        TVEKWindowParams p{};
        p.structSize = TVEK_WINDOW_PARAMS_GUI;
        p.left = 100 * plugin;
        p.top = 500;
        p.right = p.left + 50;
        p.bottom = 400;
        p.visible = 1;
        p.drawFunc = OnWindowDraw;
        p.mouseFunc = OnWindowMouse;
        p.keyFunc = OnWindowKey;
        p.cursorFunc = OnWindowCursor;
        p.wheelFunc = OnWindowWheel;
        p.refcon = RefOf(plugin);
        p.layer = 1;
        p.rightClickFunc = OnWindowMouse;
        return TVEKCreateWindowEx(&p);
    },
    [](void* w) { TVEKDestroyWindow(w); },
    WindowState,
};

const Kind kHotKeys = {
    "hot key",
    [](int plugin) -> void* {
        return TVEKRegisterHotKey(static_cast<char>('A' + plugin), TVEK_KEY_DOWN_FLAG, "key",
                                  OnHotKey, RefOf(plugin));
    },
    [](void* h) { TVEKUnregisterHotKey(h); },
    [](tvek_host::StandInHost&, const std::vector<void*>& live) {
        std::ostringstream out;
        out << "count " << TVEKCountHotKeys();
        for (void* h : live) {
            char vk = 0;
            int flags = 0, plugin = 0;
            char description[512] = "";
            TVEKGetHotKeyInfo(h, &vk, &flags, description, &plugin);
            out << " [" << int{vk} << " " << flags << " " << description << " " << plugin << "]";
        }
        return out.str();
    },
};

const Kind kFlightLoops = {
    "flight loop",
    [](int plugin) -> void* {
        TVEKFlightLoopParams p{24, 0, OnFlightLoop, RefOf(plugin)};
        void* loop = TVEKCreateFlightLoop(&p);
        TVEKScheduleFlightLoop(loop, -1.0f, 0);
        return loop;
    },
    [](void* loop) { TVEKDestroyFlightLoop(loop); },
    // The loops are due every pass: which of them a frame runs.
    [](tvek_host::StandInHost& host, const std::vector<void*>&) {
        gCalls.clear();
        host.RunFrames(1, 0.05f);
        std::string ran;
        for (const std::string& call : gCalls) ran += call + "; ";
        gCalls.clear();
        return ran;
    },
};

const Kind kMapLayers = {
    "map layer",
    [](int plugin) -> void* {
        TVEKMapLayerParams p{};
        p.structSize = sizeof p;
        p.mapIdentifier = "TVEK_MAP_USER_INTERFACE";
        p.willBeDeletedFunc = OnMapDeleted;
        p.prepareCacheFunc = OnMapPrepare;
        p.drawFunc = OnMapDraw;
        p.layerName = plugin == kA ? "a's" : "b's";
        p.refcon = RefOf(plugin);
        return TVEKCreateMapLayer(&p);
    },
    [](void* layer) { TVEKDestroyMapLayer(layer); },
    [](tvek_host::StandInHost& host, const std::vector<void*>&) {
        std::ostringstream out;
        for (const auto& layer : host.MapLayers()) out << layer.layer << " " << layer.name << "; ";
        out << "needs " << TVEKNeedsMapLayerDrawingHooks();
        return out.str();
    },
};

const Kind kMenus = {
    "menu",
    [](int plugin) -> void* {
        TVEKMenuID menu = TVEKCreateMenu(plugin == kA ? "a's" : "b's", nullptr, 0, OnMenu, RefOf(plugin));
        TVEKAppendMenuItem(menu, "one", nullptr);
        TVEKAppendMenuItem(menu, "two", nullptr);
        TVEKCheckMenuItem(menu, 1, TVEK_MENU_CHECKED);
        return menu;
    },
    [](void* menu) { TVEKDestroyMenu(menu); },
    [](tvek_host::StandInHost& host, const std::vector<void*>&) {
        std::ostringstream out;
        for (const auto& menu : host.Menus()) {
            out << menu.name << ":";
            for (std::size_t i = 0; i < menu.items.size(); ++i) {
                int mark = -9;
                TVEKCheckMenuHook(menu.handle, static_cast<int>(i), &mark);
                out << " " << menu.items[i].name << "/" << mark << "/"
                    << TVEKMenuItemEnabled(menu.handle, static_cast<int>(i));
            }
            out << "; ";
        }
        return out.str();
    },
};

const Kind kProbes = {
    "probe",
    [](int) -> void* { return TVEKCreateProbe(TVEK_PROBE_VERTICAL); },
    [](void* probe) { TVEKDestroyProbe(probe); },
    [](tvek_host::StandInHost&, const std::vector<void*>& live) {
        std::ostringstream out;
        for (void* probe : live) {
            TVEKProbeInfo_t info{};
            info.structSize = sizeof info;
            out << TVEKProbeTerrainXYZ(probe, 10, 500, 10, &info) << " ";
        }
        return out.str();
    },
};

const Kind kInstances = {
    "instance",
    [](int plugin) -> void* {
        static const char* names[] = {"sim/x", nullptr};
        return TVEKCreateInstance(TVEKLoadObject(plugin == kA ? "a.obj" : "b.obj"), names);
    },
    [](void* instance) { TVEKDestroyInstance(instance); },
    [](tvek_host::StandInHost& host, const std::vector<void*>&) {
        std::ostringstream out;
        for (const auto& i : host.Instances()) {
            out << i.handle << " " << i.placed << " " << i.shown;
            for (float v : i.data) out << " " << v;
            out << "; ";
        }
        return out.str();
    },
};

const Kind kDataRefs = {
    "dataref",
    [](int plugin) -> void* {
        static int serial = 0;
        const std::string name = "test/bad/" + std::to_string(plugin) + "/" + std::to_string(serial++);
        void* ref = reinterpret_cast<void*>(static_cast<std::intptr_t>(0x200 + serial));
        gDataValues[ref] = 40 + serial;
        return TVEKRegisterDataAccessor(name.c_str(), 1, 1, ReadInt, WriteInt, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, ref, ref);
    },
    [](void* d) { TVEKUnregisterDataAccessor(d); },
    [](tvek_host::StandInHost&, const std::vector<void*>& live) {
        std::ostringstream out;
        for (void* d : live)
            out << TVEKIsDataRefGood(d) << " " << TVEKGetDataRefTypes(d) << " "
                << TVEKCanWriteDataRef(d) << " = " << TVEKGetDatai(d) << "; ";
        gCalls.clear();
        return out.str();
    },
    false,
};

// How many objects the host has unloaded so far (the fixture counts them).
int gObjectsUnloaded = 0;

const Kind kObjects = {
    "object",
    [](int plugin) -> void* { return TVEKLoadObject(plugin == kA ? "a.obj" : "b.obj"); },
    [](void* object) { TVEKUnloadObject(object); },
    [](tvek_host::StandInHost&, const std::vector<void*>&) {
        return "unloaded " + std::to_string(gObjectsUnloaded);
    },
    false,
};

// ---- The operations ---------------------------------------------------------------------

// An operation on one handle: what it returns and writes, as text; who calls
// it (b, or the host for a host entry point); what it answers for a handle
// that names no record; and what it tells b's error callback then (an
// operation on b's own destroyed dataref says it differently).
struct Operation {
    const char* name;
    const Kind* kind;
    std::function<std::string(void* handle)> call;
    std::string neutral;
    const char* error = nullptr;
    bool byHost = false;
    const char* errorForGone = nullptr;  // when it differs
    const char* neutralForGone = nullptr;
    bool mineFocused = false;  // b's live window has the keyboard focus meanwhile,
                               // and null is no bad value: it names the focus
};

std::string Ints(std::initializer_list<int> values) {
    std::string text;
    for (int v : values) text += (text.empty() ? "" : " ") + std::to_string(v);
    return text;
}

const char* const kOutOfRange = " was passed an out of range item index.";

std::string MenuError(const char* operation) { return std::string(operation) + kOutOfRange; }

const std::string kSetNameError = MenuError("TVEKSetMenuItemName");
const std::string kCheckError = MenuError("TVEKCheckMenuItem");
const std::string kCheckStateError = MenuError("TVEKCheckMenuItemState");
const std::string kEnableError = MenuError("TVEKEnableMenuItem");
const std::string kRemoveError = MenuError("TVEKRemoveMenuItem");

const Operation kOperations[] = {
    // Windows.
    {"TVEKDestroyWindow", &kWindows, [](void* h) { TVEKDestroyWindow(h); return std::string(); }, ""},
    {"TVEKTakeKeyboardFocus", &kWindows, [](void* h) { TVEKTakeKeyboardFocus(h); return std::string(); }, ""},
    // No window is the host: it has the focus.
    {"TVEKHasKeyboardFocus", &kWindows, [](void* h) { return std::to_string(TVEKHasKeyboardFocus(h)); }, "1"},
    {"TVEKGetWindowGeometry", &kWindows,
     [](void* h) {
         int l = -7, t = -7, r = -7, b = -7;
         TVEKGetWindowGeometry(h, &l, &t, &r, &b);
         return Ints({l, t, r, b});
     },
     "-7 -7 -7 -7"},
    {"TVEKSetWindowGeometry", &kWindows, [](void* h) { TVEKSetWindowGeometry(h, 1, 2, 3, 4); return std::string(); }, ""},
    {"TVEKGetWindowGeometryOS", &kWindows,
     [](void* h) {
         int l = -7, t = -7, r = -7, b = -7;
         TVEKGetWindowGeometryOS(h, &l, &t, &r, &b);
         return Ints({l, t, r, b});
     },
     "-7 -7 -7 -7"},
    {"TVEKSetWindowGeometryOS", &kWindows, [](void* h) { TVEKSetWindowGeometryOS(h, 1, 2, 3, 4); return std::string(); }, ""},
    {"TVEKWindowIsPoppedOut", &kWindows, [](void* h) { return std::to_string(TVEKWindowIsPoppedOut(h)); }, "0"},
    {"TVEKGetWindowGeometryVR", &kWindows,
     [](void* h) {
         int w = -7, t = -7;
         TVEKGetWindowGeometryVR(h, &w, &t);
         return Ints({w, t});
     },
     "-7 -7"},
    {"TVEKSetWindowGeometryVR", &kWindows, [](void* h) { TVEKSetWindowGeometryVR(h, 9, 9); return std::string(); }, ""},
    {"TVEKWindowIsInVR", &kWindows, [](void* h) { return std::to_string(TVEKWindowIsInVR(h)); }, "0"},
    {"TVEKGetWindowIsVisible", &kWindows, [](void* h) { return std::to_string(TVEKGetWindowIsVisible(h)); }, "0"},
    {"TVEKSetWindowIsVisible", &kWindows, [](void* h) { TVEKSetWindowIsVisible(h, 0); return std::string(); }, ""},
    {"TVEKGetWindowRefCon", &kWindows, [](void* h) { return Text(TVEKGetWindowRefCon(h)); }, Text(nullptr)},
    {"TVEKSetWindowRefCon", &kWindows, [](void* h) { TVEKSetWindowRefCon(h, RefOf(9)); return std::string(); }, ""},
    {"TVEKBringWindowToFront", &kWindows, [](void* h) { TVEKBringWindowToFront(h); return std::string(); }, ""},
    {"TVEKIsWindowInFront", &kWindows, [](void* h) { return std::to_string(TVEKIsWindowInFront(h)); }, "0"},
    // The host's input and drawing for one GUI-backed window: no window's
    // callback runs, and the event is left to the host.
    {"TVEKMouseClickHook", &kWindows,
     [](void* h) {
         const int down = TVEKMouseClickHook(120, 450, 1, 0, h);
         return Ints({down, TVEKMouseClickHook(120, 450, 0, 0, h)});
     },
     "1 1", nullptr, true},
    {"TVEKCursorHook", &kWindows, [](void* h) { return std::to_string(TVEKCursorHook(120, 450, h)); }, "0", nullptr, true},
    {"TVEKScrollWheelHook", &kWindows, [](void* h) { return std::to_string(TVEKScrollWheelHook(120, 450, 0, 1, h)); }, "1", nullptr, true},
    {"TVEKDoDrawingHook", &kWindows, [](void* h) { return std::to_string(TVEKDoDrawingHook(20, 0, h)); }, "1", nullptr, true},
    // The key goes to the focused window only when the host names it (or
    // names none).
    {"TVEKKeyPressHook", &kWindows,
     [](void* h) { return std::to_string(TVEKKeyPressHook('A', TVEK_KEY_DOWN_FLAG, 'A', 1, h)); }, "1",
     nullptr, true, nullptr, nullptr, true},
    // Hot keys.
    {"TVEKUnregisterHotKey", &kHotKeys, [](void* h) { TVEKUnregisterHotKey(h); return std::string(); }, ""},
    {"TVEKGetHotKeyInfo", &kHotKeys,
     [](void* h) {
         char vk = 7, description[512] = "untouched";
         int flags = -7, plugin = -7;
         TVEKGetHotKeyInfo(h, &vk, &flags, description, &plugin);
         return Ints({vk, flags, plugin}) + " " + description;
     },
     "7 -7 -7 untouched"},
    {"TVEKSetHotKeyCombination", &kHotKeys, [](void* h) { TVEKSetHotKeyCombination(h, 'Z', 0); return std::string(); }, ""},
    // Flight loops.
    {"TVEKScheduleFlightLoop", &kFlightLoops, [](void* h) { TVEKScheduleFlightLoop(h, 0.0f, 1); return std::string(); }, ""},
    {"TVEKDestroyFlightLoop", &kFlightLoops, [](void* h) { TVEKDestroyFlightLoop(h); return std::string(); }, ""},
    // Map layers, and the host's layer hooks.
    {"TVEKDestroyMapLayer", &kMapLayers, [](void* h) { return std::to_string(TVEKDestroyMapLayer(h)); }, "0"},
    {"TVEKDrawMapIconFromSheet", &kMapLayers,
     [](void* h) { TVEKDrawMapIconFromSheet(h, "icons.png", 0, 0, 1, 1, 0, 0, 0, 1, 0); return std::string(); }, ""},
    {"TVEKDrawMapLabel", &kMapLayers, [](void* h) { TVEKDrawMapLabel(h, "label", 0, 0, 0, 0); return std::string(); }, ""},
    {"TVEKDoMapLayerDrawingHook", &kMapLayers,
     [](void* h) {
         float bounds[4] = {0, 0, 1, 1};
         TVEKDoMapLayerDrawingHook(h, bounds, 1, 1, 0, nullptr);
         return std::string();
     },
     "", nullptr, true},
    {"TVEKDoMapLayerPrepareCacheHook", &kMapLayers,
     [](void* h) {
         float bounds[4] = {0, 0, 1, 1};
         TVEKDoMapLayerPrepareCacheHook(h, bounds, nullptr);
         return std::string();
     },
     "", nullptr, true},
    {"TVEKMapLayerWillBeDeleted", &kMapLayers, [](void* h) { TVEKMapLayerWillBeDeleted(h); return std::string(); }, "", nullptr, true},
    // Menus: the index operations report a menu that is none.
    {"TVEKDestroyMenu", &kMenus, [](void* h) { TVEKDestroyMenu(h); return std::string(); }, ""},
    {"TVEKClearAllMenuItems", &kMenus, [](void* h) { TVEKClearAllMenuItems(h); return std::string(); }, ""},
    {"TVEKAppendMenuItem", &kMenus, [](void* h) { return std::to_string(TVEKAppendMenuItem(h, "x", nullptr)); }, "-1"},
    {"TVEKAppendMenuItemWithCommand", &kMenus,
     [](void* h) { return std::to_string(TVEKAppendMenuItemWithCommand(h, "x", nullptr)); }, "-1"},
    {"TVEKAppendMenuSeparator", &kMenus, [](void* h) { TVEKAppendMenuSeparator(h); return std::string(); }, ""},
    {"TVEKSetMenuItemName", &kMenus, [](void* h) { TVEKSetMenuItemName(h, 0, "renamed"); return std::string(); }, "",
     kSetNameError.c_str()},
    {"TVEKCheckMenuItem", &kMenus, [](void* h) { TVEKCheckMenuItem(h, 0, TVEK_MENU_CHECKED); return std::string(); }, "",
     kCheckError.c_str()},
    {"TVEKCheckMenuItemState", &kMenus,
     [](void* h) {
         int check = -7;
         TVEKCheckMenuItemState(h, 0, &check);
         return std::to_string(check);
     },
     "-7", kCheckStateError.c_str()},
    {"TVEKEnableMenuItem", &kMenus, [](void* h) { TVEKEnableMenuItem(h, 0, 0); return std::string(); }, "",
     kEnableError.c_str()},
    {"TVEKRemoveMenuItem", &kMenus, [](void* h) { TVEKRemoveMenuItem(h, 0); return std::string(); }, "",
     kRemoveError.c_str()},
    // Probes.
    {"TVEKDestroyProbe", &kProbes, [](void* h) { TVEKDestroyProbe(h); return std::string(); }, ""},
    {"TVEKProbeTerrainXYZ", &kProbes,
     [](void* h) {
         TVEKProbeInfo_t info{};
         info.structSize = sizeof info;
         info.isWater = -7;
         return Ints({TVEKProbeTerrainXYZ(h, 10, 500, 10, &info), info.isWater});
     },
     Ints({TVEK_PROBE_ERROR, -7})},
    // Instances.
    {"TVEKDestroyInstance", &kInstances, [](void* h) { TVEKDestroyInstance(h); return std::string(); }, ""},
    {"TVEKInstanceSetPosition", &kInstances,
     [](void* h) {
         const TVEKDrawInfo_t at{sizeof(TVEKDrawInfo_t), 1, 2, 3, 4, 5, 6};
         const float data[1] = {9};
         TVEKInstanceSetPosition(h, &at, data);
         return std::string();
     },
     ""},
    // Datarefs: their handles are addresses, found by address alone. b's
    // own given-up dataref is still a dataref: it keeps its type and
    // writability, reads as 0 and is nobody's to give up.
    {"TVEKIsDataRefGood", &kDataRefs, [](void* h) { return std::to_string(TVEKIsDataRefGood(h)); }, "0"},
    {"TVEKGetDataRefTypes", &kDataRefs, [](void* h) { return std::to_string(TVEKGetDataRefTypes(h)); }, "0",
     nullptr, false, nullptr, "1"},
    {"TVEKCanWriteDataRef", &kDataRefs, [](void* h) { return std::to_string(TVEKCanWriteDataRef(h)); }, "0",
     nullptr, false, nullptr, "1"},
    {"TVEKGetDatai", &kDataRefs, [](void* h) { return std::to_string(TVEKGetDatai(h)); }, "0"},
    {"TVEKSetDatai", &kDataRefs, [](void* h) { TVEKSetDatai(h, 5); return std::string(); }, ""},
    {"TVEKGetDatavi", &kDataRefs,
     [](void* h) {
         int values[2] = {-7, -7};
         return Ints({TVEKGetDatavi(h, values, 0, 2), values[0], values[1]});
     },
     "0 -7 -7"},
    {"TVEKSetDatab", &kDataRefs,
     [](void* h) {
         char bytes[2] = {1, 2};
         TVEKSetDatab(h, bytes, 0, 2);
         return std::string();
     },
     ""},
    {"TVEKUnregisterDataAccessor", &kDataRefs, [](void* h) { TVEKUnregisterDataAccessor(h); return std::string(); }, "",
     "Dataref is illegal and cannot be unregistered.", false,
     "Dataref is not owned by you - you cannot unregsiter."},
    // Objects: the host's handles, which the library checks against what
    // each plugin loaded; another plugin's object is not the caller's.
    {"TVEKUnloadObject", &kObjects, [](void* h) { TVEKUnloadObject(h); return std::string(); }, "",
     "Unknown object for TVEKUnloadObject"},
    {"TVEKDrawObjects", &kObjects,
     [](void* h) {
         TVEKDrawInfo_t at{sizeof(TVEKDrawInfo_t), 1, 2, 3, 4, 5, 6};
         TVEKDrawObjects(h, 1, &at, 0, 0);
         return std::string();
     },
     "", "Illegal object, or object not owned by this plugin."},
};

void PrintTo(const Operation& op, std::ostream* out) { *out << op.name; }

// ---- The fixture ------------------------------------------------------------------------

class BadHandle : public ErrorCallbackTest, public testing::WithParamInterface<Operation> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ErrorCallbackTest::SetUp());
        gCalls.clear();
        gObjectsUnloaded = 0;
        env_.host.OnCall([](const tvek_host::SlotCall& call) {
            if (call.slot == TVEK_STANDIN_SLOT(unloadObject)) ++gObjectsUnloaded;
        });
        const Kind& kind = *GetParam().kind;
        void* goneFirst = nullptr;
        void* goneLast = nullptr;
        ASSERT_TRUE(RunAs(kB, [&] {
                        mine_ = kind.make(kB);
                        goneFirst = kind.make(kB);
                        goneLast = kind.make(kB);
                        kind.destroy(goneFirst);
                        kind.destroy(goneLast);
                        other_ = (&kind == &kHotKeys ? kWindows : kHotKeys).make(kB);
                    }).ran);
        // The latest slot freed is the first taken again: a's record takes
        // goneLast's slot, goneFirst's stays free.
        ASSERT_TRUE(RunAs(kA, [&] { theirs_ = kind.make(kA); }).ran);
        ASSERT_NE(mine_, nullptr);
        ASSERT_NE(theirs_, nullptr);
        ASSERT_NE(other_, nullptr);
        if (kind.slotsReused) {
            ASSERT_NE(theirs_, goneLast);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(theirs_) >> 32,
                      reinterpret_cast<std::uintptr_t>(goneLast) >> 32)
                << "a's record took the slot of b's last destroyed one";
            taken_ = goneLast;
        } else {
            taken_ = nullptr;  // no such handle: the row is left out
        }
        gone_ = goneFirst;
        freed_ = std::make_unique<char[]>(64).get();  // freed at once: reading it is a use after free
        // The host has the keyboard focus and nothing is held.
        ASSERT_EQ(TVEKHasKeyboardFocus(nullptr), 1);
    }

    std::optional<void*> HandleFor(Bad bad) const {
        switch (bad) {
            case Bad::kNull: return nullptr;
            case Bad::kLibraryCode: return reinterpret_cast<void*>(&TVEKGetMyID);
            case Bad::kFreedHeap: return freed_;
            case Bad::kNoMemory: return reinterpret_cast<void*>(std::uintptr_t{0x10});
            case Bad::kPlus1: return Offset(mine_, 1);
            case Bad::kPlus8: return Offset(mine_, 8);
            case Bad::kGone: return gone_;
            case Bad::kTaken:
                if (!taken_) return std::nullopt;
                return taken_;
            case Bad::kOtherKind: return other_;
        }
        return std::nullopt;
    }

    std::string State() { return GetParam().kind->state(env_.host, {mine_, theirs_}); }

    void* mine_ = nullptr;
    void* theirs_ = nullptr;
    void* other_ = nullptr;
    void* gone_ = nullptr;
    void* taken_ = nullptr;
    void* freed_ = nullptr;
};

TEST_P(BadHandle, GivesTheNeutralResultChangesNothingAndReportsAsDocumented) {
    const Operation& op = GetParam();
    for (Bad bad : kAllBad) {
        const std::optional<void*> handle = HandleFor(bad);
        if (!handle || (op.mineFocused && bad == Bad::kNull)) continue;
        SCOPED_TRACE(NameOf(bad));
        if (op.mineFocused) ASSERT_TRUE(RunAs(kB, [&] { TVEKTakeKeyboardFocus(mine_); }).ran);
        const std::string before = State();
        const size_t errorsBefore = Errors().size();
        env_.host.ClearCalls();
        gCalls.clear();

        std::string result;
        if (op.byHost)
            result = op.call(*handle);
        else
            ASSERT_TRUE(RunAs(kB, [&] { result = op.call(*handle); }).ran);

        const bool gone = bad == Bad::kGone && !op.kind->slotsReused;
        EXPECT_EQ(result, gone && op.neutralForGone ? op.neutralForGone : op.neutral);
        Strings hostCalls;
        for (const auto& call : env_.host.Calls())
            if (std::find(std::begin(kSlotsBesideTheHandle), std::end(kSlotsBesideTheHandle),
                          call.slot) == std::end(kSlotsBesideTheHandle))
                hostCalls.push_back(std::to_string(call.slot) + ": " + call.args);
        EXPECT_EQ(hostCalls, Strings{}) << "the host was asked about it";
        EXPECT_EQ(gCalls, Strings{}) << "a plugin's callback ran";
        Strings errors = Errors();
        errors.erase(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(errorsBefore));
        const char* expected = gone && op.errorForGone ? op.errorForGone : op.error;
        if (op.byHost) expected = nullptr;
        EXPECT_EQ(errors, expected ? Strings{std::string("fx b.tvk: error ") + expected} : Strings{});
        EXPECT_EQ(State(), before) << "a record changed";
        if (op.mineFocused) ASSERT_TRUE(RunAs(kB, [&] { TVEKTakeKeyboardFocus(nullptr); }).ran);
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, BadHandle, testing::ValuesIn(kOperations),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The host's menus and the plane hooks ---------------------------------------------

// The host asks about its own menu handles: one the library never made, one
// of a destroyed menu, or the plugin's handle instead of the host's, is left
// to the host.
class BadHostHandle : public ErrorCallbackTest {};

TEST_F(BadHostHandle, MenuQuestionsAboutMenusTheLibraryDoesNotHaveAreLeftToTheHost) {
    TVEKMenuID live = nullptr;
    TVEKMenuID gone = nullptr;
    ASSERT_TRUE(RunAs(kB, [&] {
                    live = kMenus.make(kB);
                    gone = kMenus.make(kB);
                }).ran);
    const auto& menus = env_.host.Menus();
    ASSERT_GE(menus.size(), 4u);
    void* goneHost = menus.back().handle;
    void* liveHost = menus[menus.size() - 2].handle;
    ASSERT_TRUE(RunAs(kB, [&] { TVEKDestroyMenu(gone); }).ran);
    const std::pair<const char*, void*> kHostMenus[] = {
        {"null", nullptr},
        {"no memory", reinterpret_cast<void*>(std::uintptr_t{0x10})},
        {"the plugin's handle", live},
        {"a live host menu + 1", Offset(liveHost, 1)},
        {"a live host menu + 8", Offset(liveHost, 8)},
        {"a destroyed menu's", goneHost},
    };
    for (const auto& [name, hostMenu] : kHostMenus) {
        SCOPED_TRACE(name);
        gCalls.clear();
        int mark = -7;
        EXPECT_EQ(TVEKCheckMenuHook(hostMenu, 1, &mark), 1);
        EXPECT_EQ(mark, -7);
        EXPECT_EQ(TVEKMenuItemEnabled(hostMenu, 1), 1);
    }
    int mark = -7;
    EXPECT_EQ(TVEKCheckMenuHook(liveHost, 1, &mark), 0) << "the live one answers";
    EXPECT_EQ(mark, 1);
}

// Plane numbers the host asks about that no plane has: the path is left as
// it is, whatever the owner of the other aircraft asked for.
TEST_F(BadHostHandle, PlaneHooksGivenPlanesThatAreNoneLeaveThePathAlone) {
    const std::string model = env_.sim.Root() + "Aircraft/X/x.acf";
    ASSERT_TRUE(RunAs(kB, [&] {
                    const char* models[] = {"", model.c_str(), nullptr};
                    ASSERT_EQ(TVEKAcquirePlanes(models, nullptr, nullptr), 1);
                }).ran);
    for (int plane : {INT_MIN, -1, 0, tvek_host::StandInHost::kPlaneCount, INT_MAX}) {
        SCOPED_TRACE(plane);
        char name[512] = "name untouched";
        char path[512] = "path untouched";
        TVEKUpdatePlaneNameAndPath(plane, name, path);
        EXPECT_STREQ(path, "path untouched");
        EXPECT_STREQ(name, "name untouched");
    }
}

}  // namespace
