// Growable byte buffers. A chunk is not zero-terminated unless its user
// terminates it. Every growth is checked: a byte that cannot be stored (no
// memory, or the browser's memory limit reached) is dropped and `size` stays
// as it was.
#pragma once

struct HTChunk {
    int size;      // bytes in use
    int growby;    // growth step in bytes
    int allocated; // bytes allocated for data
    char* data;    // null until the first byte
};

HTChunk* HTChunkCreate(int growby);
void HTChunkClear(HTChunk* ch);
void HTChunkFree(HTChunk* ch);
void HTChunkPutc(HTChunk* ch, char c);
void HTChunkTerminate(HTChunk* ch);
void HTChunkPuts(HTChunk* ch, const char* s);
