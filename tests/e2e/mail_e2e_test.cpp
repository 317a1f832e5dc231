// A user menu that loads its page from a real web server, chosen through the
// menu bar, and a message from the Mail to Developers window delivered to a
// real SMTP server.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <chrono>
#include <thread>

#include "app/maildlg.h"
#include "browser.h"
#include "platform/user/hwnd.h"
#include "servers.h"

namespace {

// Compares the whole text including the `&` of the shortcut key, and looks only at the menu's own
// actions, not into sub-menus. Returns null when none matches.
QAction* actionNamed(QWidget* menu, const char* text) {
    for (QAction* a : menu->actions())
        if (a->text() == QString::fromLatin1(text))
            return a;
    return nullptr;
}

// Waits a little for the server to store the n-th message.
std::string messageOf(const SmtpServer& server, int n) {
    // Asks up to 200 times with 10 ms between, about two seconds in all. After that the empty
    // result makes the caller's search for the envelope fail.
    for (int i = 0; i < 200; ++i) {
        std::string m = server.message(n);
        if (!m.empty())
            return m;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

} // namespace

TEST(UserMenuE2E, AnItemChosenFromTheMenuBarLoadsItsPage) {
    NginxServer nginx;
    nginx.put("site.html", "<TITLE>Our Site</TITLE><P>Welcome.");
    ASSERT_TRUE(nginx.start()) << nginx.errorLog();
    // Each item is a label, a comma and an address. The server must already run, because its port
    // is part of the first item.
    Browser b("[User Menu1]\nMenu_Type=TOPLEVEL\nMenu_Name=&Sites\nItem1=&Our site," +
              nginx.url("/site.html") + "\nItem2=SEPARATOR\nItem3=&Other,http://127.0.0.1:1/\n");
    ASSERT_TRUE(b.start());
    QWidget* host = platform::WidgetOf(b.frame()->GetSafeHwnd());
    QMenuBar* bar = host ? host->findChild<QMenuBar*>() : nullptr;
    ASSERT_NE(nullptr, bar);
    QAction* sites = actionNamed(bar, "&Sites");
    ASSERT_TRUE(sites && sites->menu());
    // The menu is never opened on the screen, so the signal is sent by hand to run whatever
    // prepares the items before their state is read.
    emit sites->menu()->aboutToShow();
    QAction* ours = actionNamed(sites->menu(), "&Our site");
    ASSERT_NE(nullptr, ours);
    EXPECT_TRUE(ours->isEnabled());
    // Stands for the pointer resting on the item; the frame then records the item's command
    // number.
    emit ours->hovered();
    EXPECT_EQ(10001, b.frame()->lastMenuItemSelected[0]);
    ours->trigger();
    platform::ProcessPendingMessages();
    EXPECT_EQ("Our Site", b.title());
    EXPECT_EQ(nginx.url("/site.html"), b.urlField());
}

TEST(MailE2E, AMessageFromTheMailWindowArrivesAtTheRealServer) {
    SmtpServer server;
    ASSERT_TRUE(server.start());
    Browser b("[Services]\nSMTP_Server=127.0.0.1:" + std::to_string(server.port()) +
              "\n[Main]\nE-mail=joe@example.org\n[Mail]\nDefault Title=Feedback\n"
              "Recipient=developers@example.org\n");
    ASSERT_TRUE(b.start());
    b.command(ID_HELP_MAILTODEVELOPERS);
    auto* window = dynamic_cast<CMaildlg*>(mail_dlg);
    ASSERT_NE(nullptr, window);
    // In SMTP a line with a single dot ends the message, so a sender must double a leading dot and
    // the receiver removes it again. Both dotted lines have to come back unchanged, with the last
    // line still there.
    window->GetDlgItem(static_cast<int>(IDC_MAILBODY))
        ->SetWindowText("Dear developers,\r\n.\r\n.hidden line\r\nthe end");
    // Sends what a click on the button would send. SendMessage returns after the window has
    // handled it, and what was posted meanwhile runs in the next step.
    window->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDC_MAILSEND), BN_CLICKED));
    platform::ProcessPendingMessages();
    EXPECT_EQ(std::vector<std::string>{"Mail sent!"}, b.messages());
    EXPECT_EQ(nullptr, mail_dlg);

    std::string got = messageOf(server, 1);
    // The stored text is the envelope, an empty line and the message. The message ends its lines
    // with CR LF, so its own empty line holds no two adjacent line feeds, and the first such pair
    // marks the end of the envelope.
    std::size_t head = got.find("\n\n");
    ASSERT_NE(std::string::npos, head) << got;
    std::string envelope = got.substr(0, head);
    std::string message = got.substr(head + 2);
    // The HELO name, the reverse path and the recipient.
    EXPECT_NE(std::string::npos, envelope.find("\njoe@example.org\ndevelopers@example.org"))
        << envelope;
    // The header lines end with a blank before the line end, and the body gains a final line end
    // that the typed text did not have.
    EXPECT_EQ("From: joe@example.org \r\n"
              "To: developers@example.org \r\n"
              "Subject: Feedback \r\n"
              "Autofeedback from VOSK Veltra for Windows Version 0.7 (beta) <debug> \r\n"
              "\r\n"
              "Dear developers,\r\n.\r\n.hidden line\r\nthe end\r\n",
              message);
}
