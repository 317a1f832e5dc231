// Dialogs made from templates, modal or modeless, with data exchange; and
// dialog bars, the control bars made from templates.
//
// A modal dialog passes through the layer's modal gate: DoModal makes the
// window from its template, runs OnInitDialog, then hands the gate a request
// of kind "Dialog" whose caption is the dialog's and whose `window` is the
// dialog's handle. A test's responder may work the controls through that
// handle and returns the button that ends the dialog: IDOK runs OnOK, IDCANCEL
// OnCancel, and DoModal returns what EndDialog was given (a button that does
// not end the dialog leaves it cancelled: the gate is asked once). Without a
// responder the dialog runs its own modal loop until EndDialog.
#pragma once

#include "platform/framework/ctrlbar.h"
#include "platform/user/controls.h"
#include "platform/user/msgbox.h"

class CDialog;
class QEventLoop;

// Sent to a dialog once its controls exist: runs OnInitDialog.
constexpr UINT WM_INITDIALOG = 0x0110;

// Binds controls of a dialog to their member objects.
class CDataExchange {
  public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

// Makes `rControl` stand for control `nIDC` of the dialog (once). The
// template makes an object of its own for every control; binding moves the
// control's window to the member, whose object the template's then gives
// way to: GetDlgItem returns the member, and the member loses the window
// when the dialog's window goes.
void DDX_Control(CDataExchange* pDX, int nIDC, CControlWnd& rControl);
// Exchanges the text of control `nIDC` with `value`: into the member when
// saving, into the control otherwise.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);

class CDialog : public CWnd {
  public:
    CDialog() = default;
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr)
        : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}
    ~CDialog() override;

    // Modeless: makes the window from the template, owned by `pParentWnd`
    // (the main window when null); shown when the template says WS_VISIBLE.
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    virtual int DoModal();
    void EndDialog(int nResult);

    // Runs DoDataExchange; FALSE when it fails.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    // A control of the dialog that is neither bound nor a button's command
    // gets its notifications through the dialog's AddNotify handlers.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Enter presses the default button (IDOK when the template has none),
    // Escape and closing the window cancel.
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnClose() override;
    void OnDestroy() override;
    // The dialog colour (CWinApp::SetDialogBkColor).
    BOOL OnEraseBkgnd(CDC* pDC) override;

    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;

  protected:
    virtual void DoDataExchange(CDataExchange* pDX) { (void)pDX; }
    // A handler for notification `nCode` of control `nID` (LBN_DBLCLK ...).
    void AddNotify(UINT nID, UINT nCode, CommandHandler handler);

  private:
    BOOL createFromTemplate(CWnd* pParentWnd, bool modal);
    std::vector<std::tuple<UINT, UINT, CommandHandler>> notifies_;
    int m_nModalResult = -1;
    bool inModal_ = false;
    bool modalEnded_ = false;
    QEventLoop* modalLoop_ = nullptr;
};

// A bar made from a dialog template: its controls send their commands to the
// frame, and their enabled state is asked of the frame when the bar updates.
// Enter in an edit field presses the template's default button.
class CDialogBar : public CControlBar {
  public:
    CDialogBar() = default;
    ~CDialogBar() override;

    // nStyle: CBRS_TOP or CBRS_BOTTOM; the bar's height is the template's.
    virtual BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID);
    int CalcHeight() const override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Enter in a control of the bar.
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;

  private:
    int height_ = 0;
    UINT defaultButton_ = 0;
    UINT templateId_ = 0;
};
