// stand-in
#include "platform/framework/dialog.h"

CDialog::~CDialog() = default;

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    (void)nIDTemplate;
    (void)pParentWnd;
    return FALSE;
}

int CDialog::DoModal() {
    return -1;
}

BOOL CDialog::OnInitDialog() {
    return TRUE;
}

void CDialog::OnOK() {}

void CDialog::OnCancel() {}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    return CWnd::OnCommand(wParam, lParam);
}
