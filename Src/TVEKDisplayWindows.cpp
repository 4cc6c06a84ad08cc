// Windows: classic and GUI-backed windows, the keyboard focus and the mouse
// capture, geometry and stacking, the routing of mouse input to the windows,
// and what the display does when a plugin is enabled, disabled or unloaded.
//
// Everything here is re-entered from plugin callbacks: a callback may create
// and destroy windows while a walk of them is calling it. The list defers the
// freeing; this file adds three rules of its own.
//  - A window destroyed during a walk is dead and is treated as gone by every
//    window operation, so the host never hears of it again and neither the
//    focus nor the capture can be left pointing at it.
//  - gFocusWindow and gDragWindow name live windows only: they are set only
//    to live windows, and every path that removes a window drops them first.
//  - An operation that calls plugin code and then touches a window record
//    pins the window list across the call, and checks afterwards whether the
//    record died meanwhile.

#include "TVEKDiagnosticsHooks.h"
#include "TVEKDisplayInternal.h"
#include "TVEKFamilyHooks.h"
#include "TVEKHostTable.h"
#include "TVEKLog.h"
#include "TVEKPluginTable.h"
#include "TVEKResourceList.h"

#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKPlugin.h>

// Input for the windows, front-most first. status: 1 down, 2 drag, 3 up.
// 0: a window took the event.
int TVEKDisplayMouseClickHook(int x, int y, int status, int button, void* window);

namespace {

// ---- Records -------------------------------------------------------------------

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
    void* refcon;
};

using Window = TVEKWindowCallbackRecord;

// The stacking order: the head is the front-most window.
TVEKResourceList<Window, TVEKHandleKind::kWindow> gWindows;

// Null while the host has the keyboard focus.
Window* gFocusWindow = nullptr;
// The mouse capture: the window that took the last mouse-down, and the
// button of that down (-1 when there has been none since the last up).
Window* gDragWindow = nullptr;
int gDragWindowReceivedDownClickFromBtn = -1;

constexpr int kClassicLayer = 1;
constexpr int kMaxLayer = 3;

// The host's rectangles are left, bottom, right, top.
enum HostRect { kHostLeft, kHostBottom, kHostRight, kHostTop, kHostRectValues };

TVEKWindowID HandleOf(const Window* window) { return window->handle(); }

// The window of a handle, unless it is no window or has been destroyed
// during a walk still in progress.
Window* FindWindow(const void* handle) { return gWindows.FindLive(handle); }

// The host names a GUI-backed window by its handle; null means the classic
// windows.
bool IsTheWindow(const Window* window, const void* hostWindow) {
    return hostWindow && HandleOf(window) == hostWindow;
}

int TVEKWindowIsGuiBacked(const void* handle) {
    const Window* window = gWindows.Find(handle);
    return window && window->guiBacked ? 1 : 0;
}

// ---- Windows: the pass of the drawing hook ------------------------------------------

// Back to front. The main pass (inFixedWindow null) draws the classic
// windows; the host draws each GUI-backed window itself and asks for that
// one window alone.
void DrawWindows(const void* inFixedWindow) {
    for (Window* w : gWindows.LiveRecordsBackward()) {
        if (inFixedWindow ? !IsTheWindow(w, inFixedWindow) : w->guiBacked != 0) continue;
        if (!w->visible || !w->drawFunc) continue;
        TVEKDispatch(w->owner, TVEK_CALL_WINDOW, [w] { w->drawFunc(HandleOf(w), w->refcon); });
    }
}

// ---- Input: mouse -------------------------------------------------------------------

// Left and bottom edges are inside, right and top edges outside.
bool mouseIsOverWindow(int x, int y, const Window* w) {
    const void* window = HandleOf(w);
    TVEK_ASSERT(!TVEKWindowIsGuiBacked(window));
    return w->left <= x && x < w->right && w->bottom <= y && y < w->top;
}

// Does a mouse, cursor or wheel event for inFixedWindow (null: the main
// window, hit-tested here) go to the window?
bool should_deliver_mouse_hook(const Window* w, int x, int y, const void* inFixedWindow) {
    const void* iter = HandleOf(w);
    TVEK_ASSERT(inFixedWindow != iter || TVEKWindowIsGuiBacked(iter));
    if (w->is_dead() || !w->visible) return false;
    if (iter == inFixedWindow) return true;
    if (inFixedWindow) return false;
    // The host routes events to its own windows.
    if (w->guiBacked) return false;
    return mouseIsOverWindow(x, y, w);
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
        const TVEKWindowMouse_f callback = MouseCallbackFor(w, button);
        if (!callback) continue;
        const TVEKPluginRef owner = TVEKPluginRef::Of(w->owner);
        int taken = 0;
        TVEKDispatch(w->owner, TVEK_CALL_WINDOW, [&] { taken = callback(HandleOf(w), x, y, TVEK_MOUSE_DOWN, w->refcon); });
        if (!taken) continue;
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
    if (w && (IsTheWindow(w, inFixedWindow) || (!inFixedWindow && !w->guiBacked))) {
        // The callback may destroy w: nothing reads it afterwards.
        if (const TVEKWindowMouse_f callback = MouseCallbackFor(w, button))
            if (TVEKDispatch(w->owner, TVEK_CALL_WINDOW, [&] { callback(HandleOf(w), x, y, status, w->refcon); }))
                result = 0;
    }
    if (status == TVEK_MOUSE_UP) ClearCapture();
    return result;
}

// Where the mouse is now, in the coordinates of the capture window's kind.
void PollMouse(int& x, int& y) {
    x = 0;
    y = 0;
    if (gDragWindow && gDragWindow->guiBacked)
        gHooks->getMouseLocationGlobal(&x, &y, kMouseAskedByLibrary);
    else
        gHooks->getMouseLocation(&x, &y, kMouseAskedByLibrary);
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

// ---- Visibility as the host sees it -------------------------------------------------

int HostVisibility(const Window* theWindow) {
    const int out = gHooks->getWindowIsVisible(HandleOf(theWindow));
    TVEK_ASSERT(out == theWindow->visible);
    return out;
}

}  // namespace

// ==== Windows: creation and destruction ==============================================

TVEK_API TVEKWindowID TVEKCreateWindow(int left, int top, int right, int bottom, int visible,
                                       TVEKWindowDraw_f drawFunc, TVEKWindowKey_f keyFunc,
                                       TVEKWindowMouse_f mouseFunc, void* refcon) {
    TVEK_MAIN_THREAD_ONLY(nullptr);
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
    return gWindows.Add(w);
}

TVEK_API TVEKWindowID TVEKCreateWindowEx(const TVEKWindowParams* params) {
    TVEK_MAIN_THREAD_ONLY(nullptr);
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
    // Listed first: the host is told the window's handle.
    void* const handle = gWindows.Add(w);
    if (!handle) return nullptr;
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
        gHooks->createWindow(handle, w->decoration, w->layer, w->visible);
        const int lbrt[kHostRectValues] = {params->left, params->bottom, params->right,
                                           params->top};
        gHooks->setWindowGeometry(handle, lbrt);
    }
    return handle;
}

TVEK_API void TVEKDestroyWindow(TVEKWindowID window) {
    TVEK_MAIN_THREAD_ONLY();
    Window* w = FindWindow(window);
    if (!w) return;
    // The losing-focus callback may destroy w itself: pinned, it stays readable.
    const auto pin = gWindows.PinRecords();
    if (w == gFocusWindow) TVEKTakeKeyboardFocus(nullptr);
    if (w->is_dead()) return;
    DestroyWindowRecord(w);
}

// ==== Windows: keyboard focus ========================================================

TVEK_API void TVEKTakeKeyboardFocus(TVEKWindowID window) {
    TVEK_MAIN_THREAD_ONLY();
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
    if (losing && losing->keyFunc)
        TVEKDispatch(losing->owner, TVEK_CALL_WINDOW,
                     [&] { losing->keyFunc(window, 0, 0, 0, losing->refcon, 1); });
    // The callback moved the focus on: that move has told the host.
    if (gFocusWindow != target) return;
    gHooks->takeKeyboardFocus(toClassic, toGui);
}

TVEK_API int TVEKHasKeyboardFocus(TVEKWindowID window) {
    TVEK_MAIN_THREAD_ONLY(0);
    return FindWindow(window) == gFocusWindow ? 1 : 0;
}

// ==== Windows: geometry ==============================================================

TVEK_API void TVEKGetWindowGeometry(TVEKWindowID window, int* outLeft, int* outTop, int* outRight,
                                    int* outBottom) {
    TVEK_MAIN_THREAD_ONLY();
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
    TVEK_MAIN_THREAD_ONLY();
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
    TVEK_MAIN_THREAD_ONLY(0);
    Window* w = FindWindow(window);
    return w && w->guiBacked ? gHooks->windowIsPoppedOut(window) : 0;
}

TVEK_API int TVEKWindowIsInVR(TVEKWindowID window) {
    TVEK_MAIN_THREAD_ONLY(0);
    Window* w = FindWindow(window);
    return w && w->guiBacked ? gHooks->windowIsInVR(window) : 0;
}

TVEK_API void TVEKGetWindowGeometryOS(TVEKWindowID window, int* outLeft, int* outTop, int* outRight,
                                      int* outBottom) {
    TVEK_MAIN_THREAD_ONLY();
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
    TVEK_MAIN_THREAD_ONLY();
    if (!TVEKWindowIsPoppedOut(window)) return;
    const int lbrt[kHostRectValues] = {left, bottom, right, top};
    gHooks->setWindowGeometryOS(window, lbrt);
}

TVEK_API void TVEKGetWindowGeometryVR(TVEKWindowID window, int* outWidth, int* outHeight) {
    TVEK_MAIN_THREAD_ONLY();
    if (!TVEKWindowIsInVR(window)) return;
    int width = 0, height = 0;
    gHooks->getWindowGeometryVR(window, &width, &height);
    if (outWidth) *outWidth = width;
    if (outHeight) *outHeight = height;
}

TVEK_API void TVEKSetWindowGeometryVR(TVEKWindowID window, int width, int height) {
    TVEK_MAIN_THREAD_ONLY();
    if (TVEKWindowIsInVR(window)) gHooks->setWindowGeometryVR(window, width, height);
}

// ==== Windows: visibility, refcon, stacking ==========================================

TVEK_API int TVEKGetWindowIsVisible(TVEKWindowID window) {
    TVEK_MAIN_THREAD_ONLY(0);
    Window* w = FindWindow(window);
    if (!w) return 0;
    return w->guiBacked ? HostVisibility(w) : w->visible;
}

TVEK_API void TVEKSetWindowIsVisible(TVEKWindowID window, int visible) {
    TVEK_MAIN_THREAD_ONLY();
    Window* w = FindWindow(window);
    if (!w) return;
    // The losing-focus callback may destroy w: pinned, it stays readable.
    const auto pin = gWindows.PinRecords();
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
    TVEK_MAIN_THREAD_ONLY(nullptr);
    Window* w = FindWindow(window);
    return w ? w->refcon : nullptr;
}

TVEK_API void TVEKSetWindowRefCon(TVEKWindowID window, void* refcon) {
    TVEK_MAIN_THREAD_ONLY();
    if (Window* w = FindWindow(window)) w->refcon = refcon;
}

TVEK_API void TVEKBringWindowToFront(TVEKWindowID window) {
    TVEK_MAIN_THREAD_ONLY();
    Window* theWindow = FindWindow(window);
    if (!theWindow) return;
    TVEK_ASSERT(theWindow->visible);
    if (theWindow->guiBacked) gHooks->bringWindowToFront(window);
    // Relinked at once, also during a walk: a forward walk standing on it goes
    // on with the former head.
    gWindows.MoveToFront(theWindow);
}

TVEK_API int TVEKIsWindowInFront(TVEKWindowID window) {
    TVEK_MAIN_THREAD_ONLY(0);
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

// The one hook that changes an argument: the windows see a mouse status.
TVEK_API int TVEKMouseClickHook(int x, int y, int isDown, int button, void* window) {
    TVEK_MAIN_THREAD_ONLY(1);
    return TVEKDisplayMouseClickHook(x, y, isDown ? TVEK_MOUSE_DOWN : TVEK_MOUSE_UP, button,
                                     window);
}

TVEK_API int TVEKCursorHook(int x, int y, void* window) {
    TVEK_MAIN_THREAD_ONLY(TVEK_CURSOR_DEFAULT);
    for (Window* w : gWindows.LiveRecords()) {
        if (!should_deliver_mouse_hook(w, x, y, window) || !w->cursorFunc) continue;
        int cursor = TVEK_CURSOR_DEFAULT;
        TVEKDispatch(w->owner, TVEK_CALL_WINDOW, [&] { cursor = w->cursorFunc(HandleOf(w), x, y, w->refcon); });
        if (cursor) return cursor;
    }
    return TVEK_CURSOR_DEFAULT;
}

TVEK_API int TVEKScrollWheelHook(int x, int y, int wheel, int clicks, void* window) {
    TVEK_MAIN_THREAD_ONLY(1);
    for (Window* w : gWindows.LiveRecords()) {
        if (!should_deliver_mouse_hook(w, x, y, window) || !w->wheelFunc) continue;
        int taken = 0;
        TVEKDispatch(w->owner, TVEK_CALL_WINDOW,
                     [&] { taken = w->wheelFunc(HandleOf(w), x, y, wheel, clicks, w->refcon); });
        if (taken) return 0;
    }
    return 1;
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

// Everything of the display that the plugin left: draw callbacks, sniffers,
// windows, hot keys, in that order.
void TVEKDisplayCleanupHook(int plugin) {
    TVEKDrawCallbackCleanup(plugin);
    TVEKKeySnifferCleanup(plugin);
    if (gWindows.CountOwnedBy(plugin) != 0)
        for (Window* w : gWindows.LiveRecords()) {
            if (w->owner != plugin) continue;
            // The plugin is no longer enabled: no callback of it runs here.
            if (w == gFocusWindow) TVEKTakeKeyboardFocus(nullptr);
            DestroyWindowRecord(w);
        }
    TVEKHotKeyCleanup(plugin);
}

// ==== For the drawing hooks and the key stages =======================================

void TVEKDrawWindowsPass(void* inFixedWindow) {
    DeliverFrameDrag(inFixedWindow);
    DrawWindows(inFixedWindow);
}

bool TVEKHasWindowToDraw() {
    for (Window* w : gWindows.LiveRecordsBackward())
        if (w->visible && TVEKIsPluginEnabled(w->owner)) return true;
    return false;
}

int TVEKDeliverKeyToFocus(char key, int flags, char virtualKey, const void* inFixedWindow) {
    Window* w = gFocusWindow;
    if (!w || (inFixedWindow && !IsTheWindow(w, inFixedWindow))) return 1;
    const bool delivered = TVEKDispatch(w->owner, TVEK_CALL_WINDOW, [&] {
        if (w->keyFunc) w->keyFunc(HandleOf(w), key, flags, virtualKey, w->refcon, 0);
    });
    return delivered ? 0 : 1;
}

// ==== For host tools ==================================================================

void TVEKWindowsCountRegistrations(int plugin, int* counts) {
    counts[TVEK_REG_WINDOW] += gWindows.CountOwnedBy(plugin);
}

TVEK_API void TVEKDiagnosticsEnumerateWindows(TVEKDiagnosticsWindowEnumerator_f enumerator,
                                              void* refcon) {
    TVEK_MAIN_THREAD_ONLY();
    if (!enumerator) return;
    for (Window* w : gWindows.LiveRecords()) {
        TVEKDiagnosticsWindow info{};
        info.window = HandleOf(w);
        info.owner = w->owner;
        info.guiBacked = w->guiBacked;
        info.visible = w->visible;
        info.focused = w == gFocusWindow ? 1 : 0;
        TVEKGetWindowGeometry(info.window, &info.left, &info.top, &info.right, &info.bottom);
        enumerator(&info, refcon);
    }
}
