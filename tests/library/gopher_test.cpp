/*
 * Exercises Gopher loading at three depths: splitting an address into item type and selector line,
 * turning menu bytes into structured events, and whole loads from servers the test runs itself.
 * The menu tests record events or HTML text, while document loads pass through TypedConverter,
 * which notes the input type in chosenType before the data reaches the fixture's record. A load
 * given a sink works with no conversion registered; one without a sink needs presentTypes first.
 * The servers log the selectors they receive, and several tests use that log to prove that nothing
 * was sent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "library/htaccess.h"
#include "library/htanchor.h"
#include "library/htformat.h"
#include "library/htgopher.h"
#include "library/htinit.h"
#include "library/htupcall.h"
#include "library/testing.h"
#include "library/winutils.h"
#include "platform/testing/sockets.h"
#include "recorders.h"
#include "servers.h"

namespace {

HTFormat F(const char* name) {
    return HTAtom_for(name);
}

// Looking up one address twice has to lead to the same anchor: the search test loads through one
// call and then reads the index flag and the title through another.
HTParentAnchor* anchorOf(const std::string& address) {
    return HTAnchor_parent(HTAnchor_findAddress(address.c_str()));
}

// Kept at file level because the converter is a plain function with no place for test state. It is
// written when a stream is built and keeps its value until cleared, so a test that loads more than
// once clears it in between.
std::string chosenType;

// The type is taken from the presentation row the stream stack picked, not from the address, so
// the tests see the outcome of the choice itself.
HTStream* TypedConverter(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink) {
    chosenType = HTAtom_name(pres->rep);
    return RecordingConverter(pres, anchor, sink);
}

// The menu page's events for `bytes`, as the menu reader builds them.
std::string menuOf(const std::string& bytes, const std::string& title = "") {
    // Size and hash give different inputs different anchors, so a title set for one menu does not
    // become the heading of another. Equal bytes do share an anchor, whatever title is passed.
    HTParentAnchor* anchor = anchorOf("gopher://menu.test/1/" + std::to_string(bytes.size()) + "/" +
                                      std::to_string(std::hash<std::string>{}(bytes)));
    // The title has to be on the anchor before the menu is written, because the writer takes the
    // heading from there.
    if (!title.empty())
        HTAnchor_setTitle(anchor, title.c_str());
    Record page;
    HTGopherWriteMenu(NewRecordingStructured(&page), anchor, bytes.data(),
                      static_cast<int>(bytes.size()));
    // The menu writer both ends and frees its target, once each; a caller that freed it as well
    // would free it twice.
    EXPECT_EQ(1, page.ended);
    EXPECT_EQ(1, page.freed);
    return page.events;
}

// The events between the heading and the end of the list.
std::string itemsOf(const std::string& bytes) {
    // Works for anchors without a title only, since a title replaces the "Select one of:" heading
    // looked for here. The 5 is the length of the closing "</UL>", which is cut off together with
    // the head.
    std::string events = menuOf(bytes);
    const std::string head = "Select one of:\n\n<UL>";
    EXPECT_EQ(0u, events.find(head)) << events;
    EXPECT_GE(events.size(), head.size() + 5);
    return events.substr(head.size(), events.size() - head.size() - 5);
}

// Conversions, upcalls and the converter's record are process-wide, so each test starts from an
// empty conversion table and gives the shared state back at the end.
class Gopher : public ::testing::Test {
  protected:
    void SetUp() override {
        HTFormatCleanup();
        chosenType.clear();
        // The zeroed table leaves the other members null; only the progress text is silenced here.
        HTUpcalls u{};
        u.showProgress = [](const char*) {};
        HTSetUpcalls(u);
        SetConverterRecord(&record);
    }
    void TearDown() override {
        // The record is a member of the fixture, so the converters must let go of it before the
        // fixture is destroyed.
        SetConverterRecord(nullptr);
        HTFormatCleanup();
        WWW_TraceFlag = 0;
        platform::SetSocketTimeout(60000);
    }
    // The built-in table comes first and the test's rows after it, so that for these four types
    // the recording converter is the one chosen. The rows lead to www/present only, which leaves
    // www/inline_img without a conversion for plain text.
    void presentTypes() {
        HTFormatInit();
        for (const char* type : {"text/plain", "text/html", "image/gif", "audio/basic"})
            HTSetConversion(type, "www/present", TypedConverter, 1.0f, 0, 0);
    }
    // A load into a recording sink, as Load to Disk makes it; the sink is
    // freed here when the load did not take it.
    int toSink(const std::string& address, Record* into) {
        HTStream* sink = NewRecordingStream(into);
        int status =
            HTLoadGopher(address.c_str(), anchorOf(address), F("www/present"), sink, 0, nullptr);
        // Whether the load took the sink is read from the record, not from the stream, because a
        // stream that was taken may already be gone. A refused address leaves `freed` at 0 and the
        // sink still belongs to this function.
        if (!into->freed)
            sink->isa->free(sink);
        return status;
    }
    // With no sink the loader has to build a stream for `format` itself, so the data ends up in
    // the fixture's record through TypedConverter.
    int shown(const std::string& address, const char* format = "www/present") {
        return HTLoadGopher(address.c_str(), anchorOf(address), F(format), nullptr, 0, nullptr);
    }
    ScopedHome home;
    Record record;
};

} // namespace

TEST_F(Gopher, AddressesGiveTheirItemTypeAndCommand) {
    struct Case {
        const char* address;
        char type;
        std::string command;
        bool prompt;
    };
    // The character after the first slash is the item type and the rest is the selector: "/9bin"
    // gives type 9 and "bin", with no slash added. No path at all means the root menu, type 1 with
    // an empty selector. An escape cut short at the end is dropped. In a search, the path is
    // unescaped but the words only have "+" turned into a space, so "a%20b?x%41+y" is sent as "/a
    // b", a tab and "x%41 y". A search without words asks for the prompt and has no command.
    const Case cases[] = {
        {"gopher://h", '1', "\r\n", false},
        {"gopher://h/", '1', "\r\n", false},
        {"gopher://h:7070/", '1', "\r\n", false},
        {"gopher://h/0/about.txt", '0', "/about.txt\r\n", false},
        {"gopher://h/1/a%20b", '1', "/a b\r\n", false},
        {"gopher://h/1/x%", '1', "/x\r\n", false},
        {"gopher://h/1/x%4", '1', "/x\r\n", false},
        {"gopher://h/1/%E9t%e9", '1', "/\xE9t\xE9\r\n", false},
        {"gopher://h/1/%zz1", '1', std::string("/") + '\x00' + "1\r\n", false},
        {"gopher://h/9bin", '9', "bin\r\n", false},
        {"gopher://h/hpage.html", 'h', "page.html\r\n", false},
        {"gopher://h/7/find", '7', "", true},
        {"gopher://h/7/find?", '7', "", true},
        {"gopher://h/7/find?red+fox", '7', "/find\tred fox\r\n", false},
        {"gopher://h/7/a%20b?x%41+y", '7', "/a b\tx%41 y\r\n", false},
    };
    for (const Case& c : cases) {
        char type = 0;
        std::string command;
        bool prompt = false;
        int status = HTGopherCommand(c.address, &type, &command, &prompt);
        // A NUL in the expected command marks a row that must be refused, so its other columns are
        // not compared. The "%zz1" row is one: digits that are not hexadecimal decode to a NUL.
        if (c.command.find('\0') != std::string::npos) {
            EXPECT_EQ(HT_GOPHER_BAD_SELECTOR, status) << c.address << ": a NUL is refused";
            continue;
        }
        EXPECT_EQ(0, status) << c.address;
        EXPECT_EQ(c.type, type) << c.address;
        EXPECT_EQ(c.command, command) << c.address;
        EXPECT_EQ(c.prompt, prompt) << c.address;
    }
}

// Runs the same paths through the parser alone and through a full load, so the refusal is shown to
// come before the connection is used.
TEST_F(Gopher, ASelectorThatDecodesToALineEndOrANulIsRefusedBeforeAnythingIsSent) {
    ScriptedGopherServer server;
    ASSERT_TRUE(server.start());
    for (const char* path :
         {"/1/a%0d%0aQUIT", "/0/a%0aB", "/1/a%0D", "/1/a%00b", "/7/find%0a?words", "/1/%zz"}) {
        // The parser takes a bare path as well as a full address, and the type and prompt results
        // may be null when the caller has no use for them.
        std::string command;
        EXPECT_EQ(HT_GOPHER_BAD_SELECTOR, HTGopherCommand(path, nullptr, &command, nullptr))
            << path;
        Record r;
        EXPECT_EQ(HT_GOPHER_BAD_SELECTOR, toSink(server.url(path), &r)) << path;
    }
    // One good load after them: it is the only request the server has seen.
    Record r;
    // No reply was scripted for this selector, yet the load succeeds, so a server without scripted
    // replies is enough here.
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(server.url("/0/ok"), &r));
    EXPECT_EQ(std::vector<std::string>{"/ok"}, server.selectors());
}

TEST_F(Gopher, MenuLinesBecomeLinks) {
    struct Case {
        const char* name;
        std::string line;
        std::string events;
    };
    // These eight blanks stand before links made from Gopher items. Web links, information lines
    // and plain lines come without them.
    const std::string blanks = "        ";
    // A line is an item only with name, selector, host and port: "1Sub menu", "/sub dir", "h" and
    // "70" become "//h:70/" + "1" + "/sub%20dir". Without the port field the line is shown as text
    // and keeps its type character, whereas an "i" line loses it. Port 0 leaves the port out of
    // the address. For telnet the selector becomes the user name, and for type w it is the whole
    // address, copied without escaping.
    const Case cases[] = {
        {"menu, port 70", "1Sub menu\t/sub dir\th\t70",
         "<LI>" + blanks + "<A HREF=//h:70/1/sub%20dir>Sub menu</A>"},
        {"port 0 is dropped", "1Sub\t/sub\th\t0", "<LI>" + blanks + "<A HREF=//h/1/sub>Sub</A>"},
        {"text", "0About\t/about.txt\th\t7070",
         "<LI>" + blanks + "<A HREF=//h:7070/0/about.txt>About</A>"},
        {"a fifth field is dropped", "0A\t/a\th\t70\t+",
         "<LI>" + blanks + "<A HREF=//h:70/0/a>A</A>"},
        {"high byte", "0Caf\xE9\t/caf\xE9\th\t70",
         "<LI>" + blanks + "<A HREF=//h:70/0/caf%e9>Caf\xE9</A>"},
        {"kept bytes and escaped ones", "0x\t/a.b-c_d$e~f?g#h\"i%j\th\t70",
         "<LI>" + blanks + "<A HREF=//h:70/0/a.b-c_d$e%7ef%3fg%23h%22i%25j>x</A>"},
        {"search", "7Find\t/find\th\t70", "<LI>" + blanks + "<A HREF=//h:70/7/find>Find</A>"},
        {"image", "IPic\t/p.gif\th\t70", "<LI>" + blanks + "<A HREF=//h:70/I/p.gif>Pic</A>"},
        {"telnet with a user", "8Log in\tjo\th\t23",
         "<LI>" + blanks + "<A HREF=telnet://jo@h:23/>Log in</A>"},
        {"telnet without", "8Log in\t\th\t0", "<LI>" + blanks + "<A HREF=telnet://h/>Log in</A>"},
        {"www link", "wElsewhere\thttp://e/x y\th\t70", "<LI><A HREF=http://e/x y>Elsewhere</A>"},
        {"www without address", "wName only", "<LI><A>Name only</A>"},
        {"information line", "iWelcome here\t\tnull.host\t1", "<LI>Welcome here"},
        {"no port field", "0Half\t/half\th", "<LI>0Half"},
        {"no tabs at all", "Just a line of text", "<LI>Just a line of text"},
        {"type alone", "w", "w"},
        {"empty line", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.events, itemsOf(c.line + "\r\n")) << c.name;
}

TEST_F(Gopher, AMenuEndsAtALoneDotOrAtTheEndOfItsInput) {
    // The dot ends the menu only when it is alone on its line; input after it is ignored, not
    // reported.
    EXPECT_EQ("<LI>ab", itemsOf("ab\r\n.\r\ncd\r\n")) << "nothing after the dot";
    EXPECT_EQ("<LI>ab<LI>.x", itemsOf("ab\r\n.x\r\n")) << "a dot with more is a line";
    EXPECT_EQ("<LI>ab<LI>cd", itemsOf("ab\ncd")) << "the last line without its newline";
    EXPECT_EQ("", itemsOf(""));
    // A line of 10,000 bytes keeps its first 1023.
    std::string longName(10000, 'n');
    std::string events = itemsOf("0" + longName + "\t/s\th\t70\r\n1Next\t/n\th\t70\r\n");
    // The limit counts the type character, so 1 + 1022 bytes remain. The tabs lay beyond the cut,
    // which is why the line turns into plain text instead of a link. The rest of it is skipped up
    // to its newline, and the next line is read as an item again.
    EXPECT_EQ("<LI>0" + std::string(1022, 'n') + "<LI>        <A HREF=//h:70/1/n>Next</A>", events);

    // Same bytes as the empty menu checked just above, hence the same anchor: the untitled check
    // has to run first, because the title stays on the anchor.
    EXPECT_EQ(0u, menuOf("", "The title").find("<H1>The title</H1><UL>"))
        << "a title of the anchor heads the page";
}

TEST_F(Gopher, TheRootMenuTextAndSubMenuComeFromTheRealServer) {
    GopherServer server;
    // These entries give no host or port. The client would show such lines as plain text, so the
    // links expected below also prove that the server fills in its own address.
    server.put("gophermap", "Welcome to the tree\n"
                            "0About\t/about.txt\n"
                            "1Sub menu\t/sub\n");
    server.put("about.txt", "Hello\r\nthere\r\n");
    server.put("sub/gophermap", "0Inner\t/sub/inner.txt\n");
    server.put("sub/inner.txt", "inner");
    ASSERT_TRUE(server.start());
    const std::string hp = "//127.0.0.1:" + std::to_string(server.port());

    Record menu;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(server.url(""), &menu));
    EXPECT_NE(std::string::npos, menu.bytes.find("Welcome to the tree")) << menu.bytes;
    // A menu loaded into a sink arrives as HTML text, with quoted attributes and a TITLE, unlike
    // the bare events that menuOf records.
    EXPECT_NE(std::string::npos,
              menu.bytes.find("<A HREF=\"" + hp + "/0/about.txt\" TITLE=\"About\">About</A>"))
        << menu.bytes;
    EXPECT_NE(std::string::npos, menu.bytes.find("HREF=\"" + hp + "/1/sub\"")) << menu.bytes;

    Record text;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(server.url("/0/about.txt"), &text));
    EXPECT_EQ("Hello\r\nthere\r\n", text.bytes) << "Load to Disk keeps the exact bytes";

    presentTypes();
    EXPECT_EQ(HT_DOCUMENT_LOADED, shown(server.url("/0/about.txt")));
    EXPECT_EQ("text/plain", chosenType);
    // Same document as above, but a presented text gets its CR LF pairs turned into single
    // newlines.
    EXPECT_EQ("Hello\nthere\n", record.bytes);

    Record sub;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(server.url("/1/sub"), &sub));
    EXPECT_NE(std::string::npos, sub.bytes.find("HREF=\"" + hp + "/0/sub/inner.txt\""))
        << sub.bytes;
    // The text was loaded twice, once to a sink and once for display, and was asked for twice:
    // this loader keeps no copy between loads.
    EXPECT_EQ((std::vector<std::string>{"", "/about.txt", "/about.txt", "/sub"}),
              server.selectors());
}

TEST_F(Gopher, ItemTypesChooseTheConversion) {
    ScriptedGopherServer server;
    // One reply serves every row, because the item type is not part of what is sent: "/0/x" and
    // "/I/x" both ask for "/x".
    server.reply("/x", {{"data"}});
    ASSERT_TRUE(server.start());
    presentTypes();
    struct {
        char type;
        const char* converted;
    } cases[] = {{'0', "text/plain"},  {'h', "text/html"},  {'I', "image/gif"}, {'g', "image/gif"},
                 {'s', "audio/basic"}, {'9', "text/plain"}, {'5', "text/plain"}};
    for (const auto& c : cases) {
        // Cleared for each row, or a load that built no stream would pass on the type left by the
        // row before.
        chosenType.clear();
        EXPECT_EQ(HT_DOCUMENT_LOADED, shown(server.url(std::string("/") + c.type + "/x")))
            << c.type;
        EXPECT_EQ(c.converted, chosenType) << c.type;
    }
    // A type given by the user wins over the item type, even over a menu.
    chosenType.clear();
    std::string address = server.url("/1/x");
    // The last two arguments are the override flag and the type. Item type 1 alone would have made
    // a menu; with the override the bytes go to the HTML converter.
    EXPECT_EQ(HT_DOCUMENT_LOADED, HTLoadGopher(address.c_str(), anchorOf(address), F("www/present"),
                                               nullptr, 1, "text/html"));
    EXPECT_EQ("text/html", chosenType);
}

TEST_F(Gopher, ASearchPageNeedsNoConnectionAndItsWordsAreSent) {
    ScriptedGopherServer server;
    // Selector and words travel as one line joined by a tab, so the server has to be scripted with
    // both.
    server.reply("/find\tred fox", {{"0Found it\t/it\th\t70\r\n.\r\n"}});
    ASSERT_TRUE(server.start());

    Record prompt;
    std::string page = server.url("/7/find");
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(page, &prompt));
    // The heading is the address because the anchor has no title of its own; the load also stores
    // the address as the title, which is checked below.
    EXPECT_EQ("<H1>" + page + "</H1>\nPlease enter words to search for.\n\n", prompt.bytes);
    EXPECT_TRUE(server.selectors().empty()) << "the prompt page is made here";
    EXPECT_EQ(1, HTAnchor_isIndex(anchorOf(page))) << "the search bar shows";
    EXPECT_STREQ(page.c_str(), HTAnchor_title(anchorOf(page)));

    // The search bar's words make the search address, and it is sent.
    static std::string searched;
    // The upcall is a plain function pointer, so the lambda cannot capture and the address goes
    // through the static string above.
    HTUpcalls u{};
    u.loadInView = [](const char* address) {
        searched = address;
        return 1;
    };
    HTSetUpcalls(u);
    // Outer blanks are trimmed and the inner one becomes "+", so "  red fox " is searched as
    // "red+fox". The result is what loadInView returned.
    EXPECT_EQ(1, HTSearch("  red fox ", anchorOf(page)));
    EXPECT_EQ(server.url("/7/find?red+fox"), searched);
    Record results;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(searched, &results));
    EXPECT_NE(std::string::npos, results.bytes.find(">Found it</A>")) << results.bytes;
    EXPECT_EQ(std::vector<std::string>{"/find\tred fox"}, server.selectors());
    EXPECT_EQ(1, HTAnchor_isIndex(anchorOf(searched))) << "the results show the search bar too";
    // SetUp gives no loadInView of its own, so one that does nothing is installed rather than
    // leaving the recording one to later tests.
    u.loadInView = [](const char*) { return 0; };
    HTSetUpcalls(u);
}

TEST_F(Gopher, MalformedMenusFromTheScriptedServer) {
    ScriptedGopherServer server;
    server.reply("/nonl", {{"0Last\t/last\th\t70"}});
    server.reply("/notabs", {{"No tabs here\r\n0Next\t/n\th\t70\r\n.\r\n"}});
    server.reply("/long",
                 {{"0" + std::string(10000, 'L') + "\t/l\th\t70\r\n0After\t/a\th\t70\r\n"}});
    server.reply("/high", {{"0Caf\xE9\t/caf\xE9\xFF\th\t70\r\n.\r\n"}});
    // The pieces split the name, the selector and even the CR LF pair, so an item must survive
    // being read in parts.
    server.reply("/pieces", {{"0Fir", "st\t/fi", "rst\th\t70\r", "\n.\r\n"}, 20});
    ASSERT_TRUE(server.start());
    // A path may appear twice, once per expectation; each row loads it again into a new record.
    struct {
        const char* path;
        std::string expected;
    } cases[] = {
        {"/1/nonl", ">Last</A>"},
        {"/1/notabs", "<LI>No tabs here"},
        {"/1/notabs", ">Next</A>"},
        {"/1/long", "<LI>0" + std::string(1022, 'L') + "<LI>"},
        {"/1/long", ">After</A>"},
        {"/1/high", "HREF=\"//h:70/0/caf%e9%ff\""},
        {"/1/pieces", "HREF=\"//h:70/0/first\" TITLE=\"First\">First</A>"},
    };
    for (const auto& c : cases) {
        Record r;
        EXPECT_EQ(HT_DOCUMENT_LOADED, toSink(server.url(c.path), &r)) << c.path;
        EXPECT_NE(std::string::npos, r.bytes.find(c.expected)) << c.path << ":\n" << r.bytes;
    }
}

TEST_F(Gopher, FailuresReturnANegativeStatusNotADocument) {
    ScriptedGopherServer server;
    // A good first line followed by a long run without a newline: there is something to show
    // before the reset, yet the load still has to fail.
    server.reply("/dropped", {{"0First\t/f\th\t70\r\n", std::string(100000, 'x')}, 0, true});
    server.reply("/text", {{std::string(200000, 't')}, 0, true});
    server.reply("/t", {{"text"}});
    ASSERT_TRUE(server.start());
    presentTypes();

    Record dropped;
    EXPECT_GT(0, toSink(server.url("/1/dropped"), &dropped)) << "a menu cut off by a reset";
    EXPECT_GT(0, shown(server.url("/0/text"))) << "a document cut off by a reset";
    EXPECT_EQ(-501, shown(server.url("/0/t"), "www/inline_img")) << "no conversion";

    // A menu or a search page as an inline image has no page: it fails
    // before anything is sent. The load without a conversion returns as soon
    // as it has sent its selector, so its line may reach the server's log a
    // little later.
    for (int i = 0; i < 200 && server.selectors().size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::size_t asked = server.selectors().size();
    EXPECT_EQ(3u, asked);
    EXPECT_EQ(HT_GOPHER_NO_PAGE, shown(server.url("/1/t"), "www/inline_img"));
    // Item type 7 decides here, not the .gif suffix: the address is a search page, so it has no
    // inline image.
    EXPECT_EQ(HT_GOPHER_NO_PAGE, shown("gopher://1.2.3.4/7x.gif", "www/inline_img"));
    EXPECT_EQ(asked, server.selectors().size());

    int closed = FreePort();
    EXPECT_GT(0, shown("gopher://127.0.0.1:" + std::to_string(closed) + "/0/x"))
        << "nobody listening";
    // A null address and an empty one have separate status codes, so callers can tell them apart.
    EXPECT_EQ(HT_GOPHER_NO_ADDRESS, HTLoadGopher(nullptr, anchorOf("gopher://h/"), F("www/present"),
                                                 nullptr, 0, nullptr));
    EXPECT_EQ(HT_GOPHER_EMPTY_ADDRESS,
              HTLoadGopher("", anchorOf("gopher://h/"), F("www/present"), nullptr, 0, nullptr));
}

TEST_F(Gopher, TheAccessManagerKnowsTheGopherScheme) {
    ScriptedGopherServer server;
    server.reply("/t", {{"hello"}});
    ASSERT_TRUE(server.start());
    // Set up before the load so that any dialog it raised would be noted here; the check at the
    // end expects none.
    AnsweredModals modals;
    Record r;
    // The stream is not freed here because the load takes it over. This entry point reports
    // success as 1.
    EXPECT_EQ(1, HTLoadToStream(server.url("/0/t").c_str(), 0, NewRecordingStream(&r)));
    EXPECT_EQ("hello", r.bytes);
    EXPECT_TRUE(modals.asked().empty());
}
