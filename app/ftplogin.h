// The FTP login dialog (template 117 "FTP Login"): the user name from the
// address in the Login field, the password typed into a masked field.
#pragma once

#include "platform/framework/dialog.h"

class CFtplogin : public CDialog {
  public:
    explicit CFtplogin(CWnd* pParent = nullptr);
    ~CFtplogin() override;

    CString m_Login;
    CString m_Passwd;

    void OnOK() override;
    void OnCancel() override;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    int OnCreate(CREATESTRUCT* lpCreateStruct) override;
};

// Asks for the password of `user` with the dialog over the main window: 1 and
// the password in `password` (cut to `size` bytes) on OK, 0 on Cancel.
int AskFtpPassword(const char* user, char* password, int size);
