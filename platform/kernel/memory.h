// Global and local memory blocks, and the free-memory reading.
//
// Every block is counted: GetFreeSpace reports a fixed total less the bytes the
// browser currently holds in global blocks, local blocks and framework objects.
#pragma once

#include "platform/kernel/types.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
constexpr UINT LHND = LMEM_MOVEABLE | LMEM_ZEROINIT;

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
// Returns the block's address and counts one more lock; null for a bad handle.
LPVOID GlobalLock(HGLOBAL h);
// Counts one lock less; TRUE while the block is still locked afterwards.
BOOL GlobalUnlock(HGLOBAL h);
// Resizes the block (its address may change); the handle stays. Null on failure,
// when the old block is left as it was.
HGLOBAL GlobalReAlloc(HGLOBAL h, DWORD bytes, UINT flags);
// Null on success, the handle itself when it names no block.
HGLOBAL GlobalFree(HGLOBAL h);
// The handle of the live block whose data starts at p.
HGLOBAL GlobalHandle(const void* p);
DWORD GlobalSize(HGLOBAL h);

HLOCAL LocalAlloc(UINT flags, UINT bytes);
LPVOID LocalLock(HLOCAL h);
BOOL LocalUnlock(HLOCAL h);
HLOCAL LocalReAlloc(HLOCAL h, UINT bytes, UINT flags);
HLOCAL LocalFree(HLOCAL h);
UINT LocalSize(HLOCAL h);

// Free memory in bytes: the total less what the browser holds.
DWORD GetFreeSpace(UINT flags);

namespace platform {

constexpr DWORD kDefaultMemoryTotal = 1024u * 1024u * 1024u;
constexpr UINT kDefaultLocalHeapSize = 1024u * 1024u;

// Framework objects route their allocations through this count.
void NoteHeldBytes(long long delta);
DWORD HeldBytes();
// The total that GetFreeSpace counts from; allocations beyond it fail.
void SetMemoryTotal(DWORD total);
// The size of the local heap, where the atoms live.
void SetLocalHeapSize(UINT bytes);

// The most the browser may hold while it builds a page, counted as
// GetFreeSpace counts: a build stops taking text rather than pass it.
constexpr DWORD kDefaultHoldLimit = 256u * 1024u * 1024u;
// TRUE when the browser can take `bytes` more and still hold no more than the
// limit.
BOOL CanHold(DWORD bytes);

} // namespace platform
