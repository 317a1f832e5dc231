/*
 * Checks the registry that maps each address to one anchor, by looking addresses up and comparing
 * the pointers that come back. A lookup finds or makes a parent anchor for the document and, when
 * the address has a host and a fragment, a child anchor under it. Anchors stay in the registry
 * from one test to the next, so a result can depend on which addresses were looked up before. The
 * last test empties the registry and shows that anchors handed out earlier can still be read.
 */
#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "library/htanchor.h"
#include "library/htlist.h"
#include "library/winutils.h"

// The registry lives for the whole process, so every test uses addresses of
// its own.

namespace {

// HTAnchor_address hands over a text that the caller must free, so it is copied into the result
// first and then released. A null text becomes "(null)", which can be compared like any other.
std::string addressOf(HTAnchor* anchor) {
    char* text = HTAnchor_address(anchor);
    std::string result = text ? text : "(null)";
    WinFree(text);
    return result;
}

// The cast holds only for an address that yields a parent. For one with a host and a fragment the
// lookup returns a child, and HTAnchor_parent has to be used instead.
HTParentAnchor* parentFor(const char* address) {
    return static_cast<HTParentAnchor*>(HTAnchor_findAddress(address));
}

} // namespace

TEST(Anchors, OneParentPerAddress) {
    EXPECT_EQ(nullptr, HTAnchor_findAddress(nullptr));

    HTParentAnchor* parent = parentFor("http://one/p");
    ASSERT_NE(nullptr, parent);
    // A parent points to itself, so code that follows `parent` from any anchor ends at the
    // document's anchor.
    EXPECT_EQ(parent, parent->parent);
    EXPECT_EQ(parent, HTAnchor_parent(parent));
    EXPECT_STREQ("http://one/p", parent->address);
    EXPECT_EQ(parent, parentFor("http://one/p"));
    EXPECT_NE(parent, parentFor("http://one/q"));
    EXPECT_EQ("http://one/p", addressOf(parent));
}

TEST(Anchors, FragmentsAreChildren) {
    HTAnchor* child = HTAnchor_findAddress("http://two/p#a");
    ASSERT_NE(nullptr, child);
    HTParentAnchor* parent = parentFor("http://two/p");
    EXPECT_NE(static_cast<HTAnchor*>(parent), child);
    EXPECT_EQ(parent, HTAnchor_parent(child));
    EXPECT_EQ(child, HTAnchor_findAddress("http://two/p#a"));
    EXPECT_EQ(child, HTAnchor_findAddress("http://two/p#A")) << "tags compare without case";
    EXPECT_EQ("http://two/p#a", addressOf(child));
    // The three lookups of the tag, one of them in upper case, have left a single child.
    EXPECT_EQ(1, HTList_count(parent->children));

    // Without a host the "#" is part of the address.
    HTAnchor* file = HTAnchor_findAddress("file:/c|/doc.html#sec");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(file, HTAnchor_parent(file));
    EXPECT_EQ("file:/c|/doc.html#sec", addressOf(file));
}

// The hash that picks the bucket depends on letter case, while the comparison inside a bucket does
// not. Two spellings are therefore one anchor only if they happen to share a bucket.
TEST(Anchors, LetterCaseCountsOnlyAcrossBuckets) {
    // These two fall into one bucket ...
    HTParentAnchor* first = parentFor("http://host/page.html");
    EXPECT_EQ(first, parentFor("Http://HOst/page.html"));
    EXPECT_STREQ("http://host/page.html", first->address) << "the first form seen is kept";
    // ... these two into different ones.
    HTParentAnchor* lower = parentFor("http://h/p");
    HTParentAnchor* upper = parentFor("HTTP://H/P");
    EXPECT_NE(lower, upper);
    EXPECT_STREQ("HTTP://H/P", upper->address);
}

TEST(Anchors, Children) {
    // Without a parent there is nothing to hang the child on, and the result is null.
    EXPECT_EQ(nullptr, HTAnchor_findChild(nullptr, "x"));

    HTParentAnchor* parent = parentFor("http://three/p");
    HTChildAnchor* empty1 = HTAnchor_findChild(parent, "");
    HTChildAnchor* empty2 = HTAnchor_findChild(parent, "");
    HTChildAnchor* none = HTAnchor_findChild(parent, nullptr);
    ASSERT_NE(nullptr, empty1);
    EXPECT_NE(empty1, empty2) << "an empty tag always makes a new child";
    EXPECT_NE(empty2, none);
    EXPECT_EQ(nullptr, none->tag);
    EXPECT_EQ(parent, none->parent);

    HTChildAnchor* named = HTAnchor_findChild(parent, "n");
    EXPECT_EQ(named, HTAnchor_findChild(parent, "N"));
    EXPECT_EQ(named, HTList_objectAt(parent->children, 0)) << "newest first";
    // Four children were made in the order empty1, empty2, none, named. The list is newest first,
    // so the oldest has index 3.
    EXPECT_EQ(empty1, HTList_objectAt(parent->children, 3));
    EXPECT_EQ("http://three/p", addressOf(none)) << "a child without a tag names its parent";
    EXPECT_EQ("http://three/p#n", addressOf(named));
    EXPECT_EQ("(null)", addressOf(nullptr));
}

TEST(Anchors, DeleteKeepsTheAnchor) {
    HTParentAnchor* parent = parentFor("http://four/p");
    HTAnchor_findChild(parent, "c");
    // The call returns 0 although no document is loaded, and both the anchor and its child are
    // found again afterwards.
    EXPECT_EQ(0, HTAnchor_delete(parent));
    EXPECT_EQ(parent, parentFor("http://four/p"));
    EXPECT_EQ("http://four/p#c", addressOf(HTAnchor_findAddress("http://four/p#c")));

    // The address of a local variable is enough, as the anchor only has to have a document that is
    // not null.
    int document = 0;
    parent->document = &document;
    {
        CapturedOutput out;
        EXPECT_EQ(0, HTAnchor_delete(parent));
        EXPECT_EQ("document is loaded, not deleting.\r\n", out.all());
    }
    // The anchor outlives this function, so the pointer to the local variable must not stay in it.
    parent->document = nullptr;
}

TEST(Anchors, Properties) {
    HTParentAnchor* parent = parentFor("http://five/p");
    EXPECT_EQ(nullptr, HTAnchor_document(parent));
    EXPECT_EQ(nullptr, HTAnchor_title(parent));

    HTAnchor_setTitle(parent, "Title");
    EXPECT_STREQ("Title", HTAnchor_title(parent));
    HTAnchor_setTitle(parent, nullptr);
    EXPECT_EQ(nullptr, HTAnchor_title(parent));

    // A writable array, so the caller's text can be changed after the call to show that the
    // anchor's own does not follow.
    char physical[] = "file:/x";
    HTAnchor_setPhysical(parent, physical);
    physical[0] = 'F';
    EXPECT_STREQ("file:/x", HTAnchor_physical(parent)) << "a copy is kept";

    EXPECT_EQ(0, HTAnchor_isIndex(parent));
    HTAnchor_setIndex(parent);
    EXPECT_EQ(1, HTAnchor_isIndex(parent));

    // The list is there on the first request, empty, and a second request returns the same one.
    HTList methods = HTAnchor_methods(parent);
    ASSERT_NE(nullptr, methods);
    EXPECT_EQ(methods, HTAnchor_methods(parent));
    EXPECT_EQ(0, HTList_count(methods));

    EXPECT_EQ(0, HTAnchor_isIndex(nullptr));
    EXPECT_EQ(nullptr, HTAnchor_title(nullptr));
    EXPECT_EQ(nullptr, HTAnchor_physical(nullptr));
    EXPECT_EQ(nullptr, HTAnchor_methods(nullptr));
    EXPECT_EQ(nullptr, HTAnchor_parent(nullptr));
}

TEST(Anchors, TracesAndCleanup) {
    {
        CapturedOutput out;
        // The flag is global and is on just for these two lookups, so exactly two lines are
        // written: one for the new anchor and one for the anchor found. The first line needs an
        // address that nothing has looked up earlier in the process.
        WWW_TraceFlag = 1;
        HTAnchor* anchor = HTAnchor_findAddress("http://trace/x");
        HTAnchor_findAddress("http://trace/x");
        WWW_TraceFlag = 0;
        ASSERT_EQ(2u, out.lines.size());
        EXPECT_NE(std::string::npos, out.lines[0].find("New anchor 0x"));
        EXPECT_NE(std::string::npos,
                  out.lines[0].find(" has hash 40 and address `http://trace/x'\r\n"));
        EXPECT_NE(std::string::npos,
                  out.lines[1].find(" with address `http://trace/x' already exists.\r\n"));
        ASSERT_NE(nullptr, anchor);
    }

    HTParentAnchor* before = parentFor("http://six/p");
    HTAnchor_cleanup();
    // The second call finds the registry already emptied and must do no harm.
    HTAnchor_cleanup();
    HTParentAnchor* after = parentFor("http://six/p");
    ASSERT_NE(nullptr, after) << "a new table is made";
    EXPECT_EQ(after, parentFor("http://six/p"));
    // `before` is read after the clean-up on purpose: the table goes, but the anchors that were in
    // it are not freed.
    EXPECT_STREQ("http://six/p", before->address) << "old anchors stay valid";
}
