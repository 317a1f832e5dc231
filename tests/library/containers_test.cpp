/*
 * Exercises the C-style containers of the library: lists of untyped pointers, interned names, a
 * growing byte buffer and the string copy and append helpers. Ordinary use comes first in each
 * group, then null arguments or a shortage of memory. The shortage tests set a limit on the
 * platform's simulated memory, make one call that has to fail and put the default back before
 * going on. That limit and the trace flag are process-wide, so a test that changes one must
 * restore it, or later tests fail for no reason of their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures.h"
#include "library/htatom.h"
#include "library/htchunk.h"
#include "library/htlist.h"
#include "library/htstring.h"
#include "library/winutils.h"
#include "platform/kernel/memory.h"

namespace {

// Used for their addresses alone, as three distinct objects; the values are not read.
int p, q, r;

// Walks a list from newest to oldest. The cursor is a copy of the handle, because HTList_IncObject
// moves what it is given; the caller's list stays usable. The walk stops at the first null result.
std::vector<void*> iterate(HTList list) {
    std::vector<void*> seen;
    HTList cursor = list;
    while (void* o = HTList_IncObject(&cursor))
        seen.push_back(o);
    return seen;
}

} // namespace

TEST(Lists, NewestFirst) {
    HTList list = HTList_new();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(0, HTList_count(list));
    EXPECT_EQ(0, HTList_isEmpty(list)) << "an empty list answers 0";
    HTList_addObject(list, &p);
    EXPECT_EQ(1, HTList_isEmpty(list)) << "a list with objects answers 1";
    HTList_addObject(list, &q);
    EXPECT_EQ(2, HTList_count(list));
    EXPECT_EQ(&q, HTList_objectAt(list, 0));
    EXPECT_EQ(&p, HTList_objectAt(list, 1));
    EXPECT_EQ(nullptr, HTList_objectAt(list, 2));
    EXPECT_EQ(nullptr, HTList_objectAt(list, -1));
    // Positions count from the newest object: p went in before q, so q is at 0 and p at 1.
    EXPECT_EQ(1, HTList_indexOf(list, &p));
    EXPECT_EQ(-1, HTList_indexOf(list, &r));
    EXPECT_EQ(&q, HTList_removeLastObject(list)) << "the remove names keep their sense";
    EXPECT_EQ(1, HTList_count(list));
    HTList_delete(list);
}

TEST(Lists, RemovingFromEitherEnd) {
    HTList list = HTList_new();
    HTList_addObject(list, &p);
    HTList_addObject(list, &q);
    HTList_addObject(list, &r);
    EXPECT_EQ(&p, HTList_removeFirstObject(list)) << "the oldest";
    EXPECT_EQ(&r, HTList_removeLastObject(list)) << "the newest";
    EXPECT_EQ(&q, HTList_removeFirstObject(list));
    EXPECT_EQ(nullptr, HTList_removeFirstObject(list));
    EXPECT_EQ(nullptr, HTList_removeLastObject(list));
    HTList_delete(list);
}

TEST(Lists, DuplicatesNullsAndIteration) {
    HTList list = HTList_new();
    HTList_addObject(list, &p);
    HTList_addObject(list, nullptr);
    HTList_addObject(list, &q);
    HTList_addObject(list, &p);
    // The list holds p, q, null, p from newest to oldest. The walk passes over the null, but
    // positions still count it: once the newest p is gone, the list is q, null, p and the
    // remaining p answers at 2.
    EXPECT_EQ((std::vector<void*>{&p, &q, &p}), iterate(list)) << "nulls are skipped";
    EXPECT_EQ(1, HTList_removeObject(list, &p));
    EXPECT_EQ(&q, HTList_objectAt(list, 0)) << "the newest occurrence went";
    EXPECT_EQ(&p, HTList_objectAt(list, 2));
    EXPECT_EQ(0, HTList_removeObject(list, &r));
    HTList_delete(list);
}

TEST(Lists, NoListAtAll) {
    CapturedOutput out;
    // The complaint about a missing list is a trace line, so tracing is on for this one call and
    // off again before the quiet ones.
    WWW_TraceFlag = 1;
    HTList_addObject(nullptr, &p);
    WWW_TraceFlag = 0;
    EXPECT_NE(std::string::npos, out.all().find("Trying to add object"));
    EXPECT_EQ(0, HTList_count(nullptr));
    EXPECT_EQ(0, HTList_isEmpty(nullptr));
    EXPECT_EQ(-1, HTList_indexOf(nullptr, &p));
    EXPECT_EQ(nullptr, HTList_objectAt(nullptr, 0));
    EXPECT_EQ(0, HTList_removeObject(nullptr, &p));
    HTList cursor = nullptr;
    EXPECT_EQ(nullptr, HTList_IncObject(&cursor));
}

TEST(Lists, NodesAreReturned) {
    // Measured before the list exists, so the equality at the end covers the list itself as well
    // as its 100 nodes. The objects are globals: deleting a list must not free them.
    DWORD before = GetFreeSpace(0);
    HTList list = HTList_new();
    for (int i = 0; i < 100; ++i)
        HTList_addObject(list, &p);
    EXPECT_LT(GetFreeSpace(0), before);
    HTList_delete(list);
    EXPECT_EQ(before, GetFreeSpace(0));
}

TEST(Atoms, InternedByExactText) {
    HTAtom* a = HTAtom_for("text/html");
    EXPECT_EQ(a, HTAtom_for("text/html"));
    EXPECT_NE(a, HTAtom_for("TEXT/HTML"));
    EXPECT_STREQ("text/html", HTAtom_name(a));
    std::string longName(300, 'x');
    EXPECT_STREQ(longName.c_str(), HTAtom_name(HTAtom_for(longName.c_str())));
}

TEST(Atoms, SurviveAFullLocalHeap) {
    CapturedOutput out;
    // With no local heap the request for a new atom fails there, yet an atom must still come back.
    // The name has to be one that no other test interned, since a known name would be found
    // without allocating and print nothing.
    platform::SetLocalHeapSize(0);
    HTAtom* a = HTAtom_for("application/x-after-the-heap-filled");
    platform::SetLocalHeapSize(platform::kDefaultLocalHeapSize);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, HTAtom_for("application/x-after-the-heap-filled"));
    EXPECT_EQ("htatom HTAtom_for: out of memory.\r\n", out.all());
}

TEST(Chunks, GrowInSteps) {
    // The argument is the growth step. No buffer exists until the first byte arrives, which brings
    // 128 bytes of room.
    HTChunk* ch = HTChunkCreate(128);
    ASSERT_NE(nullptr, ch);
    EXPECT_EQ(nullptr, ch->data);
    HTChunkPutc(ch, 'a');
    EXPECT_EQ(128, ch->allocated);
    // Adds 128 bytes to the one already there. The 129th no longer fits in 128, so the room grows
    // by one more step to 256.
    for (int i = 1; i < 129; ++i)
        HTChunkPutc(ch, 'b');
    EXPECT_EQ(129, ch->size);
    EXPECT_EQ(256, ch->allocated);
    // The terminator is stored as a counted byte: size goes from 129 to 130 while strlen still
    // sees 129.
    HTChunkTerminate(ch);
    EXPECT_EQ(130, ch->size);
    EXPECT_EQ(129u, std::strlen(ch->data));
    HTChunkClear(ch);
    EXPECT_EQ(0, ch->size);
    EXPECT_EQ(0, ch->allocated);
    EXPECT_EQ(nullptr, ch->data);
    HTChunkPuts(ch, "again");
    HTChunkTerminate(ch);
    EXPECT_STREQ("again", ch->data);
    HTChunkFree(ch);
}

TEST(Chunks, AFailedGrowthDropsTheByte) {
    CapturedOutput out;
    HTChunk* ch = HTChunkCreate(4);
    HTChunkPuts(ch, "abcd");
    // The limit equals what is held now, so growing from 4 to 8 bytes cannot succeed. The four
    // bytes already stored must survive the failure.
    platform::SetMemoryTotal(platform::HeldBytes());
    HTChunkPutc(ch, 'e');
    platform::SetMemoryTotal(platform::kDefaultMemoryTotal);
    EXPECT_EQ(4, ch->size);
    EXPECT_EQ(4, ch->allocated);
    EXPECT_EQ(0, std::memcmp(ch->data, "abcd", 4));
    EXPECT_EQ("htchunk HTChunkPutc: out of memory.\r\n", out.all());
    HTChunkPutc(ch, 'e');
    EXPECT_EQ(5, ch->size);
    HTChunkFree(ch);

    // Full at 0x7FFFFFF0 bytes with a step of 0x100: the sum is 0x800000F0, beyond the largest
    // 32-bit int.
    HTChunk big{0x7FFFFFF0, 0x100, 0x7FFFFFF0, nullptr};
    HTChunkPutc(&big, 'x'); // no growth can fit: dropped, nothing touched
    EXPECT_EQ(0x7FFFFFF0, big.size);
}

TEST(Strings, CaseInsensitiveComparison) {
    struct {
        const char *a, *b;
        int n; // -1: strcasecomp
        int sign;
    } cases[] = {
        {"Accept", "accept", -1, 0}, {"abc", "ab", -1, 1}, {"ab", "abc", -1, -1},
        {"a", "B", -1, -1},          {"ab", "abc", 3, -1}, {"ab", "ABD", 2, 0},
        {"abc", "abd", 3, -1},       {"", "", 5, 0},
    };
    for (const auto& c : cases) {
        // A negative n selects the unlimited comparison. Results are reduced to their sign here;
        // the exact values are checked after the loop.
        int result = c.n < 0 ? strcasecomp(c.a, c.b) : strncasecomp(c.a, c.b, c.n);
        EXPECT_EQ(c.sign, (result > 0) - (result < 0)) << c.a << " vs " << c.b << " n=" << c.n;
    }
    EXPECT_EQ(1, strcasecomp("abc", "ab"));
    EXPECT_EQ(-1, strcasecomp("ab", "abc"));
    // The third position compares 0 with 'c', giving 0 - 99 = -99; folding to upper case would
    // give -67.
    EXPECT_EQ(-'c', strncasecomp("ab", "abc", 3)) << "the terminator meets c unfolded";
}

TEST(Strings, CopyAndAppend) {
    char* s = nullptr;
    EXPECT_STREQ("abc", HTSACat(&s, "abc", "test", __LINE__)) << "onto null: a copy";
    EXPECT_EQ(s, HTSACat(&s, "", "test", __LINE__));
    EXPECT_EQ(s, HTSACat(&s, nullptr, "test", __LINE__));
    // Getting abcdef here shows that neither the empty nor the null source disturbed the text.
    EXPECT_STREQ("abcdef", HTSACat(&s, "def", "test", __LINE__));
    EXPECT_STREQ("xyz", HTSACopy(&s, "xyz", "test", __LINE__));
    EXPECT_EQ(nullptr, HTSACopy(&s, nullptr, "test", __LINE__));
    EXPECT_EQ(nullptr, s);
    WinFree(s);
}

// The source may point into the very buffer being replaced, so the old buffer has to stay readable
// until its text is copied. In the last call s + 4 is the second half of selfself, hence three
// times self.
TEST(Strings, SourceMayBeTheDestination) {
    char* s = nullptr;
    HTSACopy(&s, "self", "test", __LINE__);
    EXPECT_STREQ("self", HTSACopy(&s, s, "test", __LINE__));
    EXPECT_STREQ("selfself", HTSACat(&s, s, "test", __LINE__));
    EXPECT_STREQ("selfselfself", HTSACat(&s, s + 4, "test", __LINE__));
    WinFree(s);
}

TEST(Strings, OutOfMemory) {
    CapturedOutput out;
    char* s = nullptr;
    HTSACopy(&s, "abc", "test", __LINE__);
    platform::SetMemoryTotal(platform::HeldBytes());
    std::string big(100, 'x');
    // A failed append does not keep the old text: the destination becomes null, so callers must
    // not count on what it held.
    EXPECT_EQ(nullptr, HTSACat(&s, big.c_str(), "test", __LINE__));
    EXPECT_EQ(nullptr, s);
    // The limit is taken afresh, so that memory given back by the failed append cannot serve the
    // copy.
    platform::SetMemoryTotal(platform::HeldBytes());
    EXPECT_EQ(nullptr, HTSACopy(&s, "abc", "test", __LINE__));
    platform::SetMemoryTotal(platform::kDefaultMemoryTotal);
    EXPECT_EQ("htstring HTSACat: out of memory.\r\nDANGER!!\r\n"
              "htstring HTSACopy: out of memory.\r\n",
              out.all());
}
