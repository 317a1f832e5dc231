/*
 * Builds dialogs and dialog bars from templates and turns their keys, clicks and close requests
 * into commands. A CDialog is created hidden, gets its controls and then WM_INITDIALOG, whose
 * handler fills the controls through DoDataExchange; OnOK reads them back the same way. DoModal
 * adds an event loop that EndDialog stops, and inModal_, modalEnded_, modalLoop_ and
 * m_nModalResult carry the outcome between the two. A CDialogBar passes its controls' commands to
 * its parent and has their state updated from the frame's command route.
 */
#include "platform/framework/dialog.h"

#include <QEventLoop>
#include <QWidget>
#include <algorithm>

#include "platform/framework/winapp.h"
#include "platform/user/hwnd.h"
#include "platform/user/msgbox.h"
#include "platform/user/wndimpl.h"

namespace {

// The template's default push button, or 0.
UINT defaultButtonOf(const DialogTemplate* t) {
    if (!t)
        return 0;
    // The low four bits of a button's style hold its type, so the other bits are masked off before
    // comparing. The first match wins.
    for (const DialogItem& item : t->items)
        if (item.kind == ControlKind::Button && item.id >= 0 &&
            (item.style & 0x0F) == BS_DEFPUSHBUTTON)
            return static_cast<UINT>(item.id);
    return 0;
}

// A missing control, or one without an embedded widget, counts as enabled, so Enter and Escape
// work in a template that lacks the button.
bool isEnabled(CWnd* control) {
    auto* c = dynamic_cast<CControlWnd*>(control);
    QWidget* w = c ? platform::EmbeddedWidget(c) : nullptr;
    return !w || w->isEnabled();
}

void fillDialogBackground(CWnd* wnd, CDC* pDC) {
    CRect r;
    wnd->GetClientRect(&r);
    CBrush brush(platform::DialogBkColor());
    pDC->FillRect(&r, &brush);
}

// A control of a dialog bar during an update: enabling it enables the
// control.
class ControlCmdUI : public CCmdUI {
  public:
    ControlCmdUI(UINT id, CWnd* control) : CCmdUI(id), control_(control) {}
    void Enable(BOOL bOn = TRUE) override {
        // The base records the answer; the widget then follows it at once.
        CCmdUI::Enable(bOn);
        auto* c = dynamic_cast<CControlWnd*>(control_);
        if (QWidget* w = c ? platform::EmbeddedWidget(c) : nullptr)
            w->setEnabled(bOn != FALSE);
    }

  private:
    CWnd* control_;
};

} // namespace

void DDX_Control(CDataExchange* pDX, int nIDC, CControlWnd& rControl) {
    // The exchange runs in both directions and more than once; a control that already has a window
    // is attached and must not be attached again.
    if (!pDX || !pDX->m_pDlgWnd || rControl.GetSafeHwnd())
        return;
    platform::AttachTemplateControl(pDX->m_pDlgWnd, nIDC, rControl);
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    // Without the control nothing is exchanged, and `value` keeps its content.
    CWnd* control = pDX && pDX->m_pDlgWnd ? pDX->m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
    if (!control)
        return;
    if (pDX->m_bSaveAndValidate)
        control->GetWindowText(value);
    else
        control->SetWindowText(value);
}

CDialog::~CDialog() = default;

BOOL CDialog::createFromTemplate(CWnd* pParentWnd, bool modal) {
    const DialogTemplate* t = platform::FindDialogTemplate(m_nIDTemplate);
    if (!t || m_hWnd)
        return FALSE;
    CWnd* owner = pParentWnd ? pParentWnd : AfxGetMainWnd();
    // An owner without a window cannot place or parent the dialog, so it counts as none.
    if (owner && !owner->GetSafeHwnd())
        owner = nullptr;
    // The template places the dialog's frame from the owner's client origin
    // (without an owner, from the screen's), its client area the template's
    // size.
    CRect r = platform::DialogUnitsToPixels(CRect(t->x, t->y, t->x + t->cx, t->y + t->cy),
                                            t->pointSize, t->faceName);
    // With the template at pixel (20, 30) and the owner's client origin at (100, 80) on the
    // screen, the frame goes to (120, 110).
    CPoint corner(r.left, r.top);
    if (owner) {
        CPoint origin(0, 0);
        owner->ClientToScreen(&origin);
        corner = CPoint(origin.x + r.left, origin.y + r.top);
    }
    // WS_VISIBLE is held back so that the controls are made and filled before anything shows;
    // WS_CHILD goes because a dialog is a window of its own.
    if (!CWnd::Create(nullptr, t->caption, t->style & ~(WS_CHILD | WS_VISIBLE), r, owner, 0))
        return FALSE;
    if (QWidget* host = platform::WidgetOf(m_hWnd)) {
        QWidget* ownerHost = owner ? platform::WidgetOf(owner->GetSafeHwnd()) : nullptr;
        // Taken before the widget changes parent and window kind, and put back after, so that the
        // client area keeps the template's size.
        QSize size = host->size();
        if (ownerHost)
            host->setParent(ownerHost->window(), Qt::Dialog);
        else
            host->setWindowFlags(Qt::Dialog);
        host->resize(size);
        platform::PlaceFrame(this, corner);
        platform::ApplyDialogColors(host);
        if (modal)
            host->setWindowModality(Qt::ApplicationModal);
    }
    if (!platform::CreateTemplateControls(this, *t)) {
        // A failure leaves no half-built window behind.
        DestroyWindow();
        return FALSE;
    }
    BOOL focus = static_cast<BOOL>(SendMessage(WM_INITDIALOG));
    // The handler may itself have ended the dialog, which destroys the window when it is not
    // modal.
    if (!m_hWnd)
        return FALSE;
    // A TRUE from OnInitDialog asks for the default focus, on the first enabled tab stop; a
    // handler that set the focus itself returns FALSE.
    if (focus)
        for (const DialogItem& item : t->items)
            if ((item.style & WS_TABSTOP) && !(item.style & WS_DISABLED) && item.id >= 0) {
                if (CWnd* c = GetDlgItem(item.id))
                    c->SetFocus();
                break;
            }
    // A modal dialog stays hidden here; DoModal shows it just before its loop.
    if (!modal && (t->style & WS_VISIBLE))
        ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    if (m_hWnd)
        return FALSE;
    // Kept because OnKeyDown looks the template up again to find the default button.
    m_nIDTemplate = nIDTemplate;
    m_pParentWnd = pParentWnd;
    return createFromTemplate(pParentWnd, false);
}

int CDialog::DoModal() {
    // Refuses to run twice on one object, or on one that already has a window.
    if (m_hWnd || inModal_)
        return -1;
    inModal_ = true;
    modalEnded_ = false;
    m_nModalResult = -1;
    if (!createFromTemplate(m_pParentWnd, true)) {
        inModal_ = false;
        return -1;
    }
    // OnInitDialog may already have called EndDialog; then nothing is shown or asked, and its
    // result stands.
    if (!modalEnded_ && m_hWnd) {
        platform::ModalRequest request;
        request.kind = "Dialog";
        request.owner = GetParent() ? GetParent()->GetSafeHwnd() : nullptr;
        CString caption;
        GetWindowText(caption);
        request.caption = caption.c_str();
        request.window = m_hWnd;
        int answer = platform::RunModal(request, [this] {
            if (!modalEnded_ && m_hWnd) {
                ShowWindow(SW_SHOW);
                QEventLoop loop;
                // Lets EndDialog and OnDestroy stop the loop. It is cleared after the run because
                // the loop is a local of this lambda.
                modalLoop_ = &loop;
                // Asked again because showing the window can run code that ends the dialog, and a
                // quit sent before exec has no effect on it.
                if (!modalEnded_)
                    loop.exec();
                modalLoop_ = nullptr;
            }
            return m_nModalResult;
        });
        // The answer is a button of the dialog, pressed.
        if (!modalEnded_ && m_hWnd) {
            // Reached when an answer came without the dialog ending itself. Sending the click runs
            // the same handlers as a real press, so OnOK still copies the controls back.
            CWnd* button = GetDlgItem(answer);
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(answer), BN_CLICKED),
                        button ? reinterpret_cast<LPARAM>(button->GetSafeHwnd()) : 0);
        }
        // A button that did not end the dialog leaves it cancelled: the gate
        // is asked once.
        if (!modalEnded_ && m_hWnd)
            EndDialog(IDCANCEL);
    }
    // Cleared before the window goes, so that OnDestroy does not take this for a dialog closed in
    // mid-run.
    inModal_ = false;
    if (m_hWnd)
        DestroyWindow();
    return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    if (inModal_) {
        // A modal dialog is just hidden here, and DoModal destroys it after the loop, so the
        // handler that called this can still use the controls. A modeless one is destroyed at
        // once.
        modalEnded_ = true;
        if (modalLoop_)
            modalLoop_->quit();
        if (m_hWnd)
            ShowWindow(SW_HIDE);
        return;
    }
    DestroyWindow();
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::AddNotify(UINT nID, UINT nCode, CommandHandler handler) {
    for (auto& [id, code, h] : notifies_)
        if (id == nID && code == nCode) {
            // Registering the same control and code again replaces the handler, so one event runs
            // one handler.
            h = std::move(handler);
            return;
        }
    notifies_.emplace_back(nID, nCode, std::move(handler));
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    UINT id = LOWORD(wParam);
    UINT code = HIWORD(wParam);
    for (auto& [nid, ncode, handler] : notifies_)
        if (nid == id && ncode == code && handler) {
            // A copy: the handler may register handlers itself.
            CommandHandler h = handler;
            h();
            return TRUE;
        }
    // The steps below are for clicks. A click tries the registered handlers first, then the
    // command route, and last the built-in OK and Cancel, so a handler for IDOK takes the place of
    // OnOK.
    if (code != BN_CLICKED)
        return FALSE;
    if (OnCmdMsg(id, CN_COMMAND, nullptr))
        return TRUE;
    if (id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The result goes back through SendMessage to createFromTemplate as the focus answer.
    if (message == WM_INITDIALOG)
        return OnInitDialog();
    return CWnd::WindowProc(message, wParam, lParam);
}

void CDialog::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    (void)nRepCnt;
    (void)nFlags;
    UINT id = 0;
    if (nChar == VK_RETURN) {
        // Enter presses the template's default button, or OK when it has none.
        id = defaultButtonOf(platform::FindDialogTemplate(m_nIDTemplate));
        if (!id)
            id = IDOK;
    } else if (nChar == VK_ESCAPE) {
        id = IDCANCEL;
    } else {
        return;
    }
    CWnd* button = GetDlgItem(static_cast<int>(id));
    // A greyed button cannot be pressed from the keyboard either.
    if (!isEnabled(button))
        return;
    OnCommand(MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
              button ? reinterpret_cast<LPARAM>(button->GetSafeHwnd()) : 0);
}

void CDialog::OnClose() {
    // Closing the window takes the path of the Cancel button, including a handler registered for
    // it.
    OnCommand(MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void CDialog::OnDestroy() {
    // The window went away while DoModal was running: the loop has to stop or DoModal would not
    // return. Without an EndDialog the result stays -1.
    if (inModal_) {
        modalEnded_ = true;
        if (modalLoop_)
            modalLoop_->quit();
    }
}

BOOL CDialog::OnEraseBkgnd(CDC* pDC) {
    if (!pDC)
        return FALSE;
    fillDialogBackground(this, pDC);
    return TRUE;
}

CDialogBar::~CDialogBar() {
    // The frame holds a pointer to the bar, which must go before the object does.
    if (m_hWnd)
        if (auto* frame = dynamic_cast<CFrameWnd*>(GetParent()))
            frame->RemoveControlBar(this);
}

BOOL CDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID) {
    const DialogTemplate* t = platform::FindDialogTemplate(nIDTemplate);
    if (!t || !pParentWnd || !pParentWnd->GetSafeHwnd() || m_hWnd)
        return FALSE;
    CRect size =
        platform::DialogUnitsToPixels(CRect(0, 0, t->cx, t->cy), t->pointSize, t->faceName);
    // Set before the frame is told of the bar, since CalcHeight returns this value when the frame
    // lays out its bars.
    height_ = size.Height();
    templateId_ = nIDTemplate;
    m_dwBarStyle = nStyle;
    // Placed across the frame until it lays out its bars.
    CRect client;
    pParentWnd->GetClientRect(&client);
    int width = client.Width() > 0 ? client.Width() : size.Width();
    // A bottom bar 40 high in a client 300 high starts at 260; if the client is shorter than the
    // bar, at 0.
    int top = (nStyle & CBRS_BOTTOM) ? std::max(0, client.Height() - height_) : 0;
    if (!CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, top, width, top + height_),
                      pParentWnd, nID))
        return FALSE;
    if (!platform::CreateTemplateControls(this, *t)) {
        DestroyWindow();
        return FALSE;
    }
    defaultButton_ = defaultButtonOf(t);
    if (auto* frame = dynamic_cast<CFrameWnd*>(pParentWnd))
        frame->AddControlBar(this);
    return TRUE;
}

int CDialogBar::CalcHeight() const {
    return height_;
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
    const DialogTemplate* t = platform::FindDialogTemplate(templateId_);
    if (!t || !m_hWnd)
        return;
    for (const DialogItem& item : t->items) {
        if (item.id < 0 || item.id == 0xFFFF)
            continue;
        CWnd* control = GetDlgItem(item.id);
        if (!control)
            continue;
        // Only push buttons go grey for want of a handler; a field or a
        // list changes only when an update handler says so.
        BOOL disable = item.kind == ControlKind::Button ? bDisableIfNoHndler : FALSE;
        // Made afresh for each control, so that one control's answer does not carry over to the
        // next.
        ControlCmdUI ui(static_cast<UINT>(item.id), control);
        ui.DoUpdate(pTarget, disable);
    }
}

BOOL CDialogBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    CWnd* parent = GetParent();
    if (!parent || !parent->GetSafeHwnd())
        return FALSE;
    // The parent's non-zero result means that the command was handled, and is passed on as such.
    return parent->SendMessage(WM_COMMAND, wParam, lParam) != 0;
}

void CDialogBar::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    (void)nRepCnt;
    (void)nFlags;
    // The default button is pressed even when it is not shown.
    if (nChar != VK_RETURN || !defaultButton_)
        return;
    // The button may be missing; the command then goes out with its id and no window.
    CWnd* button = GetDlgItem(static_cast<int>(defaultButton_));
    OnCommand(MAKEWPARAM(static_cast<WORD>(defaultButton_), BN_CLICKED),
              button ? reinterpret_cast<LPARAM>(button->GetSafeHwnd()) : 0);
}

BOOL CDialogBar::OnEraseBkgnd(CDC* pDC) {
    if (!pDC)
        return FALSE;
    fillDialogBackground(this, pDC);
    return TRUE;
}
