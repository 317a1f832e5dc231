// The view's commands on the shown page and on its options, the feedback of
// mouse moves, the scrolling keys and the right button's single image load.
#include <climits>
#include <cstring>

#include "library/htaccess.h"
#include "library/htparse.h"
#include "library/winutils.h"
#include "platform/commdlg/finddlg.h"
#include "platform/framework/dialog.h"
#include "platform/framework/winapp.h"
#include "platform/kernel/format.h"
#include "platform/kernel/profile.h"
#include "platform/user/cursor.h"
#include "platform/user/msgbox.h"
#include "view/image.h"
#include "view/winvevw.h"

namespace {

// The cursors over and off a link, loaded when first needed and kept.
HCURSOR cursorSelect = nullptr;
HCURSOR cursorDefault = nullptr;

// Loads the cursor into the caller's variable on first use, even when `change` is 0. A failed load
// leaves the variable null, so the next call tries again. The null instance asks for one of the
// system's shared cursors, which need no destroying.
void showCursor(HCURSOR& cursor, LPCSTR name, int change) {
    if (!cursor)
        cursor = LoadCursor(nullptr, name);
    if (change && cursor)
        SetCursor(cursor);
}

// A value the profile file can hold on one line.
bool storable(const CString& text) {
    // A null inside the text makes strlen shorter than GetLength: "a", null, "b" gives 1 against
    // 3. The profile call would store just the part before it. A line break would end the entry
    // early.
    const char* t = text.c_str();
    return std::strlen(t) == static_cast<std::size_t>(text.GetLength()) && !std::strpbrk(t, "\r\n");
}

} // namespace

// The check marks and enabled states are computed from the flags whenever an update runs, so the
// toggling handlers change the flag and leave the menu alone.
void CWinveltrView::addCommands() {
    AddCommand(ID_OPTIONS_BINARYTRANSFERMODE, [this] { OnOptionsBinarytransfermode(); });
    AddUpdate(ID_OPTIONS_BINARYTRANSFERMODE, [](CCmdUI* ui) {
        ui->Enable(TRUE);
        ui->SetCheck(bBinTransfer ? 1 : 0);
    });
    AddCommand(ID_OPTIONS_DISPLAYINLINEIMAGES, [this] { OnOptionsDisplayinlineimages(); });
    AddUpdate(ID_OPTIONS_DISPLAYINLINEIMAGES, [this](CCmdUI* ui) {
        ui->Enable(TRUE);
        // The flag has the opposite sense of the menu item: images are shown, and the item is
        // checked, while m_bFastOpt is 0.
        ui->SetCheck(m_bFastOpt ? 0 : 1);
    });
    AddCommand(ID_SHOW_ANCHOR_URLS, [this] { OnShowAnchorUrls(); });
    AddUpdate(ID_SHOW_ANCHOR_URLS, [this](CCmdUI* ui) {
        ui->Enable(TRUE);
        ui->SetCheck(m_bShowAnchorURL ? 1 : 0);
    });
    AddCommand(ID_CHANGE_CURSOR, [this] { OnChangeCursor(); });
    AddUpdate(ID_CHANGE_CURSOR, [this](CCmdUI* ui) {
        ui->Enable(TRUE);
        ui->SetCheck(m_bChangeCursor ? 1 : 0);
    });
    AddCommand(ID_FILE_PRINT, [this] { OnFilePrint(); });
    AddCommand(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
    AddCommand(ID_SHOW_CUR_URL, [this] { OnShowCurURL(); });
    AddCommand(ID_HOTLIST_ADDCURRENTTOHOTLIST, [this] { OnHotlistAddcurrenttohotlist(); });
    AddUpdate(ID_HOTLIST_ADDCURRENTTOHOTLIST,
              [this](CCmdUI* ui) { ui->Enable(hasAddress() ? TRUE : FALSE); });
    AddCommand(ID_HELP_MAILTODEVELOPERS, [this] { OnHelpMailtodevelopers(); });
    AddCommand(ID_KILL_MAIL, [this] { OnKillMail(); });
    AddCommand(ID_EDIT_FIND, [this] { OnEditFind(); });
    AddUpdate(ID_EDIT_FIND, [this](CCmdUI* ui) { ui->Enable(hasAddress() ? TRUE : FALSE); });
    AddCommand(ID_ANNOTATE, [this] { OnAnnotate(); });
}

// When this returns true, getURL() is neither null nor empty, and a caller may dereference it
// without another test.
bool CWinveltrView::hasAddress() const {
    CWinveltrDoc* doc = GetDocument();
    return doc && doc->getURL() && !doc->getURL()->IsEmpty();
}

void CWinveltrView::OnOptionsBinarytransfermode() {
    bBinTransfer = !bBinTransfer;
}

void CWinveltrView::OnOptionsDisplayinlineimages() {
    m_bFastOpt = !m_bFastOpt;
    if (!m_bFastOpt) {
        // The paint fetches the images not loaded yet.
        Invalidate(FALSE);
        // Carries out the pending paint now instead of when the message queue runs empty, so the
        // fetching starts within this command.
        UpdateWindow();
    }
}

void CWinveltrView::OnShowAnchorUrls() {
    m_bShowAnchorURL = !m_bShowAnchorURL;
}

void CWinveltrView::OnChangeCursor() {
    m_bChangeCursor = !m_bChangeCursor;
}

// The window is the shell's: made on the first Annotate, shown on every one.
void CWinveltrView::OnAnnotate() {
    viewUpcalls().showAnnotateWindow();
}

// The menu item's check mark is the only record of whether the title bar is shown; the view keeps
// no flag of its own.
void CWinveltrView::OnShowCurURL() {
    const ViewUpcalls& up = viewUpcalls();
    if (up.isMenuChecked(ID_SHOW_CUR_URL)) {
        up.checkMenuItem(ID_SHOW_CUR_URL, 0);
        up.showTitleBar(0);
    } else {
        up.showTitleBar(1);
        up.checkMenuItem(ID_SHOW_CUR_URL, 1);
    }
    up.recalcLayout();
}

// Stores the address under the first of URL0, URL1 and so on that is missing or empty. With URL0
// and URL2 in use, it goes to URL1. Existing entries are not compared, so adding the same address
// twice makes two entries.
void CWinveltrView::OnHotlistAddcurrenttohotlist() {
    static const char caption[] = "Add Current to Hotlist";
    if (!hasAddress()) {
        MessageBox(GetSafeHwnd(), "No current document!", caption, MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    const CString& address = *GetDocument()->getURL();
    if (!storable(address)) {
        MessageBox(GetSafeHwnd(), "This address cannot be added to the hotlist.", caption,
                   MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    // Large enough for "URL", the ten digits of the greatest int and the terminating null, 14
    // bytes in all.
    char key[16];
    char value[256];
    for (int i = 0; i < INT_MAX; ++i) {
        wsprintf(key, "URL%d", i);
        // Only the first character of the value matters here, so it does no harm that a longer
        // entry is cut to fit the buffer.
        GetPrivateProfileString("HotList", key, "", value, sizeof value, kIniFile);
        if (*value == '\0') {
            // A write that fails ends the search as well.
            if (!WritePrivateProfileString("HotList", key, address, kIniFile))
                ShowSettingsNotSaved(GetSafeHwnd(), caption, kIniFile);
            return;
        }
    }
}

void CWinveltrView::OnEditFind() {
    if (m_cfrd)
        return;
    // The main window gets the dialog's notifications and clears m_cfrd when
    // it closes; the dialog deletes itself once its window is gone.
    auto* dialog = new CFindReplaceDialog;
    // Direction, case and whole-word choices are hidden because FindString offers none of them: it
    // goes forward, respects case and matches inside words.
    if (!dialog->Create(TRUE, "", nullptr,
                        FR_DOWN | FR_HIDEUPDOWN | FR_HIDEMATCHCASE | FR_HIDEWHOLEWORD,
                        AfxGetMainWnd())) {
        // Without a window the dialog never reaches its own deletion, so it is freed here. m_cfrd
        // stays null and the command can be tried again.
        delete dialog;
        return;
    }
    m_cfrd = dialog;
}

// At most one mail window is tracked: while mail_dlg is set, the command just gives it the focus.
void CWinveltrView::OnHelpMailtodevelopers() {
    if (!mail_dlg)
        mail_dlg = viewUpcalls().openMailWindow(this);
    else
        mail_dlg->SetFocus();
}

void CWinveltrView::OnKillMail() {
    if (!mail_dlg)
        return;
    // Destroyed once no handler runs, so the window's own handler never
    // outlives its object.
    CDialog* dialog = mail_dlg;
    // Cleared before the delayed destruction, so a repeated command cannot hand over the same
    // dialog twice.
    mail_dlg = nullptr;
    platform::DestroyWhenIdle(dialog, true);
}

// Each call resumes after the object of the last match, whatever the new text is. With a match
// only in the second of three objects, the first call stops there, the second reports failure and
// resets, and the third starts from the top. Text that runs across two objects is not found.
void CWinveltrView::FindString(const char* text) {
    static const char caption[] = "Find operation";
    CWinveltrDoc* doc = GetDocument();
    if (!doc) {
        MessageBox(GetSafeHwnd(), "Failed to access document!", caption,
                   MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    // Null means an empty list or a last match in the final object; either way the position is
    // reset.
    CHyperTextObj* o = m_chtoCurrSearch ? m_chtoCurrSearch->Next() : doc->GetObjList();
    if (!o) {
        m_chtoCurrSearch = nullptr;
        MessageBox(GetSafeHwnd(), "Failed to find any data in document!", caption,
                   MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    // An empty text matches the first object that has a string.
    const char* wanted = text ? text : "";
    for (; o; o = o->Next()) {
        CString* s = o->GetString();
        if (!s || !std::strstr(s->c_str(), wanted))
            continue;
        LONG top = o->m_rect.top;
        LONG total = GetTotalSize().cy;
        // The horizontal position is kept and the vertical one is limited to the document's
        // height: a top of 900 in a height of 700 scrolls to 700.
        ScrollToPosition(CPoint(GetScrollPosition().x, top < total ? top : total));
        m_chtoCurrSearch = o;
        return;
    }
    m_chtoCurrSearch = nullptr;
    MessageBox(GetSafeHwnd(), "Failed to find string!", caption, MB_OK);
}

void CWinveltrView::OnMouseMove(UINT nFlags, CPoint point) {
    if (!AfxGetMainWnd())
        return;
    if (bTransferingFile) {
        // The hot spots belong to the page shown before the fetch.
        if (szTransferText && *szTransferText)
            viewUpcalls().setProgressText(szTransferText);
    } else {
        // Hot spots are kept in document coordinates, so the scroll offset is added: y 40 in a
        // window scrolled by 300 tests 340.
        CPoint at(point.x + GetScrollPosition().x, point.y + GetScrollPosition().y);
        CHyperTextObj* obj = m_hotspotList.TestHit(at);
        if (obj) {
            showCursor(cursorSelect, MAKEINTRESOURCE(IDC_LINK), m_bChangeCursor);
            CString* link = obj->getAnchor();
            // With the option off or an empty link, the progress text stays as it was.
            if (link && !link->IsEmpty() && m_bShowAnchorURL)
                viewUpcalls().setProgressText(HTWithoutPassword(*link).c_str());
        } else {
            showCursor(cursorDefault, IDC_ARROW, m_bChangeCursor);
            viewUpcalls().setProgressText("");
        }
    }
    CScrollView::OnMouseMove(nFlags, point);
}

void CWinveltrView::OnRButtonDown(UINT nFlags, CPoint point) {
    (void)nFlags;
    // Only while images are off; never while a transfer runs, whose paint
    // pass or fetch owns the images.
    if (!m_bFastOpt || bTransferingFile || HTLoadInProgress() || m_bPainting)
        return;
    CWinveltrDoc* doc = GetDocument();
    CPoint at(point.x + GetScrollPosition().x, point.y + GetScrollPosition().y);
    CHyperTextObj* obj = m_imageList.TestHit(at);
    // Goes on only for an image object that has its image record but no bitmap yet, so a click on
    // a loaded image does nothing.
    if (!doc || !obj || obj->iObjectType != OBJ_IMAGE || !obj->m_Image || obj->m_Image->m_hBitmap)
        return;
    if (!FindImage(doc, obj)) {
        CClientDC dc(this);
        // Raised for this one call only, while m_bFastOpt stays set and the other images remain
        // off.
        m_bLoadOneImage = true;
        CreateActualBitmap(obj, this, &dc);
        m_bLoadOneImage = false;
        doc->NoteImageBitmap(obj);
    }
    // Needed whether the bitmap was found or newly made, since the image can now take a different
    // space in the layout.
    ForceRecalc();
    Invalidate(FALSE);
    PostMessage(WM_PAINT);
}
