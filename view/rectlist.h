// Hot-spot lists: rectangles of the laid-out page, each with the page object
// it belongs to, so that a mouse position can be turned back into an object.
// A list is a head node that lives in its owner plus nodes behind it; a head
// with an empty rectangle marks an empty list. The head keeps the last node,
// so that adding is constant time however long the list.
#pragma once

#include "platform/base/geometry.h"

class CHyperTextObj;

class CRectList final {
  public:
    CRectList() = default;
    // Deletes the chain behind this node, in a loop.
    ~CRectList();
    CRectList(const CRectList&) = delete;
    CRectList& operator=(const CRectList&) = delete;

    // The object of the first rectangle, in the order they were added, that
    // contains `point` (page coordinates); null when none does.
    virtual CHyperTextObj* TestHit(CPoint point);
    virtual void ShowList();
    virtual void MakeListEmpty();
    virtual void AddToList(const CRect& rect, CHyperTextObj* obj);

    CRect m_this;
    CRectList* m_rlNext = nullptr;
    CHyperTextObj* m_Obj = nullptr;

  private:
    // In the head: the last node of the chain, or null when it is the head.
    CRectList* m_rlTail = nullptr;
};
