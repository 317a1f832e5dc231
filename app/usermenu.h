// The user-defined menus: sections "User Menu1" to "User Menu10" of the
// settings file, each a list of labelled addresses, separators and cascades
// into other user menus; those of type "TOPLEVEL" join the menu bar.
#pragma once

#include "platform/user/menu.h"

constexpr int kUserMenuCount = 10;
// Item numbers from 1; an item of 100 or more would take the ids of the
// next menu, so the item loop stops before it.
constexpr int kUserMenuItemLimit = 99;
// Items 1 to 40 of each menu have a command handler; later ones show
// disabled.
constexpr int kUserMenuHandledItems = 40;
constexpr int kUserMenuIdBase = 10000;

// The pop-ups built, one slot per menu number (slot n - 1 for menu n).
using UserMenuSlots = CMenu* [kUserMenuCount];

// The command id of item `item` of user menu `menu`: 10000 + 100 x (menu -
// 1) + item; -1 for a menu number outside 1 to 10.
int GetMenuId(int menu, int item);
// The menu number of an item's command id, or 0 when the id names no item of
// a user menu; the item number into `item`.
int UserMenuOfId(UINT id, int* item);

// Builds user menu `*menu` from section `section` into its slot, and through
// its cascades the menus it names that are not built yet. Returns the
// pop-up's handle (null when the slot was already built or the number names
// no user menu).
HMENU AppendPopupMenu(const int* menu, const char* section, UserMenuSlots& slots);

// Builds the user menus and inserts the top-level ones into `bar` (the
// loaded menu resource 2) by the position rule of the main frame.
void InsertUserMenus(CMenu& bar, UserMenuSlots& slots);

// The address of item `item` of user menu `menu` as the settings file holds
// it now: the text after the first comma ("" without one). False when the
// key is empty or the item is no item of a user menu.
bool UserMenuAddress(int menu, int item, CString* address);
