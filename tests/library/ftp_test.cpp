/*
 * Checks the FTP client by running loads against servers on the local machine and comparing three
 * things: the bytes that reach a recording sink, the returned status and the command lines the
 * server received. The tests up to the scripted part use a server that really holds files; most
 * later ones give a scripted server its replies step by step, and three call the reply reader, the
 * PORT formatter and the listing writer directly. The fixture clears the process-wide state
 * between tests, namely kept connections, conversions, upcalls and trace flag. Tests that loop
 * over several servers must also call HTFTPForgetAll themselves, or a later case could meet what
 * an earlier one left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "library/htaccess.h"
#include "library/htanchor.h"
#include "library/htfile.h"
#include "library/htformat.h"
#include "library/htftp.h"
#include "library/htinit.h"
#include "library/htupcall.h"
#include "library/testing.h"
#include "library/winutils.h"
#include "platform/testing/sockets.h"
#include "platform/winsock/winsock.h"
#include "recorders.h"
#include "servers.h"

namespace {

HTFormat F(const char* name) {
    return HTAtom_for(name);
}

HTParentAnchor* anchorOf(const std::string& address) {
    return HTAnchor_parent(HTAnchor_findAddress(address.c_str()));
}

// What the login dialog is asked and answers.
std::vector<std::string> askedUsers;
std::vector<std::string> typedPasswords; // answered in order; none left: Cancel

// Plays the login dialog. The user is recorded before the answer is chosen, so a cancelled dialog
// counts as asked too. Returning 0 means Cancel and 1 means a password was typed; snprintf cuts
// the password to size - 1 characters and ends it with a null.
int answerLogin(const char* user, char* password, int size) {
    askedUsers.push_back(user ? user : "");
    if (typedPasswords.empty())
        return 0;
    std::string p = typedPasswords.front();
    typedPasswords.erase(typedPasswords.begin());
    std::snprintf(password, static_cast<std::size_t>(size), "%s", p.c_str());
    return 1;
}

// Source type of the last conversion that ran, empty if none did since SetUp.
std::string chosenType;

// Notes which source type the load settled on, then leaves the stream itself to
// RecordingConverter, so a test can check both the type and the converted bytes.
HTStream* TypedConverter(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink) {
    chosenType = HTAtom_name(pres->rep);
    return RecordingConverter(pres, anchor, sink);
}

// Counts by prefix, so "USER " also matches "USER anonymous". Lines of the scripted server start
// with a connection number: pass "2 USER" to count on one connection, or strip the numbers with
// verbsOf first.
int count(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.compare(0, prefix.size(), prefix) == 0;
    }));
}

// The lines without their "N " connection numbers, and without PORT's
// changing argument.
std::vector<std::string> verbsOf(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (std::string l : lines) {
        std::size_t blank = l.find(' ');
        // A blank at index 1 or 2 ends a connection number: "2 USER joe" becomes "USER joe". The
        // shortest verbs have three letters, so in "CWD /x" the blank is at index 3 and the line
        // stays whole.
        if (blank != std::string::npos && blank < 3)
            l.erase(0, blank + 1);
        if (l.compare(0, 5, "PORT ") == 0)
            l = "PORT";
        out.push_back(l);
    }
    return out;
}

// Lets a list of literals stand inside a gtest macro, where the commas of a bare braced list would
// split the macro's arguments.
std::vector<std::string> V(std::initializer_list<const char*> l) {
    // The two pointers cannot become strings, so these braces pick the range constructor and copy
    // the elements between them.
    return {l.begin(), l.end()};
}

// Gives each test empty client state and puts the global settings back afterwards, also when an
// ASSERT has left the test body early.
class Ftp : public ::testing::Test {
  protected:
    void SetUp() override {
        HTFTPForgetAll();
        HTFormatCleanup();
        HTFileCleanup();
        askedUsers.clear();
        typedPasswords.clear();
        chosenType.clear();
        // Zeroes all the callbacks first; the two set below are the ones these loads are given.
        HTUpcalls u{};
        u.showProgress = [](const char*) {};
        u.askFtpPassword = answerLogin;
        HTSetUpcalls(u);
        SetConverterRecord(&record);
    }
    void TearDown() override {
        HTFTPForgetAll();
        HTUpcalls u{};
        // From here on a dialog answers Cancel, so nothing that runs after the test can use up its
        // typed passwords.
        u.askFtpPassword = [](const char*, char*, int) { return 0; };
        HTSetUpcalls(u);
        // The record is a member of the fixture and dies with it, so the converter must let go of
        // its address now.
        SetConverterRecord(nullptr);
        HTFormatCleanup();
        HTFileCleanup();
        // Some tests turn tracing on or shorten the socket timeout and do not undo it themselves;
        // these two lines do.
        WWW_TraceFlag = 0;
        platform::SetSocketTimeout(60000);
    }
    // Needed before shown() if its result is to land in record: SetUp has emptied the conversion
    // table, and a load without a sink looks there for a way to present the text.
    void presentTextTypes() {
        HTFormatInit();
        HTSetConversion("text/plain", "www/present", TypedConverter, 1.0f, 0, 0);
        HTSetConversion("text/html", "www/present", TypedConverter, 1.0f, 0, 0);
    }
    // A load into a recording sink, as Load to Disk makes it.
    // A sink the load did not take (it failed first) is the caller's to free.
    int toSink(const std::string& address, Record* into) {
        HTStream* sink = NewRecordingStream(into);
        int status = HTFTPLoad(address.c_str(), anchorOf(address), F("www/present"), sink);
        // The question goes to the Record, which outlives the sink. The sink itself may already be
        // gone after a successful load, and freeing it again would be a double free.
        if (!into->freed)
            sink->isa->free(sink);
        return status;
    }
    // Loads without a sink, so the client has to find a converter from the type of the file to
    // www/present. The bytes then arrive in record, not in a Record of the caller.
    int shown(const std::string& address) {
        return HTFTPLoad(address.c_str(), anchorOf(address), F("www/present"), nullptr);
    }
    // Holds the settings file that the login test rewrites for each case.
    ScopedHome home;
    Record record;
};

} // namespace

// The real server: files, directories, connection reuse, Load to Disk.

TEST_F(Ftp, AnonymousFileAndDirectoryFromTheRealServer) {
    FtpServer server;
    // One line ends in CR LF and the other in LF alone, so a load that keeps the bytes and one
    // that converts text give different results.
    server.put("pub/file.txt", "hello\r\nworld\n");
    server.put("pub/dir/x.txt", "x");
    // The blank and the # have to be escaped in a link, as %20 and %23, or the # would start a
    // fragment and cut the name short.
    server.put("pub/dir/with blank#1", "y");
    ASSERT_TRUE(server.start());

    Record file;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(server.url("/pub/file.txt"), &file));
    EXPECT_EQ("hello\r\nworld\n", file.bytes) << "Load to Disk keeps the exact bytes";
    EXPECT_EQ(1, file.freed);

    presentTextTypes();
    EXPECT_EQ(HT_DOCUMENT_LOADED, shown(server.url("/pub/file.txt")));
    EXPECT_EQ("text/plain", chosenType);
    // The same file as above, now presented as text: the CR before the first newline is gone.
    EXPECT_EQ("hello\nworld\n", record.bytes);

    Record listing;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(server.url("/pub/dir"), &listing));
    const std::string& html = listing.bytes;
    EXPECT_NE(std::string::npos, html.find("FTP Directory of /127.0.0.1:" +
                                           std::to_string(server.port()) + "/pub/dir"))
        << html;
    // The quotes belong to the match. Without them "/pub/" would also be found inside the links to
    // the entries.
    EXPECT_NE(std::string::npos, html.find("\"/pub/\"")) << "the parent link: " << html;
    EXPECT_NE(std::string::npos, html.find("\"/pub/dir/x.txt\"")) << html;
    EXPECT_NE(std::string::npos, html.find("\"/pub/dir/with%20blank%231\"")) << html;
    EXPECT_NE(std::string::npos, html.find("Up to Parent Directory"));

    // The escaped link of the listing reaches its file.
    Record linked;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(server.url("/pub/dir/with%20blank%231"), &linked));
    EXPECT_EQ("y", linked.bytes);

    std::vector<std::string> sent = server.commands();
    EXPECT_EQ(1, count(sent, "USER ")) << "later loads reuse the logged-in connection";
    EXPECT_EQ(1, count(sent, "USER anonymous"));
    EXPECT_EQ(1, count(sent, "PASS browser@"));
    EXPECT_EQ(1, count(sent, "TYPE I"));
    std::vector<std::string> expectedOrder = {"USER anonymous", "PASS browser@", "TYPE I", "PORT",
                                              "RETR /pub/file.txt"};
    std::vector<std::string> head = verbsOf(sent);
    // Keeps the first five commands at most. The minimum matters when fewer were sent: resize
    // would otherwise pad the list with empty strings and blur the failure message.
    head.resize(std::min(head.size(), expectedOrder.size()));
    EXPECT_EQ(expectedOrder, head);
    // Compared as a whole line, because as a prefix "RETR /pub/dir" would also count the RETR of
    // the file inside that directory. The client tries the path as a file first, and turns to CWD
    // and NLST when that is refused.
    EXPECT_EQ(1, std::count(sent.begin(), sent.end(), "RETR /pub/dir"));
    EXPECT_EQ(1, count(sent, "CWD /pub/dir"));
    EXPECT_EQ(1, count(sent, "NLST"));
    EXPECT_EQ(1, count(sent, "RETR /pub/dir/with blank#1"));
}

// An address with nothing after the port means the root, just as "/" does. The entry link has to
// come out as "/a.txt" in both cases, with one slash.
TEST_F(Ftp, TheRootListsWithoutAParentLink) {
    FtpServer server;
    server.put("a.txt", "a");
    ASSERT_TRUE(server.start());
    for (const std::string& path : {std::string(""), std::string("/")}) {
        Record listing;
        EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(server.url(path), &listing));
        EXPECT_EQ(std::string::npos, listing.bytes.find("Up to Parent Directory")) << path;
        EXPECT_NE(std::string::npos, listing.bytes.find("\"/a.txt\"")) << listing.bytes;
    }
}

TEST_F(Ftp, ANamedUserLogsInWithThePasswordOfTheAddressOrOfTheDialog) {
    FtpServer server;
    server.putForUser("mine.txt", "private");
    ASSERT_TRUE(server.start());
    // The password written in the address; the client shows it in no trace.
    std::string address = server.url("/mine.txt", "joe:secret");
    // Finding the anchor before the trace flag is set keeps this step out of the captured output,
    // which then covers the load itself.
    HTParentAnchor* anchor = anchorOf(address);
    WWW_TraceFlag = 1;
    CapturedOutput out;
    Record a;
    EXPECT_EQ(HT_DOCUMENT_LOADED,
              HTFTPLoad(address.c_str(), anchor, F("www/present"), NewRecordingStream(&a)));
    EXPECT_EQ("private", a.bytes);
    EXPECT_TRUE(askedUsers.empty());
    EXPECT_EQ(std::string::npos, out.all().find("secret")) << out.all();
    // The command still shows up in the trace, but with its argument left out.
    EXPECT_NE(std::string::npos, out.all().find("  Tx: PASS\r\n"));

    // The kept password serves the same server and user, without a dialog
    // and on the kept connection.
    HTFTPForgetAll();
    // Called here for its effect alone: it stores the password under this server and user. The
    // loads below name joe without a password and depend on it.
    HTFTPKeepPassword(server.url("/", "joe:secret").c_str());
    Record b;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(server.url("/mine.txt", "joe"), &b));
    EXPECT_TRUE(askedUsers.empty());
    Record c;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(server.url("/mine.txt", "joe"), &c));
    // One login came before HTFTPForgetAll and one after it; the loads into b and c share the
    // second.
    EXPECT_EQ(2, count(server.commands(), "USER joe"));
}

TEST_F(Ftp, TheDialogAsksWhenNoPasswordIsKnownAndAgainAfterARefusal) {
    FtpServer server;
    server.putForUser("mine.txt", "private");
    ASSERT_TRUE(server.start());
    std::string address = server.url("/mine.txt", "joe");

    // Cancel: nothing goes to the server.
    EXPECT_GT(0, toSink(address, &record));
    EXPECT_EQ(V({"joe"}), askedUsers);
    EXPECT_EQ(0, count(server.commands(), "USER"));

    // A wrong password is refused with 530 and asked for again.
    askedUsers.clear();
    // Both answers are used up by a single load: 530 to the first brings the dialog back, and the
    // second gets in.
    typedPasswords = {"wrong", "secret"};
    Record got;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(address, &got));
    EXPECT_EQ("private", got.bytes);
    EXPECT_EQ(V({"joe", "joe"}), askedUsers);
    std::vector<std::string> sent = server.commands();
    EXPECT_EQ(1, count(sent, "PASS wrong"));
    EXPECT_EQ(1, count(sent, "PASS secret"));

    // Confirmed once, it serves later logins to this server and user.
    askedUsers.clear();
    Record again;
    // No typed answer is left by now, so a further dialog would end in Cancel and the load would
    // fail.
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(address, &again));
    EXPECT_TRUE(askedUsers.empty());
}

TEST_F(Ftp, APasswordConfirmedForOneServerIsNeverSentToAnother) {
    FtpServer one;
    FtpServer other;
    one.putForUser("f", "1");
    other.putForUser("f", "2");
    ASSERT_TRUE(one.start());
    ASSERT_TRUE(other.start());
    // One answer for three loads. The first uses it up, so the two later dialogs get Cancel, and a
    // success there could only come from the password kept for joe on the first server.
    typedPasswords = {"secret"};
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(one.url("/f", "joe"), &record));
    // The other server (another port) asks again; Cancel sends nothing.
    Record r;
    EXPECT_GT(0, toSink(other.url("/f", "joe"), &r));
    EXPECT_EQ(V({"joe", "joe"}), askedUsers);
    EXPECT_EQ(0, count(other.commands(), "PASS"));
    // So does another user on the first server.
    Record s;
    EXPECT_GT(0, toSink(one.url("/f", "ann"), &s));
    EXPECT_EQ(V({"joe", "joe", "ann"}), askedUsers);
}

TEST_F(Ftp, AnInlineImageNeverAsksAndNeverLogsInAsAUser) {
    FtpServer server;
    server.putForUser("i.gif", "GIF89a");
    ASSERT_TRUE(server.start());
    // An answer lies ready on purpose: a dialog opened by mistake would log in, and would show
    // both in askedUsers and among the server's commands.
    typedPasswords = {"secret"};
    // The second login carries its password in the address, and even that must not be used for an
    // inline image.
    for (const std::string& login : {std::string("joe"), std::string("joe:secret")}) {
        std::string address = server.url("/i.gif", login);
        EXPECT_GT(0, HTFTPLoad(address.c_str(), anchorOf(address), F("www/inline_img"), nullptr))
            << login;
    }
    EXPECT_TRUE(askedUsers.empty());
    EXPECT_TRUE(server.commands().empty());
}

// A listing is no image, so the load has to stop once the path proves to be a directory, before
// NLST is sent, and leave the connection ready for another command.
TEST_F(Ftp, AnInlineImageThatIsADirectoryFailsCleanly) {
    FtpServer server;
    server.put("pics/a.gif", "GIF89a");
    ASSERT_TRUE(server.start());
    std::string address = server.url("/pics");
    EXPECT_GT(0, HTFTPLoad(address.c_str(), anchorOf(address), F("www/inline_img"), nullptr));
    EXPECT_EQ(0, count(server.commands(), "NLST"));
    // The connection is still good for the next load.
    Record r;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(server.url("/pics/a.gif"), &r));
    EXPECT_EQ("GIF89a", r.bytes);
}

TEST_F(Ftp, APasswordInTheAddressStaysOutOfTheAnchorAndTheTrace) {
    // Tracing starts before the first address is handled, so the check for the password covers the
    // steps that strip it as well as the load.
    WWW_TraceFlag = 1;
    CapturedOutput out;
    FtpServer server;
    server.putForUser("f.txt", "mine");
    ASSERT_TRUE(server.start());
    std::string withPassword = server.url("/f.txt", "joe:secret");
    std::string without = server.url("/f.txt", "joe");
    // Does two jobs: it keeps the password for later logins and returns the address without it.
    // Addresses of other schemes come back unchanged, as the next check shows.
    EXPECT_EQ(without, HTFTPKeepPassword(withPassword.c_str()));
    EXPECT_EQ("http://a:b@h/", HTFTPKeepPassword("http://a:b@h/")) << "only ftp and file";
    EXPECT_EQ(without, HTAddressForLoad(withPassword.c_str()).str());

    Record r;
    // This entry point reports success as 1, not as HT_DOCUMENT_LOADED. It is given the full
    // address, yet the anchor checked below is found under the one without the password.
    EXPECT_EQ(1, HTLoadToStream(withPassword.c_str(), 0, NewRecordingStream(&r)));
    EXPECT_EQ("mine", r.bytes);
    HTParentAnchor* anchor = anchorOf(without);
    char* address = HTAnchor_address(anchor);
    EXPECT_EQ(without, address);
    // The caller owns the string that HTAnchor_address returns.
    WinFree(address);
    EXPECT_EQ(std::string::npos, out.all().find("secret")) << out.all();
    EXPECT_TRUE(askedUsers.empty());
}

// The scripted server: the replies no good server sends.

namespace {

// The normal course of a transfer: a first reply, the bytes on their own connection, then the
// closing reply. The closing reply counts too; with 451 in its place the load fails even though
// the bytes arrived.
FtpAnswer fileOf(const std::string& bytes) {
    return {FtpSend("150 Opening data connection.\r\n"), FtpData(bytes),
            FtpSend("226 Transfer complete.\r\n")};
}

} // namespace

// Each case changes a few replies of a server that otherwise accepts the login, and compares the
// complete list of commands, so an extra or missing one fails the case as well.
TEST_F(Ftp, TheLoginDialogue) {
    struct Case {
        const char* name;
        std::string login;
        std::vector<std::string> typed;
        // Replaces the default answers of a verb. Several answers serve its repeated use in order:
        // with 530 and then 230 under PASS, the first password is refused and the second accepted.
        std::map<std::string, std::vector<FtpAnswer>> replies;
        FtpAnswer greeting;
        bool loaded;
        std::vector<std::string> sent;
        // Text of the settings file, last and with a default so that most cases can leave it out.
        std::string settings = "";
    };
    const FtpAnswer ready = {FtpSend("220 Ready.\r\n")};
    // 230 to USER skips PASS, and 332 to PASS calls for ACCT. 530 brings the dialog back for a
    // named user, while an anonymous login just fails. In the long greeting only "220 Ready." ends
    // the reply: "230 is" has another code, " 220 nor" starts with a blank, and "220-nor" has a
    // hyphen after the code.
    const Case cases[] = {
        {"anonymous",
         "",
         {},
         {},
         ready,
         true,
         V({"USER anonymous", "PASS browser@", "TYPE I", "PORT", "RETR /f"})},
        {"user and password",
         "joe:pw",
         {},
         {},
         ready,
         true,
         V({"USER joe", "PASS pw", "TYPE I", "PORT", "RETR /f"})},
        {"user and the dialog",
         "joe",
         {"typed"},
         {},
         ready,
         true,
         V({"USER joe", "PASS typed", "TYPE I", "PORT", "RETR /f"})},
        {"no password needed",
         "",
         {},
         {{"USER", {{FtpSend("230 Come in.\r\n")}}}},
         ready,
         true,
         V({"USER anonymous", "TYPE I", "PORT", "RETR /f"})},
        {"an account",
         "joe:pw",
         {},
         {{"PASS", {{FtpSend("332 Need account.\r\n")}}},
          {"ACCT", {{FtpSend("230 Account ok.\r\n")}}}},
         ready,
         true,
         V({"USER joe", "PASS pw", "ACCT noaccount", "TYPE I", "PORT", "RETR /f"})},
        {"refused account",
         "joe:pw",
         {},
         {{"PASS", {{FtpSend("332 Need account.\r\n")}}}, {"ACCT", {{FtpSend("530 No.\r\n")}}}},
         ready,
         false,
         V({"USER joe", "PASS pw", "ACCT noaccount"})},
        {"421 greeting", "", {}, {}, {FtpSend("421 Too many users.\r\n")}, false, {}},
        {"421 greeting, then closed", "", {}, {}, {FtpSend("421 Bye.\r\n"), FtpClose()}, false, {}},
        {"greeting dropped", "", {}, {}, {FtpSend("220-Hello\r\n"), FtpClose()}, false, {}},
        {"530 and the second ask",
         "joe",
         {"first", "second"},
         {{"PASS", {{FtpSend("530 Login incorrect.\r\n")}, {FtpSend("230 Ok.\r\n")}}}},
         ready,
         true,
         V({"USER joe", "PASS first", "USER joe", "PASS second", "TYPE I", "PORT", "RETR /f"})},
        {"530 and Cancel",
         "joe",
         {"first"},
         {{"PASS", {{FtpSend("530 Login incorrect.\r\n")}}}},
         ready,
         false,
         V({"USER joe", "PASS first"})},
        {"anonymous refused",
         "",
         {},
         {{"PASS", {{FtpSend("530 No anonymous.\r\n")}}}},
         ready,
         false,
         V({"USER anonymous", "PASS browser@"})},
        {"multi-line greeting with digits",
         "",
         {},
         {},
         {FtpSend("220-Welcome\r\n230 is not the end\r\n"),
          FtpSend(" 220 nor this\r\n220-nor this\r\n220 Ready.\r\n")},
         true,
         V({"USER anonymous", "PASS browser@", "TYPE I", "PORT", "RETR /f"})},
        {"anonymous with the configured password",
         "",
         {},
         {},
         ready,
         true,
         V({"USER anonymous", "PASS ann@example.test", "TYPE I", "PORT", "RETR /f"}),
         "[Services]\nFTP_Anonymous_Password=ann@example.test\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written for every case, also when empty, so that no configured password is carried over
        // from the case before.
        home.write("wveltra.ini", c.settings);
        // A new server may be given the port of an earlier one, and would then be taken for it.
        HTFTPForgetAll();
        typedPasswords = c.typed;
        ScriptedFtpServer server;
        FtpSession s = FtpLoginSession();
        s.greeting = c.greeting;
        for (const auto& [verb, answers] : c.replies)
            s.replies[verb] = answers;
        // Set after the replies of the case, so any login that gets through finds the same file to
        // load.
        s.replies["RETR"] = {fileOf("data")};
        server.session(s);
        ASSERT_TRUE(server.start());
        std::string address = "ftp://" + (c.login.empty() ? "" : c.login + "@") +
                              "127.0.0.1:" + std::to_string(server.port()) + "/f";
        Record r;
        int status = toSink(address, &r);
        if (c.loaded) {
            EXPECT_EQ(HT_DOCUMENT_LOADED, status);
            EXPECT_EQ("data", r.bytes);
        } else {
            EXPECT_GT(0, status) << "a failed login is a negative status";
        }
        EXPECT_EQ(c.sent, verbsOf(server.commands()));
    }
}

TEST_F(Ftp, ReplyReader) {
    struct Case {
        const char* name;
        std::string bytes;
        int replies;
        // For each reply, its code and a blank, then its last line as kept. A line without a
        // proper code, such as "2201 x" with a fourth digit, is reported with code 0.
        std::string seen;
    };
    // The long line shows the limit on kept text: "220 " and 252 letters make 256 characters. The
    // rest is dropped along with the newline, so the text of the next reply follows directly.
    const Case cases[] = {
        {"one line", "220 Ready.\r\n", 1, "220 220 Ready.\n"},
        {"without carriage returns", "200 Ok\n", 1, "200 200 Ok\n"},
        {"a code alone", "200\r\n", 1, "200 200\n"},
        {"multi-line, ends at the same code and a blank",
         "230-Hello\r\n230-more\r\n 230 users\r\n331 not the end\r\n230 End\r\n", 1,
         "230 230 End\n"},
        {"two replies in one segment", "150 Go\r\n226 Done\r\n", 2, "150 150 Go\n226 226 Done\n"},
        {"bytes of 0x80 and up are data", "220 Caf\xe9 \xff\x80\r\n", 1,
         "220 220 Caf\xe9 \xff\x80\n"},
        {"no code: class 0", "hello\r\n", 1, "0 hello\n"},
        {"a code run on", "2201 x\r\n", 1, "0 2201 x\n"},
        {"cut before its newline", "220 Rea", 0, ""},
        {"multi-line cut before its end", "230-a\r\n230-b\r\n", 0, ""},
        {"a long line is cut, its end still found",
         "220 " + std::string(1000, 'x') + "\r\n200 Next\r\n", 2,
         "220 220 " + std::string(252, 'x') + "200 200 Next\n"},
    };
    for (const Case& c : cases) {
        // The result must not depend on how the bytes arrive. With pieces of 1 and 3 bytes, codes
        // and CR LF pairs are split between two reads.
        for (int chunk : {0, 1, 3}) {
            std::string seen;
            EXPECT_EQ(c.replies, HTFTPReadReplies(c.bytes.data(), static_cast<int>(c.bytes.size()),
                                                  chunk, &seen))
                << c.name << " chunk " << chunk;
            EXPECT_EQ(c.seen, seen) << c.name << " chunk " << chunk;
        }
    }
    std::string endless;
    // 2000 lines of 10 bytes make 20000 bytes before the end line. The reader gives up on the way,
    // so the valid "230 End" no longer counts as a reply.
    for (int i = 0; i < 2000; ++i)
        endless += "230-line\r\n";
    endless += "230 End\r\n";
    EXPECT_EQ(0, HTFTPReadReplies(endless.data(), static_cast<int>(endless.size()), 0, nullptr))
        << "a reply of endless lines is dropped";
}

// The port is sent as two decimal bytes, the high one first: 0x1234 gives 0x12 = 18 and 0x34 = 52.
// Port 21 has to keep its zero high byte, as "0,21".
TEST_F(Ftp, PortCommandFormatting) {
    struct Case {
        unsigned char addr[4];
        int port;
        const char* command;
    } cases[] = {
        {{127, 0, 0, 1}, 0x1234, "PORT 127,0,0,1,18,52\r\n"},
        {{10, 200, 3, 255}, 65535, "PORT 10,200,3,255,255,255\r\n"},
        {{192, 168, 0, 9}, 21, "PORT 192,168,0,9,0,21\r\n"},
    };
    for (const Case& c : cases) {
        winsock::u_long addr;
        // Copying the bytes in dotted order gives an address in network order on any host,
        // matching the port that htons turns below.
        std::memcpy(&addr, c.addr, 4);
        EXPECT_EQ(c.command,
                  HTFTPPortCommand(addr, winsock::htons(static_cast<winsock::u_short>(c.port))));
    }
}

// The title names the host and the heading the path. Links are absolute and come out alike for
// "/pub/dir" and "/pub/dir/". Names are escaped in the link but left as they are in the visible
// text, so "a b" links to "/a%20b".
TEST_F(Ftp, ListingReader) {
    struct Case {
        const char* name;
        std::string path;
        std::string bytes;
        std::string events;
    };
    const std::string longName(300, 'n');
    // A CR ends the line and takes one byte with it, normally the LF: "ab\rXcd" therefore gives
    // "ab" and "cd", and the X is lost. An empty line still makes an entry, with no text and a
    // link to the directory itself.
    const Case cases[] = {
        {"the root: no parent link, absolute entries", "/", "a\r\nb\r\n",
         "<TITLE>FTP Directory of /h/</TITLE><H1>/</H1><UL><LI><A HREF=/a>a</A><LI><A "
         "HREF=/b>b</A></UL>"},
        {"a directory without a slash", "/pub/dir", "x\n",
         "<TITLE>FTP Directory of /h/</TITLE><H1>/pub/dir</H1><A HREF=/pub/>Up to Parent "
         "Directory</A><UL><LI><A HREF=/pub/dir/x>x</A></UL>"},
        {"a directory with a slash reaches its entries", "/pub/dir/", "x\n",
         "<TITLE>FTP Directory of /h/</TITLE><H1>/pub/dir/</H1><A HREF=/pub/>Up to Parent "
         "Directory</A><UL><LI><A HREF=/pub/dir/x>x</A></UL>"},
        {"a last line without its newline", "/", "a\nb",
         "<TITLE>FTP Directory of /h/</TITLE><H1>/</H1><UL><LI><A HREF=/a>a</A><LI><A "
         "HREF=/b>b</A></UL>"},
        {"an empty line inside the list is an entry", "/", "a\n\nb\n",
         "<TITLE>FTP Directory of /h/</TITLE><H1>/</H1><UL><LI><A HREF=/a>a</A><LI><A "
         "HREF=/></A><LI><A HREF=/b>b</A></UL>"},
        {"a carriage return without a newline ends the line and takes the next byte", "/",
         "ab\rXcd\n",
         "<TITLE>FTP Directory of /h/</TITLE><H1>/</H1><UL><LI><A HREF=/ab>ab</A><LI><A "
         "HREF=/cd>cd</A></UL>"},
        {"names that would change an address are escaped", "/", "a b#c?d%e\xff\n",
         "<TITLE>FTP Directory of /h/</TITLE><H1>/</H1><UL><LI><A "
         "HREF=/a%20b%23c%3Fd%25e%FF>a b#c?d%e\xff</A></UL>"},
        {"a long name stays one entry", "/" + std::string(200, 'd'), longName + "\n",
         "<TITLE>FTP Directory of /h/</TITLE><H1>/" + std::string(200, 'd') +
             "</H1><A HREF=/>Up to Parent Directory</A><UL><LI><A HREF=/" + std::string(200, 'd') +
             "/" + longName + ">" + longName + "</A></UL>"},
        {"nothing", "/", "", "<TITLE>FTP Directory of /h/</TITLE><H1>/</H1><UL></UL>"},
    };
    for (const Case& c : cases) {
        // With chunk 1 the CR and the LF of one line end come in separate pieces, and must still
        // not produce an empty entry.
        for (int chunk : {0, 1}) {
            Record r;
            HTFTPWriteListing(NewRecordingStructured(&r), "ftp://h/", c.path.c_str(),
                              c.bytes.data(), static_cast<int>(c.bytes.size()), chunk);
            EXPECT_EQ(c.events, r.events) << c.name;
            // The writer takes over the structured stream and must end it and free it exactly
            // once, also for an empty listing.
            EXPECT_EQ(1, r.ended);
            EXPECT_EQ(1, r.freed);
        }
    }
    Record r;
    HTFTPWriteListing(NewRecordingStructured(&r), "ftp://joe:secret@h/", "/", "", 0, 0);
    EXPECT_EQ(std::string::npos, r.events.find("secret")) << r.events;
}

// The steps of an answer are played in the order given. In the first case both replies come in one
// segment, so the 226 read together with the 150 has to be kept until the data has been taken.
TEST_F(Ftp, TransfersAgainstTheScriptedServer) {
    struct Case {
        const char* name;
        FtpAnswer retr;
        bool loaded;
        std::string bytes;
    };
    const Case cases[] = {
        {"150 and 226 in one segment",
         {FtpData("abc"), FtpSend("150 Go.\r\n226 Done.\r\n")},
         true,
         "abc"},
        {"a data connection from elsewhere is refused",
         {FtpSend("150 Go.\r\n"), FtpData("evil", false, "127.0.0.2"), FtpData("good"),
          FtpSend("226 Done.\r\n")},
         true,
         "good"},
        {"the transfer aborted",
         {FtpSend("150 Go.\r\n"), FtpData("part", true), FtpSend("426 Aborted.\r\n")},
         false,
         ""},
        {"the control connection dropped mid-transfer",
         {FtpSend("150 Go.\r\n"), FtpData("part"), FtpClose()},
         false,
         ""},
        {"a bad closing reply",
         {FtpSend("150 Go.\r\n"), FtpData("x"), FtpSend("451 Bad.\r\n")},
         false,
         ""},
        {"bytes of 0x80 and up in replies",
         {FtpSend("150 Caf\xe9.\r\n"), FtpData("\xff\xfe"), FtpSend("226 Fini \xe9t\xe9.\r\n")},
         true,
         "\xff\xfe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HTFTPForgetAll();
        ScriptedFtpServer server;
        FtpSession s = FtpLoginSession();
        s.replies["RETR"] = {c.retr};
        server.session(s);
        ASSERT_TRUE(server.start());
        Record r;
        int status = toSink(server.url("/f.bin"), &r);
        if (c.loaded) {
            EXPECT_EQ(HT_DOCUMENT_LOADED, status);
            EXPECT_EQ(c.bytes, r.bytes);
        } else {
            EXPECT_GT(0, status) << "the failure box shows";
        }
    }
}

TEST_F(Ftp, UnexpectedRepliesAreNegativeStatuses) {
    struct Case {
        const char* name;
        std::map<std::string, std::vector<FtpAnswer>> replies;
        int status;
    };
    // The status is the first digit of the refusing reply, negated: 550 and 500 give -5, 450 gives
    // -4. A reply without a code has no such digit and gives -1, as does a lost connection. After
    // a refused RETR it is the answer to CWD or NLST that decides.
    const Case cases[] = {
        {"neither file nor directory",
         {{"RETR", {{FtpSend("550 No.\r\n")}}}, {"CWD", {{FtpSend("550 No.\r\n")}}}},
         -5},
        {"PORT refused", {{"PORT", {{FtpSend("500 No.\r\n")}}}}, -5},
        {"RETR answered without a code",
         {{"RETR", {{FtpSend("what?\r\n")}}}, {"CWD", {{FtpSend("hm\r\n")}}}},
         -1},
        {"NLST refused",
         {{"RETR", {{FtpSend("550 No.\r\n")}}},
          {"CWD", {{FtpSend("250 Ok.\r\n")}}},
          {"NLST", {{FtpSend("450 No.\r\n")}}}},
         -4},
        {"lost at RETR", {{"RETR", {{FtpClose()}}}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HTFTPForgetAll();
        ScriptedFtpServer server;
        FtpSession s = FtpLoginSession();
        for (const auto& [verb, answers] : c.replies)
            s.replies[verb] = answers;
        server.session(s);
        ASSERT_TRUE(server.start());
        Record r;
        EXPECT_EQ(c.status, toSink(server.url("/x"), &r));
        // The local-file loader hands the load over and passes its status on.
        std::string address = server.url("/x");
        EXPECT_EQ(c.status, HTLoadFile(address.c_str(), anchorOf(address), F("www/present"),
                                       nullptr, 0, nullptr));
    }
}

// A kept connection may have been closed by the server in the meantime, which 421 announces. The
// client then logs in again on a new one and repeats the load, but no more than once.
TEST_F(Ftp, A421ToPortRetriesOnceOnANewConnection) {
    ScriptedFtpServer server;
    FtpSession first = FtpLoginSession();
    first.replies["PORT"] = {{FtpSend("421 Timeout.\r\n")}};
    FtpSession second = FtpLoginSession();
    second.replies["RETR"] = {fileOf("again")};
    // Sessions go to connections in the order they are added: the first refuses PORT, the second
    // delivers the file.
    server.session(first);
    server.session(second);
    ASSERT_TRUE(server.start());
    Record r;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(server.url("/f"), &r));
    EXPECT_EQ("again", r.bytes);
    std::vector<std::string> sent = server.commands();
    EXPECT_EQ(1, count(sent, "1 USER"));
    EXPECT_EQ(1, count(sent, "2 USER"));
    EXPECT_EQ(1, count(sent, "2 RETR /f"));

    // Lost on both tries: the load fails.
    HTFTPForgetAll();
    ScriptedFtpServer always;
    // A single session answers both connections here, so the second try meets 421 as well. Two
    // PORT commands show that no third try follows.
    always.session(first);
    ASSERT_TRUE(always.start());
    Record none;
    EXPECT_GT(0, toSink(always.url("/f"), &none));
    EXPECT_EQ(2, count(verbsOf(always.commands()), "PORT"));
}

TEST_F(Ftp, TheConnectionCacheIsKeyedByAddressPortAndUser) {
    ScriptedFtpServer server;
    FtpSession s = FtpLoginSession();
    s.replies["RETR"] = {fileOf("d")};
    server.session(s);
    ASSERT_TRUE(server.start());
    std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
    // The logins need three connections: the second load reuses the first, "joe@" reuses that of
    // "joe:pw@" without a dialog, and the last anonymous load still finds connection 1 after two
    // others were opened.
    const char* logins[] = {"", "", "joe:pw@", "joe@", "ann:x@", ""};
    for (const char* login : logins) {
        Record r;
        EXPECT_EQ(HT_DOCUMENT_LOADED, toSink("ftp://" + std::string(login) + hostPort + "/f", &r))
            << login;
    }
    std::vector<std::string> users;
    for (const std::string& l : server.commands())
        if (l.find(" USER ") != std::string::npos)
            users.push_back(l);
    EXPECT_EQ(V({"1 USER anonymous", "2 USER joe", "3 USER ann"}), users);
}

TEST_F(Ftp, AddressesHoldingControlBytesAreRefusedBeforeAnyCommand) {
    ScriptedFtpServer server;
    // The server would accept a login, so the empty command list at the end shows that the client
    // itself turned the addresses down.
    server.session(FtpLoginSession());
    ASSERT_TRUE(server.start());
    std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
    // A line break ends an FTP command, so "/a%0D%0ADELE%20x" would go out as a RETR followed by a
    // DELE of its own. The cases put such bytes in the path, the user and the password, both
    // escaped and raw, and add 0x7F and a zero byte.
    const std::string addresses[] = {
        "ftp://" + hostPort + "/a%0D%0ADELE%20x",
        "ftp://" + hostPort + "/a\r\nDELE x",
        "ftp://joe%0D%0ADELE%20x:pw@" + hostPort + "/a",
        "ftp://joe:pw%0A@" + hostPort + "/a",
        "ftp://" + hostPort + "/a%7F",
        "ftp://" + hostPort + "/a%00b",
    };
    for (const std::string& a : addresses) {
        Record r;
        EXPECT_GT(0, toSink(a, &r)) << a;
    }
    EXPECT_TRUE(server.commands().empty());
}

TEST_F(Ftp, AMissingDataConnectionGivesUpAfterTheBoundedWait) {
    // Shortened so that the wait below ends soon; TearDown sets the usual value again.
    platform::SetSocketTimeout(300);
    ScriptedFtpServer server;
    FtpSession silent = FtpLoginSession();
    // Announces the data with 150 but never opens the connection for it, and sends nothing more.
    silent.replies["RETR"] = {{FtpSend("150 Go.\r\n")}};
    FtpSession good = FtpLoginSession();
    good.replies["RETR"] = {fileOf("later")};
    server.session(silent);
    server.session(good);
    ASSERT_TRUE(server.start());
    auto started = std::chrono::steady_clock::now();
    Record r;
    // Here the status is the negated socket error, not the class of a reply, since no refusing
    // reply was received.
    EXPECT_EQ(-winsock::WSAETIMEDOUT, toSink(server.url("/f"), &r));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // The next load starts afresh on a new connection.
    Record next;
    // The first control connection still has an unfinished transfer, so it must not be reused. The
    // file comes from the second session, on connection 2.
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(server.url("/f"), &next));
    EXPECT_EQ("later", next.bytes);
    EXPECT_EQ(1, count(server.commands(), "2 USER"));
}
