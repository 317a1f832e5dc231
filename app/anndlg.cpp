/*
 * Keeps a single annotation window behind a file-level pointer: ShowAnnotateWindow makes it when
 * needed and shows it, while Dismiss and a finished commit only hide it, so the fields keep their
 * text for the next showing. The author and title start from the settings, and a dropped file
 * replaces the text field. A commit reads the three fields, adds the annotation with ve_new_pan
 * and then has the log written with ve_write_pan_list, in that order.
 */
#include "app/anndlg.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "app/mainfrm.h"
#include "app/pan.h"
#include "document/winvedoc.h"
#include "library/htaccess.h"
#include "library/winutils.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "platform/user/msgbox.h"
#include "resources/resource.h"

namespace {

constexpr const char* kCaption = "Annotate Window";

// Null until the first showing. The object can outlive its window, so a non-null pointer alone
// does not mean there is a window to show.
CAnndlg* annotateWindow = nullptr;

// Runs at program exit and also when a lost window is replaced; the reset to null makes a repeated
// run harmless.
void destroyAnnotateWindow() {
    delete annotateWindow;
    annotateWindow = nullptr;
}

bool transferRunning() {
    return bTransferingFile || HTLoadInProgress();
}

// A missing control reads as an empty string.
std::string fieldText(CWnd* dialog, UINT id) {
    CString text;
    if (CWnd* field = dialog->GetDlgItem(static_cast<int>(id)))
        field->GetWindowText(text);
    return text.c_str();
}

void setFieldText(CWnd* dialog, UINT id, const char* text) {
    if (CWnd* field = dialog->GetDlgItem(static_cast<int>(id)))
        field->SetWindowText(text);
}

enum class DropRead { Done, Failed, TooLarge };

// The file's content up to its first zero byte; at most kMaxDroppedFileBytes.
DropRead readDroppedFile(const std::string& name, std::string& content) {
    HFILE h = platform::OpenRegularFile(name.c_str());
    if (h == HFILE_ERROR)
        return DropRead::Failed;
    DropRead result = DropRead::Done;
    std::vector<char> buffer(64 * 1024);
    // The limit is tested after each append, so content can pass it by at most one block. A file
    // of exactly 1048576 bytes takes 16 full reads and then a read of 0, giving Done; one byte
    // more makes the 17th read return 1 and gives TooLarge.
    for (;;) {
        UINT n = _lread(h, buffer.data(), static_cast<UINT>(buffer.size()));
        if (n == static_cast<UINT>(HFILE_ERROR)) {
            result = DropRead::Failed;
            break;
        }
        if (n == 0)
            break;
        content.append(buffer.data(), n);
        if (content.size() > static_cast<std::size_t>(kMaxDroppedFileBytes)) {
            result = DropRead::TooLarge;
            break;
        }
    }
    _lclose(h);
    // The cut comes after the size test, so an oversized file is refused even when a zero byte
    // stands near its start.
    std::size_t zero = content.find('\0');
    if (zero != std::string::npos)
        content.erase(zero);
    return result;
}

} // namespace

CAnndlg::CAnndlg(CWnd* pParent) : CDialog(IDD_ANNDLG, pParent) {
    AddCommand(IDC_COMMIT, [this] { OnClickedCommit(); });
    AddCommand(IDC_DISMISS, [this] { OnClickedDismiss(); });
    AddCommand(IDC_ANNHELP, [this] { OnClickedAnnHelp(); });
    AddCommand(IDC_ANNDELETE, [this] { OnClickedDelete(); });
    AddCommand(IDC_INCLUDEFILE, [this] { OnClickedIncludefile(); });
    AddCommand(IDC_CLEANSLATE, [this] { OnClickedCleanslate(); });
    Create(IDD_ANNDLG, pParent);

    char value[128];
    // An empty or absent setting leaves the field as the dialog template made it; a longer value
    // is cut to 127 characters.
    GetPrivateProfileString("Main", "E-mail", "", value, sizeof value, kIniFile);
    if (*value)
        setFieldText(this, IDC_ANNAUTHOR, value);
    GetPrivateProfileString("Annotations", "Default Title", "", value, sizeof value, kIniFile);
    if (*value)
        setFieldText(this, IDC_ANNTITLE, value);
    setFieldText(this, IDC_ANNTEXT, "");
    DragAcceptFiles();
}

CAnndlg::~CAnndlg() {
    // The window goes while this class's overrides are still in force; in the base destructor
    // virtual calls would no longer reach them.
    DestroyWindow();
}

int CAnndlg::OnCreate(CREATESTRUCT* lpCreateStruct) {
    return CDialog::OnCreate(lpCreateStruct) == -1 ? -1 : 0;
}

void CAnndlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
}

void CAnndlg::OnClickedCommit() {
    if (transferRunning())
        return;
    CMainFrame* frame = MainFrame();
    CWinveltrDoc* doc = frame ? frame->ActiveDoc() : nullptr;
    if (!doc || !doc->getURL() || doc->getURL()->IsEmpty())
        return;
    std::string title = fieldText(this, IDC_ANNTITLE);
    std::string author = fieldText(this, IDC_ANNAUTHOR);
    std::string text = fieldText(this, IDC_ANNTEXT);
    std::string address = doc->getURL()->c_str();
    // Tested before storing, so that this cause gets its own message instead of the general one
    // below.
    if (!PanDirectoryUsable()) {
        MessageBox(GetSafeHwnd(),
                   "The annotation was not stored: the annotation directory (\"Directory\" in "
                   "section \"Annotations\" of wveltra.ini) is empty.",
                   kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!ve_new_pan(address.c_str(), title.c_str(), author.c_str(), text.c_str())) {
        MessageBox(GetSafeHwnd(),
                   "The annotation could not be stored: its file could not be written, or the "
                   "page has 20 annotations already.",
                   kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::string keptAs;
    // The annotation already exists here, so trouble with the log only brings a message and the
    // window is hidden all the same. A non-empty keptAs means that the write succeeded but the old
    // log was set aside under that name.
    if (!ve_write_pan_list(&keptAs))
        MessageBox(GetSafeHwnd(),
                   "The annotation log could not be written; the annotation is shown now but "
                   "will not be listed after a restart.",
                   kCaption, MB_OK | MB_ICONEXCLAMATION);
    else if (!keptAs.empty())
        MessageBox(GetSafeHwnd(),
                   ("The annotation log could not be read as a log. It was kept as " + keptAs +
                    ", and a new log was started.")
                       .c_str(),
                   kCaption, MB_OK | MB_ICONEXCLAMATION);
    ShowWindow(SW_HIDE);
}

void CAnndlg::OnClickedDismiss() {
    ShowWindow(SW_HIDE);
}

// Clears the text only; title and author stay.
void CAnndlg::OnClickedCleanslate() {
    setFieldText(this, IDC_ANNTEXT, "");
}

// Takes only the first file of a drop, and replaces the text field only when that file was read
// whole.
void CAnndlg::OnDropFiles(HDROP hDropInfo) {
    // The name whole, however long.
    UINT length = DragQueryFile(hDropInfo, 0, nullptr, 0);
    // The length leaves out the terminator. For "a.txt" it is 5, the call is given 6, and the
    // sixth byte falls on the string's own terminator.
    std::string name(length, '\0');
    if (length)
        DragQueryFile(hDropInfo, 0, name.data(), length + 1);
    // Frees the drop handle, so it must follow the last query and precede every return.
    DragFinish(hDropInfo);
    if (!length)
        return;
    std::string content;
    switch (readDroppedFile(name, content)) {
    case DropRead::Done:
        setFieldText(this, IDC_ANNTEXT, content.c_str());
        break;
    case DropRead::Failed:
        MessageBox(GetSafeHwnd(), "Internal application error.", kCaption, MB_OK);
        break;
    case DropRead::TooLarge:
        MessageBox(GetSafeHwnd(), "The file is too large for an annotation (at most 1 MiB).",
                   kCaption, MB_OK);
        break;
    }
}

void CAnndlg::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    CWnd* text = GetDlgItem(static_cast<int>(IDC_ANNTEXT));
    CWnd* commit = GetDlgItem(static_cast<int>(IDC_COMMIT));
    CWnd* dismiss = GetDlgItem(static_cast<int>(IDC_DISMISS));
    CWnd* help = GetDlgItem(static_cast<int>(IDC_ANNHELP));
    // A size message may come while the controls are not there yet.
    if (!text || !commit || !dismiss || !help)
        return;
    text->MoveWindow(4, 125, cx - 7, cy - 155, TRUE);
    // The width is split into seven columns, with buttons in the second, fourth and sixth. With cx
    // = 350 and cy = 300, the buttons are 50 wide at x = 50, 150 and 250 and y = 275, and the text
    // field ends at y = 270.
    int m = cx / 7;
    int y = cy - 25;
    commit->MoveWindow(m, y, m, 22, TRUE);
    dismiss->MoveWindow(3 * m, y, m, 22, TRUE);
    help->MoveWindow(5 * m, y, m, 22, TRUE);
}

void ShowAnnotateWindow() {
    // A window that went with its owner is made again.
    if (annotateWindow && !annotateWindow->GetSafeHwnd())
        destroyAnnotateWindow();
    // Stays true when the window is made again, so the exit handler is registered once.
    static bool registered = false;
    if (!annotateWindow) {
        annotateWindow = new CAnndlg;
        if (!registered)
            std::atexit(destroyAnnotateWindow);
        registered = true;
    }
    annotateWindow->ShowWindow(SW_SHOW);
}

CAnndlg* AnnotateWindow() {
    return annotateWindow;
}
