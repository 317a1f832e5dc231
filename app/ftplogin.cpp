/*
 * Runs the login dialog modally and returns the typed password as a C string cut to the caller's
 * buffer.
 */
#include "app/ftplogin.h"

#include <cstring>

#include "app/mainfrm.h"
#include "resources/resource.h"

CFtplogin::CFtplogin(CWnd* pParent) : CDialog(IDD_FTPLOGIN, pParent) {}

CFtplogin::~CFtplogin() = default;

void CFtplogin::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, static_cast<int>(IDC_FTPLOGIN), m_Login);
    DDX_Text(pDX, static_cast<int>(IDC_FTPPASSWD), m_Passwd);
}

void CFtplogin::OnOK() {
    CDialog::OnOK();
}

void CFtplogin::OnCancel() {
    CDialog::OnCancel();
}

int CFtplogin::OnCreate(CREATESTRUCT* lpCreateStruct) {
    return CDialog::OnCreate(lpCreateStruct) == -1 ? -1 : 0;
}

int AskFtpPassword(const char* user, char* password, int size) {
    if (!password || size <= 0)
        return 0;
    // From here on, a cancelled dialog leaves the caller's buffer untouched.
    CFtplogin dialog(MainFrame());
    dialog.m_Login = user ? user : "";
    if (dialog.DoModal() != IDOK)
        return 0;
    std::size_t n = static_cast<std::size_t>(dialog.m_Passwd.GetLength());
    // One byte is kept for the terminator: with size 8 at most 7 characters are copied, and size 1
    // gives an empty string.
    if (n > static_cast<std::size_t>(size - 1))
        n = static_cast<std::size_t>(size - 1);
    std::memcpy(password, dialog.m_Passwd.c_str(), n);
    password[n] = '\0';
    return 1;
}
