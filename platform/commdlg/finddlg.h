// The modeless find dialog. It tells its owner what the user does with the
// registered message "commdlg_FindReplace": the word parameter is 0 and the
// long parameter points at the dialog's FINDREPLACE, from which
// CFindReplaceDialog::GetNotifier finds the dialog. Find Next sends it with
// FR_FINDNEXT in Flags; closing the dialog sends it with FR_DIALOGTERM.
#pragma once

#include "platform/framework/dialog.h"
#include "platform/user/msgbox.h"

constexpr DWORD FR_DOWN = 0x00000001;
constexpr DWORD FR_WHOLEWORD = 0x00000002;
constexpr DWORD FR_MATCHCASE = 0x00000004;
constexpr DWORD FR_FINDNEXT = 0x00000008;
constexpr DWORD FR_DIALOGTERM = 0x00000040;
constexpr DWORD FR_HIDEUPDOWN = 0x00004000;
constexpr DWORD FR_HIDEMATCHCASE = 0x00008000;
constexpr DWORD FR_HIDEWHOLEWORD = 0x00010000;

// A window message number unique to `lpString` for the run (0xC000 and up);
// the same string gives the same number.
UINT RegisterWindowMessage(LPCSTR lpString);

struct FINDREPLACE {
    DWORD lStructSize = sizeof(FINDREPLACE);
    HWND hwndOwner = nullptr;
    DWORD Flags = 0;
    LPSTR lpstrFindWhat = nullptr;
    WORD wFindWhatLen = 0;
};

class CFindReplaceDialog : public CDialog {
  public:
    CFindReplaceDialog();
    ~CFindReplaceDialog() override;

    // Find only (bFindDialogOnly TRUE); dwFlags FR_DOWN and the FR_HIDE...
    // switches; the owner receives the notifications (the main window when
    // null). Shown at once.
    BOOL Create(BOOL bFindDialogOnly, LPCSTR lpszFindWhat, LPCSTR lpszReplaceWith = nullptr,
                DWORD dwFlags = FR_DOWN, CWnd* pParentWnd = nullptr);
    static CFindReplaceDialog* GetNotifier(LPARAM lParam);

    CString GetFindString() const;
    BOOL SearchDown() const;
    BOOL FindNext() const;
    BOOL MatchCase() const;
    BOOL MatchWholeWord() const;
    BOOL IsTerminating() const;

    FINDREPLACE m_fr;

  protected:
    void OnOK() override;     // Find Next
    void OnCancel() override; // closes: the owner is told, then the window goes
    // The dialog object is made with new and deletes itself once its window
    // is gone.
    void PostNcDestroy() override;

  private:
    char findWhat_[128] = {};
    CWnd* owner_ = nullptr;
};
