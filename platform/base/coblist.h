// The framework's list of object pointers, with positions that stay valid
// until their node is removed.
#pragma once

#include "platform/base/object.h"

struct __POSITION;
using POSITION = __POSITION*;

class CObList : public CObject {
  public:
    explicit CObList(int blockSize = 10) { (void)blockSize; }
    ~CObList() override { RemoveAll(); }
    CObList(const CObList&) = delete;
    CObList& operator=(const CObList&) = delete;

    int GetCount() const { return count_; }
    BOOL IsEmpty() const { return count_ == 0; }
    POSITION AddHead(CObject* o);
    POSITION AddTail(CObject* o);
    CObject* RemoveHead();
    CObject* RemoveTail();
    void RemoveAll();
    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;
    CObject* GetHead() const;
    CObject* GetTail() const;
    // Returns the object at `pos` and moves `pos` on (null past the end).
    CObject* GetNext(POSITION& pos) const;
    CObject* GetPrev(POSITION& pos) const;
    CObject* GetAt(POSITION pos) const;
    void RemoveAt(POSITION pos);
    POSITION Find(CObject* o, POSITION after = nullptr) const;
    POSITION FindIndex(int index) const;

    struct Node;

  private:
    POSITION insert(Node* before, CObject* o);
    CObject* unlink(Node* n);
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    int count_ = 0;
};
