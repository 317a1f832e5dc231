/*
 * Keeps menus as trees of items in a table keyed by handle, with CMenu objects as thin wrappers
 * that hold just the handle. Two more tables lead from a handle back to its object: one for
 * objects attached by the program, one for temporaries that FromHandle makes on demand. Editing
 * calls find their item by position or command, then change the table's data. LoadMenu builds a
 * whole tree from a template before attaching it. Destroying a menu clears its entries in all
 * three tables and goes on into its pop-ups.
 */
#include "platform/user/menu.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One menu: its items in order. A pop-up item names the menu it opens, which
// this menu owns.
struct HMENU__ {
    struct Item {
        UINT flags;
        // The command id; 0 for a separator and kNoItem for a pop-up.
        UINT id;
        std::string text;
        // Null unless the item opens a pop-up; code tests this rather than MF_POPUP to tell the
        // two apart.
        HMENU popup;
    };
    std::vector<Item> items;
};

namespace {

// The item state a menu keeps; position and command flags are only asked.
constexpr UINT kStateFlags =
    MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_HELP;
// Serves as the failure result of the state calls, as the id of pop-up items, and as a position
// past the end for AppendMenu.
constexpr UINT kNoItem = 0xFFFFFFFF;

// Handles are numbers never used twice, so a stale handle names no menu.
std::unordered_map<HMENU, std::unique_ptr<HMENU__>>& menus() {
    static std::unordered_map<HMENU, std::unique_ptr<HMENU__>> map;
    return map;
}

// Handles come from this counter and are not addresses, so they must never be dereferenced; dataOf
// gives the data behind one.
std::uintptr_t nextHandle = 0x1000;

// The objects standing for menus: those attached by the program, and the
// layer's temporaries made by FromHandle.
std::unordered_map<HMENU, CMenu*>& attached() {
    static std::unordered_map<HMENU, CMenu*> map;
    return map;
}

// A temporary is let go of its menu before it is deleted: it never destroys it.
struct TemporaryDeleter {
    void operator()(CMenu* menu) const {
        menu->m_hMenu = nullptr;
        delete menu;
    }
};

std::unordered_map<HMENU, std::unique_ptr<CMenu, TemporaryDeleter>>& temporaries() {
    static std::unordered_map<HMENU, std::unique_ptr<CMenu, TemporaryDeleter>> map;
    return map;
}

// Null for a null or destroyed handle, which is how the callers detect one.
HMENU__* dataOf(HMENU h) {
    auto it = menus().find(h);
    return it == menus().end() ? nullptr : it->second.get();
}

HMENU makeMenu() {
    auto h = reinterpret_cast<HMENU>(nextHandle++);
    menus()[h] = std::make_unique<HMENU__>();
    return h;
}

// Whether `inner` is `outer` or lies somewhere among its pop-ups.
bool holds(HMENU outer, HMENU inner) {
    if (outer == inner)
        return true;
    HMENU__* m = dataOf(outer);
    if (!m)
        return false;
    // The walk ends only because pop-ups form a tree; a menu placed among its own pop-ups would
    // make it recurse without end.
    for (const auto& item : m->items)
        if (item.popup && holds(item.popup, inner))
            return true;
    return false;
}

// Where an item was found; a null menu means not found. The index holds only until the item list
// changes.
struct Place {
    HMENU__* menu = nullptr;
    std::size_t index = 0;
};

// The item by position in `h`, or by command in `h` and its pop-ups (the
// first one found).
Place findItem(HMENU h, UINT nItem, UINT nFlags) {
    HMENU__* m = dataOf(h);
    if (!m)
        return {};
    // Positions count in `h` alone and never reach into pop-ups.
    if (nFlags & MF_BYPOSITION) {
        if (nItem >= m->items.size())
            return {};
        return {m, nItem};
    }
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        const auto& item = m->items[i];
        // A pop-up is searched before the items after it, and its own id is not compared. With a
        // pop-up holding command 20 followed by a plain item 20, the one inside the pop-up is
        // found.
        if (item.popup) {
            Place inner = findItem(item.popup, nItem, nFlags);
            if (inner.menu)
                return inner;
        } else if (!(item.flags & MF_SEPARATOR) && item.id == nItem) {
            return {m, i};
        }
    }
    return {};
}

// A new item from the flags of an append, insert or modify; FALSE when a
// pop-up names no menu or would hold the menu it goes into.
bool makeItem(HMENU into, UINT nFlags, std::uintptr_t nIDNewItem, LPCSTR text,
              HMENU__::Item& item) {
    // Drops lookup bits such as MF_BYPOSITION, so that GetMenuState returns state alone.
    item.flags = nFlags & kStateFlags;
    item.text = text && !(nFlags & MF_SEPARATOR) ? text : "";
    item.popup = nullptr;
    item.id = 0;
    if (nFlags & MF_SEPARATOR) {
        // A separator wins over MF_POPUP: the bit is cleared and nIDNewItem is ignored.
        item.flags &= ~MF_POPUP;
        return true;
    }
    if (nFlags & MF_POPUP) {
        auto popup = reinterpret_cast<HMENU>(nIDNewItem);
        // holds counts a menu as holding itself, so `into` is refused as its own pop-up too.
        if (!dataOf(popup) || holds(popup, into))
            return false;
        item.popup = popup;
        item.id = kNoItem;
        return true;
    }
    item.id = static_cast<UINT>(nIDNewItem);
    return true;
}

// Fills each pop-up before appending it to its parent, recursing as deep as the template goes.
// AppendMenu needs an object, so FromHandle supplies a temporary for `h`.
void fillFromTemplate(HMENU h, const std::vector<MenuTemplateItem>& items) {
    CMenu* menu = CMenu::FromHandle(h);
    for (const auto& t : items) {
        if (t.flags & MF_POPUP) {
            HMENU popup = makeMenu();
            fillFromTemplate(popup, t.popup);
            menu->AppendMenu(t.flags, reinterpret_cast<std::uintptr_t>(popup), t.text);
        } else {
            menu->AppendMenu(t.flags, t.id, t.text);
        }
    }
}

} // namespace

BOOL DestroyMenu(HMENU hMenu) {
    auto it = menus().find(hMenu);
    if (it == menus().end())
        return FALSE;
    // The data is taken out before the entry is erased, because the pop-ups listed in it are still
    // needed below.
    std::unique_ptr<HMENU__> gone = std::move(it->second);
    menus().erase(it);
    // Deletes the temporary object, so a pointer to it from FromHandle or GetSubMenu must not be
    // used after this.
    temporaries().erase(hMenu);
    if (auto a = attached().find(hMenu); a != attached().end()) {
        // The attached object outlives its menu; with the handle cleared, its destructor has
        // nothing left to destroy.
        a->second->m_hMenu = nullptr;
        attached().erase(a);
    }
    for (const auto& item : gone->items)
        if (item.popup)
            DestroyMenu(item.popup);
    return TRUE;
}

BOOL IsMenu(HMENU hMenu) {
    return dataOf(hMenu) != nullptr;
}

// An object that still has a handle destroys the menu with it; call Detach first to keep the menu.
CMenu::~CMenu() {
    if (m_hMenu)
        DestroyMenu();
}

BOOL CMenu::CreateMenu() {
    return Attach(makeMenu());
}

BOOL CMenu::CreatePopupMenu() {
    return Attach(makeMenu());
}

BOOL CMenu::LoadMenu(UINT nIDResource) {
    const std::vector<MenuTemplateItem>* items = platform::FindMenuTemplate(nIDResource);
    // Tested before anything is built, so an unknown template or an object that already has a menu
    // creates no new handles.
    if (!items || m_hMenu)
        return FALSE;
    HMENU h = makeMenu();
    fillFromTemplate(h, *items);
    return Attach(h);
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu)
        return FALSE;
    // Detaching first takes this object out of the attached table; the handle is kept in `h`
    // because the member is cleared.
    HMENU h = Detach();
    return ::DestroyMenu(h);
}

BOOL CMenu::Attach(HMENU hMenu) {
    if (m_hMenu || !IsMenu(hMenu))
        return FALSE;
    m_hMenu = hMenu;
    attached()[hMenu] = this;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU h = m_hMenu;
    // The entry goes only if it names this object: a temporary was never entered, and a later
    // Attach of the same handle may have put another object there.
    if (auto a = attached().find(h); a != attached().end() && a->second == this)
        attached().erase(a);
    m_hMenu = nullptr;
    return h;
}

CMenu* CMenu::FromHandle(HMENU hMenu) {
    if (!IsMenu(hMenu))
        return nullptr;
    // Attached objects come first, so the program's own object is returned even if a temporary was
    // made for the handle earlier.
    if (auto a = attached().find(hMenu); a != attached().end())
        return a->second;
    // Repeated calls for a handle return the same temporary, which this table owns; callers must
    // not delete it.
    auto& slot = temporaries()[hMenu];
    if (!slot) {
        slot.reset(new CMenu);
        // Not attached: FromHandle finds it among the temporaries.
        slot->m_hMenu = hMenu;
    }
    return slot.get();
}

BOOL CMenu::AppendMenu(UINT nFlags, std::uintptr_t nIDNewItem, LPCSTR lpszNewItem) {
    // kNoItem lies past the last position, so InsertMenu falls back to the end of the list.
    return InsertMenu(kNoItem, nFlags | MF_BYPOSITION, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, std::uintptr_t nIDNewItem, LPCSTR lpszNewItem) {
    HMENU__* m = dataOf(m_hMenu);
    if (!m)
        return FALSE;
    HMENU__* into = m;
    // The end is the default place: with 3 items, position 1 inserts before the second, while
    // position 7 appends.
    std::size_t at = m->items.size();
    if (nFlags & MF_BYPOSITION) {
        if (nPosition < m->items.size())
            at = nPosition;
    } else {
        // By command, the new item goes in front of the one found, in whichever pop-up that lies.
        Place p = findItem(m_hMenu, nPosition, MF_BYCOMMAND);
        if (!p.menu)
            return FALSE;
        into = p.menu;
        at = p.index;
    }
    HMENU__::Item item;
    if (!makeItem(m_hMenu, nFlags, nIDNewItem, lpszNewItem, item))
        return FALSE;
    into->items.insert(into->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, std::uintptr_t nIDNewItem, LPCSTR lpszNewItem) {
    Place p = findItem(m_hMenu, nPosition, nFlags);
    if (!p.menu)
        return FALSE;
    HMENU__::Item item;
    // The new item is built aside, so a refused change leaves the old one as it was.
    if (!makeItem(m_hMenu, nFlags, nIDNewItem, lpszNewItem, item))
        return FALSE;
    HMENU__::Item& old = p.menu->items[p.index];
    // A pop-up replaced by something else is destroyed.
    HMENU oldPopup = old.popup != item.popup ? old.popup : nullptr;
    // Replaced before the old pop-up is destroyed, so the item never names a dead handle. Passing
    // the same pop-up again changes its text and state and keeps the pop-up.
    old = std::move(item);
    if (oldPopup)
        ::DestroyMenu(oldPopup);
    return TRUE;
}

// Takes the item out; its pop-up is destroyed or left to the caller.
static BOOL removeItem(HMENU menu, UINT nPosition, UINT nFlags, bool destroyPopup) {
    Place p = findItem(menu, nPosition, nFlags);
    if (!p.menu)
        return FALSE;
    // Read before the erase, which destroys the item.
    HMENU popup = p.menu->items[p.index].popup;
    p.menu->items.erase(p.menu->items.begin() + static_cast<std::ptrdiff_t>(p.index));
    if (popup && destroyPopup)
        ::DestroyMenu(popup);
    return TRUE;
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) {
    return removeItem(m_hMenu, nPosition, nFlags, true);
}

// A pop-up taken out this way stays alive with no parent to destroy it, so the caller must destroy
// it or place it in a menu again.
BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) {
    return removeItem(m_hMenu, nPosition, nFlags, false);
}

// nCheck carries both the lookup mode and the new state. Returns the old MF_CHECKED bit, or
// kNoItem when there is no such item.
UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
    Place p = findItem(m_hMenu, nIDCheckItem, nCheck);
    if (!p.menu)
        return kNoItem;
    UINT& flags = p.menu->items[p.index].flags;
    UINT previous = flags & MF_CHECKED;
    // Replaces the check bit alone: a grayed, checked item given MF_UNCHECKED stays grayed.
    flags = (flags & ~MF_CHECKED) | (nCheck & MF_CHECKED);
    return previous;
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
    Place p = findItem(m_hMenu, nIDEnableItem, nEnable);
    if (!p.menu)
        return kNoItem;
    UINT& flags = p.menu->items[p.index].flags;
    UINT previous = flags & (MF_GRAYED | MF_DISABLED);
    // MF_ENABLED is 0, so passing it clears both bits.
    flags = (flags & ~(MF_GRAYED | MF_DISABLED)) | (nEnable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const {
    // A pop-up item can be asked about by position only, as the search by command looks inside
    // pop-ups and not at them.
    Place p = findItem(m_hMenu, nID, nFlags);
    return p.menu ? p.menu->items[p.index].flags : kNoItem;
}

int CMenu::GetMenuItemCount() const {
    HMENU__* m = dataOf(m_hMenu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

// kNoItem stands for a pop-up, a position out of range or a dead menu; a separator gives 0.
UINT CMenu::GetMenuItemID(int nPos) const {
    HMENU__* m = dataOf(m_hMenu);
    if (!m || nPos < 0 || static_cast<std::size_t>(nPos) >= m->items.size())
        return kNoItem;
    const auto& item = m->items[static_cast<std::size_t>(nPos)];
    if (item.popup)
        return kNoItem;
    return item.flags & MF_SEPARATOR ? 0 : item.id;
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
    Place p = findItem(m_hMenu, nIDItem, nFlags);
    // When nothing is found the string is emptied and the length is 0, the same result as for an
    // item without text.
    rString = p.menu ? p.menu->items[p.index].text.c_str() : "";
    return rString.GetLength();
}

CMenu* CMenu::GetSubMenu(int nPos) const {
    HMENU__* m = dataOf(m_hMenu);
    if (!m || nPos < 0 || static_cast<std::size_t>(nPos) >= m->items.size())
        return nullptr;
    HMENU popup = m->items[static_cast<std::size_t>(nPos)].popup;
    return popup ? FromHandle(popup) : nullptr;
}
