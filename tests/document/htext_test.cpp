#include "document/htext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "document/doclist.h"
#include "fixtures.h"
#include "library/htaccess.h"
#include "library/htformat.h"
#include "library/winutils.h"
#include "platform/kernel/memory.h"
#include "platform/testing/memory.h"

namespace {

HTStyle MakeStyle(const char* name, int before, int after, int freeFormat) {
    HTStyle s{};
    s.name = const_cast<char*>(name);
    s.spaceBefore = before;
    s.spaceAfter = after;
    s.freeFormat = freeFormat;
    return s;
}

std::string Hex(const void* p) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, reinterpret_cast<std::uintptr_t>(p), 16);
    return std::string(buf, r.ptr);
}

struct Obj {
    std::string text;
    int para, type, depth;
    bool operator==(const Obj&) const = default;
};

// The page chain's text objects: text, paragraph break, list type and depth.
std::vector<Obj> TextObjects(const CWinveltrDoc* doc) {
    std::vector<Obj> objs;
    for (CHyperTextObj* o = doc->GetObjList(); o; o = o->Next())
        if (o->GetString() && !o->GetString()->IsEmpty())
            objs.push_back({o->GetString()->c_str(), o->m_paraBreak, o->m_ListType, o->m_ListCnt});
    return objs;
}

class Builder : public ::testing::Test {
  protected:
    void SetUp() override {
        home_.write("wveltra.ini", "[Document Caching]\r\nNumber=10\r\n");
        anchor_ = HTAnchor_parent(HTAnchor_findAddress("http://h/page"));
    }
    void TearDown() override {
        for (HText* t : handles_)
            HText_free(t);
        MakeDocListEmpty();
        WWW_TraceFlag = 0;
    }
    HText* New() {
        HText* t = HText_new(anchor_);
        handles_.push_back(t);
        return t;
    }

    ScopedHome home_;
    CapturedOutput out_;
    HTParentAnchor* anchor_ = nullptr;
    std::vector<HText*> handles_;
    HTStyle normal_ = MakeStyle("Normal", 0, 0, 1);
    // Line-break spacing only: a paragraph break can come only from the handle.
    HTStyle heading_ = MakeStyle("Heading1", 1, 1, 1);
};

TEST_F(Builder, NewHandleStartsACachedDocumentAtTheAnchorsAddress) {
    int sink = 0;
    HText* t = HText_new2(anchor_, reinterpret_cast<HTStream*>(&sink));
    handles_.push_back(t);
    ASSERT_NE(nullptr, t);
    ASSERT_NE(nullptr, t->doc);
    EXPECT_EQ(reinterpret_cast<HTStream*>(&sink), t->output_stream);
    EXPECT_EQ(anchor_, t->anchor);
    EXPECT_EQ(nullptr, t->currStyle);
    EXPECT_EQ(anchor_, t->doc->m_docAnchor);
    ASSERT_NE(nullptr, t->doc->getURL());
    EXPECT_STREQ("http://h/page", *t->doc->getURL());
    EXPECT_EQ(t->doc, SearchForDocument("http://h/page", 0));
}

TEST_F(Builder, CallsWithoutHandleOrDocumentDoNothing) {
    HText orphan{nullptr, anchor_, nullptr, nullptr};
    HTChildAnchor* child =
        reinterpret_cast<HTChildAnchor*>(HTAnchor_findAddress("http://h/page#sec"));
    WWW_TraceFlag = 1;
    for (HText* t : {static_cast<HText*>(nullptr), &orphan}) {
        EXPECT_EQ(0, HText_setTitle(t, "T"));
        EXPECT_EQ(0, HText_setIndex(t));
        EXPECT_EQ(0, HText_beginAppend(t));
        EXPECT_EQ(0, HText_endAppend(t));
        EXPECT_EQ(0, HText_beginBold(t));
        EXPECT_EQ(0, HText_endBold(t));
        EXPECT_EQ(0, HText_beginItalics(t));
        EXPECT_EQ(0, HText_endItalics(t));
        EXPECT_EQ(0, HText_setStyle(t, &heading_));
        EXPECT_EQ(0, HText_setInlineImage(t, "i.gif", 1, 0));
        EXPECT_EQ(0, HText_appendCharacter(t, 'x'));
        EXPECT_EQ(0, HText_appendText(t, "x"));
        EXPECT_EQ(0, HText_appendParagraph(t));
        EXPECT_EQ(0, HText_appendLineBreak(t));
        EXPECT_EQ(0, HText_appendHorizontalRule(t));
        EXPECT_EQ(0, HText_beginAnchor(t, "a", "n"));
        EXPECT_EQ(0, HText_endAnchor(t));
        EXPECT_EQ(0, HText_beginList(t, 1));
        EXPECT_EQ(0, HText_endList(t, 1));
        EXPECT_EQ(0, HText_listIndex(t, 0));
        EXPECT_EQ(0, HText_select(t));
        EXPECT_EQ(0, HText_selectAnchor(t, child));
    }
    EXPECT_EQ(nullptr, orphan.currStyle);
    EXPECT_TRUE(out_.lines.empty());
    HText_free(nullptr);
}

TEST_F(Builder, StyleChangesWithSpaceBringAParagraphBreak) {
    struct Row {
        std::vector<HTStyle*> styles;
        std::vector<int> para; // on the first object of each style
    } rows[] = {
        {{&normal_, &heading_, &normal_}, {0, 1, 1}},
        {{&normal_, &normal_}, {0, 0}},
        {{&heading_, &heading_}, {1, 1}},
    };
    for (const Row& row : rows) {
        HText* t = New();
        std::vector<int> para;
        std::string text = "a";
        for (HTStyle* s : row.styles) {
            EXPECT_EQ(0, HText_setStyle(t, s));
            EXPECT_EQ(s, t->currStyle);
            HText_appendText(t, text.c_str());
            text[0]++;
        }
        for (const Obj& o : TextObjects(t->doc))
            para.push_back(o.para);
        EXPECT_EQ(row.para, para);
    }
    HText* t = New();
    HText_setStyle(t, nullptr);
    EXPECT_EQ(nullptr, t->doc->GetObjList());
}

TEST_F(Builder, ListStackGivesTheEnclosingTypeAndDepth) {
    // An unordered list inside an ordered one.
    HText* t = New();
    HText_beginList(t, 2);
    HText_appendText(t, "x");
    HText_beginList(t, 1);
    HText_appendText(t, "y");
    HText_endList(t, 1);
    HText_appendText(t, "z");
    HText_endList(t, 2);
    HText_appendText(t, "w");
    EXPECT_EQ((std::vector<Obj>{{"x", 1, 2, 1}, {"y", 0, 1, 2}, {"z", 0, 2, 1}, {"w", 1, 0, 0}}),
              TextObjects(t->doc));

    // An end whose type is not open closes every list.
    t = New();
    HText_beginList(t, 2);
    HText_beginList(t, 1);
    HText_appendText(t, "x");
    HText_endList(t, 3);
    HText_appendText(t, "y");
    HText_beginList(t, 1);
    HText_appendText(t, "z");
    EXPECT_EQ((std::vector<Obj>{{"x", 1, 1, 2}, {"y", 0, 0, 1}, {"z", 1, 1, 2}}),
              TextObjects(t->doc));
}

TEST_F(Builder, ListLeftOpenByOnePageDoesNotReachTheNext) {
    HText* first = New();
    HText_beginList(first, 1);
    HText_appendText(first, "x");

    HText* next = New();
    HText_appendText(next, "a");
    HText_beginList(next, 1);
    HText_appendText(next, "b");
    HText_endList(next, 1);
    HText_appendText(next, "c");
    EXPECT_EQ((std::vector<Obj>{{"a", 0, 0, 0}, {"b", 1, 1, 1}, {"c", 1, 0, 0}}),
              TextObjects(next->doc));
}

TEST_F(Builder, CallsForwardToTheDocument) {
    HText* t = New();
    HText_setTitle(t, "Title");
    HText_setIndex(t);
    HText_setStyle(t, &normal_);
    HText_beginBold(t);
    HText_appendCharacter(t, 'b');
    HText_endBold(t);
    HText_beginItalics(t);
    HText_beginAnchor(t, "http://h/link", "here");
    HText_appendText(t, "i");
    HText_endAnchor(t);
    HText_endItalics(t);
    HText_setInlineImage(t, "img.gif", 1, 1);
    HText_appendHorizontalRule(t);
    HText_listIndex(t, 1);
    HText_appendText(t, "d");
    HText_appendLineBreak(t);
    HText_appendText(t, "e");
    HText_appendParagraph(t);
    HText_appendText(t, "f");

    CWinveltrDoc* doc = t->doc;
    EXPECT_STREQ("Title", *doc->getTitle());
    EXPECT_EQ(1, doc->m_isIndex);
    std::vector<CHyperTextObj*> objs;
    for (CHyperTextObj* o = doc->GetObjList(); o; o = o->Next())
        objs.push_back(o);
    auto find = [&](const char* text) -> CHyperTextObj* {
        auto it = std::find_if(objs.begin(), objs.end(), [&](CHyperTextObj* o) {
            return o->GetString() && *o->GetString() == text;
        });
        return it == objs.end() ? nullptr : *it;
    };
    auto image = std::find_if(objs.begin(), objs.end(),
                              [](CHyperTextObj* o) { return o->iObjectType == OBJ_IMAGE; });

    ASSERT_TRUE(find("b") && find("i") && find("d") && find("e") && find("f"));
    ASSERT_NE(objs.end(), image);
    EXPECT_EQ(ATTR_BOLD, find("b")->m_wAttrib);
    EXPECT_EQ(ATTR_ITALIC, find("i")->m_wAttrib);
    ASSERT_NE(nullptr, find("i")->getAnchor());
    EXPECT_STREQ("http://h/link", *find("i")->getAnchor());
    EXPECT_STREQ("img.gif", (*image)->m_Image->m_Addr);
    EXPECT_EQ(anchor_, (*image)->m_Image->anchor);
    EXPECT_EQ(1, (*image)->m_Image->m_ismap);
    EXPECT_EQ(1, find("d")->m_HR);
    EXPECT_EQ(1, find("d")->m_listIdx);
    EXPECT_EQ(1, find("d")->m_DescTitle);
    EXPECT_EQ(1, find("e")->m_lineBreak);
    EXPECT_EQ(1, find("f")->m_paraBreak);
    EXPECT_EQ(1, HText_select(t));
}

TEST_F(Builder, TraceLinesCarryTheWholeHandle) {
    HText* t = New();
    HTChildAnchor* child =
        reinterpret_cast<HTChildAnchor*>(HTAnchor_findAddress("http://h/page#sec"));
    std::string h = Hex(t);

    EXPECT_EQ(1, HText_selectAnchor(t, child)); // written with the switch off
    HText_beginBold(t);
    EXPECT_EQ(
        (std::vector<std::string>{"HText_selectAnchor(0x" + h + ",\"http://h/page#sec\");\r\n"}),
        out_.lines);

    WWW_TraceFlag = 1;
    out_.lines.clear();
    HText_setTitle(t, "T");
    HText_setIndex(t);
    HText_beginAppend(t);
    HText_endAppend(t);
    HText_beginBold(t);
    HText_endBold(t);
    HText_beginItalics(t);
    HText_endItalics(t);
    HText_setInlineImage(t, "i.gif", 1, 0);
    std::vector<std::string> want = {
        "HText_setTitle(\"T\")\r\n",
        "HText_isIndex()\r\n",
        "HText_beginAppend(0x" + h + ")\r\n",
        "HText_endAppend(0x" + h + ")\r\n",
        "HText_beginBold(0x" + h + ")\r\n",
        "HText_endBold(0x" + h + ")\r\n",
        "HText_beginItalics(0x" + h + ")\r\n",
        "HText_endItalics(0x" + h + ")\r\n",
        "HText_setInlineImage(0x" + h + ")\r\n",
    };
    for (const std::string& line : want)
        EXPECT_NE(out_.lines.end(), std::find(out_.lines.begin(), out_.lines.end(), line)) << line;
}

// The cache's entry of `doc` has its size fixed.
bool Sized(const CWinveltrDoc* doc) {
    POSITION pos = theDocList.GetHeadPosition();
    while (pos) {
        auto* obj = static_cast<CDocObj*>(theDocList.GetNext(pos));
        if (obj && obj->m_this == doc)
            return obj->m_bSized != 0;
    }
    return false;
}

// What the annotation links hook saw of the page's document.
CWinveltrDoc* pageDoc = nullptr;
std::vector<std::string> annotations;

void RecordAnnotations(const char* address, HText* text) {
    annotations.push_back(
        std::string(address) +
        (pageDoc->m_iCurrList == OBJLIST_PAN && pageDoc->m_currList == pageDoc->m_panList
             ? " on the annotation chain"
             : " on another chain") +
        (pageDoc->m_pHtext == text ? ", kept" : ", not kept yet"));
}

TEST_F(Builder, TheEndOfAPageHandsTheHandleToItsDocument) {
    const DocUpcalls saved = GetDocUpcalls();
    SetDocUpcalls({nullptr, RecordAnnotations});
    struct Case {
        int how;
        int list; // the chain the builder is on afterwards
        std::vector<std::string> annotations;
        bool endAppend; // traced
    } cases[] = {
        {HTEXT_PAGE_HTML,
         OBJLIST_PAN,
         {"http://h/page on the annotation chain, not kept yet"},
         true},
        {HTEXT_PAGE_PLAIN, OBJLIST_PAGE, {}, false},
    };
    WWW_TraceFlag = 1;
    for (const Case& c : cases) {
        HText* t = HText_new(anchor_); // the document frees it
        pageDoc = t->doc;
        annotations.clear();
        out_.lines.clear();
        DWORD held = platform::HeldBytes();
        pageDoc->m_pHtext =
            static_cast<HText*>(WinCalloc(1, sizeof(HText), "htext_test", __LINE__));
        EXPECT_FALSE(Sized(pageDoc));

        EXPECT_EQ(0, HText_endPage(t, c.how));
        EXPECT_EQ(t, pageDoc->m_pHtext);
        EXPECT_EQ(held, platform::HeldBytes()) << "the older handle is freed";
        EXPECT_EQ(c.list, pageDoc->m_iCurrList);
        EXPECT_EQ(c.annotations, annotations);
        std::string endAppend = "HText_endAppend(0x" + Hex(t) + ")\r\n";
        EXPECT_EQ(c.endAppend,
                  std::find(out_.lines.begin(), out_.lines.end(), endAppend) != out_.lines.end());
        EXPECT_TRUE(Sized(pageDoc)) << "the cache knows the page's size";
    }
    SetDocUpcalls(saved);
}

TEST_F(Builder, AHandleWithoutDocumentIsFreedAtTheEndOfItsPage) {
    for (int how : {HTEXT_PAGE_HTML, HTEXT_PAGE_PLAIN}) {
        DWORD held = platform::HeldBytes();
        auto* orphan = static_cast<HText*>(WinCalloc(1, sizeof(HText), "htext_test", __LINE__));
        orphan->anchor = anchor_;
        EXPECT_EQ(0, HText_hasDocument(orphan));
        EXPECT_EQ(0, HText_endPage(orphan, how));
        EXPECT_EQ(held, platform::HeldBytes());
    }
    EXPECT_EQ(0, HText_hasDocument(nullptr));
    EXPECT_EQ(0, HText_endPage(nullptr, HTEXT_PAGE_HTML));
}

} // namespace

// A page that reaches the memory limit takes nothing more, through any call,
// writes one out-of-memory line and stops its load's input; the memory held
// stays under the limit and no allocation throws.
TEST_F(Builder, APageAtTheMemoryLimitTakesNothingMore) {
    HText* t = New();
    HText_setStyle(t, &normal_);
    HText_appendText(t, "kept");
    DWORD limit = platform::HeldBytes() + 64 * 1024;
    platform::SetHoldLimit(limit);
    const std::string line(100, 'x');
    for (int i = 0; i < 2000; ++i) {
        HText_appendText(t, line.c_str());
        HText_appendCharacter(t, 'y');
        HText_appendParagraph(t);
        HText_beginAnchor(t, "http://h/link", "name");
        HText_setInlineImage(t, "p.gif", 0, 0);
        HText_endAnchor(t);
        HText_beginList(t, 1);
        HText_listIndex(t, 0);
        HText_endList(t, 1);
    }
    EXPECT_LE(platform::HeldBytes(), limit);
    platform::ClearHoldLimit();
    EXPECT_EQ(1, t->doc->m_bFull);
    EXPECT_EQ(HT_MEMORY_LIMIT, HTInputError()) << "the load's input is stopped";
    HTClearInputStop();
    int lines = 0;
    for (const std::string& l : out_.lines)
        lines += l.find("winvedoc") == 0 && l.find("out of memory") != std::string::npos;
    EXPECT_EQ(1, lines) << out_.all();
    ASSERT_FALSE(TextObjects(t->doc).empty());
    EXPECT_EQ(0u, TextObjects(t->doc).front().text.find("kept"));

    // Every later call leaves the page as it is.
    std::size_t objects = 0;
    for (CHyperTextObj* o = t->doc->GetObjList(); o; o = o->Next())
        ++objects;
    HText_appendText(t, "more");
    HText_appendParagraph(t);
    std::size_t after = 0;
    for (CHyperTextObj* o = t->doc->GetObjList(); o; o = o->Next())
        ++after;
    EXPECT_EQ(objects, after);
}
