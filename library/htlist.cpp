/*
 * Keeps a singly linked list in moveable global memory, where the links are handles and a node's
 * fields can be reached only while its block is locked. The helpers readNode and setNext lock,
 * copy and unlock in one go, so the walking functions carry handles from step to step and hold no
 * pointer into a node. Because the head is a sentinel, a removal has a predecessor to relink even
 * when the newest object goes.
 */
#include "library/htlist.h"

#include "library/winutils.h"
#include "platform/kernel/memory.h"

namespace {

// Reads a node's two fields; false when the node cannot be locked.
bool readNode(HGLOBAL h, void** object, HGLOBAL* next) {
    // The handle comes by value, so `next` may point at the very variable that was passed, as in
    // the loop of HTList_count. On failure nothing is written.
    auto* node = static_cast<_HTList*>(GlobalLock(h));
    if (!node)
        return false;
    if (object)
        *object = node->object;
    *next = node->next;
    GlobalUnlock(h);
    return true;
}

void setNext(HGLOBAL h, HGLOBAL next) {
    auto* node = static_cast<_HTList*>(GlobalLock(h));
    if (!node)
        return;
    node->next = next;
    GlobalUnlock(h);
}

} // namespace

HTList HTList_new() {
    // GHND clears the block, so the object and the link start out null, which is an empty list.
    HGLOBAL h = GlobalAlloc(GHND, sizeof(_HTList));
    if (!h) {
        TraceOutOfMemory("htlist", "HTList_new");
        return nullptr;
    }
    // A trial lock: a head that cannot be locked would be useless to the other functions.
    if (!GlobalLock(h)) {
        TraceOutput("%ls %ls: could not lock memory!\r\n", "htlist", "HTList_new");
        GlobalFree(h);
        return nullptr;
    }
    GlobalUnlock(h);
    return h;
}

void HTList_delete(HTList me) {
    HGLOBAL h = me;
    while (h) {
        // The link has to be read before the block is freed.
        HGLOBAL next = nullptr;
        readNode(h, nullptr, &next);
        GlobalFree(h);
        h = next;
    }
}

void HTList_addObject(HTList me, void* newObject) {
    if (!me) {
        Trace("HTList: Trying to add object %p to a nonexisting list\r\n", newObject);
        return;
    }
    HGLOBAL h = GlobalAlloc(GHND, sizeof(_HTList));
    if (!h) {
        TraceOutOfMemory("htlist", "HTList_addObject");
        return;
    }
    auto* node = static_cast<_HTList*>(GlobalLock(h));
    auto* head = static_cast<_HTList*>(GlobalLock(me));
    if (!node || !head) {
        TraceOutput("%ls %ls: could not lock memory!\r\n", "htlist", "HTList_addObject");
        if (head)
            GlobalUnlock(me);
        GlobalFree(h);
        return;
    }
    // The new node takes over the old chain before the head points at it. After adding A and then
    // B the chain is head, B, A, so HTList_indexOf gives 0 for B.
    node->object = newObject;
    node->next = head->next;
    head->next = h;
    GlobalUnlock(h);
    GlobalUnlock(me);
}

int HTList_removeObject(HTList me, void* oldObject) {
    if (!me)
        return 0;
    // Starts at the sentinel, so the first real node is unlinked like the others.
    HGLOBAL previous = me;
    HGLOBAL h = nullptr;
    if (!readNode(me, nullptr, &h))
        return 0;
    while (h) {
        void* object = nullptr;
        HGLOBAL next = nullptr;
        if (!readNode(h, &object, &next))
            return 0;
        if (object == oldObject) {
            setNext(previous, next);
            GlobalFree(h);
            return 1;
        }
        previous = h;
        h = next;
    }
    return 0;
}

// "Last" means last added: the node right behind the head, found without a walk. A null result can
// also be a stored null object.
void* HTList_removeLastObject(HTList me) {
    HGLOBAL first = nullptr;
    if (!me || !readNode(me, nullptr, &first) || !first)
        return nullptr;
    void* object = nullptr;
    HGLOBAL next = nullptr;
    if (!readNode(first, &object, &next))
        return nullptr;
    setNext(me, next);
    GlobalFree(first);
    return object;
}

void* HTList_removeFirstObject(HTList me) {
    HGLOBAL h = nullptr;
    if (!me || !readNode(me, nullptr, &h) || !h)
        return nullptr;
    HGLOBAL previous = me;
    for (;;) {
        void* object = nullptr;
        HGLOBAL next = nullptr;
        if (!readNode(h, &object, &next))
            return nullptr;
        // The node without a successor is the oldest. If it is the only one, `previous` is still
        // the head and the list becomes empty.
        if (!next) {
            setNext(previous, nullptr);
            GlobalFree(h);
            return object;
        }
        previous = h;
        h = next;
    }
}

int HTList_count(HTList me) {
    int count = 0;
    HGLOBAL h = nullptr;
    if (!me || !readNode(me, nullptr, &h))
        return 0;
    // One call both tests the node and moves `h` to the next.
    while (h && readNode(h, nullptr, &h))
        ++count;
    return count;
}

int HTList_indexOf(HTList me, void* object) {
    HGLOBAL h = nullptr;
    if (!me || !readNode(me, nullptr, &h))
        return -1;
    for (int position = 0; h; ++position) {
        void* o = nullptr;
        if (!readNode(h, &o, &h))
            return -1;
        if (o == object)
            return position;
    }
    return -1;
}

void* HTList_objectAt(HTList me, int position) {
    HGLOBAL h = nullptr;
    if (!me || position < 0 || !readNode(me, nullptr, &h))
        return nullptr;
    while (h) {
        void* object = nullptr;
        if (!readNode(h, &object, &h))
            return nullptr;
        // Compared before it is counted down: position 2 passes two nodes and returns the third.
        if (position-- == 0)
            return object;
    }
    return nullptr;
}

int HTList_isEmpty(HTList me) {
    HGLOBAL first = nullptr;
    if (!me || !readNode(me, nullptr, &first))
        return 0;
    return first ? 1 : 0;
}

void* HTList_IncObject(HTList* cursor) {
    void* object = nullptr;
    // The head's own object is null, so the loop steps over the sentinel without a special case.
    // The cursor already names the following node when an object is returned: the returned
    // object's node may be removed before the next call, the following one may not.
    do {
        if (!*cursor)
            return nullptr;
        HGLOBAL next = nullptr;
        if (!readNode(*cursor, &object, &next))
            return nullptr;
        *cursor = next;
    } while (!object);
    return object;
}
