/*
 * TVEKMenus.h: a plugin's own menus and items on the simulator's menu bar.
 *
 * Two menus are there from the start, both the simulator's: the plugins menu,
 * under which each plugin's top-level menus hang, and the aircraft menu, which
 * only the plugins of the user's aircraft may use.
 *
 * Items are addressed by an index of your own: inside any menu you see only
 * the items that you appended yourself, numbered from 0 in menu order, so
 * several plugins can share a menu (the plugins menu above all) without
 * seeing or disturbing each other's items. Removing one of your items moves
 * your later items down by one.
 *
 * When the user picks an item, the menu's handler is called with the menu's
 * reference and the item's reference, unless the item is disabled or your
 * plugin is. Check marks and enabled states are kept by the library and read
 * by the simulator whenever it draws the menu. Everything a plugin created
 * here goes when the plugin is unloaded. All calls belong on the main thread.
 */
#ifndef TVEK_MENUS_H
#define TVEK_MENUS_H

#include "TVEKDefs.h"
#include "TVEKUtilities.h" /* TVEKCommandRef */

TVEK_BEGIN_DECLS

/* A menu, as the library hands it out. Opaque: compare it, keep it, pass it
   back; never look inside. Null is no menu. */
typedef void* TVEKMenuID;

/* Called when the user picks an item of the menu: menuRef is what was given
   to TVEKCreateMenu, itemRef what was given to TVEKAppendMenuItem (null for
   items bound to a command and for separators). */
typedef void (*TVEKMenuHandler_f)(void* menuRef, void* itemRef);

/* Check marks. Other values are kept as given and read back unchanged, but
   the simulator shows no mark for them. */
typedef int TVEKMenuCheck;
#define TVEK_MENU_NO_CHECK 0  /* the item has no check mark (the initial state) */
#define TVEK_MENU_UNCHECKED 1 /* the item can be checked and is not */
#define TVEK_MENU_CHECKED 2   /* the item is checked */

/* ---- The simulator's menus -------------------------------------------------- */

/* The plugins menu. */
TVEK_API TVEKMenuID TVEKFindPluginsMenu(void);
/* The aircraft menu, for a plugin of the user's aircraft. Any other plugin
   gets null, and the first time also a line in the simulator's log. */
TVEK_API TVEKMenuID TVEKFindAircraftMenu(void);

/* ---- Menus ---------------------------------------------------------------------- */

/* Makes a menu named name as a submenu of one of your items in parentMenu,
   the item of your index parentItem. With a null parentMenu it hangs off the
   plugins menu instead: an item of yours named name is appended there for it
   (parentItem is then not used) and stays until you remove it. handler may be
   null; menuRef is handed back to it. A parent that is no menu, or an index
   that is none of your items there, still gives a menu, which the simulator
   then shows where it sees fit. */
TVEK_API TVEKMenuID TVEKCreateMenu(const char* name, TVEKMenuID parentMenu, int parentItem,
                                   TVEKMenuHandler_f handler, void* menuRef);
/* Removes your items from a menu that you created and destroys it; the item
   it hangs off in its parent stays. Others' menus, and the simulator's, are
   left alone, silently. */
TVEK_API void TVEKDestroyMenu(TVEKMenuID menu);
/* Removes all of your items from a menu that you created, or from the
   plugins menu; others' items stay. Any other menu is left alone, silently. */
TVEK_API void TVEKClearAllMenuItems(TVEKMenuID menu);

/* ---- Items ------------------------------------------------------------------------ */

/* Appends an item to the end of the menu and returns its index, or -1 when
   menu is no menu. itemRef is handed to the menu's handler when it is
   picked. New items are enabled and have no check mark. */
TVEK_API int TVEKAppendMenuItem(TVEKMenuID menu, const char* itemName, void* itemRef);
/* The same for an item that runs a command when picked; the menu's handler,
   if any, is called too, with a null itemRef. */
TVEK_API int TVEKAppendMenuItemWithCommand(TVEKMenuID menu, const char* itemName,
                                           TVEKCommandRef command);
/* Appends a separator line. It takes an index like any item: the next item
   appended gets the index after it. */
TVEK_API void TVEKAppendMenuSeparator(TVEKMenuID menu);

/* The operations below take one of your item indices. An index that is none
   of your items in the menu, or a menu that is none, changes nothing and is
   reported to your error callback. */

/* Renames the item. */
TVEK_API void TVEKSetMenuItemName(TVEKMenuID menu, int index, const char* itemName);
/* Sets the item's check mark (TVEK_MENU_NO_CHECK, _UNCHECKED or _CHECKED). */
TVEK_API void TVEKCheckMenuItem(TVEKMenuID menu, int index, TVEKMenuCheck check);
/* Reads the item's check mark, as it was set, into *outCheck. */
TVEK_API void TVEKCheckMenuItemState(TVEKMenuID menu, int index, TVEKMenuCheck* outCheck);
/* 0 disables the item (it is shown grey and picking it does nothing), any
   other value enables it. */
TVEK_API void TVEKEnableMenuItem(TVEKMenuID menu, int index, int enabled);
/* Removes the item; your later items in the menu move down one index. */
TVEK_API void TVEKRemoveMenuItem(TVEKMenuID menu, int index);

TVEK_END_DECLS

#endif
