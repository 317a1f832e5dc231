#include "app/usermenu.h"

#include <bitset>
#include <cstring>

#include "library/winutils.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/decimal.h"
#include "platform/kernel/format.h"
#include "platform/kernel/profile.h"

namespace {

constexpr int kFirstInsertPosition = 4;
constexpr DWORD kBuildValueSize = 1024;
constexpr DWORD kChooseValueSize = 256;
constexpr DWORD kNameSize = 256;
constexpr DWORD kTypeSize = 10;

// The menus whose building has begun, so that no cascade builds one again.
using Building = std::bitset<kUserMenuCount>;

bool isUserMenu(int menu) {
    return menu >= 1 && menu <= kUserMenuCount;
}

void sectionOf(int menu, char (&section)[32]) {
    wsprintf(section, "User Menu%d", menu);
}

void readKey(const char* section, const char* key, char* value, DWORD size) {
    GetPrivateProfileString(section, key, "", value, size, kIniFile);
}

// The menu a cascade's tail names, read as the pattern "User Menu%d" reads
// it (a blank matches any run of blanks, the number may have a sign and
// blanks before it); 0 when it names none of the ten.
int cascadeTarget(const char* tail) {
    const char* p = tail;
    if (std::strncmp(p, "User", 4) != 0)
        return 0;
    p += 4;
    while (isAsciiSpace(static_cast<unsigned char>(*p)))
        ++p;
    if (std::strncmp(p, "Menu", 4) != 0)
        return 0;
    p += 4;
    while (isAsciiSpace(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '+')
        ++p;
    long long value = 0;
    if (readDecimal(p, 100, &value) == p || !isUserMenu(static_cast<int>(value)))
        return 0;
    return static_cast<int>(value);
}

HMENU buildMenu(int menu, const char* section, UserMenuSlots& slots, Building& building);

// A cascade into menu `target`: left out when that menu is built or being
// built already, so each menu is built once and no cascade loops.
void appendCascade(CMenu& popup, int target, UserMenuSlots& slots, Building& building) {
    if (!target || slots[target - 1] || building[static_cast<std::size_t>(target - 1)])
        return;
    char section[32];
    sectionOf(target, section);
    HMENU cascade = buildMenu(target, section, slots, building);
    char name[kNameSize];
    readKey(section, "Menu_Name", name, sizeof name);
    if (cascade)
        popup.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(cascade), name);
}

HMENU buildMenu(int menu, const char* section, UserMenuSlots& slots, Building& building) {
    if (!isUserMenu(menu) || slots[menu - 1] || building[static_cast<std::size_t>(menu - 1)])
        return nullptr;
    building.set(static_cast<std::size_t>(menu - 1));
    auto* popup = new CMenu;
    slots[menu - 1] = popup;
    if (!popup->CreatePopupMenu())
        OutputDebugString("Unable to create pop-up menu! \r\n");
    for (int item = 1; item <= kUserMenuItemLimit; ++item) {
        char key[16];
        wsprintf(key, "Item%d", item);
        char value[kBuildValueSize];
        readKey(section, key, value, sizeof value);
        if (!*value)
            break;
        char* comma = std::strchr(value, ',');
        const char* tail = "";
        if (comma) {
            *comma = '\0';
            tail = comma + 1;
        }
        if (std::strcmp(value, "MENU") == 0)
            appendCascade(*popup, cascadeTarget(tail), slots, building);
        else if (std::strcmp(value, "SEPARATOR") == 0)
            popup->AppendMenu(MF_SEPARATOR);
        else
            popup->AppendMenu(MF_STRING, static_cast<std::uintptr_t>(GetMenuId(menu, item)), value);
    }
    return popup->GetSafeHmenu();
}

} // namespace

int GetMenuId(int menu, int item) {
    if (!isUserMenu(menu))
        return -1;
    return kUserMenuIdBase + 100 * (menu - 1) + item;
}

int UserMenuOfId(UINT id, int* item) {
    if (id <= kUserMenuIdBase)
        return 0;
    UINT offset = id - kUserMenuIdBase - 1;
    int menu = static_cast<int>(offset / 100) + 1;
    int number = static_cast<int>(offset % 100) + 1;
    if (!isUserMenu(menu) || number > kUserMenuItemLimit)
        return 0;
    if (item)
        *item = number;
    return menu;
}

HMENU AppendPopupMenu(const int* menu, const char* section, UserMenuSlots& slots) {
    Building building;
    return menu ? buildMenu(*menu, section, slots, building) : nullptr;
}

void InsertUserMenus(CMenu& bar, UserMenuSlots& slots) {
    int position = kFirstInsertPosition;
    for (int menu = 1; menu <= kUserMenuCount; ++menu) {
        // A menu built as a cascade of one built before keeps its place there.
        if (slots[menu - 1])
            continue;
        ++position;
        char section[32];
        sectionOf(menu, section);
        char type[kTypeSize];
        readKey(section, "Menu_Type", type, sizeof type);
        if (std::strcmp(type, "TOPLEVEL") != 0)
            continue;
        char name[kNameSize];
        readKey(section, "Menu_Name", name, sizeof name);
        if (!*name)
            break;
        HMENU popup = AppendPopupMenu(&menu, section, slots);
        if (!bar.InsertMenu(static_cast<UINT>(position), MF_BYPOSITION | MF_POPUP,
                            reinterpret_cast<std::uintptr_t>(popup), name))
            OutputDebugString("Couldn't append menu...");
        // The visit starts again at the second menu, the position kept.
        menu = 1;
    }
}

bool UserMenuAddress(int menu, int item, CString* address) {
    if (!isUserMenu(menu) || item < 1 || item > kUserMenuItemLimit)
        return false;
    char section[32];
    sectionOf(menu, section);
    char key[16];
    wsprintf(key, "Item%d", item);
    char value[kChooseValueSize];
    readKey(section, key, value, sizeof value);
    if (!*value)
        return false;
    const char* comma = std::strchr(value, ',');
    *address = comma ? comma + 1 : "";
    return true;
}
