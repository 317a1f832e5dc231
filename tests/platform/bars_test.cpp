#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/ctrlbar.h"
#include "platform/framework/winapp.h"
#include "platform/testing/input.h"
#include "platform/testing/windows.h"
#include "platform/user/hwnd.h"
#include "platform/user/menu.h"

namespace {

// One id for the menu, title string, accelerators, toolbar bitmap and icon, because LoadFrame
// finds its resources by a single number.
constexpr UINT kRes = 900;
constexpr UINT ID_OPEN = 33001;
// Has no command handler anywhere, so an update must grey it.
constexpr UINT ID_NOHANDLER = 33002;
constexpr UINT ID_CHECK = 33003;
constexpr UINT ID_OFF = 33004;
constexpr UINT ID_DEEP = 33005;
constexpr UINT ID_ABOUT = 33006;

const char* const kIdle = "For Help, press F1";

// The resource tables outlive a single test, so the guard keeps later calls from registering
// everything again. It has to run before a menu or frame is loaded.
void addResources() {
    static bool added = false;
    if (added)
        return;
    added = true;
    // "Open" is grayed here and "Nothing" is not, the opposite of what their handlers call for, so
    // a test can tell an update from the template's own state.
    platform::AddMenuTemplate(kRes,
                              {{"&File",
                                0,
                                MF_POPUP,
                                {{"&Open\tCtrl+O", ID_OPEN, MF_GRAYED, {}},
                                 {nullptr, 0, MF_SEPARATOR, {}},
                                 {"&Nothing", ID_NOHANDLER, 0, {}},
                                 {"&Checked", ID_CHECK, 0, {}},
                                 {"O&ff\tCtrl+D", ID_OFF, 0, {}},
                                 {"&More", 0, MF_POPUP, {{"Deep", ID_DEEP, 0, {}}}}}},
                               {"&Help", 0, MF_POPUP | MF_HELP, {{"&About", ID_ABOUT, 0, {}}}},
                               {"&Options",
                                0,
                                MF_POPUP,
                                {{"Show &Toolbar", ID_VIEW_TOOLBAR, 0, {}},
                                 {"Show &Status Bar", ID_VIEW_STATUS_BAR, 0, {}}}}});
    // The part before the newline is the one shown: the title for a frame, the prompt for a
    // command.
    platform::AddString(kRes, "Bars Test\nBars");
    platform::AddString(ID_OPEN, "Open a thing\nOpen");
    platform::AddString(AFX_IDS_IDLEMESSAGE, kIdle);
    platform::AddString(ID_INDICATOR_CAPS, "CAP");
    platform::AddString(ID_INDICATOR_NUM, "NUM");
    // Ctrl+D leads to a command whose update handler can disable it, which allows the test of a
    // key that is in the table but not usable.
    platform::AddAccelerators(kRes, {{FVIRTKEY | FCONTROL, 'O', static_cast<WORD>(ID_OPEN)},
                                     {FVIRTKEY | FCONTROL, 'D', static_cast<WORD>(ID_OFF)},
                                     {FVIRTKEY | FSHIFT, VK_F1, static_cast<WORD>(ID_CHECK)}});
    // Three images: red, blue, green.
    BitmapResource bitmap{48, 15, std::vector<std::uint32_t>(48 * 15)};
    // Each image is 16 of the 48 columns wide, and rows follow one another: the pixel at x = 20, y
    // = 1 has index 68 and is blue.
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 48; ++x)
            bitmap.pixels[static_cast<std::size_t>(y * 48 + x)] = x < 16   ? 0xFF0000
                                                                  : x < 32 ? 0x0000FF
                                                                           : 0x00FF00;
    platform::AddBitmap(kRes, bitmap);
    platform::AddIcon(kRes, BitmapResource{2, 2, {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}});
}

// Names of the commands that ran, in order. It is shared by the tests of the fixture, which clears
// it in SetUp.
std::vector<std::string> ran;

// Records the keys that reach the view, which shows what the accelerators let through.
class KeyView : public CView {
  public:
    void OnDraw(CDC*) override {}
    void OnKeyDown(UINT nChar, UINT, UINT) override { keys.push_back(nChar); }
    std::vector<UINT> keys;
};

// A frame like the browser's: menu, accelerators and icon from its resource,
// a toolbar and a status bar made in OnCreate.
class BarsFrame : public CFrameWnd {
  public:
    // Covers the combinations of handlers: ID_OPEN has a command and no update, ID_CHECK and
    // ID_OFF have both, and ID_NOHANDLER has neither. The update handlers read the members when
    // called, so a test can change a flag and update again.
    BarsFrame() {
        AddCommand(ID_OPEN, [] { ran.push_back("open"); });
        AddCommand(ID_CHECK, [] { ran.push_back("check"); });
        AddUpdate(ID_CHECK, [this](CCmdUI* ui) { ui->SetCheck(checked ? 1 : 0); });
        AddCommand(ID_OFF, [] { ran.push_back("off"); });
        AddUpdate(ID_OFF, [this](CCmdUI* ui) { ui->Enable(offEnabled); });
    }
    int OnCreate(CREATESTRUCT* cs) override {
        // The base class goes first, and -1 from either stage makes the creation of the window
        // fail.
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        // A separator uses up no image: red goes to ID_OPEN, blue to ID_NOHANDLER and green to
        // ID_OFF.
        static const UINT buttons[] = {ID_OPEN, ID_SEPARATOR, ID_NOHANDLER, ID_OFF};
        // The leading separator becomes pane 0, where messages and prompts appear.
        static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM};
        if (!toolBar.Create(this) || !toolBar.LoadBitmap(kRes) || !toolBar.SetButtons(buttons, 4))
            return -1;
        if (!statusBar.Create(this) || !statusBar.SetIndicators(indicators, 3))
            return -1;
        return 0;
    }
    CToolBar toolBar;
    CStatusBar statusBar;
    bool checked = true;
    BOOL offEnabled = FALSE;
};

QWidget* widgetOf(const CWnd* w) {
    return platform::WidgetOf(w->GetSafeHwnd());
}

// Where a child window stands in its parent's client area.
QRect placed(const CWnd* w) {
    return widgetOf(w)->geometry();
}

// Searches the direct entries of this menu, not nested pop-ups. The text must match in full, with
// the ampersand and the tab and shortcut; the result is null if nothing matches.
QAction* actionNamed(QWidget* menu, const char* text) {
    for (QAction* a : menu->actions())
        if (a->text() == QString::fromLatin1(text))
            return a;
    return nullptr;
}

// Gives each test a fresh frame of 500 by 400 with menu, bars and view, and takes it down
// afterwards.
class Framed : public ::testing::Test {
  protected:
    void SetUp() override {
        addResources();
        ran.clear();
        frame = new BarsFrame;
        CCreateContext context;
        // LoadFrame calls this while it builds the frame, which is how the fixture gets hold of
        // the view.
        context.m_pNewViewClass = [this] { return view = new KeyView; };
        ASSERT_TRUE(frame->LoadFrame(kRes, WS_OVERLAPPEDWINDOW, nullptr, &context));
        // Positions in the tests are worked out from this size.
        frame->MoveWindow(0, 0, 500, 400);
        frame->InitialUpdateFrame(nullptr, TRUE);
        // Handles what creation has queued, so that a test sees just its own messages.
        platform::ProcessPendingMessages();
    }
    void TearDown() override {
        // TearDown also runs when LoadFrame has failed in SetUp, and then there may be no window
        // to destroy.
        if (frame->GetSafeHwnd())
            frame->DestroyWindow();
        platform::ProcessPendingMessages();
    }
    // Looked up anew on each call, since the bar goes away when the frame loses its menu; the
    // result is then null.
    QMenuBar* menuBar() const { return widgetOf(frame)->findChild<QMenuBar*>(); }
    CString pane0() const { return frame->statusBar.GetPaneText(0); }

    BarsFrame* frame = nullptr;
    KeyView* view = nullptr;
};

} // namespace

TEST(Menu, ItemsFromTheTemplateAndTheirStates) {
    addResources();
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(kRes));
    EXPECT_FALSE(CMenu().LoadMenu(12345));
    ASSERT_EQ(3, menu.GetMenuItemCount());
    EXPECT_EQ(0xFFFFFFFFu, menu.GetMenuItemID(0)); // a pop-up
    EXPECT_EQ(0xFFFFFFFFu, menu.GetMenuItemID(7)); // no such item
    CString text;
    // The length counts the ampersand: "&Options" has 8 characters.
    EXPECT_EQ(8, menu.GetMenuString(2, text, MF_BYPOSITION));
    EXPECT_EQ(CString("&Options"), text);
    EXPECT_EQ(MF_POPUP | MF_HELP, menu.GetMenuState(1, MF_BYPOSITION));

    CMenu* file = menu.GetSubMenu(0);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(file, CMenu::FromHandle(file->m_hMenu)); // one temporary per menu
    EXPECT_EQ(&menu, CMenu::FromHandle(menu.m_hMenu)); // the attached object
    // "About" is a plain command, so there is no pop-up to return.
    EXPECT_EQ(nullptr, menu.GetSubMenu(1)->GetSubMenu(0));
    EXPECT_EQ(6, file->GetMenuItemCount());
    EXPECT_EQ(ID_OPEN, file->GetMenuItemID(0));
    EXPECT_EQ(0u, file->GetMenuItemID(1)); // the separator
    EXPECT_EQ(MF_SEPARATOR, file->GetMenuState(1, MF_BYPOSITION));
    EXPECT_EQ(MF_GRAYED, file->GetMenuState(ID_OPEN, MF_BYCOMMAND));

    // By command, items are found in the pop-ups too.
    EXPECT_EQ(MF_UNCHECKED, menu.CheckMenuItem(ID_DEEP, MF_BYCOMMAND | MF_CHECKED));
    // The result is the state before the call, so this one reports the check mark set just above.
    EXPECT_EQ(MF_CHECKED, menu.CheckMenuItem(ID_DEEP, MF_BYCOMMAND | MF_UNCHECKED));
    EXPECT_EQ(MF_GRAYED, menu.EnableMenuItem(ID_OPEN, MF_BYCOMMAND | MF_ENABLED));
    EXPECT_EQ(MF_ENABLED, menu.EnableMenuItem(ID_OPEN, MF_BYCOMMAND | MF_GRAYED));
    EXPECT_EQ(MF_GRAYED, menu.GetMenuState(ID_OPEN, MF_BYCOMMAND));
    // 0xFFFFFFFF stands for an item that was not found, by command or by position.
    EXPECT_EQ(0xFFFFFFFFu, menu.CheckMenuItem(4242, MF_CHECKED));
    EXPECT_EQ(0xFFFFFFFFu, menu.EnableMenuItem(9, MF_BYPOSITION | MF_GRAYED));
    EXPECT_EQ(0xFFFFFFFFu, menu.GetMenuState(4242, MF_BYCOMMAND));

    // Changing the items.
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    ASSERT_TRUE(popup.AppendMenu(MF_STRING, 40001, "One"));
    // Inserting puts the new item in front of the one named. "Zero" goes before position 0 and the
    // separator before command 40001, which gives Zero, separator, One.
    ASSERT_TRUE(popup.InsertMenu(0, MF_BYPOSITION | MF_CHECKED, 40002, "Zero"));
    ASSERT_TRUE(popup.InsertMenu(40001, MF_BYCOMMAND | MF_SEPARATOR));
    EXPECT_EQ(40002u, popup.GetMenuItemID(0));
    EXPECT_EQ(0u, popup.GetMenuItemID(1));
    EXPECT_EQ(40001u, popup.GetMenuItemID(2));
    EXPECT_EQ(MF_CHECKED, popup.GetMenuState(40002, MF_BYCOMMAND));
    // The id changes along with the text, so 40001 no longer finds anything and the second
    // ModifyMenu below fails.
    ASSERT_TRUE(popup.ModifyMenu(40001, MF_BYCOMMAND | MF_STRING, 40003, "Three"));
    EXPECT_EQ(40003u, popup.GetMenuItemID(2));
    popup.GetMenuString(40003, text, MF_BYCOMMAND);
    EXPECT_EQ(CString("Three"), text);
    EXPECT_FALSE(popup.ModifyMenu(40001, MF_BYCOMMAND, 1, "gone"));
    // A menu inside itself would form a loop, in which walking or destroying the tree would not
    // end.
    EXPECT_FALSE(
        popup.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(popup.m_hMenu), "itself"));

    // The menu owns an appended pop-up: DeleteMenu destroys it, RemoveMenu
    // hands it back.
    HMENU handle = popup.Detach();
    // The handle was detached first, so the popup object no longer owns it and will not destroy a
    // menu that now belongs to another.
    ASSERT_TRUE(menu.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(handle), "&Run"));
    ASSERT_EQ(4, menu.GetMenuItemCount());
    EXPECT_EQ(40003u, menu.GetSubMenu(3)->GetMenuItemID(2));
    ASSERT_TRUE(menu.RemoveMenu(3, MF_BYPOSITION));
    // After RemoveMenu the caller owns the pop-up again; appending it once more hands it back to
    // the menu.
    EXPECT_TRUE(IsMenu(handle));
    ASSERT_TRUE(menu.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(handle), "&Run"));
    ASSERT_TRUE(menu.DeleteMenu(3, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(handle));
    EXPECT_EQ(3, menu.GetMenuItemCount());
    EXPECT_TRUE(menu.DeleteMenu(ID_DEEP, MF_BYCOMMAND));
    // "More" is at position 5, counting the separator. It stays in place when its last item is
    // deleted.
    EXPECT_EQ(0, menu.GetSubMenu(0)->GetSubMenu(5)->GetMenuItemCount());
    EXPECT_FALSE(menu.DeleteMenu(ID_DEEP, MF_BYCOMMAND));

    // A destroyed menu and its pop-ups are gone; the object lets go of it.
    HMENU fileHandle = file->m_hMenu;
    // The handles are copied beforehand, because DestroyMenu clears m_hMenu and the checks below
    // need the old values.
    HMENU whole = menu.m_hMenu;
    EXPECT_TRUE(menu.DestroyMenu());
    EXPECT_EQ(nullptr, menu.m_hMenu);
    EXPECT_FALSE(IsMenu(whole));
    EXPECT_FALSE(IsMenu(fileHandle));
    EXPECT_EQ(nullptr, CMenu::FromHandle(whole));
    EXPECT_FALSE(DestroyMenu(whole));
    // Without a menu the count is -1, which tells it apart from an empty menu with 0 items.
    EXPECT_EQ(-1, menu.GetMenuItemCount());
}

TEST_F(Framed, LoadFrameTakesTheMenuTitleIconAndShowsTheMenuBarAboveTheClientArea) {
    CString title;
    frame->GetWindowText(title);
    EXPECT_EQ(CString("Bars Test"), title);
    EXPECT_FALSE(widgetOf(frame)->windowIcon().isNull());
    ASSERT_NE(nullptr, frame->GetMenu());
    EXPECT_EQ(3, frame->GetMenu()->GetMenuItemCount());

    QMenuBar* bar = menuBar();
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(0, bar->geometry().top());
    EXPECT_GT(bar->height(), 0);
    CRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(500, client.Width());
    EXPECT_EQ(400 - bar->height(), client.Height());
    // The help pop-up and the one after it stand at the right end of the
    // drawn bar, in their order.
    QAction* file = actionNamed(bar, "&File");
    QAction* help = actionNamed(bar, "&Help");
    QAction* options = actionNamed(bar, "&Options");
    ASSERT_TRUE(file && help && options);
    QRect fileAt = bar->actionGeometry(file);
    QRect helpAt = bar->actionGeometry(help);
    QRect optionsAt = bar->actionGeometry(options);
    EXPECT_LT(fileAt.left(), 10);
    EXPECT_GT(helpAt.left(), fileAt.right() + 100);
    EXPECT_LT(helpAt.right(), optionsAt.left());
    EXPECT_GT(optionsAt.right(), bar->width() - 20);
    EXPECT_EQ(fileAt.top(), helpAt.top());

    // A pop-up added at run time shows once the bar is drawn again; without
    // a menu the client area takes the whole window.
    CMenu extra;
    ASSERT_TRUE(extra.CreatePopupMenu());
    ASSERT_TRUE(extra.AppendMenu(MF_STRING, ID_OPEN, "Open &again"));
    ASSERT_TRUE(frame->GetMenu()->InsertMenu(
        1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<std::uintptr_t>(extra.Detach()), "&User"));
    frame->DrawMenuBar();
    QAction* userAction = actionNamed(bar, "&User");
    ASSERT_NE(nullptr, userAction);
    QMenu* user = userAction->menu();
    ASSERT_NE(nullptr, user);
    // Inserted before Help, it stands at the left with File.
    EXPECT_LT(bar->actionGeometry(userAction).right(),
              bar->actionGeometry(actionNamed(bar, "&Help")).left() - 100);
    QAction* again = actionNamed(user, "Open &again");
    ASSERT_NE(nullptr, again);
    again->trigger();
    EXPECT_EQ(std::vector<std::string>{"open"}, ran);

    EXPECT_TRUE(frame->SetMenu(nullptr));
    EXPECT_EQ(nullptr, frame->GetMenu());
    platform::ProcessPendingMessages();
    EXPECT_EQ(nullptr, menuBar());
    frame->GetClientRect(&client);
    EXPECT_EQ(400, client.Height());
}

TEST_F(Framed, OpeningAPopUpUpdatesItsItemsThroughTheRoute) {
    CMenu* file = frame->GetMenu()->GetSubMenu(0);
    frame->OnInitMenuPopup(file, 0, FALSE);
    // A handler and no update handler: enabled whatever the template said.
    EXPECT_EQ(MF_ENABLED, file->GetMenuState(ID_OPEN, MF_BYCOMMAND));
    // The template left this item enabled; without a handler the update greys it.
    EXPECT_EQ(MF_GRAYED, file->GetMenuState(ID_NOHANDLER, MF_BYCOMMAND));
    EXPECT_EQ(MF_CHECKED, file->GetMenuState(ID_CHECK, MF_BYCOMMAND));
    EXPECT_EQ(MF_GRAYED, file->GetMenuState(ID_OFF, MF_BYCOMMAND));

    // Through Qt: the pop-up's actions follow the update made as it opens.
    frame->checked = false;
    // Both flags are now the reverse of what the direct call above saw, so the results below must
    // come from the new update.
    frame->offEnabled = TRUE;
    QMenu* qfile = menuBar()->actions()[0]->menu();
    ASSERT_NE(nullptr, qfile);
    // Sent by hand, this signal runs the update as opening the menu would, without showing a
    // window.
    emit qfile->aboutToShow();
    QAction* open = actionNamed(qfile, "&Open\tCtrl+O");
    QAction* nothing = actionNamed(qfile, "&Nothing");
    QAction* check = actionNamed(qfile, "&Checked");
    QAction* off = actionNamed(qfile, "O&ff\tCtrl+D");
    ASSERT_TRUE(open && nothing && check && off);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_FALSE(nothing->isEnabled());
    EXPECT_FALSE(check->isChecked());
    EXPECT_TRUE(off->isEnabled());
    EXPECT_EQ(MF_UNCHECKED, file->GetMenuState(ID_CHECK, MF_BYCOMMAND));

    // A nested pop-up is updated when it opens.
    QAction* more = actionNamed(qfile, "&More");
    ASSERT_TRUE(more && more->menu());
    emit more->menu()->aboutToShow();
    QAction* deep = actionNamed(more->menu(), "Deep");
    ASSERT_NE(nullptr, deep);
    // The outer update does not speak for this pop-up: its own opening finds no handler for "Deep"
    // and disables it.
    EXPECT_FALSE(deep->isEnabled());

    // Highlighting shows the prompt; closing the menu, the idle text.
    emit open->hovered();
    EXPECT_EQ(CString("Open a thing"), pane0());
    emit nothing->hovered();
    // No string is registered for this command, so the pane is cleared and does not keep the
    // prompt of the previous item.
    EXPECT_EQ(CString(""), pane0());
    emit qfile->aboutToHide();
    EXPECT_EQ(CString(kIdle), pane0());

    // Choosing an item sends its command to the frame; a disabled one cannot
    // be chosen.
    open->trigger();
    nothing->trigger();
    // This runs because offEnabled was set before the update. The trigger on "Nothing" has no
    // effect, since Qt ignores it for a disabled action.
    off->trigger();
    EXPECT_EQ((std::vector<std::string>{"open", "off"}), ran);
}

TEST_F(Framed, AcceleratorsSendEnabledCommandsOnly) {
    platform::PostKey(view, 'O', MK_CONTROL);
    platform::PostKey(view, VK_F1, MK_SHIFT);
    platform::PostKey(view, 'D', MK_CONTROL); // disabled by its update handler
    platform::PostKey(view, 'Q', MK_CONTROL); // not in the table
    platform::PostKey(view, 'O');             // without Ctrl: not in the table
    platform::ProcessPendingMessages();
    EXPECT_EQ((std::vector<std::string>{"open", "check"}), ran);
    // Ctrl+D is missing from both lists: the key of a disabled command runs nothing and is not
    // passed to the view either. Keys outside the table arrive as usual.
    EXPECT_EQ((std::vector<UINT>{'Q', 'O'}), view->keys);

    frame->offEnabled = TRUE;
    EXPECT_TRUE(frame->TranslateAccelerator('D', MK_CONTROL));
    // The modifiers must match exactly, so an extra Shift means a different key.
    EXPECT_FALSE(frame->TranslateAccelerator('D', MK_CONTROL | MK_SHIFT));
    frame->offEnabled = FALSE;
    // The result tells whether a command was sent, so it is FALSE for a disabled command even
    // though the key is in the table.
    EXPECT_FALSE(frame->TranslateAccelerator('D', MK_CONTROL));
    EXPECT_EQ((std::vector<std::string>{"open", "check", "off"}), ran);
}

TEST_F(Framed, ToolbarButtonsFollowTheRouteAndSendTheirCommands) {
    CToolBar& bar = frame->toolBar;
    ASSERT_EQ(4, bar.GetCount());
    EXPECT_EQ(ID_SEPARATOR, bar.GetItemID(1));
    CRect r;
    bar.GetItemRect(0, &r);
    // A button is 23 wide and 22 high and a separator 8 wide, starting at x = 4. That gives 4 to
    // 27, 27 to 35, 35 to 58 and 58 to 81.
    EXPECT_EQ(CRect(4, 3, 27, 25), r);
    bar.GetItemRect(1, &r);
    EXPECT_EQ(CRect(27, 3, 35, 25), r);
    bar.GetItemRect(3, &r);
    EXPECT_EQ(CRect(58, 3, 81, 25), r);
    bar.GetItemRect(4, &r);
    // An index past the last button gives an empty rectangle.
    EXPECT_TRUE(r.IsRectEmpty());

    // Runs the update directly, in place of waiting for idle time.
    frame->OnIdleUpdateCmdUI();
    EXPECT_TRUE(bar.IsButtonEnabled(0));
    EXPECT_FALSE(bar.IsButtonEnabled(2)); // no handler anywhere
    EXPECT_FALSE(bar.IsButtonEnabled(3)); // its update handler disables it
    platform::ProcessPendingMessages();
    // Stays bound to the bar's live image, so the same lambda reads the new pixels after a later
    // repaint.
    const QImage& image = platform::BackingImage(&bar);
    auto pixel = [&image](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
    // Images are centred: the first button's red at (4 + 3, 3 + 3).
    EXPECT_EQ(0xFF0000u, pixel(7, 6));
    // The image is 16 by 15, so its last pixel is at (7 + 15, 6 + 14). The next check looks one
    // column left of its first.
    EXPECT_EQ(0xFF0000u, pixel(22, 20));
    EXPECT_NE(0xFF0000u, pixel(6, 6));
    QRgb greyed = pixel(46, 13); // the blue image of a disabled button
    EXPECT_NE(0x0000FFu, greyed);
    // Equal red, green and blue mean a pure grey, whatever its shade.
    EXPECT_TRUE(qRed(greyed) == qGreen(greyed) && qGreen(greyed) == qBlue(greyed));
    EXPECT_NE(0x00FF00u, pixel(69, 13));

    // The application's idle time updates the main frame's bars.
    CWinApp* app = AfxGetApp();
    std::unique_ptr<CWinApp> own;
    if (!app) {
        // An application object is made only when the process has none; the pointer then frees it
        // at the end of the test.
        own = std::make_unique<CWinApp>("bars");
        app = own.get();
    }
    // The application may be shared with other tests, so its main window is put back before this
    // frame is destroyed.
    CWnd* mainBefore = app->m_pMainWnd;
    app->m_pMainWnd = frame;
    frame->offEnabled = TRUE;
    // FALSE means that no further idle work is wanted.
    EXPECT_FALSE(app->OnIdle(0));
    app->m_pMainWnd = mainBefore;
    EXPECT_TRUE(bar.IsButtonEnabled(3));
    platform::ProcessPendingMessages();
    // The same spot was not green while the button was disabled; enabling it has caused a repaint
    // in colour.
    EXPECT_EQ(0x00FF00u, pixel(69, 13));

    // Held down, a button shows its prompt; released over it, the idle text
    // and its command.
    platform::PostMouse(&bar, WM_LBUTTONDOWN, CPoint(15, 14));
    platform::ProcessPendingMessages();
    EXPECT_EQ(CString("Open a thing"), pane0());
    // Pressing alone runs nothing; the command waits for the release.
    EXPECT_TRUE(ran.empty());
    platform::PostMouse(&bar, WM_LBUTTONUP, CPoint(15, 14));
    platform::ProcessPendingMessages();
    EXPECT_EQ(CString(kIdle), pane0());
    EXPECT_EQ(std::vector<std::string>{"open"}, ran);

    platform::PostClick(&bar, CPoint(69, 13));
    // Released away from the button: no command.
    platform::PostMouse(&bar, WM_LBUTTONDOWN, CPoint(15, 14));
    // The release at x = 200 is far to the right of the last button, which ends at 81.
    platform::PostMouse(&bar, WM_LBUTTONUP, CPoint(200, 14));
    // A disabled button and a gap do nothing.
    platform::PostClick(&bar, CPoint(46, 13));
    // x = 30 falls in the separator between 27 and 35.
    platform::PostClick(&bar, CPoint(30, 13));
    platform::ProcessPendingMessages();
    EXPECT_EQ((std::vector<std::string>{"open", "off"}), ran);
    EXPECT_EQ(CString(kIdle), pane0());
}

TEST_F(Framed, StatusBarPanes) {
    CStatusBar& bar = frame->statusBar;
    EXPECT_EQ(2, bar.CommandToIndex(ID_INDICATOR_NUM));
    EXPECT_EQ(-1, bar.CommandToIndex(ID_INDICATOR_SCRL));
    EXPECT_EQ(CString("CAP"), bar.GetPaneText(1));
    // The panes are numbered 0 to 2, so 3 is refused and reads as empty.
    EXPECT_FALSE(bar.SetPaneText(3, "no such pane"));
    EXPECT_EQ(CString(""), bar.GetPaneText(3));

    frame->SetMessageText("Loading the page");
    EXPECT_EQ(CString("Loading the page"), pane0());
    CRect client, update;
    bar.GetClientRect(&client);
    EXPECT_EQ(frame->statusBar.CalcHeight(), client.Height());
    // Only the message pane waits for its paint, which UpdateWindow delivers.
    ASSERT_TRUE(bar.GetUpdateRect(&update));
    EXPECT_LT(update.left, 10);
    // The indicators lie in the right-hand part. An update area that ends well short of the edge
    // shows that a new message does not repaint them.
    EXPECT_LT(update.right, client.right - 30);
    // Paints at once, without going through the message queue, so the update area is empty
    // afterwards.
    bar.UpdateWindow();
    CRect after;
    EXPECT_FALSE(bar.GetUpdateRect(&after));
    const QImage& image = platform::BackingImage(&bar);
    // Counts the dark pixels in the columns from up to, but not including, to. Text is dark on a
    // lighter ground, so a count of 0 means that nothing is written there.
    auto darkIn = [&image](int from, int to) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = from; x < to; ++x)
                n += qGray(image.pixel(x, y)) < 64;
        return n;
    };
    EXPECT_GT(darkIn(0, update.right), 0);
    // The lock indicators stay blank.
    EXPECT_EQ(0, darkIn(update.right, image.width()));

    // The frame's texts: a prompt up to its newline, the idle text for 0.
    frame->SetMessageText(ID_OPEN);
    EXPECT_EQ(CString("Open a thing"), pane0());
    // The u picks the version that takes a command id; a bare 0 could also be a null text pointer.
    frame->SetMessageText(0u);
    EXPECT_EQ(CString(kIdle), pane0());
    frame->SetMessageText(ID_NOHANDLER);
    EXPECT_EQ(CString(""), pane0());
}

TEST_F(Framed, ShowToolbarAndStatusBarCommandsToggleTheirBars) {
    // Position 2 in the menu, although the bar draws this pop-up second, ahead of Help.
    CMenu* options = frame->GetMenu()->GetSubMenu(2);
    frame->OnInitMenuPopup(options, 2, FALSE);
    EXPECT_EQ(MF_CHECKED, options->GetMenuState(ID_VIEW_TOOLBAR, MF_BYCOMMAND));
    EXPECT_EQ(MF_CHECKED, options->GetMenuState(ID_VIEW_STATUS_BAR, MF_BYCOMMAND));
    // 28 is the height of the toolbar, directly below which the view begins.
    EXPECT_EQ(28, placed(view).top());

    // SendMessage runs the command before it returns, so the style and the layout can be checked
    // straight away.
    frame->SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR);
    EXPECT_FALSE(frame->toolBar.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(0, placed(view).top());
    frame->SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR);
    CRect client;
    frame->GetClientRect(&client);
    // QRect::bottom() is the last row inside the rectangle, one less than the CRect kind of
    // bottom.
    EXPECT_EQ(client.bottom, placed(view).bottom() + 1);
    frame->OnInitMenuPopup(options, 2, FALSE);
    EXPECT_EQ(MF_UNCHECKED, options->GetMenuState(ID_VIEW_TOOLBAR, MF_BYCOMMAND));
    EXPECT_EQ(MF_UNCHECKED, options->GetMenuState(ID_VIEW_STATUS_BAR, MF_BYCOMMAND));

    frame->SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR);
    EXPECT_TRUE(frame->toolBar.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(28, placed(view).top());

    // A bar that goes leaves the frame; its command is then disabled.
    frame->toolBar.DestroyWindow();
    EXPECT_EQ(nullptr, frame->GetControlBar(AFX_IDW_TOOLBAR));
    // Menu states are worked out when a pop-up opens, so it has to be updated again to notice that
    // the bar has gone.
    frame->OnInitMenuPopup(options, 2, FALSE);
    EXPECT_EQ(MF_GRAYED, options->GetMenuState(ID_VIEW_TOOLBAR, MF_BYCOMMAND));
    // The view moves up into the free space once the layout is run again.
    frame->RecalcLayout();
    EXPECT_EQ(0, placed(view).top());
}

TEST(Bars, LayoutInTheOrderMadeTopDownAndBottomUp) {
    addResources();
    // A plain frame without a menu, so the full 500 by 400 is client area.
    auto* frame = new CFrameWnd;
    CView* view = nullptr;
    CCreateContext context;
    context.m_pNewViewClass = [&view] { return view = new KeyView; };
    ASSERT_TRUE(frame->Create(nullptr, "Layout", WS_OVERLAPPEDWINDOW, CRect(0, 0, 500, 400),
                              nullptr, nullptr, 0, &context));
    CToolBar top1, top2;
    CStatusBar bottom1, bottom2;
    ASSERT_TRUE(top1.Create(frame));
    ASSERT_TRUE(bottom1.Create(frame));
    // A second bar of the same kind needs an id of its own, since GetControlBar finds bars by id.
    ASSERT_TRUE(top2.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE810));
    ASSERT_TRUE(bottom2.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, 0xE811));
    EXPECT_EQ(&top2, frame->GetControlBar(0xE810));
    frame->RecalcLayout();
    int h = bottom1.CalcHeight();
    EXPECT_GT(h, 6);
    EXPECT_EQ(QRect(0, 0, 500, 28), placed(&top1));
    EXPECT_EQ(QRect(0, 28, 500, 28), placed(&top2));
    EXPECT_EQ(QRect(0, 400 - h, 500, h), placed(&bottom1));
    // Bars at the bottom stack upwards: the one made first stands at the very edge and the next
    // one above it.
    EXPECT_EQ(QRect(0, 400 - 2 * h, 500, h), placed(&bottom2));
    EXPECT_EQ(QRect(0, 56, 500, 400 - 2 * h - 56), placed(view));

    // A hidden bar gives its room to the view.
    frame->ShowControlBar(&top1, FALSE, FALSE);
    frame->ShowControlBar(&bottom2, FALSE, TRUE);
    EXPECT_EQ(QRect(0, 0, 500, 28), placed(&top2));
    // One toolbar and one status bar are left, so the view runs from 28 down to 400 - h.
    EXPECT_EQ(QRect(0, 28, 500, 400 - h - 28), placed(view));
    frame->ShowControlBar(&top1, TRUE, FALSE);
    frame->ShowControlBar(&bottom2, TRUE, FALSE);

    // A window smaller than its bars: the bars made first get what there is,
    // and no size is negative.
    frame->MoveWindow(0, 0, 40, 40);
    // Room is handed out in the order of creation, not from top to bottom: top1 takes 28 of the 40
    // rows, bottom1 the remaining 12, and top2, bottom2 and the view get none.
    EXPECT_EQ(QRect(0, 0, 40, 28), placed(&top1));
    EXPECT_EQ(QRect(0, 28, 40, 12), placed(&bottom1));
    EXPECT_EQ(0, placed(&top2).height());
    EXPECT_EQ(0, placed(&bottom2).height());
    EXPECT_EQ(0, placed(view).height());
    // With no room at all, subtracting the bar heights must still not lead to a negative size.
    frame->MoveWindow(0, 0, 0, 0);
    for (const CWnd* w : {static_cast<const CWnd*>(&top1), static_cast<const CWnd*>(&top2),
                          static_cast<const CWnd*>(&bottom1), static_cast<const CWnd*>(&bottom2),
                          static_cast<const CWnd*>(view)}) {
        EXPECT_GE(placed(w).width(), 0);
        EXPECT_GE(placed(w).height(), 0);
    }

    // The bars are local objects, so the frame is destroyed while they still exist.
    frame->DestroyWindow();
    platform::ProcessPendingMessages();
}
