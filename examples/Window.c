/*
 * Window: a classic window, in plain C. It shows
 *  - creating a window with TVEKCreateWindowEx and destroying it again;
 *  - drawing it through the simulator (a dark box and two lines of text);
 *  - counting clicks, taking the keyboard focus with a click, and counting
 *    the keys that then arrive;
 *  - moving the window by dragging it: a window that takes the mouse-down
 *    receives every drag until the up;
 *  - the loss of the focus, which the key callback is told of;
 *  - taking the turns of the mouse wheel over it.
 * The window lives from start to stop; while the plugin is disabled it is
 * neither drawn nor given events. It is installed as
 * Resources/plugins/Window.tvk; the demo's input script clicks, types and
 * drags in it.
 */
#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKGraphics.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include <stdio.h>
#include <string.h>

#include "ExampleLog.h"

/* Where the window first appears: left, top, right, bottom. */
#define WINDOW_LEFT 100
#define WINDOW_TOP 300
#define WINDOW_RIGHT 300
#define WINDOW_BOTTOM 200
/* The text's inset from the window's top-left corner, and its line height. */
#define TEXT_INSET 10
#define LINE_HEIGHT 14

typedef struct WindowState {
    int clicks;
    int keys;
    int dragX, dragY; /* where the last down or drag was */
} WindowState;

static TVEKWindowID s_window;
static WindowState s_state;

static void Draw(TVEKWindowID window, void* refcon) {
    const WindowState* state = (const WindowState*)refcon;
    static const float white[3] = {1.0f, 1.0f, 1.0f};
    int left, top, right, bottom;
    char text[64];
    TVEKGetWindowGeometry(window, &left, &top, &right, &bottom);
    /* Text and boxes need no texture, lighting or depth; blending, yes. */
    TVEKSetGraphicsState(0, 0, 0, 0, 1, 0, 0);
    TVEKDrawTranslucentDarkBox(left, top, right, bottom);
    snprintf(text, sizeof text, "Clicks: %d  Keys: %d", state->clicks, state->keys);
    TVEKDrawString(white, left + TEXT_INSET, top - TEXT_INSET - LINE_HEIGHT, text, NULL,
                   TVEK_FONT_BASIC);
    snprintf(text, sizeof text, "%s",
             TVEKHasKeyboardFocus(window) ? "Typing here" : "Click to type");
    TVEKDrawString(white, left + TEXT_INSET, top - TEXT_INSET - 2 * LINE_HEIGHT, text, NULL,
                   TVEK_FONT_BASIC);
}

static int Mouse(TVEKWindowID window, int x, int y, TVEKMouseStatus status, void* refcon) {
    WindowState* state = (WindowState*)refcon;
    int left, top, right, bottom;
    switch (status) {
    case TVEK_MOUSE_DOWN:
        ++state->clicks;
        Log("Window: click %d at %d,%d\n", state->clicks, x, y);
        if (!TVEKHasKeyboardFocus(window)) TVEKTakeKeyboardFocus(window);
        break;
    case TVEK_MOUSE_DRAG:
        if (x == state->dragX && y == state->dragY) return 1;
        /* The window follows the mouse. */
        TVEKGetWindowGeometry(window, &left, &top, &right, &bottom);
        left += x - state->dragX;
        right += x - state->dragX;
        top += y - state->dragY;
        bottom += y - state->dragY;
        TVEKSetWindowGeometry(window, left, top, right, bottom);
        Log("Window: dragged to %d,%d; now at left %d, top %d\n", x, y, left, top);
        break;
    case TVEK_MOUSE_UP:
        Log("Window: released at %d,%d\n", x, y);
        break;
    }
    state->dragX = x;
    state->dragY = y;
    return 1; /* take the click, and with it the drags and the up */
}

static void Key(TVEKWindowID window, char key, TVEKKeyFlags flags, char virtualKey, void* refcon,
                int losingFocus) {
    WindowState* state = (WindowState*)refcon;
    (void)window;
    if (losingFocus) {
        Log("Window: lost the keyboard focus\n");
        return;
    }
    if (!(flags & TVEK_KEY_DOWN_FLAG)) return;
    ++state->keys;
    Log("Window: key '%c' (%s), keys so far: %d\n", key, TVEKGetVirtualKeyDescription(virtualKey),
        state->keys);
}

static int Wheel(TVEKWindowID window, int x, int y, int wheel, int clicks, void* refcon) {
    (void)window;
    (void)refcon;
    Log("Window: %s wheel turned %d at %d,%d\n", wheel ? "horizontal" : "vertical", clicks, x, y);
    return 1; /* taken: the windows behind do not see it */
}

TVEK_PLUGIN_EXPORT int TvekPluginStart(char* outName, char* outSignature, char* outDescription) {
    TVEKWindowParams params;
    strcpy(outName, "Window");
    strcpy(outSignature, "tvek.examples.window");
    strcpy(outDescription, "Example plugin: a window that counts clicks and keys.");

    memset(&params, 0, sizeof params);
    /* The classic form: the record ends before the GUI-backed fields. */
    params.structSize = TVEK_WINDOW_PARAMS_CLASSIC;
    params.left = WINDOW_LEFT;
    params.top = WINDOW_TOP;
    params.right = WINDOW_RIGHT;
    params.bottom = WINDOW_BOTTOM;
    params.visible = 1;
    params.drawFunc = Draw;
    params.mouseFunc = Mouse;
    params.keyFunc = Key;
    params.wheelFunc = Wheel;
    params.refcon = &s_state;
    s_window = TVEKCreateWindowEx(&params);
    return s_window != NULL;
}

TVEK_PLUGIN_EXPORT void TvekPluginStop(void) {
    TVEKDestroyWindow(s_window);
    s_window = NULL;
    Log("Window: %d clicks, %d keys in all\n", s_state.clicks, s_state.keys);
}

TVEK_PLUGIN_EXPORT int TvekPluginEnable(void) { return 1; }

TVEK_PLUGIN_EXPORT void TvekPluginDisable(void) {}

TVEK_PLUGIN_EXPORT void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param) {
    (void)sender;
    (void)message;
    (void)param;
}
