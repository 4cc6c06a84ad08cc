/*
 * Menus: a menu of its own under the simulator's plugins menu, in plain C.
 * It shows
 *  - hanging a menu off an item of the plugins menu, and removing both again;
 *  - one handler for the whole menu, told apart by each item's reference;
 *  - a checkable item: the library keeps its check mark, the simulator
 *    reads it whenever it draws the menu;
 *  - a separator, an item that is enabled and disabled, an item that is
 *    renamed, and an item that runs a simulator command;
 *  - that item indices are the plugin's own: they count only its items.
 * It is installed as Resources/plugins/Menus.tvk. Run it with
 * `tvek-host <sim> 0 --pick <item id>` to pick items by the ids that
 * tvek-host prints.
 */
#include <TVEK/TVEKMenus.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "ExampleLog.h"

/* Item references: what the handler gets back for each item. */
enum { ITEM_GREETING = 1, ITEM_SAY_HELLO, ITEM_COUNTER };

static TVEKMenuID s_menu;
static int s_pluginsItem = -1; /* our item in the plugins menu */
static int s_greetingItem;
static int s_helloItem;
static int s_counterItem;
static int s_counter;

static int GreetingChecked(void) {
    TVEKMenuCheck check = TVEK_MENU_NO_CHECK;
    TVEKCheckMenuItemState(s_menu, s_greetingItem, &check);
    return check == TVEK_MENU_CHECKED;
}

static void MenuPicked(void* menuRef, void* itemRef) {
    char name[64];
    (void)menuRef;
    switch ((intptr_t)itemRef) {
    case ITEM_GREETING:
        /* A checkable item checks nothing by itself: the plugin flips it. */
        TVEKCheckMenuItem(s_menu, s_greetingItem,
                          GreetingChecked() ? TVEK_MENU_UNCHECKED : TVEK_MENU_CHECKED);
        /* Saying hello only makes sense with the greeting on. */
        TVEKEnableMenuItem(s_menu, s_helloItem, GreetingChecked());
        Log("Menus: greeting %s\n", GreetingChecked() ? "on" : "off");
        break;
    case ITEM_SAY_HELLO:
        Log("Menus: hello!\n");
        break;
    case ITEM_COUNTER:
        snprintf(name, sizeof name, "Picked %d times", ++s_counter);
        TVEKSetMenuItemName(s_menu, s_counterItem, name);
        break;
    default:
        /* The command item: the simulator runs the command itself. */
        break;
    }
}

TVEK_PLUGIN_EXPORT int TvekPluginStart(char* outName, char* outSignature, char* outDescription) {
    TVEKMenuID plugins = TVEKFindPluginsMenu();
    strcpy(outName, "Menus");
    strcpy(outSignature, "tvek.examples.menus");
    strcpy(outDescription, "Example plugin: a menu with a checkable item.");

    /* TVEKCreateMenu with a null parent would append this item itself; doing
       it here keeps its index, to remove it again at the end. */
    s_pluginsItem = TVEKAppendMenuItem(plugins, "Menus", NULL);
    s_menu = TVEKCreateMenu("Menus", plugins, s_pluginsItem, MenuPicked, NULL);

    s_greetingItem = TVEKAppendMenuItem(s_menu, "Greeting", (void*)(intptr_t)ITEM_GREETING);
    TVEKCheckMenuItem(s_menu, s_greetingItem, TVEK_MENU_UNCHECKED);
    s_helloItem = TVEKAppendMenuItem(s_menu, "Say hello", (void*)(intptr_t)ITEM_SAY_HELLO);
    TVEKEnableMenuItem(s_menu, s_helloItem, 0);
    TVEKAppendMenuSeparator(s_menu); /* takes an index too */
    s_counterItem = TVEKAppendMenuItem(s_menu, "Never picked", (void*)(intptr_t)ITEM_COUNTER);
    TVEKAppendMenuItemWithCommand(s_menu, "Pause", TVEKFindCommand("sim/operation/pause_toggle"));
    Log("Menus: menu ready\n");
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginStop(void) {
    /* Unloading would remove both anyway; tidy plugins do it themselves. */
    TVEKDestroyMenu(s_menu);
    TVEKRemoveMenuItem(TVEKFindPluginsMenu(), s_pluginsItem);
    Log("Menus: stopped\n");
}

/* Nothing to do on enable or disable: while the plugin is disabled the
   simulator shows its items disabled and does not deliver picks, and check
   marks and names stay as they are. */
TVEK_PLUGIN_EXPORT int TvekPluginEnable(void) { return 1; }

TVEK_PLUGIN_EXPORT void TvekPluginDisable(void) {}

TVEK_PLUGIN_EXPORT void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param) {
    (void)sender;
    (void)message;
    (void)param;
}
