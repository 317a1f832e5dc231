#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "document/winvedoc.h"
#include "fixtures.h"
#include "platform/kernel/memory.h"
#include "view/rectlist.h"

namespace {
CHyperTextObj* const a = reinterpret_cast<CHyperTextObj*>(0x10);
CHyperTextObj* const b = reinterpret_cast<CHyperTextObj*>(0x20);

// Runs `work` on a thread with a 128 KB stack and waits for it.
void runOnSmallStack(std::function<void()> work) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 128 * 1024);
    pthread_t thread;
    auto run = [](void* p) -> void* {
        (*static_cast<std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(0, pthread_create(&thread, &attr, run, &work));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}
} // namespace

TEST(HotSpots, HitsByEdgesAndOrder) {
    CRectList list;
    EXPECT_EQ(nullptr, list.TestHit(CPoint(0, 0))) << "an empty list hits nothing";
    list.AddToList(CRect(5, 5, 5, 40), b); // no area: lands in the head, still empty
    list.AddToList(CRect(10, 10, 50, 30), a);
    list.AddToList(CRect(40, 20, 90, 60), b);
    struct {
        CPoint p;
        CHyperTextObj* hit;
    } cases[] = {
        {{10, 10}, a}, {{49, 29}, a}, {{50, 15}, nullptr}, {{20, 30}, nullptr},
        {{45, 25}, a}, {{60, 50}, b}, {{5, 20}, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hit, list.TestHit(c.p)) << c.p.x << "," << c.p.y;
    EXPECT_EQ(nullptr, list.m_rlNext->m_rlNext) << "the empty rectangle was replaced";

    CapturedOutput out;
    list.ShowList();
    EXPECT_EQ("Hot spot at [(10,10),(50,30)].\r\nHot spot at [(40,20),(90,60)].\r\n", out.all());
}

TEST(HotSpots, EmptyingAndDeletingLongLists) {
    CRectList list;
    for (int i = 0; i < 20000; ++i)
        list.AddToList(CRect(0, i, 10, i + 1), a);
    EXPECT_EQ(a, list.TestHit(CPoint(5, 19999)));
    // On a 128 KB stack, a deletion whose depth grew with the chain would
    // overflow it: emptying the list and the destructor both walk in a loop.
    runOnSmallStack([&list] { list.MakeListEmpty(); });
    EXPECT_EQ(nullptr, list.TestHit(CPoint(5, 5)));
    EXPECT_TRUE(list.m_this.IsRectEmpty());
    EXPECT_EQ(nullptr, list.m_rlNext);
    auto* other = new CRectList;
    for (int i = 0; i < 20000; ++i)
        other->AddToList(CRect(0, i, 10, i + 1), b);
    runOnSmallStack([other] { delete other; });
}

// Each paint empties the list and fills it again: the new rectangles follow
// one another in the order added, behind a fresh head, none behind a freed
// node.
TEST(HotSpots, RefilledAfterEmptyingInTheOrderAdded) {
    CRectList list;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 5; ++i)
            list.AddToList(CRect(0, 10 * i, 10, 10 * i + 10), i % 2 ? b : a);
        int count = 0;
        for (CRectList* node = &list; node; node = node->m_rlNext, ++count)
            EXPECT_EQ(10 * count, node->m_this.top) << "round " << round;
        EXPECT_EQ(5, count);
        EXPECT_EQ(b, list.TestHit(CPoint(5, 35)));
        list.MakeListEmpty();
    }
}
