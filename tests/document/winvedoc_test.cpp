#include "document/winvedoc.h"

#include <functional>
#include <pthread.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/htext.h"
#include "fixtures.h"
#include "library/winutils.h"
#include "platform/kernel/invariant.h"
#include "platform/kernel/memory.h"
#include "platform/testing/liveobjects.h"

namespace {

HTStyle makeStyle(const char* name, int space, int freeFormat) {
    HTStyle s{};
    s.name = const_cast<char*>(name);
    s.spaceBefore = space;
    s.spaceAfter = space;
    s.freeFormat = freeFormat;
    s.wordWrap = freeFormat;
    return s;
}

HTStyle normal = makeStyle("Normal", SPACE_NONE, 1);
HTStyle pre = makeStyle("Preformatted", SPACE_PARAGRAPH_BREAK, 0);
HTStyle heading = makeStyle("Heading1", SPACE_PARAGRAPH_BREAK, 1);
HTStyle dir = makeStyle("Dir", SPACE_LINE_BREAK, 1);

// One line per object: the text in quotes (- for none), then the breaks,
// link, style, image, attributes and list position that are set.
std::string describe(const CHyperTextObj* o) {
    std::string d = o->GetString() ? "\"" + std::string(o->GetString()->c_str()) + "\"" : "-";
    if (o->hasLineBreak())
        d += " L";
    if (o->hasParaBreak())
        d += " P";
    if (o->hasHR())
        d += " HR";
    if (o->getAnchor())
        d += std::string(" ->") + o->getAnchor()->c_str();
    if (o->m_AncName)
        d += std::string(" #") + o->m_AncName->c_str();
    if (o->getStyle())
        d += std::string(" @") + o->getStyle()->name;
    if (o->iObjectType == OBJ_IMAGE)
        d += std::string(" img:") + o->m_Image->m_Addr.c_str();
    if (o->m_wAttrib & ATTR_BOLD)
        d += " b";
    if (o->m_wAttrib & ATTR_ITALIC)
        d += " i";
    if (o->m_ListCnt || o->m_ListType)
        d += " list" + std::to_string(o->m_ListCnt) + "/" + std::to_string(o->m_ListType);
    if (o->m_listIdx)
        d += o->m_DescTitle ? " dt" : " item";
    return d;
}

std::vector<std::string> chain(const CHyperTextObj* head) {
    std::vector<std::string> v;
    for (; head; head = head->Next())
        v.push_back(describe(head));
    return v;
}

void chars(CWinveltrDoc& d, const std::string& s) {
    for (char c : s)
        d.AppendChar(c);
}

// A document started with a sheet holding four styles of our own in front.
class Doc : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = styleSheet->styles;
        normal.next = &pre;
        pre.next = &heading;
        heading.next = &dir;
        dir.next = saved_;
        styleSheet->styles = &normal;
        doc.beginDoc(nullptr);
    }
    void TearDown() override { styleSheet->styles = saved_; }
    std::vector<std::string> page() const { return chain(doc.GetObjList()); }

    CWinveltrDoc doc;

  private:
    HTStyle* saved_ = nullptr;
};

using Steps = std::function<void(CWinveltrDoc&)>;
struct BuildCase {
    const char* what;
    Steps steps;
    std::vector<std::string> expected;
};

TEST_F(Doc, BuildsObjectsAsTheBuilderCallsArrive) {
    const BuildCase cases[] = {
        {"blanks collapse in Normal", [](CWinveltrDoc& d) { chars(d, "a  b c"); }, {"\"a b c\""}},
        {"a tab separates words as a blank does in Normal",
         [](CWinveltrDoc& d) { chars(d, "a\tb \t c\t\td"); },
         {"\"a b c d\""}},
        {"a line feed ends the line in a free-format style too",
         [](CWinveltrDoc& d) {
             d.setStyle(&dir);
             chars(d, "x\n\ny");
         },
         {"\"x\" L @Dir", "- L @Dir", "\"y\" L @Dir"}},
        {"blanks, tabs and CR stay in Preformatted",
         [](CWinveltrDoc& d) {
             d.setStyle(&pre);
             chars(d, "a  b\tc\r");
         },
         {"\"a  b\tc\r\" P @Preformatted"}},
        {"each line feed starts an object in Preformatted",
         [](CWinveltrDoc& d) {
             d.setStyle(&pre);
             chars(d, "x\n\ny");
         },
         {"\"x\" P @Preformatted", "- L @Preformatted", "\"y\" L @Preformatted"}},
        {"blank after setStyle dropped in a free-format style",
         [](CWinveltrDoc& d) {
             d.setStyle(&heading);
             chars(d, " x");
         },
         {"\"x\" P @Heading1"}},
        {"blank after AppendParagraph dropped in Normal",
         [](CWinveltrDoc& d) {
             chars(d, "a");
             d.AppendParagraph();
             chars(d, " b");
         },
         {"\"a\"", "\"b\" P"}},
        {"blank after AppendParagraph kept in Preformatted",
         [](CWinveltrDoc& d) {
             d.setStyle(&pre);
             chars(d, "a");
             d.AppendParagraph();
             chars(d, " b");
         },
         {"\"a\" P @Preformatted", "\" b\" P"}},
        {"empty anchor leaves one object without a link",
         [](CWinveltrDoc& d) {
             d.beginAnchor("x.html", nullptr);
             d.endAnchor();
         },
         {"-"}},
        {"blank between two links stays",
         [](CWinveltrDoc& d) {
             d.beginAnchor("1", nullptr);
             chars(d, "one");
             d.endAnchor();
             chars(d, " ");
             d.beginAnchor("2", nullptr);
             chars(d, "two");
             d.endAnchor();
         },
         {"\"one\" ->1", "\" \"", "\"two\" ->2", "-"}},
        {"blank between bold and italics stays",
         [](CWinveltrDoc& d) {
             d.beginBold();
             chars(d, "one");
             d.endBold();
             chars(d, " ");
             d.beginItalics();
             chars(d, "two");
             d.endItalics();
         },
         {"\"one\" @Normal b", "\" \" @Normal", "\"two\" @Normal i", "- @Normal"}},
        {"text after an image goes into a new object with style and link",
         [](CWinveltrDoc& d) {
             d.beginAnchor("L", "here");
             d.AppendImage("pic.gif", 1, nullptr, 0);
             chars(d, "x");
             d.AppendString("yz");
         },
         {"- ->L #here @Normal img:pic.gif", "\"xyz\" ->L @Normal"}},
        {"AppendString after an image, link follows the current link",
         [](CWinveltrDoc& d) {
             d.AppendImage("a.gif", 1, nullptr, 0);
             d.beginAnchor("L", nullptr);
             d.AppendString("t");
         },
         {"- @Normal img:a.gif", "\"t\" ->L"}},
        {"a style's space after is carried to the next style's object",
         [](CWinveltrDoc& d) {
             d.setStyle(&heading);
             chars(d, "T");
             d.setStyle(&normal);
             chars(d, "x");
         },
         {"\"T\" P @Heading1", "\"x\" P @Normal"}},
        {"setStyle on an untouched object adds the old style's space after",
         [](CWinveltrDoc& d) {
             d.setStyle(&dir);
             d.setStyle(&heading);
         },
         {"- L P @Heading1"}},
        {"an image after a styled object carries its space after",
         [](CWinveltrDoc& d) {
             d.setStyle(&dir);
             chars(d, "T");
             d.AppendImage("i.gif", 1, nullptr, 0);
         },
         {"\"T\" L @Dir", "- L @Dir img:i.gif"}},
        {"nested lists: depth counts, list type not copied by BeginList",
         [](CWinveltrDoc& d) {
             d.BeginList(LIST_NUMBERED);
             d.listIndex(0);
             chars(d, "a");
             d.BeginList(LIST_BULLETED);
             chars(d, "b");
             d.EndList(LIST_NUMBERED);
             d.EndList(0);
         },
         {"\"a\" L list1/2 item", "\"b\" L @Normal list2/1", "- L P @Normal"}},
        {"EndList at depth 0 stays at 0 with a paragraph break",
         [](CWinveltrDoc& d) { d.EndList(0); },
         {"- L P"}},
        {"definition term and HR",
         [](CWinveltrDoc& d) {
             d.AppendHR();
             d.BeginList(LIST_DEFINITION);
             d.listIndex(1);
             chars(d, "t");
         },
         {"\"t\" L HR list1/3 dt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CWinveltrDoc d;
        d.beginDoc(nullptr);
        c.steps(d);
        EXPECT_EQ(chain(d.GetObjList()), c.expected);
        EXPECT_EQ(d.m_currObj->Next(), nullptr);
    }
}

// "a", then an object holding one blank, then the method under test.
TEST_F(Doc, BlankOnlyObjectIsReusedByBreaksButKeptByLinksAndAttributes) {
    const std::pair<const char*, Steps> reusing[] = {
        {"setStyle", [](CWinveltrDoc& d) { d.setStyle(&normal); }},
        {"AppendParagraph", [](CWinveltrDoc& d) { d.AppendParagraph(); }},
        {"AppendLineBreak", [](CWinveltrDoc& d) { d.AppendLineBreak(); }},
        {"AppendHR", [](CWinveltrDoc& d) { d.AppendHR(); }},
        {"BeginList", [](CWinveltrDoc& d) { d.BeginList(1); }},
        {"EndList", [](CWinveltrDoc& d) { d.EndList(0); }},
        {"listIndex", [](CWinveltrDoc& d) { d.listIndex(0); }},
    };
    const std::pair<const char*, Steps> keeping[] = {
        {"beginAnchor", [](CWinveltrDoc& d) { d.beginAnchor("h", nullptr); }},
        {"endAnchor", [](CWinveltrDoc& d) { d.endAnchor(); }},
        {"beginBold", [](CWinveltrDoc& d) { d.beginBold(); }},
        {"endBold", [](CWinveltrDoc& d) { d.endBold(); }},
        {"beginItalics", [](CWinveltrDoc& d) { d.beginItalics(); }},
        {"endItalics", [](CWinveltrDoc& d) { d.endItalics(); }},
        {"AppendImage", [](CWinveltrDoc& d) { d.AppendImage("i.gif", 1, nullptr, 0); }},
    };
    auto build = [](const Steps& method) {
        auto* d = new CWinveltrDoc;
        d->beginDoc(nullptr);
        chars(*d, "a");
        d->endAnchor();
        chars(*d, " ");
        method(*d);
        return d;
    };
    for (const auto& [name, method] : reusing) {
        SCOPED_TRACE(name);
        CWinveltrDoc* d = build(method);
        auto objs = chain(d->GetObjList());
        ASSERT_EQ(objs.size(), 2u);
        EXPECT_EQ(d->m_currObj->GetString(), nullptr);
        delete d;
    }
    for (const auto& [name, method] : keeping) {
        SCOPED_TRACE(name);
        CWinveltrDoc* d = build(method);
        auto objs = chain(d->GetObjList());
        ASSERT_EQ(objs.size(), 3u);
        EXPECT_EQ(objs[1].substr(0, 3), "\" \"");
        delete d;
    }
}

TEST_F(Doc, PageWithoutStyleIsBuiltInNormal) {
    EXPECT_EQ(doc.m_currStyle, &normal);
    EXPECT_EQ(doc.m_iUpdateFlags, 3);
    EXPECT_EQ(doc.m_iCurrList, OBJLIST_PAGE);
    doc.AppendImage("i.gif", 1, nullptr, 0);
    EXPECT_EQ(doc.GetObjList()->getStyle(), &normal);

    HTStyle* ours = styleSheet->styles;
    styleSheet->styles = nullptr;
    CWinveltrDoc bare;
    bare.beginDoc(nullptr);
    EXPECT_EQ(bare.m_currStyle, nullptr);
    chars(bare, "a  b\n");
    EXPECT_EQ(chain(bare.GetObjList()), std::vector<std::string>{"\"a  b\n\""});
    styleSheet->styles = ours;
}

TEST_F(Doc, CurrentAnchorIsAnOwnedCopy) {
    doc.beginAnchor("http://host/a", "n");
    ASSERT_NE(doc.m_currAnchor, nullptr);
    EXPECT_NE(doc.m_currAnchor, doc.m_currObj->getAnchor());
    EXPECT_STREQ(doc.m_currAnchor->c_str(), "http://host/a");
    doc.m_currObj->setAnchor(nullptr);
    chars(doc, "x");
    doc.AppendLineBreak();
    EXPECT_STREQ(doc.m_currObj->getAnchor()->c_str(), "http://host/a");

    // A name-only anchor takes the link the object already has, or none.
    doc.endAnchor();
    chars(doc, "y");
    doc.beginAnchor(nullptr, "top");
    EXPECT_EQ(doc.m_currAnchor, nullptr);
    doc.endAnchor();
    EXPECT_EQ(doc.m_currAnchor, nullptr);
}

TEST(ChainDeletion, HundredThousandObjectsWithoutRecursion) {
    DWORD before = platform::HeldBytes();
    auto* head = new CHyperTextObj;
    CHyperTextObj* tail = head;
    for (int i = 0; i < 100000; i++) {
        auto* o = new CHyperTextObj;
        o->AppendString("a text longer than the short-string buffer");
        o->setAnchor("http://host/a/long/enough/address.html");
        tail->setNext(o);
        tail = o;
    }
    EXPECT_GT(platform::HeldBytes(), before);
    // On a 128 KB stack, a deletion whose depth grew with the chain would
    // overflow it.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 128 * 1024);
    pthread_t thread;
    auto run = [](void* p) -> void* {
        delete static_cast<CHyperTextObj*>(p);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, head), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(platform::HeldBytes(), before);

    // The walk is done, so the next deletion walks again.
    auto* a = new CHyperTextObj;
    a->setNext(new CHyperTextObj);
    delete a;
    EXPECT_EQ(platform::HeldBytes(), before);
}

// An object whose own clean-up deletes another chain: a nested deletion.
class DeletesAnotherChain : public CHyperTextObj {
  public:
    explicit DeletesAnotherChain(CHyperTextObj* other) : other_(other) {}
    ~DeletesAnotherChain() override { delete other_; }

  private:
    CHyperTextObj* other_;
};

TEST(ChainDeletion, ANestedDeletionIsCaughtWhereChecksAreOn) {
    if (!platform::kInvariantChecks)
        GTEST_SKIP() << "the checks are compiled into the debug and the fuzz builds only";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* other = new CHyperTextObj;
            other->setNext(new CHyperTextObj);
            auto* head = new CHyperTextObj;
            head->setNext(new DeletesAnotherChain(other));
            delete head;
        },
        "invariant failed: this == walkDeletes");
}

TEST_F(Doc, ACurrentObjectThatIsNotTheLastIsCaughtWhereChecksAreOn) {
    if (!platform::kInvariantChecks)
        GTEST_SKIP() << "the checks are compiled into the debug and the fuzz builds only";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    doc.AppendString("first");
    doc.AppendParagraph();
    doc.AppendString("second");
    ASSERT_NE(doc.GetObjList()->Next(), nullptr);
    // Linking behind the head would cut "second" off the chain.
    doc.m_currObj = doc.m_objList;
    EXPECT_DEATH(doc.AppendLineBreak(), "invariant failed: !d.m_currObj->m_next");
    // An object kept from the page while the builder starts another chain.
    doc.m_currObj = doc.m_objList;
    while (doc.m_currObj->Next())
        doc.m_currObj = doc.m_currObj->Next();
    doc.m_iCurrList = OBJLIST_PAN;
    doc.m_currList = nullptr;
    EXPECT_DEATH(doc.AppendString("link"),
                 "invariant failed: !d.m_currObj \\|\\| d.m_currObj == lastOf");
}

TEST(Document, NewDestroyAndDeleteFreeEverythingOnce) {
    DWORD before = platform::HeldBytes();
    auto* d = new CWinveltrDoc;
    d->beginDoc(nullptr);
    d->setTitle("a title long enough to leave the short-string buffer");
    d->setURL("http://host/a/long/enough/address.html");
    chars(*d, "page");
    d->m_iCurrList = OBJLIST_PAN;
    d->m_currList = d->m_currObj = nullptr;
    d->AppendString("annotation");
    d->m_pHtext = static_cast<HText*>(WinCalloc(1, sizeof(HText), "winvedoc_test", __LINE__));
    d->m_pHtext->doc = d;
    ASSERT_NE(d->m_panList, nullptr);

    d->m_iUpdateFlags = 0;
    EXPECT_EQ(d->OnNewDocument(), 1);
    EXPECT_EQ(d->m_objList, nullptr);
    EXPECT_EQ(d->m_panList, nullptr);
    EXPECT_EQ(d->m_currList, nullptr);
    EXPECT_EQ(d->m_currObj, nullptr);
    EXPECT_EQ(d->m_pHtext, nullptr);
    EXPECT_EQ(d->m_iUpdateFlags, 3);

    // Building again after the chains went starts a fresh chain.
    d->beginDoc(nullptr);
    d->beginAnchor("x", nullptr);
    chars(*d, "again");
    EXPECT_EQ(chain(d->GetObjList()), std::vector<std::string>{"\"again\" ->x"});

    d->m_iUpdateFlags = 0;
    d->DestroyDocument();
    EXPECT_EQ(d->m_objList, nullptr);
    EXPECT_EQ(d->m_currObj, nullptr);
    EXPECT_EQ(d->m_currAnchor, nullptr);
    EXPECT_EQ(d->m_currStyle, nullptr);
    EXPECT_EQ(d->m_docAnchor, nullptr);
    EXPECT_EQ(d->m_iUpdateFlags, 3);
    ASSERT_NE(d->getTitle(), nullptr);
    EXPECT_STREQ(d->getURL()->c_str(), "http://host/a/long/enough/address.html");

    // The destructor after DestroyDocument frees what is left, once.
    d->beginAnchor("y", nullptr);
    chars(*d, "third");
    delete d;
    EXPECT_EQ(platform::HeldBytes(), before);
}

TEST(Document, TitleAndAddress) {
    std::vector<std::string> history;
    static std::vector<std::string>* seen;
    seen = &history;

    CWinveltrDoc d;
    EXPECT_EQ(d.m_cLast, ' ');
    EXPECT_EQ(d.getTitle(), nullptr);
    d.setTitle("One");
    CString* title = d.getTitle();
    d.setTitle("Two");
    EXPECT_EQ(d.getTitle(), title);
    EXPECT_STREQ(title->c_str(), "Two");

    d.setURL("http://a/"); // no hook yet
    const DocUpcalls defaults = GetDocUpcalls();
    SetDocUpcalls({[](const char* url) { seen->push_back(url); }});
    d.setURL("http://b/");
    d.setURL(nullptr);
    EXPECT_EQ(d.getURL(), nullptr);
    SetDocUpcalls({}); // null members keep what is set
    d.setURL("http://kept/");
    SetDocUpcalls(defaults);
    d.setURL("http://c/");
    EXPECT_EQ(history, (std::vector<std::string>{"http://b/", "http://kept/"}));
    EXPECT_STREQ(d.getURL()->c_str(), "http://c/");
}

TEST_F(Doc, TraceLinesOnlyWhileTracingAndWithoutPasswords) {
    CapturedOutput out;
    doc.beginAnchor("http://a/", nullptr);
    EXPECT_TRUE(out.lines.empty());

    WWW_TraceFlag = 1;
    doc.beginAnchor("ftp://joe:secret@host/file", nullptr);
    doc.beginAnchor(nullptr, "name");
    doc.endAnchor();
    doc.setStyle(&heading);
    doc.AppendParagraph();
    doc.AppendLineBreak();
    doc.AppendImage("i.gif", 1, nullptr, 0);
    doc.AppendString("s");
    WWW_TraceFlag = 0;
    EXPECT_EQ(out.all(), "beginAnchor(\"ftp://joe@host/file\")\r\n"
                         "beginAnchor(\"\")\r\n"
                         "endAnchor()\r\n"
                         "setStyle(\"Heading1\")\r\n"
                         "AppendParagraph()\r\n"
                         "AppendLineBreak()\r\n"
                         "AppendImage()\r\n"
                         "AppendString()\r\n");
}

TEST(Image, ConstructorsAndOwnership) {
    CMyImage decoded;
    EXPECT_EQ(decoded.align_top, 1);
    EXPECT_EQ(decoded.m_retry, 0);
    EXPECT_EQ(decoded.bLoaded, 0);

    int liveBefore = platform::LiveGdiObjects();
    DWORD heldBefore = platform::HeldBytes();
    auto* img = new CMyImage("img/a.gif", 0, nullptr, 1);
    EXPECT_STREQ(img->m_Addr.c_str(), "img/a.gif");
    EXPECT_EQ(img->align_top, 0);
    EXPECT_EQ(img->m_ismap, 1);
    EXPECT_EQ(img->m_retry, 3);
    EXPECT_EQ(img->pPal, nullptr);
    img->data = static_cast<BYTE*>(WinMalloc(64, "winvedoc_test", __LINE__));
    img->m_hBitmap = CreateDeviceBitmap(4, 4);
    img->pPal = new CPalette;
    LOGPALETTE lp{0x300, 1, {{1, 2, 3, 0}}};
    img->pPal->CreatePalette(&lp);
    EXPECT_EQ(platform::LiveGdiObjects(), liveBefore + 2);
    delete img;
    EXPECT_EQ(platform::LiveGdiObjects(), liveBefore);
    EXPECT_EQ(platform::HeldBytes(), heldBefore);
}

TEST(DisplayObject, Operations) {
    CHyperTextObj o;
    EXPECT_TRUE(o.isAllWhiteSpace());
    o.AppendString(nullptr);
    EXPECT_EQ(o.GetString(), nullptr);
    o.AppendString("");
    ASSERT_NE(o.GetString(), nullptr);
    EXPECT_TRUE(o.isAllWhiteSpace());
    o.AppendString(" \t\r\n");
    EXPECT_TRUE(o.isAllWhiteSpace());
    o.AppendChar('x');
    EXPECT_FALSE(o.isAllWhiteSpace());
    o.EmptyString();
    EXPECT_EQ(o.GetString(), nullptr);

    o.setName("n");
    o.setName(nullptr);
    EXPECT_STREQ(o.m_AncName->c_str(), "n");
    o.setAnchor("h");
    o.setAnchor(nullptr);
    EXPECT_EQ(o.getAnchor(), nullptr);

    auto* next = new CHyperTextObj;
    o.setNext(next);
    o.setNext(nullptr);
    EXPECT_EQ(o.Next(), next);
    EXPECT_TRUE(o.m_rect.IsRectNull());
}

} // namespace

// The table of fetched images: by address without case, the first object of
// the page chain whose image the document was told has a bitmap.
TEST(ImageTable, TheFirstObjectWithABitmapWinsAndTheTableGoesWithTheChain) {
    DWORD heldBefore = platform::HeldBytes();
    int liveBefore = platform::LiveGdiObjects();
    auto* d = new CWinveltrDoc;
    d->beginDoc(nullptr);
    for (const char* addr : {"a.gif", "b.xbm", "A.GIF", "", "a.gif"}) {
        d->AppendImage(addr, 0, nullptr, 0);
        d->AppendString("text between");
    }
    d->m_iCurrList = OBJLIST_PAN;
    d->m_currList = d->m_currObj = nullptr;
    d->AppendImage("c.gif", 0, nullptr, 0);
    std::vector<CHyperTextObj*> page;
    for (CHyperTextObj* o = d->GetObjList(); o; o = o->Next())
        if (o->m_Image)
            page.push_back(o);
    ASSERT_EQ(page.size(), 5u);
    CHyperTextObj* pan = d->m_panList;
    ASSERT_TRUE(pan && pan->m_Image);

    const struct {
        const char* what;
        CHyperTextObj* given; // gets a bitmap, or with `bitmap` false, none
        bool bitmap;
        const char* addr;
        CHyperTextObj* found;
    } steps[] = {
        {"told without a bitmap", page[4], false, "a.gif", nullptr},
        {"a later object first", page[4], true, "a.gif", page[4]},
        {"an earlier one in other letters", page[2], true, "a.GIF", page[2]},
        {"the first of the chain", page[0], true, "A.gif", page[0]},
        {"told again about a later one", page[4], true, "a.gif", page[0]},
        {"another address", page[1], true, "B.XBM", page[1]},
        {"an empty address is never kept", page[3], true, "", nullptr},
        {"an annotation chain's image is not the page's", pan, true, "c.gif", nullptr},
        {"an address nothing has", nullptr, false, "d.gif", nullptr},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.given && s.bitmap && !s.given->m_Image->m_hBitmap)
            s.given->m_Image->m_hBitmap = CreateDeviceBitmap(2, 2);
        d->NoteImageBitmap(s.given);
        EXPECT_EQ(d->FindLoadedImage(s.addr), s.found);
    }
    EXPECT_EQ(d->FindLoadedImage(nullptr), nullptr);

    // A new document, DestroyDocument and the destructor empty the table
    // with the chain, and free every bitmap once.
    EXPECT_EQ(d->OnNewDocument(), 1);
    EXPECT_EQ(d->FindLoadedImage("a.gif"), nullptr);
    EXPECT_EQ(d->FindLoadedImage("b.xbm"), nullptr);
    d->beginDoc(nullptr);
    d->AppendImage("a.gif", 0, nullptr, 0);
    EXPECT_EQ(d->FindLoadedImage("a.gif"), nullptr) << "nothing told of the new chain yet";
    d->GetObjList()->m_Image->m_hBitmap = CreateDeviceBitmap(2, 2);
    d->NoteImageBitmap(d->GetObjList());
    EXPECT_EQ(d->FindLoadedImage("a.gif"), d->GetObjList());
    d->DestroyDocument();
    EXPECT_EQ(d->FindLoadedImage("a.gif"), nullptr);
    d->AppendImage("a.gif", 0, nullptr, 0);
    d->GetObjList()->m_Image->m_hBitmap = CreateDeviceBitmap(2, 2);
    d->NoteImageBitmap(d->GetObjList());
    delete d;
    EXPECT_EQ(platform::LiveGdiObjects(), liveBefore);
    EXPECT_EQ(platform::HeldBytes(), heldBefore);
}

// A document's objects come from its pool and count in the held memory as
// objects of their own do; deleting a chain gives them back for reuse.
TEST(ObjectPool, ObjectsCountAsTheirSizeAndGoBackToTheirPool) {
    CObjectPool pool;
    DWORD before = platform::HeldBytes();
    auto* head = new (pool) CHyperTextObj;
    CHyperTextObj* last = head;
    for (int i = 0; i < 600; ++i) { // more than one block
        auto* o = new (pool) CHyperTextObj;
        last->setNext(o);
        last = o;
    }
    EXPECT_EQ(before + 601 * sizeof(CHyperTextObj), platform::HeldBytes());
    delete head;
    EXPECT_EQ(before, platform::HeldBytes());
    auto* again = new (pool) CHyperTextObj;
    EXPECT_EQ(head, again) << "the head goes back last, after its chain, and is taken first";
    auto* alone = new CHyperTextObj;
    alone->setNext(again);
    EXPECT_EQ(before + 2 * sizeof(CHyperTextObj), platform::HeldBytes());
    delete alone; // a chain may mix both kinds
    EXPECT_EQ(before, platform::HeldBytes());
}
