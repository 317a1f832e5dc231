/*
 * Keeps object pointers in a doubly linked list whose positions are the node addresses themselves.
 * Additions go through insert and removals through unlink, which keep both ends, the count and the
 * held-byte total in step. The objects are not owned: removing a node leaves its object alive.
 */
#include "platform/base/coblist.h"

#include "platform/kernel/memory.h"

struct CObList::Node {
    Node* prev;
    Node* next;
    CObject* object;
};

static CObList::Node* nodeOf(POSITION pos) {
    return reinterpret_cast<CObList::Node*>(pos);
}
static POSITION positionOf(CObList::Node* n) {
    return reinterpret_cast<POSITION>(n);
}

POSITION CObList::insert(Node* before, CObject* o) {
    // A null `before` means append. AddHead on an empty list also arrives here with null, and the
    // new node becomes both head and tail.
    Node* n = new Node{before ? before->prev : tail_, before, o};
    platform::NoteHeldBytes(static_cast<long long>(sizeof(Node)));
    if (n->prev)
        n->prev->next = n;
    else
        head_ = n;
    if (before)
        before->prev = n;
    else
        tail_ = n;
    ++count_;
    return positionOf(n);
}

CObject* CObList::unlink(Node* n) {
    if (n->prev)
        n->prev->next = n->next;
    else
        head_ = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        tail_ = n->prev;
    // Saved before the node is deleted, so that it can be returned.
    CObject* o = n->object;
    delete n;
    platform::NoteHeldBytes(-static_cast<long long>(sizeof(Node)));
    --count_;
    return o;
}

POSITION CObList::AddHead(CObject* o) {
    return insert(head_, o);
}
POSITION CObList::AddTail(CObject* o) {
    return insert(nullptr, o);
}
CObject* CObList::RemoveHead() {
    return head_ ? unlink(head_) : nullptr;
}
CObject* CObList::RemoveTail() {
    return tail_ ? unlink(tail_) : nullptr;
}

void CObList::RemoveAll() {
    while (head_)
        unlink(head_);
}

CObject* CObList::GetHead() const {
    return head_ ? head_->object : nullptr;
}
CObject* CObList::GetTail() const {
    return tail_ ? tail_->object : nullptr;
}
POSITION CObList::GetHeadPosition() const {
    return positionOf(head_);
}
POSITION CObList::GetTailPosition() const {
    return positionOf(tail_);
}

CObject* CObList::GetNext(POSITION& pos) const {
    Node* n = nodeOf(pos);
    // `pos` must not be null. It has already moved on at return, so the node just visited may be
    // removed during a walk.
    pos = positionOf(n->next);
    return n->object;
}

CObject* CObList::GetPrev(POSITION& pos) const {
    Node* n = nodeOf(pos);
    pos = positionOf(n->prev);
    return n->object;
}

CObject* CObList::GetAt(POSITION pos) const {
    return nodeOf(pos)->object;
}

void CObList::RemoveAt(POSITION pos) {
    if (pos)
        unlink(nodeOf(pos));
}

POSITION CObList::Find(CObject* o, POSITION after) const {
    // The search starts behind `after`, so passing the last hit finds the next duplicate.
    for (Node* n = after ? nodeOf(after)->next : head_; n; n = n->next)
        if (n->object == o)
            return positionOf(n);
    return nullptr;
}

POSITION CObList::FindIndex(int index) const {
    if (index < 0 || index >= count_)
        return nullptr;
    Node* n = head_;
    while (index-- > 0)
        n = n->next;
    return positionOf(n);
}
