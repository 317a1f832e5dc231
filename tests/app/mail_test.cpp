// The mail client against the scripted relay, its reply reader, and the Mail
// to Developers window in the whole browser.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/maildlg.h"
#include "app/mailer.h"
#include "browser.h"
#include "fixtures.h"
#include "platform/kernel/files.h"
#include "platform/testing/input.h"
#include "platform/testing/sockets.h"
#include "platform/user/controls.h"
#include "resources/resource.h"
#include "servers.h"

namespace {

// The tail of each expected header block: the version line, then the empty line that ends the
// headers. It is compared byte for byte, blank before the CR LF included, so a change to the
// version text in the string table must be repeated here.
const char kHeadEnd[] =
    "Autofeedback from VOSK Veltra for Windows Version 0.7 (beta) <debug> \r\n\r\n";

// What a whole accepted dialogue sends for this message.
std::string dialogueOf(const std::string& from, const std::string& body) {
    return "HELO myhost \r\n"
           "MAIL FROM: <joe@example.org> \r\n"
           "RCPT TO: <dev@example.org> \r\n"
           "DATA \r\n"
           "From: " +
           from +
           " \r\n"
           "To: dev@example.org \r\n"
           "Subject: Hello \r\n" +
           kHeadEnd + body + "\r\n.\r\nQUIT \r\n";
}

// Calls the mail functions directly, without a window or a browser. The client finds its relay
// through the settings file, so a test writes that file before it sends.
class Mailer : public ::testing::Test {
  protected:
    // The version line comes from the string table.
    void SetUp() override { RegisterResources(); }
    // Settings naming the scripted relay.
    void relay(const ScriptedSmtpServer& server) {
        // The port goes into the setting as text, so the server must be started before this is
        // called.
        home.write("wveltra.ini",
                   "[Services]\nSMTP_Server=127.0.0.1:" + std::to_string(server.port()) + "\n");
    }
    int send(const char* user, const char* subject, const char* text, CString* error) {
        return domail("myhost", user, "dev@example.org", subject, text, error);
    }
    ScopedHome home;
};

} // namespace

TEST_F(Mailer, AnAcceptedMessageCarriesTheHeadersTheBodyAndTheEndLine) {
    // Here "from" is the address expected in the From: header and "sent" is the body as it should
    // reach the relay, after line ends and leading dots are converted.
    struct Case {
        const char* name;
        const char* user;
        const char* body;
        std::string from;
        std::string sent;
    };
    // In SMTP a line holding a single dot ends the message, so a body line that starts with a dot
    // gets a second one. In the last case "." becomes "..", ".x" becomes "..x" and "..y" becomes
    // "...y", while "z." stays as it is because its dot is not at the start.
    const Case cases[] = {
        {"a plain body", "joe@example.org", "Hi there", "joe@example.org", "Hi there"},
        {"a bare sender gets the local host", "joe", "x", "joe@myhost", "x"},
        {"every line end becomes CR LF", "joe@example.org", "a\nb\rc\r\nd", "joe@example.org",
         "a\r\nb\r\nc\r\nd"},
        {"lines that begin with a dot get one more", "joe@example.org", ".\n.x\r\n..y\nz.",
         "joe@example.org", "..\r\n..x\r\n...y\r\nz."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new relay for each case, so that received() holds this one dialogue and can be
        // compared whole.
        ScriptedSmtpServer server;
        ASSERT_TRUE(server.start(SmtpAcceptAll()));
        relay(server);
        CString error;
        ASSERT_EQ(0, domail("myhost", c.user, "dev@example.org", "Hello", c.body, &error))
            << error.c_str();
        std::string expected = dialogueOf(c.from, c.sent);
        if (std::string(c.user) == "joe")
            expected.replace(expected.find("<joe@example.org>"), 17, "<joe>");
        EXPECT_EQ(expected, server.received());
    }
}

// The envelope stays empty as "<>", while the header gets the local host appended as for a bare
// name, which gives "@myhost".
TEST_F(Mailer, AnEmptySenderIsSentUnchanged) {
    ScriptedSmtpServer server;
    ASSERT_TRUE(server.start(SmtpAcceptAll()));
    relay(server);
    ASSERT_EQ(0, send("", "Hello", "b", nullptr));
    std::string got = server.received();
    EXPECT_NE(std::string::npos, got.find("MAIL FROM: <> \r\n"));
    EXPECT_NE(std::string::npos, got.find("From: @myhost \r\n"));
}

TEST_F(Mailer, RelayDialogues) {
    // Each case starts from a relay that accepts everything; "changes" replaces the answers for
    // the named verbs, and "." names the answer to the finished message text. An empty greeting
    // keeps the default one.
    struct Case {
        const char* name;
        std::map<std::string, std::vector<std::string>> changes;
        std::string greeting;
        int result;
        std::string error;
        std::string lastSent; // the last command line the relay received
    };
    // The first line is 4 + 400 + 2 = 406 bytes, so it arrives in pieces of 255 and 151. If the
    // second piece were taken as a line of its own, it would start with 'x', have no code and fail
    // the HELO step.
    const std::string longLine = "250-" + std::string(400, 'x') + "\r\n250 ok\r\n";
    // The failing cases also show where the client stops: the refused command is the last thing
    // the relay receives, with no QUIT after it. The error quotes the reply line with its CR LF,
    // or nothing between the quotes when the relay hung up. Once the message text is accepted the
    // result is 0, whatever happens to QUIT.
    const Case cases[] = {
        {"the recipient refused: DATA is never sent",
         {{"RCPT", {"550 no such user\r\n"}}},
         "",
         -1,
         "An error occurred talking to the mailhost: \"550 no such user\r\n\"",
         "RCPT TO: <dev@example.org> \r\n"},
        {"250 to DATA fails the DATA step",
         {{"DATA", {"250 ok\r\n"}}},
         "",
         -1,
         "An error occurred talking to the mailhost: \"250 ok\r\n\"",
         "DATA \r\n"},
        {"the message refused",
         {{".", {"554 rejected\r\n"}}},
         "",
         -1,
         "An error occurred talking to the mailhost: \"554 rejected\r\n\"",
         ".\r\n"},
        {"a reply without a code fails",
         {{"HELO", {"hello\r\n"}}},
         "",
         -1,
         "An error occurred talking to the mailhost: \"hello\r\n\"",
         "HELO myhost \r\n"},
        {"the relay hangs up: an empty line fails",
         {{"MAIL", {"CLOSE"}}},
         "",
         -1,
         "An error occurred talking to the mailhost: \"\"",
         "MAIL FROM: <joe@example.org> \r\n"},
        {"a greeting of several lines is read whole",
         {},
         "220-one\r\n220-two\r\n220 three\r\n",
         0,
         "",
         "QUIT \r\n"},
        {"replies of several lines are read whole",
         {{"HELO", {"250-relay\r\n250-SIZE 100\r\n250 HELP\r\n"}},
          {"RCPT", {"250-a\r\n250 b\r\n"}}},
         "",
         0,
         "",
         "QUIT \r\n"},
        {"a reply line longer than 255 bytes is one line",
         {{"HELO", {longLine}}},
         "",
         0,
         "",
         "QUIT \r\n"},
        {"a QUIT without answer still counts as delivered",
         {{"QUIT", {"CLOSE"}}},
         "",
         0,
         "",
         "QUIT \r\n"},
        {"a refused QUIT still counts as delivered",
         {{"QUIT", {"500 what\r\n"}}},
         "",
         0,
         "",
         "QUIT \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpScript script = SmtpAcceptAll();
        if (!c.greeting.empty())
            script.greeting = c.greeting;
        // Verbs that are not listed keep their accepting answers, so the dialogue reaches the step
        // under test.
        for (const auto& [verb, answers] : c.changes)
            script.replies[verb] = answers;
        ScriptedSmtpServer server;
        ASSERT_TRUE(server.start(script));
        relay(server);
        CString error;
        EXPECT_EQ(c.result, send("joe@example.org", "Hello", "body", &error));
        EXPECT_EQ(c.error, error.c_str());
        std::string got = server.received();
        // Guards the subtraction below: with fewer bytes received than expected, the unsigned
        // difference would wrap and substr would throw instead of reporting a failure.
        ASSERT_GE(got.size(), c.lastSent.size());
        EXPECT_EQ(c.lastSent, got.substr(got.size() - c.lastSent.size()));
    }
}

TEST_F(Mailer, RefusedFieldsSendNothing) {
    struct Case {
        const char* user;
        const char* subject;
        const char* error;
    };
    const char* sender = "The sender's address must not hold a line break, '<' or '>'.";
    const char* subject = "The subject must not hold a line break.";
    // A line break in a field would start a new line of the dialogue or of the headers, such as a
    // second RCPT TO or a Bcc:, and an angle bracket would end or reopen the address inside
    // "<...>". A break at the very end is refused as well.
    const Case cases[] = {
        {"joe\r\nRCPT TO: <x@y>", "s", sender},
        {"joe\n", "s", sender},
        {"a<b", "s", sender},
        {"a>b", "s", sender},
        {"joe", "s\r\nBcc: x", subject},
        {"joe", "s\n", subject},
    };
    // One relay serves all the cases, so the single check after the loop covers every one of them.
    ScriptedSmtpServer server;
    ASSERT_TRUE(server.start(SmtpAcceptAll()));
    relay(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        CString error;
        EXPECT_EQ(-1, send(c.user, c.subject, "b", &error));
        EXPECT_EQ(std::string(c.error), error.c_str());
    }
    EXPECT_EQ("", server.received()) << "no connection was made";
}

TEST_F(Mailer, AHostThatCannotBeFoundOrReachedIsNamedInTheError) {
    // The top-level name "invalid" is reserved and never resolves, so the lookup fails on any
    // network.
    home.write("wveltra.ini", "[Services]\nSMTP_Server=no-such-host.invalid\n");
    CString error;
    EXPECT_EQ(-1, send("joe", "s", "b", &error));
    EXPECT_EQ(std::string("Error looking up mail host."), error.c_str());
    // Nothing listens on this port, so the address is good and the connection itself fails. The
    // same error object is passed again: the new text must replace the old one, not follow it.
    home.write("wveltra.ini",
               "[Services]\nSMTP_Server=127.0.0.1:" + std::to_string(FreePort()) + "\n");
    EXPECT_EQ(-1, send("joe", "s", "b", &error));
    EXPECT_EQ(std::string("Unable to connect to mail host."), error.c_str());
    // A null error text is allowed.
    EXPECT_EQ(-1, send("joe", "s", "b", nullptr));
}

// A relay that accepts and then says nothing is given up after one
// no-progress period of the sockets, wherever it falls silent: a silent
// greeting sends no command at all.
TEST_F(Mailer, ASilentRelayIsGivenUpAfterOneNoProgressPeriod) {
    // An empty greeting or HELO answer stands for a relay that says nothing at that point.
    const struct {
        const char* name;
        const char* greeting;
        const char* helo;
        std::string received;
    } cases[] = {
        {"a silent greeting", "", "250 ok\r\n", ""},
        {"a silent answer to HELO", "220 hi\r\n", "", "HELO myhost \r\n"},
    };
    // Shortened so that each case gives up quickly; the sockets' setting does not belong to the
    // fixture, so it is set to 60000 at the end for the tests that run afterwards.
    platform::SetSocketTimeout(300);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpScript script = SmtpAcceptAll();
        // Assigned without the emptiness check of RelayDialogues, because here an empty greeting
        // is the silence wanted and not a request for the default.
        script.greeting = c.greeting;
        script.replies["HELO"] = {c.helo};
        ScriptedSmtpServer server;
        ASSERT_TRUE(server.start(script));
        relay(server);
        CString error;
        EXPECT_EQ(-1, send("joe@example.org", "Hello", "body", &error));
        // Giving up leaves an empty reply line, so the text is the same as after a hang-up.
        EXPECT_EQ(std::string("An error occurred talking to the mailhost: \"\""), error.c_str());
        EXPECT_EQ(c.received, server.received());
    }
    platform::SetSocketTimeout(60000);
}

// Each step adds a stronger source: first the caller's argument with no settings at all, then
// E-mail in [Main], then Recipient in [Mail], which wins even though E-mail is still present.
TEST_F(Mailer, TheRecipientIsASettingDefaultingToTheUsersOwnAddress) {
    EXPECT_EQ(CString("me@here"), MailRecipient("me@here"));
    home.write("wveltra.ini", "[Main]\nE-mail=owner@home\n");
    EXPECT_EQ(CString("owner@home"), MailRecipient("me@here"));
    home.write("wveltra.ini", "[Main]\nE-mail=owner@home\n[Mail]\nRecipient=devs@project\n");
    EXPECT_EQ(CString("devs@project"), MailRecipient("me@here"));
}

TEST_F(Mailer, ReplyReader) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int> codes; // the codes of the replies read in turn
        std::string last;       // the last line of the last reply
    };
    // A hyphen after the code means that more lines follow. With "250-a", "250-b", "250 c", "354
    // go" the first call consumes three lines and returns 250, and the second starts at "354 go".
    // If the input ends before the line without a hyphen, the result is -1 and the line is empty,
    // because the last read found nothing.
    const Case cases[] = {
        {"one line", "220 ready\r\n", {220}, "220 ready\r\n"},
        {"blanks before the code", "  250 ok\n", {250}, "  250 ok\n"},
        {"a code alone", "250\r\n", {250}, "250\r\n"},
        {"several lines, then the next reply",
         "250-a\r\n250-b\r\n250 c\r\n354 go\r\n",
         {250, 354},
         "354 go\r\n"},
        {"no code", "hello\r\n", {-1}, "hello\r\n"},
        {"nothing", "", {-1}, ""},
        {"cut inside a reply of several lines", "250-a\r\n", {-1}, ""},
        {"a long line, then the next reply",
         "250 " + std::string(600, 'y') + "\r\n221 bye\r\n",
         {250, 221},
         "221 bye\r\n"},
        {"a line without its end", "250 ok", {250}, "250 ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file stands in for the connection: the reader takes a file handle, so the exact bytes
        // and the point where they end can be set.
        home.write("reply.txt", c.bytes);
        HFILE f = _lopen(home.path("reply.txt").c_str(), OF_READ);
        ASSERT_NE(HFILE_ERROR, f);
        char line[kMailLineSize];
        // The calls share one handle and its read position, so a reply that consumed too little or
        // too much would spoil the next code. The buffer is overwritten each time, and only the
        // last line is left to compare.
        for (int code : c.codes)
            EXPECT_EQ(code, netReadReply(f, line));
        EXPECT_EQ(c.last, line);
        _lclose(f);
    }
}

TEST_F(Mailer, ALineIsReadInPiecesOf255Bytes) {
    // 300 letters and the line end make 301 bytes: a full piece of 255, then 46 bytes, which are
    // the other 45 letters and the newline. The next read is at the end of the file; it returns 0
    // and must also empty the buffer, so that no old text is taken for a line.
    home.write("line.txt", std::string(300, 'z') + "\n");
    HFILE f = _lopen(home.path("line.txt").c_str(), OF_READ);
    ASSERT_NE(HFILE_ERROR, f);
    char line[kMailLineSize];
    EXPECT_EQ(255, netReadLine(f, line));
    EXPECT_EQ(46, netReadLine(f, line));
    EXPECT_EQ(std::string(45, 'z') + "\n", line);
    EXPECT_EQ(0, netReadLine(f, line));
    EXPECT_EQ(std::string(), line);
    _lclose(f);
}

namespace {

// Drives the real window inside a running browser. The relay starts in SetUp, before open() writes
// its port into the settings, and a derived fixture changes the relay's behaviour by overriding
// script().
class MailWindow : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.start(script())); }
    virtual SmtpScript script() { return SmtpAcceptAll(); }
    // The extra settings are appended after the [Services] section, so they must begin with a
    // section header of their own.
    void open(const std::string& extra = "") {
        browser = std::make_unique<Browser>(
            "[Services]\nSMTP_Server=127.0.0.1:" + std::to_string(server.port()) + "\n" + extra);
        ASSERT_TRUE(browser->start());
        browser->command(ID_HELP_MAILTODEVELOPERS);
        ASSERT_NE(nullptr, window());
    }
    // Null when no mail window is open, because mail_dlg is reset when the window ends. Look it up
    // again after any step that may close the window.
    CMaildlg* window() const { return dynamic_cast<CMaildlg*>(mail_dlg); }
    CWnd* field(UINT id) const { return window()->GetDlgItem(static_cast<int>(id)); }
    std::string text(UINT id) const {
        CString s;
        field(id)->GetWindowText(s);
        return s.c_str();
    }
    void type(UINT id, const char* s) const { field(id)->SetWindowText(s); }
    // Sends the notification that a click on the button gives. The handler, and with it a whole
    // send, runs inside SendMessage; the queue is then emptied so that work the handler posted is
    // done before the test looks.
    void press(UINT id) {
        window()->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED));
        platform::ProcessPendingMessages();
    }

    // Declared before the browser and so destroyed after it: the relay outlives the program that
    // may still be connected to it.
    ScriptedSmtpServer server;
    std::unique_ptr<Browser> browser;
};

} // namespace

TEST_F(MailWindow, OpensWithTheSettingsAndOpensOnce) {
    open("[Main]\nE-mail=joe@example.org\n[Mail]\nDefault Title=Feedback\n");
    CString caption;
    window()->GetWindowText(caption);
    EXPECT_EQ(CString("Mail to Developers"), caption);
    EXPECT_EQ("joe@example.org", text(IDC_MAILFROM));
    EXPECT_EQ("Feedback", text(IDC_MAILSUBJECT));
    EXPECT_EQ("", text(IDC_MAILBODY));
    EXPECT_TRUE(browser->enabled(ID_HELP_MAILTODEVELOPERS));
    CDialog* first = mail_dlg;
    // The second command must not create another window, so the pointer stays the same.
    browser->command(ID_HELP_MAILTODEVELOPERS);
    EXPECT_EQ(first, mail_dlg) << "the open window only gets the focus";
}

TEST_F(MailWindow, SendDeliversShowsTheOutcomeAndCloses) {
    open("[Main]\nE-mail=joe@example.org\n[Mail]\nRecipient=dev@example.org\n");
    type(IDC_MAILSUBJECT, "Hello");
    // The middle line is a single dot, which must arrive as ".." or the relay would take the
    // message as finished after "line one".
    type(IDC_MAILBODY, "line one\r\n.\r\nline three");
    press(IDC_MAILSEND);
    EXPECT_EQ(std::vector<std::string>{"Mail sent!"}, browser->messages());
    EXPECT_EQ("Mail feedback", browser->modals.back().caption);
    EXPECT_EQ(nullptr, mail_dlg);
    std::string got = server.received();
    EXPECT_NE(std::string::npos, got.find("RCPT TO: <dev@example.org> \r\n"));
    EXPECT_NE(std::string::npos, got.find("line one\r\n..\r\nline three\r\n.\r\nQUIT \r\n"));
}

TEST_F(MailWindow, CancelEscAndTheCloseBoxEndTheWindowWithoutAConnection) {
    open();
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        // The first pass uses the window from open(); each later one opens it again, because the
        // way tried before has closed it.
        if (way > 0)
            browser->command(ID_HELP_MAILTODEVELOPERS);
        ASSERT_NE(nullptr, window());
        if (way == 0)
            press(IDC_MAILCANCEL);
        else if (way == 1)
            window()->SendMessage(WM_KEYDOWN, VK_ESCAPE);
        else
            window()->SendMessage(WM_CLOSE);
        platform::ProcessPendingMessages();
        EXPECT_EQ(nullptr, mail_dlg);
    }
    EXPECT_EQ("", server.received());
}

namespace {

class RefusingRelay : public MailWindow {
  protected:
    SmtpScript script() override {
        SmtpScript s = SmtpAcceptAll();
        // HELO and MAIL are still accepted, so the refusal comes in the middle of the dialogue,
        // after the connection is made.
        s.replies["RCPT"] = {"550 no such user\r\n"};
        s.delay_ms = 50;
        return s;
    }
};

} // namespace

TEST_F(RefusingRelay, AFailedSendKeepsTheWindowAndWhatWasTyped) {
    open();
    type(IDC_MAILFROM, "joe@example.org");
    type(IDC_MAILSUBJECT, "Hello");
    type(IDC_MAILBODY, "keep me");
    press(IDC_MAILSEND);
    // Stops the test before messages()[0] is read from an empty list.
    ASSERT_EQ(1u, browser->messages().size());
    EXPECT_EQ("An error occurred talking to the mailhost: \"550 no such user\r\n\"",
              browser->messages()[0]);
    EXPECT_EQ("Mail error", browser->modals.back().caption);
    ASSERT_NE(nullptr, window());
    EXPECT_EQ("joe@example.org", text(IDC_MAILFROM));
    EXPECT_EQ("keep me", text(IDC_MAILBODY));
    auto* send = dynamic_cast<CControlWnd*>(field(IDC_MAILSEND));
    EXPECT_TRUE(send->IsWindowEnabled()) << "Send works again after the send";
}

namespace {

class SilentRelay : public MailWindow {
  protected:
    SmtpScript script() override {
        SmtpScript s = SmtpAcceptAll();
        // The client reads the greeting before it writes anything, so without one the send waits
        // at its first read and the relay must receive nothing.
        s.greeting = "";
        return s;
    }
};

} // namespace

// While a send waits on a relay that never answers, Cancel, Esc and the close
// box end the send at once (no box: the user asked for it), and the window
// keeps what was typed, with Send working again; closing the main window ends
// the send and the program. (A cancel that failed would leave the send to the
// relay's own hang-up, then send HELO and show a box.)
TEST_F(SilentRelay, CancelEscOrACloseEndsASendThatWaits) {
    enum class Way { Cancel, Escape, CloseBox, MainWindow };
    for (Way way : {Way::Cancel, Way::Escape, Way::CloseBox, Way::MainWindow}) {
        SCOPED_TRACE(static_cast<int>(way));
        open();
        type(IDC_MAILFROM, "joe@example.org");
        type(IDC_MAILBODY, "keep me");
        bool asked = false;
        bool cancelOnDuringTheSend = false;
        // The hook runs while the send is blocked on the socket, possibly many times. The flag
        // makes the request go out once, and the state of the two buttons is sampled there,
        // because only during the wait is Send off while Cancel is on.
        auto previous = platform::SetBlockingHook([&] {
            if (!asked && window()) {
                asked = true;
                auto* send = dynamic_cast<CControlWnd*>(field(IDC_MAILSEND));
                auto* cancel = dynamic_cast<CControlWnd*>(field(IDC_MAILCANCEL));
                cancelOnDuringTheSend = !send->IsWindowEnabled() && cancel->IsWindowEnabled();
                // The requests are posted, not sent: they go through the queue as user input would
                // and are handled by the message loop call below, still within the wait.
                if (way == Way::Cancel)
                    window()->PostMessage(
                        WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDC_MAILCANCEL), BN_CLICKED));
                else if (way == Way::Escape)
                    window()->PostMessage(WM_KEYDOWN, VK_ESCAPE);
                else if (way == Way::CloseBox)
                    window()->PostMessage(WM_CLOSE);
                else
                    browser->frame()->PostMessage(WM_CLOSE);
            }
            // Without this the posted request would stay in the queue and the send would never
            // learn of it.
            platform::ProcessPendingMessages();
        });
        // Sent directly and not through press(), so that the hook can be put back before the queue
        // is emptied. The hook refers to local variables of this pass and must not outlive it.
        window()->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDC_MAILSEND), BN_CLICKED));
        platform::SetBlockingHook(previous);
        platform::ProcessPendingMessages();
        EXPECT_TRUE(asked);
        EXPECT_TRUE(cancelOnDuringTheSend);
        EXPECT_EQ(std::vector<std::string>{}, browser->messages());
        EXPECT_EQ("", server.received()) << "nothing was sent to the relay";
        if (way == Way::MainWindow) {
            EXPECT_EQ(nullptr, MainFrame());
            EXPECT_EQ(nullptr, mail_dlg);
        } else {
            ASSERT_NE(nullptr, window());
            EXPECT_EQ("joe@example.org", text(IDC_MAILFROM));
            EXPECT_EQ("keep me", text(IDC_MAILBODY));
            EXPECT_TRUE(dynamic_cast<CControlWnd*>(field(IDC_MAILSEND))->IsWindowEnabled());
        }
        // Ends the old browser before the next pass opens one; the assignment in open() would
        // otherwise build the new browser while the old one still exists.
        browser.reset();
    }
}

TEST_F(MailWindow, AnUnsafeSenderShowsABoxAndSendsNothing) {
    open();
    // Put between the brackets unchecked, this would give "MAIL FROM: <joe> ", then "RCPT TO:
    // <x@y> " as a line of its own.
    type(IDC_MAILFROM, "joe> \r\nRCPT TO: <x@y");
    press(IDC_MAILSEND);
    EXPECT_EQ(
        std::vector<std::string>{"The sender's address must not hold a line break, '<' or '>'."},
        browser->messages());
    EXPECT_NE(nullptr, mail_dlg);
    EXPECT_EQ("", server.received());
}

TEST_F(MailWindow, ADroppedFileBecomesTheBody) {
    open();
    ScopedHome& home = browser->home;
    // A path longer than any name buffer of the old platform.
    std::string longName;
    // Five directory names of 60 letters, each with a slash, make 305 characters; "n.txt" brings
    // the relative path to 310. The directories must exist before the file is written.
    for (int i = 0; i < 5; ++i)
        longName += std::string(60, static_cast<char>('a' + i)) + "/";
    std::filesystem::create_directories(home.path(longName));
    longName += "n";
    struct Case {
        const char* name;
        std::string file;
        std::string content;
        std::string body;
    };
    const std::string big(kMailDropLimit + 10, 'b');
    // The length 5 is passed because a plain literal would already stop at the zero byte. Keep the
    // big file last: the failed drops below check that its text is still in the body.
    const Case cases[] = {
        {"a text file", "note.txt", "dropped\r\ntext", "dropped\r\ntext"},
        {"text up to its first zero byte", "zero.bin", std::string("ab\0cd", 5), "ab"},
        {"a name of any length", longName + ".txt", "long", "long"},
        {"read up to the bound", "big.txt", big, big.substr(0, kMailDropLimit)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.write(c.file, c.content);
        platform::PostDropFiles(window(), {home.path(c.file)});
        platform::ProcessPendingMessages();
        EXPECT_EQ(c.body, text(IDC_MAILBODY));
    }
    EXPECT_TRUE(browser->messages().empty());
    // A missing file, and a FIFO no program writes to, which is not waited for.
    ASSERT_EQ(0, ::mkfifo(home.path("pipe").c_str(), 0600));
    for (const char* name : {"missing.txt", "pipe"}) {
        // Cleared for each name, so that the list of messages holds the box of this drop alone.
        browser->modals.clear();
        platform::PostDropFiles(window(), {home.path(name)});
        platform::ProcessPendingMessages();
        EXPECT_EQ(std::vector<std::string>{"Internal application error."}, browser->messages())
            << name;
        EXPECT_EQ(big.substr(0, kMailDropLimit), text(IDC_MAILBODY))
            << "the body is left as it was";
    }
}

TEST_F(MailWindow, ResizingPlacesTheBodyAndTheButtons) {
    open();
    // This is the outer size. The expected values are worked out from the client area measured
    // afterwards, so the width of the frame does not matter.
    window()->MoveWindow(0, 0, 520, 420);
    platform::ProcessPendingMessages();
    CRect client;
    window()->GetClientRect(&client);
    const int cx = client.Width();
    const int cy = client.Height();
    const int m = cx / 5;
    CRect body, send, cancel;
    // These rectangles are in screen coordinates, so the checks use only sizes and differences.
    // With a client width of 500, m is 100: Send starts at 500 - 200 = 300 and Cancel at 100, a
    // distance of 200, which is 500 - 3 * 100.
    field(IDC_MAILBODY)->GetWindowRect(&body);
    field(IDC_MAILSEND)->GetWindowRect(&send);
    field(IDC_MAILCANCEL)->GetWindowRect(&cancel);
    EXPECT_EQ(cx - 7, body.Width());
    EXPECT_EQ(cy - 115, body.Height());
    EXPECT_EQ(m, send.Width());
    EXPECT_EQ(22, send.Height());
    EXPECT_EQ(m, cancel.Width());
    // Send at cx - 2m and Cancel at m: Cancel stands left of Send.
    EXPECT_EQ(cx - 3 * m, send.left - cancel.left);
    EXPECT_EQ(send.top, cancel.top);
}
