// Menus: the records behind every menu and item that plugins create, the
// plugins menu and the aircraft menu, and the host's questions about picks,
// check marks and enabled states. The host draws the menus; check marks and
// enabled states live here and the host pulls them.

#include "TVEKDiagnosticsHooks.h"
#include "TVEKFamilyHooks.h"
#include "TVEKHandles.h"
#include "TVEKHostTable.h"
#include "TVEKLifecycle.h"
#include "TVEKLog.h"
#include "TVEKPluginTable.h"

#include <TVEK/TVEKMenus.h>
#include <TVEK/TVEKPlugin.h>

#include <algorithm>
#include <string>
#include <vector>

struct TVEKItemInfo_t {
    int hostItem;            // what the host's append slot returned
    void* itemRef;           // null for command items and separators
    TVEKCommandRef command;  // null unless appended with a command
    int checkState;          // as set: 0 none, 1 unchecked, 2 checked, or anything else
    int enabled;             // as set; non-zero is enabled
    int owner;               // the plugin that appended the item
};

struct TVEKMenuInfo_t {
    void* hostMenu;
    void* menuRef;
    // Position i here is position i in the host's menu.
    std::vector<TVEKItemInfo_t> items;
    TVEKMenuHandler_f handler;
    int owner;
    void* handle;  // what plugins hold
};

namespace {

// Every live menu, in creation order, and the handles plugins hold for them.
std::vector<TVEKMenuInfo_t*> gMenus;
TVEKHandleRegistry<TVEKMenuInfo_t, TVEKHandleKind::kMenu> gMenuHandles;
TVEKMenuInfo_t* gPluginMenu = nullptr;
TVEKMenuInfo_t* gAircraftMenu = nullptr;

// Plugins already told that the aircraft menu is not theirs: once is enough.
std::vector<int> s_wrist_slapped_non_acf_plugins;

constexpr int kNoPosition = -1;
constexpr const char* kSeparatorName = "-";
constexpr int kPluginInfoSize = 256;

TVEKMenuInfo_t* FindMenu(TVEKMenuID handle) { return gMenuHandles.Find(handle); }

// The two host menus last as long as the library: nothing may free them.
bool IsHostMenu(const TVEKMenuInfo_t* menu) {
    return menu == gPluginMenu || menu == gAircraftMenu;
}

// The position of the plugin's index-th own item in the menu, or -1.
int PositionOf(const TVEKMenuInfo_t& menu, int plugin, int index) {
    if (index < 0) return kNoPosition;
    for (std::size_t position = 0; position < menu.items.size(); ++position)
        if (menu.items[position].owner == plugin && index-- == 0)
            return static_cast<int>(position);
    return kNoPosition;
}

int CountOwnedBy(const TVEKMenuInfo_t& menu, int plugin, std::size_t end) {
    return static_cast<int>(std::count_if(
        menu.items.begin(), menu.items.begin() + static_cast<std::ptrdiff_t>(end),
        [plugin](const TVEKItemInfo_t& item) { return item.owner == plugin; }));
}

// Removes the plugin's items from host and record alike, each at its
// absolute position, so that both sides stay aligned item for item.
void RemoveItemsOf(TVEKMenuInfo_t& menu, int plugin) {
    std::size_t position = 0;
    while (position < menu.items.size()) {
        if (menu.items[position].owner != plugin) {
            ++position;
            continue;
        }
        gHooks->removeMenuItem(menu.hostMenu, static_cast<int>(position));
        menu.items.erase(menu.items.begin() + static_cast<std::ptrdiff_t>(position));
    }
}

void ForgetMenu(TVEKMenuInfo_t* menu) {
    gMenuHandles.Retire(menu->handle);
    std::erase(gMenus, menu);
    delete menu;
}

// Appends on the current plugin's behalf and returns the new item's index,
// or -1 when the handle is no menu.
int AppendItem(TVEKMenuID handle, const char* name, void* itemRef, bool withCommand,
               TVEKCommandRef command) {
    TVEKMenuInfo_t* menu = FindMenu(handle);
    if (!menu) return -1;
    const int id = withCommand ? gHooks->appendMenuItemWithCommand(menu->hostMenu, name, command)
                               : gHooks->appendMenuItem(menu->hostMenu, name);
    const int me = gDispatchedPlugin;
    menu->items.push_back({id, itemRef, command, 0, 1, me});
    return CountOwnedBy(*menu, me, menu->items.size() - 1);
}

// The item that the current plugin calls index in the menu, or null after
// reporting "<operation> was passed an out of range item index.".
TVEKItemInfo_t* FindOwnItem(TVEKMenuID handle, int index, const char* operation,
                            TVEKMenuInfo_t** menuOut = nullptr, int* positionOut = nullptr) {
    TVEKMenuInfo_t* menu = FindMenu(handle);
    const int position = menu ? PositionOf(*menu, gDispatchedPlugin, index) : kNoPosition;
    if (position == kNoPosition) {
        TVEKSendError((std::string(operation) + " was passed an out of range item index.").c_str());
        return nullptr;
    }
    if (menuOut) *menuOut = menu;
    if (positionOut) *positionOut = position;
    return &menu->items[static_cast<std::size_t>(position)];
}

// The host asks by position, which may be anything; unsigned, a negative one
// is past every end.
const TVEKItemInfo_t* ItemAt(const TVEKMenuInfo_t& menu, int position) {
    const auto at = static_cast<unsigned>(position);
    return at < menu.items.size() ? &menu.items[at] : nullptr;
}

}  // namespace

// ---- The host's menus ----------------------------------------------------------

void TVEKInitMenus() {
    StDispatchCallback host(TVEK_PLUGIN_VELKOR, TVEK_CALL_NONE);
    gPluginMenu = nullptr;
    // While there is no plugins menu, a menu without parent is the host's own.
    gAircraftMenu = FindMenu(TVEKCreateMenu("<Aircraft>", nullptr, 0, nullptr, nullptr));
    gPluginMenu = FindMenu(TVEKCreateMenu("Plugins", nullptr, 0, nullptr, nullptr));
}

void TVEKShutdownMenus() {
    for (TVEKMenuInfo_t** menu : {&gPluginMenu, &gAircraftMenu}) {
        if (*menu) ForgetMenu(*menu);
        *menu = nullptr;
    }
}

TVEK_API TVEKMenuID TVEKFindPluginsMenu(void) {
    TVEK_MAIN_THREAD_ONLY(nullptr);
    return gPluginMenu ? gPluginMenu->handle : nullptr;
}

TVEK_API TVEKMenuID TVEKFindAircraftMenu(void) {
    TVEK_MAIN_THREAD_ONLY(nullptr);
    const int me = gDispatchedPlugin;
    if (TVEKIsAcfPlugin(me)) return gAircraftMenu ? gAircraftMenu->handle : nullptr;
    auto& warned = s_wrist_slapped_non_acf_plugins;
    if (std::find(warned.begin(), warned.end(), me) != warned.end()) return nullptr;
    warned.push_back(me);
    char name[kPluginInfoSize] = "";
    TVEKGetPluginInfo(me, name, nullptr, nullptr, nullptr);
    // The name is the plugin's text: it goes in as an argument, never as a format.
    TVEKLogf("Error: Non-aircraft plugin %s failed to access the aircraft menu.\n", name);
    if (gDiagnosticsListening)
        TVEKReportToTools(TVEK_REPORT_WARNING, "Non-aircraft plugin failed to access the aircraft menu.");
    return nullptr;
}

// ---- Menus -------------------------------------------------------------------------

TVEK_API TVEKMenuID TVEKCreateMenu(const char* name, TVEKMenuID parentMenu, int parentItem,
                                   TVEKMenuHandler_f handler, void* menuRef) {
    TVEK_MAIN_THREAD_ONLY(nullptr);
    // A top-level plugin menu hangs off an item of the caller's, in the
    // plugins menu, that carries the menu's name.
    if (!parentMenu && gPluginMenu) {
        parentItem = TVEKAppendMenuItem(gPluginMenu->handle, name, nullptr);
        parentMenu = gPluginMenu->handle;
    }
    void* hostParent = nullptr;
    int position = parentItem;
    if (parentMenu) {
        // A parent handle that is no menu is never looked into: the host
        // gets no parent, and no position, for it.
        const TVEKMenuInfo_t* parent = FindMenu(parentMenu);
        hostParent = parent ? parent->hostMenu : nullptr;
        position = parent ? PositionOf(*parent, gDispatchedPlugin, parentItem) : kNoPosition;
    }
    auto* menu = new TVEKMenuInfo_t{};
    menu->hostMenu = gHooks->createMenu(hostParent, position, name);
    menu->menuRef = menuRef;
    menu->handler = handler;
    menu->owner = gDispatchedPlugin;
    menu->handle = gMenuHandles.Issue(menu);
    if (!menu->handle) {
        delete menu;
        return nullptr;
    }
    gMenus.push_back(menu);
    return menu->handle;
}

TVEK_API void TVEKDestroyMenu(TVEKMenuID handle) {
    TVEK_MAIN_THREAD_ONLY();
    TVEKMenuInfo_t* menu = FindMenu(handle);
    if (!menu || menu->owner != gDispatchedPlugin || IsHostMenu(menu)) return;
    TVEKClearAllMenuItems(handle);
    // Older hosts cannot destroy a menu; theirs stays, empty.
    if (TVEKHostReaches(TVEK_SLOT(destroyMenu))) gHooks->destroyMenu(menu->hostMenu);
    ForgetMenu(menu);
}

TVEK_API void TVEKClearAllMenuItems(TVEKMenuID handle) {
    TVEK_MAIN_THREAD_ONLY();
    TVEKMenuInfo_t* menu = FindMenu(handle);
    if (!menu) return;
    if (menu->owner != gDispatchedPlugin && menu != gPluginMenu) return;
    RemoveItemsOf(*menu, gDispatchedPlugin);
}

// ---- Items -----------------------------------------------------------------------------


TVEK_API int TVEKAppendMenuItem(TVEKMenuID menu, const char* itemName, void* itemRef) {
    TVEK_MAIN_THREAD_ONLY(0);
    return AppendItem(menu, itemName, itemRef, false, nullptr);
}

TVEK_API int TVEKAppendMenuItemWithCommand(TVEKMenuID menu, const char* itemName,
                                           TVEKCommandRef command) {
    TVEK_MAIN_THREAD_ONLY(0);
    return AppendItem(menu, itemName, nullptr, true, command);
}

TVEK_API void TVEKAppendMenuSeparator(TVEKMenuID menu) {
    TVEK_MAIN_THREAD_ONLY();
    TVEKAppendMenuItem(menu, kSeparatorName, nullptr);
}

TVEK_API void TVEKSetMenuItemName(TVEKMenuID menu, int index, const char* itemName) {
    TVEK_MAIN_THREAD_ONLY();
    TVEKMenuInfo_t* found = nullptr;
    int position = kNoPosition;
    if (FindOwnItem(menu, index, "TVEKSetMenuItemName", &found, &position))
        gHooks->setMenuItemName(found->hostMenu, position, itemName);
}

TVEK_API void TVEKCheckMenuItem(TVEKMenuID menu, int index, TVEKMenuCheck check) {
    TVEK_MAIN_THREAD_ONLY();
    if (TVEKItemInfo_t* item = FindOwnItem(menu, index, "TVEKCheckMenuItem"))
        item->checkState = check;
}

TVEK_API void TVEKCheckMenuItemState(TVEKMenuID menu, int index, TVEKMenuCheck* outCheck) {
    TVEK_MAIN_THREAD_ONLY();
    if (const TVEKItemInfo_t* item = FindOwnItem(menu, index, "TVEKCheckMenuItemState"))
        if (outCheck) *outCheck = item->checkState;
}

TVEK_API void TVEKEnableMenuItem(TVEKMenuID menu, int index, int enabled) {
    TVEK_MAIN_THREAD_ONLY();
    if (TVEKItemInfo_t* item = FindOwnItem(menu, index, "TVEKEnableMenuItem"))
        item->enabled = enabled;
}

TVEK_API void TVEKRemoveMenuItem(TVEKMenuID menu, int index) {
    TVEK_MAIN_THREAD_ONLY();
    TVEKMenuInfo_t* found = nullptr;
    int position = kNoPosition;
    if (!FindOwnItem(menu, index, "TVEKRemoveMenuItem", &found, &position)) return;
    gHooks->removeMenuItem(found->hostMenu, position);
    found->items.erase(found->items.begin() + position);
}

// ---- The host's questions ------------------------------------------------------------

TVEK_API int TVEKMenuHook(int hostItem) {
    TVEK_MAIN_THREAD_ONLY(1);
    for (const TVEKMenuInfo_t* menu : gMenus) {
        for (const TVEKItemInfo_t& item : menu->items) {
            if (item.hostItem != hostItem) continue;
            if (!menu->handler || item.enabled == 0) return 0;
            // The handler may remove items or destroy this very menu: take
            // what it needs now and touch no record once it has run.
            const TVEKMenuHandler_f handler = menu->handler;
            void* const menuRef = menu->menuRef;
            void* const itemRef = item.itemRef;
            TVEKDispatch(menu->owner, TVEK_CALL_MENU, [=] { handler(menuRef, itemRef); });
            return 0;
        }
    }
    return 1;
}

TVEK_API int TVEKCheckMenuHook(void* hostMenu, int position, int* checkMark) {
    TVEK_MAIN_THREAD_ONLY(1);
    for (const TVEKMenuInfo_t* menu : gMenus) {
        if (menu->hostMenu != hostMenu) continue;
        const TVEKItemInfo_t* item = ItemAt(*menu, position);
        if (!item) continue;
        int mark;
        switch (item->checkState) {
        case TVEK_MENU_CHECKED: mark = 1; break;
        case TVEK_MENU_UNCHECKED: mark = 0; break;
        case TVEK_MENU_NO_CHECK: mark = -1; break;
        default: continue;  // a value the host cannot show: perhaps another menu can answer
        }
        if (checkMark) *checkMark = mark;
        return 0;
    }
    return 1;
}

TVEK_API int TVEKMenuItemEnabled(void* hostMenu, int position) {
    TVEK_MAIN_THREAD_ONLY(1);
    const auto found = std::find_if(gMenus.begin(), gMenus.end(), [hostMenu](const auto* menu) {
        return menu->hostMenu == hostMenu;
    });
    if (found == gMenus.end()) return 1;
    const TVEKMenuInfo_t& menu = **found;
    const TVEKItemInfo_t* item = ItemAt(menu, position);
    if (!item) return 1;
    // A disabled plugin's menus show every item disabled, whatever it set.
    if (menu.owner >= 0 && !TVEKIsPluginEnabled(menu.owner)) return 0;
    return item->enabled;
}

// ---- Unloading ----------------------------------------------------------------------------

void TVEKMenuCleanupHook(int plugin) {
    for (std::size_t i = 0; i < gMenus.size();) {
        TVEKMenuInfo_t* menu = gMenus[i];
        if (menu->owner != plugin || IsHostMenu(menu)) {
            ++i;
            continue;
        }
        // The whole menu goes at once, whatever the table's size: its items
        // go with it on the host's side.
        gHooks->destroyMenu(menu->hostMenu);
        ForgetMenu(menu);
    }
    if (gPluginMenu) RemoveItemsOf(*gPluginMenu, plugin);
    if (gAircraftMenu) RemoveItemsOf(*gAircraftMenu, plugin);
}

void TVEKMenuCountRegistrations(int plugin, int* counts) {
    for (const TVEKMenuInfo_t* menu : gMenus)
        if (menu->owner == plugin && !IsHostMenu(menu)) ++counts[TVEK_REG_MENU];
}
