// The layout worked out by hand: small pages whose laid-out positions and a
// few pixels are compared with what the rules of the pass give for the
// measured line height and client width.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "document/doclist.h"
#include "document/htstyle.h"
#include "fixtures.h"
#include "hosted.h"
#include "library/htformat.h"
#include "platform/gdi/dc.h"
#include "platform/testing/windows.h"
#include "view/image.h"
#include "view/winvevw.h"

// Lets gtest print both points when a comparison of CPoint values fails. It stands at global scope
// beside CPoint, where argument-dependent lookup from inside gtest finds it.
static std::ostream& operator<<(std::ostream& os, const CPoint& p) {
    return os << "(" << p.x << ", " << p.y << ")";
}

namespace {

// What the rules are worked out from: the client width, and the line height
// and ascent of the "Normal" style's font (every style has that font here).
struct Metrics {
    // All three values stay 0 until a view is hosted: the test's loop sets the width and measure()
    // the other two.
    LONG width = 0;
    LONG line = 0;
    LONG ascent = 0;
    // The list marker's size for that line height.
    LONG marker() const { return line - line % 4 + 2; }
};

// An X bitmap of the given size, all bits clear.
std::string xbm(int width, int height) {
    std::string bits;
    // A row of the bitmap takes whole bytes, so its width is rounded up: 40 by 30 pixels give 5 *
    // 30 = 150 bytes, and a width of 41 would need 6 bytes a row.
    int bytes = (width + 7) / 8 * height;
    for (int i = 0; i < bytes; ++i)
        bits += i ? ", 0x00" : "0x00";
    return "#define i_width " + std::to_string(width) + "\n#define i_height " +
           std::to_string(height) + "\nstatic char i_bits[] = {\n" + bits + " };\n";
}

// Needed because the functions in Row take the fixture by reference, while the fixture is defined
// after Row.
class Layout;

// One case of the table. `page` runs after the metrics are measured, so it can size its images to
// the client width; `check` runs once that page has been shown.
struct Row {
    const char* name;
    // Settings besides the cache's.
    const char* ini;
    // The page, which may depend on the client width.
    std::function<std::string(Layout&, const Metrics&)> page;
    std::function<void(Layout&, const Metrics&)> check;
};

// qRgb sets the alpha byte to 0xFF, so these compare equal only to pixel values that are opaque
// too.
const QRgb kGrey = qRgb(192, 192, 192);
const QRgb kWhite = qRgb(255, 255, 255);

// Hosts a view anew for each row of the table and reads the result in two ways: positions from the
// document's object list and colours from the view's backing image. The order is host(), show() of
// any page, measure(), show() of the row's page, the checks, then unhost().
class Layout : public ::testing::Test {
  public:
    // Hosts the view in a 400 by 500 frame with these settings.
    void host(const std::string& ini) {
        // The document list and the formatting state are shared by all rows, so they are emptied
        // before the new settings are written and the view is made.
        MakeDocListEmpty();
        HTFormatCleanup();
        // The row's text follows the caching section, so it has to bring its own section header;
        // without one its keys would fall under "Document Caching".
        home.write("wveltra.ini", "[Document Caching]\nNumber=20\n" + ini);
        view = HostView(frame, &start, CRect(0, 0, 400, 500));
        // A failed ASSERT leaves only this function. The caller has to look at `view` itself
        // before going on.
        ASSERT_NE(nullptr, view);
    }
    void unhost() {
        if (frame)
            frame->DestroyWindow();
        // Both pointers are cleared together, so a host() that fails on the next row is seen as a
        // null view and not as the window destroyed here.
        frame = nullptr;
        view = nullptr;
        platform::ProcessPendingMessages();
        MakeDocListEmpty();
        HTFormatCleanup();
        ImageCleanup();
    }
    LONG clientWidth() {
        CRect r;
        view->GetClientRect(&r);
        return r.Width();
    }
    // Writes the page into the test's home folder and loads it from there. The pending messages
    // are run before returning, so that positions and pixels read afterwards belong to this page.
    void show(const std::string& name, const std::string& html) {
        home.write(name, html);
        ASSERT_EQ(1, view->LoadDocument(("file://" + home.path(name)).c_str(), 0, 0, 0));
        platform::ProcessPendingMessages();
    }
    // Fills in the line height and ascent but not the width. The result goes through a pointer
    // because gtest's ASSERT macros need a function that returns void.
    void measure(Metrics* m) {
        HTStyle* normal = HTStyleNamed(styleSheet, "Normal");
        ASSERT_TRUE(normal && normal->font);
        CClientDC dc(view);
        // The font has to be selected before the metrics are read; otherwise they would describe
        // the font the device context starts with.
        dc.SelectObject(normal->font);
        TEXTMETRIC tm;
        dc.GetTextMetrics(&tm);
        m->line = tm.tmHeight + tm.tmExternalLeading;
        m->ascent = tm.tmAscent;
        ASSERT_GT(m->line, 0);
    }
    // Returns the name it was given, so a page can write an image and put its address into the SRC
    // attribute in one expression.
    std::string file(const std::string& name, const std::string& data) {
        home.write(name, data);
        return name;
    }
    // The first page object whose text is `text`, or the image object of
    // that address.
    CHyperTextObj* object(const std::string& text) {
        for (CHyperTextObj* o = view->GetDocument()->GetObjList(); o; o = o->Next()) {
            if (o->GetString() && *o->GetString() == text.c_str())
                return o;
            // A text has to match whole, but an image's address only has to contain the name, so a
            // bare file name is enough. The first match wins, so image names on one page must not
            // contain one another.
            if (o->m_Image && o->m_Image->m_Addr.Find(text.c_str()) >= 0)
                return o;
        }
        ADD_FAILURE() << "no object " << text;
        // The caller gets an empty object instead of null: the failure is already recorded, and
        // code that reads the rectangle straight away can carry on.
        static CHyperTextObj none;
        return &none;
    }
    CPoint at(const std::string& text) {
        CHyperTextObj* o = object(text);
        return CPoint(o->m_rect.left, o->m_rect.top);
    }
    QRgb pixel(LONG x, LONG y) {
        // The alpha byte is forced to 0xFF because the colours compared with come from qRgb, and
        // the comparison is of the whole 32-bit value.
        return platform::BackingImage(view).pixel(static_cast<int>(x), static_cast<int>(y)) |
               0xFF000000;
    }
    // The pixels of a rectangle of the page (the view is not scrolled).
    QImage area(LONG left, LONG top, LONG width, LONG height) {
        return platform::BackingImage(view).copy(static_cast<int>(left), static_cast<int>(top),
                                                 static_cast<int>(width), static_cast<int>(height));
    }
    bool holds(const CRect& r, QRgb colour) {
        // The right and bottom edges are not part of the rectangle, here and in inkedColumns().
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                if (pixel(x, y) == colour)
                    return true;
        return false;
    }
    // How many columns of `r` hold a pixel other than the background.
    int inkedColumns(const CRect& r) {
        int n = 0;
        for (LONG x = r.left; x < r.right; ++x)
            for (LONG y = r.top; y < r.bottom; ++y)
                if (pixel(x, y) != kGrey) {
                    ++n;
                    // One inked pixel settles the column, so it counts once however much ink it
                    // holds. This relies on the grey background: on a white page all columns would
                    // count.
                    break;
                }
        return n;
    }
    // The list marker of the item starting with `item` looks like the text
    // object `digits` drawn in the same font and colour.
    void markerReads(const std::string& item, const std::string& digits, const Metrics& m) {
        // The digits must stand somewhere on the same page as a text of their own; their drawn
        // image is the pattern for the marker.
        CHyperTextObj* number = object(digits);
        LONG w = number->m_rect.right - number->m_rect.left;
        CPoint p = at(item);
        // The marker ends half a marker size left of the item's text. With a line height of 16
        // marker() is 18, so for an item at x 40 and digits 8 wide the area runs from 40 - 8 - 9 =
        // 23 up to 31.
        QImage marker = area(p.x - w - m.marker() / 2, p.y, w, m.line);
        QImage text = area(number->m_rect.left, number->m_rect.top, w, m.line);
        EXPECT_TRUE(marker == text) << "the marker of " << item << " is not " << digits;
        // Two blank areas would compare equal as well, so the marker's area must also hold some
        // ink.
        EXPECT_GT(
            inkedColumns(CRect(p.x - w - m.marker() / 2, p.y, p.x - m.marker() / 2, p.y + m.line)),
            0);
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    ScopedHome home;
    AnsweredModals modals;
    CWinveltrDoc start;
    CFrameWnd* frame = nullptr;
    CWinveltrView* view = nullptr;
};

std::string fixed(const char* html) {
    return html;
}

} // namespace

// Runs the table row by row. Expected positions are built from the measured line height and client
// width, so they don't depend on the size of the font; the constant 20 in them is the left indent.
TEST_F(Layout, SmallPagesLandWhereTheRulesPutThem) {
    const Row rows[] = {
        {"the paragraph gap, 10 by default", "",
         [](Layout&, const Metrics&) { return fixed("<P>one<P>two<P>three"); },
         [](Layout& t, const Metrics& m) {
             EXPECT_EQ(CPoint(20, 0), t.at("one"));
             // Each later paragraph adds a line and a gap, while the first has no gap above it:
             // with a line height of 16 the tops are 0, 26 and 52.
             EXPECT_EQ(CPoint(20, m.line + 10), t.at("two"));
             EXPECT_EQ(CPoint(20, 2 * (m.line + 10)), t.at("three"));
         }},
        {"the paragraph gap from the settings", "[Default Spacing]\nParagraph Break=25\n",
         [](Layout&, const Metrics&) { return fixed("<P>one<P>two"); },
         [](Layout& t, const Metrics& m) { EXPECT_EQ(CPoint(20, m.line + 25), t.at("two")); }},
        {"a rule: a gap above and below it, drawn between the indents", "",
         [](Layout&, const Metrics&) { return fixed("one<HR>two"); },
         [](Layout& t, const Metrics& m) {
             LONG rule = m.line + 10;
             // The rule's own thickness adds nothing to the distance. With a line height of 16 the
             // rule is at 26 and the next text at 36.
             EXPECT_EQ(CPoint(20, rule + 10), t.at("two"));
             EXPECT_NE(kGrey, t.pixel(m.width / 2, rule));
             EXPECT_NE(kGrey, t.pixel(20, rule));
             EXPECT_EQ(kGrey, t.pixel(19, rule)) << "the rule starts at the left indent";
             // The right end is exclusive: in a client 400 wide the rule's last pixel is 379, and
             // 380 is background again.
             EXPECT_EQ(kGrey, t.pixel(m.width - 20, rule)) << "and ends at the right one";
             EXPECT_EQ(kGrey, t.pixel(m.width / 2, rule - 1));
         }},
        {"definition terms at the depth times the indent, their text one deeper", "",
         [](Layout&, const Metrics&) {
             return fixed("<DL><DT>term<DD>def</DL><UL><LI>item<DL><DT>inner<DD>said</DL></UL>");
         },
         [](Layout& t, const Metrics& m) {
             EXPECT_EQ(CPoint(20, 0), t.at("term"));
             // The definition goes on a line of its own directly under its term, without a
             // paragraph gap.
             EXPECT_EQ(CPoint(40, m.line), t.at("def"));
             EXPECT_EQ(40, t.at("item").x);
             // The bulleted list has already moved its item to 40. The terms of the list nested in
             // it keep that position, and only the definition goes one indent further, to 60.
             EXPECT_EQ(40, t.at("inner").x);
             EXPECT_EQ(60, t.at("said").x);
             EXPECT_EQ(t.at("inner").y + m.line, t.at("said").y);
         }},
        {"an image stays on the line while it fits with its 8 pixels of frame", "",
         [](Layout& t, const Metrics& m) {
             // The second image's 40 + 8 pixels fill the room left exactly.
             LONG room = 48;
             LONG first = m.width - 20 - 20 - 8 - room;
             // In a client 400 wide the first image is 304 wide. With its frame it covers 20 to
             // 332, which leaves exactly 48 pixels before the right indent at 380.
             return "<IMG SRC=\"" + t.file("a.xbm", xbm(static_cast<int>(first), 30)) +
                    "\"><IMG SRC=\"" + t.file("b.xbm", xbm(40, 30)) + "\">";
         },
         [](Layout& t, const Metrics& m) {
             EXPECT_EQ(CPoint(20, 0), t.at("a.xbm"));
             EXPECT_EQ(CPoint(m.width - 20 - 48, 0), t.at("b.xbm"));
         }},
        {"an image wraps when its frame does not fit", "",
         [](Layout& t, const Metrics& m) {
             // 44 pixels left: the picture's 40 fit, its frame does not.
             LONG first = m.width - 20 - 20 - 8 - 44;
             // In a client 400 wide the first image is 308 wide and ends, frame included, at 336,
             // so 44 pixels remain before 380 and the second image needs 48.
             return "<IMG SRC=\"" + t.file("a.xbm", xbm(static_cast<int>(first), 30)) +
                    "\"><IMG SRC=\"" + t.file("b.xbm", xbm(40, 30)) + "\">";
         },
         [](Layout& t, const Metrics& m) {
             EXPECT_EQ(CPoint(20, 0), t.at("a.xbm"));
             LONG line = 30 + 8 > m.line ? 30 + 8 : m.line;
             EXPECT_EQ(CPoint(20, line), t.at("b.xbm")) << "the tallest image sets the line";
         }},
        {"an image at the start of a line stays there however wide", "",
         [](Layout& t, const Metrics& m) {
             return "<IMG SRC=\"" + t.file("wide.xbm", xbm(static_cast<int>(m.width + 100), 4)) +
                    "\">after";
         },
         [](Layout& t, const Metrics& m) {
             EXPECT_EQ(CPoint(20, 0), t.at("wide.xbm"));
             // The text starts after it, and only then goes to the next line.
             EXPECT_EQ(CPoint(20 + m.width + 100 + 8, 0), t.at("after"));
         }},
        {"numbered items count on, a bulleted list inside does not count, a paragraph "
         "starts again at 1",
         "",
         [](Layout&, const Metrics&) {
             // The four leading paragraphs supply the digits that markerReads() compares the list
             // markers with.
             return fixed("<P>1<P>2<P>3<P>4<OL><LI>a<LI>b<UL><LI>u</UL><LI>c<OL><LI>d</OL></OL>"
                          "<P>p<OL><LI>e</OL>");
         },
         [](Layout& t, const Metrics& m) {
             t.markerReads("a", "1", m);
             t.markerReads("b", "2", m);
             t.markerReads("c", "3", m);
             // The inner numbered list goes on from the outer one's 3 instead of starting again,
             // and the bulleted item between "b" and "c" used up no number.
             t.markerReads("d", "4", m);
             t.markerReads("e", "1", m);
         }},
        {"accented capitals on the first line are drawn whole, as on the second", "",
         [](Layout&, const Metrics&) { return fixed("<P>\xC9\xC5\xC2\xD6<BR>\xC9\xC5\xC2\xD6"); },
         [](Layout& t, const Metrics& m) {
             // Both lines hold the same text, and object() would return the first for either, so
             // the list is walked directly.
             CHyperTextObj* first = t.view->GetDocument()->GetObjList();
             CHyperTextObj* second = first ? first->Next() : nullptr;
             ASSERT_TRUE(second && second->GetString());
             EXPECT_EQ(CPoint(20, 0), CPoint(first->m_rect.left, first->m_rect.top));
             EXPECT_EQ(CPoint(20, m.line), CPoint(second->m_rect.left, second->m_rect.top));
             LONG w = first->m_rect.right - first->m_rect.left;
             // Nothing can be drawn above y 0, so an accent reaching over the top of its line
             // would be cut off on the first line and the two images would differ.
             EXPECT_TRUE(t.area(20, 0, w, m.line) == t.area(20, m.line, w, m.line))
                 << "no accent reaches above its line";
             // If both lines had lost their accents the comparison would still hold, so the top
             // three rows must show ink.
             EXPECT_GT(t.inkedColumns(CRect(20, 0, 20 + w, 3)), 0) << "the accents are drawn";
         }},
        {"links in the default blue, not underlined, on grey", "",
         [](Layout&, const Metrics&) { return fixed("<P><B><A HREF=\"x.html\">mmmm</A></B>"); },
         [](Layout& t, const Metrics& m) {
             CHyperTextObj* link = t.object("mmmm");
             CRect r(link->m_rect.left, link->m_rect.top, link->m_rect.right,
                     link->m_rect.top + m.line);
             // The match is exact: blended pixels at the edges of a stroke don't count, and one
             // pixel of the full colour is enough.
             EXPECT_TRUE(t.holds(r, qRgb(0, 0, 255)));
             // The letter m has nothing below the baseline, so ink in the rows under it could only
             // be an underline.
             CRect below(r.left, r.top + m.ascent + 1, r.right, r.bottom);
             EXPECT_EQ(0, t.inkedColumns(below));
             EXPECT_EQ(kGrey, t.pixel(m.width - 5, 400));
         }},
        {"\"Anchor Color\" out of range and short, \"Anchor Underline\" in capitals",
         "[Settings]\nAnchor Color=300,20\nAnchor Underline=TRUE\n",
         [](Layout&, const Metrics&) { return fixed("<P><B><A HREF=\"x.html\">mmmm</A></B>"); },
         [](Layout& t, const Metrics& m) {
             CHyperTextObj* link = t.object("mmmm");
             CRect r(link->m_rect.left, link->m_rect.top, link->m_rect.right,
                     link->m_rect.top + m.line);
             // The parts are settled one by one: red 300 is out of range and becomes 0, green is
             // 20, and the missing blue stays at the default 255.
             EXPECT_TRUE(t.holds(r, qRgb(0, 20, 255)));
             EXPECT_FALSE(t.holds(r, qRgb(0, 0, 255)));
             CRect below(r.left, r.top + m.ascent + 1, r.right, r.bottom);
             // An underline spans nearly the whole width, unlike a few stray pixels: for a text 40
             // wide, more than 36 columns must be inked.
             EXPECT_GT(t.inkedColumns(below), r.Width() * 9 / 10) << "underlined";
         }},
        {"a blank between two links keeps them one blank apart; none starts a line", "",
         [](Layout&, const Metrics&) {
             return fixed("<P><A HREF=\"a.html\">aa</A> <A HREF=\"b.html\">bb</A><BR> "
                          "<B>cc</B>");
         },
         [](Layout& t, const Metrics& m) {
             CClientDC dc(t.view);
             dc.SelectObject(HTStyleNamed(styleSheet, "Normal")->font);
             LONG blank = dc.GetTextExtent(" ", 1).cx;
             ASSERT_GT(blank, 0);
             // The blank is measured in the style's own font, so a dropped or a doubled blank
             // would both shift the second link.
             EXPECT_EQ(t.object("aa")->m_rect.right + blank, t.at("bb").x);
             // The blank after the line break takes no room, so the bold text starts right at the
             // left indent.
             EXPECT_EQ(CPoint(20, m.line), t.at("cc"));
         }},
        {"\"Grey Background\" of three letters that are no word is on",
         "[Main]\nGrey Background=yep\n", [](Layout&, const Metrics&) { return fixed("<P>text"); },
         [](Layout& t, const Metrics& m) { EXPECT_EQ(kGrey, t.pixel(m.width - 5, 400)); }},
        {"\"Grey Background\" no is white", "[Main]\nGrey Background=no\n",
         [](Layout&, const Metrics&) { return fixed("<P>text"); },
         [](Layout& t, const Metrics& m) { EXPECT_EQ(kWhite, t.pixel(m.width - 5, 400)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host(row.ini);
        // An ASSERT that failed inside host() has not ended the test, so it is ended here before
        // the null view is used.
        if (!view)
            return;
        Metrics m;
        m.width = clientWidth();
        // The style's font exists once a page has been built.
        show("first.html", "<P>x");
        measure(&m);
        show("page.html", row.page(*this, m));
        // A vertical scroll bar would narrow the client area, and the positions computed from the
        // earlier width would no longer apply.
        ASSERT_EQ(m.width, clientWidth()) << "the page fits without a scroll bar";
        row.check(*this, m);
        unhost();
    }
}
