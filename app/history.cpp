// The navigation history of the main frame, the history window and the Open
// URL dialog.
#include "app/history.h"

#include <cstring>

#include "app/mainfrm.h"
#include "document/winvedoc.h"
#include "library/htaccess.h"
#include "library/winutils.h"
#include "platform/framework/winapp.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/format.h"
#include "platform/kernel/profile.h"
#include "platform/user/msgbox.h"
#include "resources/resource.h"
#include "view/winvevw.h"

// CURLDlg::OnOK fills it with at most 255 characters; cancelling the dialog leaves the earlier
// address in place.
char strCurrURL[512];

// While a transfer runs no command starts another load or moves the history.
static bool transferRunning() {
    return bTransferingFile || HTLoadInProgress();
}

// The address the Open URL dialog shows while the hotlist is empty.
static const char* const kBuiltInHome = "http://localhost/";

// Appends at the tail wherever the current position is, and makes the new entry current. Entries
// ahead of the old position are dropped by HistoryStep, not here.
void CMainFrame::AddToHistoryList(const char* address) {
    if (!m_bRegisterVisit)
        return;
    m_HistListPos = m_historylist.AddTail(address);
    if (m_historydialog)
        m_historydialog->Refresh();
}

// Fits the history to a coming load of `address`. With A, B, C and A current, a load of B makes B
// current, keeps C and turns recording off; a load of D removes C and B, so that recording D
// leaves A, D. The result is -1 when recording was left alone, otherwise the flag's former value,
// with which the caller can restore it.
int CMainFrame::HistoryStep(const char* address) {
    if (!m_bRegisterVisit || m_historylist.IsEmpty() || !m_HistListPos ||
        m_HistListPos == m_historylist.GetTailPosition())
        return -1;
    POSITION current = m_HistListPos;
    // The tail was ruled out above, so there is a next entry and GetAt gets a valid position.
    POSITION next = current;
    m_historylist.GetNext(next);
    if (m_historylist.GetAt(next) == CString(address)) {
        // A step forward along the history: that entry becomes current and
        // the load is not recorded.
        m_HistListPos = next;
        int previous = m_bRegisterVisit;
        m_bRegisterVisit = 0;
        return previous;
    }
    // Ends because the current position is itself in the list; that entry is kept.
    while (m_historylist.GetTailPosition() != current)
        m_historylist.RemoveTail();
    m_HistListPos = m_historylist.GetTailPosition();
    return -1;
}

// With the flag at 0, AddToHistoryList and HistoryStep both return at once, so the load neither
// adds nor removes entries. The former value is put back rather than 1, so recording that was
// already off stays off.
void CMainFrame::LoadUnrecorded(const CString& address) {
    CWinveltrView* view = ActiveView();
    if (!view)
        return;
    int previous = m_bRegisterVisit;
    m_bRegisterVisit = 0;
    view->LoadDocument(address, bBinTransfer, 0, 0);
    m_bRegisterVisit = previous;
}

void CMainFrame::StepHistory(bool forward) {
    if (transferRunning() || !ActiveView() || m_historylist.IsEmpty() || !m_HistListPos)
        return;
    // Moves a copy: past either end it becomes null, and the current position must then stay as it
    // was.
    POSITION pos = m_HistListPos;
    if (forward)
        m_historylist.GetNext(pos);
    else
        m_historylist.GetPrev(pos);
    if (!pos)
        return;
    // Set before the load, since an unrecorded load does not move the position itself.
    m_HistListPos = pos;
    LoadUnrecorded(CString(m_historylist.GetAt(pos)));
    if (m_historydialog)
        m_historydialog->Refresh();
}

void CMainFrame::OnNavBack() {
    StepHistory(false);
}

void CMainFrame::OnNavFoward() {
    StepHistory(true);
}

// The one history window, made on first use and destroyed at program exit.
// Its window goes with the main window that owns it; a later main window
// gets a new one.
static CHistoryDialog* historyWindow = nullptr;

static void destroyHistoryWindow() {
    delete historyWindow;
    historyWindow = nullptr;
}

void CMainFrame::OnHistory() {
    if (historyWindow && !historyWindow->GetSafeHwnd()) {
        // The frame's pointer is cleared before the delete, or AddToHistoryList and StepHistory
        // would refresh a destroyed object.
        if (m_historydialog == historyWindow)
            m_historydialog = nullptr;
        destroyHistoryWindow();
    }
    if (!historyWindow) {
        static bool registered = false;
        historyWindow = new CHistoryDialog;
        if (!registered)
            std::atexit(destroyHistoryWindow);
        registered = true;
    }
    if (!m_historydialog)
        m_historydialog = historyWindow;
    historyWindow->Refresh();
    historyWindow->ShowWindow(SW_SHOW);
}

CHistoryDialog::CHistoryDialog(CWnd* pParent) : CDialog(IDD_HISTORY, pParent) {
    AddNotify(IDC_HISTORYLIST, LBN_DBLCLK, [this] { OnDblclkHistorylist(); });
    AddNotify(IDC_HISTORYLIST, LBN_SELCHANGE, [this] { OnSelchangeHistorylist(); });
    AddCommand(IDC_HISTDISMISS, [this] { OnClickedHistDismiss(); });
    AddCommand(IDC_HISTLOAD, [this] { OnClickedHistLoad(); });
    Create(IDD_HISTORY, pParent);
}

CHistoryDialog::~CHistoryDialog() {
    DestroyWindow();
}

// Null when the control is absent or is not a list box; callers test for it.
static CListBox* historyList(CWnd* dialog) {
    return dynamic_cast<CListBox*>(dialog->GetDlgItem(static_cast<int>(IDC_HISTORYLIST)));
}

void CHistoryDialog::Refresh() {
    Invalidate(TRUE);
    UpdateWindow();
}

// Rebuilds the list from the frame's history on each paint, in history order, so a row number is
// also the index of its entry. OnDblclkHistorylist relies on this.
void CHistoryDialog::OnPaint() {
    CDialog::OnPaint();
    CMainFrame* frame = MainFrame();
    CListBox* list = historyList(this);
    if (!frame || !frame->GetActiveDocument() || !list)
        return;
    list->ResetContent();
    int index = 0;
    for (POSITION pos = frame->m_historylist.GetHeadPosition(); pos; ++index) {
        // GetNext moves pos on, so the entry's own position is kept for the comparison. Comparing
        // positions rather than addresses marks the right row when an address occurs twice.
        POSITION node = pos;
        const CString& address = frame->m_historylist.GetNext(pos);
        list->AddString(address.c_str());
        if (node == frame->m_HistListPos)
            list->SetCurSel(index);
    }
}

void CHistoryDialog::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    CWnd* list = GetDlgItem(static_cast<int>(IDC_HISTORYLIST));
    CWnd* load = GetDlgItem(static_cast<int>(IDC_HISTLOAD));
    CWnd* dismiss = GetDlgItem(static_cast<int>(IDC_HISTDISMISS));
    if (!list || !load || !dismiss)
        return;
    // With cx = 500, each button is 100 wide: Dismiss at x = 100, Load at x = 300.
    int m = cx / 5;
    list->MoveWindow(4, 4, cx - 7, cy - 30, TRUE);
    load->MoveWindow(cx - 2 * m, cy - 25, m, 22, TRUE);
    dismiss->MoveWindow(m, cy - 25, m, 22, TRUE);
}

void CHistoryDialog::OnDblclkHistorylist() {
    CMainFrame* frame = MainFrame();
    CListBox* list = historyList(this);
    if (transferRunning() || !frame || !list)
        return;
    int index = list->GetCurSel();
    if (index == LB_ERR)
        return;
    // Null when the history has become shorter than the row number since the list was filled.
    POSITION node = frame->m_historylist.FindIndex(index);
    if (!node)
        return;
    frame->m_HistListPos = node;
    CString address;
    list->GetText(index, address);
    if (!frame->ActiveView())
        return;
    frame->LoadUnrecorded(address);
    Refresh();
}

// Loads the selected row and hides the window, whereas a double click leaves it open.
void CHistoryDialog::OnClickedHistLoad() {
    CListBox* list = historyList(this);
    if (transferRunning() || !list)
        return;
    int index = list->GetCurSel();
    if (index == LB_ERR)
        return;
    CString address;
    list->GetText(index, address);
    CMainFrame* frame = MainFrame();
    if (!frame || !frame->ActiveView())
        return;
    frame->LoadUnrecorded(address);
    ShowWindow(SW_HIDE);
}

void CHistoryDialog::OnClickedHistDismiss() {
    ShowWindow(SW_HIDE);
}

CURLDlg::CURLDlg(CWnd* pParent) : CDialog(IDD_URLDLG, pParent), m_parentWnd(pParent) {}

CURLDlg::~CURLDlg() = default;

void CURLDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // Ties m_CBox to the combo box; OnInitDialog and OnOK work through m_CBox and need this done
    // first.
    DDX_Control(pDX, static_cast<int>(IDC_URLCOMBO), m_CBox);
}

BOOL CURLDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_CBox.SetWindowText(kBuiltInHome);
    // Reads URL0, URL1 and so on up to the first missing or empty key. With URL0, URL1 and URL3
    // set, only the first two are listed.
    for (int i = 0;; ++i) {
        char key[20];
        char value[256];
        wsprintf(key, "URL%d", i);
        GetPrivateProfileString("HotList", key, "", value, sizeof value, kIniFile);
        if (!*value)
            break;
        // The first hotlist entry replaces the built-in address in the edit field.
        if (i == 0)
            m_CBox.SetWindowText(value);
        // Index -1 appends without sorting, which keeps the order of the settings. A failed
        // insertion is only traced, and the loop goes on.
        int added = m_CBox.InsertString(-1, value);
        if (added == CB_ERR || added == CB_ERRSPACE)
            OutputDebugString("Error adding string to combobox!\r\n");
    }
    if (m_CBox.GetExtendedUI())
        m_CBox.SetExtendedUI(FALSE);
    return TRUE;
}

void CURLDlg::OnOK() {
    // Read before the base class ends the dialog, while the control still exists.
    m_CBox.GetWindowText(strCurrURL, 256);
    CDialog::OnOK();
}
