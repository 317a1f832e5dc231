/*
 * Grows a byte buffer by a fixed step whenever it is full. The other put calls go through
 * HTChunkPutc, the one place that allocates data, and none of them returns a result, so a caller
 * learns of a lost byte only from size.
 */
#include "library/htchunk.h"

#include <climits>

#include "library/winutils.h"
#include "platform/kernel/memory.h"

HTChunk* HTChunkCreate(int growby) {
    auto* ch = static_cast<HTChunk*>(WinMalloc(sizeof(HTChunk), "htchunk", __LINE__));
    if (!ch) {
        TraceOutOfMemory("htchunk", "cretion of chunk");
        return nullptr;
    }
    ch->size = 0;
    ch->growby = growby;
    ch->allocated = 0;
    ch->data = nullptr;
    return ch;
}

// growby is kept, so the same chunk can be filled again.
void HTChunkClear(HTChunk* ch) {
    if (!ch)
        return;
    WinFree(ch->data);
    ch->data = nullptr;
    ch->size = 0;
    ch->allocated = 0;
}

void HTChunkFree(HTChunk* ch) {
    if (!ch)
        return;
    WinFree(ch->data);
    WinFree(ch);
}

void HTChunkPutc(HTChunk* ch, char c) {
    if (!ch)
        return;
    if (ch->size >= ch->allocated) {
        // A growby of zero or less would make no room, so it counts as 1.
        int step = ch->growby > 0 ? ch->growby : 1;
        if (ch->allocated > INT_MAX - step) {
            TraceOutOfMemory("htchunk", "HTChunkPutc");
            return;
        }
        int wanted = ch->allocated + step;
        // A chunk never takes the browser past the memory limit.
        if (!platform::CanHold(static_cast<DWORD>(step))) {
            TraceOutOfMemory("htchunk", "HTChunkPutc");
            return;
        }
        // A local takes the result first, so a null does not overwrite ch->data.
        char* data = static_cast<char*>(ch->data ? WinRealloc(ch->data, wanted)
                                                 : WinMalloc(wanted, "htchunk", __LINE__));
        if (!data) {
            TraceOutOfMemory("htchunk", "HTChunkPutc");
            return;
        }
        ch->data = data;
        ch->allocated = wanted;
    }
    ch->data[ch->size++] = c;
}

// The zero counts in size: "ab" ends with size 3, and later bytes land behind it.
void HTChunkTerminate(HTChunk* ch) {
    HTChunkPutc(ch, '\0');
}

void HTChunkPuts(HTChunk* ch, const char* s) {
    if (!s)
        return;
    for (; *s; ++s)
        HTChunkPutc(ch, *s);
}
