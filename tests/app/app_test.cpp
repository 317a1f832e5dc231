// The browser shell driven through its own windows, offscreen: start-up from
// the settings file, the frame's bars and menus, the history and Open URL, the
// application's commands, and shut-down.
#include <gtest/gtest.h>

#include <QImage>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/anndlg.h"
#include "browser.h"
#include "document/doclist.h"
#include "document/htstyle.h"
#include "library/htaccess.h"
#include "library/htupcall.h"
#include "library/testing.h"
#include "library/winutils.h"
#include "platform/commdlg/finddlg.h"
#include "platform/commdlg/fontdlg.h"
#include "platform/kernel/format.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/tempfile.h"
#include "platform/testing/clipboard.h"
#include "platform/testing/finddialog.h"
#include "platform/testing/memory.h"
#include "platform/testing/print.h"
#include "platform/testing/sockets.h"
#include "platform/testing/windows.h"
#include "platform/user/resource.h"
#include "servers.h"

namespace {

// Pages on local disk, by name.
class Pages {
  public:
    std::string put(const std::string& name, const std::string& html) {
        dir_.write(name, html);
        return "file://" + dir_.path() + "/" + name;
    }
    std::string path(const std::string& name) const { return dir_.path() + "/" + name; }

  private:
    TempDir dir_;
};

// Lists the addresses from the oldest entry to the newest. GetNext returns the entry at pos and
// moves pos on; it becomes null after the last entry, which ends the loop.
std::vector<std::string> history(CMainFrame* frame) {
    std::vector<std::string> out;
    for (POSITION pos = frame->m_historylist.GetHeadPosition(); pos;)
        out.push_back(frame->m_historylist.GetNext(pos).c_str());
    return out;
}

// The position is null until a first visit has been recorded; the result is then empty.
std::string current(CMainFrame* frame) {
    return frame->m_HistListPos ? frame->m_historylist.GetAt(frame->m_HistListPos).c_str() : "";
}

// Passes the Load to Disk switch as it stands, so a test that turned it on gets a save and not a
// page. The waiting messages are handled before the result, 1 for success in these tests, is
// returned.
int load(Browser& b, const std::string& address) {
    int r = b.view()->LoadDocument(address.c_str(), bBinTransfer, 0, 0);
    platform::ProcessPendingMessages();
    return r;
}

} // namespace

// The request count is the proof of caching: one request after the start and still one after Home.
// The home address is the first hotlist entry, URL0, and not a key of its own.
TEST(Startup, AutoloadFetchesTheHomePageIntoTheCacheAndHomeShowsItWithoutFetching) {
    ScriptedServer server;
    server.reply("/home.html",
                 {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<TITLE>Home</TITLE>Hi"}});
    ASSERT_TRUE(server.start());
    Browser b("[Main]\nAutoload Home Page=yes\n[HotList]\nURL0=" + server.url("/home.html") + "\n");
    ASSERT_TRUE(b.start());
    EXPECT_EQ(1u, server.requestLines().size());
    EXPECT_EQ("", b.url()) << "the view keeps the empty start document";
    EXPECT_EQ("", b.titleField());
    EXPECT_EQ("", b.urlField());
    CString caption;
    b.frame()->GetWindowText(caption);
    EXPECT_STREQ("VOSK Veltra for MS Windows", caption.c_str());
    // The fetched page was recorded when its document was built.
    EXPECT_EQ(std::vector<std::string>{server.url("/home.html")}, history(b.frame()));

    ASSERT_TRUE(b.enabled(ID_HOME));
    b.command(ID_HOME);
    EXPECT_EQ(1u, server.requestLines().size()) << "Home came from the document cache";
    EXPECT_EQ("Home", b.title());
    EXPECT_EQ("Home", b.titleField());
    EXPECT_EQ(server.url("/home.html"), b.urlField());
}

// The start-up installs the document's builder and the view's image
// converters with the other upward calls: a page is built and its X bitmap
// decoded, with nothing installed by the test.
TEST(Startup, PagesAreBuiltAndTheirImagesDecodedByWhatTheStartInstalled) {
    Pages pages;
    pages.put("dot.xbm", "#define dot_width 8\n#define dot_height 2\n"
                         "static char dot_bits[] = {\n 0x0f, 0xf0 };\n");
    std::string a = pages.put("a.html", "<TITLE>Dot</TITLE><H1>A dot</H1><IMG SRC=\"dot.xbm\">");
    Browser b;
    ASSERT_TRUE(b.start());
    ASSERT_EQ(1, load(b, a));
    EXPECT_EQ("Dot", b.title());
    CMyImage* image = nullptr;
    // Stops at the first object that carries an image; the title and heading objects before it
    // have none.
    for (CHyperTextObj* o = b.doc()->GetObjList(); o && !image; o = o->Next())
        image = o->m_Image;
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(1, image->bLoaded);
    EXPECT_EQ(8, image->width);
    EXPECT_EQ(2, image->height);
    EXPECT_NE(nullptr, image->m_hBitmap);
}

TEST(Startup, TheAutoloadSwitchReadsTheWordsAndElseCountsTheLetters) {
    Pages pages;
    std::string home = pages.put("home.html", "<TITLE>Home</TITLE>");
    const struct {
        const char* value;
        bool fetches;
    } cases[] = {{"yes", true}, {"true", true}, {"On", true},    {"1", true},       {"abcd", true},
                 {"no", false}, {"off", false}, {"none", false}, {"enable", false}, {"ab", false}};
    // "abcd" switches the fetch on by its four letters, while "enable" with six and "ab" with two
    // do not. "none" has four letters as well and still means off, so the known words must be
    // tried before letters are counted.
    for (const auto& c : cases) {
        Browser b(std::string("[Main]\nAutoload Home Page=") + c.value +
                  "\n[HotList]\nURL0=" + home + "\n");
        ASSERT_TRUE(b.start());
        // The document cache tells whether the page was fetched: the home page can be found there
        // only if the start loaded it.
        EXPECT_EQ(c.fetches, SearchForDocument(home.c_str(), 0) != nullptr) << c.value;
        b.stop();
    }
}

TEST(Startup, AutoloadWithoutAHomeAddressFetchesNothingAndGroupAnnotationsStartOn) {
    // There is no [HotList] section, so the switch is on while the address it needs is missing.
    // The start must pass over that without a box.
    Browser b("[Main]\nAutoload Home Page=yes\nMemory Debugging=yes\n");
    ASSERT_TRUE(b.start());
    EXPECT_EQ(1, iMemDebug);
    // The value is global and would otherwise stay on for the tests that follow.
    iMemDebug = 0;
    EXPECT_TRUE(b.modals.empty());
    EXPECT_STREQ("For Help, press F1", b.frame()->m_wndStatusBar.GetPaneText(0).c_str());
    EXPECT_EQ(1, wFlags & 1) << "\"Group Annotations\" defaults to yes";
    EXPECT_TRUE(b.checked(ID_OPTIONS_SHOWGROUPANNOTATIONS));
    b.command(ID_OPTIONS_SHOWGROUPANNOTATIONS);
    EXPECT_FALSE(b.checked(ID_OPTIONS_SHOWGROUPANNOTATIONS));
}

// A close during the start-up fetch, while it waits on a server that never
// answers or while its "Can't access" box is up, ends the program through its
// usual shut-down with exit code 0; no later step of the start touches the
// window that is gone.
TEST(Startup, AClosingDuringTheHomePageFetchEndsTheProgram) {
    ScriptedServer server;
    server.reply("/never.html", {{"", "late"}, 120000});
    ASSERT_TRUE(server.start());
    // The first address holds the load in a wait, so the close comes from the blocking hook. The
    // second names a port with no server behind it, so the load fails and the close comes while
    // the failure box is up.
    const struct {
        std::string address;
        bool fromBox;
    } cases[] = {
        {server.url("/never.html"), false},
        {"http://127.0.0.1:" + std::to_string(FreePort()) + "/", true},
    };
    for (const auto& c : cases) {
        Browser b("[Main]\nAutoload Home Page=yes\n[HotList]\nURL0=" + c.address + "\n");
        bool closed = false;
        // MainFrame() is null until the window exists, so earlier calls only handle messages. The
        // flag keeps it to one WM_CLOSE, which is queued and then delivered by the message loop,
        // as a user's close would be.
        auto closeOnce = [&] {
            if (!closed && MainFrame()) {
                closed = true;
                MainFrame()->PostMessage(WM_CLOSE);
            }
            platform::ProcessPendingMessages();
        };
        auto hook = platform::SetBlockingHook([&] {
            if (!c.fromBox)
                closeOnce();
            else
                platform::ProcessPendingMessages();
        });
        // Takes the place of the browser's own responder, so it has to record the request in
        // b.modals itself. It closes the frame only in the case that waits for a box.
        auto responder = platform::SetModalResponder([&](const platform::ModalRequest& r) {
            b.modals.push_back(r);
            if (c.fromBox)
                closeOnce();
            return IDOK;
        });
        // The result is not checked, because the window may be gone before the start returns.
        b.start();
        // The hook and the responder refer to variables of this pass of the loop, so both are put
        // back before the pass ends.
        platform::SetBlockingHook(hook);
        platform::SetModalResponder(responder);
        EXPECT_TRUE(closed) << c.address;
        platform::ProcessPendingMessages();
        EXPECT_EQ(nullptr, MainFrame()) << c.address;
        EXPECT_EQ(0, b.stop()) << c.address << ": the exit code of a close";
    }
}

// Compares neighbouring edges from the tool bar down to the status bar, then checks that the
// fields keep a fixed margin: 151 pixels less than the client width for the title and address, 201
// less for the search text.
TEST(Frame, TheBarsStandInTheirOrderAndTheFieldsFollowTheWidth) {
    Browser b;
    ASSERT_TRUE(b.start());
    CMainFrame* f = b.frame();
    // The start page is no index, so its paint hid the search bar.
    EXPECT_FALSE(f->m_wndSearchBar.IsWindowVisible());
    f->ShowControlBar(&f->m_wndSearchBar, TRUE, FALSE);
    CRect tool, title, view, search, status;
    f->m_wndToolBar.GetWindowRect(&tool);
    f->m_wndDocTitleBar.GetWindowRect(&title);
    b.view()->GetWindowRect(&view);
    f->m_wndSearchBar.GetWindowRect(&search);
    f->m_wndStatusBar.GetWindowRect(&status);
    EXPECT_LE(tool.bottom, title.top);
    EXPECT_LE(title.bottom, view.top);
    EXPECT_LE(view.bottom, search.top);
    EXPECT_LE(search.bottom, status.top);

    // Returns the control's whole rectangle; the callers take the width or the height from it.
    auto width = [&](CWnd& bar, UINT id) {
        CRect r;
        bar.GetDlgItem(static_cast<int>(id))->GetWindowRect(&r);
        return r;
    };
    CRect client;
    f->GetClientRect(&client);
    EXPECT_EQ(client.Width() - 151, width(f->m_wndDocTitleBar, IDC_DOCTITLE).Width());
    EXPECT_EQ(client.Width() - 151, width(f->m_wndDocTitleBar, IDC_DOCURL).Width());
    EXPECT_EQ(client.Width() - 201, width(f->m_wndSearchBar, IDC_SEARCHTEXT).Width());
    int height = width(f->m_wndDocTitleBar, IDC_DOCTITLE).Height();
    CRect outer;
    f->GetWindowRect(&outer);
    f->MoveWindow(outer.left, outer.top, outer.Width() + 100, outer.Height(), TRUE);
    platform::ProcessPendingMessages();
    // The frame is now 100 wider while client still holds the old size, so the margins of 151 and
    // 201 show up as 51 and 101.
    EXPECT_EQ(client.Width() - 51, width(f->m_wndDocTitleBar, IDC_DOCTITLE).Width());
    EXPECT_EQ(client.Width() - 101, width(f->m_wndSearchBar, IDC_SEARCHTEXT).Width());
    EXPECT_EQ(height, width(f->m_wndDocTitleBar, IDC_DOCTITLE).Height());

    // A window narrower than the fields' margins gives them no negative width.
    f->MoveWindow(outer.left, outer.top, 120, outer.Height(), TRUE);
    platform::ProcessPendingMessages();
    // A frame 120 wide, less a margin of 201 or 151, would give a negative width; the fields are
    // held at 0.
    EXPECT_EQ(0, width(f->m_wndSearchBar, IDC_SEARCHTEXT).Width());
    EXPECT_EQ(0, width(f->m_wndDocTitleBar, IDC_DOCURL).Width());
}

TEST(Frame, MenuStatesFollowEachSwitch) {
    Browser b;
    ASSERT_TRUE(b.start());
    // Always disabled, and disabled for want of a handler.
    for (UINT id : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_HELP_INDEX, ID_FILE_DOCSOURCE,
                    ID_ANNOTATE_EDIT, ID_ANNOTATE_DELETE})
        EXPECT_FALSE(b.enabled(id)) << id;
    // The start document has no address, and the hotlist is empty.
    for (UINT id : {ID_EDIT_FIND, ID_HOTLIST_ADDCURRENTTOHOTLIST, ID_HOME, ID_EDIT_COPY})
        EXPECT_FALSE(b.enabled(id)) << id;
    for (UINT id : {ID_NAV_BACK, ID_NAV_FOWARD, ID_HISTORY, ID_RELOAD, ID_SAVE_PREFS, ID_DEBUG,
                    ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP})
        EXPECT_TRUE(b.enabled(id)) << id;

    // The starting states are those of a browser with no settings, so a changed default shows up
    // here.
    const struct {
        UINT id;
        bool before;
    } switches[] = {
        {ID_OPTIONS_BINARYTRANSFERMODE, false},
        {ID_OPTIONS_DISPLAYINLINEIMAGES, true},
        {ID_SHOW_ANCHOR_URLS, true},
        {ID_CHANGE_CURSOR, true},
        {ID_SHOW_CUR_URL, true},
        {ID_DEBUG, false},
        {ID_VIEW_TOOLBAR, true},
        {ID_VIEW_STATUS_BAR, true},
    };
    // Each switch is thrown twice, which checks it in both directions and puts back what it
    // changed before the next one is tried.
    for (const auto& s : switches) {
        EXPECT_EQ(s.before, b.checked(s.id)) << s.id;
        b.command(s.id);
        EXPECT_EQ(!s.before, b.checked(s.id)) << s.id;
        b.command(s.id);
        EXPECT_EQ(s.before, b.checked(s.id)) << s.id;
    }
}

TEST(Frame, KeysScrollTheViewAndSoundNotificationsAreTraced) {
    Pages pages;
    std::string body;
    // The lines make the page taller than the window, and the unbroken row of 200 letters makes it
    // wider, so that there is room to scroll both ways.
    for (int i = 0; i < 200; ++i)
        body += "<P>line " + std::to_string(i);
    body += "<P>" + std::string(200, 'w');
    std::string longPage = pages.put("long.html", "<TITLE>Long</TITLE>" + body);
    Browser b;
    ASSERT_TRUE(b.start());
    ASSERT_EQ(1, load(b, longPage));
    CMainFrame* f = b.frame();
    f->SendMessage(WM_KEYDOWN, VK_NEXT);
    f->SendMessage(WM_KEYDOWN, VK_DOWN);
    b.view()->ScrollToPosition(CPoint(20, b.view()->GetScrollPosition().y));
    CPoint middle = b.view()->GetScrollPosition();
    EXPECT_EQ(20, middle.x) << "the long word can be scrolled to";
    EXPECT_GT(middle.y, 0);
    // Left and Right do nothing, away from either end too.
    for (UINT key : {VK_LEFT, VK_RIGHT}) {
        f->SendMessage(WM_KEYDOWN, key);
        EXPECT_EQ(middle, b.view()->GetScrollPosition()) << key;
    }
    f->SendMessage(WM_KEYDOWN, VK_HOME);
    EXPECT_EQ(0, b.view()->GetScrollPosition().y);
    // The last position is the page height less the height of the client area, which puts the end
    // of the page at the bottom edge.
    f->SendMessage(WM_KEYDOWN, VK_END);
    EXPECT_EQ(
        b.view()->GetTotalSize().cy -
            [&] {
                CRect r;
                b.view()->GetClientRect(&r);
                return r.Height();
            }(),
        b.view()->GetScrollPosition().y);

    CapturedOutput out;
    // A handled notification returns 1 and writes one trace line. The message tested after the
    // loop has no handler here: it returns 0 and leaves the output empty.
    const struct {
        UINT message;
        const char* line;
    } sounds[] = {{0x3BB, "MM_WOM_OPEN\r\n"},
                  {0x3BC, "MM_WOM_CLOSE\r\n"},
                  {0x3BD, "MM_WOM_DONE\r\n"},
                  {0x3C1, "MIDI callback message received.\r\n"},
                  {0x3C6, "MIDI callback message received.\r\n"}};
    for (const auto& s : sounds) {
        out.lines.clear();
        EXPECT_EQ(1, f->SendMessage(s.message));
        EXPECT_EQ(s.line, out.all()) << s.message;
    }
    out.lines.clear();
    EXPECT_EQ(0, f->SendMessage(0x3BE)) << "wave input is the default processing's";
    EXPECT_EQ("", out.all());
}

TEST(Frame, ShowCurrentUrlTitleHidesTheTitleBarAndGivesTheViewItsRoom) {
    Browser b;
    ASSERT_TRUE(b.start());
    CRect before;
    b.view()->GetWindowRect(&before);
    b.command(ID_SHOW_CUR_URL);
    EXPECT_FALSE(b.frame()->m_wndDocTitleBar.IsWindowVisible());
    CRect after;
    b.view()->GetWindowRect(&after);
    // Rows are counted downwards, so a smaller top means the view moved up into the room of the
    // hidden bar.
    EXPECT_LT(after.top, before.top);
    b.command(ID_SHOW_CUR_URL);
    EXPECT_TRUE(b.frame()->m_wndDocTitleBar.IsWindowVisible());
    b.view()->GetWindowRect(&after);
    EXPECT_EQ(before.top, after.top);
}

// The title field shows the line ends and escapes of a page's title as
// blanks, one for each.
TEST(Frame, TheTitleFieldShowsControlBytesAsBlanks) {
    Pages pages;
    std::string a = pages.put("a.html", "<TITLE>one\r\ntwo\nthree\x1B[1mfour\rfive</TITLE>");
    Browser b;
    ASSERT_TRUE(b.start());
    ASSERT_EQ(1, load(b, a));
    std::string title = b.title();
    std::string shown = b.titleField();
    // Equal lengths show that the replacement is byte for byte: the pair "\r\n" turns into two
    // blanks and not into one.
    ASSERT_EQ(title.size(), shown.size()) << title;
    for (std::size_t i = 0; i < title.size(); ++i) {
        // The cast keeps bytes from 0x80 up from counting as negative, which would put them below
        // 0x20.
        auto c = static_cast<unsigned char>(title[i]);
        EXPECT_EQ(c < 0x20 ? ' ' : title[i], shown[i]) << i;
    }
    // Only the escape byte itself turns into a blank; the characters of the sequence after it stay
    // in the field.
    EXPECT_NE(std::string::npos, shown.find(" [1mfour")) << shown;
}

// With a selection in both fields, the clipboard ends up with the title's text, because the
// address is copied first and the title then replaces it. Both selections are gone afterwards, so
// the command is disabled again.
TEST(Frame, CopyTakesTheAddressThenTheTitleSelectionAndRemovesBoth) {
    Pages pages;
    std::string a = pages.put("a.html", "<TITLE>Alpha page</TITLE>text");
    Browser b;
    ASSERT_TRUE(b.start());
    ASSERT_EQ(1, load(b, a));
    EXPECT_EQ("Alpha page", b.titleField());
    EXPECT_EQ(a, b.urlField());

    auto* titleEdit = dynamic_cast<CEdit*>(
        b.frame()->m_wndDocTitleBar.GetDlgItem(static_cast<int>(IDC_DOCTITLE)));
    auto* urlEdit =
        dynamic_cast<CEdit*>(b.frame()->m_wndDocTitleBar.GetDlgItem(static_cast<int>(IDC_DOCURL)));
    ASSERT_TRUE(titleEdit && urlEdit);
    urlEdit->SetSel(2, 2);
    EXPECT_FALSE(b.enabled(ID_EDIT_COPY)) << "a caret alone selects nothing";

    urlEdit->SetSel(0, 4);
    titleEdit->SetSel(0, 5);
    // A repaint of the bar refills the fields and keeps what is selected.
    b.frame()->m_wndDocTitleBar.Invalidate(TRUE);
    platform::ProcessPendingMessages();
    EXPECT_TRUE(b.enabled(ID_EDIT_COPY));
    b.command(ID_EDIT_COPY);
    EXPECT_EQ("Alpha", platform::ClipboardText());
    // Equal start and end mean that nothing is selected any more, only a caret is left.
    int s = 0, e = 0;
    urlEdit->GetSel(s, e);
    EXPECT_EQ(s, e);
    titleEdit->GetSel(s, e);
    EXPECT_EQ(s, e);
    EXPECT_FALSE(b.enabled(ID_EDIT_COPY));
}

// The find dialog is modeless: it stays open between searches while the view keeps the place of
// the last hit. The test walks through a hit, the end of the page, the restart from the top and
// the closing of the dialog.
TEST(Frame, FindRunsThroughTheFindDialogAndItsMessages) {
    Pages pages;
    std::string a = pages.put("a.html", "<P>alpha <B>beta</B> gamma");
    Browser b;
    ASSERT_TRUE(b.start());
    ASSERT_EQ(1, load(b, a));
    ASSERT_TRUE(b.enabled(ID_EDIT_FIND));
    b.command(ID_EDIT_FIND);
    CFindReplaceDialog* find = b.view()->m_cfrd;
    ASSERT_TRUE(find);
    b.command(ID_EDIT_FIND);
    EXPECT_EQ(find, b.view()->m_cfrd) << "one find dialog at a time";

    // Works as a user does, filling the field and clicking Find Next. The outcome is read from the
    // view's current hit and from the boxes that were shown.
    auto findNext = [&](const char* what) {
        find->GetDlgItem(static_cast<int>(IDC_FIND_WHAT))->SetWindowText(what);
        dynamic_cast<CButton*>(find->GetDlgItem(IDC_FIND_NEXT))->Click();
        platform::ProcessPendingMessages();
    };
    // "gamma" stands in the last object. The same search again therefore runs off the end with the
    // first message, and "alpha beta", which crosses into the bold run, gives the second.
    findNext("gamma");
    ASSERT_TRUE(b.view()->m_chtoCurrSearch);
    EXPECT_TRUE(b.messages().empty());
    // After a hit in the last object nothing is left; then the search starts
    // at the top again, and a text split across two runs is not found.
    findNext("gamma");
    findNext("alpha beta");
    EXPECT_EQ((std::vector<std::string>{"Failed to find any data in document!",
                                        "Failed to find string!"}),
              b.messages());
    EXPECT_EQ("Find operation", b.modals.back().caption);
    EXPECT_EQ(MB_OK, b.modals.back().style);

    dynamic_cast<CButton*>(find->GetDlgItem(IDC_FIND_CANCEL))->Click();
    platform::ProcessPendingMessages();
    EXPECT_EQ(nullptr, b.view()->m_cfrd) << "closing the dialog told the frame";
}

TEST(Frame, ClosingTheFindDialogGivesTheKeysBackToThePage) {
    Pages pages;
    std::string body;
    for (int i = 0; i < 200; ++i)
        body += "<P>line " + std::to_string(i);
    std::string a = pages.put("long.html", "<TITLE>Long</TITLE>" + body);
    Browser b;
    ASSERT_TRUE(b.start());
    ASSERT_EQ(1, load(b, a));
    b.command(ID_EDIT_FIND);
    CFindReplaceDialog* find = b.view()->m_cfrd;
    ASSERT_TRUE(find);
    find->GetDlgItem(static_cast<int>(IDC_FIND_WHAT))->SetWindowText("line 3");
    dynamic_cast<CButton*>(find->GetDlgItem(IDC_FIND_NEXT))->Click();
    platform::ProcessPendingMessages();
    // The hit has moved the view, so this place is the base for the check that Page Down goes
    // further.
    LONG found = b.view()->GetScrollPosition().y;
    dynamic_cast<CButton*>(find->GetDlgItem(IDC_FIND_CANCEL))->Click();
    platform::ProcessPendingMessages();
    ASSERT_EQ(nullptr, b.view()->m_cfrd);
    // The key goes to whichever window has the focus and not to the view by name, so it scrolls
    // only if closing the dialog gave the focus back.
    platform::PostKeyToFocus(VK_NEXT);
    platform::ProcessPendingMessages();
    EXPECT_GT(b.view()->GetScrollPosition().y, found) << "Page Down reached the view";
}

TEST(Frame, EveryCommandHasItsPromptInTheStringTable) {
    Browser b;
    ASSERT_TRUE(b.start());
    // The ids are written as numbers on purpose to compare: 57601 is ID_FILE_OPENURL, so a
    // constant changed in the resource header fails here and is not silently followed.
    const struct {
        UINT id;
        const char* prompt;
    } prompts[] = {
        {57601, "Open a document via a Uniform Resource Locator"},
        {32808, "Open document from local drive"},
        {32794, "Reload the current document"},
        {32805, "Load the Home document"},
        {32803, "Load documents and save them to disk - don't display"},
        {32804, "Load inline images with document"},
        {32796, "Display the anchor URLs in the status bar"},
        {32797, "Change the cursor when over anchors"},
        {32798, "Show the current URL and Title block"},
        {32799, "Add the current document to the Hotlist"},
        {57636, "Find the specified text"},
        {32800, "Annotate the current document..."},
        {57607, "Print the active document"},
        {57608, "Display full pages"},
    };
    for (const auto& p : prompts) {
        char text[256];
        LoadString(nullptr, p.id, text, sizeof text);
        EXPECT_STREQ(p.prompt, text) << p.id;
    }
}

// The search address is the page's address, a question mark and the words with a plus for each
// blank, so "two words" is asked for as "/index?two+words". The field keeps what was typed after
// the result page has come.
TEST(Frame, TheSearchBarSendsTheKeywordsOfAnIndexPage) {
    ScriptedServer server;
    server.reply("/index", {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                             "<TITLE>Index</TITLE><ISINDEX>Search me"}});
    server.reply("/index?two+words",
                 {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<TITLE>Found</TITLE>"}});
    ASSERT_TRUE(server.start());
    Browser b;
    ASSERT_TRUE(b.start());
    // Sent while the start document is shown; no request may go out, since there is no address to
    // add the words to.
    b.command(IDC_SEARCHBUTTON);
    EXPECT_TRUE(server.requestLines().empty()) << "the start page has no address to search";
    ASSERT_EQ(1, load(b, server.url("/index")));
    EXPECT_TRUE(b.frame()->m_wndSearchBar.IsWindowVisible());
    EXPECT_FALSE(
        b.frame()->m_wndSearchBar.GetDlgItem(static_cast<int>(IDC_SEARCHBUTTON))->IsWindowVisible())
        << "the default button stays hidden";
    CWnd* field = b.frame()->m_wndSearchBar.GetDlgItem(static_cast<int>(IDC_SEARCHTEXT));
    ASSERT_TRUE(field);
    field->SetWindowText("two words");
    b.command(IDC_SEARCHBUTTON);
    auto lines = server.requestLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("GET /index?two+words HTTP/1.0", lines[1]);
    EXPECT_EQ("Found", b.title());
    EXPECT_EQ("two words", b.text(b.frame()->m_wndSearchBar, IDC_SEARCHTEXT));
}

TEST(Frame, AddCurrentToHotlistTakesTheFirstEmptyKey) {
    Pages pages;
    std::string a = pages.put("a.html", "<TITLE>A</TITLE>");
    // URL2 is present but empty, so the first addition fills that gap. The second finds URL0 to
    // URL4 taken and makes URL5.
    Browser b("[HotList]\nURL0=zero\nURL1=one\nURL2=\nURL3=three\nURL4=four\n");
    ASSERT_TRUE(b.start());
    // With no page loaded, the handler's own check answers with a box and writes no key.
    b.command(ID_HOTLIST_ADDCURRENTTOHOTLIST);
    ASSERT_EQ(std::vector<std::string>{"No current document!"}, b.messages());
    ASSERT_EQ(1, load(b, a));
    b.command(ID_HOTLIST_ADDCURRENTTOHOTLIST);
    b.command(ID_HOTLIST_ADDCURRENTTOHOTLIST);
    char value[256];
    GetPrivateProfileString("HotList", "URL2", "", value, sizeof value, "wveltra.ini");
    EXPECT_EQ(a, value);
    GetPrivateProfileString("HotList", "URL5", "", value, sizeof value, "wveltra.ini");
    EXPECT_EQ(a, value) << "no duplicate check";
}

TEST(Application, SavePrefsWritesThePlaceAndTheNextStartOpensThere) {
    {
        Browser b;
        ASSERT_TRUE(b.start());
        b.frame()->MoveWindow(10, 20, 640, 480, TRUE);
        platform::ProcessPendingMessages();
        b.command(ID_SAVE_PREFS);
        const struct {
            const char* key;
            UINT value;
        } keys[] = {{"x", 10}, {"y", 20}, {"width", 640}, {"height", 480}};
        for (const auto& k : keys)
            EXPECT_EQ(k.value, GetPrivateProfileInt("Main Window", k.key, -1, "wveltra.ini"))
                << k.key;
        // The text is read before the browser is stopped and is then handed to a second browser,
        // which has to open at the saved place.
        std::string ini = b.home.read("wveltra.ini");
        b.stop();
        Browser again(ini);
        ASSERT_TRUE(again.start());
        CRect r;
        again.frame()->GetWindowRect(&r);
        // The rectangle holds edges and not sizes: 10 + 640 = 650 and 20 + 480 = 500.
        EXPECT_EQ(CRect(10, 20, 650, 500), r);
    }
}

// Every settings write that fails (Add to Hotlist, Save Prefs, a font)
// shows one box naming the file, which is left as it was: a read-only
// wveltra.ini, a read-only settings folder, a file-size limit.
TEST(Application, ASettingsWriteThatFailsIsShownAndKeepsTheOldFile) {
    // Three ways to make a write fail: the file may not be written, its folder takes no new file,
    // or the new text does not fit under a size limit. Each is tried with three commands, every
    // run with a browser of its own.
    enum class Block { ReadOnlyFile, ReadOnlyFolder, SizeLimit };
    const struct {
        UINT command;
        const char* caption;
    } actions[] = {
        {ID_HOTLIST_ADDCURRENTTOHOTLIST, "Add Current to Hotlist"},
        {ID_SAVE_PREFS, "Save Prefs"},
        {ID_FONT_NORM, "Font"},
    };
    Pages pages;
    std::string a = pages.put("a.html", "<TITLE>A</TITLE>text");
    const std::string old = "[HotList]\nURL0=http://home/\n";
    for (Block block : {Block::ReadOnlyFile, Block::ReadOnlyFolder, Block::SizeLimit}) {
        for (const auto& action : actions) {
            std::string name =
                std::string(action.caption) + ", case " + std::to_string(static_cast<int>(block));
            Browser b(old);
            ASSERT_TRUE(b.start());
            ASSERT_EQ(1, load(b, a));
            // The font dialog is answered with OK, so that this command too gets as far as writing
            // its keys.
            b.onFont = [](const platform::ModalRequest&) { return IDOK; };
            const std::string file = b.home.path("wveltra.ini");
            if (block == Block::ReadOnlyFile)
                chmod(file.c_str(), 0444);
            if (block == Block::ReadOnlyFolder) {
                chmod(b.home.dir().c_str(), 0555);
                // One who may write anyway (root) cannot see this case.
                std::string probe = b.home.path("probe");
                if (FILE* f = std::fopen(probe.c_str(), "w")) {
                    std::fclose(f);
                    std::remove(probe.c_str());
                    chmod(b.home.dir().c_str(), 0755);
                    continue;
                }
            }
            auto write = [&] { b.command(action.command); };
            if (block == Block::SizeLimit) {
                // The limit is the size of the old file. Each command adds keys, so the longer new
                // text cannot be written in full, and the old text has to survive the attempt.
                ASSERT_TRUE(WithFileSizeLimit(old.size(), write)) << name;
            } else {
                write();
            }
            // The permissions are put back before the checks, so a failed one does not leave a
            // folder that cannot be cleaned up.
            chmod(b.home.dir().c_str(), 0755);
            chmod(file.c_str(), 0644);
            ASSERT_EQ(1u, b.messages().size()) << name;
            EXPECT_EQ("The settings could not be saved in " + file +
                          ". The file is left as it was.",
                      b.messages()[0])
                << name;
            EXPECT_EQ(action.caption, b.modals.back().caption) << name;
            EXPECT_EQ(old, b.home.read("wveltra.ini")) << name;
        }
    }
}

TEST(Application, AHugeOrNegativeWindowPlaceIsHeldToItsRange) {
    // The window system keeps a window's top-left corner on the screen, so
    // only the far edges of the place are seen as set.
    struct {
        const char* ini;
        LONG left, top, width, height; // -1: not checked
    } cases[] = {
        {"[Main Window]\nx=99999999999\ny=-99999999999\nwidth=99999999999\nheight=300\n", 16384, -1,
         8192, 300},
        {"[Main Window]\nx=-99999\ny=4294967295\nwidth=500\nheight=4294967296\n", -1, 16384, 500,
         8192},
        {"[Main Window]\nx=10\ny=20\nwidth=-640\nheight=-2147483647\n", 10, 20, 640, 480},
    };
    // Places are held at 16384 and sizes at 8192. The second case guards the order of steps:
    // 4294967295 and 4294967296 would become -1 and 0 if cut to 32 bits first, so the range must
    // be applied to the full number. The negative sizes of the last case come out as 640 by 480.
    for (const auto& c : cases) {
        Browser b(c.ini);
        ASSERT_TRUE(b.start()) << c.ini;
        CRect r;
        b.frame()->GetWindowRect(&r);
        // The marker -1 skips a corner that the window system may have moved.
        if (c.left != -1) {
            EXPECT_EQ(c.left, r.left) << c.ini;
        }
        if (c.top != -1) {
            EXPECT_EQ(c.top, r.top) << c.ini;
        }
        EXPECT_EQ(c.width, r.Width()) << c.ini;
        EXPECT_EQ(c.height, r.Height()) << c.ini;
        b.stop();
    }
}

TEST(Application, AFontChoiceWritesItsNineKeysAndCancelWritesNothing) {
    Pages pages;
    std::string a = pages.put("a.html", "<TITLE>A</TITLE>text");
    Browser b;
    ASSERT_TRUE(b.start());
    b.command(ID_FONT_NORM);
    EXPECT_TRUE(b.modals.empty()) << "no style exists before the first page";

    ASSERT_EQ(1, load(b, a));
    // Cancelling comes first, while no font key has been written yet, so the section's absence
    // from the file proves that nothing was saved.
    b.onFont = [](const platform::ModalRequest&) { return IDCANCEL; };
    b.command(ID_FONT_NORM);
    ASSERT_EQ(1u, b.modals.size());
    EXPECT_EQ(std::string::npos, b.home.read("wveltra.ini").find("Normal Font"));

    HTStyle* normal = HTStyleNamed(styleSheet, "Normal");
    ASSERT_TRUE(normal);
    // The dialog arrives filled with the style's present font, Courier here. Changing m_lf before
    // answering OK stands for the user's choice, and those values are the ones expected in the
    // file.
    b.onFont = [](const platform::ModalRequest& r) {
        auto* dialog = static_cast<CFontDialog*>(r.subject);
        EXPECT_STREQ("Courier", dialog->m_lf.lfFaceName);
        EXPECT_EQ(3, dialog->m_lf.lfPitchAndFamily);
        std::strcpy(dialog->m_lf.lfFaceName, "Arial");
        dialog->m_lf.lfWeight = 700;
        dialog->m_lf.lfHeight = -16;
        return IDOK;
    };
    b.command(ID_FONT_NORM);
    const struct {
        const char* key;
        const char* value;
    } keys[] = {{"FaceName", "Arial"}, {"PitchAndFamily", "3"}, {"Height", "-16"},
                {"Width", "0"},        {"CharSet", "0"},        {"Escapement", "0"},
                {"Weight", "700"},     {"Italic", "0"},         {"Underline", "0"}};
    for (const auto& k : keys) {
        char value[64];
        // The default "-" tells a key that is missing from one that holds an empty or zero value.
        GetPrivateProfileString("Normal Font", k.key, "-", value, sizeof value, "wveltra.ini");
        EXPECT_STREQ(k.value, value) << k.key;
    }
    EXPECT_TRUE(normal->font) << "the style got the chosen font";
}

TEST(Application, AboutShowsTheProgramsBox) {
    Browser b;
    ASSERT_TRUE(b.start());
    std::vector<std::string> texts;
    // The responder runs while the box is up, so its controls can still be read here; after the
    // command has returned the box is gone.
    b.onDialog = [&](const platform::ModalRequest& r) {
        CWnd* box = CWnd::FromHandle(r.window);
        if (CWnd* ok = box ? box->GetDlgItem(IDOK) : nullptr) {
            CString t;
            ok->GetWindowText(t);
            texts.push_back(t.c_str());
        }
        return IDOK;
    };
    b.command(ID_APP_ABOUT);
    ASSERT_EQ(1u, b.modals.size());
    EXPECT_EQ("About VOSK Veltra for Windows", b.modals[0].caption);
    EXPECT_EQ(std::vector<std::string>{"OK"}, texts);
}

TEST(Application, TheTraceSwitchStartsOffAndChecksItsItem) {
    Browser b;
    ASSERT_TRUE(b.start());
    EXPECT_EQ(0, WWW_TraceFlag);
    EXPECT_FALSE(b.checked(ID_DEBUG));
    b.command(ID_DEBUG);
    EXPECT_EQ(1, WWW_TraceFlag);
    EXPECT_TRUE(b.checked(ID_DEBUG));
    // Switched off again, as the flag is global and outlives this browser.
    b.command(ID_DEBUG);
    EXPECT_EQ(0, WWW_TraceFlag);
}

TEST(Application, ExitDeletesTheTemporaryFilesViewersWereGiven) {
    Pages pages;
    pages.put("a.tmp", "a");
    pages.put("b.tmp", "b");
    Browser b;
    ASSERT_TRUE(b.start());
    // Each file is added to one string with a bar in front of its path, so the list also begins
    // with a bar. The shut-down has to split it again to find the files.
    HTGetUpcalls().addTempFile(pages.path("a.tmp").c_str());
    HTGetUpcalls().addTempFile(pages.path("b.tmp").c_str());
    EXPECT_EQ("|" + pages.path("a.tmp") + "|" + pages.path("b.tmp"),
              theApp.csTempFilesToDelete.c_str());
    char name[256];
    // Asking for a temporary file makes sure the private folder exists, so its removal at the end
    // means something. Its path is noted before the browser stops.
    ASSERT_NE(0u, GetTempFileName(0, "tst", 0, name));
    std::string folder = platform::PrivateTempDirectory();
    b.stop();
    EXPECT_FALSE(std::filesystem::exists(pages.path("a.tmp")));
    EXPECT_FALSE(std::filesystem::exists(pages.path("b.tmp")));
    EXPECT_FALSE(std::filesystem::exists(folder)) << "the private folder goes too";
}

// The windows the browser opened go with the main window, whichever of them
// are open, and in whatever order they were opened.
TEST(Application, ClosingTheMainWindowTakesTheWindowsItOpened) {
    const std::vector<std::vector<UINT>> cases = {
        {ID_HELP_MAILTODEVELOPERS, ID_ANNOTATE},
        {ID_ANNOTATE, ID_HELP_MAILTODEVELOPERS, ID_HISTORY},
        {ID_HELP_MAILTODEVELOPERS},
    };
    for (const std::vector<UINT>& opened : cases) {
        Browser b;
        ASSERT_TRUE(b.start());
        for (UINT id : opened)
            b.command(id);
        EXPECT_EQ(0, b.stop()) << opened.size();
        EXPECT_EQ(nullptr, MainFrame());
        EXPECT_EQ(nullptr, mail_dlg);
        // Either form counts as closed: no window object at all, or an object whose window handle
        // is gone.
        EXPECT_TRUE(!AnnotateWindow() || !AnnotateWindow()->GetSafeHwnd());
    }
}

TEST(Application, ClosingTheWindowDuringALoadEndsOnceTheLoadHasEnded) {
    ScriptedServer server;
    server.reply("/slow.html", {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<TITLE>S",
                                 "low</TITLE>", "done"},
                                150});
    ASSERT_TRUE(server.start());
    Browser b;
    ASSERT_TRUE(b.start());
    CMainFrame* frame = b.frame();
    bool closed = false;
    bool aliveAfterClose = false;
    // The hook runs while the load waits for data. Its first run queues the close and every run
    // delivers messages, so the flag ends up telling whether the frame outlived a close that
    // arrived in the middle of the load.
    auto previous = platform::SetBlockingHook([&] {
        if (!closed) {
            closed = true;
            frame->PostMessage(WM_CLOSE);
        }
        platform::ProcessPendingMessages();
        if (closed)
            aliveAfterClose = MainFrame() == frame;
    });
    // The load runs inside the Open URL command, as a user starts it.
    b.onDialog = [&](const platform::ModalRequest& r) {
        return AnswerOpenURL(r, server.url("/slow.html"));
    };
    // This returns once the load has ended. The frame is still expected to be there at that point
    // and goes away when the messages are handled below.
    frame->SendMessage(WM_COMMAND, ID_FILE_OPENURL);
    platform::SetBlockingHook(previous);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(aliveAfterClose) << "the frame stayed while the load ran";
    platform::ProcessPendingMessages();
    EXPECT_EQ(nullptr, MainFrame());
}

// A server that never answers, or stops halfway, cannot hold the window:
// closing it ends the transfer and the program within a second; Escape ends
// the transfer alone, and the next load works. Neither shows a failure box,
// and nothing half-made stays: no state of the load, no cached page, no file.
TEST(Application, CloseOrEscapeEndsATransferThatNeverAnswers) {
    using Clock = std::chrono::steady_clock;
    ScriptedServer server;
    server.reply("/never.html", {{"", "late"}, 120000});
    server.reply("/half.html", {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                                 "<TITLE>Half</TITLE><P>the first half",
                                 "late"},
                                120000});
    server.reply("/fine.html", {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                                 "<TITLE>Fine</TITLE>fine"},
                                0});
    ASSERT_TRUE(server.start());
    struct {
        bool close;
        const char* path;
        bool toDisk;
    } cases[] = {
        {false, "/never.html", false}, {false, "/half.html", false}, {false, "/half.html", true},
        {true, "/half.html", true},    {true, "/never.html", false},
    };
    for (const auto& c : cases) {
        std::string name =
            std::string(c.close ? "close " : "escape ") + c.path + (c.toDisk ? " to disk" : "");
        Browser b;
        ASSERT_TRUE(b.start());
        // An existing file makes the save ask before replacing it. Its old content must still be
        // there at the end, which shows that a cut transfer does not touch the target.
        b.home.write("saved.html", "old");
        CMainFrame* frame = b.frame();
        Clock::time_point begin = Clock::now();
        Clock::time_point asked{};
        // The first 300 milliseconds let the request go out and the wait begin. The variable asked
        // is zero until the close or the key is sent, so it serves both as a once-only mark and as
        // the start of the measured second.
        auto previous = platform::SetBlockingHook([&] {
            if (asked == Clock::time_point{} &&
                Clock::now() - begin > std::chrono::milliseconds(300)) {
                asked = Clock::now();
                if (c.close)
                    frame->PostMessage(WM_CLOSE);
                else
                    platform::PostKey(b.view(), VK_ESCAPE);
            }
            platform::ProcessPendingMessages();
        });
        std::string address = server.url(c.path);
        b.onDialog = [&](const platform::ModalRequest& r) { return AnswerOpenURL(r, address); };
        bBinTransfer = c.toDisk ? 1 : 0;
        // Answers every question the run can raise: a file name for the save, the address for Open
        // URL, Yes to a question such as replacing the file, and OK to other boxes. The requests
        // are recorded here, since this replaces the browser's own responder.
        auto responder = platform::SetModalResponder([&](const platform::ModalRequest& r) {
            b.modals.push_back(r);
            if (r.kind == "FileSave") {
                r.answer = b.home.path("saved.html");
                return IDOK;
            }
            if (r.kind == "Dialog")
                return b.onDialog(r);
            return (r.style & MB_YESNO) ? IDYES : IDOK;
        });
        frame->SendMessage(WM_COMMAND, ID_FILE_OPENURL);
        Clock::time_point ended = Clock::now();
        platform::SetBlockingHook(previous);
        platform::SetModalResponder(responder);
        bBinTransfer = 0;
        ASSERT_NE(Clock::time_point{}, asked) << name;
        EXPECT_LT(ended - asked, std::chrono::seconds(1)) << name;
        std::vector<std::string> boxes;
        // The question about the existing file is part of a normal save and not a failure, so it
        // is left out of the comparison.
        for (const std::string& m : b.messages())
            if (m.find("already exists") == std::string::npos)
                boxes.push_back(m);
        std::vector<std::string> expected;
        // A save to disk ended by Escape is the one case that expects a box.
        if (c.toDisk && !c.close)
            expected.push_back("Unable to transfer file");
        EXPECT_EQ(expected, boxes) << name;
        EXPECT_EQ(0, bTransferingFile) << name;
        EXPECT_EQ(0, HTLoadInProgress()) << name;
        EXPECT_EQ(nullptr, SearchForDocument(address.c_str(), 0)) << name;
        EXPECT_EQ("old", b.home.read("saved.html")) << name;
        EXPECT_FALSE(std::filesystem::exists(b.home.path("saved.html.part"))) << name;
        platform::ProcessPendingMessages();
        if (c.close) {
            EXPECT_EQ(nullptr, MainFrame()) << "the program ends";
        } else {
            ASSERT_EQ(frame, MainFrame());
            EXPECT_EQ("", b.url()) << "the start document stays";
            // After Escape the same window must be able to load again, which shows that no state
            // of the ended transfer blocks the next one.
            b.onDialog = [&](const platform::ModalRequest& r) {
                return AnswerOpenURL(r, server.url("/fine.html"));
            };
            b.command(ID_FILE_OPENURL);
            EXPECT_EQ("Fine", b.title()) << name;
        }
    }
}

// A reply of FTP, Gopher or news that never ends is left as HTTP's is:
// Escape ends the load with no box, a close ends it and the program, and
// without a key the memory limit ends it with the one failure box. The page
// shown before stays, and nothing of the cut reply is kept.
TEST(Application, EveryProtocolsEndlessReplyEndsOnEscapeCloseOrTheMemoryLimit) {
    // The file request is refused and the change of directory accepted, which leads the load to a
    // name listing. The listing then sends names without end.
    FtpSession listing = FtpLoginSession();
    listing.replies["RETR"] = {{FtpSend("550 Not a file.\r\n")}};
    listing.replies["CWD"] = {{FtpSend("250 Here.\r\n")}};
    listing.replies["NLST"] = {{FtpSend("150 Names.\r\n"), FtpEndlessData("", "name\r\n")}};
    ScriptedFtpServer ftpListing;
    ftpListing.session(listing);
    ASSERT_TRUE(ftpListing.start());
    FtpSession file = FtpLoginSession();
    file.replies["RETR"] = {{FtpSend("150 Here.\r\n"), FtpEndlessData("", "line of text\n")}};
    ScriptedFtpServer ftpFile;
    ftpFile.session(file);
    ASSERT_TRUE(ftpFile.start());
    ScriptedGopherServer gopher;
    gopher.reply("/menu", {{}, 0, false, "0An item\t/item\t127.0.0.1\t70\r\n"});
    ASSERT_TRUE(gopher.start());
    // News also talks in lines with numbered replies, so the scripted FTP server can play its
    // part. GROUP is answered in full, and only the header block after it never ends.
    FtpSession news;
    news.greeting = {FtpSend("200 scripted news ready\r\n")};
    news.replies["LIST"] = {{FtpSend("215 list\r\n"), FtpEndless("comp.x 1 1 y\r\n")}};
    news.replies["ARTICLE"] = {
        {FtpSend("220 0 <a@b>\r\nSubject: S\r\n\r\n"), FtpEndless("body line\r\n")}};
    news.replies["GROUP"] = {{FtpSend("211 1 1 1 comp.x\r\n")}};
    news.replies["HEAD"] = {{FtpSend("221 1\r\nSubject: s\r\n"), FtpEndless("X-A: b\r\n")}};
    ScriptedFtpServer newsServer;
    newsServer.session(news);
    ASSERT_TRUE(newsServer.start());
    const std::string ini =
        "[Services]\nNNTP_Server=127.0.0.1:" + std::to_string(newsServer.port()) + "\n";

    // A local directory never waits, so only the limit comes in time.
    TempDir many;
    // Enough long names that listing them goes over the memory limit set below.
    for (int i = 0; i < 4000; ++i)
        std::ofstream(many.path() + "/a file with a long name to list " + std::to_string(i));
    const std::string directory = "file://" + many.path();
    const std::string addresses[] = {
        ftpListing.url("/dir"),
        ftpFile.url("/file.txt"),
        gopher.url("/1/menu"),
        "news:*",
        "news:a@b",
        "news:comp.x",
        directory,
    };
    enum class End { Escape, Close, MemoryLimit };
    for (End end : {End::Escape, End::Close, End::MemoryLimit}) {
        for (const std::string& address : addresses) {
            // The index's endless header block builds nothing, so no limit
            // is reached: only the user ends it.
            if ((end == End::MemoryLimit && address == "news:comp.x") ||
                (end != End::MemoryLimit && address == directory))
                continue;
            SCOPED_TRACE(address + (end == End::Escape  ? " escape"
                                    : end == End::Close ? " close"
                                                        : " memory limit"));
            // FTP and news state is dropped before each case and after the last one, so none
            // begins with something an earlier one left.
            HTFTPForgetAll();
            HTNewsForget();
            Pages pages;
            Browser b(ini);
            ASSERT_TRUE(b.start());
            // Loaded first so that there is a page to keep: its title and address must be
            // unchanged after the cut load.
            std::string before = pages.put("a.html", "<TITLE>Page A</TITLE>a");
            ASSERT_EQ(1, b.view()->LoadDocument(before.c_str(), 0, 0, 0));
            b.modals.clear();
            CMainFrame* frame = b.frame();
            // The key comes once the reply is flowing; then the load must end
            // within a few runs of the hook, which runs every 50 ms while data
            // comes at once.
            int runs = 0;
            int runsAfterKey = 0;
            // The fourth run sends the close or the key, and the runs after it are counted. At 50
            // milliseconds a run, staying under 20 means the load ended within about a second.
            auto previous = platform::SetBlockingHook([&] {
                ++runs;
                if (end == End::Close && runs == 4)
                    frame->PostMessage(WM_CLOSE);
                else if (end == End::Escape && runs == 4)
                    platform::PostKey(b.view(), VK_ESCAPE);
                if (end != End::MemoryLimit && runs > 4)
                    ++runsAfterKey;
                platform::ProcessPendingMessages();
            });
            // Half a megabyte above what is held at this moment, so each case has the same room
            // however much the browser already uses.
            DWORD limit = platform::HeldBytes() + 512u * 1024;
            if (end == End::MemoryLimit)
                platform::SetHoldLimit(limit);
            // The load runs inside the Open URL command, as a user starts it.
            b.onDialog = [&](const platform::ModalRequest& r) { return AnswerOpenURL(r, address); };
            frame->SendMessage(WM_COMMAND, ID_FILE_OPENURL);
            // The limit is global and is lifted before the checks, which use memory themselves.
            platform::ClearHoldLimit();
            platform::SetBlockingHook(previous);
            EXPECT_EQ(0, HTLoadInProgress());
            EXPECT_EQ(nullptr, SearchForDocument(address.c_str(), 0));
            if (end == End::MemoryLimit) {
                EXPECT_LE(platform::HeldBytes(), limit);
                ASSERT_EQ(1u, b.messages().size());
                EXPECT_NE(std::string::npos, b.messages()[0].find("Can't access"));
            } else {
                EXPECT_GE(runs, 4) << "the key came while the reply flowed";
                EXPECT_LT(runsAfterKey, 20);
                EXPECT_EQ(std::vector<std::string>{}, b.messages());
            }
            platform::ProcessPendingMessages();
            if (end == End::Close) {
                EXPECT_EQ(nullptr, MainFrame()) << "the program ends";
            } else {
                ASSERT_EQ(frame, MainFrame());
                EXPECT_EQ("Page A", b.title());
                EXPECT_EQ(before, b.url());
            }
        }
    }
    HTFTPForgetAll();
    HTNewsForget();
}

// After a load the message pane shows the idle text again, and the last
// progress line written had the whole count.
TEST(Application, TheStatusBarShowsTheIdleTextOnceALoadHasEnded) {
    // Checks both halves of the end of a load: the final progress line has all 290490 bytes, and
    // the pane then goes back to the idle text.
    NginxServer nginx;
    nginx.put("big.txt", std::string(290490, 'x'));
    ASSERT_TRUE(nginx.start()) << nginx.errorLog();
    Browser b;
    ASSERT_TRUE(b.start());
    // Every progress line passes through here on its way to the pane.
    static void (*shown)(const char*) = nullptr;
    static std::string lastProgress;
    // The upward call is a plain function pointer, so the spy below cannot capture anything. It
    // reaches the original call and the last text through these static variables instead.
    shown = HTGetUpcalls().showProgress;
    lastProgress.clear();
    // Only the progress call is filled in; the load that follows still builds its page through the
    // calls installed at the start.
    HTUpcalls spy{};
    spy.showProgress = [](const char* text) {
        lastProgress = text;
        shown(text);
    };
    HTSetUpcalls(spy);
    b.onDialog = [&](const platform::ModalRequest& r) {
        return AnswerOpenURL(r, nginx.url("/big.txt"));
    };
    b.command(ID_FILE_OPENURL);
    // The calls are global, so the original is put back before the browser ends.
    HTUpcalls original{};
    original.showProgress = shown;
    HTSetUpcalls(original);
    EXPECT_EQ(nginx.url("/big.txt"), b.url());
    EXPECT_EQ("Transfering  big.txt: 290490 bytes", lastProgress);
    EXPECT_STREQ("For Help, press F1", b.frame()->m_wndStatusBar.GetPaneText(0).c_str());
}

// Blocks that come faster than the bar is painted: every text is set, the bar
// is painted at most once in between, and the end of the load paints the last
// count before the idle text replaces it.
TEST(Application, TheStatusBarPaintsTheLastCountOfBlocksThatCameFasterThanItsPaints) {
    Browser b;
    ASSERT_TRUE(b.start());
    CStatusBar& bar = b.frame()->m_wndStatusBar;
    // Sets the text, has the bar painted at once and returns a copy, since the bar's own picture
    // changes with the next paint. The copies serve as references for the checks below.
    auto painted = [&](const char* text) {
        bar.SetPaneText(0, text, TRUE);
        bar.UpdateWindow();
        return platform::BackingImage(&bar).copy();
    };
    const QImage first = painted("Transfering  big.txt: 2048 bytes");
    const QImage last = painted("Transfering  big.txt: 204800 bytes");
    painted("");
    // The last of the hundred blocks gives 100 * 2048 = 204800, the same text as the reference
    // picture taken above.
    for (int block = 1; block <= 100; ++block) {
        char text[64];
        wsprintf(text, "Transfering  big.txt: %d bytes", block * 2048);
        HTGetUpcalls().showProgress(text);
        EXPECT_STREQ(text, bar.GetPaneText(0).c_str());
    }
    // The text and the picture differ at this point: the last count has been painted, while the
    // pane already holds the idle text. The idle text reaches the screen only when the messages
    // are handled.
    HTGetUpcalls().endProgress();
    EXPECT_EQ(last, platform::BackingImage(&bar));
    EXPECT_STREQ("For Help, press F1", bar.GetPaneText(0).c_str());
    platform::ProcessPendingMessages();
    EXPECT_EQ(painted("For Help, press F1"), platform::BackingImage(&bar));
    // Guards the test itself: if both pictures were equal, matching the last one would prove
    // nothing.
    EXPECT_NE(first, last);

    // Blocks that stop without an end: the next pump paints the last one.
    painted("");
    HTGetUpcalls().showProgress("Transfering  big.txt: 2048 bytes");
    HTGetUpcalls().showProgress("Transfering  big.txt: 204800 bytes");
    platform::ProcessPendingMessages();
    EXPECT_EQ(last, platform::BackingImage(&bar));
}

// The history: visits recorded, the step before each load, Back, Forward and
// the history window.
class History : public ::testing::Test {
  protected:
    // Each page has its own letter as its title, so the title names the page on view. The anchor
    // "in" gives a target for a jump inside the page.
    void SetUp() override {
        for (const char* n : {"x", "y", "z", "w", "v"})
            address[n] = pages.put(std::string(n) + ".html",
                                   std::string("<TITLE>") + n + "</TITLE><A NAME=\"in\">" + n);
        ASSERT_TRUE(b.start());
    }
    // A load that fails ends this helper only and not the test that called it; the failure is
    // still recorded.
    void visit(std::initializer_list<const char*> names) {
        for (const char* n : names)
            ASSERT_EQ(1, load(b, address[n])) << n;
    }
    // Turns the recorded addresses back into letters. An address outside the five pages is left
    // out, so a test with another server's page has to count the list itself.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const std::string& a : history(b.frame()))
            for (auto& [n, addr] : address)
                if (addr == a)
                    out.push_back(n);
        return out;
    }
    std::string currentName() {
        for (auto& [n, addr] : address)
            if (addr == current(b.frame()))
                return n;
        return "";
    }

    Pages pages;
    Browser b;
    std::map<std::string, std::string> address;
};

// The current entry moves z, y, x and back to y, while the step beyond either end changes nothing.
// The list keeps all three entries throughout, since stepping only moves the position.
TEST_F(History, BackAndForwardStepAndDoNothingAtTheEnds) {
    b.command(ID_NAV_BACK);
    b.command(ID_NAV_FOWARD);
    EXPECT_TRUE(names().empty());
    visit({"x", "y", "z"});
    b.command(ID_NAV_FOWARD);
    EXPECT_EQ("z", currentName());
    b.command(ID_NAV_BACK);
    EXPECT_EQ("y", b.title());
    b.command(ID_NAV_BACK);
    EXPECT_EQ("x", b.title());
    b.command(ID_NAV_BACK);
    EXPECT_EQ("x", currentName());
    b.command(ID_NAV_FOWARD);
    EXPECT_EQ("y", b.title());
    EXPECT_EQ((std::vector<std::string>{"x", "y", "z"}), names());
}

TEST_F(History, ANewVisitAfterGoingBackCutsTheEntriesAfterTheCurrentOne) {
    // Two steps back from z make x current, so the new visit removes y and z and then adds w.
    visit({"x", "y", "z"});
    b.command(ID_NAV_BACK);
    b.command(ID_NAV_BACK);
    visit({"w"});
    EXPECT_EQ((std::vector<std::string>{"x", "w"}), names());
    EXPECT_EQ("w", currentName());
}

TEST_F(History, OpeningTheNextEntryByAddressIsAForwardStep) {
    visit({"x", "y", "z"});
    b.command(ID_NAV_BACK);
    b.command(ID_NAV_BACK);
    // From x the next entry is y, and opening that same address only moves the position, so z
    // stays. Opening v afterwards is a real visit and cuts z.
    visit({"y"});
    EXPECT_EQ((std::vector<std::string>{"x", "y", "z"}), names());
    EXPECT_EQ("y", currentName());
    EXPECT_EQ(1, b.frame()->m_bRegisterVisit) << "recording is back on";
    visit({"v"});
    EXPECT_EQ((std::vector<std::string>{"x", "y", "v"}), names());
}

TEST_F(History, ReloadRecordsTheAddressAgainAndCachedOrInPageJumpsFollowTheRules) {
    visit({"x", "y", "z"});
    // With y current, Reload counts as a new visit: z is cut and y is added a second time. The
    // next Reload starts from the last entry, so it cuts nothing and only adds.
    b.command(ID_NAV_BACK);
    b.command(ID_RELOAD);
    EXPECT_EQ((std::vector<std::string>{"x", "y", "y"}), names()) << "z is cut first";
    b.command(ID_RELOAD);
    EXPECT_EQ((std::vector<std::string>{"x", "y", "y", "y"}), names()) << "the last entry";
    // A page from the cache is recorded; a jump inside the page is not.
    visit({"x"});
    EXPECT_EQ((std::vector<std::string>{"x", "y", "y", "y", "x"}), names());
    ASSERT_EQ(1, load(b, "#in"));
    EXPECT_EQ(5u, names().size());
}

// The window has two ways to open an entry: the Load button shows the page but leaves the current
// entry where it was, and a double-click moves it. Back is used to tell the two apart.
TEST_F(History, TheWindowListsTheEntriesAndLoadsOne) {
    visit({"x", "y", "z"});
    b.command(ID_HISTORY);
    CHistoryDialog* window = b.frame()->m_historydialog;
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->IsWindowVisible());
    auto* list = dynamic_cast<CListBox*>(window->GetDlgItem(static_cast<int>(IDC_HISTORYLIST)));
    ASSERT_TRUE(list);
    ASSERT_EQ(3, list->GetCount());
    EXPECT_EQ(2, list->GetCurSel());

    // Load shows the entry, leaves the current one and hides the window.
    list->SetCurSel(0);
    window->OnClickedHistLoad();
    platform::ProcessPendingMessages();
    EXPECT_EQ("x", b.title());
    EXPECT_EQ("z", currentName());
    EXPECT_FALSE(window->IsWindowVisible());
    // x is on view but z is still current, so one step back leads to y.
    b.command(ID_NAV_BACK);
    EXPECT_EQ("y", b.title()) << "Back steps from the entry current before Load";

    // A double-click makes the entry current and keeps the window open.
    b.command(ID_HISTORY);
    list->SetCurSel(0);
    window->OnDblclkHistorylist();
    platform::ProcessPendingMessages();
    EXPECT_EQ("x", currentName());
    EXPECT_EQ("x", b.title());
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_EQ(0, list->GetCurSel());
    EXPECT_EQ((std::vector<std::string>{"x", "y", "z"}), names());

    // Among equal addresses the current entry's line is the one selected.
    visit({"x"});
    // The entry after the first x was y, so this is a new visit and not a forward step: y and z
    // are cut and a second x is added.
    ASSERT_EQ((std::vector<std::string>{"x", "x"}), names());
    EXPECT_EQ(1, list->GetCurSel()) << "the second x is current";
    b.command(ID_NAV_BACK);
    EXPECT_EQ(0, list->GetCurSel()) << "the first x is current";

    // The list and the buttons follow the window's size.
    window->MoveWindow(0, 0, 300, 400, TRUE);
    platform::ProcessPendingMessages();
    CRect client, r;
    window->GetClientRect(&client);
    list->GetWindowRect(&r);
    // The list leaves 7 pixels of the width and 30 of the height; the strip below holds the
    // buttons, 22 high and a fifth of the window wide.
    EXPECT_EQ(CSize(client.Width() - 7, client.Height() - 30), CSize(r.Width(), r.Height()));
    window->GetDlgItem(static_cast<int>(IDC_HISTLOAD))->GetWindowRect(&r);
    EXPECT_EQ(client.Width() / 5, r.Width());
    EXPECT_EQ(22, r.Height());
}

TEST_F(History, CommandsDuringATransferLeaveTheHistoryAlone) {
    visit({"x", "y"});
    ScriptedServer server;
    server.reply("/slow.html", {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<TITLE>S",
                                 "low</TITLE>", "done"},
                                100});
    ASSERT_TRUE(server.start());
    bool sent = false;
    auto previous = platform::SetBlockingHook([&] {
        // Once the slow page is recorded, while the rest of it comes.
        if (!sent && history(b.frame()).size() == 3) {
            sent = true;
            b.frame()->PostMessage(WM_COMMAND, ID_NAV_BACK);
            b.frame()->PostMessage(WM_COMMAND, ID_FONT_NORM);
            b.frame()->PostMessage(WM_COMMAND, ID_FILE_OPENURL);
        }
        platform::ProcessPendingMessages();
    });
    int result = load(b, server.url("/slow.html"));
    platform::SetBlockingHook(previous);
    EXPECT_TRUE(sent);
    EXPECT_EQ(1, result);
    EXPECT_EQ("Slow", b.title());
    EXPECT_EQ(3u, history(b.frame()).size()) << "x, y and the slow page";
    // Compared by address, because the slow page is none of the fixture's five.
    EXPECT_EQ(server.url("/slow.html"), current(b.frame())) << "Back did not move the entry";
    EXPECT_TRUE(b.modals.empty()) << "no font or Open URL dialog during the transfer";
}

TEST_F(History, WithLoadToDiskBackMovesTheEntryAndSavesInsteadOfShowing) {
    visit({"x", "y"});
    // Back moves the current entry before the load, and the load then saves to disk. The entry
    // therefore says x while the view still shows y.
    b.command(ID_OPTIONS_BINARYTRANSFERMODE);
    b.command(ID_NAV_BACK);
    // The menu command set a global switch, which is cleared here so that later tests show their
    // pages again.
    bBinTransfer = 0;
    EXPECT_EQ("x", currentName());
    EXPECT_EQ("y", b.title()) << "the view keeps its page";
    bool askedForAFile = false;
    for (const auto& m : b.modals)
        askedForAFile = askedForAFile || m.kind == "FileSave";
    EXPECT_TRUE(askedForAFile);
}

TEST(OpenURL, TheDialogOffersTheHotlistAndLoadsWhatItConfirmed) {
    Pages pages;
    std::string a = pages.put("a.html", "<TITLE>A</TITLE>");
    struct Seen {
        std::string text;
        // No list can have this count, so a dialog that never opened is noticed.
        int count = -1;
    };
    // Reads the offered text and the number of entries while the dialog is up and only then
    // answers it. An empty typed address stands for Cancel.
    auto open = [&](Browser& b, const std::string& typed, Seen* seen) {
        b.onDialog = [&, seen](const platform::ModalRequest& r) {
            EXPECT_EQ("Open URL", r.caption);
            auto* combo = dynamic_cast<CComboBox*>(
                CWnd::FromHandle(r.window)->GetDlgItem(static_cast<int>(IDC_URLCOMBO)));
            CString text;
            combo->GetWindowText(text);
            seen->text = text.c_str();
            seen->count = combo->GetCount();
            return typed.empty() ? IDCANCEL : AnswerOpenURL(r, typed);
        };
        b.command(ID_FILE_OPENURL);
    };
    {
        Browser b;
        ASSERT_TRUE(b.start());
        Seen seen;
        open(b, "", &seen);
        EXPECT_EQ("http://localhost/", seen.text);
        EXPECT_EQ(0, seen.count);
        EXPECT_EQ("", b.url());
    }
    {
        Browser b("[HotList]\nURL0=" + a + "\nURL1=one\nURL2=two\nURL3=\nURL4=four\n");
        ASSERT_TRUE(b.start());
        Seen seen;
        // The hotlist holds four addresses, but the gap at URL3 ends the reading, so URL4 is not
        // offered and the count is 3. The first entry is also the text the dialog proposes.
        open(b, a, &seen);
        EXPECT_EQ(a, seen.text);
        EXPECT_EQ(3, seen.count) << "the list stops at the first empty key";
        EXPECT_EQ("A", b.title());
        EXPECT_EQ(a, strCurrURL);
        // An address longer than 255 characters is cut.
        open(b, std::string(300, 'q'), &seen);
        // Of the 300 letters typed 255 are kept, which is the longest address this string takes.
        EXPECT_EQ(255u, std::strlen(strCurrURL));
    }
}

// A picture drawn with the serif face from the settings is the reference. A second browser starts
// with the default face, previews and prints, and then gets the serif face through the font
// dialog; its screen must match the reference exactly.
TEST(Application, AFontChosenAfterAPreviewIsTheFaceTheScreenDraws) {
    Pages pages;
    std::string a = pages.put("a.html", "<TITLE>A</TITLE>Wavy ragged glyphs of the page");
    auto drawn = [&a](Browser& b) {
        EXPECT_EQ(1, load(b, a));
        b.command(ID_RELOAD);
        return platform::BackingImage(b.view()).copy();
    };
    QImage serif;
    {
        Browser fresh("[Normal Font]\nFaceName=Liberation Serif\nHeight=-16\n");
        ASSERT_TRUE(fresh.start());
        serif = drawn(fresh);
    }
    Browser b;
    ASSERT_TRUE(b.start());
    QImage sans = drawn(b);
    // Guards the final comparison: the two faces have to give different pictures, or a font change
    // that did nothing would pass.
    EXPECT_FALSE(serif == sans);
    // A preview whose sheet is shown, then a print to a file.
    std::string pdf = b.home.path("out.pdf");
    int sheets = 0;
    // Setting no responder returns the browser's own, which is kept to answer the requests this
    // test does not handle and is put back after the print.
    platform::ModalResponder browsers = platform::SetModalResponder(nullptr);
    platform::SetModalResponder([&](const platform::ModalRequest& r) {
        if (platform::PreviewSheets* preview = platform::PreviewSheetsOf(r)) {
            sheets += preview->Count();
            // Asking for the sheet has it drawn, so fonts are used for the preview before the new
            // one is chosen.
            preview->Sheet(0);
            return IDOK;
        }
        if (r.kind == "Print") {
            r.answer = pdf;
            return IDOK;
        }
        return browsers(r);
    });
    b.command(ID_FILE_PRINT_PREVIEW);
    b.command(ID_FILE_PRINT);
    platform::SetModalResponder(browsers);
    EXPECT_EQ(1, sheets);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    b.onFont = [](const platform::ModalRequest& r) {
        auto* dialog = static_cast<CFontDialog*>(r.subject);
        std::strcpy(dialog->m_lf.lfFaceName, "Liberation Serif");
        dialog->m_lf.lfHeight = -16;
        return IDOK;
    };
    b.command(ID_FONT_NORM);
    EXPECT_TRUE(serif == drawn(b)) << "the screen draws the chosen face";
}
