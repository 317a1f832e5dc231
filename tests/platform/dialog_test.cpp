/*
 * Drives the platform layer's dialogs, controls, dialog bar and common dialogs through their
 * MFC-style interface and checks the results, in places by looking at the Qt widget behind a
 * control. The fixture registers the templates and resets the recorded modal requests before each
 * test, then removes the modal responder and drains pending messages afterwards. A modal test
 * installs a responder first and then calls DoModal, which runs the responder against the live
 * window and turns its answer into the result. Modeless tests create the window, process messages
 * where painting or posted keys matter, and destroy it at the end. Small recording classes keep
 * the notifications they receive in vectors, so order and number can be compared exactly.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTimer>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/commdlg/finddlg.h"
#include "platform/commdlg/fontdlg.h"
#include "platform/framework/dialog.h"
#include "platform/framework/winapp.h"
#include "platform/testing/clipboard.h"
#include "platform/testing/controls.h"
#include "platform/testing/finddialog.h"
#include "platform/testing/input.h"
#include "platform/testing/modal.h"
#include "platform/testing/windows.h"

namespace {

constexpr UINT IDD_NAME = 100;
constexpr UINT IDD_SHOWN = 101;
constexpr UINT IDD_BAR = 102;
constexpr int IDC_NAME = 1001;
constexpr int IDC_LIST = 1002;
constexpr int IDC_COMBO = 1003;
constexpr int IDC_NOTE = 1004;
constexpr int IDC_URL = 1010;
constexpr int IDC_SEARCH = 1011;
constexpr UINT ID_GO = 32901;
constexpr UINT ID_HOME = 32902;
constexpr UINT ID_STOP = 32903;

// WS_VISIBLE is left out on purpose of these shared bits: IDD_NAME uses them as they are and stays
// hidden after Create, while IDD_SHOWN adds the flag and appears at once.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kShown = WS_VISIBLE | WS_TABSTOP;

// Positions and sizes are in dialog units, not pixels. The label has id -1, which a lookup finds
// as 0xFFFF. The combo box's height of 60 covers its dropped list, not the field alone.
std::vector<DialogItem> nameItems() {
    return {
        {ControlKind::Static, "Name:", -1, 4, 6, 30, 8, WS_VISIBLE},
        {ControlKind::Edit, "initial", IDC_NAME, 36, 4, 100, 12, kShown | ES_AUTOHSCROLL},
        {ControlKind::Edit, "fixed", IDC_NOTE, 36, 20, 100, 12, kShown | ES_READONLY},
        {ControlKind::ListBox, nullptr, IDC_LIST, 4, 36, 80, 40, kShown | LBS_NOTIFY},
        {ControlKind::ComboBox, nullptr, IDC_COMBO, 90, 36, 80, 60, kShown | CBS_DROPDOWN},
        {ControlKind::Button, "OK", IDOK, 140, 4, 40, 14, kShown | BS_DEFPUSHBUTTON},
        {ControlKind::Button, "Cancel", IDCANCEL, 140, 20, 40, 14, kShown},
    };
}

// SetUp calls this before every test, but the templates last for the whole process, so the static
// flag lets only the first call add them.
void registerTemplates() {
    static bool done = false;
    if (done)
        return;
    done = true;
    platform::AddDialogTemplate(
        IDD_NAME, {"Name", 10, 10, 190, 100, kDialogStyle, 8, "MS Sans Serif", nameItems()});
    platform::AddDialogTemplate(IDD_SHOWN, {"Shown", 10, 10, 190, 100, kDialogStyle | WS_VISIBLE, 8,
                                            "MS Sans Serif", nameItems()});
    // A bar has no caption and is a child window, hence the null title and WS_CHILD. The command
    // ids are unsigned while item ids are signed, because labels use -1, so each button id needs a
    // cast.
    platform::AddDialogTemplate(
        IDD_BAR,
        {nullptr,
         0,
         0,
         300,
         20,
         WS_CHILD,
         8,
         "MS Sans Serif",
         {
             {ControlKind::Static, "Address:", -1, 2, 5, 30, 8, WS_VISIBLE},
             {ControlKind::Edit, "", IDC_URL, 34, 3, 150, 12, kShown | ES_AUTOHSCROLL},
             {ControlKind::Edit, "", IDC_SEARCH, 188, 3, 40, 12, kShown},
             {ControlKind::Button, "Home", static_cast<int>(ID_HOME), 232, 3, 30, 14, kShown},
             {ControlKind::Button, "Stop", static_cast<int>(ID_STOP), 264, 3, 30, 14, kShown},
             // The default button, never shown: Enter in the address sends it.
             {ControlKind::Button, "Go", static_cast<int>(ID_GO), 0, 0, 10, 10, BS_DEFPUSHBUTTON},
         }});
}

// The name dialog: its edit, list and combo box bound to members; what
// reaches it is recorded.
class NameDialog : public CDialog {
  public:
    // Both handlers capture this, so the object has to stay where it was constructed. The
    // double-click handler reads the selection when it runs, so a double click on the third line
    // records "dbl 2".
    explicit NameDialog(UINT id = IDD_NAME, CWnd* parent = nullptr) : CDialog(id, parent) {
        AddNotify(IDC_LIST, LBN_SELCHANGE, [this] { events.push_back("sel"); });
        AddNotify(IDC_LIST, LBN_DBLCLK,
                  [this] { events.push_back("dbl " + std::to_string(m_list.GetCurSel())); });
    }
    // The base call must come first: it binds m_list to its control through DoDataExchange, and
    // the strings can only be added to a bound list.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_list.AddString("alpha");
        m_list.AddString("beta");
        m_list.AddString("gamma");
        return TRUE;
    }
    // The text is copied before the base call ends the dialog, since m_edit has no window left
    // once DoModal returns. Cancelling does not come through here, so name then stays empty.
    void OnOK() override {
        CString s;
        m_edit.GetWindowText(s);
        name = s.c_str();
        CDialog::OnOK();
    }
    CEdit m_edit;
    CListBox m_list;
    CComboBox m_combo;
    std::string name;
    std::vector<std::string> events;

  protected:
    // Only controls are bound here and no values are exchanged, which is why OnOK has to fetch the
    // edit's text itself.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, IDC_NAME, m_edit);
        DDX_Control(pDX, IDC_LIST, m_list);
        DDX_Control(pDX, IDC_COMBO, m_combo);
    }
};

class Dialogs : public ::testing::Test {
  protected:
    // Tests expect exactly one recorded modal and read it at index 0, so records left by an
    // earlier test would break them.
    void SetUp() override {
        registerTemplates();
        platform::ClearRecordedModals();
    }
    // The responder is held outside the fixture and its lambda often refers to a test's local
    // variables, so it must be removed before another test can open a modal dialog. Draining the
    // messages keeps posted work from running in the next test.
    void TearDown() override {
        platform::SetModalResponder(nullptr);
        platform::ClearRecordedModals();
        platform::ProcessPendingMessages();
    }
    // Installs a responder that turns the request's window handle back into the dialog object. The
    // cast is unchecked, so while it is installed only a NameDialog may run modally. Anything the
    // answer captures by reference has to outlive the DoModal call.
    static void respond(std::function<int(NameDialog*)> answer) {
        platform::SetModalResponder([answer](const platform::ModalRequest& r) {
            return answer(static_cast<NameDialog*>(CWnd::FromHandle(r.window)));
        });
    }
};

TEST_F(Dialogs, ModalDialogAnsweredThroughItsWindow) {
    NameDialog dlg;
    std::string initial;
    bool bound = false;
    respond([&](NameDialog* d) {
        // The member objects stand for the template's controls.
        CWnd* item = d->GetDlgItem(IDC_NAME);
        // GetDlgItem has to return the member object itself, not another wrapper for the same
        // window. The count of 3 shows that OnInitDialog had already filled the list when the
        // responder was called.
        bound = item == &d->m_edit && d->m_edit.GetSafeHwnd() == item->GetSafeHwnd() &&
                d->GetDlgItem(IDC_LIST) == &d->m_list && d->m_list.GetCount() == 3;
        CString s;
        item->GetWindowText(s);
        initial = s.c_str();
        // The new text reaches dlg.name by way of the answer: IDOK presses the OK button, and OnOK
        // copies the edit's text.
        item->SetWindowText("Zo\xEB");
        return IDOK;
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_TRUE(bound);
    EXPECT_EQ("initial", initial);
    EXPECT_EQ("Zo\xEB", dlg.name);
    ASSERT_EQ(1u, platform::RecordedModals().size());
    // The record outlives the dialog. Its handle is therefore only compared and looked up below,
    // not used to reach a window.
    const platform::ModalRequest& r = platform::RecordedModals()[0];
    EXPECT_EQ("Dialog", r.kind);
    EXPECT_EQ("Name", r.caption);
    EXPECT_NE(nullptr, r.window);
    // The window and its controls are gone; the members are free again.
    EXPECT_EQ(nullptr, dlg.GetSafeHwnd());
    EXPECT_EQ(nullptr, CWnd::FromHandle(r.window));
    EXPECT_EQ(nullptr, dlg.m_edit.GetSafeHwnd());

    // A second run binds the members again.
    respond([](NameDialog* d) { return d->m_edit.GetSafeHwnd() ? IDCANCEL : IDOK; });
    // The result carries the check: the responder answers IDCANCEL only if m_edit had a window
    // again during this run, and IDOK otherwise.
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
}

// The responder's answer presses a button, unless a key already ended the
// dialog: Enter presses the default button, Escape cancels.
TEST_F(Dialogs, AnswersEnterAndEscape) {
    struct Case {
        UINT key; // 0: none
        int answer;
        int result;
        const char* name;
    };
    const Case cases[] = {
        {0, IDCANCEL, IDCANCEL, ""},
        {0, IDOK, IDOK, "typed"},
        {VK_RETURN, IDCANCEL, IDOK, "typed"},
        {VK_ESCAPE, IDOK, IDCANCEL, ""},
        // A button that does not end the dialog leaves it cancelled.
        {0, IDC_NAME, IDCANCEL, ""},
    };
    // Take the third case: Enter presses OK inside the responder, so OnOK stores "typed" and the
    // result is IDOK, although the responder then answers IDCANCEL. In the last case IDC_NAME is
    // no ending button, so the result is IDCANCEL and name stays empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        NameDialog dlg;
        respond([&](NameDialog* d) {
            d->m_edit.SetWindowText("typed");
            if (c.key) {
                // PostKey only queues the key. It has to be processed before the responder
                // returns, or the answer would end the dialog first.
                platform::PostKey(&d->m_edit, c.key);
                platform::ProcessPendingMessages();
            }
            return c.answer;
        });
        EXPECT_EQ(c.result, dlg.DoModal());
        EXPECT_EQ(c.name, dlg.name);
    }
}

TEST_F(Dialogs, WithoutResponderTheModalLoopRunsUntilEndDialog) {
    // A quit asked outside the application's loop (by an earlier test of this
    // program) stops every loop until that loop has run once.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    NameDialog dlg;
    bool shown = false;
    // Declared after dlg and shown, so it is destroyed before them. If the timer has not fired by
    // then, it is dropped with its context and cannot touch dead locals.
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        // IDD_NAME lacks WS_VISIBLE, so a visible window here means that running the dialog
        // modally showed it.
        shown = dlg.IsWindowVisible();
        dlg.EndDialog(7);
    });
    // The timer fires once DoModal is running its loop. Seven is no button's id, so it can only
    // have come from EndDialog.
    EXPECT_EQ(7, dlg.DoModal());
    EXPECT_TRUE(shown);
    EXPECT_EQ(nullptr, dlg.GetSafeHwnd());
}

// A modeless dialog, owned by a window, on the dialog colours.
TEST_F(Dialogs, ModelessDialogIsOwnedAndGrey) {
    CWnd owner;
    ASSERT_TRUE(
        owner.Create(nullptr, "Owner", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
    NameDialog hidden(IDD_NAME), shown(IDD_SHOWN);
    ASSERT_TRUE(hidden.Create(IDD_NAME, &owner));
    ASSERT_TRUE(shown.Create(IDD_SHOWN, &owner));
    EXPECT_FALSE(hidden.IsWindowVisible());
    EXPECT_TRUE(shown.IsWindowVisible());
    EXPECT_EQ(&owner, shown.GetParent());
    EXPECT_EQ(3, shown.m_list.GetCount());
    // Lets the pending paint happen before the backing image is read. Pixel (1, 1) lies in the
    // margin, as the controls start at least four dialog units in, so it shows the dialog's own
    // background.
    platform::ProcessPendingMessages();
    EXPECT_EQ(qRgb(192, 192, 192), platform::BackingImage(&shown).pixel(1, 1));
    // The label's id of -1 is looked up as its low 16 bits, 0xFFFF.
    auto* label = qobject_cast<QLabel*>(platform::ControlWidget(shown.GetDlgItem(0xFFFF)));
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(QColor(192, 192, 192), label->palette().color(QPalette::Window));
    EXPECT_EQ(QColor(0, 0, 0), label->palette().color(QPalette::WindowText));
    auto* note = qobject_cast<QLineEdit*>(platform::ControlWidget(shown.GetDlgItem(IDC_NOTE)));
    ASSERT_NE(nullptr, note);
    EXPECT_TRUE(note->isReadOnly());
    // The owner's going takes its dialogs along.
    owner.DestroyWindow();
    EXPECT_EQ(nullptr, shown.GetSafeHwnd());
    EXPECT_EQ(nullptr, hidden.GetSafeHwnd());
    EXPECT_EQ(nullptr, shown.m_list.GetSafeHwnd());
}

// Sends a left-button event directly to a widget, with no trip through the queue, so its effects
// are complete on return. The position is in the widget's own coordinates. A release still names
// the left button as its cause but reports no button as held, as Qt does for real input.
void mouse(QWidget* w, QEvent::Type type, QPoint at) {
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST_F(Dialogs, ListBoxSelectionAndDoubleClickReachNotifyHandlers) {
    NameDialog dlg(IDD_SHOWN);
    ASSERT_TRUE(dlg.Create(IDD_SHOWN));
    platform::ProcessPendingMessages();
    CListBox& list = dlg.m_list;
    // The program's own changes tell nobody.
    EXPECT_EQ(LB_ERR, list.GetCurSel());
    // A successful SetCurSel returns the new index. With three lines, index 3 is out of range and
    // gives LB_ERR. Index -1 clears the selection and returns LB_ERR too, although it did its
    // work, so GetCurSel is what confirms it.
    EXPECT_EQ(1, list.SetCurSel(1));
    EXPECT_EQ(1, list.GetCurSel());
    EXPECT_EQ(LB_ERR, list.SetCurSel(3));
    EXPECT_EQ(LB_ERR, list.SetCurSel(-1));
    EXPECT_EQ(LB_ERR, list.GetCurSel());
    EXPECT_EQ(3, list.AddString("delta"));
    CString text;
    // GetText returns the length of the text, 4 for "beta". After "delta" the valid indexes are 0
    // to 3, so 4 fails.
    EXPECT_EQ(4, list.GetText(1, text));
    EXPECT_STREQ("beta", text);
    EXPECT_EQ(LB_ERR, list.GetText(4, text));
    EXPECT_TRUE(dlg.events.empty());

    // The user's double click on the third line.
    auto* w = qobject_cast<QListWidget*>(platform::ControlWidget(&list));
    ASSERT_NE(nullptr, w);
    // The item's rectangle is in viewport coordinates, which is why the events go to the viewport
    // and not to the list widget.
    QPoint at = w->visualItemRect(w->item(2)).center();
    mouse(w->viewport(), QEvent::MouseButtonPress, at);
    mouse(w->viewport(), QEvent::MouseButtonRelease, at);
    mouse(w->viewport(), QEvent::MouseButtonDblClick, at);
    mouse(w->viewport(), QEvent::MouseButtonRelease, at);
    EXPECT_EQ((std::vector<std::string>{"sel", "dbl 2"}), dlg.events);

    // Emptying the list is a change by the program, so the event count stays at two even though
    // the selected line disappears.
    list.ResetContent();
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(2u, dlg.events.size());
    dlg.DestroyWindow();
}

TEST_F(Dialogs, ComboBoxListAndExtendedInterface) {
    NameDialog dlg(IDD_SHOWN);
    ASSERT_TRUE(dlg.Create(IDD_SHOWN));
    CComboBox& combo = dlg.m_combo;
    combo.SetWindowText("typed");
    // The insertions return the index used: "one" at 0, "two" at 1, then "zero" at 0 pushes both
    // down, and -1 appends "three" at 3. An index past the end or a null string is refused with
    // CB_ERR and leaves the count at 4.
    EXPECT_EQ(0, combo.AddString("one"));
    EXPECT_EQ(1, combo.AddString("two"));
    EXPECT_EQ(0, combo.InsertString(0, "zero"));
    EXPECT_EQ(3, combo.InsertString(-1, "three"));
    EXPECT_EQ(CB_ERR, combo.InsertString(9, "nine"));
    EXPECT_EQ(CB_ERR, combo.AddString(nullptr));
    EXPECT_EQ(4, combo.GetCount());
    CString s;
    EXPECT_EQ(4, combo.GetLBText(0, s));
    EXPECT_STREQ("zero", s);
    EXPECT_EQ(5, combo.GetLBText(3, s));
    EXPECT_STREQ("three", s);
    EXPECT_EQ(CB_ERR, combo.GetLBText(4, s));
    // Filling the list leaves the field alone.
    combo.GetWindowText(s);
    EXPECT_STREQ("typed", s);
    EXPECT_EQ(2, combo.SetCurSel(2));
    combo.GetWindowText(s);
    EXPECT_STREQ("two", s);

    // The field is one line high whatever the template's list height.
    CRect r;
    combo.GetClientRect(&r);
    EXPECT_LT(r.Height(), 40);

    auto* w = qobject_cast<QComboBox*>(platform::ControlWidget(&combo));
    ASSERT_NE(nullptr, w);
    platform::ProcessPendingMessages();
    // The key goes to the combo box's inner line edit, which is where keystrokes arrive in an
    // editable combo box.
    auto down = [&] {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(w->lineEdit(), &e);
    };
    // The standard interface: the down arrow moves to the next line.
    EXPECT_FALSE(combo.GetExtendedUI());
    down();
    EXPECT_EQ(3, combo.GetCurSel());
    EXPECT_FALSE(w->view()->isVisible());
    // The extended one: it opens the list.
    EXPECT_EQ(0, combo.SetExtendedUI(TRUE));
    EXPECT_TRUE(combo.GetExtendedUI());
    down();
    EXPECT_TRUE(w->view()->isVisible());
    EXPECT_EQ(3, combo.GetCurSel());
    w->hidePopup();
    dlg.DestroyWindow();
}

// A window that records the WM_COMMAND its controls send.
class ControlHost : public CWnd {
  public:
    // The low word of wParam is the control's id, the high word its notification code, and lParam
    // the control's window handle. Returning TRUE marks the command as handled, and the base class
    // never sees it.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        commands.push_back({LOWORD(wParam), HIWORD(wParam), lParam});
        return TRUE;
    }
    struct Command {
        UINT id;
        UINT code;
        LPARAM control;
        // Lets whole vectors of commands be compared in one expectation, so order, count and
        // contents are checked together.
        bool operator==(const Command&) const = default;
    };
    std::vector<Command> commands;
};

TEST_F(Dialogs, ControlsTellTheirParentAndEditSelectsBytes) {
    ControlHost host;
    ASSERT_TRUE(
        host.Create(nullptr, "Host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 100), nullptr, 0));
    CEdit edit;
    CButton button;
    ASSERT_TRUE(edit.Create(WS_VISIBLE, CRect(4, 4, 200, 24), &host, 7));
    ASSERT_TRUE(button.Create("Press", WS_VISIBLE, CRect(4, 30, 80, 50), &host, 8));
    // Gives the handle in the form in which WM_COMMAND carries it, for comparison with the
    // recorded lParam.
    auto control = [](CWnd& w) { return reinterpret_cast<LPARAM>(w.GetSafeHwnd()); };

    edit.SetWindowText("caf\xE9 world");
    button.Click();
    // An edit reports EN_CHANGE even when the program sets its text, whereas a list box stays
    // silent about the program's own changes.
    EXPECT_EQ((std::vector<ControlHost::Command>{{7, EN_CHANGE, control(edit)},
                                                 {8, BN_CLICKED, control(button)}}),
              host.commands);
    CString s;
    button.GetWindowText(s);
    EXPECT_STREQ("Press", s);

    int a = -1, b = -1;
    // The text is ten bytes long and "world" starts at byte 5. An end of -1 means the end of the
    // text, so the selection reads back as 5 to 10.
    edit.SetSel(5, -1);
    edit.GetSel(a, b);
    EXPECT_EQ(5, a);
    EXPECT_EQ(10, b);
    edit.Copy();
    EXPECT_EQ("world", platform::ClipboardText());
    // Offsets count code page bytes: the accented letter is one byte, so 0 to 4 covers the whole
    // word.
    edit.SetSel(0, 4);
    edit.Copy();
    EXPECT_EQ("caf\xE9", platform::ClipboardText());
    // -1 drops the selection and keeps the caret; copying nothing leaves
    // the clipboard alone.
    edit.SetSel(-1, 0);
    edit.GetSel(a, b);
    EXPECT_EQ(4, a);
    EXPECT_EQ(4, b);
    edit.Copy();
    EXPECT_EQ("caf\xE9", platform::ClipboardText());
    // A reversed range selects the same bytes.
    edit.SetSel(8, 2);
    edit.GetSel(a, b);
    EXPECT_EQ(2, a);
    EXPECT_EQ(8, b);
    // Bytes 2 to 7, from the "f" to the "r", are replaced: "ca" and "ld" remain around the "X".
    edit.ReplaceSel("X");
    edit.GetWindowText(s);
    EXPECT_STREQ("caXld", s);

    edit.SetReadOnly();
    EXPECT_TRUE(qobject_cast<QLineEdit*>(platform::ControlWidget(&edit))->isReadOnly());
    edit.LimitText(3);
    EXPECT_EQ(3, qobject_cast<QLineEdit*>(platform::ControlWidget(&edit))->maxLength());
    // Destroying the parent destroys its child windows. The edit and button objects are locals
    // that live on, merely detached from any window.
    host.DestroyWindow();
    EXPECT_EQ(nullptr, edit.GetSafeHwnd());
}

TEST_F(Dialogs, DialogUnitsFollowTheFont) {
    // By definition, 4 horizontal dialog units are the average character width of the font and 8
    // vertical units its height, so this rectangle measures one character cell.
    CRect unit = platform::DialogUnitsToPixels(CRect(0, 0, 4, 8), 8, "MS Sans Serif");
    EXPECT_GT(unit.Width(), 3);
    EXPECT_GT(unit.Height(), 8);
    // These are multiples of 4 and 8, so each edge is a whole number of cells with no rounding:
    // 40/4 and 80/8 give 10, 440/4 and 880/8 give 110.
    CRect wide = platform::DialogUnitsToPixels(CRect(40, 80, 440, 880), 8, "MS Sans Serif");
    EXPECT_EQ(CRect(unit.Width() * 10, unit.Height() * 10, unit.Width() * 110, unit.Height() * 110),
              wide);
    // A size of 0 with no face name falls back to the same measurements as 8-point MS Sans Serif.
    EXPECT_EQ(unit, platform::DialogUnitsToPixels(CRect(0, 0, 4, 8), 0, nullptr));
    CRect big = platform::DialogUnitsToPixels(CRect(0, 0, 4, 8), 16, "MS Sans Serif");
    EXPECT_GT(big.Height(), unit.Height());
}

// Collects the commands in the order they ran. It is shared by the whole file, so a test has to
// clear it before use.
std::vector<std::string> ran;

class BarFrame : public CFrameWnd {
  public:
    // ID_STOP gets no handler, so that the update pass has a button to grey. IDC_SEARCH has only
    // an update handler, which shows that a field can be disabled explicitly.
    BarFrame() {
        AddCommand(ID_GO, [] { ran.push_back("go"); });
        AddCommand(ID_HOME, [] { ran.push_back("home"); });
        AddUpdate(IDC_SEARCH, [](CCmdUI* ui) { ui->Enable(FALSE); });
    }
    CDialogBar bar;
};

// Asks the Qt widget for its state. A missing id, or a window that is not a control, counts as not
// enabled.
bool enabled(CWnd* bar, int id) {
    auto* c = dynamic_cast<CControlWnd*>(bar->GetDlgItem(id));
    return c && platform::ControlWidget(c)->isEnabled();
}

TEST_F(Dialogs, DialogBarSendsCommandsToTheFrame) {
    ran.clear();
    // Allocated with new and not deleted here: as in MFC, a frame window deletes itself once its
    // window is destroyed. The bar is a member and goes with it.
    auto* frame = new BarFrame;
    ASSERT_TRUE(frame->Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 640, 200)));
    CDialogBar& bar = frame->bar;
    ASSERT_TRUE(bar.Create(frame, IDD_BAR, CBRS_TOP, 0xE810));
    EXPECT_EQ(bar.GetParent(), frame);
    // The template's height of 20 is in dialog units, so the bar's pixel height has to follow from
    // the template's font.
    EXPECT_EQ(platform::DialogUnitsToPixels(CRect(0, 0, 300, 20), 8, "MS Sans Serif").Height(),
              bar.CalcHeight());
    EXPECT_FALSE(bar.GetDlgItem(static_cast<int>(ID_GO))->IsWindowVisible());

    dynamic_cast<CButton*>(bar.GetDlgItem(static_cast<int>(ID_HOME)))->Click();
    EXPECT_EQ((std::vector<std::string>{"home"}), ran);
    // Enter in the address presses the hidden default button.
    platform::PostKey(bar.GetDlgItem(IDC_URL), VK_RETURN);
    platform::ProcessPendingMessages();
    EXPECT_EQ((std::vector<std::string>{"home", "go"}), ran);

    // Buttons without a handler go grey; fields change only by handlers.
    bar.OnUpdateCmdUI(frame, TRUE);
    // With TRUE, a button whose command has no handler is disabled: Home has one and stays
    // enabled, Stop has none. The address field has no handler either but is left alone, as that
    // rule applies to buttons.
    EXPECT_TRUE(enabled(&bar, static_cast<int>(ID_HOME)));
    EXPECT_FALSE(enabled(&bar, static_cast<int>(ID_STOP)));
    EXPECT_TRUE(enabled(&bar, IDC_URL));
    EXPECT_FALSE(enabled(&bar, IDC_SEARCH));
    // FALSE turns that rule off for this pass but does not undo it: Stop stays disabled from the
    // pass before.
    bar.OnUpdateCmdUI(frame, FALSE);
    EXPECT_FALSE(enabled(&bar, static_cast<int>(ID_STOP)));
    frame->DestroyWindow();
    platform::ProcessPendingMessages();
}

// The owner of a find dialog records its notifications.
class FindOwner : public CWnd {
  public:
    // The number of a registered message is known only at run time, so it is compared with an if
    // and cannot be a switch case. Every other message must go on to the base class, or the window
    // would lose its normal behaviour.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == RegisterWindowMessage("commdlg_FindReplace")) {
            // GetNotifier turns lParam back into the dialog and gives null if it knows none.
            // Termination is tested before FindNext, so a closing dialog is recorded only as
            // "term".
            CFindReplaceDialog* d = CFindReplaceDialog::GetNotifier(lParam);
            if (!d)
                seen.push_back("unknown");
            else if (d->IsTerminating())
                seen.push_back("term");
            else if (d->FindNext())
                seen.push_back(std::string("next ") + d->GetFindString().c_str() +
                               (d->SearchDown() ? " down" : " up"));
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<std::string> seen;
};

TEST_F(Dialogs, RegisteredMessagesAreStable) {
    UINT a = RegisterWindowMessage("commdlg_FindReplace");
    // Registered messages are numbered from 0xC000 up, which keeps them clear of the system's and
    // the application's own fixed message numbers.
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(a, RegisterWindowMessage("commdlg_FindReplace"));
    EXPECT_NE(a, RegisterWindowMessage("another message"));
}

TEST_F(Dialogs, FindDialogNotifiesItsOwnerAndGoesAway) {
    FindOwner owner;
    ASSERT_TRUE(
        owner.Create(nullptr, "Owner", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
    // Not deleted by the test, because the dialog deletes itself when its window goes. The pointer
    // must not be used after the Cancel click below.
    auto* find = new CFindReplaceDialog;
    ASSERT_TRUE(find->Create(TRUE, "needle", nullptr, FR_DOWN, &owner));
    EXPECT_TRUE(find->IsWindowVisible());
    CString s;
    find->GetWindowText(s);
    EXPECT_STREQ("Find", s);
    CWnd* edit = find->GetDlgItem(IDC_FIND_WHAT);
    ASSERT_NE(nullptr, edit);
    edit->GetWindowText(s);
    EXPECT_STREQ("needle", s);

    // The first search comes from the button and uses the initial text. The second comes from
    // Enter in the field, which presses the default button and must pick up the edited text.
    dynamic_cast<CButton*>(find->GetDlgItem(IDC_FIND_NEXT))->Click();
    edit->SetWindowText("other");
    platform::PostKey(edit, VK_RETURN);
    platform::ProcessPendingMessages();
    EXPECT_EQ((std::vector<std::string>{"next needle down", "next other down"}), owner.seen);

    // The address and the handle are taken while the dialog still exists. Afterwards they serve
    // only as lookup keys to show that nothing is registered under them.
    LPARAM fr = reinterpret_cast<LPARAM>(&find->m_fr);
    HWND h = find->GetSafeHwnd();
    dynamic_cast<CButton*>(find->GetDlgItem(IDC_FIND_CANCEL))->Click();
    platform::ProcessPendingMessages();
    EXPECT_EQ((std::vector<std::string>{"next needle down", "next other down", "term"}),
              owner.seen);
    // The dialog deleted itself with its window.
    EXPECT_EQ(nullptr, CWnd::FromHandle(h));
    EXPECT_EQ(nullptr, CFindReplaceDialog::GetNotifier(fr));
    owner.DestroyWindow();
}

TEST_F(Dialogs, FontDialogAnsweredWithAChangedFont) {
    LOGFONT initial{};
    // A negative height is the character height in pixels, without the internal leading.
    initial.lfHeight = -13;
    initial.lfWeight = FW_NORMAL;
    std::strcpy(initial.lfFaceName, "Times New Roman");
    // Both rounds make the same changes in the responder, so only the answer decides whether they
    // count. The accepted round comes first, and the cancelled one starts from the same structure,
    // so it also shows that accepting left that structure's face and height alone.
    for (int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer);
        platform::ClearRecordedModals();
        platform::SetModalResponder([answer](const platform::ModalRequest& r) {
            // The request's subject is the dialog object itself. Writing to m_lf plays the part of
            // the user's choice.
            auto* d = static_cast<CFontDialog*>(r.subject);
            std::strcpy(d->m_lf.lfFaceName, "Arial");
            d->m_lf.lfHeight = -16;
            d->m_lf.lfWeight = FW_BOLD;
            return answer;
        });
        CFontDialog dlg(&initial);
        EXPECT_EQ(answer, dlg.DoModal());
        ASSERT_EQ(1u, platform::RecordedModals().size());
        EXPECT_EQ("ChooseFont", platform::RecordedModals()[0].kind);
        EXPECT_EQ(&dlg, platform::RecordedModals()[0].subject);
        LOGFONT lf{};
        dlg.GetCurrentFont(&lf);
        if (answer == IDOK) {
            EXPECT_STREQ("Arial", dlg.GetFaceName());
            // GetSize is in tenths of a point: 16 pixels at 96 per inch are 16 * 72 / 96 = 12
            // points, hence 120.
            EXPECT_EQ(120, dlg.GetSize());
            EXPECT_EQ(-16, lf.lfHeight);
            EXPECT_EQ(FW_BOLD, lf.lfWeight);
        } else {
            // Cancelled, the font is the one it started from.
            EXPECT_STREQ("Times New Roman", dlg.GetFaceName());
            EXPECT_EQ(-13, lf.lfHeight);
        }
    }
}

} // namespace

TEST_F(Dialogs, AMultiLineEditKeepsItsLinesAndTellsItsParent) {
    ControlHost host;
    ASSERT_TRUE(
        host.Create(nullptr, "Host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL | WS_HSCROLL,
                            CRect(4, 4, 200, 150), &host, 9));
    // Each line end, whether LF, CR or the pair, is read back as CR LF. An existing pair is not
    // doubled, and line ends at the close of the text are kept, so two final LFs return as two
    // pairs.
    const struct {
        const char* given;
        const char* read;
    } cases[] = {{"one\ntwo", "one\r\ntwo"},
                 {"one\r\ntwo\r\n", "one\r\ntwo\r\n"},
                 {"a\rb", "a\r\nb"},
                 {"caf\xE9\n\n", "caf\xE9\r\n\r\n"},
                 {"", ""}};
    for (const auto& c : cases) {
        edit.SetWindowText(c.given);
        CString s;
        edit.GetWindowText(s);
        EXPECT_STREQ(c.read, s.c_str()) << c.given;
    }
    // Only the last notification is examined, so the test does not fix how many a single change of
    // text may send.
    ASSERT_FALSE(host.commands.empty());
    EXPECT_EQ(9u, host.commands.back().id);
    EXPECT_EQ(EN_CHANGE, host.commands.back().code);
}

// Every byte the browser keeps comes back unchanged from an edit control, a
// multi-line one and a combo box's field: the five bytes the code page leaves
// unassigned, the no-break space, and the assigned high bytes around them.
TEST_F(Dialogs, EveryByteComesBackFromAnEditControlUnchanged) {
    NameDialog dlg(IDD_SHOWN);
    ASSERT_TRUE(dlg.Create(IDD_SHOWN));
    CEdit multi;
    ASSERT_TRUE(
        multi.Create(WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, CRect(4, 4, 200, 150), &dlg, 9));
    const struct {
        const char* name;
        CWnd* control;
    } controls[] = {
        {"edit", &dlg.m_edit}, {"multi-line edit", &multi}, {"combo box", &dlg.m_combo}};
    // The first text is split into pieces because a hex escape takes in every hex digit after it:
    // "\x81b" would be read as one number. The same goes for "\xA0" before "break", while the "s"
    // of "space" is no hex digit and needs no split.
    const std::string texts[] = {
        "a\x81"
        "b\x8D"
        "c\x8F"
        "d\x90"
        "e\x9D"
        "f",
        "no\xA0"
        "break\xA0\xA0space",
        "\x80\x82\x8C\x8E\x91\x9C\x9E\x9F\xA1\xE9\xFF",
    };
    // Each control takes all the texts in turn, so a text also has to replace the previous one
    // completely.
    for (const auto& c : controls)
        for (const std::string& text : texts) {
            c.control->SetWindowText(text.c_str());
            CString s;
            c.control->GetWindowText(s);
            EXPECT_EQ(text, s.c_str()) << c.name;
        }
    dlg.DestroyWindow();
}
