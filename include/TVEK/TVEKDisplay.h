/*
 * TVEKDisplay.h: drawing, windows, the mouse and the keyboard.
 *
 * The simulator draws each frame in a fixed sequence of numbered drawing
 * phases; a plugin draws by registering a draw callback for one side (before
 * or after the simulator) of one phase. A plugin opens windows that receive
 * drawing, mouse, cursor, wheel and key events through callbacks; it sees
 * keys without owning a window through key sniffers, and binds key
 * combinations to callbacks with hot keys. It also learns the size of the
 * simulator's screen and of each monitor, and reads the mouse position.
 *
 * Coordinates are pixels, x to the right and y up; rectangles are given left,
 * top, right, bottom, with top above bottom. "Global" coordinates span every
 * monitor that the simulator uses, "OS" ones are the operating system's
 * desktop coordinates. Every callback is called only while its plugin is
 * enabled, and may register, unregister and destroy anything of this family,
 * its own record included. All calls belong on the main thread.
 */
#ifndef TVEK_DISPLAY_H
#define TVEK_DISPLAY_H

#include "TVEKDefs.h"

TVEK_BEGIN_DECLS

/* A window, as the library hands it out. Opaque: compare it, keep it, pass it
   back; never look inside. */
typedef void* TVEKWindowID;

/* ---- Drawing ------------------------------------------------------------------ */

/* The simulator's drawing phases are numbered 0, 5, 10, ... 55 and 100, 101,
   102; what each one draws is the simulator's. Plugin windows are drawn at
   the end of the windows phase, after its "before" draw callbacks and
   before its "after" ones. */
typedef int TVEKDrawingPhase;
#define TVEK_PHASE_WINDOWS 50

/*
 * A draw callback, for one side of one phase.
 *   phase     the phase it was registered for
 *   isBefore  1 before the simulator draws the phase, 0 after
 *   refcon    the reference constant given at registration
 * Returns 1 to let the simulator draw. A "before" callback may return 0 to
 * ask the simulator to skip its own drawing of the phase: one such answer
 * is enough, only the lowest bit of each result counts, and some phases
 * (30, 55 and every "after" side) are drawn whatever the callbacks say.
 * Every callback of the side runs either way. The result of an "after"
 * callback is ignored. In reflection passes only the callbacks of plugins
 * that enabled the feature "TVEK_WANTS_REFLECTIONS" run.
 */
typedef int (*TVEKDrawCallback_f)(TVEKDrawingPhase phase, int isBefore, void* refcon);

/* Registers a draw callback for the calling plugin: wantsBefore 1 runs it
   before the simulator draws the phase, 0 after. The most recently
   registered callback runs first. Returns 1, or 0 (and registers nothing)
   when the same callback, phase, side and refcon are registered already, or
   were unregistered during the drawing pass that is running now. A phase or
   side that the simulator never draws is accepted; such a callback never
   runs. A null callback is accepted and never called. */
TVEK_API int TVEKRegisterDrawCallback(TVEKDrawCallback_f callback, TVEKDrawingPhase phase,
                                      int wantsBefore, void* refcon);
/* Removes the registration with these four values, whichever plugin made it.
   Returns 1, or 0 when there is none. A callback removed during a drawing
   pass is not called again in it. */
TVEK_API int TVEKUnregisterDrawCallback(TVEKDrawCallback_f callback, TVEKDrawingPhase phase,
                                        int wantsBefore, void* refcon);

/* ---- Windows ------------------------------------------------------------------ */

/*
 * Two kinds of window. A classic window is the library's alone: it is drawn
 * in the windows phase, back-most first, and hit-tested against its
 * rectangle, whose left and bottom edges are inside and right and top edges
 * outside. A GUI-backed window is a real window of the simulator's: the
 * simulator places, stacks and draws it (and may pop it out into a window of
 * the operating system, or show it in VR), and sends it its events; the
 * library keeps its callbacks. TVEKCreateWindow makes a classic window,
 * TVEKCreateWindowEx either kind.
 *
 * Mouse events go to the front-most window that takes them. A window that
 * takes a mouse-down (its mouse callback returns non-zero) captures the
 * mouse: it alone receives the drags, once per frame while the button is
 * held, and the up. A callback returning 0 lets the click through to the
 * windows behind. Keys go to the window with the keyboard focus.
 *
 * Every operation on a window first checks that the handle is a window that
 * exists: a handle that was never made, or whose window was destroyed, does
 * nothing (results 0 or null, outputs untouched). A window destroyed from
 * inside a callback is gone at once for every operation, though the library
 * frees it only when it has finished the work in progress.
 */

/* What a window's mouse callback is told. */
typedef int TVEKMouseStatus;
#define TVEK_MOUSE_DOWN 1
#define TVEK_MOUSE_DRAG 2
#define TVEK_MOUSE_UP 3

/* A window's cursor callback answers with one of the simulator's cursor
   kinds; 0 leaves the cursor to the windows behind and the simulator. */
typedef int TVEKCursorStatus;
#define TVEK_CURSOR_DEFAULT 0

/* Modifier and direction flags of a key event, as the simulator reports them;
   they may be combined. */
typedef int TVEKKeyFlags;
#define TVEK_KEY_SHIFT_FLAG 1
#define TVEK_KEY_OPTION_FLAG 2
#define TVEK_KEY_CONTROL_FLAG 4
#define TVEK_KEY_DOWN_FLAG 8
#define TVEK_KEY_UP_FLAG 16

/* Virtual key codes of keys without a character of their own, as key events
   and hot keys carry them (TVEKGetVirtualKeyDescription names every code).
   Letters and digits are their upper-case character, 'A' or '7'. */
#define TVEK_VK_BACK 0x08
#define TVEK_VK_TAB 0x09
#define TVEK_VK_RETURN 0x0D
#define TVEK_VK_ESCAPE 0x1B
#define TVEK_VK_SPACE 0x20
#define TVEK_VK_PRIOR 0x21 /* Page Up */
#define TVEK_VK_NEXT 0x22  /* Page Down */
#define TVEK_VK_END 0x23
#define TVEK_VK_HOME 0x24
#define TVEK_VK_LEFT 0x25
#define TVEK_VK_UP 0x26
#define TVEK_VK_RIGHT 0x27
#define TVEK_VK_DOWN 0x28
#define TVEK_VK_INSERT 0x2D
#define TVEK_VK_DELETE 0x2E
#define TVEK_VK_F1 0x70 /* F2 to F24 follow: TVEK_VK_F1 + 1 is F2 */
#define TVEK_VK_F2 0x71
#define TVEK_VK_F3 0x72
#define TVEK_VK_F4 0x73
#define TVEK_VK_F5 0x74
#define TVEK_VK_F6 0x75
#define TVEK_VK_F7 0x76
#define TVEK_VK_F8 0x77
#define TVEK_VK_F9 0x78
#define TVEK_VK_F10 0x79
#define TVEK_VK_F11 0x7A
#define TVEK_VK_F12 0x7B
#define TVEK_VK_ENTER 0xBB /* the main keyboard's Enter */
#define TVEK_VK_NUMPAD_ENTER 0xBC

/* Draws the window; called in the windows phase while it is visible. */
typedef void (*TVEKWindowDraw_f)(TVEKWindowID window, void* refcon);
/* A key for the focused window: the character (0 for keys without one), the
   flags and the virtual key code (the codes of TVEKGetVirtualKeyDescription).
   With losingFocus 1 the window is told that it has lost the keyboard focus;
   key, flags and virtualKey are then 0, and window is the argument of the
   TVEKTakeKeyboardFocus call that moved the focus. */
typedef void (*TVEKWindowKey_f)(TVEKWindowID window, char key, TVEKKeyFlags flags,
                                char virtualKey, void* refcon, int losingFocus);
/* A mouse-down, drag or up at (x, y). Returning non-zero for a down takes the
   click and captures the mouse; 0 lets it through. The result of a drag or
   an up is ignored. */
typedef int (*TVEKWindowMouse_f)(TVEKWindowID window, int x, int y, TVEKMouseStatus status,
                                 void* refcon);
/* The mouse is over the window: the cursor it wants, or TVEK_CURSOR_DEFAULT. */
typedef TVEKCursorStatus (*TVEKWindowCursor_f)(TVEKWindowID window, int x, int y,
                                               void* refcon);
/* The wheel turned over the window: wheel 0 is the vertical wheel, 1 the
   horizontal one; clicks is signed. Non-zero takes the turn, 0 lets it
   through to the windows behind. */
typedef int (*TVEKWindowWheel_f)(TVEKWindowID window, int x, int y, int wheel, int clicks,
                                 void* refcon);

/* What TVEKCreateWindowEx needs. Set structSize to TVEK_WINDOW_PARAMS_CLASSIC
   for a classic window (the last three fields are then not read) or to
   TVEK_WINDOW_PARAMS_GUI (sizeof(TVEKWindowParams)) for a GUI-backed one.
   Note that the mouse callback comes before the key callback here, unlike
   in TVEKCreateWindow. Any callback may be null. */
typedef struct TVEKWindowParams {
    int32_t structSize;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t visible;               /* non-zero: shown from the start */
    TVEKWindowDraw_f drawFunc;
    TVEKWindowMouse_f mouseFunc;   /* the left button */
    TVEKWindowKey_f keyFunc;
    TVEKWindowCursor_f cursorFunc;
    TVEKWindowWheel_f wheelFunc;
    void* refcon;                  /* handed back to every callback */
    /* GUI-backed windows only: */
    int32_t decoration;            /* the simulator's frame style, passed on as given */
    int32_t layer;                 /* the simulator's window layer, 0 to 3 (others: 1) */
    TVEKWindowMouse_f rightClickFunc; /* the other buttons */
} TVEKWindowParams;

#define TVEK_WINDOW_PARAMS_CLASSIC 72
#define TVEK_WINDOW_PARAMS_GUI 88

/* A classic window of the calling plugin, in front of every other window.
   Note the order: the key callback before the mouse callback. It has no
   right-button, cursor or wheel callback. */
TVEK_API TVEKWindowID TVEKCreateWindow(int left, int top, int right, int bottom, int visible,
                                       TVEKWindowDraw_f drawFunc, TVEKWindowKey_f keyFunc,
                                       TVEKWindowMouse_f mouseFunc, void* refcon);
/* A window of the calling plugin as params describes it, in front of every
   other window; null (and nothing made) when params is null or its
   structSize is neither of the two sizes. */
TVEK_API TVEKWindowID TVEKCreateWindowEx(const TVEKWindowParams* params);
/* Destroys the window; it loses the keyboard focus first (its key callback is
   told) and the mouse capture. Any plugin may destroy any window. */
TVEK_API void TVEKDestroyWindow(TVEKWindowID window);

/* Gives the keyboard focus to the window, or back to the simulator with null
   (or with a handle that is no window). The window that loses the focus is
   told through its key callback, once the focus has moved: the callback may
   destroy or hide its window, or take the focus back. A window of a
   disabled plugin cannot take the focus: the call is then ignored. */
TVEK_API void TVEKTakeKeyboardFocus(TVEKWindowID window);
/* 1 when the window has the keyboard focus; with null, 1 when the simulator
   has it. */
TVEK_API int TVEKHasKeyboardFocus(TVEKWindowID window);

/* The window's rectangle. Each output may be null. */
TVEK_API void TVEKGetWindowGeometry(TVEKWindowID window, int* outLeft, int* outTop,
                                    int* outRight, int* outBottom);
TVEK_API void TVEKSetWindowGeometry(TVEKWindowID window, int left, int top, int right,
                                    int bottom);
/* The rectangle of a popped-out window's own operating-system window, in OS
   coordinates. Only for a GUI-backed window that is popped out; otherwise
   the outputs are left untouched and the set does nothing. */
TVEK_API void TVEKGetWindowGeometryOS(TVEKWindowID window, int* outLeft, int* outTop,
                                      int* outRight, int* outBottom);
TVEK_API void TVEKSetWindowGeometryOS(TVEKWindowID window, int left, int top, int right,
                                      int bottom);
/* 1 when a GUI-backed window is popped out; 0 for a classic window. */
TVEK_API int TVEKWindowIsPoppedOut(TVEKWindowID window);
/* The size in VR of a GUI-backed window shown in VR; otherwise the outputs
   are left untouched and the set does nothing. */
TVEK_API void TVEKGetWindowGeometryVR(TVEKWindowID window, int* outWidth, int* outHeight);
TVEK_API void TVEKSetWindowGeometryVR(TVEKWindowID window, int width, int height);
/* 1 when a GUI-backed window is shown in VR; 0 for a classic window. */
TVEK_API int TVEKWindowIsInVR(TVEKWindowID window);

/* Whether the window is shown: for a GUI-backed window, as the simulator sees
   it. A window hidden while it has the keyboard focus gives the focus back
   to the simulator. While its plugin is disabled a window is not drawn and
   receives nothing, and a GUI-backed one is hidden by the simulator; it is
   shown again when the plugin is enabled. */
TVEK_API int TVEKGetWindowIsVisible(TVEKWindowID window);
TVEK_API void TVEKSetWindowIsVisible(TVEKWindowID window, int visible);

/* The reference constant handed to the window's callbacks. */
TVEK_API void* TVEKGetWindowRefCon(TVEKWindowID window);
TVEK_API void TVEKSetWindowRefCon(TVEKWindowID window, void* refcon);

/* Moves the window in front of every other window; meant for visible
   windows. A window moved to the front while the library is offering an
   event to the windows may be offered it again. */
TVEK_API void TVEKBringWindowToFront(TVEKWindowID window);
/* 1 when no visible window is in front of this one (a GUI-backed window: as
   the simulator sees it). */
TVEK_API int TVEKIsWindowInFront(TVEKWindowID window);

/* ---- Keys and hot keys ---------------------------------------------------------- */

/* A key sniffer sees every key press: the character, the flags and the
   virtual key code, as in TVEKWindowKey_f. Return 1 to pass the key on, 0
   to eat it: nobody after this sniffer sees it. */
typedef int (*TVEKKeySniffer_f)(char key, TVEKKeyFlags flags, char virtualKey, void* refcon);

/* Registers a key sniffer for the calling plugin: beforeWindows non-zero sees
   keys before the focused window (and before the hot keys), 0 after them.
   The most recently registered sniffer sees a key first. Returns 1, or 0
   (and registers nothing) when the same callback, side and refcon are
   registered already. A null callback is accepted and never called. */
TVEK_API int TVEKRegisterKeySniffer(TVEKKeySniffer_f callback, int beforeWindows, void* refcon);
/* Removes the sniffer with these three values, whichever plugin registered
   it. Returns 1, or 0 when there is none. */
TVEK_API int TVEKUnregisterKeySniffer(TVEKKeySniffer_f callback, int beforeWindows,
                                      void* refcon);

/* A hot key: a virtual key code plus exact flags, bound to a callback that
   runs when that combination is pressed. It always eats its key. Of several
   hot keys with one combination only the most recently registered one of an
   enabled plugin fires. Any plugin may list, inspect, change and remove any
   hot key. */
typedef void* TVEKHotKeyID;
typedef void (*TVEKHotKey_f)(void* refcon);

/* A new hot key of the calling plugin. The description (null counts as
   empty) is copied, and shown to users who list hot keys. With a null
   callback the hot key eats its key and calls nothing. */
TVEK_API TVEKHotKeyID TVEKRegisterHotKey(char virtualKey, TVEKKeyFlags flags,
                                         const char* description, TVEKHotKey_f callback,
                                         void* refcon);
TVEK_API void TVEKUnregisterHotKey(TVEKHotKeyID hotKey);
/* The number of hot keys, and the one at an index from 0 (the most recently
   registered) to the count less one; null for other indexes. Registering or
   removing a hot key renumbers them. */
TVEK_API int TVEKCountHotKeys(void);
TVEK_API TVEKHotKeyID TVEKGetNthHotKey(int index);
/* The hot key's combination, description (into 512 bytes: at most 511 and a
   terminating zero) and owning plugin. Each output may be null. */
TVEK_API void TVEKGetHotKeyInfo(TVEKHotKeyID hotKey, char* outVirtualKey,
                                TVEKKeyFlags* outFlags, char* outDescription,
                                TVEKPluginID* outPlugin);
/* Binds the hot key to another combination from the next key press on. */
TVEK_API void TVEKSetHotKeyCombination(TVEKHotKeyID hotKey, char virtualKey,
                                       TVEKKeyFlags flags);

/* ---- Screen and monitors ------------------------------------------------------ */

/* The size of the simulator's main drawing area. Each output may be null. */
TVEK_API void TVEKGetScreenSize(int* outWidth, int* outHeight);
/* The rectangle, in global coordinates, that the simulator's windows can use.
   Each output may be null. */
TVEK_API void TVEKGetScreenBoundsGlobal(int* outLeft, int* outTop, int* outRight,
                                        int* outBottom);

/* Receives one monitor's rectangle per call; monitorIndex counts from 0 and
   refcon is the value given to the enumerating call. */
typedef void (*TVEKReceiveMonitorBounds_f)(int monitorIndex, int left, int top, int right,
                                           int bottom, void* refcon);
/* Calls callback once for each monitor that the simulator draws on, before
   returning, with the monitor's rectangle in global coordinates. */
TVEK_API void TVEKGetAllMonitorBoundsGlobal(TVEKReceiveMonitorBounds_f callback, void* refcon);
/* The same for every monitor of the desktop, in OS coordinates. */
TVEK_API void TVEKGetAllMonitorBoundsOS(TVEKReceiveMonitorBounds_f callback, void* refcon);

/* ---- Mouse --------------------------------------------------------------------- */

/* Where the mouse is now, in the coordinates of the simulator's classic
   windows. Each output may be null. */
TVEK_API void TVEKGetMouseLocation(int* outX, int* outY);
/* Where the mouse is now, in global coordinates. Each output may be null. */
TVEK_API void TVEKGetMouseLocationGlobal(int* outX, int* outY);

/* ---- Window placement and appearance --------------------------------------------- */

/* How the simulator places a window, for TVEKSetWindowPositioningMode. */
typedef int TVEKWindowPositioningMode;
#define TVEK_WINDOW_POSITION_FREE 0           /* where the window's geometry says */
#define TVEK_WINDOW_POSITION_CENTERED 1       /* centred on a monitor */
#define TVEK_WINDOW_POSITION_FULL_SCREEN 2    /* covers one monitor */
#define TVEK_WINDOW_POSITION_ALL_MONITORS 3   /* covers every monitor */
#define TVEK_WINDOW_POSITION_POPPED_OUT 4     /* an operating-system window of its own */
#define TVEK_WINDOW_POSITION_VR 5             /* in the headset, when VR is on */

/* Sets how a window is placed. monitorIndex picks the monitor for the modes
   that need one; -1 means the simulator's main monitor. */
TVEK_API void TVEKSetWindowPositioningMode(TVEKWindowID window, TVEKWindowPositioningMode mode,
                                           int monitorIndex);
/* The smallest and largest size the user may give the window, in pixels. */
TVEK_API void TVEKSetWindowResizingLimits(TVEKWindowID window, int minWidth, int minHeight,
                                          int maxWidth, int maxHeight);
/* How each edge follows a resize of the simulator's window: 0 keeps the edge
   at its distance from the left (or bottom) side, 1 from the right (or top)
   side, values between share the change. */
TVEK_API void TVEKSetWindowGravity(TVEKWindowID window, float left, float top, float right,
                                   float bottom);
/* The text in the window's title bar, for windows that have one. */
TVEK_API void TVEKSetWindowTitle(TVEKWindowID window, const char* title);

TVEK_END_DECLS

/* TVEKWindowParams is laid out by plugins: its layout is the interface. */
#define TVEK_WINDOW_PARAMS_AT(field, offset) \
    TVEK_STATIC_ASSERT(window_params_##field, offsetof(TVEKWindowParams, field) == (offset))
TVEK_WINDOW_PARAMS_AT(structSize, 0);
TVEK_WINDOW_PARAMS_AT(left, 4);
TVEK_WINDOW_PARAMS_AT(top, 8);
TVEK_WINDOW_PARAMS_AT(right, 12);
TVEK_WINDOW_PARAMS_AT(bottom, 16);
TVEK_WINDOW_PARAMS_AT(visible, 20);
TVEK_WINDOW_PARAMS_AT(drawFunc, 24);
TVEK_WINDOW_PARAMS_AT(mouseFunc, 32);
TVEK_WINDOW_PARAMS_AT(keyFunc, 40);
TVEK_WINDOW_PARAMS_AT(cursorFunc, 48);
TVEK_WINDOW_PARAMS_AT(wheelFunc, 56);
TVEK_WINDOW_PARAMS_AT(refcon, 64);
TVEK_WINDOW_PARAMS_AT(decoration, TVEK_WINDOW_PARAMS_CLASSIC);
TVEK_WINDOW_PARAMS_AT(layer, 76);
TVEK_WINDOW_PARAMS_AT(rightClickFunc, 80);
TVEK_STATIC_ASSERT(window_params_size, sizeof(TVEKWindowParams) == TVEK_WINDOW_PARAMS_GUI);
#undef TVEK_WINDOW_PARAMS_AT

#endif
