/*
 * Runs the mail window: it fills the fields from the settings, takes a dropped file as the body,
 * and hands everything to domail, which carries out the whole send within the click handler. The
 * flag sending_ ties the handlers together: while it is set, another Send is ignored and Cancel
 * stops the send instead of closing. The window does not destroy itself but posts ID_KILL_MAIL to
 * its owner, after a successful send or on Cancel.
 */
#include "app/maildlg.h"

#include <cstring>
#include <string>

#include "app/mailer.h"
#include "library/winutils.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "platform/user/cursor.h"
#include "platform/user/msgbox.h"
#include "platform/winsock/winsock.h"
#include "resources/resource.h"
#include "view/winvevw.h"

using namespace winsock;

namespace {

constexpr DWORD kFieldSize = 128;
constexpr int kHostNameSize = 128;

// The local host name; "localhost" when the system gives none.
void localHostName(char (&name)[kHostNameSize]) {
    if (gethostname(name, kHostNameSize) != 0 || !*name)
        std::strcpy(name, "localhost");
    // A name that fills the buffer may come back without a terminator, so the last byte is forced
    // to zero.
    name[kHostNameSize - 1] = '\0';
}

// The file's first kMailDropLimit bytes, as text up to a zero byte; false
// when it cannot be opened or read.
bool readDroppedFile(const std::string& name, std::string* text) {
    HFILE f = platform::OpenRegularFile(name.c_str());
    if (f == HFILE_ERROR)
        return false;
    std::string content;
    char block[8192];
    bool ok = true;
    while (content.size() < kMailDropLimit) {
        // Asks for no more than the room left, so the content stops at exactly 1048576 bytes, 128
        // full blocks. A longer file is cut without a message, not refused.
        UINT want =
            static_cast<UINT>(std::min<std::size_t>(sizeof block, kMailDropLimit - content.size()));
        UINT n = _lread(f, block, want);
        if (n == static_cast<UINT>(HFILE_ERROR)) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        content.append(block, n);
    }
    _lclose(f);
    // After a read error the part already read is dropped and *text stays untouched.
    if (!ok)
        return false;
    *text = content.substr(0, content.find('\0'));
    return true;
}

} // namespace

CMaildlg::CMaildlg(CWnd* pParent) : CDialog(IDD_MAILDLG, pParent) {
    AddCommand(IDC_MAILSEND, [this] { OnClickedSend(); });
    AddCommand(IDC_MAILCANCEL, [this] { OnClickedCancel(); });
    // No parent of its own: the main window owns it.
    Create(IDD_MAILDLG, nullptr);
    char value[kFieldSize];
    // An absent or empty setting leaves the field as the template made it.
    GetPrivateProfileString("Main", "E-mail", "", value, sizeof value, kIniFile);
    if (*value)
        if (CWnd* from = GetDlgItem(static_cast<int>(IDC_MAILFROM)))
            from->SetWindowText(value);
    GetPrivateProfileString("Mail", "Default Title", "", value, sizeof value, kIniFile);
    if (*value)
        if (CWnd* subject = GetDlgItem(static_cast<int>(IDC_MAILSUBJECT)))
            subject->SetWindowText(value);
    if (CWnd* body = GetDlgItem(static_cast<int>(IDC_MAILBODY)))
        body->SetWindowText("");
    DragAcceptFiles(TRUE);
}

CMaildlg::~CMaildlg() {
    DestroyWindow();
}

// A missing control gives an empty string.
CString CMaildlg::fieldText(UINT id) const {
    CString text;
    if (CWnd* field = GetDlgItem(static_cast<int>(id)))
        field->GetWindowText(text);
    return text;
}

void CMaildlg::enableSend(BOOL enable) {
    if (auto* button = dynamic_cast<CControlWnd*>(GetDlgItem(static_cast<int>(IDC_MAILSEND))))
        button->EnableWindow(enable);
}

// Posted, not sent, so the owner acts on it only after the running handler has returned and no
// longer needs this object.
void CMaildlg::postCloseRequest() {
    if (CWnd* owner = GetParent())
        owner->PostMessage(WM_COMMAND, ID_KILL_MAIL);
}

void CMaildlg::OnClickedSend() {
    // Messages are still handled during domail, so Send can arrive again, by Enter for instance,
    // before the first call has returned.
    if (sending_)
        return;
    CString subject = fieldText(IDC_MAILSUBJECT);
    CString sender = fieldText(IDC_MAILFROM);
    CString body = fieldText(IDC_MAILBODY);
    char host[kHostNameSize];
    localHostName(host);
    // The sender typed here is the last resort, used when neither the "Recipient" nor the "E-mail"
    // setting holds an address.
    CString recipient = MailRecipient(sender.c_str());
    CString error;
    // While the dialogue runs the window stays responsive: Send is off, and
    // Cancel, Esc or the close box end the send.
    sending_ = true;
    enableSend(FALSE);
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    int result =
        domail(host, sender.c_str(), recipient.c_str(), subject.c_str(), body.c_str(), &error);
    SetCursor(previous);
    // Cleared before the message boxes, so that a later Cancel asks for closing again instead of
    // going to CancelMail.
    sending_ = false;
    enableSend(TRUE);
    // The user ended the send: the window and what was typed stay, unsent.
    if (result == -1 && MailCancelled())
        return;
    // A cancel that comes once the relay has accepted the message still yields 0, and is therefore
    // reported as sent.
    if (result == -1)
        MessageBox(m_hWnd, error.c_str(), "Mail error", MB_OK);
    else
        MessageBox(m_hWnd, "Mail sent!", "Mail feedback", MB_OK);
    if (result == 0)
        postCloseRequest();
}

void CMaildlg::OnClickedCancel() {
    // OnClickedSend is still on the call stack, so the window must not go now. CancelMail makes
    // domail fail, and that handler then returns with the fields unchanged.
    if (sending_) {
        CancelMail();
        return;
    }
    postCloseRequest();
}

void CMaildlg::OnDropFiles(HDROP hDropInfo) {
    // Index 0xFFFFFFFF asks for the number of files; of several, only the first is used.
    if (DragQueryFile(hDropInfo, 0xFFFFFFFF, nullptr, 0) == 0) {
        DragFinish(hDropInfo);
        return;
    }
    // The name is taken whole, however long.
    UINT length = DragQueryFile(hDropInfo, 0, nullptr, 0);
    // One byte more than the name, for the terminator the call writes; the resize then removes it.
    // "a.txt" needs 6 bytes and ends with 5.
    std::string name(length + 1, '\0');
    DragQueryFile(hDropInfo, 0, name.data(), length + 1);
    name.resize(length);
    // The handle is released once the name is copied, ahead of the return for an unreadable file.
    DragFinish(hDropInfo);
    std::string text;
    if (!readDroppedFile(name, &text)) {
        MessageBox(m_hWnd, "Internal application error.", "Mail to Developers", MB_OK);
        return;
    }
    if (CWnd* body = GetDlgItem(static_cast<int>(IDC_MAILBODY)))
        body->SetWindowText(text.c_str());
}

void CMaildlg::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    CWnd* body = GetDlgItem(static_cast<int>(IDC_MAILBODY));
    CWnd* send = GetDlgItem(static_cast<int>(IDC_MAILSEND));
    CWnd* cancel = GetDlgItem(static_cast<int>(IDC_MAILCANCEL));
    if (!body || !send || !cancel)
        return;
    // With cx = 500 and cy = 400, Cancel is at x = 100 and Send at x = 300, both 100 wide at y =
    // 375, and the body ends above them at y = 370.
    int m = cx / 5;
    body->MoveWindow(4, 85, cx - 7, cy - 115, TRUE);
    send->MoveWindow(cx - 2 * m, cy - 25, m, 22, TRUE);
    cancel->MoveWindow(m, cy - 25, m, 22, TRUE);
}
