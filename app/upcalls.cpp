#include "app/upcalls.h"

#include "app/anndlg.h"
#include "app/ftplogin.h"
#include "app/history.h"
#include "app/maildlg.h"
#include "app/mainfrm.h"
#include "app/pan.h"
#include "app/wveltra.h"
#include "document/htext.h"
#include "document/winvedoc.h"
#include "library/htupcall.h"
#include "platform/kernel/clock.h"
#include "platform/user/msgbox.h"
#include "resources/resource.h"
#include "view/au.h"
#include "view/image.h"
#include "view/winvevw.h"

namespace {

// The progress line: pane 0 of the status bar. Its writers keep the thread
// busy afterwards, so the bar is painted at once, but at most once per pump
// interval of the blocking hook: a text set in between is painted by the
// next pump, or by the end of the load.
constexpr DWORD kProgressPaintMs = 50;
DWORD progressPainted = 0;
bool progressPaintedOnce = false;

void paintStatusBar(CStatusBar& bar) {
    bar.UpdateWindow();
    progressPainted = GetTickCount();
    progressPaintedOnce = true;
}

void showProgress(const char* text) {
    CMainFrame* frame = MainFrame();
    if (!frame || !frame->m_wndStatusBar.GetSafeHwnd())
        return;
    CStatusBar& bar = frame->m_wndStatusBar;
    bar.SetPaneText(0, text ? text : "", TRUE);
    if (!progressPaintedOnce || GetTickCount() - progressPainted >= kProgressPaintMs)
        paintStatusBar(bar);
}

// Once a load has ended the last count written is on the screen, and the
// progress line shows the idle text again, painted by the message loop.
void endProgress() {
    CMainFrame* frame = MainFrame();
    if (!frame || !frame->m_wndStatusBar.GetSafeHwnd())
        return;
    CStatusBar& bar = frame->m_wndStatusBar;
    if (bar.GetUpdateRect(nullptr))
        paintStatusBar(bar);
    frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
}

// Each path is added behind its own bar, so an empty list given a.tmp and b.tmp becomes
// "|a.tmp|b.tmp". A reader has to expect the leading bar; Windows file names can't contain one.
void addTempFile(const char* path) {
    theApp.csTempFilesToDelete += "|";
    theApp.csTempFilesToDelete += path ? path : "";
}

int loadInView(const char* address) {
    CMainFrame* frame = MainFrame();
    CWinveltrView* view = frame ? frame->ActiveView() : nullptr;
    if (!view)
        return 0;
    return view->LoadDocument(address, bBinTransfer, 0, 0);
}

// Shows or hides a bar of the frame; returns whether it was visible.
int showBar(CControlBar& bar, int show) {
    CMainFrame* frame = MainFrame();
    if (!frame || !bar.GetSafeHwnd())
        return 0;
    // Read before the change, so that a caller can put the earlier state back. IsWindowVisible
    // also reports 0 for a bar whose parent window is hidden.
    BOOL was = bar.IsWindowVisible();
    frame->ShowControlBar(&bar, show ? TRUE : FALSE, FALSE);
    return was;
}

int viewSearchBar(int show) {
    CMainFrame* frame = MainFrame();
    return frame ? showBar(frame->m_wndSearchBar, show) : 0;
}

// Same action as viewSearchBar, with the earlier visibility dropped.
void librarySearchBar(int show) {
    viewSearchBar(show);
}

int historyStep(const char* address) {
    CMainFrame* frame = MainFrame();
    return frame ? frame->HistoryStep(address) : -1;
}

void addToHistory(const char* address) {
    if (CMainFrame* frame = MainFrame())
        frame->AddToHistoryList(address);
}

void repaintTitleBar() {
    CMainFrame* frame = MainFrame();
    if (!frame || !frame->m_wndDocTitleBar.GetSafeHwnd())
        return;
    // The fields are filled before the paint is forced; in the other order UpdateWindow would draw
    // the old ones.
    frame->FillTitleFields();
    frame->m_wndDocTitleBar.Invalidate(TRUE);
    frame->m_wndDocTitleBar.UpdateWindow();
}

// The mouse feedback: the repaint is left to the message loop.
void setProgressText(const char* text) {
    CMainFrame* frame = MainFrame();
    if (frame && frame->m_wndStatusBar.GetSafeHwnd())
        frame->m_wndStatusBar.SetPaneText(0, text ? text : "", TRUE);
}

int isMenuChecked(UINT id) {
    CMainFrame* frame = MainFrame();
    CMenu* menu = frame ? frame->GetMenu() : nullptr;
    if (!menu)
        return 0;
    UINT state = menu->GetMenuState(id, MF_BYCOMMAND);
    // GetMenuState returns 0xFFFFFFFF for an id the menu does not have. That value has every bit
    // set, so testing MF_CHECKED alone would report a missing item as checked.
    return state != 0xFFFFFFFF && (state & MF_CHECKED) ? 1 : 0;
}

void checkMenuItem(UINT id, int checked) {
    CMainFrame* frame = MainFrame();
    if (CMenu* menu = frame ? frame->GetMenu() : nullptr)
        menu->CheckMenuItem(id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void showTitleBar(int show) {
    CMainFrame* frame = MainFrame();
    // Only the window is shown or hidden; the frame is not laid out again here, which is what
    // recalcLayout does.
    if (frame && frame->m_wndDocTitleBar.GetSafeHwnd())
        frame->m_wndDocTitleBar.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Open URL: the dialog, and the address it confirmed.
int askAddress(CString* address) {
    CMainFrame* frame = MainFrame();
    CURLDlg dialog(frame);
    // DoModal returns once the dialog is closed. Unless it ends with IDOK, *address keeps its old
    // value and the result is 0; otherwise the address is taken from strCurrURL.
    if (dialog.DoModal() != IDOK)
        return 0;
    *address = strCurrURL;
    return 1;
}

void restoreRecording(int previous) {
    if (CMainFrame* frame = MainFrame())
        frame->m_bRegisterVisit = previous;
}

CDialog* openMailWindow(CWnd* view) {
    // The dialog is on the heap and no pointer to it is kept here, so its lifetime is out of this
    // function's hands once it returns.
    return new CMaildlg(view);
}

void recalcLayout() {
    if (CMainFrame* frame = MainFrame())
        frame->RecalcLayout();
}

} // namespace

void InstallUpcalls() {
    InstallDocumentBuilder();
    ImageInit();

    // The braces set the members to their defaults, so a slot not assigned below does not hold an
    // indeterminate value.
    HTUpcalls library{};
    library.showProgress = showProgress;
    library.addTempFile = addTempFile;
    library.loadInView = loadInView;
    library.showSearchBar = librarySearchBar;
    library.askFtpPassword = AskFtpPassword;
    library.audioStream = AUStream;
    library.setupAnnotations = ve_setup_pan_list;
    library.endProgress = endProgress;
    HTSetUpcalls(library);

    DocUpcalls document{};
    document.addToHistory = addToHistory;
    document.fetchAnnotationLinks = ve_fetch_pan_links;
    SetDocUpcalls(document);

    ViewUpcalls view{};
    view.historyStep = historyStep;
    view.addToHistory = addToHistory;
    view.repaintTitleBar = repaintTitleBar;
    view.showSearchBar = viewSearchBar;
    view.recalcLayout = recalcLayout;
    view.restoreRecording = restoreRecording;
    view.setProgressText = setProgressText;
    view.isMenuChecked = isMenuChecked;
    view.checkMenuItem = checkMenuItem;
    view.showTitleBar = showTitleBar;
    view.askAddress = askAddress;
    view.showAnnotateWindow = ShowAnnotateWindow;
    view.openMailWindow = openMailWindow;
    SetViewUpcalls(view);
}
