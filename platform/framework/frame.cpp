#include "platform/framework/frame.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/framework/ctrlbar.h"
#include "platform/framework/view.h"
#include "platform/framework/winapp.h"
#include "platform/gdi/dc.h"
#include "platform/kernel/codepage.h"
#include "platform/user/hwnd.h"
#include "platform/user/menu.h"
#include "platform/user/wndimpl.h"

namespace {

// Passed in nFlags together with a null menu handle; OnMenuSelect needs both to treat the call as
// a closed menu.
constexpr UINT kMenuClosed = 0xFFFF;

// The frame a handle still names; null once its window is gone, so the menu
// bar's widgets, which outlive the window until Qt deletes them, call no
// handler of a frame that has gone.
CFrameWnd* liveFrame(HWND h) {
    // The cast also gives null when the handle names a window that is not a frame.
    return dynamic_cast<CFrameWnd*>(CWnd::FromHandle(h));
}

// A resource string up to its "\n" (the prompt, or the title of a frame);
// empty when the table does not hold it.
std::string firstLine(UINT id) {
    // A missing string and one that begins with "\n" both come back empty, so LoadFrame asks
    // FindString itself to tell them apart.
    const char* s = platform::FindString(id);
    if (!s)
        return {};
    const char* end = std::strchr(s, '\n');
    return end ? std::string(s, end) : std::string(s);
}

// Returns the first entry whose Shift and Control flags equal the keys held: an entry for Ctrl+S
// does not match Ctrl+Shift+S. The result points into the table's own vector, so the caller must
// not free it.
const ACCEL* findAccelerator(UINT table, UINT nVirtKey, UINT nFlags) {
    const std::vector<ACCEL>* accels = table ? platform::FindAccelerators(table) : nullptr;
    if (!accels || nVirtKey == 0)
        return nullptr;
    bool shift = nFlags & MK_SHIFT;
    bool control = nFlags & MK_CONTROL;
    for (const ACCEL& a : *accels) {
        // The keyboard reports no Alt here, so entries asking for it never match.
        if (!(a.fVirt & FVIRTKEY) || (a.fVirt & FALT) || a.key != nVirtKey)
            continue;
        if (((a.fVirt & FSHIFT) != 0) == shift && ((a.fVirt & FCONTROL) != 0) == control)
            return &a;
    }
    return nullptr;
}

// A menu item during OnInitMenuPopup: the update sets its state in the menu.
class CMenuItemCmdUI : public CCmdUI {
  public:
    // The item is addressed by position, so an id that occurs twice in a menu has each occurrence
    // updated separately. The object borrows the menu and lives for a single update.
    CMenuItemCmdUI(UINT id, CMenu* menu, UINT index) : CCmdUI(id), menu_(menu), index_(index) {}
    void Enable(BOOL bOn) override {
        CCmdUI::Enable(bOn);
        menu_->EnableMenuItem(index_, MF_BYPOSITION | (bOn ? MF_ENABLED : MF_GRAYED));
    }
    void SetCheck(int nCheck) override {
        CCmdUI::SetCheck(nCheck);
        menu_->CheckMenuItem(index_, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    }

  private:
    CMenu* menu_;
    UINT index_;
};

QString menuText(const CString& text) {
    return platform::AnsiToQString(text.c_str(), text.GetLength());
}

void fillMenu(QMenu* qmenu, HMENU hMenu, HWND frame);

// The Qt menu of a pop-up: filled now and again, after the frame's update,
// each time it opens.
QMenu* makePopup(QWidget* parent, HMENU hPopup, UINT index, const QString& title, HWND frame,
                 bool topLevel) {
    auto* qmenu = new QMenu(title, parent);
    // The callback keeps handles, since both the frame and the menu can go before Qt deletes the
    // widget. Both are tested again after OnInitMenuPopup, because an update handler run there may
    // have destroyed either one. The refill comes last so that it shows the states just set.
    QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [qmenu, hPopup, index, frame] {
        CFrameWnd* f = liveFrame(frame);
        if (!f || !IsMenu(hPopup))
            return;
        f->OnInitMenuPopup(CMenu::FromHandle(hPopup), index, FALSE);
        if (liveFrame(frame) && IsMenu(hPopup))
            fillMenu(qmenu, hPopup, frame);
    });
    // Only pop-ups on the bar report closing: when a nested one hides, its parent may still be
    // open, and the idle text would come too early.
    if (topLevel)
        QObject::connect(qmenu, &QMenu::aboutToHide, qmenu, [frame] {
            if (CFrameWnd* f = liveFrame(frame))
                f->OnMenuSelect(0, kMenuClosed, nullptr);
        });
    fillMenu(qmenu, hPopup, frame);
    return qmenu;
}

// A command item's action: choosing it sends the command to the frame,
// highlighting it tells the frame, with the menu `holder` that holds it.
QAction* makeCommand(QObject* parent, const QString& text, UINT id, UINT state, HWND frame,
                     HMENU holder) {
    auto* action = new QAction(text, parent);
    // Only a checked item is made checkable, so Qt does not toggle an unchecked one when it is
    // chosen. The menu handle keeps the real state, and the next fill reads it from there.
    bool checked = state & MF_CHECKED;
    action->setCheckable(checked);
    action->setChecked(checked);
    action->setEnabled(!(state & (MF_GRAYED | MF_DISABLED)));
    // The high word stays 0 for a menu choice with a 16-bit id, where TranslateAccelerator puts 1.
    QObject::connect(action, &QAction::triggered, action, [frame, id] {
        if (CFrameWnd* f = liveFrame(frame))
            f->SendMessage(WM_COMMAND, id, 0);
    });
    QObject::connect(action, &QAction::hovered, action, [frame, id, state, holder] {
        if (CFrameWnd* f = liveFrame(frame))
            f->OnMenuSelect(id, state, holder);
    });
    return action;
}

// Qt deletes the old actions and menus later: one of them may be the one
// whose signal is running.
void clearActions(QWidget* widget) {
    // actions() returns a list by value, so removing from the widget does not disturb the loop. A
    // submenu's action belongs to that submenu and goes with it; other actions are deleted only if
    // this widget is their parent.
    for (QAction* a : widget->actions()) {
        widget->removeAction(a);
        if (QMenu* sub = a->menu())
            sub->deleteLater();
        else if (a->parent() == widget)
            a->deleteLater();
    }
}

// Builds the whole tree at once, as makePopup calls back here for each submenu. A handle that no
// longer gives a menu leaves the Qt menu empty.
void fillMenu(QMenu* qmenu, HMENU hMenu, HWND frame) {
    clearActions(qmenu);
    CMenu* menu = CMenu::FromHandle(hMenu);
    for (int i = 0; menu && i < menu->GetMenuItemCount(); ++i) {
        auto pos = static_cast<UINT>(i);
        UINT state = menu->GetMenuState(pos, MF_BYPOSITION);
        if (state & MF_SEPARATOR) {
            qmenu->addSeparator();
            continue;
        }
        CString text;
        menu->GetMenuString(pos, text, MF_BYPOSITION);
        if (CMenu* sub = menu->GetSubMenu(i)) {
            QMenu* popup = makePopup(qmenu, sub->m_hMenu, pos, menuText(text), frame, false);
            popup->menuAction()->setEnabled(!(state & (MF_GRAYED | MF_DISABLED)));
            // A pop-up is reported by its position, where a command item reports its id.
            QObject::connect(popup->menuAction(), &QAction::hovered, popup,
                             [frame, pos, state, hMenu] {
                                 if (CFrameWnd* f = liveFrame(frame))
                                     f->OnMenuSelect(pos, state, hMenu);
                             });
            qmenu->addMenu(popup);
        } else {
            qmenu->addAction(
                makeCommand(qmenu, menuText(text), menu->GetMenuItemID(i), state, frame, hMenu));
        }
    }
}

// The menu bar's look: the application's style, in which a separator on the
// bar sends the items after it to the right end (a bar too narrow for them
// wraps them onto the next row).
class RightEndStyle : public QProxyStyle {
  public:
    explicit RightEndStyle(const QString& base) : QProxyStyle(base) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_DrawMenuBarSeparator)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One for the program, going with the application after every bar.
QStyle& rightEndStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new RightEndStyle(QApplication::style()->name());
        style->setParent(QCoreApplication::instance());
    }
    return *style;
}

QIcon iconOf(const BitmapResource& b) {
    // Widening to size_t before multiplying keeps a large size from overflowing int. A 16 by 16
    // icon needs at least 256 pixels; with fewer the icon is empty, and the loop below never reads
    // past the vector.
    if (b.width <= 0 || b.height <= 0 ||
        b.pixels.size() < static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height))
        return {};
    QImage image(b.width, b.height, QImage::Format_RGB32);
    // Pixels are stored row by row: with width 16, x 3 and y 2 is element 35. The top byte is
    // forced to 0xFF, so every pixel is opaque.
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            image.setPixel(x, y, 0xFF000000u | b.pixels[static_cast<std::size_t>(y) * b.width + x]);
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

// Keeps the Qt types out of the header. The QPointers turn null when Qt deletes the object first,
// for instance the menu bar along with its host window, so the clean-up below cannot delete it
// twice.
struct CFrameWnd::Ui {
    class KeyFilter;

    std::unique_ptr<CMenu> ownMenu;
    QPointer<QMenuBar> menuBar;
    QPointer<QObject> keyFilter;

    // The pointer is cleared at once although the widget goes later, so a DrawMenuBar in between
    // makes a new bar instead of filling the dying one.
    void dropMenuBar() {
        if (menuBar)
            menuBar->deleteLater();
        menuBar = nullptr;
    }
    ~Ui() {
        dropMenuBar();
        if (keyFilter)
            keyFilter->deleteLater();
    }
};

// Keys pressed in the frame's window or any of its children go through the
// frame's accelerator table before they reach the window that has the focus.
class CFrameWnd::Ui::KeyFilter : public QObject {
  public:
    explicit KeyFilter(HWND frame) : frame_(frame) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter is installed on the application and sees the events of every object. Qt also
        // delivers a key press to the window object, which is not a widget; passing that one over
        // keeps the key from being handled twice.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        CFrameWnd* frame = liveFrame(frame_);
        QWidget* host = platform::WidgetOf(frame_);
        // Keys typed in another top-level window, such as a dialog owned by the frame, have a
        // different window() and are left alone.
        if (!frame || !host || static_cast<QWidget*>(watched)->window() != host)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Alt and Meta combinations stay with Qt, which uses Alt for the menu mnemonics.
        if (key->modifiers() & (Qt::AltModifier | Qt::MetaModifier))
            return false;
        UINT vk = platform::VirtualKeyOf(key->key());
        UINT flags = 0;
        if (key->modifiers() & Qt::ShiftModifier)
            flags |= MK_SHIFT;
        if (key->modifiers() & Qt::ControlModifier)
            flags |= MK_CONTROL;
        if (frame->PreTranslateKey(vk, flags))
            return true;
        // The table is searched here first because TranslateAccelerator returns FALSE both for a
        // key it does not hold and for a disabled command, and only the former may go on to the
        // focused window.
        if (!findAccelerator(frame->accelId_, vk, flags))
            return false;
        // The key belongs to the table, whether its command is enabled or not.
        frame->TranslateAccelerator(vk, flags);
        return true;
    }

  private:
    HWND frame_;
};

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

CFrameWnd::CFrameWnd() : ui_(std::make_unique<Ui>()) {
    // The status bar's lock indicators show while the key's lock is on.
    struct Indicator {
        UINT id;
        UINT key;
    };
    for (Indicator i :
         {Indicator{ID_INDICATOR_CAPS, VK_CAPITAL}, Indicator{ID_INDICATOR_NUM, VK_NUMLOCK},
          Indicator{ID_INDICATOR_SCRL, VK_SCROLL}}) {
        int key = static_cast<int>(i.key);
        AddUpdate(i.id, [key](CCmdUI* pCmdUI) { pCmdUI->Enable((GetKeyState(key) & 1) != 0); });
    }
    for (UINT id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR}) {
        // The bars have the ids of their commands.
        AddCommand(id, [this, id] {
            if (CControlBar* bar = GetControlBar(id))
                ShowControlBar(bar, (bar->GetStyle() & WS_VISIBLE) ? FALSE : TRUE, FALSE);
        });
        AddUpdate(id, [this, id](CCmdUI* pCmdUI) {
            CControlBar* bar = GetControlBar(id);
            pCmdUI->Enable(bar != nullptr);
            pCmdUI->SetCheck(bar && (bar->GetStyle() & WS_VISIBLE) ? 1 : 0);
        });
    }
}

CFrameWnd::~CFrameWnd() {
    // Covers a frame deleted without passing through OnDestroy, so the application keeps no
    // dangling pointer. No quit message is posted here.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
}

BOOL CFrameWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                       const CRect& rect, CWnd* pParentWnd, LPCSTR lpszMenuName, DWORD dwExStyle,
                       CCreateContext* pContext) {
    (void)lpszMenuName;
    (void)dwExStyle;
    // WS_CHILD is stripped and the id is 0, as a frame is a top-level window. The context travels
    // through the creation parameters to OnCreate. The menu name and extended style are ignored; a
    // menu comes from LoadFrame or SetMenu.
    return CWnd::Create(lpszClassName, lpszWindowName, dwStyle & ~WS_CHILD, rect, pParentWnd, 0,
                        pContext);
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd,
                          CCreateContext* pContext) {
    // The menu is the frame's from the start, so OnCreate finds it.
    if (platform::FindMenuTemplate(nIDResource)) {
        auto menu = std::make_unique<CMenu>();
        // A menu that fails to load leaves the frame without one but does not stop its creation.
        if (menu->LoadMenu(nIDResource)) {
            ui_->ownMenu = std::move(menu);
            menu_ = ui_->ownMenu->m_hMenu;
        }
    }
    std::string title = firstLine(nIDResource);
    // The title is null when the table has no such string, which differs from a string with an
    // empty first line.
    if (!Create(nullptr, platform::FindString(nIDResource) ? title.c_str() : nullptr,
                dwDefaultStyle, rectDefault, pParentWnd, nullptr, 0, pContext))
        return FALSE;
    // This must follow Create, since the key filter needs the window handle. One filter serves the
    // frame for life: it reads accelId_ at each key, so another LoadFrame needs no second one,
    // which would handle keys twice.
    if (platform::FindAccelerators(nIDResource)) {
        accelId_ = nIDResource;
        if (!ui_->keyFilter) {
            ui_->keyFilter = new Ui::KeyFilter(m_hWnd);
            QCoreApplication::instance()->installEventFilter(ui_->keyFilter);
        }
    }
    if (const BitmapResource* icon = platform::FindIcon(nIDResource))
        if (QWidget* host = platform::WidgetOf(m_hWnd))
            host->setWindowIcon(iconOf(*icon));
    return TRUE;
}

int CFrameWnd::OnCreate(CREATESTRUCT* lpCreateStruct) {
    if (menu_)
        DrawMenuBar();
    auto* context = static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams);
    // By the WM_CREATE convention 0 continues and -1 refuses the window, so a view that cannot be
    // made fails the whole frame.
    return OnCreateClient(lpCreateStruct, context) ? 0 : -1;
}

BOOL CFrameWnd::OnCreateClient(CREATESTRUCT* lpcs, CCreateContext* pContext) {
    (void)lpcs;
    // A frame without a view factory is still valid; a derived frame can override this to build
    // its own client area.
    if (pContext && pContext->m_pNewViewClass)
        return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
    if (!pContext || !pContext->m_pNewViewClass)
        return nullptr;
    CView* view = pContext->m_pNewViewClass();
    if (!view)
        return nullptr;
    // The document is set before Create so that the view's creation handlers can already reach it.
    // If Create fails, the view is deleted here. Success does not make it the active view;
    // InitialUpdateFrame or SetActiveView does that.
    view->m_pDocument = pContext->m_pCurrentDoc;
    CRect r;
    GetClientRect(&r);
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, r, this, nID, pContext)) {
        delete view;
        return nullptr;
    }
    return view;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify) {
    (void)bNotify;
    // Stored before the focus moves, so handlers run by SetFocus already see the new view. Null
    // only clears the pointer and leaves the focus where it is.
    m_pViewActive = pViewNew;
    if (pViewNew)
        pViewNew->SetFocus();
}

CDocument* CFrameWnd::GetActiveDocument() const {
    return m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
}

void CFrameWnd::RecalcLayout(BOOL bNotify) {
    (void)bNotify;
    CRect r;
    GetClientRect(&r);
    LayoutControlBars(r);
    // The pane is found by its id, not through m_pViewActive, so it is sized even before a view
    // has been activated.
    if (CWnd* pane = GetDlgItem(static_cast<int>(AFX_IDW_PANE_FIRST)))
        pane->MoveWindow(r);
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) {
    (void)pDoc;
    // A view that was activated earlier is kept. The order below matters: the layout gives the
    // view its size before OnInitialUpdate runs, and the frame is shown only after that, with its
    // content ready.
    if (!m_pViewActive)
        if (auto* pane = dynamic_cast<CView*>(GetDlgItem(static_cast<int>(AFX_IDW_PANE_FIRST))))
            SetActiveView(pane);
    RecalcLayout();
    if (m_pViewActive)
        m_pViewActive->OnInitialUpdate();
    if (bMakeVisible) {
        CWinApp* app = AfxGetApp();
        ShowWindow(app ? app->m_nCmdShow : SW_SHOW);
        if (m_pViewActive)
            m_pViewActive->ShowWindow(SW_SHOW);
    }
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI) {
    // The first target that handles the message ends the search, so a view's handler hides one for
    // the same id in the frame or the application. Update requests take this path too, which keeps
    // an item's state in line with whoever would run its command.
    if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pCmdUI))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pCmdUI))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pCmdUI);
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    RecalcLayout();
}

void CFrameWnd::OnClose() {
    // Destruction ends in PostNcDestroy, which deletes the frame, so destroying it here would free
    // the object while its own handler is still running.
    platform::DestroyWhenIdle(this);
}

void CFrameWnd::OnDestroy() {
    // The view and bars are borrowed pointers and are forgotten before they can dangle. A bar that
    // later calls RemoveControlBar finds nothing to erase, which does no harm.
    m_pViewActive = nullptr;
    bars_.clear();
    ui_->dropMenuBar();
    CWinApp* app = AfxGetApp();
    // Only the main frame ends the message loop; another frame can close while the application
    // goes on.
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
}

void CFrameWnd::PostNcDestroy() {
    // The object is gone after this, so no member may be touched, and a frame must never live on
    // the stack or inside another object.
    delete this;
}

void CFrameWnd::LayoutControlBars(CRect& rect) {
    // An inverted rectangle is flattened to zero size first, because std::clamp below is undefined
    // when its upper bound is less than 0.
    rect.right = std::max(rect.left, rect.right);
    rect.bottom = std::max(rect.top, rect.bottom);
    // Bars are placed in the order they registered, each taking its height from what is left. In a
    // client area 600 high, a top bar of 28, a bottom bar of 20 and a top bar of 30 start at 0,
    // 580 and 28, and the view gets 58 to 580. Hidden bars take no room.
    for (CControlBar* bar : bars_) {
        if (!bar->GetSafeHwnd() || !(bar->GetStyle() & WS_VISIBLE))
            continue;
        int height = std::clamp(bar->CalcHeight(), 0, rect.Height());
        if (bar->GetBarStyle() & CBRS_BOTTOM) {
            rect.bottom -= height;
            bar->MoveWindow(rect.left, rect.bottom, rect.Width(), height);
        } else {
            bar->MoveWindow(rect.left, rect.top, rect.Width(), height);
            rect.top += height;
        }
    }
}

CMenu* CFrameWnd::GetMenu() const {
    return CMenu::FromHandle(menu_);
}

BOOL CFrameWnd::SetMenu(CMenu* pMenu) {
    // Only the handle is kept, so the caller must keep its menu alive while it is shown. A menu
    // from LoadFrame stays held in ui_ even when another replaces it.
    menu_ = pMenu ? pMenu->m_hMenu : nullptr;
    DrawMenuBar();
    return TRUE;
}

void CFrameWnd::DrawMenuBar() {
    QWidget* host = m_hWnd ? platform::WidgetOf(m_hWnd) : nullptr;
    if (!host)
        return;
    CMenu* menu = GetMenu();
    if (!menu) {
        ui_->dropMenuBar();
        platform::SetMenuBarWidget(this, nullptr);
        return;
    }
    QMenuBar* bar = ui_->menuBar;
    if (!bar) {
        bar = new QMenuBar(host);
        bar->setNativeMenuBar(false);
        bar->setStyle(&rightEndStyle());
        ui_->menuBar = bar;
    }
    clearActions(bar);
    // The first item with the help flag and every item after it stand at the
    // right end of the bar, in their order.
    bool rightEnd = false;
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        auto pos = static_cast<UINT>(i);
        UINT state = menu->GetMenuState(pos, MF_BYPOSITION);
        if (state & MF_SEPARATOR)
            continue;
        if ((state & MF_HELP) && !rightEnd) {
            rightEnd = true;
            bar->addSeparator();
        }
        CString text;
        menu->GetMenuString(pos, text, MF_BYPOSITION);
        bool enabled = !(state & (MF_GRAYED | MF_DISABLED));
        if (CMenu* sub = menu->GetSubMenu(i)) {
            QMenu* popup = makePopup(bar, sub->m_hMenu, pos, menuText(text), m_hWnd, true);
            popup->menuAction()->setEnabled(enabled);
            bar->addMenu(popup);
        } else {
            bar->addAction(makeCommand(bar, menuText(text), menu->GetMenuItemID(i), state, m_hWnd,
                                       menu->m_hMenu));
        }
    }
    bar->show();
    platform::SetMenuBarWidget(this, bar);
}

void CFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu) {
    (void)nIndex;
    if (!pPopupMenu || bSysMenu)
        return;
    // The count is read again each time: an update may change the menu.
    for (int i = 0; i < pPopupMenu->GetMenuItemCount(); ++i) {
        UINT id = pPopupMenu->GetMenuItemID(i);
        // Separators have id 0 and pop-ups report 0xFFFFFFFF; neither has a command to update.
        if (id == 0 || id == 0xFFFFFFFF)
            continue;
        CMenuItemCmdUI ui(id, pPopupMenu, static_cast<UINT>(i));
        ui.DoUpdate(this, TRUE);
    }
}

void CFrameWnd::OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu) {
    // The closed test must come first: 0xFFFF also contains the MF_POPUP and MF_SEPARATOR bits, so
    // the next branch would blank the pane instead of showing the idle text.
    if (nFlags == kMenuClosed && !hSysMenu)
        SetMessageText(AFX_IDS_IDLEMESSAGE);
    else if (nItemID == 0 || (nFlags & (MF_POPUP | MF_SEPARATOR)))
        SetMessageText("");
    else
        SetMessageText(nItemID);
}

BOOL CFrameWnd::PreTranslateKey(UINT, UINT) {
    return FALSE;
}

BOOL CFrameWnd::TranslateAccelerator(UINT nVirtKey, UINT nFlags) {
    const ACCEL* accel = findAccelerator(accelId_, nVirtKey, nFlags);
    if (!accel)
        return FALSE;
    // Copied because the update below runs handlers, after which the table entry is not read
    // again.
    WORD cmd = accel->cmd;
    CCmdUI state(cmd);
    state.DoUpdate(this, TRUE);
    // The command's update runs at the moment of the key press, so a menu that has not been opened
    // lately cannot let a disabled command through.
    if (state.m_bEnableChanged && !state.m_bEnabled)
        return FALSE;
    // The high word 1 marks a command from an accelerator.
    SendMessage(WM_COMMAND, static_cast<WPARAM>(cmd) | (WPARAM{1} << 16), 0);
    return TRUE;
}

void CFrameWnd::AddControlBar(CControlBar* pBar) {
    // Null and repeated bars are ignored, since a bar listed twice would take its height twice in
    // the layout. The list does not own its bars.
    if (pBar && std::find(bars_.begin(), bars_.end(), pBar) == bars_.end())
        bars_.push_back(pBar);
}

void CFrameWnd::RemoveControlBar(CControlBar* pBar) {
    bars_.erase(std::remove(bars_.begin(), bars_.end(), pBar), bars_.end());
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) const {
    for (CControlBar* bar : bars_)
        if (bar->GetDlgCtrlID() == nID)
            return bar;
    return nullptr;
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay) {
    (void)bDelay;
    if (!pBar || !pBar->GetSafeHwnd())
        return;
    // SW_SHOWNA shows the bar without activating it. The layout must follow, as the view has to
    // give up or regain the bar's space.
    pBar->ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
    RecalcLayout();
}

void CFrameWnd::OnIdleUpdateCmdUI() {
    // A copy: an update may make or remove bars.
    std::vector<CControlBar*> bars = bars_;
    // The search must come first in the condition: it compares only the pointer, so a bar deleted
    // by an earlier update in this loop is skipped without being dereferenced.
    for (CControlBar* bar : bars)
        if (std::find(bars_.begin(), bars_.end(), bar) != bars_.end() && bar->GetSafeHwnd() &&
            (bar->GetStyle() & WS_VISIBLE))
            bar->OnUpdateCmdUI(this, TRUE);
}

void CFrameWnd::SetMessageText(LPCSTR lpszText) {
    // Without a status bar of that id the text is dropped.
    if (auto* status = dynamic_cast<CStatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR)))
        status->SetPaneText(0, lpszText ? lpszText : "", TRUE);
}

void CFrameWnd::SetMessageText(UINT nID) {
    // An id with no string clears the pane, because firstLine then returns an empty text.
    SetMessageText(firstLine(nID ? nID : AFX_IDS_IDLEMESSAGE).c_str());
}
