// stand-in
#include "platform/commdlg/finddlg.h"

CFindReplaceDialog::CFindReplaceDialog() = default;

CFindReplaceDialog::~CFindReplaceDialog() = default;

BOOL CFindReplaceDialog::Create(BOOL bFindDialogOnly, LPCSTR lpszFindWhat, LPCSTR lpszReplaceWith,
                                DWORD dwFlags, CWnd* pParentWnd) {
    (void)bFindDialogOnly;
    (void)lpszFindWhat;
    (void)lpszReplaceWith;
    (void)dwFlags;
    (void)pParentWnd;
    return FALSE;
}

CFindReplaceDialog* CFindReplaceDialog::GetNotifier(LPARAM lParam) {
    (void)lParam;
    return nullptr;
}

CString CFindReplaceDialog::GetFindString() const {
    return CString(findWhat_);
}

BOOL CFindReplaceDialog::SearchDown() const {
    return (m_fr.Flags & FR_DOWN) != 0;
}

BOOL CFindReplaceDialog::FindNext() const {
    return (m_fr.Flags & FR_FINDNEXT) != 0;
}

BOOL CFindReplaceDialog::MatchCase() const {
    return (m_fr.Flags & FR_MATCHCASE) != 0;
}

BOOL CFindReplaceDialog::MatchWholeWord() const {
    return (m_fr.Flags & FR_WHOLEWORD) != 0;
}

BOOL CFindReplaceDialog::IsTerminating() const {
    return (m_fr.Flags & FR_DIALOGTERM) != 0;
}

void CFindReplaceDialog::OnOK() {}

void CFindReplaceDialog::OnCancel() {}

void CFindReplaceDialog::PostNcDestroy() {}
