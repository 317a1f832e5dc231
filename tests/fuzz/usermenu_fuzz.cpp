// Feeds a configuration's user-menu sections into the user-menu reader and
// checks the menus it builds: each menu built at most once, reached from the
// bar at most once, and every command id inside its own menu's range.
//
// Input: the text of wveltra.ini.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "app/usermenu.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

const std::string& settingsFolder() {
    static const std::string path = [] {
        char pattern[] = "/tmp/veltra-fuzz-menus-XXXXXX";
        const char* dir = mkdtemp(pattern);
        check(dir != nullptr);
        setenv("VELTRA_HOME", dir, 1);
        return std::string(dir);
    }();
    return path;
}

// Walks the menus below `menu`; a pop-up met twice fails.
void walk(CMenu* menu, int owner, std::set<HMENU>& seen, const UserMenuSlots& slots) {
    check(seen.insert(menu->GetSafeHmenu()).second);
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        if (CMenu* sub = menu->GetSubMenu(i)) {
            int slot = -1;
            for (int n = 0; n < kUserMenuCount; ++n)
                if (slots[n] && slots[n]->GetSafeHmenu() == sub->GetSafeHmenu())
                    slot = n;
            // Below a user menu every cascade is a user menu; on the bar the
            // standard menus stand beside them.
            check(slot >= 0 || owner == 0);
            walk(sub, slot + 1, seen, slots);
            continue;
        }
        UINT id = menu->GetMenuItemID(i);
        if (id == 0 || owner == 0)
            continue;
        int item = 0;
        check(UserMenuOfId(id, &item) == owner);
        check(item >= 1 && item <= kUserMenuItemLimit);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(settingsFolder() + "/wveltra.ini", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CMenu bar;
    check(bar.CreateMenu());
    for (const char* name : {"&File", "&Edit", "&Options", "&Navigate", "&Annotate", "&Help"}) {
        CMenu popup;
        check(popup.CreatePopupMenu());
        bar.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(popup.Detach()), name);
    }
    UserMenuSlots slots = {};
    InsertUserMenus(bar, slots);
    std::set<HMENU> seen;
    walk(&bar, 0, seen, slots);
    for (CMenu*& menu : slots) {
        delete menu;
        menu = nullptr;
    }
    return 0;
}
