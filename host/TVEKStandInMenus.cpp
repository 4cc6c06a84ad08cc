// Menus: the menu tree the host is told to build (slots 45-50).
#include "TVEKStandInSlots.h"

namespace tvek_host {

struct MenuSlots {
    // NewHandleFor records the call before the menu is in menus_, and gives either the slot's set
    // result or a fresh handle. Without a host it returns null and no menu is kept.
    static void* CreateMenu(void* parent, int position, const char* name) {
        void* handle = SlotSupport::NewHandleFor(TVEK_STANDIN_SLOT(createMenu),
                                                 Join(parent, position, name));
        if (StandInHost* host = StandInHost::Current())
            host->menus_.push_back({handle, parent, position, name ? name : "", {}});
        return handle;
    }

    // The item at a position of a live menu, or null: the host's own check,
    // so that a wrong position shows in the tree instead of crashing.
    static HostMenuItem* ItemAt(StandInHost& host, void* menu, int position) {
        HostMenu* found = host.MenuOf(menu);
        // The negative test has to come before the cast, which would turn -1 into a huge index.
        // Positions count from 0, so a menu of 3 items accepts 0 to 2.
        if (!found || position < 0 || static_cast<size_t>(position) >= found->items.size())
            return nullptr;
        return &found->items[static_cast<size_t>(position)];
    }

    // A wrong menu or position is still recorded; only the change to the tree is left out.
    static void SetMenuItemName(void* menu, int position, const char* name) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        host->Record(TVEK_STANDIN_SLOT(setMenuItemName), Join(menu, position, name));
        if (HostMenuItem* item = ItemAt(*host, menu, position)) item->name = name ? name : "";
    }

    static void DestroyMenu(void* menu) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        // Recorded while the menu is still in the tree. Only this menu's entry is erased below:
        // menus created with it as their parent stay in the list.
        host->Record(TVEK_STANDIN_SLOT(destroyMenu), Join(menu));
        auto& menus = host->menus_;
        auto found = std::find_if(menus.begin(), menus.end(),
                                  [menu](const HostMenu& m) { return m.handle == menu; });
        if (found != menus.end()) menus.erase(found);
    }

    static void RemoveMenuItem(void* menu, int position) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        host->Record(TVEK_STANDIN_SLOT(removeMenuItem), Join(menu, position));
        // A non-null item proves both that MenuOf finds the menu and that the position is in
        // range, so neither needs a test below. Later items move down by one: after removing
        // position 1 of 3, the old item 2 answers to position 1.
        if (ItemAt(*host, menu, position)) {
            auto& items = host->MenuOf(menu)->items;
            items.erase(items.begin() + position);
        }
    }

    // Shared by both append slots. The item's ID is the slot's set result or else the next number
    // of lastItemID_, which stands still while a result is set. An unknown menu gets no item, but
    // the ID is used up and returned all the same.
    static int NewItemFor(int slot, std::string args, void* menu, const char* name,
                          void* command) {
        StandInHost* host = StandInHost::Current();
        if (!host) return 0;
        host->Record(slot, std::move(args));
        std::intptr_t value;
        const int id =
            host->ResultFor(slot, value) ? static_cast<int>(value) : ++host->lastItemID_;
        if (HostMenu* found = host->MenuOf(menu))
            found->items.push_back({id, name ? name : "", command});
        return id;
    }

    static int AppendMenuItem(void* menu, const char* name) {
        return NewItemFor(TVEK_STANDIN_SLOT(appendMenuItem), Join(menu, name), menu, name,
                          nullptr);
    }

    static int AppendMenuItemWithCommand(void* menu, const char* name, void* command) {
        return NewItemFor(TVEK_STANDIN_SLOT(appendMenuItemWithCommand), Join(menu, name, command),
                          menu, name, command);
    }
};

void FillMenuSlots(TVEKHostHooks& h) {
    h.createMenu = &MenuSlots::CreateMenu;
    h.appendMenuItem = &MenuSlots::AppendMenuItem;
    h.appendMenuItemWithCommand = &MenuSlots::AppendMenuItemWithCommand;
    h.setMenuItemName = &MenuSlots::SetMenuItemName;
    h.destroyMenu = &MenuSlots::DestroyMenu;
    h.removeMenuItem = &MenuSlots::RemoveMenuItem;
}

// A linear search by handle, null when none matches. Use the pointer at once, since adding or
// removing a menu can move the entries.
HostMenu* StandInHost::MenuOf(void* handle) {
    for (HostMenu& menu : menus_)
        if (menu.handle == handle) return &menu;
    return nullptr;
}

}  // namespace tvek_host
