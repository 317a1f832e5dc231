/*
 * Drives the window framework end to end: creating and painting windows, scrolling, input, command
 * routing, destruction, cursors, file dialogs, profile settings and document templates. The Hosted
 * fixture builds a frame that contains a recording view; tests post input to it, pump the message
 * queue, then read what the view recorded or which pixels changed. Command handlers append their
 * names to one shared list, which shows who answered and how often. Dialogs are answered by a
 * responder callback installed in advance, so no test waits for a user. The application object,
 * the cursor and the responder outlive a single test, so tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/commdlg/filedlg.h"
#include "platform/framework/winapp.h"
#include "platform/kernel/profile.h"
#include "platform/testing/input.h"
#include "platform/testing/modal.h"
#include "platform/testing/windows.h"

namespace {

// Each command number tests one route. ID_SHARED has handlers in both the view and the
// application, ID_CHECKED has only an update handler, and ID_UNHANDLED is registered nowhere.
// Registering that last one would break the checks for unanswered commands.
constexpr UINT ID_VIEWCMD = 32801;
constexpr UINT ID_DOCCMD = 32802;
constexpr UINT ID_FRAMECMD = 32803;
constexpr UINT ID_APPCMD = 32804;
constexpr UINT ID_SHARED = 32805;
constexpr UINT ID_UNHANDLED = 32806;
constexpr UINT ID_CHECKED = 32807;

// Log of the handlers that ran, in order. It is shared by all the test classes and carries over
// between tests, so it must be cleared before a check that counts entries.
std::vector<std::string> ran;

class TestApp : public CWinApp {
  public:
    TestApp() : CWinApp("wveltra") {
        AddCommand(ID_APPCMD, [] { ran.push_back("app"); });
        AddCommand(ID_SHARED, [] { ran.push_back("app shared"); });
    }
};

// Makes the application on first use and keeps it for the rest of the process. It is not deleted,
// so its destructor does not run during static teardown, and changes a test makes to it are seen
// by later tests.
TestApp& app() {
    static TestApp* a = new TestApp;
    return *a;
}

class TestDoc : public CDocument {
  public:
    TestDoc() {
        AddCommand(ID_DOCCMD, [] { ran.push_back("doc"); });
    }
};

// Draws a red square at page (10, 10) and a blue one at page (10, 500) on the
// class's light grey background, and records what reaches it.
class TestView : public CScrollView {
  public:
    TestView() {
        AddCommand(ID_VIEWCMD, [] { ran.push_back("view"); });
        AddCommand(ID_SHARED, [] { ran.push_back("view shared"); });
        // Registers an update handler without a command handler. The ID therefore reports as
        // disabled and checked because of what this lambda sets, not because of the default for
        // commands nobody handles.
        AddUpdate(ID_CHECKED, [](CCmdUI* ui) {
            ui->Enable(FALSE);
            ui->SetCheck(1);
        });
    }
    // Replaces the style outright, leaving the view without a border, so its client area can fill
    // the frame's 400 by 300 pixels. The class brush is the grey 0xC0C0C0 the pixel tests expect,
    // and the class arrow is the cursor the mouse tests expect to return.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override {
        cs.style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL;
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
        return TRUE;
    }
    void OnDraw(CDC* pDC) override {
        ++draws;
        // Kept so that tests can compare the drawing origin with the scroll position: scrolled
        // down to 490, the origin is (0, -490).
        origin = pDC->GetViewportOrg();
        CBrush red(RGB(255, 0, 0)), blue(RGB(0, 0, 255));
        // Right and bottom edges are exclusive, so the red square covers pixels 10 to 19 both ways
        // and the blue one covers rows 500 to 509. The second lies below a 300 pixel client area
        // until the view scrolls.
        CRect a(10, 10, 20, 20), b(10, 500, 20, 510);
        pDC->FillRect(&a, &red);
        pDC->FillRect(&b, &blue);
    }
    void OnLButtonDown(UINT nFlags, CPoint point) override {
        // Recorded before the callback runs, so the click is already stored if the callback asks
        // for the window's destruction.
        clicks.push_back({nFlags, point});
        if (onClick)
            onClick();
    }
    void OnMouseMove(UINT, CPoint) override {
        if (moveCursor)
            SetCursor(moveCursor);
    }
    void OnDropFiles(HDROP h) override {
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        dropCount = DragQueryFile(h, 0xFFFFFFFF, nullptr, 0);
        // With no buffer the call returns the name's length without its terminator. The buffer
        // therefore gets len + 1 bytes, and the later resize drops the terminator again so that
        // the string compares equal to the plain path.
        UINT len = DragQueryFile(h, 0, nullptr, 0);
        std::string name(len + 1, '\0');
        DragQueryFile(h, 0, name.data(), len + 1);
        name.resize(len);
        firstDrop = name;
        DragFinish(h);
        afterFinish = DragQueryFile(h, 0xFFFFFFFF, nullptr, 0);
    }
    int draws = 0;
    CPoint origin;
    std::vector<std::pair<UINT, CPoint>> clicks;
    std::function<void()> onClick;
    HCURSOR moveCursor = nullptr;
    // afterFinish starts at 99 so that the 0 a test expects must have come from the query and
    // cannot be the initial value.
    UINT dropCount = 0, afterFinish = 99;
    std::string firstDrop;
};

class TestFrame : public CFrameWnd {
  public:
    explicit TestFrame(bool* gone) : gone_(gone) {
        AddCommand(ID_FRAMECMD, [] { ran.push_back("frame"); });
    }
    // Reports deletion through a flag owned by the creator, since the frame itself cannot be asked
    // once it is gone. The flag must outlive the frame.
    ~TestFrame() override { *gone_ = true; }

  private:
    bool* gone_;
};

// A frame hosting a scroll view, 400 by 300 pixels of client area.
class Hosted : public ::testing::Test {
  protected:
    void SetUp() override {
        app();
        ran.clear();
        frame = new TestFrame(&frameGone);
        CCreateContext context;
        // The frame creates the view through this factory, which also keeps the pointer for the
        // tests. The non-null check after Create proves that the factory ran.
        context.m_pNewViewClass = [this] { return view = new TestView; };
        context.m_pCurrentDoc = &doc;
        ASSERT_TRUE(frame->Create(nullptr, "Test", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300),
                                  nullptr, nullptr, 0, &context));
        ASSERT_NE(nullptr, view);
        frame->InitialUpdateFrame(&doc, TRUE);
        // Delivers the messages queued by creation, the first paint among them, so tests start
        // with a drawn view and an empty queue.
        platform::ProcessPendingMessages();
    }
    void TearDown() override {
        // A test may already have destroyed the frame, which leaves this pointer dangling; the
        // flag decides whether it may still be used.
        if (!frameGone)
            frame->DestroyWindow();
        platform::ProcessPendingMessages();
        // The current cursor belongs to the process, not the window, so a cursor left by one test
        // would otherwise reach the next.
        SetCursor(nullptr);
    }
    // Masks off the alpha byte of Qt's 0xAARRGGBB value, so results compare directly with 0xRRGGBB
    // constants.
    QRgb pixel(int x, int y) const { return platform::BackingImage(view).pixel(x, y) & 0xFFFFFF; }

    TestDoc doc;
    TestFrame* frame = nullptr;
    TestView* view = nullptr;
    bool frameGone = false;
};

} // namespace

TEST_F(Hosted, ThePaintMessageDrawsIntoTheBackingImage) {
    EXPECT_EQ(view, frame->GetActiveView());
    EXPECT_EQ(&doc, view->GetDocument());
    CRect client;
    view->GetClientRect(&client);
    EXPECT_EQ(CRect(0, 0, 400, 300), client);
    EXPECT_EQ(QSize(400, 300), platform::BackingImage(view).size());
    ASSERT_GE(view->draws, 1);
    EXPECT_EQ(0xFF0000u, pixel(15, 15));
    EXPECT_EQ(0xC0C0C0u, pixel(100, 100)); // erased with the class brush

    // Invalidating only posts the paint; UpdateWindow delivers it at once.
    int before = view->draws;
    view->Invalidate(FALSE);
    EXPECT_EQ(before, view->draws);
    CRect pending;
    EXPECT_TRUE(view->GetUpdateRect(&pending));
    view->UpdateWindow();
    EXPECT_EQ(before + 1, view->draws);
    EXPECT_FALSE(view->GetUpdateRect(&pending));
    view->UpdateWindow(); // nothing pending: no paint
    EXPECT_EQ(before + 1, view->draws);

    // A paint of part of the window is clipped to that part.
    CRect part(0, 0, 12, 12);
    view->InvalidateRect(&part, TRUE);
    view->UpdateWindow();
    // The part covers 0 to 11, so (11, 11) is its last pixel: erased to grey, then drawn red
    // again. If the erase reached further than the drawing, (15, 15) would turn grey.
    EXPECT_EQ(0xFF0000u, pixel(11, 11));
    EXPECT_EQ(0xFF0000u, pixel(15, 15)); // outside the part: left as it was

    // Showing and hiding tell what was before.
    EXPECT_TRUE(view->ShowWindow(SW_HIDE));
    EXPECT_FALSE(view->ShowWindow(SW_SHOW));
    EXPECT_TRUE(view->ShowWindow(SW_SHOW));
}

TEST_F(Hosted, ScrollSizesAndPositionMoveTheOriginOfDrawing) {
    view->SetScrollSizes(MM_TEXT, CSize(0, 2000), CSize(400, 300));
    platform::ProcessPendingMessages();
    CRect client;
    view->GetClientRect(&client);
    EXPECT_LT(client.Width(), 400);  // the vertical bar took its place
    EXPECT_EQ(300, client.Height()); // no horizontal bar for a width of 0
    EXPECT_EQ(CSize(0, 2000), view->GetTotalSize());

    view->ScrollToPosition(CPoint(0, 490));
    EXPECT_EQ(CPoint(0, 490), view->GetScrollPosition());
    EXPECT_EQ(490, view->GetScrollPos(SB_VERT));
    view->UpdateWindow();
    EXPECT_EQ(CPoint(0, -490), view->origin);
    EXPECT_EQ(0x0000FFu, pixel(15, 15)); // page y 500 shows at y 10
    // Row 40 shows page row 530, past the blue square's last row 509, so the background is seen.
    EXPECT_EQ(0xC0C0C0u, pixel(15, 40));

    // The position stays within the range.
    view->ScrollToPosition(CPoint(50, 100000));
    // The largest position is the page height less the client height, 2000 - 300 = 1700. The
    // requested x of 50 becomes 0 because the page has no width to scroll.
    EXPECT_EQ(CPoint(0, 2000 - 300), view->GetScrollPosition());
    view->ScrollToPosition(CPoint(0, -5));
    EXPECT_EQ(CPoint(0, 0), view->GetScrollPosition());

    // A wider page brings the horizontal bar, which takes client height.
    view->SetScrollSizes(MM_TEXT, CSize(1000, 2000), CSize(400, 300));
    view->GetClientRect(&client);
    EXPECT_LT(client.Height(), 300);
    view->ScrollToPosition(CPoint(30, 0));
    view->UpdateWindow();
    EXPECT_EQ(CPoint(-30, 0), view->origin);
}

TEST_F(Hosted, KeysWheelAndBarsScroll) {
    view->SetScrollSizes(MM_TEXT, CSize(0, 3000), CSize(400, 300)); // line: 30
    struct {
        UINT key;
        LONG y;
    } keys[] = {{VK_NEXT, 300}, {VK_DOWN, 330}, {VK_UP, 300}, {VK_PRIOR, 0},
                {VK_END, 2700}, {VK_HOME, 0},   {VK_RIGHT, 0}};
    // Each key starts from the position the previous one left, so the order of the table matters:
    // 0 + 300 = 300, + 30 = 330, - 30 = 300, - 300 = 0, then the end at 3000 - 300 = 2700, and
    // back to 0. VK_RIGHT changes nothing vertically.
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        platform::PostKey(view, k.key);
        platform::ProcessPendingMessages();
        EXPECT_EQ(k.y, view->GetScrollPosition().y);
    }
    platform::PostWheel(view, -WHEEL_DELTA);
    platform::ProcessPendingMessages();
    EXPECT_EQ(90, view->GetScrollPosition().y); // three lines
    platform::PostWheel(view, WHEEL_DELTA);
    platform::ProcessPendingMessages();
    EXPECT_EQ(0, view->GetScrollPosition().y);
    // The low word of the parameter holds the scroll code and the high word the thumb position,
    // hence the shift by 16.
    view->SendMessage(WM_VSCROLL, SB_THUMBTRACK | (1234u << 16));
    EXPECT_EQ(1234, view->GetScrollPosition().y);
}

TEST_F(Hosted, ClicksReachTheHandlerWithTheirKeyFlags) {
    platform::PostClick(view, CPoint(30, 40), MK_SHIFT);
    platform::PostClick(view, CPoint(5, 6));
    platform::ProcessPendingMessages();
    ASSERT_EQ(2u, view->clicks.size());
    EXPECT_EQ(CPoint(30, 40), view->clicks[0].second);
    EXPECT_TRUE(view->clicks[0].first & MK_SHIFT);
    // The test passed only MK_SHIFT; the posted click adds the button flag itself.
    EXPECT_TRUE(view->clicks[0].first & MK_LBUTTON);
    EXPECT_FALSE(view->clicks[1].first & MK_SHIFT);
}

TEST_F(Hosted, CommandsRouteFromTheViewToTheApplication) {
    struct {
        UINT id;
        const char* handler;
    } routes[] = {{ID_VIEWCMD, "view"},
                  {ID_DOCCMD, "doc"},
                  {ID_FRAMECMD, "frame"},
                  {ID_APPCMD, "app"},
                  {ID_SHARED, "view shared"}};
    // Commands are sent to the frame, yet the view gets the first chance. For ID_SHARED the exact
    // count of one shows that routing stops at the first handler and does not go on to the
    // application's.
    for (const auto& r : routes) {
        ran.clear();
        frame->SendMessage(WM_COMMAND, r.id);
        ASSERT_EQ(1u, ran.size());
        EXPECT_EQ(r.handler, ran[0]);
    }
    ran.clear();
    EXPECT_FALSE(frame->OnCmdMsg(ID_UNHANDLED, CN_COMMAND, nullptr));
    EXPECT_TRUE(ran.empty());

    // A handler without an update handler enables; neither disables; an
    // update handler decides for itself.
    struct {
        UINT id;
        BOOL enabled;
        int check;
    } states[] = {{ID_DOCCMD, TRUE, 0},
                  {ID_APPCMD, TRUE, 0},
                  {ID_UNHANDLED, FALSE, 0},
                  {ID_CHECKED, FALSE, 1}};
    for (const auto& s : states) {
        SCOPED_TRACE(s.id);
        CCmdUI ui(s.id);
        // Starts from the opposite of the expected state, so the check passes only if DoUpdate
        // really sets the value.
        ui.m_bEnabled = !s.enabled;
        ui.DoUpdate(frame);
        EXPECT_EQ(s.enabled, ui.m_bEnabled);
        EXPECT_EQ(s.check, ui.m_nCheck);
    }
    EXPECT_TRUE(ran.empty()); // asking ran nothing
}

TEST_F(Hosted, DestructionWaitsForTheRunningHandler) {
    bool aliveInHandler = false;
    view->onClick = [&] {
        // Called while the click handler is running, this only schedules the destruction. The
        // frame and its view stay usable until the handler returns, and the same pump then deletes
        // them.
        platform::DestroyWhenIdle(frame);
        aliveInHandler = frame->m_hWnd != nullptr && !frameGone;
    };
    platform::PostClick(view, CPoint(1, 1));
    platform::ProcessPendingMessages();
    EXPECT_TRUE(aliveInHandler);
    EXPECT_TRUE(frameGone);

    // Outside any handler it is at once.
    bool secondGone = false;
    auto* other = new TestFrame(&secondGone);
    ASSERT_TRUE(other->Create(nullptr, "Other"));
    // With no handler running the frame is deleted before the call returns, so other must not be
    // used afterwards.
    platform::DestroyWhenIdle(other);
    EXPECT_TRUE(secondGone);
}

TEST_F(Hosted, TheClassCursorComesBackUnlessTheHandlerOrTheHourglassSays) {
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    HCURSOR cross = LoadCursor(nullptr, IDC_CROSS);
    HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
    // Starts with a cursor that is neither the class's nor null, so seeing the arrow afterwards
    // proves that the mouse move restored it.
    SetCursor(cross);
    platform::PostMouse(view, WM_MOUSEMOVE, CPoint(3, 3));
    platform::ProcessPendingMessages();
    EXPECT_EQ(arrow, GetCursor());

    view->moveCursor = cross;
    platform::PostMouse(view, WM_MOUSEMOVE, CPoint(4, 4));
    platform::PostMouse(view, WM_MOUSEMOVE, CPoint(5, 5));
    platform::ProcessPendingMessages();
    EXPECT_EQ(cross, GetCursor());

    // While the hourglass is current, mouse moves leave it in place. It wins even over the view's
    // own handler, which still tries to set the cross here, and next over the class cursor once
    // that handler sets nothing.
    SetCursor(wait);
    platform::PostMouse(view, WM_MOUSEMOVE, CPoint(6, 6));
    platform::ProcessPendingMessages();
    EXPECT_EQ(wait, GetCursor());
    view->moveCursor = nullptr;
    platform::PostMouse(view, WM_MOUSEMOVE, CPoint(7, 7));
    platform::ProcessPendingMessages();
    EXPECT_EQ(wait, GetCursor());
}

TEST_F(Hosted, DroppedFilesGiveCountAndWholeFirstName) {
    // The name is 5 + 300 + 8 = 313 characters, beyond the classic 260 of MAX_PATH, so a fixed
    // buffer of that size would cut it. The space, #, ? and % would change if the path were
    // treated as a URL.
    std::string longName = "/tmp/" + std::string(300, 'n') + " #?%.htm";
    platform::PostDropFiles(view, {longName, "/tmp/b.htm", "/tmp/c.htm"});
    platform::ProcessPendingMessages();
    EXPECT_EQ(3u, view->dropCount);
    EXPECT_EQ(longName, view->firstDrop);
    EXPECT_EQ(0u, view->afterFinish); // released
}

TEST(FileDialogs, TheResponderChoosesThePath) {
    platform::ClearRecordedModals();
    std::string answer = "/tmp/saved/page";
    // Captures answer by reference, so changing the variable later changes the reply to the next
    // dialog. The return value becomes the result of DoModal, and the chosen path travels back in
    // r.answer.
    platform::SetModalResponder([&](const platform::ModalRequest& r) {
        r.answer = answer;
        return answer.empty() ? IDCANCEL : IDOK;
    });
    CFileDialog save(FALSE, nullptr, "index.htm", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                     "All Files (*.*)|*.*||");
    EXPECT_EQ(IDOK, save.DoModal());
    EXPECT_EQ(CString("/tmp/saved/page"), save.GetPathName());
    EXPECT_EQ(CString("page"), save.GetFileName());
    // Each dialog shown adds one record: the save dialog is entry 0 and the open dialog further
    // down is entry 1.
    ASSERT_EQ(1u, platform::RecordedModals().size());
    const platform::ModalRequest& r = platform::RecordedModals()[0];
    EXPECT_EQ("FileSave", r.kind);
    EXPECT_EQ("index.htm", r.text);
    EXPECT_EQ("All Files (*.*)|*.*||", r.detail);
    EXPECT_EQ(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, r.style);

    // A default extension goes on a name without one.
    CFileDialog withExt(TRUE, "htm", nullptr, OFN_HIDEREADONLY, "All Files (*.*)|*.*||");
    EXPECT_EQ(IDOK, withExt.DoModal());
    EXPECT_EQ(CString("/tmp/saved/page.htm"), withExt.GetPathName());
    EXPECT_EQ("FileOpen", platform::RecordedModals()[1].kind);

    answer.clear();
    CFileDialog cancelled(FALSE);
    EXPECT_EQ(IDCANCEL, cancelled.DoModal());
    EXPECT_TRUE(cancelled.GetPathName().IsEmpty());
    // The responder refers to a local variable, so it has to be removed before this function
    // returns.
    platform::SetModalResponder(nullptr);
    platform::ClearRecordedModals();
}

// Choosing a file that exists asks before replacing it; No shows the dialog
// again. Without the flag, and for a new name, nothing is asked.
TEST(FileDialogs, ASaveOntoAnExistingFileAsksFirst) {
    ScopedHome home;
    home.write("there.txt", "old");
    struct {
        DWORD flags;
        // The last entry is the one the final round uses, which is why the checks below compare
        // against answers.back().
        std::vector<std::string> answers; // the paths chosen, round by round
        int yes;                          // the answer to the question
        int result;
        int questions;
    } cases[] = {
        {OFN_OVERWRITEPROMPT, {"there.txt"}, IDYES, IDOK, 1},
        {OFN_OVERWRITEPROMPT, {"there.txt", "new.txt"}, IDNO, IDOK, 1},
        {OFN_OVERWRITEPROMPT, {"there.txt", ""}, IDNO, IDCANCEL, 1},
        {OFN_OVERWRITEPROMPT, {"new.txt"}, IDNO, IDOK, 0},
        {0, {"there.txt"}, IDNO, IDOK, 0},
    };
    // In the second row there.txt is chosen, the question is answered No, the dialog opens again,
    // and new.txt is accepted without another question: two rounds, one question, IDOK.
    for (const auto& c : cases) {
        platform::ClearRecordedModals();
        std::size_t round = 0;
        int questions = 0;
        std::string question;
        platform::SetModalResponder([&](const platform::ModalRequest& r) {
            // One responder serves both the file dialog and the question it raises. Only file
            // dialogs advance round, so a question does not use up a path.
            if (r.kind == "MessageBox") {
                ++questions;
                question = r.caption + "|" + r.text;
                return c.yes;
            }
            std::string a = round < c.answers.size() ? c.answers[round++] : "";
            r.answer = a.empty() ? "" : home.path(a);
            return a.empty() ? IDCANCEL : IDOK;
        });
        CFileDialog save(FALSE, nullptr, "x.txt", OFN_HIDEREADONLY | c.flags, "All Files|*.*||");
        EXPECT_EQ(c.result, save.DoModal()) << c.answers.back();
        EXPECT_EQ(c.questions, questions) << c.answers.back();
        if (c.result == IDOK) {
            EXPECT_EQ(home.path(c.answers.back()), save.GetPathName().c_str());
        }
        if (questions) {
            EXPECT_EQ("Save As|" + home.path("there.txt") +
                          " already exists.\nDo you want to replace it?",
                      question);
        }
    }
    platform::SetModalResponder(nullptr);
    platform::ClearRecordedModals();
}

TEST(Application, ProfileCallsForwardToTheApplicationProfile) {
    ScopedHome home;
    CWinApp& a = app();
    // Nothing has been written under this key yet, so the default of 7 comes back.
    EXPECT_EQ(7u, a.GetProfileInt("Main", "Count", 7));
    EXPECT_TRUE(a.WriteProfileInt("Main", "Count", 42));
    EXPECT_TRUE(a.WriteProfileString("Main", "Home", "http://x/"));
    // Reads through the free function with a different default, so 42 proves that both interfaces
    // use the same store.
    EXPECT_EQ(42u, GetAppProfileInt("Main", "Count", 0));
    EXPECT_EQ(CString("http://x/"), a.GetProfileString("Main", "Home"));
    EXPECT_EQ(CString("none"), a.GetProfileString("Main", "Missing", "none"));
}

TEST(Application, TheTemplateMakesDocumentFrameAndView) {
    CWinApp& a = app();
    TestView* made = nullptr;
    bool gone = false;
    // The factories capture gone and made by reference, so this template may create windows only
    // while this test's locals exist.
    auto* tmpl = new CSingleDocTemplate(
        128, [] { return new TestDoc; }, [&] { return new TestFrame(&gone); },
        [&] { return made = new TestView; });
    a.AddDocTemplate(tmpl);
    CWnd* previousMain = a.m_pMainWnd;
    // The application is shared, so its main window is saved above and restored at the end.
    // Clearing it here means that a frame found afterwards must have been set by OpenDocumentFile.
    a.m_pMainWnd = nullptr;
    // A null path asks for a new, empty document, not one read from a file.
    CDocument* d = tmpl->OpenDocumentFile(nullptr);
    ASSERT_NE(nullptr, d);
    ASSERT_NE(nullptr, made);
    auto* frame = dynamic_cast<CFrameWnd*>(a.m_pMainWnd);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(made, frame->GetActiveView());
    EXPECT_EQ(d, made->GetDocument());
    EXPECT_TRUE(frame->IsWindowVisible());
    // Exit closes the main frame, which ends the loop.
    frame->SendMessage(WM_COMMAND, ID_APP_EXIT);
    platform::ProcessPendingMessages();
    EXPECT_TRUE(gone);
    // Destroying the main frame also clears the application's pointer to it, so no dangling main
    // window remains.
    EXPECT_EQ(nullptr, a.m_pMainWnd);
    a.m_pMainWnd = previousMain;
    a.AddDocTemplate(nullptr);
}
