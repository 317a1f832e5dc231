/*
 * Runs loads through the library's access layer against a made-up "test" scheme, whose load
 * routine notes what it was given and returns the status the test chose. The fixture registers
 * that scheme once per process and clears the notes, the status and the cancel mode before each
 * test. A test sets those shared variables, calls HTLoadAbsolute or HTLoadRelative, and then
 * compares the notes, the recorded message boxes and the transfer globals. The search test
 * replaces the view with an upcall that only collects addresses. The last two tests need no
 * fixture and check host parsing and socket status codes directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "library/htaccess.h"
#include "library/htanchor.h"
#include "library/htparse.h"
#include "library/httcp.h"
#include "library/htupcall.h"
#include "library/winutils.h"
#include "platform/testing/modal.h"

namespace {

// What the test protocol saw while it ran.
struct Seen {
    std::string address;
    std::string fileName;
    int transfering = 0;
    // Stays -1 when no nested load was tried, so a refused one, which gives 0, can be told apart.
    int nested = -1;
    // Read after the nested call has returned, to show whether that call overwrote the running
    // load's file name.
    std::string nestedName;
};
// A load stopped before its protocol adds no entry, so the size counts the loads that got through.
std::vector<Seen> seen;
int answer = HT_DOCUMENT_LOADED;
const char* nestedAddress = nullptr;
// What the protocol does to its own load: 1 cancels it, 2 ends the program.
int cancelFromInside = 0;

// Copies the transfer globals while the load runs, because they are cleared again by the time
// HTLoadAbsolute returns.
int testLoad(const char* addr, HTParentAnchor*, HTFormat, HTStream*, int, const char*) {
    Seen s;
    s.address = addr;
    s.fileName = szTransferFileName;
    s.transfering = bTransferingFile;
    if (nestedAddress) {
        const char* nested = nestedAddress;
        // Cleared before the nested call: if that call did reach this routine, it would otherwise
        // nest again without end.
        nestedAddress = nullptr;
        s.nested = HTLoadAbsolute(nested, 0, nullptr);
        s.nestedName = szTransferFileName;
    }
    seen.push_back(s);
    // The cancel comes after the notes are taken and does not change the returned status, so a
    // test can pair a cancelled load with a protocol that claims success.
    if (cancelFromInside == 1)
        HTCancelTransfer();
    else if (cancelFromInside == 2)
        HTRefuseLoads();
    return answer;
}

const HTProtocol kTestProtocol = {"test", testLoad, nullptr};

// The upcall lambda captures nothing, so the addresses it receives go to a list at namespace
// scope.
std::vector<std::string> viewLoads;

class Access : public ::testing::Test {
  protected:
    void SetUp() override {
        // gtest makes a new fixture object for each test, so the flag is static and the scheme is
        // registered only by the first.
        static bool registered = false;
        if (!registered) {
            HTAccessInit();
            HTRegisterProtocol(&kTestProtocol);
            registered = true;
        }
        seen.clear();
        viewLoads.clear();
        answer = HT_DOCUMENT_LOADED;
        cancelFromInside = 0;
    }
    void TearDown() override {
        // The refusal lasts until the library's clean-up at exit.
        if (cancelFromInside == 2) {
            // The flag in SetUp stays true, so SetUp will not register the scheme again. After
            // this clean-up and fresh start it has to be done here, or later tests would depend on
            // a record nobody put back.
            HTAccessCleanup();
            HTAccessInit();
            HTRegisterProtocol(&kTestProtocol);
        }
    }
    AnsweredModals modals;
};

} // namespace

TEST_F(Access, LoadsThroughTheSchemesRecord) {
    EXPECT_EQ(1, HTLoadAbsolute("test://h/dir/page.html", 0, nullptr));
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("test://h/dir/page.html", seen[0].address);
    // The file name is what follows the last slash of the address.
    EXPECT_EQ("page.html", seen[0].fileName);
    EXPECT_EQ(1, seen[0].transfering);
    EXPECT_TRUE(modals.asked().empty());

    // Every end of a load clears the transfer state.
    EXPECT_EQ(0, bTransferingFile);
    EXPECT_EQ(0, lTransferFileBytes);
    EXPECT_STREQ("", szTransferFileName);
    EXPECT_STREQ("", szTransferText);
    EXPECT_EQ(0, HTLoadInProgress());

    // Of the 100 letters 79 are expected back, so a long name is cut and the load still runs. An
    // address that ends in a slash gives an empty name. The indexes go on from the first load, as
    // the notes are not cleared within a test.
    std::string longName(100, 'n');
    HTLoadAbsolute(("test://h/" + longName).c_str(), 0, nullptr);
    HTLoadAbsolute("test://h/", 0, nullptr);
    EXPECT_EQ(longName.substr(0, 79), seen[1].fileName);
    EXPECT_EQ("", seen[2].fileName);

    HTLoadAbsolute("test://h/p.html#frag", 0, nullptr);
    EXPECT_EQ("test://h/p.html#frag", seen[3].address) << "the parent anchor loads the address";
}

TEST_F(Access, SchemesWithoutARecordFailWithTheBox) {
    struct {
        const char* address;
        const char* text;
    } cases[] = {
        {"mailto:someone@h", "HTAccess: Can't access `mailto:someone@h'\r\n"},
        {"TEST://h/", "HTAccess: Can't access `TEST://h/'\r\n"},
        {"c:/doc/index.html", "HTAccess: Can't access `c:/doc/index.html'\r\n"},
    };
    for (const auto& c : cases) {
        // Emptied in each round, so the size of 1 and the entry at index 0 belong to this address
        // alone.
        platform::ClearRecordedModals();
        EXPECT_EQ(0, HTLoadAbsolute(c.address, 0, nullptr));
        ASSERT_EQ(1u, modals.asked().size()) << c.address;
        EXPECT_EQ(c.text, modals.asked()[0].text);
        EXPECT_EQ("Veltra", modals.asked()[0].caption);
        EXPECT_EQ(0, bTransferingFile);
    }
    EXPECT_EQ(1, HTLoadAbsolute("test://h/after.html", 0, nullptr)) << "later loads still work";

    platform::ClearRecordedModals();
    // The full message would be 24 characters of lead, 107 of address and 3 of ending, 134 in all;
    // the box gets 79.
    std::string longAddress = "mailto:" + std::string(100, 'm');
    HTLoadAbsolute(longAddress.c_str(), 0, nullptr);
    EXPECT_EQ(79u, modals.asked()[0].text.size());

    platform::ClearRecordedModals();
    HTLoadAbsolute("mailto:user:secret@h/", 0, nullptr);
    // This scheme has no record either, but its address has an authority, so the box names user@h:
    // the password goes and the user stays.
    HTLoadAbsolute("ftpx://user:secret@h/", 0, nullptr);
    ASSERT_EQ(2u, modals.asked().size());
    EXPECT_EQ("HTAccess: Can't access `ftpx://user@h/'\r\n", modals.asked()[1].text)
        << "a password is never shown";
}

// Each scheme's record makes the address its load goes on with: user
// information dropped whole by default, the FTP login's user kept (its
// password kept out of the address for the login), a terminal's address
// left to its load, which refuses a password.
TEST_F(Access, EachSchemesRecordMakesTheAddressItsLoadGoesOnWith) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://a:b@h/", "http://h/"},
        {"http://token@h/p", "http://h/p"},
        {"http://a@b:c@h:81/p", "http://h:81/p"},
        {"gopher://a:b@h/1", "gopher://h/1"},
        {"news://user:pw@h/alt.one", "news://h/alt.one"},
        {"news://user@h/<id@h>", "news://h/<id@h>"},
        {"news:a:b@c", "news:a:b@c"}, // no authority: a message id
        {"ftp://joe:pw@h/f", "ftp://joe@h/f"},
        {"file://joe:pw@h/f", "file://joe@h/f"},
        {"file:///home/a:b@c", "file:///home/a:b@c"},
        {"telnet://jo:pw@h", "telnet://jo:pw@h"},
        {"rlogin://jo@h", "rlogin://jo@h"},
        {"tn3270://jo:pw@h", "tn3270://jo:pw@h"},
        {"test://a:b@h/p", "test://h/p"}, // a record without a rule of its own
        {"mailto:a:b@h", "mailto:a:b@h"}, // no record: nothing loads it
        {"#part", "#part"},
    };
    for (const auto& [given, kept] : cases)
        EXPECT_EQ(kept, HTAddressForLoad(given).str()) << given;

    // The loop above asks for the address without loading; this goes through a whole load to show
    // that the protocol receives the same result.
    EXPECT_EQ(1, HTLoadAbsolute("test://a:b@h/p", 0, nullptr));
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("test://h/p", seen[0].address) << "the load routine gets the address made once";
}

// Only HT_DOCUMENT_LOADED becomes 1. A negative status gives 0 and a box, while 0, 7 and
// HT_DOCUMENT_EMPTY give 0 without one, so an unknown positive status is a quiet failure.
TEST_F(Access, StatusesMapToTheFrontEndsAnswer) {
    struct {
        int status, result;
        bool box;
    } cases[] = {
        {HT_DOCUMENT_LOADED, 1, false},
        {HT_DOCUMENT_EMPTY, 0, false},
        {-403, 0, true},
        {-1, 0, true},
        {0, 0, false},
        {7, 0, false},
    };
    for (const auto& c : cases) {
        platform::ClearRecordedModals();
        answer = c.status;
        EXPECT_EQ(c.result, HTLoadAbsolute("test://h/s", 0, nullptr)) << c.status;
        EXPECT_EQ(c.box, !modals.asked().empty()) << c.status;
    }
    EXPECT_EQ(0, HTLoadAbsolute(nullptr, 0, nullptr)) << "no address, no load";
}

TEST_F(Access, ANestedLoadIsRefusedAndLeavesTheRunningOneAlone) {
    CapturedOutput out;
    nestedAddress = "test://h/other.html";
    EXPECT_EQ(1, HTLoadAbsolute("test://h/outer.html", 0, nullptr));
    // testLoad adds its entry after the nested call, so a nested load that got through would stand
    // first and the size would be 2.
    ASSERT_EQ(1u, seen.size()) << "the nested load never reached a protocol";
    EXPECT_EQ(0, seen[0].nested);
    EXPECT_EQ("outer.html", seen[0].nestedName);
    EXPECT_EQ("HTLoad went re-entrant! \r\n", out.all());
    EXPECT_TRUE(modals.asked().empty());
}

// A load the user leaves fails whatever its protocol answers, without the
// failure box; the next load is not touched by it. Once the program ends no
// load starts at all.
TEST_F(Access, ACancelledLoadFailsQuietlyAndRefusalStopsLaterLoads) {
    // The refusing row has to stay last: once loads are refused, the first load of a following row
    // would never reach testLoad.
    struct {
        int cancel;
        int answered;
    } cases[] = {{1, HT_DOCUMENT_LOADED}, {1, -1}, {2, HT_DOCUMENT_LOADED}};
    // A cancel made between loads must not be remembered, or it would hit the next load.
    HTCancelTransfer();
    EXPECT_EQ(0, HTTransferCancelled()) << "no load, nothing to cancel";
    for (const auto& c : cases) {
        platform::ClearRecordedModals();
        seen.clear();
        cancelFromInside = c.cancel;
        answer = c.answered;
        EXPECT_EQ(0, HTLoadAbsolute("test://h/left.html", 0, nullptr)) << c.cancel;
        EXPECT_TRUE(modals.asked().empty()) << c.cancel;
        EXPECT_EQ(0, bTransferingFile);
        // The value 2 is kept for the refusing row because TearDown reads it to decide whether the
        // refusal must be lifted.
        cancelFromInside = c.cancel == 2 ? 2 : 0;
        answer = HT_DOCUMENT_LOADED;
        int next = HTLoadAbsolute("test://h/next.html", 0, nullptr);
        EXPECT_EQ(c.cancel == 2 ? 0 : 1, next) << c.cancel;
        // The notes were emptied at the start of the round, so 2 means both the cancelled load and
        // its follower ran, and 1 means only the first did.
        EXPECT_EQ(c.cancel == 2 ? 1u : 2u, seen.size()) << "a refused load reaches no protocol";
        EXPECT_EQ(c.cancel == 2 ? 1 : 0, HTLoadsRefused());
    }
}

TEST_F(Access, RelativeLoadsResolveAgainstThePage) {
    auto* page = HTAnchor_parent(HTAnchor_findAddress("test://h/a/b.html"));
    // The blanks around the reference and its #part are dropped, and pic.gif takes the place of
    // b.html below /a/.
    EXPECT_EQ(1, HTLoadRelative("  pic.gif#part ", page));
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("test://h/a/pic.gif", seen[0].address);
}

// A failed inline image is told in the progress line, never in a box: its
// fetch runs inside the paint pass.
TEST_F(Access, AFailedInlineImageShowsNoBox) {
    // Static, so that the upcall lambda can reach it without a capture.
    static std::vector<std::string> progress;
    progress.clear();
    HTUpcalls u{};
    u.showProgress = [](const char* text) { progress.push_back(text); };
    HTSetUpcalls(u);
    auto* page = HTAnchor_parent(HTAnchor_findAddress("test://h/a/b.html"));
    // A null line means that the progress line must stay untouched. The mailto row finds no record
    // and never reaches testLoad, so its status plays no part in the failure.
    struct {
        int status;
        const char* address;
        const char* line;
    } cases[] = {
        {-404, "pic.gif", "HTAccess: Can't access `test://h/a/pic.gif'"},
        {-1, "test://user:secret@h/x.xbm", "HTAccess: Can't access `test://h/x.xbm'"},
        {-10, "mailto:x.gif", "HTAccess: Can't access `mailto:x.gif'"},
        {HT_DOCUMENT_EMPTY, "empty.gif", nullptr},
        {HT_DOCUMENT_LOADED, "ok.gif", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        progress.clear();
        answer = c.status;
        // This output format is what marks the load as an inline image. It is reset right after
        // the call, so the page load at the end of the test fails as a page does.
        HTOutputFormat = HTAtom_for("www/inline_img");
        EXPECT_EQ(c.status == HT_DOCUMENT_LOADED ? 1 : 0, HTLoadRelative(c.address, page));
        HTOutputFormat = nullptr;
        EXPECT_TRUE(modals.asked().empty());
        if (c.line) {
            EXPECT_EQ(std::vector<std::string>{c.line}, progress);
        } else {
            EXPECT_TRUE(progress.empty());
        }
    }
    // A page's failure keeps its box.
    answer = -404;
    EXPECT_EQ(0, HTLoadRelative("page.html", page));
    ASSERT_EQ(1u, modals.asked().size());
    EXPECT_EQ("HTAccess: Can't access `test://h/a/page.html'\r\n", modals.asked()[0].text);
    EXPECT_TRUE(progress.empty());
    HTSetUpcalls(HTUpcalls{});
}

TEST_F(Access, SearchesBuildTheQueryAddress) {
    HTUpcalls u{};
    u.loadInView = [](const char* address) {
        viewLoads.push_back(address);
        return 1;
    };
    HTSetUpcalls(u);
    // The address already carries a query, and the expected results show that new keywords replace
    // "old" and are not added to it.
    auto* index = HTAnchor_parent(HTAnchor_findAddress("http://h/index?old"));
    // Blanks at the ends are dropped and an inner one becomes a plus sign. Other bytes turn into a
    // percent sign with two capital hex digits, so 0xE9 gives %E9, while * - . @ and _ pass
    // unchanged.
    struct {
        const char *keywords, *address;
    } cases[] = {
        {"  two words \t", "http://h/index?two+words"},
        {"a/b", "http://h/index?a%2Fb"},
        {"100%", "http://h/index?100%25"},
        {"caf\xe9", "http://h/index?caf%E9"},
        {"x*y-z.w@v_u", "http://h/index?x*y-z.w@v_u"},
        {"del\x7f", "http://h/index?del%7F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(1, HTSearch(c.keywords, index)) << c.keywords;
    ASSERT_EQ(6u, viewLoads.size());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cases[i].address, viewLoads[i]);
    // HTSearch hands on the upcall's answer, so a view that returns 0 makes the search fail.
    u.loadInView = [](const char*) { return 0; };
    HTSetUpcalls(u);
    EXPECT_EQ(0, HTSearch("x", index)) << "no view, no load";
}

TEST(Tcp, ParsesHostsAndPorts) {
    auto parse = [](const char* text, winsock::sockaddr_in* sin) {
        std::memset(sin, 0, sizeof *sin);
        sin->sin_family = winsock::AF_INET;
        // Set before the parse, since HTParseInet replaces the port only when the text holds a
        // usable number.
        sin->sin_port = winsock::htons(80);
        return HTParseInet(sin, text);
    };
    winsock::sockaddr_in sin;
    EXPECT_EQ(0, parse("1.2.3.4", &sin));
    EXPECT_STREQ("1.2.3.4", HTInetString(&sin));
    EXPECT_EQ(80, winsock::ntohs(sin.sin_port));
    EXPECT_EQ(0, parse("127.0.0.1:8080", &sin));
    EXPECT_EQ(8080, winsock::ntohs(sin.sin_port));
    EXPECT_EQ(0, parse("127.0.0.1:abc", &sin));
    EXPECT_EQ(80, winsock::ntohs(sin.sin_port)) << "not a number: the default port stays";
    EXPECT_EQ(0, parse("localhost:70", &sin));
    EXPECT_STREQ("127.0.0.1", HTInetString(&sin));

    // Ports 0 and 65536 lie just outside the range 1 to 65535. An address needs exactly four
    // numbers of at most 255, and names below .invalid are reserved so that they never resolve.
    const char* failing[] = {"127.0.0.1:0", "127.0.0.1:65536", "1.2.3",
                             "256.1.1.1",   "1.2.3.4.5",       "no-such-host.invalid"};
    for (const char* text : failing)
        EXPECT_LT(parse(text, &sin), 0) << text;

    ASSERT_NE(nullptr, HTHostName());
    // Two char pointers are compared by address here, so this holds only if both calls return the
    // same buffer.
    EXPECT_EQ(HTHostName(), HTHostName()) << "looked up once";
}

TEST(Tcp, StatusOfAFailedCallIsNegative) {
    // 12345 is no address family, so the call fails and leaves an error code for HTInetStatus to
    // turn negative.
    EXPECT_EQ(winsock::INVALID_SOCKET, winsock::socket(12345, winsock::SOCK_STREAM, 0));
    int status = HTInetStatus("socket");
    EXPECT_LT(status, 0);
    EXPECT_EQ(-winsock::WSAGetLastError(), status);
}
