// The whole browser against a real FTP server: a directory listing and a text
// file shown as pages, their links followed, and the login dialog.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <string>

#include "browser.h"
#include "library/htaccess.h"
#include "library/testing.h"
#include "platform/testing/controls.h"
#include "servers.h"

namespace {

// Drives a browser by menu commands and dialog callbacks against a local FTP server, then checks
// the page, the address and the boxes that result. Each test puts its files before it starts the
// server, and sets onDialog before the command that raises a dialog, since the load has run when
// the command returns. The helper here reaches the Qt line edit behind a dialog control, so that a
// test can read its echo mode and type into it; an id that names no CEdit gives null.
QLineEdit* field(const platform::ModalRequest& r, UINT id) {
    auto* edit = dynamic_cast<CEdit*>(CWnd::FromHandle(r.window)->GetDlgItem(static_cast<int>(id)));
    return edit ? qobject_cast<QLineEdit*>(platform::ControlWidget(edit)) : nullptr;
}

// Clearing before as well as after keeps a test independent of what ran earlier in the process,
// and leaves nothing for the next one.
class FtpBrowser : public ::testing::Test {
  protected:
    void SetUp() override { HTFTPForgetAll(); }
    void TearDown() override { HTFTPForgetAll(); }
};

} // namespace

TEST_F(FtpBrowser, AListingAndATextFileShowAsPagesAndTheirLinksWork) {
    FtpServer server;
    server.put("pub/readme.txt", "Hello over FTP\r\nsecond line\r\n");
    server.put("pub/sub/inner.txt", "inner");
    ASSERT_TRUE(server.start());
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());

    Browser b;
    ASSERT_TRUE(b.start());
    b.onDialog = [&](const platform::ModalRequest& r) {
        return AnswerOpenURL(r, server.url("/pub/"));
    };
    b.command(ID_FILE_OPENURL);
    ASSERT_EQ("FTP Directory of /" + hostPort + "/pub/", b.title());
    EXPECT_EQ(server.url("/pub/"), b.urlField());
    ASSERT_TRUE(b.objectWithText("sub", true));

    CHyperTextObj* readme = b.objectWithText("readme.txt", true);
    ASSERT_TRUE(readme);
    b.click(readme);
    EXPECT_EQ(server.url("/pub/readme.txt"), b.url());
    EXPECT_TRUE(b.objectWithText("Hello over FTP", false)) << "shown as plain text";

    b.command(ID_NAV_BACK);
    // The parent link is looked up on the page now shown, so Back must have reached the listing
    // first.
    ASSERT_EQ(server.url("/pub/"), b.url());
    CHyperTextObj* up = b.objectWithText("Up to Parent Directory", true);
    ASSERT_TRUE(up);
    b.click(up);
    EXPECT_EQ("FTP Directory of /" + hostPort + "/", b.title());
    EXPECT_FALSE(b.objectWithText("Up to Parent Directory", true)) << "the root has none";
    EXPECT_TRUE(b.messages().empty());
}

TEST_F(FtpBrowser, TheLoginDialogMasksThePasswordAndNoWindowShowsIt) {
    FtpServer server;
    server.putForUser("mine.txt", "private text");
    server.putForUser("other.txt", "other text");
    ASSERT_TRUE(server.start());

    Browser b;
    ASSERT_TRUE(b.start());
    int logins = 0;
    bool masked = false;
    std::string shownLogin;
    b.onDialog = [&](const platform::ModalRequest& r) {
        // One callback serves both dialogs: the command raises "Open URL", and the load it starts
        // raises the login. The caption tells them apart.
        if (r.caption == "Open URL")
            return AnswerOpenURL(r, server.url("/mine.txt", "joe"));
        EXPECT_EQ("FTP Login", r.caption);
        ++logins;
        QLineEdit* login = field(r, IDC_FTPLOGIN);
        QLineEdit* password = field(r, IDC_FTPPASSWD);
        // Cancelling ends the attempt when a field is missing; the expected count of 2 logins then
        // reports it.
        if (!login || !password)
            return IDCANCEL;
        shownLogin = login->text().toStdString();
        // Each round overwrites both values, so the checks below see the dialog that followed the
        // refusal.
        masked = password->echoMode() == QLineEdit::Password;
        password->setText(logins == 1 ? "wrong" : "secret");
        return IDOK;
    };
    b.command(ID_FILE_OPENURL);
    EXPECT_EQ(2, logins) << "asked again after the refusal";
    EXPECT_EQ("joe", shownLogin);
    EXPECT_TRUE(masked);
    EXPECT_EQ(server.url("/mine.txt", "joe"), b.url());
    EXPECT_TRUE(b.objectWithText("private text", false));

    // A password written in the address reaches the server and no window.
    HTFTPForgetAll();
    // The login accepted above was forgotten first, so this load has to take its password from the
    // address.
    b.onDialog = [&](const platform::ModalRequest& r) {
        if (r.caption == "Open URL")
            return AnswerOpenURL(r, server.url("/other.txt", "joe:secret"));
        ADD_FAILURE() << "no login dialog for " << r.caption;
        return IDCANCEL;
    };
    b.command(ID_FILE_OPENURL);
    // The user name stays in the address and the password goes: "joe:secret@" becomes "joe@".
    EXPECT_EQ(server.url("/other.txt", "joe"), b.url());
    EXPECT_EQ(std::string::npos, b.urlField().find("secret"));
    EXPECT_EQ(std::string::npos, b.titleField().find("secret"));
    b.command(ID_HOTLIST_ADDCURRENTTOHOTLIST);
    EXPECT_EQ(std::string::npos, b.home.read("wveltra.ini").find("secret"));
    b.command(ID_HISTORY);
    auto* list = dynamic_cast<CListBox*>(
        b.frame()->m_historydialog->GetDlgItem(static_cast<int>(IDC_HISTORYLIST)));
    ASSERT_TRUE(list);
    for (int i = 0; i < list->GetCount(); ++i) {
        CString line;
        list->GetText(i, line);
        EXPECT_EQ(std::string::npos, std::string(line.c_str()).find("secret")) << line.c_str();
    }
    for (const std::string& m : b.messages())
        EXPECT_EQ(std::string::npos, m.find("secret")) << m;
}
