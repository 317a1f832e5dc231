/*
 * Runs the application from start to exit and builds its document, frame and view. AfxWinMain
 * prepares Qt, the command line and the signal handling, then calls InitInstance and Run on the
 * object that registered itself in theApp. Closing by command or by a first signal takes the same
 * path, a WM_CLOSE posted to m_pMainWnd. The template owns the document, while the frame deletes
 * itself, so m_pMainWnd decides whether the earlier frame can be used again.
 */
#include "platform/framework/winapp.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

#include "platform/kernel/profile.h"
#include "platform/kernel/tempfile.h"
#include "platform/user/controls.h"
#include "platform/user/hwnd.h"

namespace {

// Set by the CWinApp constructor, so the application object must exist before AfxWinMain runs,
// which otherwise returns -1.
CWinApp* theApp = nullptr;

// SIGTERM and SIGINT end the program as closing its main window does. The
// handler only writes to a pipe; the message loop reads it and acts.
int signalPipe[2] = {-1, -1};
// The first signal's number, or 0. It is kept to the end because the program finally ends by that
// signal.
volatile std::sig_atomic_t caughtSignal = 0;

// Runs in signal context, where only few calls are allowed; write is one of them. The pipe does
// not block, so a full pipe cannot hang the handler.
extern "C" void onTerminationSignal(int signo) {
    if (!caughtSignal)
        caughtSignal = signo;
    char byte = 0;
    ssize_t ignored = write(signalPipe[1], &byte, 1);
    (void)ignored;
}

// The first signal closes the main window, so that the program ends through
// its usual shut-down once the handler that runs (a dialog, a transfer) has
// returned; a second one runs the shut-down at once and ends the program.
void onSignalRead(CWinApp* app) {
    static int seen = 0;
    char bytes[16];
    // Empties the pipe; with nothing left the non-blocking read fails and ends the loop.
    while (read(signalPipe[0], bytes, sizeof bytes) > 0)
        ++seen;
    if (seen > 1 || !app->m_pMainWnd) {
        app->ExitInstance();
        // Death by a signal skips the usual flush of the stdio buffers, so it is done here.
        std::fflush(nullptr);
        std::signal(caughtSignal, SIG_DFL);
        std::raise(caughtSignal);
        // Reached only if the raised signal did not end the process; SIGTERM (15) then gives 143,
        // the shell's convention.
        _exit(128 + caughtSignal);
    }
    app->m_pMainWnd->PostMessage(WM_CLOSE);
}

void catchTerminationSignals(CWinApp* app) {
    // A second call does nothing. If no pipe can be made, the signals keep their existing
    // handling.
    if (signalPipe[0] >= 0 || pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // The notifier belongs to the Qt application object, which must therefore exist already.
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [app] { onSignalRead(app); });
    // The handlers go in last, once the pipe they write to is ready and watched.
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, DocumentFactory makeDocument,
                                       FrameFactory makeFrame, ViewFactory makeView)
    : m_nIDResource(nIDResource), makeDocument_(std::move(makeDocument)),
      makeFrame_(std::move(makeFrame)), makeView_(std::move(makeView)) {}

CSingleDocTemplate::~CSingleDocTemplate() {
    delete m_pOnlyDoc;
}

// Returns null when there is no frame or LoadFrame fails. The context lives only during this call,
// so LoadFrame must not keep its address.
CFrameWnd* CSingleDocTemplate::CreateNewFrame(CDocument* pDoc) {
    CFrameWnd* frame = makeFrame_ ? makeFrame_() : nullptr;
    if (!frame)
        return nullptr;
    CCreateContext context;
    context.m_pNewViewClass = makeView_;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewDocTemplate = this;
    context.m_pCurrentFrame = frame;
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
        delete frame; // a frame that failed to be made was never a window
        return nullptr;
    }
    return frame;
}

// A failure undoes only what this call made: a new document goes if its frame fails, and a new
// frame goes if OnNewDocument fails. In the latter case the document stays for the next call.
CDocument* CSingleDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible) {
    if (lpszPathName)
        return nullptr;
    bool made = false;
    if (!m_pOnlyDoc) {
        m_pOnlyDoc = makeDocument_ ? makeDocument_() : nullptr;
        if (!m_pOnlyDoc)
            return nullptr;
        made = true;
    }
    // The frame made before is used again while it lives.
    CWinApp* app = AfxGetApp();
    // The frame deletes itself when closed and frame_ is not cleared then, so the pointer is only
    // compared here and used once it matches the main window.
    bool frameAlive = frame_ && app && app->m_pMainWnd == frame_;
    if (!frameAlive) {
        frame_ = CreateNewFrame(m_pOnlyDoc);
        if (!frame_) {
            if (made) {
                delete m_pOnlyDoc;
                m_pOnlyDoc = nullptr;
            }
            return nullptr;
        }
        if (app && !app->m_pMainWnd)
            app->m_pMainWnd = frame_;
    }
    if (!m_pOnlyDoc->OnNewDocument()) {
        if (!frameAlive) {
            // Cleared before DestroyWindow, since the frame deletes itself and the pointer would
            // be left dangling.
            if (app && app->m_pMainWnd == frame_)
                app->m_pMainWnd = nullptr;
            frame_->DestroyWindow();
            frame_ = nullptr;
        }
        return nullptr;
    }
    // Comes after OnNewDocument so that the view's first update sees the document's new contents.
    // A reused frame only needs its view updated.
    if (!frameAlive)
        frame_->InitialUpdateFrame(m_pOnlyDoc, bMakeVisible);
    else if (CView* view = frame_->GetActiveView())
        view->OnUpdate(nullptr, 0, nullptr);
    return m_pOnlyDoc;
}

CWinApp::CWinApp(LPCSTR lpszAppName) {
    appName_ = lpszAppName ? lpszAppName : "wveltra";
    // Points into appName_, so that string must stay unchanged while the pointer is in use.
    m_pszAppName = appName_.c_str();
    m_lpCmdLine = cmdLine_.data();
    theApp = this;
    AddCommand(ID_APP_EXIT, [this] {
        if (m_pMainWnd)
            m_pMainWnd->PostMessage(WM_CLOSE);
    });
}

CWinApp::~CWinApp() {
    // This also deletes the template's document.
    delete m_pDocTemplate;
    if (theApp == this)
        theApp = nullptr;
}

int CWinApp::ExitInstance() {
    platform::RemovePrivateTempDirectory();
    return platform::QuitCode();
}

BOOL CWinApp::OnIdle(LONG lCount) {
    // The main frame's bars show the state of their commands.
    if (lCount == 0)
        if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd); frame && frame->GetSafeHwnd())
            frame->OnIdleUpdateCmdUI();
    // FALSE means one call per idle period is enough; an override that returns TRUE is called
    // again with a higher count.
    return FALSE;
}

int CWinApp::Run() {
    platform::EnsureGuiApplication();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app)
        app->setQuitOnLastWindowClosed(false);
    // Idle time: each time the loop is about to wait, and no handler runs.
    QMetaObject::Connection idle;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        idle = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
            // OnIdle may itself run an event loop that is about to wait; the flag keeps idle work
            // from nesting.
            static bool inIdle = false;
            if (inIdle || platform::HandlerDepth() > 0)
                return;
            inIdle = true;
            // Limits an OnIdle that keeps asking for more to counts 0 to 100, so the loop gets to
            // wait.
            for (LONG count = 0; OnIdle(count) && count < 100; ++count) {
            }
            inIdle = false;
        });
    }
    // Without a main window the loop is not entered and the program goes straight to its
    // shut-down.
    if (m_pMainWnd)
        QCoreApplication::exec();
    QObject::disconnect(idle);
    return ExitInstance();
}

void CWinApp::AddDocTemplate(CSingleDocTemplate* pTemplate) {
    // The application owns the template; adding the same one again must not delete it.
    if (pTemplate == m_pDocTemplate)
        return;
    delete m_pDocTemplate;
    m_pDocTemplate = pTemplate;
}

void CWinApp::OnFileNew() {
    if (m_pDocTemplate)
        m_pDocTemplate->OpenDocumentFile(nullptr);
}

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) {
    return GetAppProfileInt(lpszSection, lpszEntry, nDefault);
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue) {
    return WriteAppProfileInt(lpszSection, lpszEntry, nValue);
}

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault) {
    return CString(
        GetAppProfileString(lpszSection, lpszEntry, lpszDefault ? lpszDefault : "").c_str());
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue) {
    return WriteAppProfileString(lpszSection, lpszEntry, lpszValue);
}

HCURSOR CWinApp::LoadStandardCursor(LPCSTR lpszCursorName) const {
    return LoadCursor(nullptr, lpszCursorName);
}

void CWinApp::SetDialogBkColor(COLORREF clrCtlBk, COLORREF clrCtlText) {
    platform::SetDialogColors(clrCtlBk, clrCtlText);
}

CWinApp* AfxGetApp() {
    return theApp;
}

CWnd* AfxGetMainWnd() {
    return theApp ? theApp->m_pMainWnd : nullptr;
}

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    platform::EnsureGuiApplication();
    app->cmdLine_.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            app->cmdLine_ += ' ';
        app->cmdLine_ += argv[i];
    }
    // Set again because filling the string may have moved its buffer.
    app->m_lpCmdLine = app->cmdLine_.data();
    catchTerminationSignals(app);
    // A write beyond the file-size limit fails, and its caller says so,
    // rather than ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Run, which ends with ExitInstance, is not reached on this path, so ExitInstance is called
    // directly.
    if (!app->InitInstance())
        return app->ExitInstance();
    int code = app->Run();
    if (caughtSignal) {
        // Ended by a signal and shut down: the parent is told so.
        std::fflush(nullptr);
        std::signal(caughtSignal, SIG_DFL);
        std::raise(caughtSignal);
    }
    return code;
}
