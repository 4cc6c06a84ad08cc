/*
 * HotKey: a hot key, in plain C. It shows
 *  - binding a key combination (Ctrl+H) to a callback while the plugin is
 *    enabled, and giving it up when it is disabled;
 *  - that a hot key sees its key before any window and always eats it;
 *  - listing every plugin's hot keys with their descriptions and owners.
 * It is installed as Resources/plugins/HotKey.tvk; the demo's input script
 * presses Ctrl+H.
 */
#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include <stdio.h>
#include <string.h>

#include "ExampleLog.h"

/* The virtual key code of H, as TVEKGetVirtualKeyDescription names it. */
#define VIRTUAL_KEY_H 0x48
#define DESCRIPTION_SIZE 512

static TVEKHotKeyID s_hotKey;
static int s_presses;

static void Pressed(void* refcon) {
    int* presses = (int*)refcon;
    ++*presses;
    Log("HotKey: Ctrl+H pressed, %d time%s\n", *presses, *presses == 1 ? "" : "s");
}

static void ListHotKeys(void) {
    int i, count = TVEKCountHotKeys();
    Log("HotKey: %d hot key%s\n", count, count == 1 ? "" : "s");
    for (i = 0; i < count; ++i) {
        char key = 0, description[DESCRIPTION_SIZE];
        TVEKKeyFlags flags = 0;
        TVEKPluginID owner = -1;
        char name[256] = "";
        TVEKGetHotKeyInfo(TVEKGetNthHotKey(i), &key, &flags, description, &owner);
        TVEKGetPluginInfo(owner, name, NULL, NULL, NULL);
        Log("HotKey:   %s%s%s%s: %s (%s)\n", flags & TVEK_KEY_CONTROL_FLAG ? "Ctrl+" : "",
            flags & TVEK_KEY_OPTION_FLAG ? "Alt+" : "", flags & TVEK_KEY_SHIFT_FLAG ? "Shift+" : "",
            TVEKGetVirtualKeyDescription(key), description, name);
    }
}

TVEK_PLUGIN_EXPORT int TvekPluginStart(char* outName, char* outSignature, char* outDescription) {
    strcpy(outName, "HotKey");
    strcpy(outSignature, "tvek.examples.hotkey");
    strcpy(outDescription, "Example plugin: a hot key.");
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginStop(void) {}

TVEK_PLUGIN_EXPORT int TvekPluginEnable(void) {
    /* The flags are compared exactly: a press reports its direction too. */
    s_hotKey = TVEKRegisterHotKey(VIRTUAL_KEY_H, TVEK_KEY_CONTROL_FLAG | TVEK_KEY_DOWN_FLAG,
                                  "Say hello from the HotKey example", Pressed, &s_presses);
    ListHotKeys();
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginDisable(void) {
    TVEKUnregisterHotKey(s_hotKey);
    s_hotKey = NULL;
}

TVEK_PLUGIN_EXPORT void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param) {
    (void)sender;
    (void)message;
    (void)param;
}
