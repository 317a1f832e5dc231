// Lists of untyped object pointers. A list is named by the handle of its head
// node, a sentinel; each node is a moveable global block. New objects go in
// right behind the head, so position 0 is the newest. The list owns its nodes,
// never its objects.
#pragma once

#include "platform/kernel/types.h"

struct _HTList {
    void* object;
    HGLOBAL next;
};

using HTList = HGLOBAL;

HTList HTList_new();
void HTList_delete(HTList me);
void HTList_addObject(HTList me, void* newObject);
// Removes the newest occurrence; 1 when one was found.
int HTList_removeObject(HTList me, void* oldObject);
// Removes and returns the newest object.
void* HTList_removeLastObject(HTList me);
// Removes and returns the oldest object.
void* HTList_removeFirstObject(HTList me);
int HTList_count(HTList me);
int HTList_indexOf(HTList me, void* object);
void* HTList_objectAt(HTList me, int position);
// 1 when the list holds at least one object: callers rely on this sense.
int HTList_isEmpty(HTList me);
// Set `cursor` to the list before the first call; each call returns the next
// non-null object, newest first, and null at the end.
void* HTList_IncObject(HTList* cursor);
