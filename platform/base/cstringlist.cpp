/*
 * Keeps strings in a doubly linked list whose positions are the node pointers themselves, cast,
 * with null for no position. Adding and removing keep the head, the tail and the count in step.
 */
#include "platform/base/cstringlist.h"

POSITION CStringList::AddTail(const char* s) {
    Node* n = new Node{tail_, nullptr, CString(s ? s : "")};
    if (tail_)
        tail_->next = n;
    else
        head_ = n;
    tail_ = n;
    ++count_;
    return position(n);
}

CString CStringList::RemoveTail() {
    if (!tail_)
        return CString();
    // Copied out before RemoveAt frees the node that holds it.
    CString s = tail_->text;
    RemoveAt(position(tail_));
    return s;
}

void CStringList::RemoveAll() {
    while (head_) {
        Node* n = head_;
        head_ = n->next;
        delete n;
    }
    tail_ = nullptr;
    count_ = 0;
}

POSITION CStringList::GetHeadPosition() const {
    return position(head_);
}

POSITION CStringList::GetTailPosition() const {
    return position(tail_);
}

CString& CStringList::GetNext(POSITION& pos) const {
    Node* n = node(pos);
    // The position moves on before the text is returned, so a caller that kept the old position
    // can remove that node and go on walking.
    pos = position(n->next);
    return n->text;
}

CString& CStringList::GetPrev(POSITION& pos) const {
    Node* n = node(pos);
    pos = position(n->prev);
    return n->text;
}

CString& CStringList::GetAt(POSITION pos) const {
    return node(pos)->text;
}

void CStringList::RemoveAt(POSITION pos) {
    // A null position is ignored. Where the node has no neighbour on a side, the head or tail
    // pointer takes its link instead.
    Node* n = node(pos);
    if (!n)
        return;
    (n->prev ? n->prev->next : head_) = n->next;
    (n->next ? n->next->prev : tail_) = n->prev;
    delete n;
    --count_;
}

POSITION CStringList::FindIndex(int index) const {
    if (index < 0)
        return nullptr;
    Node* n = head_;
    while (n && index-- > 0)
        n = n->next;
    return position(n);
}
