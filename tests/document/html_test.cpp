#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/doclist.h"
#include "document/htext.h"
#include "document/htstyle.h"
#include "fixtures.h"
#include "library/htaccess.h"
#include "library/htfile.h"
#include "library/htformat.h"
#include "library/htinit.h"
#include "library/html.h"
#include "library/htmldtd.h"
#include "library/htupcall.h"
#include "library/winutils.h"
#include "platform/kernel/memory.h"
#include "recorders.h"

namespace {

HTFormat F(const char* name) {
    return HTAtom_for(name);
}

// One display object, as a test reads it.
struct Obj {
    std::string style, text, link, name, image;
    bool para = false, line = false, rule = false, bold = false, italic = false, ismap = false;
    int listCnt = 0, listIdx = 0;
};

std::vector<Obj> objectsOf(CWinveltrDoc* doc) {
    std::vector<Obj> out;
    for (CHyperTextObj* o = doc ? doc->GetObjList() : nullptr; o; o = o->Next()) {
        Obj x;
        x.style = o->getStyle() ? o->getStyle()->name : "";
        x.text = o->GetString() ? o->GetString()->c_str() : "";
        x.link = o->getAnchor() ? o->getAnchor()->c_str() : "";
        x.name = o->m_AncName ? o->m_AncName->c_str() : "";
        x.image = o->m_Image ? o->m_Image->m_Addr.c_str() : "";
        x.ismap = o->m_Image && o->m_Image->m_ismap;
        x.para = o->hasParaBreak();
        x.line = o->hasLineBreak();
        x.rule = o->hasHR();
        x.bold = o->m_wAttrib & ATTR_BOLD;
        x.italic = o->m_wAttrib & ATTR_ITALIC;
        x.listCnt = o->m_ListCnt;
        x.listIdx = o->m_listIdx;
        out.push_back(x);
    }
    return out;
}

// The page's text, object by object, with '|' between objects.
std::string texts(const std::vector<Obj>& objects) {
    std::string s;
    for (const Obj& o : objects) {
        if (o.text.empty() && o.image.empty())
            continue;
        if (!s.empty())
            s += '|';
        s += o.image.empty() ? o.text : "[" + o.image + "]";
    }
    return s;
}

const Obj* withText(const std::vector<Obj>& objects, const std::string& text) {
    for (const Obj& o : objects)
        if (o.text == text)
            return &o;
    return nullptr;
}

int searchBar = -1;

class Pages : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallDocumentBuilder();
        MakeDocListEmpty();
        HTFormatCleanup();
        searchBar = -1;
        HTUpcalls u{};
        u.showSearchBar = [](int show) { searchBar = show; };
        HTSetUpcalls(u);
        home.write("wveltra.ini", "[Document Caching]\nNumber=50\n");
    }
    // Each case sets the styles up from its own wveltra.ini.
    void TearDown() override {
        MakeDocListEmpty();
        HTML_destroy_styles();
    }

    // Builds a page from `html` as a fetch of `address` would.
    CWinveltrDoc* page(const std::string& html, const char* address = "http://h/d/a.html") {
        auto* anchor = HTAnchor_parent(HTAnchor_findAddress(address));
        BeginFetch();
        HTStream* s = HTMLPresent(nullptr, anchor, nullptr);
        s->isa->put_string(s, html.c_str());
        s->isa->end_document(s);
        s->isa->free(s);
        return SearchForDocument(address, 0);
    }
    ScopedHome home;
    AnsweredModals modals;
};

} // namespace

TEST_F(Pages, HeadingsAndStylesBringParagraphBreaks) {
    auto objects = objectsOf(page("<H1>A</H1>B"));
    const Obj* a = withText(objects, "A");
    const Obj* b = withText(objects, "B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ("Heading1", a->style);
    EXPECT_TRUE(a->para);
    EXPECT_EQ("Normal", b->style);
    EXPECT_TRUE(b->para);
}

TEST_F(Pages, AfterTheCleanUpAPageTakesTheStylesSetUpAgain) {
    page("<H1>a</H1>");
    MakeDocListEmpty();
    libhtxMemoryCleanup();
    EXPECT_EQ(nullptr, HTStyleNamed(styleSheet, "Heading1")) << "the clean-up destroyed them";

    CWinveltrDoc* doc = page("<H1>b</H1>", "http://h/d/b.html");
    HTStyle* heading = HTStyleNamed(styleSheet, "Heading1");
    ASSERT_NE(nullptr, heading);
    ASSERT_NE(nullptr, doc);
    CHyperTextObj* b = doc->GetObjList();
    while (b && !(b->GetString() && *b->GetString() == "b"))
        b = b->Next();
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(heading, b->getStyle());
}

TEST_F(Pages, LiteralBlocksBreakAtLineFeeds) {
    auto objects = objectsOf(page("<PRE><B>x\ny</B></PRE>z"));
    const Obj* x = withText(objects, "x");
    const Obj* y = withText(objects, "y");
    ASSERT_TRUE(x && y);
    EXPECT_EQ("Preformatted", x->style);
    EXPECT_TRUE(x->bold && y->bold);
    EXPECT_TRUE(y->line);
    EXPECT_EQ("Normal", withText(objects, "z")->style) << "the end of PRE returns to Normal";

    // Inside a link the link is the top element: the line feed is a blank.
    objects = objectsOf(page("<PRE><A HREF=a>x\ny</A></PRE>", "http://h/d/b.html"));
    const Obj* xy = withText(objects, "x y");
    ASSERT_TRUE(xy);
    EXPECT_EQ("http://h/d/a", xy->link);
}

TEST_F(Pages, LiteralTextAsAStringBreaksAsItsCharactersWould) {
    auto* anchor = HTAnchor_parent(HTAnchor_findAddress("http://h/lit.html"));
    BeginFetch();
    HTStructured* s = HTML_new(anchor, F("www/present"), nullptr);
    int present[HTML_A_ATTRIBUTES] = {};
    const char* value[HTML_A_ATTRIBUTES] = {};
    s->isa->start_element(s, HTML_PRE, present, value);
    s->isa->put_string(s, "one\ntwo");
    s->isa->end_element(s, HTML_PRE);
    s->isa->free(s);
    auto objects = objectsOf(SearchForDocument("http://h/lit.html", 0));
    EXPECT_EQ("one|two", texts(objects));
    EXPECT_TRUE(withText(objects, "two")->line);
}

TEST_F(Pages, LinksNamesAndImages) {
    auto objects = objectsOf(page("<A HREF=#sec>s</A><A HREF=b.html>b</A><A NAME=here>n</A>"
                                  "<IMG ALIGN=bottom SRC=p.gif ISMAP><IMG ALT=x>"));
    EXPECT_EQ("#sec", withText(objects, "s")->link);
    EXPECT_EQ("http://h/d/b.html", withText(objects, "b")->link);
    EXPECT_EQ("", withText(objects, "n")->link);
    EXPECT_EQ("here", withText(objects, "n")->name);
    int images = 0;
    for (const Obj& o : objects)
        if (!o.image.empty()) {
            ++images;
            EXPECT_EQ("p.gif", o.image);
            EXPECT_TRUE(o.ismap);
        }
    EXPECT_EQ(1, images) << "an IMG without SRC adds nothing";
}

TEST_F(Pages, BlanksBetweenObjectsStay) {
    EXPECT_EQ("one| |two", texts(objectsOf(page("<A HREF=1>one</A> <A HREF=2>two</A>"))));
    EXPECT_EQ("one| |two", texts(objectsOf(page("<B>one</B> <I>two</I>", "http://h/d/c.html"))));
}

TEST_F(Pages, TitlesCommentsMenusAndPlainPages) {
    CWinveltrDoc* doc = page("<TITLE>a &amp; b&eacute;</TITLE><COMMENT>x</COMMENT>y");
    ASSERT_NE(nullptr, doc->getTitle());
    EXPECT_STREQ("a & b\xE9", doc->getTitle()->c_str());
    auto objects = objectsOf(doc);
    EXPECT_EQ("y", texts(objects));
    EXPECT_EQ("Normal", withText(objects, "y")->style);

    objects = objectsOf(page("<MENU><LI>x</MENU>", "http://h/menu.html"));
    const Obj* x = withText(objects, "x");
    ASSERT_TRUE(x);
    EXPECT_EQ("Menu", x->style);
    EXPECT_EQ(0, x->listCnt);

    objects = objectsOf(page("a\nb   c &lt;d&gt;", "http://h/plain.html"));
    EXPECT_EQ("a b c <d>", texts(objects)) << "a page without tags is built in Normal";

    objects = objectsOf(page("<UL><LI>one<LI>two</UL>", "http://h/list.html"));
    EXPECT_EQ(1, withText(objects, "two")->listCnt);
    EXPECT_EQ(1, withText(objects, "two")->listIdx);
}

TEST_F(Pages, DeepNestingStaysBounded) {
    std::string html;
    for (int i = 0; i < 40; ++i)
        html += "<BLOCKQUOTE>";
    html += "deep";
    for (int i = 0; i < 40; ++i)
        html += "</BLOCKQUOTE>";
    html += "after";
    auto objects = objectsOf(page(html));
    EXPECT_EQ("BlockQuote", withText(objects, "deep")->style);
    EXPECT_EQ("Normal", withText(objects, "after")->style);
}

TEST_F(Pages, IndexPagesShowTheSearchBar) {
    CWinveltrDoc* doc = page("<ISINDEX>find me", "http://h/index");
    EXPECT_EQ(1, doc->m_isIndex);
    EXPECT_EQ(1, searchBar);
    page("plain", "http://h/other");
    EXPECT_EQ(0, searchBar);
}

TEST_F(Pages, PlainTextPagesKeepTheirLines) {
    auto* anchor = HTAnchor_parent(HTAnchor_findAddress("http://h/t.txt"));
    BeginFetch();
    HTStream* s = HTPlainPresent(nullptr, anchor, nullptr);
    for (char c : std::string("a\tb\n\nc"))
        s->isa->put_character(s, c);
    s->isa->end_document(s);
    s->isa->free(s);
    CWinveltrDoc* doc = SearchForDocument("http://h/t.txt", 0);
    ASSERT_NE(nullptr, doc);
    auto objects = objectsOf(doc);
    ASSERT_EQ(3u, objects.size());
    EXPECT_EQ("a\tb", objects[0].text);
    EXPECT_EQ("", objects[1].text);
    EXPECT_TRUE(objects[1].line);
    EXPECT_EQ("c", objects[2].text);
    EXPECT_TRUE(objects[2].line);
    for (const Obj& o : objects)
        EXPECT_EQ("Example", o.style);
    EXPECT_NE(nullptr, doc->m_pHtext) << "the document keeps its handle";
}

TEST_F(Pages, TheStreamAlwaysEndsItsTarget) {
    Record target;
    auto* anchor = HTAnchor_parent(HTAnchor_findAddress("http://h/empty.html"));
    HTStructured* s = HTML_new(anchor, F("text/plain"), NewRecordingStream(&target));
    s->isa->free(s);
    EXPECT_EQ(1, target.ended);
    EXPECT_EQ(1, target.freed);

    CapturedOutput out;
    EXPECT_EQ(nullptr, HTML_new(anchor, F("www/inline_img"), nullptr));
    EXPECT_EQ("** Internal error: can't parse HTML to www/inline_img\r\n", out.all());
}

TEST(Regenerator, EscapesWhatItWrites) {
    Record out;
    HTStructured* g = HTMLGenerator(NewRecordingStream(&out));
    int present[HTML_A_ATTRIBUTES] = {1, 1, 0, 0, 0};
    const char* value[HTML_A_ATTRIBUTES] = {"a\"b<c", nullptr, nullptr, nullptr, nullptr};
    g->isa->start_element(g, HTML_A, present, value);
    g->isa->put_string(g, "x&y>");
    int amp = 0;
    while (std::string(HTML_dtd.entity_names[amp]) != "amp")
        ++amp;
    g->isa->put_entity(g, amp);
    g->isa->end_element(g, HTML_A);
    g->isa->end_document(g);
    g->isa->free(g);
    EXPECT_EQ("<A HREF=\"a&quot;b&lt;c\" NAME>x&amp;y&gt;&amp;</A>\n", out.bytes);
    EXPECT_EQ(1, out.freed);

    Record plain;
    HTStream* p = HTPlainToHTML(nullptr, nullptr, NewRecordingStream(&plain));
    p->isa->put_string(p, "1 < 2");
    p->isa->end_document(p);
    p->isa->free(p);
    EXPECT_EQ("<BODY>\n<PRE>\n1 &lt; 2</PRE></BODY>\n", plain.bytes);
}

TEST_F(Pages, LocalFilesBecomeDocuments) {
    home.write("page.html", "<TITLE>Local</TITLE><H2>Head</H2><P>Text with a "
                            "<A HREF=\"other.html\">link</A>.\r\n");
    home.write("notes.txt", "line one\r\nline two\r\n");
    std::filesystem::create_directories(home.path("dir"));
    home.write("dir/x.html", "");
    std::string html = "file://" + home.path("page.html");
    std::string text = "file://" + home.path("notes.txt");
    std::string dir = "file://" + home.path("dir");
    for (const std::string& a : {html, text, dir}) {
        BeginFetch();
        EXPECT_EQ(1, HTLoadAbsolute(a.c_str(), 0, nullptr)) << a;
        EXPECT_NE(nullptr, getLastNewDocument()) << a;
    }
    CWinveltrDoc* doc = SearchForDocument(html.c_str(), 0);
    ASSERT_NE(nullptr, doc);
    EXPECT_STREQ("Local", doc->getTitle()->c_str());
    auto objects = objectsOf(doc);
    EXPECT_EQ("Heading2", withText(objects, "Head")->style);
    EXPECT_EQ("file://" + home.path("other.html"), withText(objects, "link")->link);

    objects = objectsOf(SearchForDocument(text.c_str(), 0));
    EXPECT_EQ("line one|line two", texts(objects));

    doc = SearchForDocument(dir.c_str(), 0);
    ASSERT_NE(nullptr, doc);
    EXPECT_EQ("Local Directory " + home.path("dir"), std::string(doc->getTitle()->c_str()));
    objects = objectsOf(doc);
    EXPECT_EQ("file://" + home.path("dir/x.html"), withText(objects, "x.html")->link);
    EXPECT_EQ("file://" + home.dir() + "/", withText(objects, "Up to Parent Directory")->link);
}

TEST_F(Pages, EveryOpenElementKeepsItsStyleEntry) {
    // Unclosed <a id/> elements, as an XHTML chapter has them, before a PRE.
    for (int open : {19, 20, 1000}) {
        std::string html;
        for (int i = 0; i < open; ++i)
            html += "<a id=\"x\"/>";
        html += "<PRE>one\ntwo</PRE>after";
        std::string address = "http://h/open" + std::to_string(open) + ".html";
        auto objects = objectsOf(page(html, address.c_str()));
        const Obj* two = withText(objects, "two");
        ASSERT_TRUE(two) << open << " open elements: " << texts(objects);
        EXPECT_TRUE(two->line) << open;
        EXPECT_EQ("Preformatted", two->style) << open;
        EXPECT_EQ("Normal", withText(objects, "after")->style) << open;
    }
}

TEST_F(Pages, AStreamFreesItsStyleStack) {
    std::string html;
    for (int i = 0; i < 100; ++i)
        html += "<BLOCKQUOTE>";
    page(html + "x");
    MakeDocListEmpty();
    DWORD before = platform::HeldBytes();
    page(html + "x");
    MakeDocListEmpty();
    EXPECT_EQ(before, platform::HeldBytes());
}

TEST_F(Pages, ScriptsAndStyleSheetsAreNotShown) {
    const struct {
        const char* html;
        const char* shown;
    } cases[] = {
        {"<HEAD><STYLE type=\"text/css\">p { color: red }</STYLE><TITLE>t</TITLE></HEAD>x", "x"},
        {"<head><script>if (a<b && c>d) x();</script></head>x", "x"},
        {"<P>a <SCRIPT>document.write(\"<B>no</B>\")</SCRIPT>b", "a b"},
        {"<style><!-- h1 { margin: 0 } --></style><script src=x.js></script>x", "x"},
        {"<A HREF=l>a<STYLE>s</STYLE>b</A>", "ab"},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string address = "http://h/script" + std::to_string(n++) + ".html";
        EXPECT_EQ(c.shown, texts(objectsOf(page(c.html, address.c_str())))) << c.html;
    }
    // The style around a script goes on after it.
    auto objects = objectsOf(page("<H1>a<SCRIPT>x</SCRIPT>b</H1>", "http://h/h1.html"));
    ASSERT_EQ("ab", texts(objects));
    EXPECT_EQ("Heading1", withText(objects, "ab")->style);
}

TEST_F(Pages, CharacterReferencesGiveWindows1252Bytes) {
    const struct {
        const char* html;
        const char* shown;
    } cases[] = {
        {"caf&eacute. &quot;q&quot;", "caf\xE9. \"q\""},
        {"&copy; 2021 &reg;&deg;", "\xA9 2021 \xAE\xB0"},
        {"a&nbsp;b", "a\xA0"
                     "b"},
        {"&#x41;&#8364;&#8217;s &#9731;", "A\x80\x92s ?"},
        {"<PRE>&lt;b&gt;&amp;</PRE>", "<b>&"},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string address = "http://h/ref" + std::to_string(n++) + ".html";
        EXPECT_EQ(c.shown, texts(objectsOf(page(c.html, address.c_str())))) << c.html;
    }
    auto objects = objectsOf(page("<A HREF=\"q?a=1&amp;b=2\">q</A>", "http://h/d/query.html"));
    EXPECT_EQ("http://h/d/q?a=1&b=2", withText(objects, "q")->link);
}

TEST_F(Pages, UTF8PagesAreReadAsUTF8) {
    const std::string body = "<title>caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D</title>"
                             "<a href=x>\xE2\x80\x98l\xE2\x80\x99</a> \xC2\xA9 \xE4\xB8\xAD";
    const struct {
        const char* header; // the Content-Type line
        std::string page;
        bool utf8;
    } cases[] = {
        {"Content-Type: text/html; charset=UTF-8", body, true},
        {"Content-type: text/html;charset=\"utf-8\"", body, true},
        {"Content-Type: text/html; Charset = utf8", body, true},
        {"Content-Type: text/html", "\xEF\xBB\xBF" + body, true},
        {"Content-Type: text/html", "<head><meta charset=utf-8>" + body, true},
        {"Content-Type: text/html", body, false},
        {"Content-Type: text/html; charset=iso-8859-1", body, false},
        {"Content-Type: text/html; level=1", body, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string address = "http://h/utf8-" + std::to_string(n++) + ".html";
        auto* anchor = HTAnchor_parent(HTAnchor_findAddress(address.c_str()));
        BeginFetch();
        HTStream* s = HTStreamStack(F("www/mime"), F("www/present"), nullptr, anchor);
        ASSERT_NE(nullptr, s);
        std::string reply = std::string(c.header) + "\r\n\r\n" + c.page;
        s->isa->put_block(s, reply.data(), static_cast<int>(reply.size()));
        EXPECT_EQ(nullptr, HTAnchor_charset(anchor)) << "the charset is kept only while converting";
        s->isa->end_document(s);
        s->isa->free(s);
        CWinveltrDoc* doc = SearchForDocument(address.c_str(), 0);
        ASSERT_TRUE(doc && doc->getTitle()) << c.header;
        auto objects = objectsOf(doc);
        if (c.utf8) {
            EXPECT_STREQ("caf\xE9 \x93q\x94", doc->getTitle()->c_str()) << c.header;
            EXPECT_STREQ("caf\xE9 \x93q\x94", HTAnchor_title(anchor)) << c.header;
            EXPECT_EQ("\x91l\x92| \xA9 ?", texts(objects)) << c.header;
        } else {
            EXPECT_STREQ("caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D", doc->getTitle()->c_str())
                << c.header;
        }
    }
}

// Text reaches the document in runs when the page comes in blocks: the page,
// HTML or plain text, built from blocks cut anywhere is the page built
// character by character.
TEST_F(Pages, BlocksBuildWhatCharactersBuild) {
    auto describe = [](CWinveltrDoc* doc) {
        std::string s;
        for (const Obj& o : objectsOf(doc))
            s += o.style + "/" + o.text + "/" + o.link + "/" + o.name + "/" + o.image + "/" +
                 std::to_string(o.para) + std::to_string(o.line) + std::to_string(o.rule) +
                 std::to_string(o.bold) + std::to_string(o.italic) + std::to_string(o.listCnt) +
                 std::to_string(o.listIdx) + "\n";
        return s;
    };
    using Present = HTStream* (*)(HTPresentation*, HTParentAnchor*, HTStream*);
    const struct {
        Present present;
        std::string text;
    } pages[] = {
        {HTMLPresent, "a  b\tc\nd <B>bold</B>  e &amp; f&lt;g &eacute h & i &#65; j"},
        {HTMLPresent, "<PRE>x\n\n  y\tz\n<B>b</B> &amp;</PRE>after\n\nthe  pre"},
        {HTMLPresent, "<XMP>a < b & c\n</XMP><LISTING>l\nm</LISTING><PLAINTEXT>p\nq"},
        {HTMLPresent,
         "<TITLE>t &amp; u</TITLE><COMMENT>gone\n</COMMENT>  kept <A HREF=x>link\ntext</A>"},
        {HTMLPresent, std::string("zero\0byte <UL><LI>one<LI>two</UL> end", 34)},
        {HTPlainPresent, std::string("a longer line\tof  text \r\n\n\n  indented\0line\n"
                                     "\x93quoted\x94 words   and\ttabs\nno line end",
                                     80)},
    };
    int n = 0;
    for (const auto& [present, html] : pages) {
        SCOPED_TRACE(html);
        std::string address = "http://h/blocks" + std::to_string(n++) + ".html";
        auto* anchor = HTAnchor_parent(HTAnchor_findAddress(address.c_str()));
        BeginFetch();
        HTStream* s = present(nullptr, anchor, nullptr);
        for (char c : html)
            s->isa->put_character(s, c);
        s->isa->end_document(s);
        s->isa->free(s);
        const std::string expected = describe(SearchForDocument(address.c_str(), 0));
        ASSERT_NE(std::string::npos, expected.find("/")) << "a page was built";
        for (std::size_t cut : {std::size_t{1}, std::size_t{3}, std::size_t{7}, html.size()}) {
            std::string cutAddress = address + "?" + std::to_string(cut);
            anchor = HTAnchor_parent(HTAnchor_findAddress(cutAddress.c_str()));
            BeginFetch();
            s = present(nullptr, anchor, nullptr);
            for (std::size_t at = 0; at < html.size(); at += cut)
                s->isa->put_block(s, html.data() + at,
                                  static_cast<int>(std::min(cut, html.size() - at)));
            s->isa->end_document(s);
            s->isa->free(s);
            EXPECT_EQ(expected, describe(SearchForDocument(cutAddress.c_str(), 0))) << cut;
        }
    }
}
