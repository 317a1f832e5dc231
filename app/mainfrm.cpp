/*
 * Builds the browser's top-level window and routes what reaches it to the active document and
 * view. Commands and their enabling are registered in the constructor, while window messages
 * arrive through WindowProc and the overridden handlers. OnCreate makes the bars first, since
 * LayoutFields and FillTitleFields look their controls up by id. Loading and searching are passed
 * on to the view and the library, and the frame is then repainted, which refills the title and
 * address fields from the document. Two transfer states, bTransferingFile and HTLoadInProgress,
 * decide whether a user menu may load, whether Escape is taken, and whether closing must first
 * refuse loads.
 */
#include "app/mainfrm.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/history.h"
#include "app/mailer.h"
#include "app/usermenu.h"
#include "document/winvedoc.h"
#include "library/htaccess.h"
#include "library/htparse.h"
#include "library/winutils.h"
#include "platform/commdlg/finddlg.h"
#include "platform/framework/winapp.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/profile.h"
#include "resources/resource.h"
#include "view/au.h"
#include "view/winvevw.h"

namespace {

// The find dialog's notification message, registered before the program
// starts.
const UINT WM_FINDREPLACE = RegisterWindowMessage("commdlg_FindReplace");

const UINT buttons[] = {
    ID_FILE_OPENURL, ID_FILE_SAVE, ID_SEPARATOR,  ID_NAV_BACK,  ID_NAV_FOWARD, ID_SEPARATOR,
    ID_RELOAD,       ID_HOME,      ID_SEPARATOR,  ID_EDIT_COPY, ID_EDIT_PASTE, ID_SEPARATOR,
    ID_EDIT_FIND,    ID_SEPARATOR, ID_FILE_PRINT, ID_SEPARATOR, ID_APP_ABOUT,
};

const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

// MIDI-input notifications (the wave-output ones come with the device).
constexpr UINT MM_MIM_OPEN = 0x3C1;
// Both ends belong to the range that WindowProc tests, so 0x3C1 to 0x3C6 covers six messages.
constexpr UINT MM_MIM_LONGERROR = 0x3C6;

// Null when the bar has no such control or the control is not an edit field; copySelection and
// hasSelection both accept that null.
CEdit* field(CWnd& bar, UINT id) {
    return dynamic_cast<CEdit*>(bar.GetDlgItem(static_cast<int>(id)));
}

// A field keeps its height and its place; only its width follows the frame.
void placeField(CWnd& bar, UINT id, int x, int y, int width) {
    CWnd* f = bar.GetDlgItem(static_cast<int>(id));
    if (!f)
        return;
    CRect r;
    // The rectangle is in screen coordinates, which does no harm because only its height is used.
    // A narrow client area can make the requested width negative, for example 100 - 151 = -51, and
    // it is then held at 0.
    f->GetWindowRect(&r);
    f->MoveWindow(x, y, std::max(0, width), r.Height(), TRUE);
    f->Invalidate(TRUE);
}

// Copies a field's selection to the clipboard and removes the selection.
void copySelection(CEdit* edit) {
    if (!edit)
        return;
    int start = 0;
    int end = 0;
    edit->GetSel(start, end);
    // An empty selection leaves the clipboard as it is, so OnEditCopy can try both fields without
    // the unselected one wiping out the other's text.
    if (start == end)
        return;
    edit->Copy();
    edit->SetSel(-1, 0);
}

bool hasSelection(CEdit* edit) {
    if (!edit)
        return false;
    int start = 0;
    int end = 0;
    edit->GetSel(start, end);
    return start != end;
}

} // namespace

CMainFrame* MainFrame() {
    return dynamic_cast<CMainFrame*>(AfxGetMainWnd());
}

void CDocTitleBar::OnPaint() {
    CDialogBar::OnPaint();
    if (auto* frame = dynamic_cast<CMainFrame*>(GetParent()))
        frame->FillTitleFields();
}

// Handlers are registered before the window exists; they capture the frame and look controls up
// only when they run. The Search button stays enabled because OnSearchButton itself checks for a
// searchable page, while the two save commands and the help index stay disabled.
CMainFrame::CMainFrame() {
    AddCommand(ID_HISTORY, [this] { OnHistory(); });
    AddCommand(ID_EDIT_COPY, [this] { OnEditCopy(); });
    AddCommand(ID_NAV_BACK, [this] { OnNavBack(); });
    AddCommand(ID_NAV_FOWARD, [this] { OnNavFoward(); });
    AddCommand(IDC_SEARCHBUTTON, [this] { OnSearchButton(); });
    AddUpdate(IDC_SEARCHBUTTON, [](CCmdUI* ui) { ui->Enable(TRUE); });
    AddUpdate(ID_EDIT_COPY, [this](CCmdUI* ui) { OnUpdateEditCopy(ui); });
    for (UINT id : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_HELP_INDEX})
        AddUpdate(id, [](CCmdUI* ui) { ui->Enable(FALSE); });
    addUserMenuCommands();
}

void CMainFrame::addUserMenuCommands() {
    using Handler = void (CMainFrame::*)(UINT);
    // Indexed by menu number less one, so menu 3 uses entry 2. The table must hold one handler for
    // each of the kUserMenuCount menus: a larger count would leave null member pointers at its
    // end.
    static constexpr Handler handlers[kUserMenuCount] = {
        &CMainFrame::OnMenu1ItemSelected, &CMainFrame::OnMenu2ItemSelected,
        &CMainFrame::OnMenu3ItemSelected, &CMainFrame::OnMenu4ItemSelected,
        &CMainFrame::OnMenu5ItemSelected, &CMainFrame::OnMenu6ItemSelected,
        &CMainFrame::OnMenu7ItemSelected, &CMainFrame::OnMenu8ItemSelected,
        &CMainFrame::OnMenu9ItemSelected, &CMainFrame::OnMenu10ItemSelected,
    };
    for (int menu = 1; menu <= kUserMenuCount; ++menu)
        for (int item = 1; item <= kUserMenuHandledItems; ++item) {
            auto id = static_cast<UINT>(GetMenuId(menu, item));
            Handler handler = handlers[menu - 1];
            // The id and handler are captured by value because both change with each turn of the
            // loop and the command runs long after it.
            AddCommand(id, [this, handler, id] { (this->*handler)(id); });
        }
}

CMainFrame::~CMainFrame() {
    // The frame owns the menus that InsertUserMenus put into these slots. The menu bar itself is a
    // member and is released after this body.
    for (CMenu*& menu : userMenu) {
        delete menu;
        menu = nullptr;
    }
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    // Each incoming value is the default for its setting, so a missing entry keeps the caller's
    // place or size. This has to precede the base call, which receives the adjusted structure.
    cs.x = ReadProfileInt("Main Window", "x", cs.x, SettingKind::WindowPlace);
    cs.y = ReadProfileInt("Main Window", "y", cs.y, SettingKind::WindowPlace);
    cs.cx = ReadProfileInt("Main Window", "width", cs.cx, SettingKind::WindowSize);
    cs.cy = ReadProfileInt("Main Window", "height", cs.cy, SettingKind::WindowSize);
    return CFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate(CREATESTRUCT* lpCreateStruct) {
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    if (!m_wndToolBar.Create(this) || !m_wndToolBar.LoadBitmap(IDR_MAINFRAME) ||
        !m_wndToolBar.SetButtons(buttons, static_cast<int>(std::size(buttons))))
        return -1;
    if (!m_wndStatusBar.Create(this) ||
        !m_wndStatusBar.SetIndicators(indicators, static_cast<int>(std::size(indicators))))
        return -1;
    if (!m_wndDocTitleBar.Create(this, IDD_DOCTITLEBAR, CBRS_TOP, IDD_DOCTITLEBAR)) {
        Trace("Failed to create DocTitleBar\n");
        return -1;
    }
    if (!m_wndSearchBar.Create(this, IDD_SEARCHBAR, CBRS_BOTTOM, IDD_SEARCHBAR)) {
        Trace("Failed to create DocTitleBar\n");
        return -1;
    }
    LayoutFields();
    CreateUserMenus();
    iMemDebug = ReadProfileSwitch("Main", "Memory Debugging", "no", 16) ? 1 : 0;
    return 0;
}

void CMainFrame::OnMove(int x, int y) {
    CFrameWnd::OnMove(x, y);
    LayoutFields();
}

void CMainFrame::OnSize(UINT nType, int cx, int cy) {
    CFrameWnd::OnSize(nType, cx, cy);
    LayoutFields();
}

// The widths leave fixed margins. For a client width of 640, title and address get 489 and end at
// 604, while the search text gets 439 and ends at 554, leaving room to its right.
void CMainFrame::LayoutFields() {
    CRect client;
    GetClientRect(&client);
    int w = client.Width();
    placeField(m_wndDocTitleBar, IDC_DOCTITLE, 115, 4, w - 151);
    placeField(m_wndDocTitleBar, IDC_DOCURL, 115, 32, w - 151);
    placeField(m_wndSearchBar, IDC_SEARCHTEXT, 115, 4, w - 201);
}

CWinveltrView* CMainFrame::ActiveView() const {
    return dynamic_cast<CWinveltrView*>(GetActiveView());
}

CWinveltrDoc* CMainFrame::ActiveDoc() const {
    return dynamic_cast<CWinveltrDoc*>(GetActiveDocument());
}

// A field keeps its selection while its text stays the same. A one-line
// field shows a control byte (a line end or an escape in a page's title) as
// a blank.
static void fillField(CWnd& bar, UINT id, const CString* text) {
    CWnd* f = bar.GetDlgItem(static_cast<int>(id));
    if (!f)
        return;
    std::string wanted = text ? text->c_str() : "";
    // The cast matters where char is signed: without it, bytes from 0x80 up would be negative,
    // count as below 0x20 and turn into blanks.
    for (char& c : wanted)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    // The comparison uses the cleaned text, which is what an earlier call wrote. Skipping an equal
    // text also matters because this runs during painting, and setting the text each time could
    // ask for yet another repaint.
    CString now;
    f->GetWindowText(now);
    if (now != wanted.c_str())
        f->SetWindowText(wanted.c_str());
}

void CMainFrame::FillTitleFields() {
    CWinveltrDoc* doc = ActiveDoc();
    fillField(m_wndDocTitleBar, IDC_DOCTITLE, doc ? doc->getTitle() : nullptr);
    // The address as it may be shown: without its password.
    CString address = doc && doc->getURL() ? HTWithoutPassword(*doc->getURL()).c_str() : "";
    fillField(m_wndDocTitleBar, IDC_DOCURL, &address);
}

void CMainFrame::OnPaint() {
    // Nothing is drawn with it, but constructing it marks the window's update region as painted;
    // without that, paint messages would keep coming.
    CPaintDC dc(this);
    FillTitleFields();
}

// The title is copied last, so it is what the clipboard holds when both fields have a selection.
// OnUpdateEditCopy has to test the same two fields.
void CMainFrame::OnEditCopy() {
    copySelection(field(m_wndDocTitleBar, IDC_DOCURL));
    copySelection(field(m_wndDocTitleBar, IDC_DOCTITLE));
}

void CMainFrame::OnUpdateEditCopy(CCmdUI* pCmdUI) {
    pCmdUI->Enable(hasSelection(field(m_wndDocTitleBar, IDC_DOCURL)) ||
                   hasSelection(field(m_wndDocTitleBar, IDC_DOCTITLE)));
}

void CMainFrame::OnSearchButton() {
    CWinveltrDoc* doc = ActiveDoc();
    // A page without an address has nothing to search.
    if (!doc || !doc->m_docAnchor || !doc->getURL())
        return;
    CString keywords;
    if (CWnd* f = m_wndSearchBar.GetDlgItem(static_cast<int>(IDC_SEARCHTEXT)))
        f->GetWindowText(keywords);
    // A missing search field leaves the keywords empty, and the search is still made.
    HTSearch(keywords.c_str(), doc->m_docAnchor);
    Invalidate(TRUE);
    UpdateWindow();
}

LRESULT CMainFrame::OnFindReplace(WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    CWinveltrView* view = ActiveView();
    if (!view || !view->m_cfrd)
        return 0;
    CFindReplaceDialog* dialog = CFindReplaceDialog::GetNotifier(lParam);
    if (!dialog)
        return 0;
    // Termination is tested first, and the view's pointer is cleared so that later notifications
    // stop at the m_cfrd check above.
    if (dialog->IsTerminating()) {
        // The dialog takes its window down itself once it has told us; the
        // keys go to the page again.
        view->m_cfrd = nullptr;
        view->SetFocus();
    } else if (dialog->FindNext()) {
        view->FindString(dialog->GetFindString().c_str());
    }
    return 0;
}

void CMainFrame::OnDropFiles(HDROP hDropInfo) {
    if (CWinveltrView* view = ActiveView())
        view->OnDropFiles(hDropInfo);
    else
        DragFinish(hDropInfo);
}

// Turns navigation keys into the vertical scroll messages a scroll bar would send, so the view
// needs no separate key handling for them. Other keys are ignored here.
void CMainFrame::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    (void)nRepCnt;
    (void)nFlags;
    CView* view = GetActiveView();
    if (!view)
        return;
    UINT code;
    switch (nChar) {
    case VK_PRIOR:
        code = SB_PAGEUP;
        break;
    case VK_NEXT:
        code = SB_PAGEDOWN;
        break;
    case VK_HOME:
        code = SB_TOP;
        break;
    case VK_END:
        code = SB_BOTTOM;
        break;
    case VK_UP:
        code = SB_LINEUP;
        break;
    case VK_DOWN:
        code = SB_LINEDOWN;
        break;
    default:
        return;
    }
    view->SendMessage(WM_VSCROLL, MAKEWPARAM(static_cast<WORD>(code), 0), 0);
}

BOOL CMainFrame::PreTranslateKey(UINT nVirtKey, UINT nFlags) {
    // Escape is consumed only without modifier flags and while something is loading; otherwise
    // FALSE leaves it to normal handling.
    if (nVirtKey != VK_ESCAPE || nFlags != 0 || !(bTransferingFile || HTLoadInProgress()))
        return FALSE;
    HTCancelTransfer();
    return TRUE;
}

void CMainFrame::OnClose() {
    if (bTransferingFile || HTLoadInProgress())
        HTRefuseLoads();
    // Called without a check because it does nothing when no send runs. It comes before the base
    // close so that a send waiting on its socket returns.
    CancelMail();
    CFrameWnd::OnClose();
}

void CMainFrame::CreateUserMenus() {
    auto bar = std::make_unique<CMenu>();
    if (!bar->LoadMenu(IDR_MAINFRAME))
        OutputDebugString("Unable to load menu! \r\n");
    InsertUserMenus(*bar, userMenu);
    // The window gets the raw pointer and the member keeps ownership. Moving the unique_ptr does
    // not move the menu, so the pointer stays valid, and a previous bar is released only after the
    // new one is set.
    SetMenu(bar.get());
    m_userMenuBar = std::move(bar);
}

void CMainFrame::OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu) {
    if (nFlags == 0xFFFF || !hSysMenu || nItemID < 10000 || nItemID > 11000)
        return;
    // The popup's handle, not the id, decides which slot records the item.
    for (int slot = 0; slot < kUserMenuCount; ++slot)
        if (userMenu[slot] && userMenu[slot]->GetSafeHmenu() == hSysMenu) {
            lastMenuItemSelected[slot] = static_cast<WORD>(nItemID);
            return;
        }
}

void CMainFrame::OnMenuItemSelected(int menu, UINT nID) {
    int item = 0;
    // The item is the one the command names, whatever was highlighted last.
    if (UserMenuOfId(nID, &item) != menu)
        return;
    CString address;
    if (!UserMenuAddress(menu, item, &address))
        return;
    CWinveltrView* view = ActiveView();
    // No load starts while another runs.
    if (!view || bTransferingFile || HTLoadInProgress())
        return;
    view->LoadDocument(address, 0, 0, 0);
    Invalidate(TRUE);
    UpdateWindow();
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The message number is obtained at run time, so it cannot be a case label in the switch
    // below.
    if (message == WM_FINDREPLACE)
        return OnFindReplace(wParam, lParam);
    switch (message) {
    case MM_WOM_OPEN:
        OutputDebugString("MM_WOM_OPEN\r\n");
        return 1;
    case MM_WOM_CLOSE:
        OutputDebugString("MM_WOM_CLOSE\r\n");
        return 1;
    case MM_WOM_DONE:
        OutputDebugString("MM_WOM_DONE\r\n");
        // For this message wParam carries the handle of the wave device that finished the buffer.
        AuPlaybackDone(reinterpret_cast<HWAVEOUT>(wParam));
        return 1;
    default:
        break;
    }
    if (message >= MM_MIM_OPEN && message <= MM_MIM_LONGERROR) {
        OutputDebugString("MIDI callback message received.\r\n");
        return 1;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}
