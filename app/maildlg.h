// The Mail to Developers window (template 119): the sender's address, a
// subject and a message body, sent through the mail client.
#pragma once

#include "platform/framework/dialog.h"

// The largest part of a dropped file that the body takes.
constexpr unsigned kMailDropLimit = 1024 * 1024;

class CMaildlg : public CDialog {
  public:
    // Makes the modeless window at once, owned by the main window, with the
    // sender and subject from the settings and an empty body.
    explicit CMaildlg(CWnd* pParent = nullptr);
    ~CMaildlg() override;

    // Sends the message; once the relay has it, the window asks to be closed.
    // A failed send keeps the window and what was typed.
    void OnClickedSend();
    // Asks the owner to close the window; while a send runs, it ends the send
    // instead, and the window keeps what was typed.
    void OnClickedCancel();
    void OnDropFiles(HDROP hDropInfo) override;
    void OnSize(UINT nType, int cx, int cy) override;

    bool Sending() const { return sending_; }

  protected:
    void DoDataExchange(CDataExchange* pDX) override { CDialog::DoDataExchange(pDX); }
    // Enter sends; Esc and the close box end the window as Cancel does.
    void OnOK() override { OnClickedSend(); }
    void OnCancel() override { OnClickedCancel(); }

  private:
    void postCloseRequest();
    void enableSend(BOOL enable);
    CString fieldText(UINT id) const;

    bool sending_ = false;
};
