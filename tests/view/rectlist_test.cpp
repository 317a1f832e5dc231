#include <gtest/gtest.h>

#include "document/winvedoc.h"
#include "fixtures.h"
#include "platform/kernel/memory.h"
#include "view/rectlist.h"

namespace {
CHyperTextObj* const a = reinterpret_cast<CHyperTextObj*>(0x10);
CHyperTextObj* const b = reinterpret_cast<CHyperTextObj*>(0x20);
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
    list.MakeListEmpty();
    EXPECT_EQ(nullptr, list.TestHit(CPoint(5, 5)));
    EXPECT_TRUE(list.m_this.IsRectEmpty());
    EXPECT_EQ(nullptr, list.m_rlNext);
    {
        CRectList other;
        for (int i = 0; i < 20000; ++i)
            other.AddToList(CRect(0, i, 10, i + 1), b);
    } // the destructor walks the chain in a loop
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
