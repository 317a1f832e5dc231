// The history window and the Open URL dialog.
#pragma once

#include "platform/framework/dialog.h"

// The address last confirmed in the Open URL dialog.
extern char strCurrURL[512];

// The modeless window listing the navigation history (template 111).
class CHistoryDialog : public CDialog {
  public:
    explicit CHistoryDialog(CWnd* pParent = nullptr);
    ~CHistoryDialog() override;

    void OnPaint() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnDblclkHistorylist();
    void OnSelchangeHistorylist() {}
    void OnClickedHistDismiss();
    void OnClickedHistLoad();
    // Repaints at once, which refills the list.
    void Refresh();

  protected:
    void OnOK() override { OnClickedHistDismiss(); }
    void OnCancel() override { OnClickedHistDismiss(); }
};

// The Open URL dialog (template 101): the address typed or picked from the
// hotlist goes into strCurrURL.
class CURLDlg : public CDialog {
  public:
    explicit CURLDlg(CWnd* pParent);
    ~CURLDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    CComboBox m_CBox;
    CWnd* m_parentWnd;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
