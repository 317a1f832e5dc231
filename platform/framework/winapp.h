// The application object, its message loop on QApplication, its profile, and
// the single-document template that makes the document, the frame and the
// view.
#pragma once

#include <functional>
#include <string>

#include "platform/base/cmdtarget.h"
#include "platform/base/cstring.h"
#include "platform/framework/document.h"
#include "platform/framework/frame.h"
#include "platform/framework/view.h"

// The framework's own command ids.
constexpr UINT ID_FILE_NEW = 0xE100;
constexpr UINT ID_FILE_OPEN = 0xE101;
constexpr UINT ID_FILE_PRINT = 0xE107;
constexpr UINT ID_FILE_PRINT_PREVIEW = 0xE108;
constexpr UINT ID_APP_ABOUT = 0xE140;
constexpr UINT ID_APP_EXIT = 0xE141;

// Makes the document, the frame and the view of a single-document
// application. The template owns the one document it made.
class CSingleDocTemplate : public CCmdTarget {
  public:
    using DocumentFactory = std::function<CDocument*()>;
    using FrameFactory = std::function<CFrameWnd*()>;
    using ViewFactory = std::function<CView*()>;

    CSingleDocTemplate(UINT nIDResource, DocumentFactory makeDocument, FrameFactory makeFrame,
                       ViewFactory makeView);
    ~CSingleDocTemplate() override;

    // With no path: a new document (the one document, emptied by
    // OnNewDocument, once it exists) in the frame, made on first use and
    // becoming the main window when there is none. Paths are not opened
    // here: null.
    virtual CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE);
    CDocument* GetOnlyDocument() const { return m_pOnlyDoc; }
    CFrameWnd* CreateNewFrame(CDocument* pDoc);

    UINT m_nIDResource;

  private:
    DocumentFactory makeDocument_;
    FrameFactory makeFrame_;
    ViewFactory makeView_;
    CDocument* m_pOnlyDoc = nullptr;
    CFrameWnd* frame_ = nullptr;
};

class CWinApp : public CCmdTarget {
  public:
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    // Removes the private temporary folder and returns the application's exit
    // code: the one given to PostQuitMessage.
    virtual int ExitInstance();
    // Runs the message loop until PostQuitMessage, then ExitInstance.
    virtual int Run();
    // Called when the loop has nothing left to do; TRUE asks for another call.
    virtual BOOL OnIdle(LONG lCount);

    void AddDocTemplate(CSingleDocTemplate* pTemplate);
    CSingleDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    // Opens a new document through the template.
    void OnFileNew();
    // The application's printer choice: the print-setup dialog.
    void OnFilePrintSetup();

    // The application's profile (the file named after the program).
    UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
    BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);
    CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr);
    BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);

    HCURSOR LoadStandardCursor(LPCSTR lpszCursorName) const;
    // The background and text colours of every dialog, dialog bar and
    // message box made from now on.
    void SetDialogBkColor(COLORREF clrCtlBk = RGB(192, 192, 192),
                          COLORREF clrCtlText = RGB(0, 0, 0));

    CWnd* m_pMainWnd = nullptr;
    LPCSTR m_pszAppName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;

  private:
    friend int AfxWinMain(int argc, char** argv);
    CSingleDocTemplate* m_pDocTemplate = nullptr;
    std::string appName_;
    std::string cmdLine_;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// The program's entry: makes the Qt application, then InitInstance and Run
// on the one application object. Returns the exit code. SIGTERM and SIGINT
// close the main window, so the program ends through ExitInstance as when the
// user closes it (a second signal runs ExitInstance at once); the program
// then ends by that signal.
int AfxWinMain(int argc, char** argv);
