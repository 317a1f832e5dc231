// The group annotation client, which the browser never calls: its requests
// with every field escaped, its server a setting without a built-in host, and
// its exchange with a scripted server that sends good and bad replies.
#include <gtest/gtest.h>

#include <string>

#include "app/grpan.h"
#include "app/grpanww.h"
#include "fixtures.h"
#include "servers.h"

namespace {

// A well-formed reply starts with the marker line. The title holds an entity, so the parser must
// decode it to "T & U", and of the two address lines the first gives the author. The pre element
// is left open, so the text runs to the end of the reply.
const std::string kReply = std::string(kGroupAnnotationMarker) +
                           "\n<title>T &amp; U</title>\n<h1>T</h1>\n<address>Ann</address>\n"
                           "<address>D</address>\n______\n<pre>\nthe text";

} // namespace

TEST(GroupAnnotations, RequestsEscapeEveryField) {
    EXPECT_EQ("ANN_GET /url=\"http://x/a\";=", GroupGetRequest("h:1", "http://x/a"));
    // A quote and a backslash gain a backslash, while blank, CR, LF and percent become %20, %0D,
    // %0A and %25.
    EXPECT_EQ("a\\\"b\\\\c%20d%0D%0Ae%25", EscapeGroupField("a\"b\\c d\r\ne%"));
    // The user field holds a line break followed by a second command, which must stay inside the
    // one request line.
    std::string set =
        GroupSetRequest("h:1", "http://x/\"", "say \"hi\"", "me\r\nANN_GET", "Sat Jun  5", 4);
    EXPECT_EQ("ANN_SET /url=\"http://x/\\\"\";title=\"say%20\\\"hi\\\"\";user=\"me%0D%0AANN_GET\";"
              "date=Sat%20Jun%20%205;length=4;=",
              set);
    // The first 8 characters are "ANN_SET " with its own blank; after them a raw blank or line end
    // would break the request apart.
    EXPECT_EQ(std::string::npos, set.substr(8).find_first_of("\r\n "));
}

TEST(GroupAnnotations, TheServerIsASettingWithNoBuiltInHost) {
    ScopedHome home;
    home.write("wveltra.ini", "");
    EXPECT_EQ("", GroupAnnotationServer());
    // A leftover value shows that a failed fetch empties the string rather than leaving it alone.
    std::string reply = "old";
    EXPECT_EQ(0, ve_fetch_grpan_links("http://x/", reply));
    EXPECT_EQ("", reply);
}

TEST(GroupAnnotations, RepliesOfAScriptedServerGoodAndBad) {
    ScriptedServer server;
    server.reply("/url=\"http://x/good\";=", {{kReply}});
    server.reply("/url=\"http://x/nomarker\";=", {{"<title>T</title>\n"}});
    server.reply("/url=\"http://x/cut\";=", {{std::string(kGroupAnnotationMarker) + "\n<ti"}});
    // One byte over the bound is enough to turn the whole reply down.
    server.reply("/url=\"http://x/huge\";=", {{std::string(kMaxGroupReply + 1, 'x')}});
    ASSERT_TRUE(server.start());
    ScopedHome home;
    // The server must be running first, because its port goes into the settings.
    home.write("wveltra.ini", "[Annotations]\nGroup Annotation Server=127.0.0.1:" +
                                  std::to_string(server.port()) + "\n");

    std::string reply;
    ASSERT_EQ(1, ve_fetch_grpan_links("http://x/good", reply));
    EXPECT_EQ(kReply, reply);
    GroupPieces p;
    ASSERT_TRUE(ve_grok_grpan_pieces(reply, "grpan://h/7-42.html", p));
    EXPECT_EQ("T & U", p.title);
    EXPECT_EQ("Ann", p.author);
    EXPECT_EQ("the text", p.text);
    EXPECT_EQ(42, p.id);
    // The id is the number between the dash and ".html". No dash, no digits or another ending
    // gives 0, yet the parse still succeeds. Since p still holds 42 from before, the 0 also shows
    // that the id is reset.
    for (const char* address : {"grpan://h/42.html", "grpan://h/7-.html", "grpan://h/7-9.htm"}) {
        ASSERT_TRUE(ve_grok_grpan_pieces(reply, address, p));
        EXPECT_EQ(0, p.id) << address;
    }

    // The fetch reports 1 for a reply without a marker; it is the parse that turns it down.
    ASSERT_EQ(1, ve_fetch_grpan_links("http://x/nomarker", reply));
    EXPECT_FALSE(ve_grok_grpan_pieces(reply, "grpan://h/1-2.html", p));
    ASSERT_EQ(1, ve_fetch_grpan_links("http://x/cut", reply));
    EXPECT_FALSE(ve_grok_grpan_pieces(reply, "grpan://h/1-2.html", p));
    EXPECT_EQ(0, ve_fetch_grpan_links("http://x/huge", reply)) << "a reply past the bound";
    EXPECT_EQ("", reply);

    ASSERT_EQ(1, ve_new_grpan("http://x/good", "T", "me", "body", reply));
    std::vector<std::string> lines = server.requestLines();
    // Four fetches and one set make five requests, in the order they were made.
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("ANN_GET /url=\"http://x/good\";=", lines[0]);
    // The date varies from run to run, so the line is checked before and after it; length=4 counts
    // "body".
    EXPECT_EQ(0u, lines[4].find("ANN_SET /url=\"http://x/good\";title=\"T\";user=\"me\";date="));
    EXPECT_NE(std::string::npos, lines[4].find(";length=4;="));
}

TEST(GroupAnnotations, AServerThatIsNotThereGivesNoReply) {
    ScopedHome home;
    home.write("wveltra.ini", "[Annotations]\nGroup Annotation Server=127.0.0.1:" +
                                  std::to_string(FreePort()) + "\n");
    std::string reply;
    EXPECT_EQ(0, ve_fetch_grpan_links("http://x/", reply));
}
