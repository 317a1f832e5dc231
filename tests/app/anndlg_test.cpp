// The Annotate window in the offscreen browser: Commit, Dismiss, Clean Slate
// and dropped files, the links it puts at the end of the shown page, and the
// messages of its failures.
#include <gtest/gtest.h>

#include <QWidget>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/anndlg.h"
#include "app/pan.h"
#include "app/testing.h"
#include "browser.h"
#include "library/htaccess.h"
#include "platform/testing/clock.h"
#include "platform/testing/controls.h"
#include "platform/testing/input.h"
#include "servers.h"

namespace {

// The text form of the moment the fixture gives the clock, 1993, 6, 5, 9, 3, 7, so the two change
// together. The day is padded with a blank, hence the two spaces before the 5.
constexpr const char* kDate = "Sat Jun  5 09:03:07 1993";

// The texts of a chain, and the link of each object that has one.
struct Shown {
    std::vector<std::string> texts;
    std::vector<std::string> links;
};

// A null chain gives two empty lists, so a page without annotation links can be passed too. The
// lists are filled independently and their indexes do not match: the heading "Personal
// Annotations" has a text but no link, so links[0] belongs to texts[1].
Shown shownOf(CHyperTextObj* chain) {
    Shown s;
    for (CHyperTextObj* o = chain; o; o = o->Next()) {
        if (o->GetString() && !o->GetString()->IsEmpty())
            s.texts.push_back(o->GetString()->c_str());
        if (o->getAnchor())
            s.links.push_back(o->getAnchor()->c_str());
    }
    return s;
}

// The browser with its annotation directory in a folder of the test, the
// store empty and the clock at kDate.
class Annotate : public ::testing::Test {
  protected:
    // The settings need the path of the store, so the browser is made with none and start() writes
    // them before it runs.
    Annotate() : b("") {}
    void SetUp() override { start(""); }
    // The extra text follows the Directory line, so keys without a section header of their own
    // would fall into [Annotations]. The settings, the folder, the emptied list and the clock all
    // have to be in place before b.start().
    void start(const std::string& extra) {
        b.home.write("wveltra.ini", "[Annotations]\nDirectory=" + store() + "\n" + extra);
        std::filesystem::create_directories(store());
        PanResetForTests();
        platform::SetClock(1993, 6, 5, 9, 3, 7);
        ASSERT_TRUE(b.start());
    }
    void TearDown() override {
        // The flag is global, so a value left behind by one test would reach the next.
        bTransferingFile = 0;
        if (CAnndlg* w = AnnotateWindow())
            w->ShowWindow(SW_HIDE);
        b.stop();
        PanResetForTests();
        platform::ClearClock();
    }
    std::string store() const { return pages.path() + "/annotate"; }
    std::string page(const std::string& name, const std::string& html) {
        pages.write(name, html);
        return "file://" + pages.path() + "/" + name;
    }
    // The messages the load left in the queue are handled before this returns, so the checks see
    // the settled page.
    void load(const std::string& address) {
        b.view()->LoadDocument(address.c_str(), 0, 0, 0);
        platform::ProcessPendingMessages();
    }
    CAnndlg* window() {
        b.command(ID_ANNOTATE);
        return AnnotateWindow();
    }
    std::string field(UINT id) {
        CString s;
        AnnotateWindow()->GetDlgItem(static_cast<int>(id))->GetWindowText(s);
        return s.c_str();
    }
    void type(UINT id, const std::string& text) {
        AnnotateWindow()->GetDlgItem(static_cast<int>(id))->SetWindowText(text.c_str());
    }
    // Sends the button's command straight to the window instead of clicking, so the command would
    // arrive even for a disabled button.
    void press(UINT id) {
        AnnotateWindow()->SendMessage(WM_COMMAND, id);
        platform::ProcessPendingMessages();
    }
    std::string annotationAddress(int id) const {
        return "file://" + store() + "/PAN-" + std::to_string(id) + ".htm";
    }

    // Declared before the browser and so destroyed after it: the annotation store lies in this
    // folder.
    TempDir pages;
    Browser b;
};

} // namespace

// Follows one Commit through everything it changes: the window, the ids kept for the address, the
// links of the shown page, the log and the hot spots. The page is not loaded again in between, so
// the new link can only come from Commit itself.
TEST_F(Annotate, CommitStoresTheNoteShowsItsLinkAtOnceAndHides) {
    std::string a = page("a.html", "<TITLE>A</TITLE><P>Body");
    load(a);
    CAnndlg* w = window();
    ASSERT_NE(nullptr, w);
    EXPECT_TRUE(w->IsWindowVisible());
    type(IDC_ANNAUTHOR, "Me");
    type(IDC_ANNTITLE, "Note");
    type(IDC_ANNTEXT, "first line\nsecond line");
    press(IDC_COMMIT);

    EXPECT_FALSE(w->IsWindowVisible());
    EXPECT_TRUE(b.messages().empty());
    EXPECT_EQ(std::vector<int>{1}, PanIdsForTests(a.c_str()));
    Shown s = shownOf(b.doc()->m_panList);
    EXPECT_EQ(
        (std::vector<std::string>{"Personal Annotations", "Note(" + std::string(kDate) + ")"}),
        s.texts);
    EXPECT_EQ(std::vector<std::string>{annotationAddress(1)}, s.links);
    // The log was rewritten by Commit.
    EXPECT_NE(std::string::npos, pages.read("annotate/LOG").find(a + " 1\n"));

    // The rebuilt links were laid out again: the new link is a hot spot.
    CHyperTextObj* link = nullptr;
    // Keeps the last object with an anchor. Only one link was found above, so this is the link of
    // the new note.
    for (CHyperTextObj* o = b.doc()->m_panList; o; o = o->Next())
        if (o->getAnchor())
            link = o;
    ASSERT_NE(nullptr, link);
    // A full layout stores where an object starts.
    EXPECT_EQ(link,
              b.view()->m_hotspotList.TestHit(CPoint(link->m_rect.left + 1, link->m_rect.top + 1)));

    // Annotate again: the same window with what the fields held.
    EXPECT_EQ(w, window());
    EXPECT_TRUE(w->IsWindowVisible());
    EXPECT_EQ("Me", field(IDC_ANNAUTHOR));
    EXPECT_EQ("Note", field(IDC_ANNTITLE));
    // The field was given a bare line feed and returns a carriage return and line feed, the form
    // an edit control keeps.
    EXPECT_EQ("first line\r\nsecond line", field(IDC_ANNTEXT));
}

// The defaults go into the stored note and not into the fields, so a second Commit would not take
// them for text the user typed.
TEST_F(Annotate, EmptyFieldsStoreTheDefaultsAndStayEmpty) {
    load(page("a.html", "<P>Body"));
    window();
    press(IDC_COMMIT);
    EXPECT_EQ("Annotation with no title(" + std::string(kDate) + ")",
              shownOf(b.doc()->m_panList).texts.back());
    EXPECT_NE(std::string::npos,
              pages.read("annotate/PAN-1.htm").find("<address>No author name</address>"));
    EXPECT_EQ("", field(IDC_ANNTITLE));
    EXPECT_EQ("", field(IDC_ANNAUTHOR));
}

TEST_F(Annotate, CommitDoesNothingOnTheStartDocumentOrWhileATransferRuns) {
    CAnndlg* w = window();
    type(IDC_ANNTEXT, "text");
    press(IDC_COMMIT);
    EXPECT_TRUE(w->IsWindowVisible()) << "the empty start document has no address";
    EXPECT_EQ(0, PanHighestIdForTests());

    std::string a = page("a.html", "<P>Body");
    load(a);
    // Raised by hand to stand for a running transfer; the page has an address by now, so the flag
    // is the only reason left to refuse.
    bTransferingFile = 1;
    press(IDC_COMMIT);
    bTransferingFile = 0;
    EXPECT_TRUE(w->IsWindowVisible());
    EXPECT_TRUE(PanIdsForTests(a.c_str()).empty());
    EXPECT_FALSE(std::filesystem::exists(store() + "/PAN-1.htm"));
}

TEST_F(Annotate, AFailedStoreIsShownAndTheWindowKeepsTheText) {
    std::string a = page("a.html", "<P>Body");
    load(a);
    window();
    type(IDC_ANNTEXT, "keep me");
    // The file of the next id cannot be made: a folder holds its name.
    ve_setup_pan_list();
    // The store is empty, so the next note gets id 1 and this file name. Opening a folder for
    // writing fails even for root, so the test does not depend on file permissions.
    std::filesystem::create_directory(store() + "/PAN-1.htm");
    press(IDC_COMMIT);
    ASSERT_EQ(1u, b.messages().size());
    EXPECT_NE(std::string::npos, b.messages()[0].find("could not be stored"));
    EXPECT_TRUE(AnnotateWindow()->IsWindowVisible());
    EXPECT_EQ("keep me", field(IDC_ANNTEXT));
    EXPECT_TRUE(shownOf(b.doc()->m_panList).texts.empty());
}

TEST_F(Annotate, AFailedLogWriteIsShownAfterTheNoteIsStored) {
    load(page("a.html", "<P>Body"));
    window();
    // The folder takes the name under which the new log is written, so the note can be stored
    // while its log cannot. No LOG may be left afterwards.
    std::filesystem::create_directory(store() + "/LOG.new");
    press(IDC_COMMIT);
    ASSERT_EQ(1u, b.messages().size());
    EXPECT_NE(std::string::npos, b.messages()[0].find("log could not be written"));
    EXPECT_FALSE(std::filesystem::exists(store() + "/LOG"));
}

TEST_F(Annotate, AnUnreadLogIsKeptAndNamedAndAnEmptyDirectoryIsRefused) {
    pages.write("annotate/LOG", "not a log\n");
    load(page("a.html", "<P>Body"));
    CAnndlg* w = window();
    press(IDC_COMMIT);
    ASSERT_EQ(1u, b.messages().size());
    EXPECT_NE(std::string::npos, b.messages()[0].find("kept as " + store() + "/LOG.1,"))
        << b.messages()[0];
    EXPECT_EQ("not a log\n", pages.read("annotate/LOG.1"));
    EXPECT_FALSE(w->IsWindowVisible()) << "the note itself was stored";

    // The second half changes the directory under the running browser. The list is reset so that
    // nothing of the first note remains, which is why the highest id is 0 at the end. The messages
    // are not cleared, so the new one stands at index 1.
    PanResetForTests();
    b.home.write("wveltra.ini", "[Annotations]\nDirectory=\n");
    window();
    type(IDC_ANNTEXT, "keep me");
    press(IDC_COMMIT);
    ASSERT_EQ(2u, b.messages().size());
    EXPECT_NE(std::string::npos, b.messages()[1].find("directory")) << b.messages()[1];
    EXPECT_TRUE(w->IsWindowVisible());
    EXPECT_EQ("keep me", field(IDC_ANNTEXT));
    EXPECT_EQ(0, PanHighestIdForTests());
}

// A folder name with "#" or "%" is escaped in the note's link, which opens
// the note.
TEST_F(Annotate, TheLinkOpensANoteKeptInAFolderNamedWithHashOrPercent) {
    std::string a = page("a.html", "<TITLE>A</TITLE><P>Body");
    // Put unescaped into an address, "#1" would be cut off as an anchor and "100%41" would be read
    // as "100A", since %41 is the escape of that letter. Either way the link would miss the file.
    for (const char* folder : {"notes #1", "100%41"}) {
        std::string dir = pages.path() + "/" + folder;
        std::filesystem::create_directories(dir);
        b.home.write("wveltra.ini", "[Annotations]\nDirectory=" + dir + "\n");
        PanResetForTests();
        load(a);
        ASSERT_EQ(1, ve_new_pan(a.c_str(), "Note", "Me", "x")) << folder;
        // The note was stored past the window, so the page is loaded again to get its link.
        load(a);
        std::vector<std::string> links = shownOf(b.doc()->m_panList).links;
        ASSERT_EQ(1u, links.size()) << folder;
        load(links[0]);
        EXPECT_EQ("Note", b.title()) << folder;
        EXPECT_TRUE(b.messages().empty()) << folder;
    }
}

TEST_F(Annotate, CleanSlateEmptiesOnlyTheTextAndDismissOnlyHides) {
    load(page("a.html", "<P>Body"));
    CAnndlg* w = window();
    type(IDC_ANNAUTHOR, "Me");
    type(IDC_ANNTITLE, "T");
    type(IDC_ANNTEXT, "text");
    press(IDC_CLEANSLATE);
    EXPECT_EQ("Me", field(IDC_ANNAUTHOR));
    EXPECT_EQ("T", field(IDC_ANNTITLE));
    EXPECT_EQ("", field(IDC_ANNTEXT));
    type(IDC_ANNTEXT, "again");
    press(IDC_DISMISS);
    EXPECT_FALSE(w->IsWindowVisible());
    EXPECT_EQ(0, PanHighestIdForTests());
    EXPECT_EQ("again", field(IDC_ANNTEXT));
    for (UINT id : {IDC_ANNHELP, IDC_INCLUDEFILE, IDC_ANNDELETE}) {
        auto* button = dynamic_cast<CButton*>(w->GetDlgItem(static_cast<int>(id)));
        ASSERT_NE(nullptr, button) << id;
        EXPECT_FALSE(platform::ControlWidget(button)->isEnabled()) << id;
    }
}

TEST_F(Annotate, ADroppedFileReplacesTheTextUpToABound) {
    load(page("a.html", "<P>Body"));
    CAnndlg* w = window();
    type(IDC_ANNAUTHOR, "Me");
    // A name longer than 255 characters, in folders.
    std::string longName = std::string(200, 'd') + "/" + std::string(200, 'n') + ".txt";
    // The length 23 makes the zero byte part of the file: 12 bytes before it, the zero, and 10
    // after it. The field shows only what stands before the zero.
    pages.write(longName, std::string("dropped\nfile\0after zero", 23));
    pages.write("second.txt", "second");
    // One byte over the bound is refused, and the next file, of exactly the bound, is taken whole.
    pages.write("big.txt", std::string(kMaxDroppedFileBytes + 1, 'x'));
    pages.write("limit.txt", std::string(kMaxDroppedFileBytes, 'y'));
    // A FIFO no program writes to is not waited for.
    ASSERT_EQ(0, ::mkfifo((pages.path() + "/pipe").c_str(), 0600));
    const struct {
        std::vector<std::string> files;
        std::string text;
        std::string message;
    } cases[] = {
        {{pages.path() + "/" + longName, pages.path() + "/second.txt"}, "dropped\r\nfile", ""},
        {{pages.path() + "/missing.txt"}, "dropped\r\nfile", "Internal application error."},
        {{pages.path() + "/pipe"}, "dropped\r\nfile", "Internal application error."},
        {{pages.path() + "/big.txt"}, "dropped\r\nfile", "too large"},
        {{pages.path() + "/limit.txt"}, std::string(kMaxDroppedFileBytes, 'y'), ""},
    };
    // The cases build on one another: a refused drop leaves the field alone, so the three after
    // the first still expect the first one's text. Of two files dropped together only the first is
    // used.
    for (const auto& c : cases) {
        b.modals.clear();
        platform::PostDropFiles(w, c.files);
        platform::ProcessPendingMessages();
        EXPECT_EQ(c.text, field(IDC_ANNTEXT)) << c.files[0].substr(0, 80);
        if (c.message.empty()) {
            EXPECT_TRUE(b.messages().empty()) << c.files[0].substr(0, 80);
        } else {
            ASSERT_EQ(1u, b.messages().size()) << c.files[0].substr(0, 80);
            EXPECT_NE(std::string::npos, b.messages()[0].find(c.message));
        }
    }
    EXPECT_EQ("Me", field(IDC_ANNAUTHOR));
}

TEST_F(Annotate, TheLinksOfAPageFollowItsContentAndPlainTextShowsNone) {
    std::string a = page("a.html", "<TITLE>A</TITLE><P>Body");
    std::string t = page("a.txt", "plain");
    // Ids run on across all pages: One is 1, Two is 2, the text page's note is 3 and Gone is 4.
    // That is why the ids of this page are 1, 2 and 4.
    ASSERT_EQ(1, ve_new_pan(a.c_str(), "One", "Me", "x"));
    ASSERT_EQ(1, ve_new_pan(a.c_str(), "Two", "Me", "y"));
    ASSERT_EQ(1, ve_new_pan(t.c_str(), "Plain", "Me", "z"));
    // A file deleted by hand is left out; its id stays.
    ASSERT_EQ(1, ve_new_pan(a.c_str(), "Gone", "Me", "w"));
    std::filesystem::remove(store() + "/PAN-4.htm");
    load(a);
    Shown s = shownOf(b.doc()->m_panList);
    EXPECT_EQ((std::vector<std::string>{"Personal Annotations", "One(" + std::string(kDate) + ")",
                                        "Two(" + std::string(kDate) + ")"}),
              s.texts);
    EXPECT_EQ((std::vector<std::string>{annotationAddress(1), annotationAddress(2)}), s.links);
    EXPECT_EQ((std::vector<int>{1, 2, 4}), PanIdsForTests(a.c_str()));
    EXPECT_EQ("Body", shownOf(b.doc()->GetObjList()).texts.back()) << "the page is untouched";

    load(t);
    EXPECT_EQ(nullptr, b.doc()->m_panList) << "a plain text page gets no links";
    // Matching is exact.
    load(page("A.html", "<P>Other case"));
    EXPECT_EQ(nullptr, b.doc()->m_panList);
}

TEST_F(Annotate, TheInitialAuthorAndTitleComeFromTheSettings) {
    // The fixture has already started a browser with other settings, and these values are read for
    // a new window, so it is stopped and started again.
    b.stop();
    start("[Main]\nE-mail=me@example.org\n[Annotations]\nDefault Title=Remark\n");
    window();
    EXPECT_EQ("me@example.org", field(IDC_ANNAUTHOR));
    EXPECT_EQ("Remark", field(IDC_ANNTITLE));
    EXPECT_EQ("", field(IDC_ANNTEXT));
}

TEST_F(Annotate, TheTemplateLayoutHoldsUntilTheSizeChangesThenTheTextAndButtonsFollow) {
    CAnndlg* w = window();
    // The rectangles are in screen coordinates, so only sizes and differences between two controls
    // are compared.
    auto rectOf = [w](UINT id) {
        CRect r;
        w->GetDlgItem(static_cast<int>(id))->GetWindowRect(&r);
        return r;
    };
    CRect text = rectOf(IDC_ANNTEXT);
    CRect expected = platform::DialogUnitsToPixels(CRect(2, 73, 274, 200), 8, "MS Sans Serif");
    EXPECT_EQ(expected.Width(), text.Width());
    EXPECT_EQ(expected.Height(), text.Height());

    // Calls the handler directly with a client area of 700 by 500. The text gets 700 - 7 = 693 by
    // 500 - 155 = 345. The buttons are a seventh of the width, 100, and start at one, three and
    // five sevenths: 100, 300 and 500.
    w->OnSize(0, 700, 500);
    EXPECT_EQ(693, rectOf(IDC_ANNTEXT).Width());
    EXPECT_EQ(345, rectOf(IDC_ANNTEXT).Height());
    const struct {
        UINT id;
        int left;
    } buttons[] = {{IDC_COMMIT, 100}, {IDC_DISMISS, 300}, {IDC_ANNHELP, 500}};
    CRect author = rectOf(IDC_ANNAUTHOR);
    for (const auto& c : buttons) {
        CRect r = rectOf(c.id);
        EXPECT_EQ(100, r.Width()) << c.id;
        EXPECT_EQ(22, r.Height()) << c.id;
        // The text field serves as the origin; it starts 4 pixels into the client area, so adding
        // 4 gives the button's place in the window.
        EXPECT_EQ(c.left, r.left - rectOf(IDC_ANNTEXT).left + 4) << c.id;
    }
    EXPECT_EQ(author.Width(), rectOf(IDC_ANNAUTHOR).Width()) << "the author field stays";
}
