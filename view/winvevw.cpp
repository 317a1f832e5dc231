#include "view/winvevw.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "document/doclist.h"
#include "library/htaccess.h"
#include "library/htfwrite.h"
#include "library/hthooks.h"
#include "library/htparse.h"
#include "library/htupcall.h"
#include "library/winutils.h"
#include "platform/commdlg/filedlg.h"
#include "platform/framework/dialog.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/files.h"
#include "platform/kernel/format.h"
#include "platform/kernel/profile.h"
#include "platform/user/msgbox.h"
#include "resources/bitmaps.h"
#include "view/ctrlclck.h"
#include "view/image.h"

// Nonzero makes clicks, drops and the menu commands save their target to disk instead of showing
// it.
int bBinTransfer = 0;
CDialog* mail_dlg = nullptr;

namespace {

// A negative result tells LoadDocument that there is nothing to hand back to restoreRecording.
int noHistoryStep(const char*) {
    return -1;
}
void noRestore(int) {}
int noAddress(CString*) {
    return 0;
}
void noHistory(const char*) {}
void noTitleBar() {}
int noSearchBar(int) {
    return 0;
}
void noRecalc() {}
void noProgress(const char*) {}
int noMenuCheck(UINT) {
    return 0;
}
void noCheckMenu(UINT, int) {}
void noShowTitleBar(int) {}
void noAnnotateWindow() {}

CDialog* noMailWindow(CWnd*) {
    return nullptr;
}

// Starts with functions that do nothing, so callers can use an entry without a null test.
// SetViewUpcalls keeps this true by skipping null entries.
ViewUpcalls upcalls{noHistoryStep, noRestore,        noHistory,   noTitleBar,  noSearchBar,
                    noRecalc,      noProgress,       noMenuCheck, noCheckMenu, noShowTitleBar,
                    noAddress,     noAnnotateWindow, noMailWindow};

// The fragment of an address: the text after its last '#' when that lies
// after the last '/'; `base` gets the address without it.
CString fragmentOf(const CString& address, CString* base) {
    // For "x/y.htm#top" the base is "x/y.htm" and the fragment "top". In "a/b#c/d" the '#' comes
    // before the last '/', so the whole address is the base and the fragment is empty, as it is
    // without a '#'.
    int hash = address.ReverseFind('#');
    int slash = address.ReverseFind('/');
    if (hash < 0 || hash < slash) {
        *base = address;
        return CString();
    }
    *base = address.Left(hash);
    return address.Mid(hash + 1);
}

} // namespace

static_assert(HTHookCount<ViewUpcalls>() == 13, "a new hook needs its default in upcalls");

void SetViewUpcalls(const ViewUpcalls& set) {
    HTMergeHooks(upcalls, set);
}

const ViewUpcalls& viewUpcalls() {
    return upcalls;
}

CString MungeName(CString address) {
    char name[16];
    HTShortFileName(address, name, sizeof name);
    return CString(name);
}

CString FileAddressOf(const char* path) {
    std::string p = path ? path : "";
    std::string out = p.empty() || p[0] != '/' ? "file:///" : "file://";
    bool drive = p.size() >= 2 && p[1] == ':';
    for (std::size_t i = 0; i < p.size(); ++i) {
        // Unsigned, so that bytes from 0x80 up meet the c >= 0x7F test instead of being negative.
        // A '#' in a file name has to be escaped too, or fragmentOf would cut the name there.
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (drive && i == 1)
            out += '|';
        else if (c == '\\')
            out += '/';
        else if (c == '%' || c == '#' || c == '?' || isC0ControlOrSpace(c) || c >= 0x7F)
            HTAppendEscaped(out, c);
        else
            out += static_cast<char>(c);
    }
    return CString(out.c_str());
}

CWinveltrView::CWinveltrView() {
    AddCommand(ID_FILE_OPENLOCAL, [this] { OnFileOpenlocal(); });
    AddUpdate(ID_FILE_OPENLOCAL, [](CCmdUI* ui) { ui->Enable(TRUE); });
    AddCommand(ID_RELOAD, [this] { OnReload(); });
    AddCommand(ID_HOME, [this] { OnHome(); });
    AddCommand(ID_FILE_OPENURL, [this] { OnFileOpenurl(); });
    AddUpdate(ID_HOME, [this](CCmdUI* ui) { ui->Enable(OnHomeEnabled()); });
    addCommands();
    m_hbmError = LoadResourceBitmap(IDB_IMAGE_ERROR);
    m_hbmFast = LoadResourceBitmap(IDB_IMAGE_DELAYED);
    // The sense is reversed: the flag is 0 when inline images are switched on.
    m_bFastOpt = ReadProfileSwitch("Main", "Display Inline Images", "yes", 16) ? 0 : 1;
    auto* name = static_cast<char*>(WinMalloc(TRANSFER_FILE_NAME_SIZE, "winvevw", __LINE__));
    auto* text = static_cast<char*>(WinMalloc(TRANSFER_TEXT_SIZE, "winvevw", __LINE__));
    // The shared pointers take over both buffers or neither, so they never end up with one new and
    // one old.
    if (name && text) {
        *name = *text = '\0';
        szTransferFileName = name;
        szTransferText = text;
    } else {
        WinFree(name);
        WinFree(text);
    }
}

CWinveltrView::~CWinveltrView() {
    // The mail window goes with the view that opened it.
    delete mail_dlg;
    mail_dlg = nullptr;
    if (m_hbmError)
        DeleteObject(m_hbmError);
    if (m_hbmFast)
        DeleteObject(m_hbmFast);
    // The pointers are noted before the reset, and a buffer is freed only if the reset moved the
    // shared pointer away from it. If the constructor's allocation failed and the pointers are
    // unchanged, nothing is freed.
    char* name = szTransferFileName;
    char* text = szTransferText;
    HTResetTransferBuffers();
    if (name != szTransferFileName)
        WinFree(name);
    if (text != szTransferText)
        WinFree(text);
    SetShownDocument(nullptr);
    m_pDocument = nullptr;
}

BOOL CWinveltrView::SetDocument(CWinveltrDoc* doc) {
    // The lists and the search position hold pointers to objects of the old document, so they must
    // go before the new one is shown. Setting the same document again keeps them.
    if (doc != GetDocument()) {
        m_chtoCurrSearch = nullptr;
        m_placed.clear();
        m_hotspotList.MakeListEmpty();
        m_imageList.MakeListEmpty();
    }
    m_pDocument = doc;
    SetShownDocument(doc);
    return TRUE;
}

BOOL CWinveltrView::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL;
    bool grey = ReadProfileSwitch("Main", "Grey Background", "yes", 16) != 0;
    cs.lpszClass = AfxRegisterWndClass(
        CS_BYTEALIGNWINDOW | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursor(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(GetStockObject(grey ? LTGRAY_BRUSH : WHITE_BRUSH)));
    return TRUE;
}

void CWinveltrView::OnInitialUpdate() {
    SetScrollSizes(MM_TEXT, CSize(10, 10));
}

namespace {

void repaintNow(CWinveltrView& view) {
    view.Invalidate(TRUE);
    view.UpdateWindow();
}

// The first object of the shown page named `fragment`, or null.
CHyperTextObj* namedObject(const CWinveltrView& view, const CString& fragment) {
    CWinveltrDoc* doc = view.GetDocument();
    for (CHyperTextObj* o = doc ? doc->GetObjList() : nullptr; o; o = o->Next())
        if (o->m_AncName && *o->m_AncName == fragment)
            return o;
    return nullptr;
}

int jumpTo(CWinveltrView& view, const CString& fragment) {
    if (CHyperTextObj* o = namedObject(view, fragment)) {
        LONG top = o->m_rect.top;
        LONG total = view.GetTotalSize().cy;
        view.ScrollToPosition(CPoint(view.GetScrollPosition().x, top < total ? top : total));
        repaintNow(view);
        return 1;
    }
    char text[128];
    wsprintf(text, "Failed to find internal anchor \"%ls\"!", fragment.c_str());
    MessageBox(view.GetSafeHwnd(), text, "LoadDocument", MB_OK);
    repaintNow(view);
    return 0;
}

void showFromTop(CWinveltrView& view) {
    view.ScrollToPosition(CPoint(0, 0));
    view.ForceRecalc();
}

// The type the user forces for the load; false when the dialog is cancelled.
bool askForcedType(CString& forcedType) {
    CCtrlClck dialog;
    if (dialog.DoModal() != IDOK)
        return false;
    forcedType = dialog.m_MimeClass;
    forcedType += "/";
    forcedType += dialog.m_MimeSubclass;
    return true;
}

// "#name" alone: a position in the shown page ("#" its top).
int jumpWithin(CWinveltrView& view, const CString& fragment) {
    if (!fragment.IsEmpty())
        return jumpTo(view, fragment);
    showFromTop(view);
    repaintNow(view);
    return 1;
}

// The page of `base`: from the document cache unless `bReload`, else
// fetched (`fetched` then 1, also for a fetch that built no page, such as a
// viewer or a sound). Null when no page is to be shown.
CWinveltrDoc* cachedOrFetched(const HTLoadAddress& base, int bReload, const char* forcedType,
                              int& fetched) {
    fetched = 0;
    if (CWinveltrDoc* doc = bReload ? nullptr : SearchForDocument(base.c_str(), 1)) {
        upcalls.addToHistory(base.c_str());
        return doc;
    }
    BeginFetch();
    if (!HTLoadAbsolute(base, forcedType != nullptr, forcedType)) {
        FetchFailed();
        return nullptr;
    }
    fetched = 1;
    return getLastNewDocument();
}

// Shows `doc` at `fragment`: a position the page lacks is reported, fetched
// or cached, and the page shown from its top; a new page takes its named
// position once it has been laid out.
int showDocument(CWinveltrView& view, CWinveltrDoc* doc, const CString& fragment) {
    view.SetDocument(doc);
    upcalls.repaintTitleBar();
    view.m_pendingFragment.Empty();
    if (!fragment.IsEmpty() && !namedObject(view, fragment)) {
        showFromTop(view);
        return jumpTo(view, fragment);
    }
    if (!fragment.IsEmpty() && !(doc->m_iUpdateFlags & UPDATE_RELAYOUT))
        return jumpTo(view, fragment);
    view.m_pendingFragment = fragment;
    showFromTop(view);
    repaintNow(view);
    return 1;
}

} // namespace

int CWinveltrView::saveToDisk(const HTLoadAddress& address) {
    CFileDialog dialog(FALSE, nullptr, MungeName(address.c_str()),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "All Files (*.*)|*.*||", this);
    if (dialog.DoModal() != IDOK)
        return 0;
    // A symbolic link is written through to the file it names; a file the
    // user may not write, or one made read-only, is refused, never replaced.
    std::string target = platform::FinalPath(dialog.GetPathName().c_str());
    struct _stat old;
    bool replacing = !target.empty() && _stat(target.c_str(), &old) == 0;
    if (target.empty() ||
        (replacing && (_access(target.c_str(), 2) != 0 || (old.st_mode & 0222) == 0))) {
        MessageBox(GetSafeHwnd(), "Unable to write the file.", "Veltra",
                   MB_ICONEXCLAMATION | MB_OK);
        return 1;
    }
    // The data goes to a new file beside the target, which it replaces only
    // once the transfer has succeeded. It gets the mode of the file it
    // replaces, or that of any new file (0666 less the umask).
    std::string part;
    HFILE h = HFILE_ERROR;
    for (int n = 0; n < 100 && h == HFILE_ERROR; ++n) {
        part = target + (n ? ".part" + std::to_string(n) : ".part");
        h = platform::CreateNewFile(part.c_str(), 0666);
    }
    if (h != HFILE_ERROR && replacing)
        platform::SetFileMode(h, old.st_mode & 0777);
    if (h == HFILE_ERROR) {
        MessageBox(GetSafeHwnd(), "Unable to create the file.", "Veltra",
                   MB_ICONEXCLAMATION | MB_OK);
        return 0;
    }
    int ok = HTLoadToStream(address, 0, HTFWriter_new(h));
    _lclose(h);
    if (ok && std::rename(part.c_str(), target.c_str()) == 0)
        return 1;
    std::remove(part.c_str());
    // A save the closing of the window ended needs no box.
    if (!HTLoadsRefused())
        MessageBox(GetSafeHwnd(), "Unable to transfer file", "Veltra", MB_ICONEXCLAMATION | MB_OK);
    return 1;
}

int CWinveltrView::LoadDocument(CString address, int bToDisk, int bReload, int bSpecifyType) {
    // While a transfer runs, no new navigation starts, as the library refuses
    // a nested load.
    if (bTransferingFile || HTLoadInProgress() || m_bPainting)
        return 0;
    CString forcedType;
    if (bSpecifyType && !askForcedType(forcedType))
        return 0;
    // The one place a view load's address is made ready: a password in it is
    // kept for the login, never in the history.
    HTLoadAddress kept = HTAddressForLoad(address.c_str());
    if (bToDisk)
        return saveToDisk(kept);
    address = kept.c_str();
    if (address.GetLength() > 0 && address[0] == '#')
        return jumpWithin(*this, address.Mid(1));

    CString base;
    CString fragment = fragmentOf(address, &base);
    int recording = upcalls.historyStep(address);
    int result = 0;
    CWinveltrDoc* doc =
        cachedOrFetched(kept.left(static_cast<std::size_t>(base.GetLength())), bReload,
                        bSpecifyType ? forcedType.c_str() : nullptr, result);
    if (doc) {
        result = showDocument(*this, doc, fragment);
        if (bReload)
            SearchAndDestroy(base, doc);
    }
    if (m_bPaintSkipped) {
        m_bPaintSkipped = false;
        Invalidate(TRUE);
    }
    if (recording >= 0)
        upcalls.restoreRecording(recording);
    return result;
}

void CWinveltrView::OnLButtonDown(UINT nFlags, CPoint point) {
    // The hot spots are in page coordinates: with the page scrolled down by 200, a click at y 30
    // is tested at 230.
    CPoint at(point.x + GetScrollPosition().x, point.y + GetScrollPosition().y);
    CHyperTextObj* obj = m_hotspotList.TestHit(at);
    if (!obj || !obj->getAnchor())
        return;
    CString target = *obj->getAnchor();
    if (obj->m_Image && obj->m_Image->m_ismap) {
        char click[32];
        // The click is sent relative to the image: page point (50,90) on an object whose rectangle
        // starts at (10,20) gives "?36,66".
        wsprintf(click, "?%d,%d", at.x - obj->m_rect.left - 4, at.y - obj->m_rect.top - 4);
        target += click;
    }
    LoadDocument(target, (nFlags & MK_SHIFT) || bBinTransfer, 0, 0);
}

void CWinveltrView::OnDropFiles(HDROP hDropInfo) {
    // With a null buffer the call returns the length without the terminator, hence the extra byte
    // and the resize afterwards. Just the first dropped file is opened.
    UINT length = DragQueryFile(hDropInfo, 0, nullptr, 0);
    std::string name(length + 1, '\0');
    DragQueryFile(hDropInfo, 0, name.data(), length + 1);
    name.resize(length);
    DragFinish(hDropInfo);
    if (!name.empty())
        LoadDocument(FileAddressOf(name.c_str()), bBinTransfer, 0, 0);
}

void CWinveltrView::OnFileOpenlocal() {
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, "All Files (*.*)|*.*||", this);
    if (dialog.DoModal() == IDOK)
        LoadDocument(FileAddressOf(dialog.GetPathName()), bBinTransfer, 0, 0);
}

void CWinveltrView::OnReload() {
    CWinveltrDoc* doc = GetDocument();
    // The address is copied because the string belongs to the document that the reload replaces.
    if (doc && doc->getURL())
        LoadDocument(CString(*doc->getURL()), bBinTransfer, 1, 0);
}

BOOL CWinveltrView::OnHomeEnabled() const {
    char home[256];
    GetPrivateProfileString("HotList", "URL0", "", home, sizeof home, kIniFile);
    return *home != '\0';
}

void CWinveltrView::OnFileOpenurl() {
    // No dialog for a load that would be refused.
    if (bTransferingFile || HTLoadInProgress() || m_bPainting)
        return;
    CString address;
    // With no dialog installed, askAddress returns 0 and the command does nothing.
    if (upcalls.askAddress(&address))
        LoadDocument(address, bBinTransfer, 0, 0);
}

void CWinveltrView::OnHome() {
    char home[256];
    GetPrivateProfileString("HotList", "URL0", "", home, sizeof home, kIniFile);
    // Reads the same entry as OnHomeEnabled and tests it again, so an entry emptied since the menu
    // was updated loads nothing.
    if (*home)
        LoadDocument(home, bBinTransfer, 0, 0);
}
