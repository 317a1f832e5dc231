/*
 * Provides Global and Local memory blocks on top of malloc, within configurable budgets. A global
 * handle is a table slot number plus one, so the storage can move while the handle stays; a local
 * handle is the block's address itself, with size and lock count kept in a map. Both kinds add
 * their bytes to heldBytes, which fits compares with memoryTotal, and local blocks also count
 * against localHeapSize. Each change of a block's size must update these counters by the same
 * amount, or later allocations are judged wrongly.
 */
#include "platform/kernel/memory.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/kernel/invariant.h"
#include "platform/testing/memory.h"

namespace {

struct GlobalBlock {
    void* data = nullptr;
    void* storage = nullptr; // the allocation itself, header included
    // The bytes asked for, without the header; this is the amount charged to heldBytes.
    DWORD size = 0;
    UINT locks = 0;
    bool used = false;
};

struct LocalBlock {
    UINT size = 0;
    UINT locks = 0;
};

// Slot i of the table is handle i + 1. The table is a plain array from
// realloc, so that leak checkers see the blocks it holds as reachable.
class BlockTable {
  public:
    std::size_t size() const { return count_; }
    GlobalBlock& operator[](std::size_t i) { return rows_[i]; }
    // Starts with 256 rows and doubles when full. Growing may move the rows, so a reference or
    // pointer to one must not be kept across this call. When realloc fails, the old table is still
    // intact.
    bool emplace_back() {
        if (count_ == capacity_) {
            std::size_t more = capacity_ ? capacity_ * 2 : 256;
            auto* rows = static_cast<GlobalBlock*>(std::realloc(rows_, more * sizeof(GlobalBlock)));
            if (!rows)
                return false;
            rows_ = rows;
            capacity_ = more;
        }
        rows_[count_++] = GlobalBlock{};
        return true;
    }

  private:
    GlobalBlock* rows_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
};

BlockTable& globalTable() {
    static BlockTable table;
    return table;
}
// Slots of freed blocks, reused last in, first out, before the table grows.
std::vector<std::size_t>& freeSlots() {
    static std::vector<std::size_t> slots;
    return slots;
}
// Each global block's storage begins with a header naming its table slot, so
// that GlobalHandle finds the handle from the address at once.
struct alignas(16) StorageHeader {
    std::size_t slot;
};
// At 16 bytes, the header leaves the caller's data with the alignment malloc gives for 16-byte
// boundaries.
constexpr std::size_t kStorageHeader = sizeof(StorageHeader);
std::unordered_map<const void*, LocalBlock>& localBlocks() {
    static std::unordered_map<const void*, LocalBlock> map;
    return map;
}

// Signed, because NoteHeldBytes takes negative amounts and could bring it below zero.
long long heldBytes = 0;
long long localBytes = 0;
DWORD memoryTotal = platform::kDefaultMemoryTotal;
UINT localHeapSize = platform::kDefaultLocalHeapSize;
DWORD holdLimit = platform::kDefaultHoldLimit;

// The sum is made in 64 bits: 3,000,000,000 held plus 2,000,000,000 more would wrap in 32 bits and
// seem to fit.
bool fits(unsigned long long more) {
    return heldBytes >= 0 && static_cast<unsigned long long>(heldBytes) + more <= memoryTotal;
}

// Turns a handle into its row, or null for a zero handle, a number past the table or a freed slot.
// The pointer leads into the table and holds only until the table next grows.
GlobalBlock* blockFor(HGLOBAL h) {
    auto n = reinterpret_cast<std::uintptr_t>(h);
    auto& table = globalTable();
    if (n == 0 || n > table.size() || !table[n - 1].used)
        return nullptr;
    return &table[n - 1];
}

// Storage is never empty, so a block of 0 bytes still has an address.
void* allocStorage(DWORD bytes, bool zero) {
    std::size_t n = bytes ? bytes : 1;
    return zero ? std::calloc(1, n) : std::malloc(n);
}

void* allocBlock(DWORD bytes, bool zero) {
    std::size_t n = kStorageHeader + bytes;
    void* raw = zero ? std::calloc(1, n) : std::malloc(n);
    return raw ? static_cast<char*>(raw) + kStorageHeader : nullptr;
}

// The reverse of allocBlock's step past the header; free and realloc need this address, not the
// one callers see.
StorageHeader* headerOf(void* data) {
    return reinterpret_cast<StorageHeader*>(static_cast<char*>(data) - kStorageHeader);
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
    if (!fits(bytes))
        return nullptr;
    void* data = allocBlock(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!data)
        return nullptr;
    auto& table = globalTable();
    std::size_t slot;
    if (!freeSlots().empty()) {
        slot = freeSlots().back();
        freeSlots().pop_back();
        // The free list names only slots of freed blocks.
        VELTRA_ASSERT(!table[slot].used);
    } else {
        // If the table cannot grow, the storage is released again. Nothing has been charged yet,
        // so the counters stay right.
        slot = table.size();
        if (!table.emplace_back()) {
            std::free(headerOf(data));
            return nullptr;
        }
    }
    table[slot] = GlobalBlock{data, headerOf(data), bytes, 0, true};
    headerOf(data)->slot = slot;
    heldBytes += bytes;
    // Adding one keeps slot 0 from becoming a null handle.
    return reinterpret_cast<HGLOBAL>(slot + 1);
}

LPVOID GlobalLock(HGLOBAL h) {
    GlobalBlock* b = blockFor(h);
    if (!b)
        return nullptr;
    // The count does not pin the block: GlobalReAlloc may move it whatever the count is, so the
    // caller must lock again for the new address.
    ++b->locks;
    return b->data;
}

BOOL GlobalUnlock(HGLOBAL h) {
    GlobalBlock* b = blockFor(h);
    if (!b || b->locks == 0)
        return FALSE;
    --b->locks;
    // TRUE means still locked. After two locks, the first unlock gives TRUE and the second FALSE,
    // which is also the answer for a bad handle.
    return b->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalReAlloc(HGLOBAL h, DWORD bytes, UINT flags) {
    GlobalBlock* b = blockFor(h);
    if (!b)
        return nullptr;
    // Only the growth is checked, so shrinking is allowed even when the budget is used up.
    if (bytes > b->size && !fits(bytes - b->size))
        return nullptr;
    // realloc carries the header along, so the slot number in it stays right and the handle does
    // not change. On failure the old block remains valid and charged.
    void* raw = std::realloc(headerOf(b->data), kStorageHeader + bytes);
    if (!raw)
        return nullptr;
    void* data = static_cast<char*>(raw) + kStorageHeader;
    // Needs the old b->size to find the new tail, so it must come before the size is updated.
    if ((flags & GMEM_ZEROINIT) && bytes > b->size)
        std::memset(static_cast<char*>(data) + b->size, 0, bytes - b->size);
    heldBytes += static_cast<long long>(bytes) - b->size;
    b->data = data;
    b->storage = raw;
    b->size = bytes;
    return h;
}

HGLOBAL GlobalFree(HGLOBAL h) {
    GlobalBlock* b = blockFor(h);
    // Free returns the handle on failure and null on success.
    if (!b)
        return h;
    std::free(headerOf(b->data));
    // The size has to be read before the row is reset below.
    heldBytes -= b->size;
    *b = GlobalBlock{};
    // The next GlobalAlloc takes this slot, and so gives out the same handle value; callers must
    // drop theirs after freeing.
    freeSlots().push_back(reinterpret_cast<std::uintptr_t>(h) - 1);
    return nullptr;
}

HGLOBAL GlobalHandle(const void* p) {
    if (!p)
        return nullptr;
    // Only an address the table hands out is read as a block.
    auto* header = headerOf(const_cast<void*>(p));
    auto& table = globalTable();
    std::size_t slot = header->slot;
    if (slot >= table.size() || !table[slot].used || table[slot].data != p)
        return nullptr;
    return reinterpret_cast<HGLOBAL>(slot + 1);
}

DWORD GlobalSize(HGLOBAL h) {
    GlobalBlock* b = blockFor(h);
    return b ? b->size : 0;
}

HLOCAL LocalAlloc(UINT flags, UINT bytes) {
    // A local block must fit both budgets, the local heap and the total.
    if (static_cast<unsigned long long>(localBytes) + bytes > localHeapSize || !fits(bytes))
        return nullptr;
    void* data = allocStorage(bytes, (flags & LMEM_ZEROINIT) != 0);
    if (!data)
        return nullptr;
    localBlocks()[data] = LocalBlock{bytes, 0};
    localBytes += bytes;
    heldBytes += bytes;
    return data;
}

LPVOID LocalLock(HLOCAL h) {
    auto it = localBlocks().find(h);
    if (it == localBlocks().end())
        return nullptr;
    ++it->second.locks;
    // The address is the handle, so locking only counts.
    return h;
}

BOOL LocalUnlock(HLOCAL h) {
    auto it = localBlocks().find(h);
    if (it == localBlocks().end() || it->second.locks == 0)
        return FALSE;
    --it->second.locks;
    return it->second.locks > 0 ? TRUE : FALSE;
}

HLOCAL LocalReAlloc(HLOCAL h, UINT bytes, UINT flags) {
    auto it = localBlocks().find(h);
    if (it == localBlocks().end())
        return nullptr;
    UINT old = it->second.size;
    if (bytes > old &&
        (static_cast<unsigned long long>(localBytes) + (bytes - old) > localHeapSize ||
         !fits(bytes - old)))
        return nullptr;
    // A fixed block keeps its address, so it can only move when the caller allows it.
    if (!(flags & LMEM_MOVEABLE) && bytes > old)
        return nullptr;
    // The address may change, so the entry is taken out under the old one and a copy kept. If
    // realloc fails, the block has not moved and its entry is put back.
    LocalBlock info = it->second;
    localBlocks().erase(it);
    void* data = std::realloc(h, bytes ? bytes : 1);
    if (!data) {
        localBlocks()[h] = info;
        return nullptr;
    }
    if ((flags & LMEM_ZEROINIT) && bytes > old)
        std::memset(static_cast<char*>(data) + old, 0, bytes - old);
    info.size = bytes;
    localBlocks()[data] = info;
    // Widened to signed before subtracting: going from 10 to 4 bytes adds -6, where unsigned
    // arithmetic would wrap.
    localBytes += static_cast<long long>(bytes) - old;
    heldBytes += static_cast<long long>(bytes) - old;
    return data;
}

HLOCAL LocalFree(HLOCAL h) {
    auto it = localBlocks().find(h);
    if (it == localBlocks().end())
        return h;
    localBytes -= it->second.size;
    heldBytes -= it->second.size;
    localBlocks().erase(it);
    std::free(h);
    return nullptr;
}

UINT LocalSize(HLOCAL h) {
    auto it = localBlocks().find(h);
    return it == localBlocks().end() ? 0 : it->second.size;
}

DWORD GetFreeSpace(UINT) {
    if (heldBytes <= 0)
        return memoryTotal;
    if (static_cast<unsigned long long>(heldBytes) >= memoryTotal)
        return 0;
    // The two checks above leave heldBytes between 1 and memoryTotal - 1, so neither the cast nor
    // the subtraction can overflow.
    return memoryTotal - static_cast<DWORD>(heldBytes);
}

namespace platform {

// Charges (or, with a negative delta, releases) memory that is not allocated here. It is counted
// without a check against the total, but reduces what later allocations may take.
void NoteHeldBytes(long long delta) {
    heldBytes += delta;
}

DWORD HeldBytes() {
    if (heldBytes <= 0)
        return 0;
    return heldBytes > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<DWORD>(heldBytes);
}

void SetMemoryTotal(DWORD total) {
    // Lowering the total frees nothing; new blocks and growth are refused until enough has been
    // released.
    memoryTotal = total;
}

void SetLocalHeapSize(UINT bytes) {
    localHeapSize = bytes;
}

// Only answers the question and reserves nothing. Its limit is separate from memoryTotal, and the
// allocation functions above do not consult it.
BOOL CanHold(DWORD bytes) {
    long long held = heldBytes > 0 ? heldBytes : 0;
    return held + static_cast<long long>(bytes) <= static_cast<long long>(holdLimit) ? TRUE : FALSE;
}

void SetHoldLimit(DWORD bytes) {
    holdLimit = bytes;
}

void ClearHoldLimit() {
    holdLimit = kDefaultHoldLimit;
}

} // namespace platform
