#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/doclist.h"
#include "fixtures.h"
#include "hosted.h"
#include "library/htaccess.h"
#include "library/htformat.h"
#include "library/hthooks.h"
#include "platform/base/cmdtarget.h"
#include "platform/framework/frame.h"
#include "platform/framework/winapp.h"
#include "platform/kernel/profile.h"
#include "platform/testing/input.h"
#include "platform/testing/modal.h"
#include "platform/testing/windows.h"
#include "platform/user/cursor.h"
#include "platform/user/resource.h"
#include "servers.h"
#include "view/image.h"
#include "view/winvevw.h"

namespace {

// What the view asked of the main frame.
std::vector<std::string> progress;
std::vector<int> titleBar;
// Stands for the menu's check mark. It starts at 1, so the first toggle command has to ask for 0.
int menuChecked = 1;
int layouts = 0;
int annotateWindows = 0;

void recordProgress(const char* text) {
    progress.push_back(text);
}
// Answers from the value recordCheck stores, so a second toggle sees the result of the first. Any
// other id reads as unchecked.
int recordIsChecked(UINT id) {
    return id == ID_SHOW_CUR_URL ? menuChecked : 0;
}
void recordCheck(UINT id, int checked) {
    if (id == ID_SHOW_CUR_URL)
        menuChecked = checked;
}
void recordTitleBar(int show) {
    titleBar.push_back(show);
}
void recordLayout() {
    ++layouts;
}

void recordAnnotateWindow() {
    ++annotateWindows;
}

const char xbm[] = "#define dot_width 8\n#define dot_height 2\n"
                   "static char dot_bits[] = {\n 0x0f, 0xf0 };\n";

// The view in a 400 by 300 frame that is the main window, with answered
// message boxes, a private settings folder and recorded upward calls.
class Commands : public ::testing::Test {
  protected:
    void SetUp() override { host("[Document Caching]\nNumber=20\n"); }
    // Kept apart from SetUp so that a derived fixture can pass other settings. The ini file is
    // written before HostView runs, because the view's switches have to start from it.
    void host(const std::string& ini) {
        // The document list and the formats outlive a single test, so both are emptied here and
        // again in TearDown.
        MakeDocListEmpty();
        HTFormatCleanup();
        home.write("wveltra.ini", ini);
        ViewUpcalls up;
        up.setProgressText = recordProgress;
        up.isMenuChecked = recordIsChecked;
        up.checkMenuItem = recordCheck;
        up.showTitleBar = recordTitleBar;
        up.recalcLayout = recordLayout;
        up.showAnnotateWindow = recordAnnotateWindow;
        SetViewUpcalls(up);
        annotateWindows = 0;
        progress.clear();
        titleBar.clear();
        menuChecked = 1;
        layouts = 0;
        // HostView also sets `frame`, which TearDown later destroys.
        view = HostView(frame, &start, CRect(0, 0, 400, 300));
        ASSERT_NE(nullptr, view);
        TestApplication().m_pMainWnd = frame;
    }
    void TearDown() override {
        // Cleared before the frame is destroyed, so the application never points at a window that
        // is gone. The transfer flags below are globals and are reset here because a failed ASSERT
        // can leave a test before its own reset.
        TestApplication().m_pMainWnd = nullptr;
        bTransferingFile = 0;
        bBinTransfer = 0;
        frame->DestroyWindow();
        platform::ProcessPendingMessages();
        MakeDocListEmpty();
        HTFormatCleanup();
        ImageCleanup();
    }
    // Pages and pictures go into the same folder, so a relative SRC such as dot.xbm is found
    // beside the page.
    std::string page(const std::string& name, const std::string& html) {
        home.write(name, html);
        return "file://" + home.path(name);
    }
    void load(const std::string& address) {
        // A failed ASSERT returns from this helper alone; the calling test goes on.
        ASSERT_EQ(1, view->LoadDocument(address.c_str(), 0, 0, 0));
        platform::ProcessPendingMessages();
    }
    void command(UINT id) {
        view->OnCmdMsg(id, CN_COMMAND, nullptr);
        platform::ProcessPendingMessages();
    }
    // The handler writes its answer into `ui` through the third argument. If no handler runs, the
    // object comes back as it was constructed, so a caller that cares also checks
    // m_bEnableChanged.
    CCmdUI update(UINT id) {
        CCmdUI ui(id);
        view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui);
        return ui;
    }
    // Returns the first object whose own text contains `text`, or null. A word split by markup
    // lies in two objects and is not found.
    CHyperTextObj* withText(const char* text) {
        for (CHyperTextObj* o = view->GetDocument()->GetObjList(); o; o = o->Next())
            if (o->GetString() && o->GetString()->Find(text) >= 0)
                return o;
        return nullptr;
    }
    // Gives the images in document order. Placeholders are included, since m_Image is set before
    // there is a bitmap.
    std::vector<CHyperTextObj*> images() {
        std::vector<CHyperTextObj*> found;
        for (CHyperTextObj* o = view->GetDocument()->GetObjList(); o; o = o->Next())
            if (o->m_Image)
                found.push_back(o);
        return found;
    }
    // A point inside `r` (page coordinates) in the view's client coordinates.
    CPoint inside(const CRect& r) {
        // Subtracts the scroll offset and steps 3 pixels in from the corner. A rectangle at left
        // 10, top 500 with the page scrolled down by 400 gives (13, 103).
        CPoint s = view->GetScrollPosition();
        return CPoint(r.left + 3 - s.x, r.top + 3 - s.y);
    }
    void post(UINT message, CPoint point) {
        platform::PostMouse(view, message, point);
        platform::ProcessPendingMessages();
    }
    ScopedHome home;
    AnsweredModals modals;
    CWinveltrDoc start;
    CFrameWnd* frame = nullptr;
    CWinveltrView* view = nullptr;
};

class ImagesOff : public Commands {
  protected:
    // Does not call Commands::SetUp, which would host a view of its own with the other settings.
    void SetUp() override {
        host("[Document Caching]\nNumber=20\n[Main]\nDisplay Inline Images=no\n");
    }
};

} // namespace

TEST_F(Commands, SwitchesFlipAndShowTheirState) {
    // checkedWhen is the value at which the menu item shows a check. It is 0 for m_bFastOpt
    // because that switch is inverted: 0 means images are displayed.
    struct {
        UINT id;
        int* value;
        int checkedWhen;
    } switches[] = {
        {ID_OPTIONS_BINARYTRANSFERMODE, &bBinTransfer, 1},
        {ID_OPTIONS_DISPLAYINLINEIMAGES, &view->m_bFastOpt, 0},
        {ID_SHOW_ANCHOR_URLS, &view->m_bShowAnchorURL, 1},
        {ID_CHANGE_CURSOR, &view->m_bChangeCursor, 1},
    };
    // The ini from host() says nothing about these switches, so the three view members show their
    // defaults; bBinTransfer is a global that TearDown puts back to 0.
    EXPECT_EQ(0, bBinTransfer);
    EXPECT_EQ(0, view->m_bFastOpt);
    EXPECT_EQ(1, view->m_bShowAnchorURL);
    EXPECT_EQ(1, view->m_bChangeCursor);
    for (const auto& s : switches) {
        // Two rounds show both check states and return the switch to its start. m_bShowAnchorURL
        // goes from 1 (checked) to 0, then from 0 (unchecked) to 1.
        for (int round = 0; round < 2; ++round) {
            CCmdUI ui = update(s.id);
            EXPECT_TRUE(ui.m_bEnableChanged && ui.m_bEnabled) << s.id;
            EXPECT_EQ(*s.value == s.checkedWhen ? 1 : 0, ui.m_nCheck) << s.id;
            int before = *s.value;
            command(s.id);
            // `!before` is 0 or 1, so a switch turned on must hold exactly 1, not just a non-zero
            // value.
            EXPECT_EQ(!before, *s.value) << s.id;
        }
    }

    // Without a page: Add Current To Hotlist and Find are disabled; with one,
    // enabled. Show Current URL/Title has only its command.
    EXPECT_FALSE(update(ID_HOTLIST_ADDCURRENTTOHOTLIST).m_bEnabled);
    EXPECT_FALSE(update(ID_EDIT_FIND).m_bEnabled);
    load(page("a.html", "<P>text"));
    EXPECT_TRUE(update(ID_HOTLIST_ADDCURRENTTOHOTLIST).m_bEnabled);
    EXPECT_TRUE(update(ID_EDIT_FIND).m_bEnabled);
    // DoUpdate is used instead of update() because there is no update handler to ask: the item is
    // enabled when a command handler exists for its id.
    CCmdUI cur(ID_SHOW_CUR_URL);
    cur.DoUpdate(view);
    EXPECT_TRUE(cur.m_bEnabled);
    // Annotate has its command (the window is the shell's); editing and
    // deleting an annotation have none.
    CCmdUI annotate(ID_ANNOTATE);
    annotate.DoUpdate(view);
    EXPECT_TRUE(annotate.m_bEnabled);
    for (UINT id : {32801u, 32802u}) {
        CCmdUI none(id);
        none.DoUpdate(view);
        EXPECT_FALSE(none.m_bEnabled) << id;
    }
}

TEST_F(Commands, ShowCurrentUrlTogglesTheTitleBar) {
    command(ID_SHOW_CUR_URL);
    EXPECT_EQ(0, menuChecked);
    EXPECT_EQ(std::vector<int>{0}, titleBar);
    EXPECT_EQ(1, layouts);
    command(ID_SHOW_CUR_URL);
    EXPECT_EQ(1, menuChecked);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((std::vector<int>{0, 1}), titleBar);
    EXPECT_EQ(2, layouts);
}

TEST_F(Commands, AnnotateAsksTheShellForItsWindowEachTime) {
    command(ID_ANNOTATE);
    command(ID_ANNOTATE);
    // A count of 2 shows that the view does not swallow a repeated request.
    EXPECT_EQ(2, annotateWindows);
}

TEST_F(ImagesOff, DisplayInlineImagesFetchesThePlaceholders) {
    // The picture exists before the page loads, so a missing bitmap below comes from the setting
    // and not from a missing file.
    home.write("dot.xbm", xbm);
    load(page("p.html", "<P><IMG SRC=\"dot.xbm\"> after"));
    ASSERT_EQ(1u, images().size());
    // Kept across the command on purpose: the fetch has to fill this same object, not put another
    // in its place.
    CMyImage* image = images()[0]->m_Image;
    EXPECT_EQ(nullptr, image->m_hBitmap);
    EXPECT_EQ(32, image->width) << "placeholder";

    command(ID_OPTIONS_DISPLAYINLINEIMAGES);
    EXPECT_EQ(0, view->m_bFastOpt);
    EXPECT_NE(nullptr, image->m_hBitmap) << "the repaint fetched the image";
    EXPECT_EQ(8, image->width);
    // Text only 16 pixels from the image's left edge cannot come from a layout that still reserves
    // 32 pixels for the placeholder.
    EXPECT_EQ(images()[0]->m_rect.left + 16, withText("after")->m_rect.left)
        << "laid out again with the image's size";

    command(ID_OPTIONS_DISPLAYINLINEIMAGES);
    EXPECT_EQ(1, view->m_bFastOpt);
    CRect dirty;
    EXPECT_FALSE(view->GetUpdateRect(&dirty)) << "switching images off repaints nothing";
}

TEST_F(ImagesOff, RightButtonLoadsExactlyOneImage) {
    home.write("a.xbm", xbm);
    home.write("b.xbm", xbm);
    load(page("p.html", "<P><IMG SRC=\"a.xbm\"> <IMG SRC=\"b.xbm\">"));
    std::vector<CHyperTextObj*> found = images();
    ASSERT_EQ(2u, found.size());

    // During a transfer, nothing.
    bTransferingFile = 1;
    post(WM_RBUTTONDOWN, inside(found[0]->m_rect));
    // Cleared before the next click, which goes to the same point, so the flag is the only
    // difference between the two.
    bTransferingFile = 0;
    EXPECT_EQ(nullptr, found[0]->m_Image->m_hBitmap);

    post(WM_RBUTTONDOWN, inside(found[0]->m_rect));
    EXPECT_NE(nullptr, found[0]->m_Image->m_hBitmap);
    EXPECT_EQ(8, found[0]->m_Image->width);
    EXPECT_EQ(nullptr, found[1]->m_Image->m_hBitmap) << "only the clicked image";
    EXPECT_EQ(1, view->m_bFastOpt);
    // This lower bound would also hold with the first image still 32 pixels wide; the upper bound
    // below limits how far right the second may stand.
    EXPECT_GT(found[1]->m_rect.left, found[0]->m_rect.left + 8) << "laid out again";
    EXPECT_LT(found[1]->m_rect.left, 40 + 8 + 10);

    // With images shown, a placeholder's click does nothing.
    view->m_bFastOpt = 0;
    post(WM_RBUTTONDOWN, inside(found[1]->m_rect));
    EXPECT_EQ(nullptr, found[1]->m_Image->m_hBitmap);
}

TEST_F(ImagesOff, ASwitchChangedDuringTheRightButtonsFetchStays) {
    ScriptedServer server;
    // Headers and picture are separate pieces of the reply, which gives the fetch a wait in which
    // other messages can be handled.
    server.reply("/slow.xbm",
                 {{"HTTP/1.0 200 OK\r\nContent-Type: image/x-xbitmap\r\n\r\n", xbm}, 400});
    ASSERT_TRUE(server.start());
    load(page("p.html", "<P><IMG SRC=\"" + server.url("/slow.xbm") + "\">"));
    ASSERT_EQ(1u, images().size());
    CHyperTextObj* obj = images()[0];
    // Posted without the post() helper, which would process messages at once and finish the fetch
    // before the command is in the queue.
    platform::PostMouse(view, WM_RBUTTONDOWN, inside(obj->m_rect));
    // Arrives while the fetch waits for the rest of the reply.
    view->PostMessage(WM_COMMAND, ID_OPTIONS_DISPLAYINLINEIMAGES);
    platform::ProcessPendingMessages();
    EXPECT_NE(nullptr, obj->m_Image->m_hBitmap);
    // The switch is 1 at the click and the command makes it 0. A fetch that put back the value it
    // found at its start would leave 1 here.
    EXPECT_EQ(0, view->m_bFastOpt) << "the user's switch is kept";
}

TEST_F(Commands, AddCurrentToHotlist) {
    command(ID_HOTLIST_ADDCURRENTTOHOTLIST);
    ASSERT_EQ(1u, modals.asked().size());
    EXPECT_EQ("No current document!", modals.asked()[0].text);
    EXPECT_EQ("Add Current to Hotlist", modals.asked()[0].caption);
    EXPECT_EQ(MB_ICONEXCLAMATION | MB_OK, modals.asked()[0].style);

    std::string address = page("a.html", "<P>text");
    load(address);
    // `key` is where the last add must land. An empty list gives URL0; a key with an empty value
    // counts as free, so URL2 is filled between h1 and h3; with only URL0 taken, two adds fill
    // URL1 and then URL2.
    struct {
        const char* hotlist;
        int adds;
        const char* key;
    } cases[] = {
        {"", 1, "URL0"},
        {"URL0=h0\nURL1=h1\nURL2=\nURL3=h3\nURL4=h4\n", 1, "URL2"},
        {"URL0=h0\n", 2, "URL2"},
    };
    char value[256];
    for (const auto& c : cases) {
        home.write("wveltra.ini", std::string("[HotList]\n") + c.hotlist);
        for (int i = 0; i < c.adds; ++i)
            command(ID_HOTLIST_ADDCURRENTTOHOTLIST);
        GetPrivateProfileString("HotList", c.key, "", value, sizeof value, "wveltra.ini");
        EXPECT_EQ(address, value) << c.hotlist;
        if (c.adds == 2) {
            GetPrivateProfileString("HotList", "URL1", "", value, sizeof value, "wveltra.ini");
            EXPECT_EQ(address, value) << "the same address twice: two keys";
        }
        // URL3 holds h3 in the second case and nothing in the others, so no add may run past the
        // first free key.
        GetPrivateProfileString("HotList", "URL3", "", value, sizeof value, "wveltra.ini");
        EXPECT_NE(address, value) << c.hotlist;
    }
    // The record is not cleared in the loop, so a count still at 1 means that none of the adds
    // showed a message box.
    EXPECT_EQ(1u, modals.asked().size());

    // An address that cannot stand on one line is refused.
    for (const char* bad : {"http://h/a\nb", "http://h/a\rb"}) {
        home.write("wveltra.ini", "[HotList]\n");
        *view->GetDocument()->getURL() = bad;
        platform::ClearRecordedModals();
        command(ID_HOTLIST_ADDCURRENTTOHOTLIST);
        ASSERT_EQ(1u, modals.asked().size());
        EXPECT_EQ("This address cannot be added to the hotlist.", modals.asked()[0].text);
        EXPECT_EQ("Add Current to Hotlist", modals.asked()[0].caption);
        // The refusal must come before any write. In an ini file a line break would end the value,
        // and the rest would be read as a line of its own.
        EXPECT_EQ("[HotList]\n", home.read("wveltra.ini"));
    }
}

TEST_F(Commands, FindString) {
    view->SetDocument(nullptr);
    view->FindString("x");
    ASSERT_EQ(1u, modals.asked().size());
    EXPECT_EQ("Failed to access document!", modals.asked()[0].text);
    EXPECT_EQ("Find operation", modals.asked()[0].caption);
    EXPECT_EQ(MB_ICONEXCLAMATION | MB_OK, modals.asked()[0].style);

    // The bold tag splits "beta" into "be" and "ta". The forty fillers then push the needles below
    // the 300-pixel window, so that a hit has to scroll.
    std::string html = "<P>first words be<B>ta</B> here";
    for (int i = 0; i < 40; ++i)
        html += "<P>filler " + std::to_string(i);
    html += "<P>needle far down<P>last needle";
    load(page("f.html", html));
    CHyperTextObj* far = withText("needle far");
    CHyperTextObj* last = withText("last needle");
    // Nothing may follow the last needle, because the third step depends on there being no object
    // left to search.
    ASSERT_TRUE(far && last && !last->Next());
    ASSERT_GT(far->m_rect.top, 300);

    struct Step {
        const char* text;
        CHyperTextObj* hit; // null: the message
        const char* message;
        UINT style;
    };
    ASSERT_EQ(nullptr, withText("beta")) << "the word is split across two runs";
    CHyperTextObj* firstText = view->GetDocument()->GetObjList();
    while (firstText && !firstText->GetString())
        firstText = firstText->Next();
    // The steps form a chain, as a search goes on after m_chtoCurrSearch. Two hits reach the last
    // object, so the third finds nothing left and resets the position to null. "beta" then
    // searches from the top and fails, the empty string matches the first object with text, and
    // "needle" finds the far one again. "Needle" fails because case counts.
    const Step steps[] = {
        {"needle", far, nullptr, 0},
        {"needle", last, nullptr, 0},
        {"needle", nullptr, "Failed to find any data in document!", MB_ICONEXCLAMATION | MB_OK},
        {"beta", nullptr, "Failed to find string!", MB_OK},
        {"", firstText, nullptr, 0},
        {"needle", far, nullptr, 0},
        {"Needle", nullptr, "Failed to find string!", MB_OK},
    };
    for (const Step& s : steps) {
        platform::ClearRecordedModals();
        CPoint before = view->GetScrollPosition();
        view->FindString(s.text);
        platform::ProcessPendingMessages();
        EXPECT_EQ(s.hit, view->m_chtoCurrSearch) << s.text;
        if (s.hit) {
            EXPECT_TRUE(modals.asked().empty()) << s.text;
            LONG total = view->GetTotalSize().cy;
            // The hit's top is limited to the page height and then to the last scroll position.
            // With a page of 1000, a window of 300 and a hit at 900, the view stops at 700.
            LONG want = s.hit->m_rect.top < total ? s.hit->m_rect.top : total;
            CRect client;
            view->GetClientRect(&client);
            LONG most = total - client.Height() > 0 ? total - client.Height() : 0;
            EXPECT_EQ(want < most ? want : most, view->GetScrollPosition().y) << s.text;
        } else {
            ASSERT_EQ(1u, modals.asked().size()) << s.text;
            EXPECT_EQ(s.message, modals.asked()[0].text);
            EXPECT_EQ("Find operation", modals.asked()[0].caption);
            EXPECT_EQ(s.style, modals.asked()[0].style);
            EXPECT_EQ(before, view->GetScrollPosition()) << "a failed find does not scroll";
        }
    }
}

TEST_F(Commands, MouseMovesShowLinksAndTheTransferText) {
    load(page("a.html", "<P>plain text<P><A HREF=\"b.html\">the link</A>"));
    CHyperTextObj* link = withText("the link");
    CHyperTextObj* plain = withText("plain text");
    ASSERT_TRUE(link && plain);
    CPoint over = inside(link->m_rect);
    CPoint off = inside(plain->m_rect);

    post(WM_MOUSEMOVE, over);
    ASSERT_EQ(1u, progress.size());
    EXPECT_EQ(link->getAnchor()->c_str(), progress[0]);
    EXPECT_NE(std::string::npos, progress[0].find("b.html"));
    post(WM_MOUSEMOVE, off);
    ASSERT_EQ(2u, progress.size());
    EXPECT_EQ("", progress[1]);

    // Show Anchor URLs off: the line keeps its text until the mouse leaves.
    command(ID_SHOW_ANCHOR_URLS);
    // Entering the link adds no text while the switch is off, but leaving it still clears the
    // line, so the count goes from 2 to 3.
    post(WM_MOUSEMOVE, over);
    EXPECT_EQ(2u, progress.size());
    post(WM_MOUSEMOVE, off);
    ASSERT_EQ(3u, progress.size());
    EXPECT_EQ("", progress[2]);
    // Switched on again, so the silence over the link further down is due to the transfer and not
    // to this switch.
    command(ID_SHOW_ANCHOR_URLS);

    // During a transfer: the transfer text, when there is one; no hot spots.
    bTransferingFile = 1;
    std::strcpy(szTransferText, "Reading 100 bytes");
    post(WM_MOUSEMOVE, off);
    ASSERT_EQ(4u, progress.size());
    EXPECT_EQ("Reading 100 bytes", progress[3]);
    *szTransferText = '\0';
    post(WM_MOUSEMOVE, over);
    EXPECT_EQ(4u, progress.size());
    bTransferingFile = 0;

    // Without a main frame, nothing.
    TestApplication().m_pMainWnd = nullptr;
    // The recording functions are still installed and the transfer is over, so only the missing
    // main window can keep these moves silent.
    post(WM_MOUSEMOVE, over);
    post(WM_MOUSEMOVE, off);
    EXPECT_EQ(4u, progress.size());
}

TEST_F(Commands, TheLinkCursor) {
    platform::AddCursor(IDC_LINK, BitmapResource{2, 2, {0xFF000000u, 0, 0, 0xFF000000u}}, 0, 0);
    HCURSOR hand = LoadCursor(nullptr, MAKEINTRESOURCE(IDC_LINK));
    ASSERT_NE(nullptr, hand);
    load(page("a.html", "<P>plain text<P><A HREF=\"b.html\">the link</A>"));
    CPoint over = inside(withText("the link")->m_rect);
    CPoint off = inside(withText("plain text")->m_rect);

    post(WM_MOUSEMOVE, over);
    EXPECT_EQ(hand, GetCursor());
    post(WM_MOUSEMOVE, off);
    EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), GetCursor());

    // Change Cursor Over Anchors off: the view sets no cursor of its own.
    command(ID_CHANGE_CURSOR);
    // The count of changes is compared because GetCursor cannot tell whether the same cursor was
    // set again. OnMouseMove is called directly so that only the handler's own work lies between
    // the two readings.
    unsigned before = platform::CursorChanges();
    view->OnMouseMove(0, over);
    EXPECT_EQ(before, platform::CursorChanges());
}

TEST_F(Commands, ScrollingKeys) {
    std::string html;
    for (int i = 0; i < 80; ++i)
        html += "<P>line " + std::to_string(i);
    // A word of 120 letters has no place to break, which makes the page wider than the window and
    // gives Left and Right something they could scroll.
    html += "<P>" + std::string(120, 'w');
    load(page("long.html", html));
    int mapMode;
    CSize total, pageSize, line;
    view->GetDeviceScrollSizes(mapMode, total, pageSize, line);
    CRect client;
    view->GetClientRect(&client);
    LONG bottom = total.cy - client.Height();
    // Leaves room for a page and a line down without reaching the end, so the positions expected
    // below are not cut short.
    ASSERT_GT(bottom, 2 * pageSize.cy);
    // The keys run in sequence, each from the position the one before left. Down adds a line to
    // the first page, Up takes it off again and Prior returns to 0; Left and Right must leave the
    // bottom position alone.
    struct {
        UINT key;
        LONG y;
    } keys[] = {
        {VK_NEXT, pageSize.cy}, {VK_DOWN, pageSize.cy + line.cy},
        {VK_UP, pageSize.cy},   {VK_PRIOR, 0},
        {VK_END, bottom},       {VK_LEFT, bottom},
        {VK_RIGHT, bottom},     {VK_HOME, 0},
    };
    for (const auto& k : keys) {
        platform::PostKey(view, k.key);
        platform::ProcessPendingMessages();
        EXPECT_EQ(k.y, view->GetScrollPosition().y) << k.key;
        EXPECT_EQ(0, view->GetScrollPosition().x) << k.key;
    }
    // Away from every end, Left and Right still do nothing.
    ASSERT_GT(total.cx, client.Width() + 40) << "the long word can be scrolled to";
    // With more than 40 pixels of sideways range, x = 20 has room on both sides, so a key that did
    // scroll would show.
    CPoint middle(20, pageSize.cy);
    view->ScrollToPosition(middle);
    for (UINT key : {VK_LEFT, VK_RIGHT}) {
        platform::PostKey(view, key);
        platform::ProcessPendingMessages();
        EXPECT_EQ(middle, view->GetScrollPosition()) << key;
    }
}

TEST(HookTables, TheDocumentAndViewTablesHaveADefaultInEveryMember) {
    EXPECT_TRUE(HTHooksComplete(GetDocUpcalls()));
    EXPECT_TRUE(HTHooksComplete(viewUpcalls()));
}
