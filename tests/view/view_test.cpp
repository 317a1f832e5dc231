/*
 * Drives the hypertext view end to end: tests write pages and settings to a private folder or
 * serve them over HTTP, load them through the view, and check the laid-out rectangles, the painted
 * pixels, the hot spots and the files saved to disk. The fixture hosts the view in a frame and
 * answers dialogs from a responder that also records them, so a test sets its answers before it
 * loads and reads the record afterwards. Layout happens during painting, so messages must be
 * pumped between a load or an invalidation and any look at an object's rectangle. The document
 * cache and the transfer flag are global to the process, which is why they are reset around the
 * tests that use them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <QImage>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "document/doclist.h"
#include "fixtures.h"
#include "hosted.h"
#include "library/htaccess.h"
#include "library/htformat.h"
#include "platform/framework/frame.h"
#include "platform/framework/winapp.h"
#include "platform/testing/input.h"
#include "platform/testing/liveobjects.h"
#include "platform/testing/modal.h"
#include "platform/testing/profile.h"
#include "platform/testing/sockets.h"
#include "platform/testing/windows.h"
#include "servers.h"
#include "view/winvevw.h"

namespace {

// The path that the file dialogs answer with. While it is empty they answer Cancel. It outlives
// the fixture object, so TearDown clears it to keep one test's choice from reaching the next.
std::string answerPath;

// A frame hosting the view with a 400 by 300 client area, on the start
// document, with answered dialogs and a private settings folder.
class View : public ::testing::Test {
  protected:
    // The document list and the formatter's state are global, so both are emptied first. The
    // settings file and the responder are in place before the view is hosted, because hosting may
    // already read the one or call the other.
    void SetUp() override {
        MakeDocListEmpty();
        HTFormatCleanup();
        home.write("wveltra.ini", "[Document Caching]\nNumber=20\n");
        // Each request is recorded before it is answered, so the dialogs that get cancelled show
        // up in the record too.
        platform::SetModalResponder([this](const platform::ModalRequest& r) {
            asked.push_back(r);
            if (r.kind == "FileSave" || r.kind == "FileOpen") {
                if (answerPath.empty())
                    return IDCANCEL;
                r.answer = answerPath;
            }
            // Yes to replacing a file the save dialog chose.
            if (r.kind == "MessageBox" && (r.style & MB_YESNO))
                return replace ? IDYES : IDNO;
            return IDOK;
        });
        // The frame pointer is null until this call fills it in, and TearDown destroys the window
        // through it.
        view = HostView(frame, &start, CRect(0, 0, 400, 300));
        ASSERT_NE(nullptr, view);
    }
    // The window goes first, and pumping lets its pending messages run while the responder and the
    // document still exist. The responder captures this fixture, so it must be taken out before
    // the object is gone.
    void TearDown() override {
        frame->DestroyWindow();
        platform::ProcessPendingMessages();
        platform::SetModalResponder(nullptr);
        answerPath.clear();
        MakeDocListEmpty();
        HTFormatCleanup();
    }
    // Writes a page, making the folders its name needs, and returns its address. The path goes
    // into the address unescaped, so names with blanks, # or % do not belong here.
    std::string page(const std::string& name, const std::string& html) {
        std::filesystem::create_directories(std::filesystem::path(home.path(name)).parent_path());
        home.write(name, html);
        return "file://" + home.path(name);
    }
    // Loads and then pumps messages, so that the paint which lays out the page has run before a
    // test reads rectangles. The result is LoadDocument's own; a test that must not pump calls
    // LoadDocument directly.
    int load(const std::string& address, int toDisk = 0) {
        int r = view->LoadDocument(address.c_str(), toDisk, 0, 0);
        platform::ProcessPendingMessages();
        return r;
    }
    // Finds the first object whose whole text equals the argument, blanks included: " end" and
    // "end" are different. Gives null when there is no document or no match, so callers assert
    // before they use the result.
    CHyperTextObj* withText(const char* text) {
        CWinveltrDoc* doc = view->GetDocument();
        for (CHyperTextObj* o = doc ? doc->GetObjList() : nullptr; o; o = o->Next())
            if (o->GetString() && *o->GetString() == text)
                return o;
        return nullptr;
    }
    // True when some pixel inside `r` (page coordinates) is darker than the page.
    bool inked(const CRect& r) {
        const QImage& image = platform::BackingImage(view);
        CPoint s = view->GetScrollPosition();
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) {
                // The image holds only the window's client area, so page coordinates are shifted
                // by the scroll position. Pixels outside the window are skipped, and a rectangle
                // scrolled wholly out of sight therefore counts as not inked.
                int px = x - s.x, py = y - s.y;
                if (px >= 0 && py >= 0 && px < image.width() && py < image.height() &&
                    qGray(image.pixel(px, py)) < 100)
                    return true;
            }
        return false;
    }
    // The answer to Yes/No boxes: true lets a save replace an existing file.
    bool replace = true;
    ScopedHome home;
    CWinveltrDoc start;
    CFrameWnd* frame = nullptr;
    CWinveltrView* view = nullptr;
    // Grows over the whole test, so a test clears it before a step whose boxes it wants to count.
    std::vector<platform::ModalRequest> asked;
};

} // namespace

// A name keeps at most eight characters before the dot and three after it: "verylongname.html"
// becomes "verylong.htm". With two dots the second extension is dropped, and an address that ends
// in a slash gives an empty name.
TEST(ViewNames, MungeNameAndFileAddresses) {
    struct {
        const char *address, *name;
    } cases[] = {
        {"http://h/index.html", "index.htm"},
        {"http://h/verylongname.html", "verylong.htm"},
        {"http://h/archive.tar.gz", "archive.tar"},
        {"http://h/README", "README"},
        {"http://h/file.", "file."},
        {"http://h/dir/", ""},
        {"abc.html", "abc.htm"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.name, MungeName(c.address).c_str()) << c.address;
    // A drive path has its colon turned into a bar and its backslashes into slashes.
    EXPECT_STREQ("file:///D|/X.HTM", FileAddressOf("D:\\X.HTM").c_str());
    // A blank, #, ? and % must be escaped: left bare, # and ? would end the path part of the
    // address, and % would start an escape.
    EXPECT_STREQ("file:///home/a%20b%23c%3F%25.html", FileAddressOf("/home/a b#c?%.html").c_str());
}

TEST_F(View, LaysOutAndPaintsAPage) {
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "word" + std::to_string(i) + " ";
    // The page mixes a heading, wrapping text, a list, preformatted text with a tab, a link and
    // one word too long for the window, so that a single layout shows each of their effects.
    std::string address =
        page("a.html", "<TITLE>Page</TITLE><H1>Heading</H1><P>" + text +
                           "<OL><LI>one<LI>two</OL><PRE>pre\tformatted</PRE>"
                           "<P><A HREF=\"b.html\">link</A> Averyveryveryveryveryveryveryvery"
                           "veryveryveryveryveryveryverylongword end");
    page("b.html", "<TITLE>B</TITLE>Second page");
    ASSERT_EQ(1, load(address));
    CWinveltrDoc* doc = view->GetDocument();
    ASSERT_NE(nullptr, doc);
    EXPECT_STREQ("Page", doc->getTitle()->c_str());

    CHyperTextObj* heading = withText("Heading");
    ASSERT_TRUE(heading);
    EXPECT_EQ(20, heading->m_rect.left);
    EXPECT_EQ(0, heading->m_rect.top);
    EXPECT_TRUE(inked(heading->m_rect));

    // The paragraph wraps inside the window: several lines, none past the margin.
    CHyperTextObj* para = nullptr;
    for (CHyperTextObj* o = doc->GetObjList(); o; o = o->Next())
        if (o->GetString() && o->GetString()->Find("word29") >= 0)
            para = o;
    ASSERT_TRUE(para);
    CRect client;
    view->GetClientRect(&client);
    // More than 48 pixels high, so the text must have broken over several lines.
    EXPECT_GT(para->m_rect.bottom - para->m_rect.top, 3 * 16);
    // Each line is measured without the blank that ends it, which is drawn.
    EXPECT_LE(para->m_rect.right, client.Width() - 20 + 12);

    // List items at depth 1 start at twice the left indent.
    EXPECT_EQ(40, withText("two")->m_rect.left);
    EXPECT_GT(withText("two")->m_rect.top, withText("one")->m_rect.top);

    // The page height and the scroll range; a long word may run past the window.
    EXPECT_GT(doc->iDocHeight, para->m_rect.bottom);
    EXPECT_EQ(doc->iDocHeight, view->GetTotalSize().cy);
    EXPECT_GT(view->GetTotalSize().cx, client.Width()) << "the long word can be scrolled to";

    // The link's hot spot follows it.
    CHyperTextObj* link = withText("link");
    ASSERT_TRUE(link);
    EXPECT_EQ(link,
              view->m_hotspotList.TestHit(CPoint(link->m_rect.left + 2, link->m_rect.top + 2)));
    // The link may lie below the 300 pixels of the window, and a click outside the client area
    // would not reach it. The position is read back afterwards because scrolling stops at the end
    // of the page and may fall short of the request.
    view->ScrollToPosition(CPoint(0, link->m_rect.top - 10));
    platform::ProcessPendingMessages();
    CPoint s = view->GetScrollPosition();
    platform::PostClick(view, CPoint(link->m_rect.left + 2 - s.x, link->m_rect.top + 2 - s.y));
    platform::ProcessPendingMessages();
    ASSERT_NE(doc, view->GetDocument());
    EXPECT_STREQ("B", view->GetDocument()->getTitle()->c_str());

    // Going back to the first page takes it from the cache.
    ASSERT_EQ(1, load(address));
    // The same pointer, not just an equal page, proves that the document was kept. This relies on
    // the cache size of 20 set in SetUp.
    EXPECT_EQ(doc, view->GetDocument());
}

TEST_F(View, PreformattedBlanksBeforeInlineElementsAndLiteralLineFeeds) {
    ASSERT_EQ(1, load(page("pre.html", "<PRE>xy\n  <B>cd</B>\n    <A HREF=x>ef</A> gh\n</PRE>"
                                       "<LISTING>one\ntwo</LISTING><XMP>three\nfour</XMP>")));
    CHyperTextObj* xy = withText("xy");
    CHyperTextObj* cd = withText("cd");
    CHyperTextObj* ef = withText("ef");
    ASSERT_TRUE(xy && cd && ef);
    // "cd" stands two blanks to the right of the line start, where "xy" begins, so half the
    // distance is one blank. If "cd" starts 16 pixels further right, a blank is 8 and "ef", after
    // four blanks, must start 32 pixels from "xy".
    LONG blank = (cd->m_rect.left - xy->m_rect.left) / 2;
    EXPECT_GT(blank, 0) << "the two blanks before <B> keep their room";
    EXPECT_EQ(xy->m_rect.left + 4 * blank, ef->m_rect.left) << "and the four before <A>";
    EXPECT_GT(cd->m_rect.top, xy->m_rect.top);

    // In LISTING and XMP a line feed ends the line and is no character.
    for (const char* pair : {"one|two", "three|four"}) {
        // Splits the pair at the bar: "one|two" gives "one" here, and the text after the bar is
        // "two".
        std::string first(pair, std::strchr(pair, '|'));
        CHyperTextObj* a = withText(first.c_str());
        CHyperTextObj* b = withText(std::strchr(pair, '|') + 1);
        ASSERT_TRUE(a && b) << pair;
        EXPECT_GT(b->m_rect.top, a->m_rect.top) << pair;
        EXPECT_EQ(a->m_rect.left, b->m_rect.left) << pair;
    }
    for (CHyperTextObj* o = view->GetDocument()->GetObjList(); o; o = o->Next())
        EXPECT_TRUE(!o->GetString() || o->GetString()->Find('\n') < 0) << o->GetString()->c_str();
}

TEST_F(View, ALinkedRunWrapsIntoOneHotSpotPerLine) {
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += " linked" + std::to_string(i);
    ASSERT_EQ(1, load(page("wrap.html", "<P>Start<A HREF=\"b.html\">" + words + "</A> end")));
    CHyperTextObj* link = nullptr;
    for (CHyperTextObj* o = view->GetDocument()->GetObjList(); o; o = o->Next())
        if (o->GetString() && o->GetString()->Find("linked39") >= 0)
            link = o;
    ASSERT_TRUE(link);
    std::vector<CRect> spots;
    // An empty list still has its head node, with an empty rectangle, so the walk stops on that as
    // well as on the end of the chain.
    for (CRectList* n = &view->m_hotspotList; n && !n->m_this.IsRectEmpty(); n = n->m_rlNext)
        if (n->m_Obj == link)
            spots.push_back(n->m_this);
    // Three spots give a first, a middle and a last line, which the checks below treat
    // differently.
    ASSERT_GE(spots.size(), 3u);
    CRect client;
    view->GetClientRect(&client);
    // The first line goes on after "Start"; the others start at the left indent,
    // one line height apart, and none reaches past the right indent by more
    // than the blank that ends it.
    EXPECT_EQ(link->m_rect.left, spots[0].left);
    EXPECT_GT(spots[0].left, 20);
    EXPECT_EQ(link->m_rect.top, spots[0].top);
    LONG height = spots[0].Height();
    EXPECT_GT(height, 0);
    for (std::size_t i = 0; i < spots.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(20, spots[i].left) << i;
        }
        // Lines are stacked without gaps: with a first top of 0 and a height of 16, the third
        // spot, index 2, starts at 32.
        EXPECT_EQ(spots[0].top + static_cast<LONG>(i) * height, spots[i].top) << i;
        EXPECT_EQ(height, spots[i].Height()) << i;
        EXPECT_LE(spots[i].right, client.Width() - 20 + 12) << i;
        EXPECT_TRUE(inked(spots[i])) << i;
    }
    // The object's rectangle is not the box around its lines. Its left and top come from the first
    // line, its right and bottom from the last, so its left can be greater than that of the later
    // lines and its right less than that of the earlier ones. Hit tests therefore need the
    // separate spots.
    EXPECT_EQ(spots.back().right, link->m_rect.right);
    EXPECT_EQ(spots.back().bottom, link->m_rect.bottom);
    // The text after the link goes on where its last line ends.
    CHyperTextObj* end = link->Next();
    ASSERT_TRUE(end && end->GetString());
    EXPECT_EQ(spots.back().right, end->m_rect.left);
    EXPECT_EQ(spots.back().top, end->m_rect.top);
}

TEST_F(View, AHugeOrNegativeParagraphBreakIsHeldToItsRange) {
    struct {
        // Text as it stands in the settings file. The cases take one value within the range, the
        // two ends of a 32-bit integer, one value too large for 32 bits, and a small negative one.
        // The range is 0 to 1000.
        const char* value;
        LONG gap;
    } cases[] = {
        {"25", 25}, {"2147483647", 1000}, {"99999999999", 1000}, {"-2147483648", 0}, {"-7", 0},
    };
    // Numbers the pages so that each case has an address of its own. Under one shared address a
    // later case could get the cached document instead of a new one.
    int n = 0;
    for (const auto& c : cases) {
        home.write("wveltra.ini", std::string("[Document Caching]\nNumber=20\n"
                                              "[Default Spacing]\nParagraph Break=") +
                                      c.value + "\n");
        ASSERT_EQ(1,
                  load(page("gap" + std::to_string(n++) + ".html", "<P>one<P>two<HR>three<P>four")))
            << c.value;
        CHyperTextObj *one = withText("one"), *two = withText("two"), *three = withText("three");
        ASSERT_TRUE(one && two && three) << c.value;
        LONG line = one->m_rect.bottom - one->m_rect.top;
        EXPECT_GT(line, 0) << c.value;
        EXPECT_EQ(line + c.gap, two->m_rect.top - one->m_rect.top) << c.value;
        // A rule takes one gap above and one below and adds no height itself, so a gap of 25 puts
        // "three" one line and 50 pixels below "two".
        EXPECT_EQ(line + 2 * c.gap, three->m_rect.top - two->m_rect.top) << c.value << ": rule";
        // Holds for the largest gaps too: the page height is a sum of them, and a wrapped sum
        // would fall below the text.
        EXPECT_GT(view->GetDocument()->iDocHeight, three->m_rect.bottom) << c.value;
    }
}

TEST_F(View, ADensePageReadsItsSettingsWithoutReopeningTheFile) {
    // A settings file that has not changed for an hour; every bold, italic or
    // linked run reads its style's font section again.
    std::string ini = "[Document Caching]\nNumber=20\n[Settings]\nAnchor Underline=yes\n";
    // The unused sections make the file long, so that reading it again for each run would be
    // costly.
    for (int i = 0; i < 2000; ++i)
        ini += "[Unused " + std::to_string(i) + "]\nkey=value\n";
    home.write("wveltra.ini", ini);
    std::filesystem::last_write_time(home.path("wveltra.ini"),
                                     std::filesystem::file_time_type::clock::now() -
                                         std::chrono::hours(1));
    std::string html;
    for (int i = 0; i < 500; ++i)
        html += "<B>bold</B> <I>italic</I> <A HREF=\"x.html\">link</A> ";
    std::string address = page("dense.html", html);
    // The counter covers the whole process, so only the difference from this point counts. It is
    // taken after the page and the settings are written.
    unsigned long before = platform::ProfileFileOpens();
    ASSERT_EQ(1, load(address));
    view->Invalidate(FALSE);
    platform::ProcessPendingMessages();
    // One opening at most has to serve the load and the full repaint together, although the page
    // holds 1500 styled runs.
    EXPECT_LE(platform::ProfileFileOpens() - before, 1u);
}

TEST_F(View, ARepaintAfterScrollingDrawsWhatTheLayoutDrew) {
    std::string html;
    for (int i = 0; i < 40; ++i)
        html += "<P>Paragraph " + std::to_string(i) + " <B>bold</B> <OL><LI>item<LI>item</OL>" +
                "<P><A HREF=\"x.html\">a link that runs on over more than one line of the "
                "window, wrapped</A> end";
    ASSERT_EQ(1, load(page("long.html", html)));
    // Scrolled to a place of its own, a little down and up from there (the
    // shown part moves and only the band it uncovers is painted), and so that
    // the top of the window cuts through a line of several runs, and through
    // a run's second line.
    CHyperTextObj* bold = withText("bold");
    CHyperTextObj* end = withText(" end");
    ASSERT_TRUE(bold && end);
    // From 700 the view moves 17 pixels down, then 29 up, so most of the window can be moved
    // rather than redrawn. The last two positions put the window's top edge 3 pixels inside a
    // line.
    for (LONG y : {700L, 717L, 688L, bold->m_rect.top + 3L, end->m_rect.top + 3L}) {
        view->ScrollToPosition(CPoint(0, y));
        platform::ProcessPendingMessages();
        // The backing image is live and the next paint changes it, so a deep copy is needed for
        // the comparison.
        QImage plain = platform::BackingImage(view).copy();
        // Makes the next paint lay out the whole page again instead of using the rectangles it
        // has, and invalidating the full window makes it draw all of it.
        view->ForceRecalc();
        view->Invalidate(TRUE);
        platform::ProcessPendingMessages();
        QImage full = platform::BackingImage(view).copy();
        // A new layout must not move the reader's place, and the two images could not be compared
        // if it did.
        EXPECT_EQ(y, view->GetScrollPosition().y);
        EXPECT_TRUE(plain == full) << "the plain repaint differs from the full layout at " << y;
    }
}

// Bold, italic and underlined runs take their style's font settings as each
// pass reads them: the same variant serves every run of a pass, a settings
// change reaches the next pass, and nothing is left behind.
TEST_F(View, BoldItalicAndUnderlinedRunsTakeTheSettingsOfTheirPass) {
    home.write("wveltra.ini", "[Document Caching]\nNumber=20\n[Settings]\nAnchor Underline=yes\n"
                              "[Normal Font]\nFaceName=Arial\nHeight=-40\n");
    std::string html = "<P>";
    for (int i = 0; i < 20; ++i)
        html += "<B>mmmmmm</B><BR><I>mmmmmm</I><BR><A HREF=\"b.html\">mmmmmm</A><BR>";
    ASSERT_EQ(1, load(page("runs.html", html)));
    // Taken after the first pass, so objects kept for the view's lifetime are already in the count
    // and only those a later pass leaves behind would raise it.
    int live = platform::LiveGdiObjects();
    // Width of the first "mmmmmm" run with this attribute that is, or is not, inside a link. It
    // reads the current rectangles, so the same call gives new widths after another layout.
    auto widthOf = [this](WORD attrib, bool linked) {
        for (CHyperTextObj* o = view->GetDocument()->GetObjList(); o; o = o->Next())
            if (o->GetString() && *o->GetString() == "mmmmmm" && o->m_wAttrib == attrib &&
                (o->getAnchor() != nullptr) == linked)
                return o->m_rect.right - o->m_rect.left;
        // No such run. A real width is not negative, so the comparisons below fail if a kind is
        // missing.
        return LONG{-1};
    };
    LONG bold = widthOf(ATTR_BOLD, false), italic = widthOf(ATTR_ITALIC, false);
    LONG link = widthOf(0, true);
    EXPECT_GT(bold, link) << "a bold run is wider than the plain one";
    EXPECT_GT(italic, 0);
    // Every run of a kind is as wide as the first.
    for (CHyperTextObj* o = view->GetDocument()->GetObjList(); o; o = o->Next())
        if (o->GetString() && *o->GetString() == "mmmmmm" && o->m_wAttrib == ATTR_BOLD) {
            EXPECT_EQ(bold, o->m_rect.right - o->m_rect.left);
        }
    CHyperTextObj* first = withText("mmmmmm");
    ASSERT_TRUE(first);

    home.write("wveltra.ini", "[Document Caching]\nNumber=20\n[Settings]\nAnchor Underline=yes\n"
                              "[Normal Font]\nFaceName=Arial\nHeight=-60\n");
    // Without this the paint could go on using the old rectangles, and the greater height just
    // written would not show in the widths.
    view->ForceRecalc();
    view->Invalidate(TRUE);
    platform::ProcessPendingMessages();
    EXPECT_GT(widthOf(ATTR_BOLD, false), bold) << "the next pass reads the settings again";
    EXPECT_GT(widthOf(ATTR_ITALIC, false), italic);
    EXPECT_GT(widthOf(0, true), link) << "the underlined link font too";
    EXPECT_EQ(live, platform::LiveGdiObjects()) << "the pass deletes the fonts it made";
}

TEST_F(View, NamedPositions) {
    std::string body;
    // The filler is put before the named position and after it. The part after it matters as much:
    // without enough page below, the scroll range would end before the target reached the top of
    // the window.
    for (int i = 0; i < 60; ++i)
        body += "<P>filler " + std::to_string(i);
    std::string address = page("named.html", body + "<A NAME=sec>Section</A>" + body);
    ASSERT_EQ(1, load(address + "#sec"));
    CHyperTextObj* target = withText("Section");
    ASSERT_TRUE(target);
    EXPECT_GT(target->m_rect.top, 0);
    EXPECT_EQ(target->m_rect.top, view->GetScrollPosition().y)
        << "a link to a named position on another page arrives there";

    // A bare # names no position and goes to the top of the shown page.
    ASSERT_EQ(1, load("#"));
    EXPECT_EQ(0, view->GetScrollPosition().y);
    EXPECT_EQ(1, load("#sec"));
    EXPECT_EQ(target->m_rect.top, view->GetScrollPosition().y);

    asked.clear();
    EXPECT_EQ(0, load("#nowhere"));
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("Failed to find internal anchor \"nowhere\"!", asked[0].text);
    EXPECT_EQ("LoadDocument", asked[0].caption);

    // A position that a page lacks, on a page fetched now or taken from the
    // cache: the box, 0, and the page shown from its top.
    std::string other = page("other.html", "<TITLE>Other</TITLE><A NAME=here>Here</A>");
    // The order counts. The first address has not been loaded yet and is fetched; the second comes
    // from the cache. That leaves the page with "Section" shown for the check below, and the other
    // page cached for the load after it.
    for (const std::string& target : {other + "#nowhere", address + "#nowhere"}) {
        asked.clear();
        EXPECT_EQ(0, load(target)) << target;
        ASSERT_EQ(1u, asked.size()) << target;
        EXPECT_EQ("Failed to find internal anchor \"nowhere\"!", asked[0].text);
        EXPECT_EQ("LoadDocument", asked[0].caption);
        EXPECT_EQ(0, view->GetScrollPosition().y) << target;
    }
    EXPECT_TRUE(withText("Section")) << "the page is shown";
    asked.clear();
    EXPECT_EQ(1, load(other + "#here")) << "from the cache, a name it has";
    EXPECT_TRUE(asked.empty());
    EXPECT_STREQ("Other", view->GetDocument()->getTitle()->c_str());
}

TEST_F(View, LoadToDiskKeepsTheOldFileOnFailure) {
    std::string source = page("data.txt", "exact\r\nbytes\r\n");
    answerPath = home.path("saved.txt");
    home.write("saved.txt", "old");
    EXPECT_EQ(1, load(source, 1));
    EXPECT_EQ("exact\r\nbytes\r\n", home.read("saved.txt"));
    EXPECT_EQ(&start, view->GetDocument()) << "the view is untouched";

    asked.clear();
    // The result is 1 even though the transfer fails: it says that the user chose a file, not that
    // the file was written. The failure shows only in the message box, and 0 stands for Cancel.
    EXPECT_EQ(1, load("file://" + home.path("missing-file.txt"), 1));
    EXPECT_EQ("exact\r\nbytes\r\n", home.read("saved.txt")) << "a failed transfer replaces nothing";
    bool told = false;
    for (const auto& r : asked)
        told = told || r.text == "Unable to transfer file";
    EXPECT_TRUE(told);
    EXPECT_FALSE(std::filesystem::exists(home.path("saved.txt.part")));

    answerPath.clear();
    // With no path set the responder cancels the save dialog.
    EXPECT_EQ(0, load(source, 1)) << "Cancel";
}

// Where a save lands and with which mode: a new file gets 0666 less the
// umask, a replaced one keeps its mode, a link is written through, a
// read-only file is refused, and No to the question chooses again.
TEST_F(View, LoadToDiskTargetsModesAndLinks) {
    std::string source = page("src.txt", "new data");
    // With this mask a new file gets 0666 less 027, which is 0640. The mode of 0604 used for the
    // replaced file differs from that, so a file made anew in its place would be noticed.
    mode_t previous = ::umask(027);
    struct Case {
        const char* name;
        // Runs just before the case's save and sets up what the chosen name refers to.
        std::function<void()> prepare;
        const char* answer;  // the path chosen in the dialog
        const char* written; // the file that holds the data, or null
        int mode;            // its mode afterwards
        const char* message; // the box shown, or null
    };
    // File names are appended to this directly, so it has to end in a slash.
    const std::string dir = home.path("");
    Case cases[] = {
        {"new file", [] {}, "new.txt", "new.txt", 0640, nullptr},
        {"replaced keeps its mode",
         [&] {
             home.write("kept.txt", "old");
             ::chmod((dir + "kept.txt").c_str(), 0604);
         },
         "kept.txt", "kept.txt", 0604, nullptr},
        {"a link is written through",
         [&] {
             home.write("named.txt", "old");
             ::symlink("named.txt", (dir + "link.txt").c_str());
         },
         "link.txt", "named.txt", 0640, nullptr},
        {"read-only is refused",
         [&] {
             home.write("ro.txt", "old");
             ::chmod((dir + "ro.txt").c_str(), 0444);
         },
         "ro.txt", nullptr, 0444, "Unable to write the file."},
    };
    for (Case& c : cases) {
        c.prepare();
        asked.clear();
        answerPath = home.path(c.answer);
        EXPECT_EQ(1, load(source, 1)) << c.name;
        std::string messages;
        // Leaves out the question about replacing, which is expected wherever the chosen file
        // exists, and keeps the boxes that report something.
        for (const auto& r : asked)
            if (r.kind == "MessageBox" && !(r.style & MB_YESNO))
                messages += r.text;
        EXPECT_EQ(c.message ? c.message : "", messages) << c.name;
        // When nothing was written, the chosen file itself is looked at: it must still hold the
        // old text and have its old mode.
        const char* file = c.written ? c.written : c.answer;
        EXPECT_EQ(c.written ? "new data" : "old", home.read(file)) << c.name;
        struct stat st;
        ASSERT_EQ(0, ::stat(home.path(file).c_str(), &st)) << c.name;
        // The mask removes the file type bits, which st_mode holds beside the permissions.
        EXPECT_EQ(c.mode, static_cast<int>(st.st_mode & 0777)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(home.path(std::string(file) + ".part"))) << c.name;
    }
    // The data went to the file the link names, and the link was not replaced by a plain file.
    EXPECT_TRUE(std::filesystem::is_symlink(home.path("link.txt")));
    ::umask(previous);

    // No to replacing goes back to the dialog; Cancel there saves nothing.
    replace = false;
    int dialogs = 0;
    // Takes the place of the fixture's responder, so neither the record nor the answer path plays
    // a part from here on.
    platform::SetModalResponder([&](const platform::ModalRequest& r) {
        if (r.kind == "FileSave") {
            r.answer = home.path("kept.txt");
            // The first dialog chooses an existing file and the second cancels. Without the count,
            // No would lead back to the same choice for ever.
            return ++dialogs == 1 ? IDOK : IDCANCEL;
        }
        return (r.style & MB_YESNO) ? IDNO : IDOK;
    });
    EXPECT_EQ(0, load(source, 1));
    EXPECT_EQ(2, dialogs);
    home.write("kept.txt", "old");
}

// A write that fails (a file-size limit, as a full disk) fails the save: the
// side file goes, the old file stays, and the box says so.
TEST_F(View, LoadToDiskFailsOnAWriteError) {
    // The source is 1 MB against a limit of 64 KB, so the write fails part of the way through. It
    // is written before the limit applies, since the limit would stop it as well.
    std::string source = page("large.bin", std::string(1 << 20, 'L'));
    home.write("target.bin", "old");
    answerPath = home.path("target.bin");
    int result = 0;
    ASSERT_TRUE(WithFileSizeLimit(64 * 1024, [&] { result = load(source, 1); }));
    EXPECT_EQ(1, result);
    EXPECT_EQ("old", home.read("target.bin"));
    EXPECT_FALSE(std::filesystem::exists(home.path("target.bin.part")));
    std::vector<std::string> boxes;
    for (const auto& r : asked)
        if (r.kind == "MessageBox" && !(r.style & MB_YESNO))
            boxes.push_back(r.text);
    // The whole list is compared, so a second box about the same failure would fail the test.
    EXPECT_EQ(std::vector<std::string>{"Unable to transfer file"}, boxes);
}

TEST_F(View, NoNavigationWhileATransferRuns) {
    std::string address = page("c.html", "<P>text");
    // The flag is global and stands in for a running transfer. It must be 0 again before the load
    // below, and for the tests that follow.
    bTransferingFile = 1;
    EXPECT_EQ(0, view->LoadDocument(address.c_str(), 0, 0, 0));
    bTransferingFile = 0;
    EXPECT_EQ(&start, view->GetDocument());
    EXPECT_EQ(1, load(address));
}

TEST_F(View, FailedLoadsLeaveTheShownPage) {
    std::string address = page("d.html", "<P>shown");
    ASSERT_EQ(1, load(address));
    CWinveltrDoc* doc = view->GetDocument();
    // An address with an unknown scheme is refused before the shown document is given up.
    EXPECT_EQ(0, load("nosuchscheme:x"));
    EXPECT_EQ(doc, view->GetDocument());
}

TEST_F(View, APageFromNginxFollowsItsLinks) {
    NginxServer nginx;
    nginx.put("index.html", "<TITLE>Home</TITLE><H2>Welcome</H2><P>Go to <A "
                            "HREF=\"next.html\">the next page</A>.");
    nginx.put("next.html", "<TITLE>Next</TITLE><P>Arrived.");
    ASSERT_TRUE(nginx.start()) << nginx.errorLog();
    ASSERT_EQ(1, load(nginx.url("/index.html")));
    CHyperTextObj* welcome = withText("Welcome");
    ASSERT_TRUE(welcome);
    EXPECT_TRUE(inked(welcome->m_rect)) << "the heading is drawn where it was laid out";
    CHyperTextObj* link = withText("the next page");
    ASSERT_TRUE(link);
    // The page is short and has not been scrolled, so page coordinates serve as window coordinates
    // here.
    platform::PostClick(view, CPoint(link->m_rect.left + 3, link->m_rect.top + 3));
    platform::ProcessPendingMessages();
    ASSERT_NE(nullptr, view->GetDocument()->getTitle());
    EXPECT_STREQ("Next", view->GetDocument()->getTitle()->c_str());
}

// While a slow page arrives, a click on the shown page's link and a second
// navigation are refused; paints are skipped and made up afterwards.
TEST_F(View, ClicksAndNavigationsDuringASlowTransferAreRefused) {
    std::string first = page("first.html", "<P><A HREF=\"other.html\">other</A>");
    page("other.html", "<TITLE>Other</TITLE>other page");
    ASSERT_EQ(1, load(first));
    CHyperTextObj* link = withText("other");
    ASSERT_TRUE(link);
    CWinveltrDoc* shown = view->GetDocument();

    ScriptedServer server;
    // The pieces split the title element and the phrase "arrived at last", so the parser has to
    // carry on across the gaps between them.
    server.reply("/slow.html", {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<TITLE>Slow",
                                 "</TITLE><P>", "arrived", " at last"},
                                150});
    ASSERT_TRUE(server.start());
    // Neither result of LoadDocument, so a hook that never ran cannot pass for a refusal.
    int refused = -1;
    bool clicked = false;
    auto previous = platform::SetBlockingHook([&] {
        if (!clicked) {
            // Set before anything else, because the hook may be entered again while the calls
            // below run and must post its click only once.
            clicked = true;
            platform::PostClick(view, CPoint(link->m_rect.left + 2, link->m_rect.top + 2));
            view->Invalidate(TRUE);
            refused = view->LoadDocument(first.c_str(), 0, 0, 0);
        }
        // Delivers the click and the paint while the transfer is still under way, which is the
        // moment under test.
        platform::ProcessPendingMessages();
    });
    int result = view->LoadDocument(server.url("/slow.html").c_str(), 0, 0, 0);
    // The hook refers to local variables of this test, so it is taken out as soon as the transfer
    // ends.
    platform::SetBlockingHook(previous);
    platform::ProcessPendingMessages();
    EXPECT_EQ(1, result);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(0, refused);
    ASSERT_NE(shown, view->GetDocument());
    EXPECT_STREQ("Slow", view->GetDocument()->getTitle()->c_str())
        << "the click during the transfer did not navigate";
    // The text may end up as one run or be divided where the pieces met; either is accepted.
    EXPECT_TRUE(withText("arrived at last") || withText("arrived"));
}

TEST_F(View, ImagesThatCannotBeShownTakeThePlaceholder) {
    std::string address = page("img.html", "<P>x<IMG SRC=\"pic.jpg\"><A HREF=\"t.html\"><IMG "
                                           "SRC=\"missing.gif\"></A> <IMG SRC=\"MISSING.GIF\">");
    ASSERT_EQ(1, load(address));
    CWinveltrDoc* doc = view->GetDocument();
    std::vector<CHyperTextObj*> images;
    for (CHyperTextObj* o = doc->GetObjList(); o; o = o->Next())
        if (o->m_Image)
            images.push_back(o);
    ASSERT_EQ(3u, images.size());
    // Not an image type: never fetched, given up at once.
    EXPECT_EQ(1, images[0]->m_Image->bLoaded);
    EXPECT_EQ(32, images[0]->m_Image->width);
    EXPECT_EQ(45, images[0]->m_Image->height);
    // A fetch that fails is tried again on later paints, three more times.
    CMyImage* missing = images[1]->m_Image;
    EXPECT_EQ(0, missing->bLoaded);
    // The counter stands at 3 before the first fetch, as the test with images off shows, so 2
    // means that one attempt has been used.
    EXPECT_EQ(2, missing->m_retry);
    // Five full paints go past the last attempt, so the state checked afterwards is the final one.
    for (int i = 0; i < 5; ++i) {
        view->ForceRecalc();
        view->Invalidate(TRUE);
        platform::ProcessPendingMessages();
    }
    EXPECT_EQ(1, missing->bLoaded);
    EXPECT_EQ(0, missing->m_retry);
    EXPECT_EQ(nullptr, missing->m_hBitmap);
    // Placed inline: 8 pixels more than the picture, on the line's top.
    CHyperTextObj* linked = images[1];
    // The placeholder is 32 wide, and 8 more make 40. No blank stands between the two images, so
    // the second starts exactly there.
    EXPECT_EQ(images[0]->m_rect.left + 40, linked->m_rect.left);
    EXPECT_EQ(images[0]->m_rect.top, linked->m_rect.top);
    // The spot covers 40 by 53 pixels, 45 and 8 making the height, so an offset of 39 and 52 is
    // its last pixel. The right edge itself no longer belongs to it, as the check at 40 shows.
    EXPECT_EQ(linked, view->m_hotspotList.TestHit(
                          CPoint(linked->m_rect.left + 39, linked->m_rect.top + 52)));
    EXPECT_EQ(nullptr, view->m_hotspotList.TestHit(
                           CPoint(linked->m_rect.left + 40, linked->m_rect.top + 5)));
}

TEST_F(View, WithImagesOffNothingIsFetched) {
    home.write("wveltra.ini", "[Main]\nDisplay Inline Images=no\n[Document Caching]\nNumber=20\n");
    // SetUp has already hosted a view under the other settings, so that window is destroyed and a
    // new one hosted once the file has been rewritten.
    frame->DestroyWindow();
    platform::ProcessPendingMessages();
    view = HostView(frame, &start, CRect(0, 0, 400, 300));
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(1, view->m_bFastOpt);
    ASSERT_EQ(1, load(page("off.html", "<IMG SRC=\"a.gif\"><IMG SRC=\"b.gif\">")));
    // Counts the images, since the checks inside the loop would pass unnoticed on a page where
    // none were found.
    int recorded = 0;
    for (CHyperTextObj* o = view->GetDocument()->GetObjList(); o; o = o->Next())
        if (o->m_Image) {
            EXPECT_EQ(0, o->m_Image->bLoaded);
            EXPECT_EQ(3, o->m_Image->m_retry) << "nothing was fetched";
            // An image that was not fetched is entered in a list of its own, by which a click can
            // find it.
            EXPECT_EQ(o, view->m_imageList.TestHit(CPoint(o->m_rect.left + 1, o->m_rect.top + 1)));
            ++recorded;
        }
    EXPECT_EQ(2, recorded);
}
