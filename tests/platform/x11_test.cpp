// What the platform does on a real X display: windows placed by default,
// dialogs and message boxes over their owners under a window manager, and
// the lock keys pressed through xdotool. The cases skip when Xvfb cannot
// start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "onx11.h"
#include "platform/framework/ctrlbar.h"
#include "platform/framework/dialog.h"
#include "platform/testing/modal.h"
#include "platform/testing/windows.h"
#include "platform/user/hwnd.h"

namespace {

using namespace onx11;

// A frame with the three lock indicators in its status bar.
class LockFrame : public CFrameWnd {
  public:
    int OnCreate(CREATESTRUCT* cs) override {
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                                          ID_INDICATOR_SCRL};
        return statusBar.Create(this) && statusBar.SetIndicators(indicators, 4) ? 0 : -1;
    }
    CStatusBar statusBar;
};

// Whether the pane shows any text.
bool paneShows(CStatusBar& bar, int index) {
    CRect r;
    bar.GetItemRect(index, &r);
    const QImage& image = platform::BackingImage(&bar);
    for (int y = r.top + 2; y < r.bottom - 1 && y < image.height(); ++y)
        for (int x = r.left + 2; x < r.right - 1 && x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 64)
                return true;
    return false;
}

constexpr UINT kFrameRes = 700;
constexpr UINT IDD_AT_CORNER = 701;
constexpr UINT IDD_FURTHER_IN = 702;
constexpr UINT IDD_MODAL = 703;

void addPlacementResources() {
    static bool added = false;
    if (added)
        return;
    added = true;
    platform::AddMenuTemplate(kFrameRes,
                              {{"&File", 0, MF_POPUP, {{"E&xit", 1, 0, {}}}},
                               {"&Help", 0, MF_POPUP | MF_HELP, {{"&About", 2, 0, {}}}}});
    platform::AddString(kFrameRes, "Placed\nPlaced");
    const DWORD window = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    const std::vector<DialogItem> items = {
        {ControlKind::Button, "OK", IDOK, 4, 4, 40, 14, WS_VISIBLE | BS_DEFPUSHBUTTON}};
    platform::AddDialogTemplate(
        IDD_AT_CORNER, {"At the corner", 0, 0, 200, 120, window, 8, "MS Sans Serif", items});
    platform::AddDialogTemplate(IDD_FURTHER_IN,
                                {"Further in", 30, 20, 150, 80, window, 8, "MS Sans Serif", items});
    platform::AddDialogTemplate(IDD_MODAL,
                                {"Modal", 10, 10, 160, 60, WS_POPUP | WS_CAPTION | DS_MODALFRAME, 8,
                                 "MS Sans Serif", items});
}

// A main window at the platform's default place, shown and framed.
CFrameWnd* defaultFrame() {
    addPlacementResources();
    auto* frame = new CFrameWnd;
    if (!frame->LoadFrame(kFrameRes))
        return nullptr;
    frame->ShowWindow(SW_SHOW);
    settle([] {}, [frame] { return framed(frame); });
    return frame;
}

// Where the template's corner falls: the owner's client origin, below its
// menu bar, plus the template's place in dialog units.
QPoint templateCorner(CWnd* owner, UINT id) {
    const DialogTemplate* t = platform::FindDialogTemplate(id);
    CRect units = platform::DialogUnitsToPixels(CRect(t->x, t->y, t->x + 1, t->y + 1), t->pointSize,
                                                t->faceName);
    CPoint origin(0, 0);
    owner->ClientToScreen(&origin);
    return QPoint(origin.x + units.left, origin.y + units.top);
}

// The frame of a dialog and of its owner, and the bottom of the owner's menu
// bar, once the window manager has framed the dialog.
void expectInsideItsOwner(CWnd* dialog, CWnd* owner, UINT id) {
    ASSERT_TRUE(settle([] {}, [dialog] { return framed(dialog); }));
    QRect frame = frameOf(dialog);
    QRect ownerFrame = frameOf(owner);
    QMenuBar* bar = widgetOf(owner)->findChild<QMenuBar*>();
    ASSERT_NE(nullptr, bar);
    int menuBottom = bar->mapToGlobal(QPoint(0, bar->height())).y();
    EXPECT_EQ(templateCorner(owner, id), frame.topLeft());
    EXPECT_GE(frame.top(), menuBottom);
    EXPECT_TRUE(ownerFrame.contains(frame)) << "dialog " << frame.x() << "," << frame.y() << " "
                                            << frame.width() << "x" << frame.height();
    EXPECT_TRUE(screenArea().contains(frame));
}

} // namespace

TEST_F(OnX11, TheDefaultPlaceKeepsEachWholeFrameOnTheScreen) {
    CFrameWnd* first = defaultFrame();
    CFrameWnd* second = defaultFrame();
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(framed(first) && framed(second));
    QRect a = frameOf(first);
    QRect b = frameOf(second);
    EXPECT_TRUE(screenArea().contains(a)) << a.x() << "," << a.y();
    EXPECT_TRUE(screenArea().contains(b)) << b.x() << "," << b.y();
    // The next window by default cascades from the one before.
    EXPECT_GT(b.top(), a.top());
    EXPECT_GT(b.left(), a.left());
    first->DestroyWindow();
    second->DestroyWindow();
    platform::ProcessPendingMessages();
}

TEST_F(OnX11, DialogsStandWhereTheirTemplatePutsThemInTheirOwner) {
    CFrameWnd* owner = defaultFrame();
    ASSERT_TRUE(owner && framed(owner));
    for (UINT id : {IDD_AT_CORNER, IDD_FURTHER_IN}) {
        SCOPED_TRACE(id);
        CDialog dialog;
        ASSERT_TRUE(dialog.Create(id, owner));
        expectInsideItsOwner(&dialog, owner, id);
        dialog.DestroyWindow();
    }
    // A modal dialog, shown from the responder as the modal loop would.
    platform::SetModalResponder([owner](const platform::ModalRequest& r) {
        CWnd* dialog = CWnd::FromHandle(r.window);
        dialog->ShowWindow(SW_SHOW);
        expectInsideItsOwner(dialog, owner, IDD_MODAL);
        return IDCANCEL;
    });
    CDialog modal(IDD_MODAL, owner);
    EXPECT_EQ(IDCANCEL, modal.DoModal());
    platform::SetModalResponder(nullptr);
    owner->DestroyWindow();
    platform::ProcessPendingMessages();
}

TEST_F(OnX11, AMessageBoxStandsOverItsOwner) {
    CFrameWnd* owner = defaultFrame();
    ASSERT_TRUE(owner && framed(owner));
    QRect box;
    int looks = 0;
    // The box is looked at from inside its own loop once framed (or, after
    // some seconds, unframed), then closed.
    std::function<void()> look = [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        box = frameOf(shown);
        if (box.isEmpty() && ++looks < 250) {
            QTimer::singleShot(10, look);
            return;
        }
        if (shown)
            shown->reject();
    };
    QTimer::singleShot(0, look);
    MessageBox(owner->GetSafeHwnd(), "Over the owner", "Box", MB_OK);
    QRect ownerFrame = frameOf(owner);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_TRUE(ownerFrame.contains(box.center()));
    EXPECT_TRUE(screenArea().contains(box));
    owner->DestroyWindow();
    platform::ProcessPendingMessages();
}

TEST_F(OnX11, TheLockIndicatorsFollowTheLocks) {
    platform::AddString(ID_INDICATOR_CAPS, "CAP");
    platform::AddString(ID_INDICATOR_NUM, "NUM");
    platform::AddString(ID_INDICATOR_SCRL, "SCRL");
    auto* frame = new LockFrame;
    ASSERT_TRUE(frame->Create(nullptr, "Locks"));
    frame->ShowWindow(SW_SHOW);
    frame->RecalcLayout();
    CStatusBar& bar = frame->statusBar;
    auto idle = [&] {
        frame->OnIdleUpdateCmdUI();
        bar.UpdateWindow();
    };

    struct Step {
        const char* key;
        bool caps;
        bool num;
    };
    // Each lock pressed twice: the display ends as it began.
    const Step steps[] = {
        {nullptr, false, false},    {"Caps_Lock", true, false}, {"Num_Lock", true, true},
        {"Caps_Lock", false, true}, {"Num_Lock", false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key ? s.key : "at start");
        if (s.key) {
            ASSERT_TRUE(display().desktop.key(s.key));
        }
        EXPECT_TRUE(
            settle(idle, [&] { return paneShows(bar, 1) == s.caps && paneShows(bar, 2) == s.num; }))
            << "CAP " << paneShows(bar, 1) << ", NUM " << paneShows(bar, 2);
        EXPECT_EQ(s.caps, (GetKeyState(static_cast<int>(VK_CAPITAL)) & 1) != 0);
        EXPECT_EQ(s.num, (GetKeyState(static_cast<int>(VK_NUMLOCK)) & 1) != 0);
        // The Scroll Lock pane shows what its indicator shows.
        EXPECT_EQ((GetKeyState(static_cast<int>(VK_SCROLL)) & 1) != 0, paneShows(bar, 3));
    }
    frame->DestroyWindow();
    platform::ProcessPendingMessages();
}
