/*
 * Checks the global and local heap calls and the memory accounting behind them: a block's size,
 * locks and contents through resizing and freeing, the free space reported, and failure at a
 * limit. The total and the local heap size are process-wide, so a test that lowers one puts the
 * default back at its end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/kernel/memory.h"

TEST(GlobalMemory, MoveableBlockLifecycle) {
    HGLOBAL h = GlobalAlloc(GHND, 64);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(64u, GlobalSize(h));
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(nullptr, p);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(0, p[i]) << "zero-filled at " << i;
    EXPECT_EQ(h, GlobalHandle(p));
    std::memcpy(p, "keep", 5);

    EXPECT_TRUE(GlobalLock(h) != nullptr);
    // Two locks are held, so the first unlock leaves one and returns TRUE; the second reaches zero
    // and returns FALSE.
    EXPECT_EQ(TRUE, GlobalUnlock(h)) << "still locked once";
    EXPECT_EQ(FALSE, GlobalUnlock(h));
    EXPECT_EQ(FALSE, GlobalUnlock(h)) << "unlocking an unlocked block";

    // The handle survives the resize but the address may not, so the block is locked again and p
    // is not used after this.
    ASSERT_EQ(h, GlobalReAlloc(h, 100000, GMEM_MOVEABLE | GMEM_ZEROINIT));
    auto* q = static_cast<unsigned char*>(GlobalLock(h));
    EXPECT_STREQ("keep", reinterpret_cast<char*>(q));
    EXPECT_EQ(0, q[99999]);
    EXPECT_EQ(h, GlobalHandle(q));
    GlobalUnlock(h);

    EXPECT_EQ(nullptr, GlobalFree(h));
    EXPECT_EQ(h, GlobalFree(h)) << "a freed handle names no block";
    EXPECT_EQ(nullptr, GlobalLock(h));
}

TEST(GlobalMemory, FreeSpaceMovesWithWhatIsHeld) {
    // Free space is compared with this starting value because other code in the process may hold
    // memory too.
    DWORD before = GetFreeSpace(0);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 10000);
    EXPECT_EQ(before - 10000, GetFreeSpace(0));
    GlobalReAlloc(h, 30000, GMEM_MOVEABLE);
    EXPECT_EQ(before - 30000, GetFreeSpace(0));
    HLOCAL l = LocalAlloc(LPTR, 500);
    EXPECT_EQ(before - 30500, GetFreeSpace(0));
    platform::NoteHeldBytes(1000);
    EXPECT_EQ(before - 31500, GetFreeSpace(0));
    platform::NoteHeldBytes(-1000);
    LocalFree(l);
    GlobalFree(h);
    EXPECT_EQ(before, GetFreeSpace(0));
}

TEST(GlobalMemory, AllocationsBeyondTheTotalFail) {
    // Leaves room for 4096 bytes above what is already held: 8192 fails and 1024 fits.
    platform::SetMemoryTotal(platform::HeldBytes() + 4096);
    EXPECT_EQ(nullptr, GlobalAlloc(GMEM_MOVEABLE, 8192));
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 1024);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(nullptr, GlobalReAlloc(h, 8192, GMEM_MOVEABLE));
    EXPECT_EQ(1024u, GlobalSize(h)) << "a failed resize leaves the block";
    GlobalFree(h);
    platform::SetMemoryTotal(platform::kDefaultMemoryTotal);
}

TEST(LocalMemory, FixedBlocksAndTheHeapLimit) {
    HLOCAL a = LocalAlloc(LPTR, 16);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, LocalLock(a)) << "a fixed block's handle is its address";
    EXPECT_EQ(FALSE, LocalUnlock(a));
    EXPECT_EQ(16u, LocalSize(a));
    EXPECT_EQ(nullptr, LocalReAlloc(a, 32, LMEM_FIXED)) << "a fixed block cannot move";
    // The movable flag lets a fixed block change its address, so the old handle a is dead and b
    // takes its place.
    HLOCAL b = LocalReAlloc(a, 32, LMEM_MOVEABLE | LMEM_ZEROINIT);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0, static_cast<char*>(b)[31]);

    platform::SetLocalHeapSize(64);
    EXPECT_EQ(nullptr, LocalAlloc(LPTR, 40)) << "32 bytes held, 40 more do not fit";
    // 32 held and 32 more make exactly 64: a request that fills the heap to its limit still
    // succeeds.
    HLOCAL c = LocalAlloc(LPTR, 32);
    EXPECT_NE(nullptr, c);
    LocalFree(c);
    platform::SetLocalHeapSize(platform::kDefaultLocalHeapSize);
    EXPECT_EQ(nullptr, LocalFree(b));
    EXPECT_EQ(b, LocalFree(b));
}
