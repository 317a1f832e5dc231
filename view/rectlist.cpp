/*
 * Stores the first rectangle in the head itself and later ones in heap nodes linked behind it, so
 * a hit test walking from the head finds the earliest match. A static flag shared by the lists
 * lets one destructor free a whole chain.
 */
#include "view/rectlist.h"

#include <new>

#include "platform/kernel/debug.h"
#include "platform/kernel/format.h"

// Cleared while a chain is being freed, so that the destructor of each deleted node returns at
// once instead of deleting the nodes behind it again.
static int bRectRecurse = 1;

CRectList::~CRectList() {
    if (!bRectRecurse)
        return;
    bRectRecurse = 0;
    CRectList* node = m_rlNext;
    while (node) {
        CRectList* next = node->m_rlNext;
        delete node;
        node = next;
    }
    m_rlNext = nullptr;
    m_rlTail = nullptr;
    bRectRecurse = 1;
}

void CRectList::AddToList(const CRect& rect, CHyperTextObj* obj) {
    // An empty `rect` leaves the head still empty, so the next call overwrites it.
    if (m_this.IsRectEmpty()) {
        m_this = rect;
        m_Obj = obj;
        return;
    }
    // The tail is the last node unless nodes were linked behind it by hand.
    CRectList* last = m_rlTail ? m_rlTail : this;
    while (last->m_rlNext)
        last = last->m_rlNext;
    // If no memory is left, the rectangle is dropped and the chain stays as it was.
    auto* node = new (std::nothrow) CRectList;
    if (!node)
        return;
    node->m_this = rect;
    node->m_Obj = obj;
    last->m_rlNext = node;
    m_rlTail = node;
}

CHyperTextObj* CRectList::TestHit(CPoint point) {
    for (CRectList* node = this; node; node = node->m_rlNext)
        if (!node->m_this.IsRectEmpty() && node->m_this.PtInRect(point))
            return node->m_Obj;
    return nullptr;
}

void CRectList::MakeListEmpty() {
    delete m_rlNext; // deletes the whole chain behind it
    m_rlNext = nullptr;
    m_rlTail = nullptr;
    m_this.SetRectEmpty();
    m_Obj = nullptr;
}

void CRectList::ShowList() {
    static char line[80];
    for (CRectList* node = this; node && !node->m_this.IsRectEmpty(); node = node->m_rlNext) {
        wsprintf(line, "Hot spot at [(%d,%d),(%d,%d)].\r\n", node->m_this.left, node->m_this.top,
                 node->m_this.right, node->m_this.bottom);
        OutputDebugString(line);
    }
}
