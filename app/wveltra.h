// The application: start-up and shut-down, and the commands that belong to
// no window (fonts per style, tracing, Save Prefs, group annotations, About).
#pragma once

#include "document/htstyle.h"
#include "platform/base/cstring.h"
#include "platform/framework/dialog.h"
#include "platform/framework/winapp.h"

// Option bits; bit 0: show group annotations.
extern WORD wFlags;

class CWinveltrApp : public CWinApp {
  public:
    CWinveltrApp();
    ~CWinveltrApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    // Runs the font dialog for a style and keeps and writes what it chose.
    virtual void setFont(const char* section, HTStyle* style, BYTE pitchAndFamily, DWORD flags);

    void OnAppAbout();
    // A font command: the style's name and its section.
    void OnFont(const char* styleName, const char* section);
    void OnDebug();
    void OnUpdateDebug(CCmdUI* pCmdUI);
    void OnSavePrefs();
    void OnOptionsShowgroupannotations();
    void OnUpdateOptionsShowgroupannotations(CCmdUI* pCmdUI);

    // The temporary files to delete at exit: "|name|name...".
    CString csTempFilesToDelete;
};

extern CWinveltrApp theApp;

// The About box (dialog 100).
class CAboutDlg : public CDialog {
  public:
    CAboutDlg();
    ~CAboutDlg() override;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

// Deletes each file named in a "|name|name" list; the names are taken
// between the bars.
void DeleteTempFiles(const CString& list);
