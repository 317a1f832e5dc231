// The browser's windows on a real X display with a window manager: the main
// window at the default place, and the windows it opens standing inside it,
// below its menu bar. The cases skip when Xvfb cannot start.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QWidget>
#include <string>

#include "app/anndlg.h"
#include "app/ftplogin.h"
#include "app/history.h"
#include "browser.h"
#include "onx11.h"
#include "resources/resource.h"

namespace {

using namespace onx11;

// The window's frame stands inside the main window's, below its menu bar.
void expectInsideTheMainWindow(Browser& b, CWnd* window) {
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(settle([] {}, [window] { return framed(window); }));
    QRect frame = frameOf(window);
    QRect main = frameOf(b.frame());
    QMenuBar* bar = widgetOf(b.frame())->findChild<QMenuBar*>();
    ASSERT_NE(nullptr, bar);
    EXPECT_GE(frame.top(), bar->mapToGlobal(QPoint(0, bar->height())).y());
    EXPECT_TRUE(main.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " in "
        << main.x() << "," << main.y() << " " << main.width() << "x" << main.height();
}

} // namespace

TEST_F(OnX11, TheMainWindowIsOnTheScreenAndItsWindowsInsideIt) {
    Browser b;
    ASSERT_TRUE(b.start());
    ASSERT_TRUE(settle([] {}, [&b] { return framed(b.frame()); }));
    QRect main = frameOf(b.frame());
    EXPECT_TRUE(screenArea().contains(main)) << main.x() << "," << main.y();

    b.command(ID_HISTORY);
    {
        SCOPED_TRACE("History");
        expectInsideTheMainWindow(b, b.frame()->m_historydialog);
    }
    b.command(ID_ANNOTATE);
    {
        SCOPED_TRACE("Annotate");
        expectInsideTheMainWindow(b, AnnotateWindow());
    }
    b.command(ID_HELP_MAILTODEVELOPERS);
    {
        SCOPED_TRACE("Mail to Developers");
        expectInsideTheMainWindow(b, mail_dlg);
    }
    // The login dialog is modal: looked at while shown, then cancelled.
    bool asked = false;
    b.onDialog = [&](const platform::ModalRequest& r) {
        SCOPED_TRACE("FTP Login");
        asked = true;
        CWnd* dialog = CWnd::FromHandle(r.window);
        dialog->ShowWindow(SW_SHOW);
        expectInsideTheMainWindow(b, dialog);
        return IDCANCEL;
    };
    char password[64] = "";
    EXPECT_EQ(0, AskFtpPassword("joe", password, sizeof password));
    EXPECT_TRUE(asked);

    if (CAnndlg* w = AnnotateWindow())
        w->ShowWindow(SW_HIDE);
}
