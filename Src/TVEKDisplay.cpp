// The display: draw callbacks and the drawing hooks, key sniffers and hot
// keys, windows, the routing of mouse and keyboard input to them, and what
// the display does when a plugin is enabled, disabled or unloaded.
//
// Everything here is re-entered from plugin callbacks: a callback may add,
// remove and destroy records of any of the four lists while a walk is calling
// it. The lists defer the freeing; this file adds three rules of its own.
//  - A window destroyed during a walk is dead and is treated as gone by every
//    window operation, so the host never hears of it again and neither the
//    focus nor the capture can be left pointing at it.
//  - gFocusWindow and gDragWindow name live windows only: they are set only
//    to live windows, and every path that removes a window drops them first.
//  - An operation that calls plugin code and then touches a window record
//    holds the window list (a walk) across the call, and checks afterwards
//    whether the record died meanwhile.

#include "TVEKPrivate.h"

#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKPlugin.h>

#include <iterator>
#include <string>

namespace {

// ---- Records -------------------------------------------------------------------

struct TVEKDrawCallbackRecord : TVEKResource_t<TVEKDrawCallbackRecord> {
    TVEKDrawCallback_f callback;
    int owner;
    int phase;        // as registered, unchecked
    int wantsBefore;  // as registered: only exactly 1 or 0 ever runs
    void* refcon;
};

struct TVEKKeyCallbackRecord : TVEKResource_t<TVEKKeyCallbackRecord> {
    TVEKKeySniffer_f callback;
    int owner;
    int beforeWindows;  // non-zero: key stage 0, else stage 2
    void* refcon;
};

struct TVEKHotKeyInfoRecord : TVEKResource_t<TVEKHotKeyInfoRecord> {
    int owner;
    char virtualKey;
    int flags;
    std::string description;
    TVEKHotKey_f callback;
    void* refcon;
};

struct TVEKWindowCallbackRecord : TVEKResource_t<TVEKWindowCallbackRecord> {
    // The rectangle of a classic window; y grows upward.
    int left;
    int top;
    int right;
    int bottom;
    int visible;
    int guiBacked;
    int layer;
    int decoration;
    TVEKWindowDraw_f drawFunc;
    TVEKWindowKey_f keyFunc;
    TVEKWindowMouse_f mouseFunc;
    TVEKWindowMouse_f rightClickFunc;
    TVEKWindowCursor_f cursorFunc;
    TVEKWindowWheel_f wheelFunc;
    int owner;
    void* refcon;
};

using Window = TVEKWindowCallbackRecord;

TVEKResourceList<TVEKDrawCallbackRecord> gDrawCallbacks;
TVEKResourceList<TVEKKeyCallbackRecord> gKeyCallbacks;
TVEKResourceList<TVEKHotKeyInfoRecord> gHotKeys;
// The stacking order: the head is the front-most window.
TVEKResourceList<Window> gWindows;

// Null while the host has the keyboard focus.
Window* gFocusWindow = nullptr;
// The mouse capture: the window that took the last mouse-down, and the
// button of that down (-1 when there has been none since the last up).
Window* gDragWindow = nullptr;
int gDragWindowReceivedDownClickFromBtn = -1;

// The library's own mouse polling; a plugin's TVEKGetMouseLocation passes 1.
constexpr int kMousePollFromLibrary = 0;
constexpr int kWindowPhase = TVEK_PHASE_WINDOWS;
constexpr int kClassicLayer = 1;
constexpr int kMaxLayer = 3;
constexpr int kHotKeyDescriptionBuffer = 512;

// The host's rectangles are left, bottom, right, top.
enum HostRect { kHostLeft, kHostBottom, kHostRight, kHostTop, kHostRectValues };

TVEKWindowID HandleOf(Window* window) {
    return static_cast<TVEKWindowID>(window);
}

// The window at the handle's address, unless it is no window or has been
// destroyed during a walk still in progress.
Window* FindWindow(const void* handle) {
    if (!handle) return nullptr;
    Window* window = gWindows.Find(handle);
    return window && !window->is_dead() ? window : nullptr;
}

int TVEKWindowIsGuiBacked(const Window* window) {
    return window && window->guiBacked ? 1 : 0;
}

// ---- Drawing-hook kinds ----------------------------------------------------------

struct DrawingHookCallSpec {
    int phase;  // -1: a kind the table does not know
    int callBefore;
    int callAfter;
    int alwaysContinue;
};

// Indexed by kind. The windows phase (50) is kinds 19 and 20, and phase 55
// is kind 18: the kinds do not ascend with the phases there.
constexpr DrawingHookCallSpec kDrawingHookCallSpecs[] = {
    /* 0 */ {-1, 0, 0, 0},
    /* 1 */ {0, 1, 1, 0},
    /* 2 */ {5, 1, 0, 0},
    /* 3 */ {5, 0, 1, 1},
    /* 4 */ {10, 1, 0, 0},
    /* 5 */ {10, 0, 1, 1},
    /* 6 */ {15, 1, 0, 0},
    /* 7 */ {15, 0, 1, 1},
    /* 8 */ {20, 1, 0, 0},
    /* 9 */ {20, 0, 1, 1},
    /* 10 */ {25, 1, 0, 0},
    /* 11 */ {25, 0, 1, 1},
    /* 12 */ {30, 1, 1, 1},
    /* 13 */ {35, 1, 1, 0},
    /* 14 */ {40, 1, 0, 0},
    /* 15 */ {40, 0, 1, 1},
    /* 16 */ {45, 1, 0, 0},
    /* 17 */ {45, 0, 1, 1},
    /* 18 */ {55, 1, 1, 1},
    /* 19 */ {50, 1, 0, 0},
    /* 20 */ {50, 0, 1, 1},
    /* 21 */ {101, 1, 0, 0},
    /* 22 */ {101, 0, 1, 1},
    /* 23 */ {100, 1, 0, 0},
    /* 24 */ {100, 0, 1, 1},
    /* 25 */ {102, 1, 0, 0},
    /* 26 */ {102, 0, 1, 1},
};
static_assert(std::size(kDrawingHookCallSpecs) == 27);

void drawingHookKindToCallSpec(int kind, DrawingHookCallSpec& callSpec) {
    // Unsigned, so that negative kinds are unknown ones.
    const auto index = static_cast<unsigned>(kind);
    callSpec = index < std::size(kDrawingHookCallSpecs) ? kDrawingHookCallSpecs[index]
                                                    : kDrawingHookCallSpecs[0];
}

// In a reflection pass (exactly 1) only plugins that asked for it draw.
bool WantsThisPass(int owner, int reflection) {
    return reflection != 1 || TVEKHasFeatureInternal(owner, kFeatureWantsReflections);
}

// One side of one phase, the newest callback first. 1 when nothing ran or
// every callback that ran returned a value with its lowest bit set.
int TVEKDispatchDrawingHook(int phase, int before, int reflection) {
    int result = 1;
    for (TVEKDrawCallbackRecord* r : gDrawCallbacks.LiveRecords()) {
        if (r->phase != phase || r->wantsBefore != before || !r->callback) continue;
        if (!WantsThisPass(r->owner, reflection)) continue;
        StDispatchCallback scope(r->owner);
        if (scope.enabled) result &= r->callback(phase, before, r->refcon);
    }
    return result;
}

// ---- Windows: the pass of the drawing hook ------------------------------------------

// Back to front. The main pass (inFixedWindow null) draws the classic
// windows; the host draws each GUI-backed window itself and asks for that
// one window alone.
void DrawWindows(const void* inFixedWindow) {
    for (Window* w : gWindows.LiveRecordsBackward()) {
        if (inFixedWindow ? w != inFixedWindow : w->guiBacked != 0) continue;
        if (!w->visible) continue;
        StDispatchCallback scope(w->owner);
        if (scope.enabled && w->drawFunc) w->drawFunc(HandleOf(w), w->refcon);
    }
}

// ---- Input: mouse -------------------------------------------------------------------

// Left and bottom edges are inside, right and top edges outside.
bool mouseIsOverWindow(int x, int y, const Window* window) {
    TVEK_ASSERT(!TVEKWindowIsGuiBacked(window));
    return window->left <= x && x < window->right && window->bottom <= y && y < window->top;
}

// Does a mouse, cursor or wheel event for inFixedWindow (null: the main
// window, hit-tested here) go to iter?
bool should_deliver_mouse_hook(const Window* iter, int x, int y, const void* inFixedWindow) {
    TVEK_ASSERT(inFixedWindow != iter || TVEKWindowIsGuiBacked(iter));
    if (iter->is_dead() || !iter->visible) return false;
    if (iter == inFixedWindow) return true;
    if (inFixedWindow) return false;
    // The host routes events to its own windows.
    if (iter->guiBacked) return false;
    return mouseIsOverWindow(x, y, iter);
}

TVEKWindowMouse_f MouseCallbackFor(const Window* w, int button) {
    return button ? w->rightClickFunc : w->mouseFunc;
}

void ClearCapture() {
    gDragWindow = nullptr;
    gDragWindowReceivedDownClickFromBtn = -1;
}

// Offers a mouse-down to the windows, front-most first, until one takes it.
int DeliverMouseDown(int x, int y, int button, const void* inFixedWindow) {
    for (Window* w : gWindows.LiveRecords()) {
        if (!should_deliver_mouse_hook(w, x, y, inFixedWindow)) continue;
        StDispatchCallback scope(w->owner);
        if (!scope.enabled) continue;
        const TVEKWindowMouse_f callback = MouseCallbackFor(w, button);
        const TVEKPluginRef owner = TVEKPluginRef::Of(w->owner);
        if (!callback || !callback(HandleOf(w), x, y, TVEK_MOUSE_DOWN, w->refcon)) continue;
        // A window that destroyed itself while taking the click captures
        // nothing, nor does one whose plugin its callback disabled.
        const bool captures = !w->is_dead() && owner.Enabled();
        gDragWindow = captures ? w : nullptr;
        gDragWindowReceivedDownClickFromBtn = captures ? button : -1;
        return 0;
    }
    return 1;
}

// A drag or an up goes to the capture window only.
int DeliverToCapture(int x, int y, int status, int button, const void* inFixedWindow) {
    int result = 1;
    Window* w = gDragWindow;
    if (w && (w == inFixedWindow || (!inFixedWindow && !w->guiBacked))) {
        StDispatchCallback scope(w->owner);
        const TVEKWindowMouse_f callback = MouseCallbackFor(w, button);
        if (scope.enabled && callback) {
            // The callback may destroy w: nothing reads it afterwards.
            callback(HandleOf(w), x, y, status, w->refcon);
            result = 0;
        }
    }
    if (status == TVEK_MOUSE_UP) ClearCapture();
    return result;
}

// Where the mouse is now, in the coordinates of the capture window's kind.
void PollMouse(int& x, int& y) {
    x = 0;
    y = 0;
    if (gDragWindow && gDragWindow->guiBacked)
        gHooks->getMouseLocationGlobal(&x, &y, kMousePollFromLibrary);
    else
        gHooks->getMouseLocation(&x, &y, kMousePollFromLibrary);
}

// The host sends no drags: each windows pass sends one to the capture
// window, at the mouse position of the moment.
void DeliverFrameDrag(void* inFixedWindow) {
    if (!inFixedWindow && !gDragWindow) return;
    int x, y;
    PollMouse(x, y);
    TVEKDisplayMouseClickHook(x, y, TVEK_MOUSE_DRAG, gDragWindowReceivedDownClickFromBtn,
                              inFixedWindow);
}

// ---- Windows: removal ---------------------------------------------------------------

// Drops the capture and the focus from a window about to be removed, without
// calling it. For the focus this is a last guard: the callers move it with
// TVEKTakeKeyboardFocus first, but a losing-focus callback may have given it
// straight back.
void ForgetWindow(Window* w) {
    if (gFocusWindow == w) {
        gFocusWindow = nullptr;
        gHooks->takeKeyboardFocus(0, 0);
    }
    if (gDragWindow == w) gDragWindow = nullptr;
}

// The capture, the host's side and the record, once the focus has moved away.
void DestroyWindowRecord(Window* w) {
    ForgetWindow(w);
    if (w->guiBacked) gHooks->destroyWindow(HandleOf(w));
    gWindows.Remove(w);
}

// ---- Hot keys -----------------------------------------------------------------------

// Hot keys are removed through the list's core removal, with iterating set
// by the caller: true inside a walk of gHotKeys.
void KillHotKey(TVEKHotKeyInfoRecord* hotKey, bool iterating) {
    gHotKeys.Validate();
    TVEKResource_t<TVEKHotKeyInfoRecord>::TVEKKillResource(gHotKeys.head, gHotKeys.dead_list,
                                                           hotKey, iterating);
    if (iterating) gHotKeys.has_dead = true;
    gHotKeys.Validate();
}

// A hot key removed during a walk is still found until the walk ends, as it
// is still listed and counted; it stays readable till then.
TVEKHotKeyInfoRecord* FindHotKey(const void* handle) {
    return handle ? gHotKeys.Find(handle) : nullptr;
}

// ---- Input: keys --------------------------------------------------------------------

// The sniffers of one side; 0 when one of them ate the key.
int SniffKey(char key, int flags, char virtualKey, bool beforeWindows) {
    for (TVEKKeyCallbackRecord* r : gKeyCallbacks.LiveRecords()) {
        if ((r->beforeWindows != 0) != beforeWindows || !r->callback) continue;
        StDispatchCallback scope(r->owner);
        if (scope.enabled && r->callback(key, flags, virtualKey, r->refcon) == 0) return 0;
    }
    return 1;
}

// The first matching hot key of an enabled plugin fires and eats the key.
int FireHotKey(int flags, char virtualKey) {
    for (TVEKHotKeyInfoRecord* r : gHotKeys.LiveRecords()) {
        if (static_cast<unsigned char>(r->virtualKey) != static_cast<unsigned char>(virtualKey) ||
            r->flags != flags)
            continue;
        StDispatchCallback scope(r->owner);
        if (!scope.enabled) continue;
        if (r->callback) r->callback(r->refcon);
        return 0;
    }
    return 1;
}

// Stage 1: the focused window, when the event is for it.
int DeliverKeyToFocus(char key, int flags, char virtualKey, const void* inFixedWindow) {
    Window* w = gFocusWindow;
    if (!w || (inFixedWindow && inFixedWindow != w)) return 1;
    StDispatchCallback scope(w->owner);
    if (!scope.enabled) return 1;
    if (w->keyFunc) w->keyFunc(HandleOf(w), key, flags, virtualKey, w->refcon, 0);
    return 0;
}

enum KeyStage { kKeyBeforeWindows = 0, kKeyFocusedWindow = 1, kKeyAfterWindows = 2 };

// ---- Visibility as the host sees it -------------------------------------------------

int HostVisibility(Window* theWindow) {
    const int out = gHooks->getWindowIsVisible(HandleOf(theWindow));
    TVEK_ASSERT(out == theWindow->visible);
    return out;
}

}  // namespace

// ==== Draw callbacks =================================================================

TVEK_API int TVEKRegisterDrawCallback(TVEKDrawCallback_f callback, TVEKDrawingPhase phase,
                                      int wantsBefore, void* refcon) {
    // A record removed during the walk in progress still counts until the
    // walk ends, so a callback cannot be removed and made anew in one pass.
    for (TVEKDrawCallbackRecord* r : gDrawCallbacks.AllRecords())
        if (r->callback == callback && r->phase == phase && r->wantsBefore == wantsBefore &&
            r->refcon == refcon)
            return 0;
    auto* record = new TVEKDrawCallbackRecord{};
    record->callback = callback;
    record->owner = gDispatchedPlugin;
    record->phase = phase;
    record->wantsBefore = wantsBefore;
    record->refcon = refcon;
    gDrawCallbacks.Add(record);
    return 1;
}

TVEK_API int TVEKUnregisterDrawCallback(TVEKDrawCallback_f callback, TVEKDrawingPhase phase,
                                        int wantsBefore, void* refcon) {
    // Live records only: a callback already removed is not reported removed again.
    for (TVEKDrawCallbackRecord* r : gDrawCallbacks.LiveRecords())
        if (r->callback == callback && r->phase == phase && r->wantsBefore == wantsBefore &&
            r->refcon == refcon) {
            gDrawCallbacks.Remove(r);
            return 1;
        }
    return 0;
}

// ==== Drawing hooks ==================================================================

int TVEKDisplayNeedsDrawingHook(int kind, int reflection) {
    DrawingHookCallSpec callSpec;
    drawingHookKindToCallSpec(kind, callSpec);
    if (callSpec.phase == -1) return 0;
    for (TVEKDrawCallbackRecord* r : gDrawCallbacks.LiveRecords()) {
        if (r->phase != callSpec.phase || !r->callback) continue;
        if (r->wantsBefore != callSpec.callBefore && !(r->wantsBefore == 0 && callSpec.callAfter)) continue;
        if (!WantsThisPass(r->owner, reflection)) continue;
        if (TVEKIsPluginEnabled(r->owner)) return 1;
    }
    if (callSpec.phase == kWindowPhase && callSpec.callAfter)
        for (Window* w : gWindows.LiveRecordsBackward())
            if (w->visible && TVEKIsPluginEnabled(w->owner)) return 1;
    return 0;
}

int TVEKDisplayDoDrawingHook(int kind, int reflection, void* window) {
    DrawingHookCallSpec callSpec;
    drawingHookKindToCallSpec(kind, callSpec);
    if (callSpec.phase == -1) return 1;
    int result = 1;
    if (callSpec.callBefore) result = TVEKDispatchDrawingHook(callSpec.phase, 1, reflection);
    if (callSpec.phase == kWindowPhase && callSpec.callAfter) {
        DeliverFrameDrag(window);
        DrawWindows(window);
    }
    if (callSpec.callAfter) TVEKDispatchDrawingHook(callSpec.phase, 0, reflection);
    return callSpec.alwaysContinue ? 1 : result;
}

// ==== Key sniffers ===================================================================

TVEK_API int TVEKRegisterKeySniffer(TVEKKeySniffer_f callback, int beforeWindows, void* refcon) {
    for (TVEKKeyCallbackRecord* r : gKeyCallbacks.AllRecords())
        if (r->callback == callback && r->beforeWindows == beforeWindows && r->refcon == refcon)
            return 0;
    auto* record = new TVEKKeyCallbackRecord{};
    record->callback = callback;
    record->owner = gDispatchedPlugin;
    record->beforeWindows = beforeWindows;
    record->refcon = refcon;
    gKeyCallbacks.Add(record);
    return 1;
}

TVEK_API int TVEKUnregisterKeySniffer(TVEKKeySniffer_f callback, int beforeWindows, void* refcon) {
    for (TVEKKeyCallbackRecord* r : gKeyCallbacks.LiveRecords())
        if (r->callback == callback && r->beforeWindows == beforeWindows && r->refcon == refcon) {
            gKeyCallbacks.Remove(r);
            return 1;
        }
    return 0;
}

// ==== Hot keys =======================================================================

TVEK_API TVEKHotKeyID TVEKRegisterHotKey(char virtualKey, TVEKKeyFlags flags,
                                         const char* description, TVEKHotKey_f callback,
                                         void* refcon) {
    auto* record = new TVEKHotKeyInfoRecord{};
    record->owner = gDispatchedPlugin;
    record->virtualKey = virtualKey;
    record->flags = flags;
    if (description) record->description = description;
    record->callback = callback;
    record->refcon = refcon;
    gHotKeys.Add(record);
    return record;
}

TVEK_API void TVEKUnregisterHotKey(TVEKHotKeyID hotKey) {
    if (TVEKHotKeyInfoRecord* r = FindHotKey(hotKey)) KillHotKey(r, gHotKeys.in_iterate != 0);
}

TVEK_API int TVEKCountHotKeys(void) {
    int count = 0;
    for ([[maybe_unused]] TVEKHotKeyInfoRecord* r : gHotKeys.AllRecords()) ++count;
    return count;
}

TVEK_API TVEKHotKeyID TVEKGetNthHotKey(int index) {
    if (index < 0) return nullptr;
    for (TVEKHotKeyInfoRecord* r : gHotKeys.AllRecords())
        if (index-- == 0) return r;
    return nullptr;
}

TVEK_API void TVEKGetHotKeyInfo(TVEKHotKeyID hotKey, char* outVirtualKey, TVEKKeyFlags* outFlags,
                                char* outDescription, TVEKPluginID* outPlugin) {
    TVEKHotKeyInfoRecord* r = FindHotKey(hotKey);
    if (!r) return;
    if (outVirtualKey) *outVirtualKey = r->virtualKey;
    if (outFlags) *outFlags = r->flags;
    if (outDescription)
        strcpytrunc(outDescription, r->description.c_str(), kHotKeyDescriptionBuffer);
    if (outPlugin) *outPlugin = r->owner;
}

TVEK_API void TVEKSetHotKeyCombination(TVEKHotKeyID hotKey, char virtualKey, TVEKKeyFlags flags) {
    if (TVEKHotKeyInfoRecord* r = FindHotKey(hotKey)) {
        r->virtualKey = virtualKey;
        r->flags = flags;
    }
}

// ==== Windows: creation and destruction ==============================================

TVEK_API TVEKWindowID TVEKCreateWindow(int left, int top, int right, int bottom, int visible,
                                       TVEKWindowDraw_f drawFunc, TVEKWindowKey_f keyFunc,
                                       TVEKWindowMouse_f mouseFunc, void* refcon) {
    auto* w = new Window{};
    w->left = left;
    w->top = top;
    w->right = right;
    w->bottom = bottom;
    w->visible = visible;
    w->guiBacked = 0;
    w->layer = kClassicLayer;
    w->decoration = 0;
    w->drawFunc = drawFunc;
    w->keyFunc = keyFunc;
    w->mouseFunc = mouseFunc;
    w->owner = gDispatchedPlugin;
    w->refcon = refcon;
    gWindows.Add(w);
    return HandleOf(w);
}

TVEK_API TVEKWindowID TVEKCreateWindowEx(const TVEKWindowParams* params) {
    if (!params || (params->structSize != TVEK_WINDOW_PARAMS_CLASSIC &&
                    params->structSize != TVEK_WINDOW_PARAMS_GUI))
        return nullptr;
    auto* w = new Window{};
    w->visible = params->visible;
    w->drawFunc = params->drawFunc;
    w->mouseFunc = params->mouseFunc;
    w->keyFunc = params->keyFunc;
    w->cursorFunc = params->cursorFunc;
    w->wheelFunc = params->wheelFunc;
    w->refcon = params->refcon;
    w->owner = gDispatchedPlugin;
    if (params->structSize == TVEK_WINDOW_PARAMS_CLASSIC) {
        // The short record ends before decoration: nothing behind it is read.
        w->left = params->left;
        w->top = params->top;
        w->right = params->right;
        w->bottom = params->bottom;
        w->guiBacked = 0;
        w->layer = kClassicLayer;
    } else {
        w->guiBacked = 1;
        w->rightClickFunc = params->rightClickFunc;
        w->decoration = params->decoration;
        w->layer = params->layer >= 0 && params->layer <= kMaxLayer ? params->layer : kClassicLayer;
        gHooks->createWindow(HandleOf(w), w->decoration, w->layer, w->visible);
        const int lbrt[kHostRectValues] = {params->left, params->bottom, params->right,
                                           params->top};
        gHooks->setWindowGeometry(HandleOf(w), lbrt);
    }
    gWindows.Add(w);
    return HandleOf(w);
}

TVEK_API void TVEKDestroyWindow(TVEKWindowID window) {
    Window* w = FindWindow(window);
    if (!w) return;
    // The losing-focus callback may destroy w itself: held, it stays readable.
    const auto hold = gWindows.AllRecords();
    if (w == gFocusWindow) TVEKTakeKeyboardFocus(nullptr);
    if (w->is_dead()) return;
    DestroyWindowRecord(w);
}

// ==== Windows: keyboard focus ========================================================

TVEK_API void TVEKTakeKeyboardFocus(TVEKWindowID window) {
    Window* target = FindWindow(window);
    if (target == gFocusWindow) return;
    if (target && !TVEKIsPluginEnabled(target->owner)) return;
    const int toClassic = target && !target->guiBacked ? 1 : 0;
    const int toGui = target && target->guiBacked ? 1 : 0;
    // The focus moves before the losing window hears of it, so that whatever
    // its callback does (destroy itself, hide, take the focus again) meets
    // the new state instead of starting the same hand-over once more.
    Window* losing = gFocusWindow;
    gFocusWindow = target;
    if (losing) {
        StDispatchCallback scope(losing->owner);
        if (scope.enabled && losing->keyFunc) losing->keyFunc(window, 0, 0, 0, losing->refcon, 1);
    }
    // The callback moved the focus on: that move has told the host.
    if (gFocusWindow != target) return;
    gHooks->takeKeyboardFocus(toClassic, toGui);
}

TVEK_API int TVEKHasKeyboardFocus(TVEKWindowID window) {
    return FindWindow(window) == gFocusWindow ? 1 : 0;
}

// ==== Windows: geometry ==============================================================

TVEK_API void TVEKGetWindowGeometry(TVEKWindowID window, int* outLeft, int* outTop, int* outRight,
                                    int* outBottom) {
    Window* w = FindWindow(window);
    if (!w) return;
    int lbrt[kHostRectValues] = {w->left, w->bottom, w->right, w->top};
    if (w->guiBacked) {
        for (int& value : lbrt) value = 0;
        gHooks->getWindowGeometry(window, lbrt);
    }
    if (outLeft) *outLeft = lbrt[kHostLeft];
    if (outTop) *outTop = lbrt[kHostTop];
    if (outRight) *outRight = lbrt[kHostRight];
    if (outBottom) *outBottom = lbrt[kHostBottom];
}

TVEK_API void TVEKSetWindowGeometry(TVEKWindowID window, int left, int top, int right, int bottom) {
    Window* w = FindWindow(window);
    if (!w) return;
    if (w->guiBacked) {
        const int lbrt[kHostRectValues] = {left, bottom, right, top};
        gHooks->setWindowGeometry(window, lbrt);
        return;
    }
    w->left = left;
    w->top = top;
    w->right = right;
    w->bottom = bottom;
}

// Classic windows are the library's alone: the host never hears of them,
// so they are never popped out or in VR.
TVEK_API int TVEKWindowIsPoppedOut(TVEKWindowID window) {
    Window* w = FindWindow(window);
    return w && w->guiBacked ? gHooks->windowIsPoppedOut(window) : 0;
}

TVEK_API int TVEKWindowIsInVR(TVEKWindowID window) {
    Window* w = FindWindow(window);
    return w && w->guiBacked ? gHooks->windowIsInVR(window) : 0;
}

TVEK_API void TVEKGetWindowGeometryOS(TVEKWindowID window, int* outLeft, int* outTop, int* outRight,
                                      int* outBottom) {
    if (!TVEKWindowIsPoppedOut(window)) return;
    int lbrt[kHostRectValues] = {0, 0, 0, 0};
    gHooks->getWindowGeometryOS(window, lbrt);
    if (outLeft) *outLeft = lbrt[kHostLeft];
    if (outTop) *outTop = lbrt[kHostTop];
    if (outRight) *outRight = lbrt[kHostRight];
    if (outBottom) *outBottom = lbrt[kHostBottom];
}

TVEK_API void TVEKSetWindowGeometryOS(TVEKWindowID window, int left, int top, int right,
                                      int bottom) {
    if (!TVEKWindowIsPoppedOut(window)) return;
    const int lbrt[kHostRectValues] = {left, bottom, right, top};
    gHooks->setWindowGeometryOS(window, lbrt);
}

TVEK_API void TVEKGetWindowGeometryVR(TVEKWindowID window, int* outWidth, int* outHeight) {
    if (!TVEKWindowIsInVR(window)) return;
    int width = 0, height = 0;
    gHooks->getWindowGeometryVR(window, &width, &height);
    if (outWidth) *outWidth = width;
    if (outHeight) *outHeight = height;
}

TVEK_API void TVEKSetWindowGeometryVR(TVEKWindowID window, int width, int height) {
    if (TVEKWindowIsInVR(window)) gHooks->setWindowGeometryVR(window, width, height);
}

// ==== Windows: visibility, refcon, stacking ==========================================

TVEK_API int TVEKGetWindowIsVisible(TVEKWindowID window) {
    Window* w = FindWindow(window);
    if (!w) return 0;
    return w->guiBacked ? HostVisibility(w) : w->visible;
}

TVEK_API void TVEKSetWindowIsVisible(TVEKWindowID window, int visible) {
    Window* w = FindWindow(window);
    if (!w) return;
    // The losing-focus callback may destroy w: held, it stays readable.
    const auto hold = gWindows.AllRecords();
    if (w == gFocusWindow && w->visible && !visible) {
        TVEKTakeKeyboardFocus(nullptr);
        if (w->is_dead()) return;
    }
    w->visible = visible;
    if (!w->guiBacked) return;
    if (visible)
        gHooks->showWindow(window);
    else
        gHooks->hideWindow(window);
}

TVEK_API void* TVEKGetWindowRefCon(TVEKWindowID window) {
    Window* w = FindWindow(window);
    return w ? w->refcon : nullptr;
}

TVEK_API void TVEKSetWindowRefCon(TVEKWindowID window, void* refcon) {
    if (Window* w = FindWindow(window)) w->refcon = refcon;
}

TVEK_API void TVEKBringWindowToFront(TVEKWindowID window) {
    Window* theWindow = FindWindow(window);
    if (!theWindow) return;
    TVEK_ASSERT(theWindow->visible);
    if (theWindow->guiBacked) gHooks->bringWindowToFront(window);
    // Relinked at once, also during a walk: a forward walk standing on it goes
    // on with the former head.
    TVEKResource_t<Window>::Unlink(gWindows.head, theWindow);
    gWindows.Add(theWindow);
}

TVEK_API int TVEKIsWindowInFront(TVEKWindowID window) {
    Window* w = FindWindow(window);
    if (!w) return 0;
    if (w->guiBacked) return gHooks->isWindowInFront(window) ? 1 : 0;
    for (Window* front : gWindows.LiveRecords())
        if (front->visible) return front == w ? 1 : 0;
    return 0;
}

// ==== Input ==========================================================================

int TVEKDisplayMouseClickHook(int x, int y, int status, int button, void* window) {
    if (status == TVEK_MOUSE_DOWN) return DeliverMouseDown(x, y, button, window);
    return DeliverToCapture(x, y, status, button, window);
}

int TVEKDisplayCursorHook(int x, int y, void* window) {
    for (Window* w : gWindows.LiveRecords()) {
        if (!should_deliver_mouse_hook(w, x, y, window)) continue;
        StDispatchCallback scope(w->owner);
        if (!scope.enabled || !w->cursorFunc) continue;
        if (const int cursor = w->cursorFunc(HandleOf(w), x, y, w->refcon)) return cursor;
    }
    return TVEK_CURSOR_DEFAULT;
}

int TVEKDisplayScrollWheelHook(int x, int y, int wheel, int clicks, void* window) {
    for (Window* w : gWindows.LiveRecords()) {
        if (!should_deliver_mouse_hook(w, x, y, window)) continue;
        StDispatchCallback scope(w->owner);
        if (!scope.enabled || !w->wheelFunc) continue;
        if (w->wheelFunc(HandleOf(w), x, y, wheel, clicks, w->refcon)) return 0;
    }
    return 1;
}

int TVEKDisplayKeyPressHook(char key, int flags, char virtualKey, int stage, void* window) {
    if (key == 0 && flags == 0 && virtualKey == 0) return 1;
    switch (stage) {
        case kKeyBeforeWindows:
            if (SniffKey(key, flags, virtualKey, true) == 0) return 0;
            return FireHotKey(flags, virtualKey);
        case kKeyFocusedWindow:
            return DeliverKeyToFocus(key, flags, virtualKey, window);
        case kKeyAfterWindows:
            return SniffKey(key, flags, virtualKey, false);
        default:
            return 1;
    }
}

// ==== Lifecycle hooks ================================================================

void TVEKDisplayEnableHook(int plugin) {
    for (Window* w : gWindows.LiveRecordsBackward())
        if (w->owner == plugin && w->guiBacked && w->visible) gHooks->showWindow(HandleOf(w));
}

void TVEKDisplaySyncGuiWindowStateWithPluginHook(int plugin, int enabled) {
    for (Window* w : gWindows.LiveRecords()) {
        if (w->owner != plugin || !w->guiBacked) continue;
        const int shown = HostVisibility(w);
        if (enabled && w->visible) {
            if (!shown) gHooks->showWindow(HandleOf(w));
        } else if (shown) {
            gHooks->hideWindow(HandleOf(w));
        }
    }
}

void TVEKDisplayDisablePrePluginDisableHook(int plugin) {
    // Both while the plugin is still enabled, so that it hears of the loss.
    if (gFocusWindow && gFocusWindow->owner == plugin) TVEKTakeKeyboardFocus(nullptr);
    if (gDragWindow && gDragWindow->owner == plugin) {
        int x, y;
        PollMouse(x, y);
        TVEKDisplayMouseClickHook(x, y, TVEK_MOUSE_UP, gDragWindowReceivedDownClickFromBtn,
                                  nullptr);
    }
}

void TVEKDisplayDisablePostPluginDisableHook(int plugin) {
    // The mouse-up and the losing-focus callback of the pre-disable hook ran
    // while the plugin was still enabled and may have taken the focus back.
    // It is disabled now, so it hears nothing of this.
    if (gFocusWindow && gFocusWindow->owner == plugin) TVEKTakeKeyboardFocus(nullptr);
    if (gDragWindow && gDragWindow->owner == plugin) ClearCapture();
    // The visible flags stay, so that enabling shows the same windows again.
    for (Window* w : gWindows.LiveRecordsBackward())
        if (w->owner == plugin && w->guiBacked) gHooks->hideWindow(HandleOf(w));
}

void TVEKDisplayCleanupHook(int plugin) {
    for (TVEKDrawCallbackRecord* r : gDrawCallbacks.LiveRecords())
        if (r->owner == plugin) gDrawCallbacks.Remove(r);
    for (TVEKKeyCallbackRecord* r : gKeyCallbacks.LiveRecords())
        if (r->owner == plugin) gKeyCallbacks.Remove(r);
    for (Window* w : gWindows.LiveRecords()) {
        if (w->owner != plugin) continue;
        // The plugin is no longer enabled: no callback of it runs here.
        if (w == gFocusWindow) TVEKTakeKeyboardFocus(nullptr);
        DestroyWindowRecord(w);
    }
    for (TVEKHotKeyInfoRecord* r : gHotKeys.LiveRecords())
        if (r->owner == plugin) KillHotKey(r, true);
}
