// The Annotate window: the modeless window in which the user writes a
// personal annotation (author, title, text) for the shown document.
#pragma once

#include "platform/framework/dialog.h"

// The largest dropped file the text field takes.
inline constexpr long kMaxDroppedFileBytes = 1L << 20;

class CAnndlg : public CDialog {
  public:
    // Makes the window (template 114, shown at once), owned by the main
    // window when no parent is given, with the initial author and title.
    explicit CAnndlg(CWnd* pParent = nullptr);
    ~CAnndlg() override;

    int OnCreate(CREATESTRUCT* lpCreateStruct) override;
    void OnDropFiles(HDROP hDropInfo) override;
    void OnSize(UINT nType, int cx, int cy) override;

    // Stores the annotation for the shown document and hides the window;
    // while a transfer runs, or without a document with an address, it does
    // nothing. A failure is shown in a message box and the window stays.
    void OnClickedCommit();
    void OnClickedDismiss();
    void OnClickedAnnHelp() {}
    void OnClickedDelete() {}
    void OnClickedIncludefile() {}
    void OnClickedCleanslate();

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override { OnClickedCommit(); }
    void OnCancel() override { OnClickedDismiss(); }
};

// The view's Annotate command: the one window, made on its first run and
// destroyed at program exit, shown on every run.
void ShowAnnotateWindow();
// The window, or null before the first Annotate.
CAnndlg* AnnotateWindow();
