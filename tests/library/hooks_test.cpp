// The merge helper of the hook tables, and the library's tables with every
// member at a default before the front end sets any.
#include <gtest/gtest.h>

#include "library/htext.h"
#include "library/hthooks.h"
#include "library/htinit.h"
#include "library/htupcall.h"

namespace {

// Three different signatures, so the helpers are tried on tables whose members do not share one
// type.
struct Table {
    int (*one)();
    void (*two)(int);
    const char* (*three)(const char*, int);
};

int oneOld() {
    return 1;
}
int oneNew() {
    return 2;
}
void twoOld(int) {}
const char* threeOld(const char*, int) {
    return "old";
}
const char* threeNew(const char*, int) {
    return "new";
}

} // namespace

// The first merge replaces `one` and `three` while the null in the middle leaves `two` alone, so a
// null must not end the walk over the table. Merging an empty table then changes nothing, and one
// null member is enough to make a table incomplete.
TEST(HookTables, ASetMemberReplacesItsDefaultAndANullOneKeepsIt) {
    static_assert(HTHookCount<Table>() == 3);
    Table t{oneOld, twoOld, threeOld};
    HTMergeHooks(t, Table{oneNew, nullptr, threeNew});
    EXPECT_EQ(oneNew, t.one);
    EXPECT_EQ(twoOld, t.two);
    EXPECT_EQ(threeNew, t.three) << "the last member is reached too";
    HTMergeHooks(t, Table{});
    EXPECT_EQ(oneNew, t.one);
    EXPECT_TRUE(HTHooksComplete(t));
    EXPECT_FALSE(HTHooksComplete(Table{oneOld, nullptr, threeOld}));
}

// Callers can use any member without a null check. The image defaults are called with null
// arguments and must return null.
TEST(HookTables, TheLibraryTablesStartWithADefaultInEveryMember) {
    EXPECT_TRUE(HTHooksComplete(HTGetUpcalls()));
    EXPECT_TRUE(HTHooksComplete(HTGetBuilder()));
    const HTImageConverters& images = HTGetImageConverters();
    ASSERT_TRUE(HTHooksComplete(images));
    EXPECT_EQ(nullptr, images.gif(nullptr, nullptr, nullptr)) << "the default makes no stream";
    EXPECT_EQ(nullptr, images.xbm(nullptr, nullptr, nullptr));
}
