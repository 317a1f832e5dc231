/*
 * Runs message boxes both ways: answered at once by a responder that records the request, and as
 * real Qt boxes closed by a click. The real ones block their caller, so the click has to be
 * arranged beforehand.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "fixtures.h"
#include "platform/user/hwnd.h"
#include "platform/user/msgbox.h"

TEST(MessageBoxes, TheResponderAnswersAndRecords) {
    AnsweredModals modals(IDNO);
    EXPECT_EQ(IDNO,
              MessageBox(nullptr, "Text \x93quoted\x94", "Caption", MB_YESNO | MB_ICONQUESTION));
    ASSERT_EQ(1u, modals.asked().size());
    const platform::ModalRequest& r = modals.asked()[0];
    EXPECT_EQ("MessageBox", r.kind);
    EXPECT_EQ("Caption", r.caption);
    EXPECT_EQ("Text \x93quoted\x94", r.text);
    EXPECT_EQ(MB_YESNO | MB_ICONQUESTION, r.style);
    EXPECT_EQ(nullptr, r.owner);
}

// Without a responder the box is real: shown before any main window exists,
// then with an owner window, and closed by its default button.
TEST(MessageBoxes, RealBoxesWithAndWithoutOwner) {
    platform::EnsureGuiApplication();
    // Arms a timer that fires inside the box's own event loop; after the call it would be too
    // late, as MessageBox returns only once the box is closed.
    auto pressDefault = [] {
        QTimer::singleShot(50, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    box->defaultButton()->click();
        });
    };
    pressDefault();
    EXPECT_EQ(IDOK, MessageBox(nullptr, "no owner", "winmem", MB_OK | MB_ICONEXCLAMATION));

    QWidget owner;
    owner.show();
    HWND h = reinterpret_cast<HWND>(&owner);
    // The registration links the handle to its widget and must end before the widget goes out of
    // scope.
    platform::RegisterWindow(h, &owner);
    pressDefault();
    // MB_DEFBUTTON2 makes No the default, so the click yields IDNO.
    EXPECT_EQ(IDNO, MessageBox(h, "owned", "Veltra", MB_YESNO | MB_DEFBUTTON2));
    platform::UnregisterWindow(h);
    EXPECT_EQ(nullptr, platform::WidgetOf(h));
}
