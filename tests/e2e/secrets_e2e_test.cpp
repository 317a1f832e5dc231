// Addresses with user information and pages with control characters,
// against the scripted server with the traces captured: no password or token
// reaches a trace line, a message box, the title bar or the status bar; the
// host is what follows the last "@"; the server never sees the user
// information; a page's control characters are escaped in trace lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "browser.h"
#include "fixtures.h"
#include "library/htaccess.h"
#include "library/htfile.h"
#include "library/htformat.h"
#include "library/htinit.h"
#include "library/testing.h"
#include "library/winutils.h"
#include "platform/testing/input.h"
#include "recorders.h"
#include "servers.h"

namespace {

// Loads addresses that carry user information and searches what comes out for marker strings. The
// tests of the Secrets fixture call the library directly, with a recorder in place of the HTML
// presentation and message boxes answered for them; the others run a whole Browser. Output is
// captured before tracing is switched on, so that the first trace lines are searched too. The
// local servers keep what they received, which lets a test check the sending side as well.
const std::string kPassword = "s3cr3tpw";
const std::string kToken = "t0k3nxyz";

// Tracing on for the life of the object.
struct Tracing {
    // The flag is global and goes to 0 at the end, not to its former value, so two of these must
    // not be nested. The tests declare it after the CapturedOutput; it is therefore destroyed
    // first, and tracing stops before the capture does.
    Tracing() { WWW_TraceFlag = 1; }
    ~Tracing() { WWW_TraceFlag = 0; }
};

bool holdsSecret(const std::string& text) {
    return text.find(kPassword) != std::string::npos || text.find(kToken) != std::string::npos;
}

// Loads with the pages recorded, a private settings folder and answered
// message boxes.
class Secrets : public ::testing::Test {
  protected:
    // The cleanups come first, so that conversions left by an earlier test do not mix in. The
    // recorder is registered for text/html after HTFormatInit, once the usual set is in place.
    void SetUp() override {
        HTFormatCleanup();
        HTFileCleanup();
        SetConverterRecord(&record);
        HTFormatInit();
        HTSetConversion("text/html", "www/present", RecordingConverter, 1.0f, 0, 0);
    }
    // The flag is reset here too, because a failed ASSERT leaves a test before its own reset. The
    // record is detached while it still exists, as it is a member of this fixture.
    void TearDown() override {
        WWW_TraceFlag = 0;
        SetConverterRecord(nullptr);
        HTFormatCleanup();
        HTFileCleanup();
    }
    // Members are constructed before SetUp runs, so the private folder and the answered boxes are
    // in place when the library is initialised.
    ScopedHome home;
    AnsweredModals modals;
    Record record;
};

} // namespace

TEST_F(Secrets, TheHostFollowsTheLastAtAndUserInformationNeverReachesTheServer) {
    ScriptedServer server;
    server.reply("/p.html", {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>page"}});
    ASSERT_TRUE(server.start());
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    // A port taken as free, so that a load from it fails to connect.
    const std::string closed = std::to_string(FreePort());

    struct Case {
        std::string address;
        bool fetched; // from the scripted server; otherwise the load fails with `box`
        std::string box;
    };
    const Case cases[] = {
        {"http://alice:" + kPassword + "@" + host + "/p.html", true, ""},
        {"http://" + kToken + "@" + host + "/p.html", true, ""},
        {"http://127.0.0.1:" + closed + "@" + host + "/p.html", true, ""},
        {"http://a@b:" + kPassword + "@" + host + "/p.html", true, ""},
        {"http://" + host + "@nosuch.invalid/p.html", false,
         "HTAccess: Can't access `http://nosuch.invalid/p.html'\r\n"},
        {"http://" + kToken + "@127.0.0.1:" + closed + "/p.html", false,
         "HTAccess: Can't access `http://127.0.0.1:" + closed + "/p.html'\r\n"},
        {"http://alice:" + kPassword + "@127.0.0.1:" + closed + "/", false,
         "HTAccess: Can't access `http://127.0.0.1:" + closed + "/'\r\n"},
    };
    CapturedOutput out;
    WWW_TraceFlag = 1;
    // Counts the loads that reached the server; it gives both the expected number of request lines
    // and the index, from 1, of the latest head.
    int requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Drops the boxes of earlier cases, so that a failing load must show exactly one.
        platform::ClearRecordedModals();
        EXPECT_EQ(c.fetched ? 1 : 0, HTLoadAbsolute(c.address.c_str(), 0, nullptr));
        // Checked for failing loads too: after four fetched cases the count is 4, and it must
        // still be 4 after the fifth, whose user part names this server. It also guards the index
        // used below.
        ASSERT_EQ(static_cast<std::size_t>(requests + (c.fetched ? 1 : 0)),
                  server.requestLines().size());
        if (c.fetched) {
            std::string head = server.requestHead(++requests);
            EXPECT_EQ(0u, head.find("GET /p.html HTTP/1.0\r\n")) << head;
            EXPECT_NE(std::string::npos, head.find("\r\nHost: " + host + "\r\n")) << head;
            // Searching the whole head covers the request line, Host and whatever other header is
            // sent.
            EXPECT_EQ(std::string::npos, head.find('@')) << head;
            EXPECT_TRUE(modals.asked().empty());
        } else {
            ASSERT_EQ(1u, modals.asked().size());
            EXPECT_EQ(c.box, modals.asked()[0].text);
        }
    }
    WWW_TraceFlag = 0;
    std::string trace = out.all();
    EXPECT_FALSE(holdsSecret(trace)) << trace;
    // An empty trace would pass the search for secrets, so these lines prove that the addresses
    // were traced, each without its user part.
    for (const std::string& line : {
             "HTAccess: loading document \"http://" + host + "/p.html\"\r\n",
             "address `http://" + host + "/p.html'\r\n",
             "HTTP: Unable to connect to remote host for `http://127.0.0.1:" + closed + "/'",
         })
        EXPECT_NE(std::string::npos, trace.find(line)) << line;
}

TEST_F(Secrets, LocalFileTracesCarryNoPassword) {
    const std::string closed = std::to_string(FreePort());
    const std::string addresses[] = {
        "file://alice:" + kPassword + "@127.0.0.1:" + closed + "/x.txt",
        "ftp://" + kToken + "@127.0.0.1:" + closed + "/x.txt",
    };
    CapturedOutput out;
    WWW_TraceFlag = 1;
    // EXPECT_GT(0, x) asks for a negative result: nothing answers on the closed port, so both
    // loads must fail.
    for (const std::string& a : addresses)
        EXPECT_GT(0, HTLoadFile(a.c_str(), nullptr, HTAtom_for("www/present"), nullptr, 0, nullptr))
            << a;
    WWW_TraceFlag = 0;
    std::string trace = out.all();
    EXPECT_FALSE(holdsSecret(trace)) << trace;
    // A file address keeps the user name in its local path and loses only the password.
    EXPECT_NE(std::string::npos,
              trace.find("HTAccess: Opening `/Net/alice@127.0.0.1:" + closed + "/x.txt' gives -1"))
        << trace;
    // The token stands alone before the "@", without a colon, and is dropped whole from the ftp
    // path.
    EXPECT_NE(std::string::npos, trace.find("/WWW/ftp/127.0.0.1:" + closed + "/x.txt' gives -1"))
        << trace;
}

// The whole browser: the title bar, the status bar over a link and the trace
// lines show no password and no token, and a page's control characters reach
// the trace escaped.
TEST(SecretsInTheBrowser, TitleBarStatusBarAndTracesShowNeitherPasswordsNorControlCharacters) {
    ScriptedServer server;
    const std::string page = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
    // In "a\x07z.html" the escape ends before z, which is no hex digit. The link to port 0 is only
    // pointed at, never followed.
    server.reply("/page.html", {{page +
                                 "<TITLE>Se\x1b[2Jcret</TITLE><P>"
                                 "<A HREF=\"/next.html\">plain</A> "
                                 "<A HREF=\"http://" +
                                 kToken +
                                 "@127.0.0.1:0/next.html\">token</A> "
                                 "<A HREF=\"a\x07z.html\">bell</A>"}});
    server.reply("/next.html", {{page + "<TITLE>Next</TITLE><P>next"}});
    ASSERT_TRUE(server.start());
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    const std::string address = "http://alice:" + kPassword + "@" + host + "/page.html";

    Browser b;
    ASSERT_TRUE(b.start());
    CapturedOutput out;
    Tracing tracing;
    b.onDialog = [&](const platform::ModalRequest& r) { return AnswerOpenURL(r, address); };
    b.command(ID_FILE_OPENURL);
    // The title itself keeps the raw escape character; only the trace line, checked at the end,
    // has it escaped.
    ASSERT_EQ("Se\x1b[2Jcret", b.title());
    EXPECT_EQ("http://" + host + "/page.html", b.urlField());
    EXPECT_EQ(std::string::npos, server.requestHead(1).find('@'));

    // Over each link the status bar names where it leads, without secrets.
    CMainFrame* f = b.frame();
    // Relative links are resolved against the page's address without its user information, so
    // "plain" shows no "alice". The bell character appears here unescaped.
    const std::pair<const char*, std::string> links[] = {
        {"plain", "http://" + host + "/next.html"},
        {"token", "http://127.0.0.1:0/next.html"},
        {"bell", "http://" + host + "/a\x07z.html"},
    };
    for (const auto& [text, shown] : links) {
        CHyperTextObj* link = b.objectWithText(text, true);
        ASSERT_TRUE(link) << text;
        // As for a click, the scroll position turns page coordinates into view coordinates. Moving
        // the mouse is enough to set the status text.
        CPoint s = b.view()->GetScrollPosition();
        platform::PostMouse(b.view(), WM_MOUSEMOVE,
                            CPoint(link->m_rect.left + 2 - s.x, link->m_rect.top + 2 - s.y));
        platform::ProcessPendingMessages();
        EXPECT_EQ(shown, f->m_wndStatusBar.GetPaneText(0).c_str()) << text;
    }
    // Nor does the page's address keep the password, so the hotlist never
    // stores it.
    EXPECT_EQ("http://" + host + "/page.html", b.url());
    b.command(ID_HOTLIST_ADDCURRENTTOHOTLIST);
    EXPECT_FALSE(holdsSecret(b.home.read("wveltra.ini")));

    b.click(b.objectWithText("plain", true));
    EXPECT_EQ("Next", b.title());
    EXPECT_EQ("http://" + host + "/next.html", b.urlField());
    // Request 2 is the followed link: the user information typed for the first page is not carried
    // over to it.
    EXPECT_EQ(std::string::npos, server.requestHead(2).find('@'));

    std::string trace = out.all();
    EXPECT_FALSE(holdsSecret(trace)) << trace;
    // Neither raw byte may occur; the next two checks find each as four printable characters, such
    // as \x1B.
    EXPECT_EQ(std::string::npos, trace.find_first_of("\x1b\x07")) << trace;
    EXPECT_NE(std::string::npos, trace.find("HText_setTitle(\"Se\\x1B[2Jcret\")")) << trace;
    EXPECT_NE(std::string::npos, trace.find("beginAnchor(\"http://" + host + "/a\\x07z.html\")"))
        << trace;
    for (const std::string& text : b.messages())
        EXPECT_FALSE(holdsSecret(text)) << text;
    EXPECT_FALSE(holdsSecret(b.titleField() + b.urlField()));
}

// Every scheme the access manager knows, opened with user information in the
// whole browser: no password reaches the hotlist file, the history, the
// page's address or title, the trace, a box, or a server that did not ask for
// it; the FTP login (ftp, and file on another host) sends it once, as PASS.
TEST(SecretsInTheBrowser, NoSchemeKeepsAPasswordInAFileAWindowATraceOrAServer) {
    ScriptedServer web;
    web.reply("/p.html", {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                           "<TITLE>Web page</TITLE><P>page"}});
    ScriptedGopherServer gopher;
    gopher.reply("/t", {{"gopher text"}});
    // The scripted FTP server serves as the news server: NNTP also exchanges command lines and
    // numbered replies, so a greeting and answers to GROUP and ARTICLE are enough.
    ScriptedFtpServer news;
    FtpSession nntp;
    nntp.greeting = {FtpSend("200 scripted news ready\r\n")};
    nntp.replies["GROUP"] = {{FtpSend("211 0 0 0 alt.one\r\n")}};
    nntp.replies["ARTICLE"] = {{FtpSend("430 no such article\r\n")}};
    news.session(nntp);
    FtpServer ftp;
    ftp.putForUser("mine.txt", "private text");
    ASSERT_TRUE(web.start() && gopher.start() && news.start() && ftp.start());
    const std::string local = "127.0.0.1:";
    const std::string webHost = local + std::to_string(web.port());
    const std::string newsHost = local + std::to_string(news.port());
    const std::string ftpHost = local + std::to_string(ftp.port());
    // The FTP rows need the account that the server accepts, since their password really has to be
    // sent. The other rows use the marker.
    const std::string login = std::string(FtpServer::kUser) + ":" + FtpServer::kPassword + "@";
    const std::string user = "user:" + kPassword + "@";
    // Without a request there is no head to read, so the result is then empty.
    const auto webGot = [&] { return web.requestLines().empty() ? "" : web.requestHead(1); };
    const auto gopherGot = [&] {
        std::string all;
        for (const std::string& s : gopher.selectors())
            all += s + "\n";
        return all;
    };
    // The newline after each entry lets a search for a command plus "\n" match only where that
    // command ends.
    const auto lines = [](const std::vector<std::string>& v) {
        std::string all;
        for (const std::string& s : v)
            all += s + "\n";
        return all;
    };
    struct Row {
        std::string address;
        std::string secret;
        std::string page; // the page's address after the load; empty: it fails with a box
        std::function<std::string()> received;
        std::string asked; // the one line that carries the secret to the server that asked
    };
    // The second news address has another "@" in its message id, after the slash, which must not
    // be taken for the end of the user information. The telnet, rlogin and tn3270 rows have no
    // server to question, so what they received is always empty.
    const Row rows[] = {
        {"http://" + user + webHost + "/p.html", kPassword, "http://" + webHost + "/p.html", webGot,
         ""},
        {"gopher://" + user + local + std::to_string(gopher.port()) + "/0/t", kPassword,
         gopher.url("/0/t"), gopherGot, ""},
        {"news://" + user + newsHost + "/alt.one", kPassword, "",
         [&] { return lines(news.commands()); }, ""},
        {"news://" + user + newsHost + "/<id@" + newsHost + ">", kPassword, "",
         [&] { return lines(news.commands()); }, ""},
        {"ftp://" + login + ftpHost + "/mine.txt", FtpServer::kPassword,
         ftp.url("/mine.txt", FtpServer::kUser), [&] { return lines(ftp.commands()); },
         std::string("PASS ") + FtpServer::kPassword},
        {"file://" + login + ftpHost + "/mine.txt", FtpServer::kPassword,
         "file://" + std::string(FtpServer::kUser) + "@" + ftpHost + "/mine.txt",
         [&] { return lines(ftp.commands()); }, std::string("PASS ") + FtpServer::kPassword},
        {"telnet://jo:" + kPassword + "@127.0.0.1", kPassword, "", [] { return std::string(); },
         ""},
        {"rlogin://jo:" + kPassword + "@127.0.0.1", kPassword, "", [] { return std::string(); },
         ""},
        {"tn3270://jo:" + kPassword + "@127.0.0.1", kPassword, "", [] { return std::string(); },
         ""},
    };

    // The settings name the scripted server as well, so a news address that fell back on the
    // default server would show up in its commands.
    Browser b("[Services]\nNNTP_Server=" + newsHost + "\n");
    ASSERT_TRUE(b.start());
    // This test has no fixture, so it clears the news state itself, here and at the end.
    HTNewsForget();
    CapturedOutput out;
    Tracing tracing;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        // One Browser runs through all the rows, so the page and the number of boxes are noted
        // before each load and compared after it.
        const std::string before = b.url();
        const std::size_t boxes = b.messages().size();
        b.onDialog = [&](const platform::ModalRequest& r) { return AnswerOpenURL(r, row.address); };
        b.command(ID_FILE_OPENURL);
        if (row.page.empty()) {
            EXPECT_EQ(before, b.url()) << "the page before stays";
            EXPECT_EQ(boxes + 1, b.messages().size()) << "one box";
        } else {
            EXPECT_EQ(row.page, b.url());
        }
        // Done after a failed load as well, when the page being added is the one from before.
        b.command(ID_HOTLIST_ADDCURRENTTOHOTLIST);
        const auto holds = [&](const std::string& text) {
            return text.find(row.secret) != std::string::npos;
        };
        EXPECT_FALSE(holds(b.home.read("wveltra.ini")));
        // GetNext returns the entry at p and moves p on; p is null after the last entry, which
        // ends the loop.
        CStringList& history = b.frame()->m_historylist;
        for (POSITION p = history.GetHeadPosition(); p;)
            EXPECT_FALSE(holds(history.GetNext(p).c_str()));
        EXPECT_FALSE(holds(b.title() + b.titleField() + b.urlField()));
        for (const std::string& text : b.messages())
            EXPECT_FALSE(holds(text)) << text;
        // The capture is searched from its start, so it includes the rows before this one.
        EXPECT_FALSE(holds(out.all())) << out.all();
        std::string received = row.received();
        if (!row.asked.empty()) {
            EXPECT_NE(std::string::npos, received.find(row.asked + "\n")) << received;
            // The commands of the FTP server add up over the rows, so the file row can also see
            // the PASS of the ftp row. Each one is erased, one per round, until none is left.
            for (std::size_t at; (at = received.find(row.asked + "\n")) != std::string::npos;)
                received.erase(at, row.asked.size() + 1);
        }
        // With the permitted lines gone, the secret in any other command is a failure.
        EXPECT_FALSE(holds(received)) << received;
    }
    EXPECT_TRUE(news.commands().empty()) << "neither news address asks the server anything";
    HTNewsForget();
}
