/*
 * Panel: a GUI-backed window, in plain C. It shows
 *  - creating a window that the simulator manages (structSize
 *    TVEK_WINDOW_PARAMS_GUI, that is sizeof(TVEKWindowParams)): the
 *    simulator keeps its geometry and stacking, draws it when it draws its
 *    own windows, and routes the mouse to it;
 *  - taking the keyboard focus with a click, and reading named keys
 *    (Enter, Escape, the arrows) by their virtual key codes;
 *  - a right-click callback, which classic windows lack.
 * It is installed as Resources/plugins/Panel.tvk; the demo clicks and types
 * in it.
 */
#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKGraphics.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include <stdio.h>
#include <string.h>

#include "ExampleLog.h"

/* Left, top, right, bottom, in the simulator's global coordinates. */
#define PANEL_LEFT 400
#define PANEL_TOP 500
#define PANEL_RIGHT 640
#define PANEL_BOTTOM 380
#define TEXT_INSET 10
#define LINE_HEIGHT 14

static TVEKWindowID s_panel;
static int s_clicks;
static char s_last[32] = "none";

static void Draw(TVEKWindowID window, void* refcon) {
    static const float amber[3] = {1.0f, 0.75f, 0.2f};
    int left, top, right, bottom;
    char text[64];
    (void)refcon;
    TVEKGetWindowGeometry(window, &left, &top, &right, &bottom);
    TVEKDrawTranslucentDarkBox(left, top, right, bottom);
    snprintf(text, sizeof text, "Panel: %d clicks, last key %s", s_clicks, s_last);
    TVEKDrawString(amber, left + TEXT_INSET, top - TEXT_INSET - LINE_HEIGHT, text, NULL,
                   TVEK_FONT_BASIC);
}

static int Mouse(TVEKWindowID window, int x, int y, TVEKMouseStatus status, void* refcon) {
    (void)refcon;
    if (status != TVEK_MOUSE_DOWN) return 1;
    ++s_clicks;
    TVEKTakeKeyboardFocus(window);
    Log("Panel: click %d at %d,%d\n", s_clicks, x, y);
    return 1;
}

static int RightClick(TVEKWindowID window, int x, int y, TVEKMouseStatus status, void* refcon) {
    (void)window;
    (void)refcon;
    if (status == TVEK_MOUSE_DOWN) Log("Panel: right-click at %d,%d\n", x, y);
    return 1;
}

static void Key(TVEKWindowID window, char key, TVEKKeyFlags flags, char virtualKey, void* refcon,
                int losingFocus) {
    (void)window;
    (void)key;
    (void)flags;
    (void)refcon;
    if (losingFocus) return;
    switch ((unsigned char)virtualKey) {
        case TVEK_VK_ENTER: strcpy(s_last, "Enter"); break;
        case TVEK_VK_ESCAPE: strcpy(s_last, "Escape"); TVEKTakeKeyboardFocus(NULL); break;
        default: snprintf(s_last, sizeof s_last, "%s", TVEKGetVirtualKeyDescription(virtualKey));
    }
    Log("Panel: key %s\n", s_last);
}

TVEK_PLUGIN_EXPORT int TvekPluginStart(char* outName, char* outSignature, char* outDescription) {
    TVEKWindowParams params;
    strcpy(outName, "Panel");
    strcpy(outSignature, "tvek.examples.panel");
    strcpy(outDescription, "Example plugin: a window that the simulator manages.");

    memset(&params, 0, sizeof params);
    params.structSize = TVEK_WINDOW_PARAMS_GUI;
    params.left = PANEL_LEFT;
    params.top = PANEL_TOP;
    params.right = PANEL_RIGHT;
    params.bottom = PANEL_BOTTOM;
    params.visible = 1;
    params.drawFunc = Draw;
    params.mouseFunc = Mouse;
    params.keyFunc = Key;
    params.rightClickFunc = RightClick;
    params.decoration = 1;
    params.layer = 1;
    s_panel = TVEKCreateWindowEx(&params);
    TVEKSetWindowTitle(s_panel, "Panel");
    return s_panel != NULL;
}

TVEK_PLUGIN_EXPORT void TvekPluginStop(void) {
    TVEKDestroyWindow(s_panel);
    s_panel = NULL;
}

TVEK_PLUGIN_EXPORT int TvekPluginEnable(void) { return 1; }

TVEK_PLUGIN_EXPORT void TvekPluginDisable(void) {}

TVEK_PLUGIN_EXPORT void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param) {
    (void)sender;
    (void)message;
    (void)param;
}
