// Menus: a menu bar or pop-up menu of items, each a command (text, id,
// checked and enabled states), a separator or a pop-up. A frame shows its
// menu bar above its client area; before a pop-up opens, the frame updates
// its items through the command route (CFrameWnd::OnInitMenuPopup), so
// commands without a handler are disabled and update handlers set the check
// marks. Choosing an item sends WM_COMMAND with its id to the frame.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/object.h"
#include "platform/user/resource.h"
#include "platform/user/wnd.h"

class CMenu : public CObject {
  public:
    CMenu() = default;
    // Destroys the menu it holds unless it was detached.
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    // From a menu template of the resources.
    BOOL LoadMenu(UINT nIDResource);
    BOOL DestroyMenu();
    BOOL Attach(HMENU hMenu);
    HMENU Detach();
    HMENU GetSafeHmenu() const { return m_hMenu; }
    // A temporary object standing for `hMenu` (owned by the layer, not
    // destroying the menu).
    static CMenu* FromHandle(HMENU hMenu);

    // With MF_POPUP, nIDNewItem is the pop-up's HMENU, which the menu then
    // owns.
    BOOL AppendMenu(UINT nFlags, std::uintptr_t nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, std::uintptr_t nIDNewItem = 0,
                    LPCSTR lpszNewItem = nullptr);
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, std::uintptr_t nIDNewItem = 0,
                    LPCSTR lpszNewItem = nullptr);
    // Removes the item; a pop-up removed is destroyed (DeleteMenu) or kept
    // for the caller (RemoveMenu).
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    BOOL RemoveMenu(UINT nPosition, UINT nFlags);

    // Return the previous state (MF_CHECKED / MF_GRAYED ...), 0xFFFFFFFF for
    // an item the menu (or its pop-ups) does not hold.
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    int GetMenuItemCount() const;
    // 0xFFFFFFFF for a pop-up, 0 for a separator.
    UINT GetMenuItemID(int nPos) const;
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
    CMenu* GetSubMenu(int nPos) const;

    HMENU m_hMenu = nullptr;
};

BOOL DestroyMenu(HMENU hMenu);
BOOL IsMenu(HMENU hMenu);
