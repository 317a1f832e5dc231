/*
 * Checks how news addresses turn into NNTP commands and how the replies turn into pages. One group
 * of tests hands HTNewsReadFrom a ready-made byte string as the whole server side and compares the
 * recorded page events and the commands sent, with no socket involved. The News fixture goes
 * through HTLoadNews over real connections to scripted servers or a NewsServer, and checks status,
 * page bytes, message boxes and the order of commands. The host setting and the kept connection
 * outlive a single load, so the fixture drops them before and after a test, and a test that
 * changes host within its body drops them as well.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "library/htaccess.h"
#include "library/htanchor.h"
#include "library/htformat.h"
#include "library/htnews.h"
#include "library/htupcall.h"
#include "library/testing.h"
#include "platform/kernel/files.h"
#include "recorders.h"
#include "servers.h"

namespace {

HTFormat F(const char* name) {
    return HTAtom_for(name);
}

HTParentAnchor* anchorOf(const std::string& address) {
    return HTAnchor_parent(HTAnchor_findAddress(address.c_str()));
}

// The search resumes one character after the last match, so overlapping occurrences count too:
// "aaa" holds "aa" twice.
int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1))
        ++n;
    return n;
}

// The page events of one load over a fake connection, and what it sent.
struct Read {
    // `events` is the page as the structured recorder wrote it, with start tags in the form `<A
    // HREF=value>`; `sent` gathers the commands the reader issued while it consumed the canned
    // bytes.
    std::string events;
    std::string sent;
    int ended = 0;
    int freed = 0;
};

// The bytes must hold the replies in the order the reader will ask for them, since nothing here
// reacts to a command. Running out of bytes stands for a dropped connection, which is how the loss
// tests are made. The address decides whether the bytes are read as a list, a group index or an
// article.
Read readFrom(const std::string& address, const std::string& bytes) {
    Record record;
    Read r;
    HTNewsReadFrom(address.c_str(), bytes.data(), static_cast<int>(bytes.size()),
                   NewRecordingStructured(&record), &r.sent);
    // The results are copied out because the recording target writes into a Record that lives only
    // as long as this call.
    r.events = record.events;
    r.ended = record.ended;
    r.freed = record.freed;
    return r;
}

// A HEAD reply for article `n`.
std::string head(long long n) {
    // For n = 2 the subject is S2, the author Ann and the id 2@x, so a test can tell from the page
    // which reply made an item. The closing dot line is part of the reply; without it the next
    // reply would be read as more headers.
    std::string id = std::to_string(n);
    return "221 " + id + " <" + id + "@x> head\r\nSubject: S" + id +
           "\r\nFrom: a@x (Ann)\r\nMessage-ID: <" + id + "@x>\r\n.\r\n";
}

// A range with `to` below `from` gives an empty string, which the cases that expect no HEAD at all
// depend on.
std::string heads(long long from, long long to) {
    std::string s;
    for (long long n = from; n <= to; ++n)
        s += head(n);
    return s;
}

// Every element the page started is ended, innermost first.
bool balanced(const std::string& events) {
    // A stack of open elements: a start tag pushes its name, and an end tag must match the top.
    // LI, P, DT and DD are skipped because the page starts them without ending them.
    std::vector<std::string> open;
    for (std::size_t p = events.find('<'); p != std::string::npos; p = events.find('<', p + 1)) {
        std::size_t close = events.find('>', p);
        std::string tag = events.substr(p + 1, close - p - 1);
        // Attributes are cut off at the first space, so `<A HREF=news:comp.x>` is pushed as plain
        // "A" and matches a later "/A".
        tag = tag.substr(0, tag.find(' '));
        // Message ids such as <3@x> appear in the page text in angle brackets, and inside some
        // HREF values as well. The '@' test keeps them from being taken for elements.
        if (tag == "LI" || tag == "P" || tag == "DT" || tag == "DD" || tag.empty() ||
            tag.find('@') != std::string::npos)
            continue;
        if (tag[0] == '/') {
            // An end tag with nothing open, or one that closes an outer element first, fails at
            // once; this also guards back() against an empty stack.
            if (open.empty() || open.back() != tag.substr(1))
                return false;
            open.pop_back();
        } else if (tag == "A" || tag == "ADDRESS" || tag == "DLC" || tag == "H1" || tag == "PRE" ||
                   tag == "TITLE" || tag == "UL") {
            // Only the names listed here are tracked. Other bracketed text, such as <this> in an
            // article body, falls through and is ignored, so an element newly used by the page has
            // to be added to the list to be checked.
            open.push_back(tag);
        }
    }
    return open.empty();
}

} // namespace

TEST(NewsAddresses, EachKindBuildsItsCommandAndHostileOnesNone) {
    // An '@' makes the address an article, a '*' makes it the group list, and what is left names a
    // group. A range after the slash does not enter the GROUP command; it matters only once the
    // group's reply is read. For articles the angle brackets are added where the address lacks
    // them.
    struct Case {
        const char* address;
        char kind;
        const char* command;
    } cases[] = {
        {"news:*", 'l', "LIST \r\n"},
        {"news:comp.*", 'l', "LIST \r\n"},
        {"news:comp.x", 'g', "GROUP comp.x\r\n"},
        {"NEWS:comp.x", 'g', "GROUP comp.x\r\n"},
        {"news:comp.x/1000-1030", 'g', "GROUP comp.x\r\n"},
        {"news:abc@def", 'a', "ARTICLE <abc@def>\r\n"},
        {"news:<abc@def>", 'a', "ARTICLE <abc@def>\r\n"},
        {"news:<abc@def", 'a', "ARTICLE <abc@def>\r\n"},
        // A link could otherwise add a command of its own.
        {"news:comp.x\r\nQUIT", 0, ""},
        {"news:comp.x\nQUIT", 0, ""},
        {"news:a@b\r\nQUIT", 0, ""},
        {"news:a\x7f@b", 0, ""},
        {"news:comp x", 0, ""},
        {"news:a b@c", 0, ""},
        {"news:<a<b@c>", 0, ""},
        {"news:", 0, ""},
        {"news:comp:x", 0, ""},
        {"news:comp.\xe9", 0, ""},
    };
    for (const Case& c : cases) {
        // The starting value is neither a valid kind nor 0, so a refused address passes only if
        // the call really writes 0 to `kind`.
        char kind = 'x';
        EXPECT_EQ(c.command, HTNewsCommandFor(c.address, &kind)) << c.address;
        EXPECT_EQ(c.kind, kind) << c.address;
    }
    char kind = 0;
    EXPECT_EQ("", HTNewsCommandFor(("news:" + std::string(300, 'a') + "@b").c_str(), &kind))
        << "an id too long for the command is refused, not cut";
}

// The group reply "211 500 1000 1499 comp.x" and the blocks of the index.
TEST(NewsGroupIndex, BlocksOfAtMostFortyWithLinksBeforeAndAfter) {
    // Without a range the newest 20 articles are listed: 1480-1499 of 1000-1499. A range of up to
    // 40 is listed whole, so 1000-1039 stays as it is, while 1000-1040 has 41 and shrinks to its
    // last 20, 1021-1040, with the rest behind the earlier link. No earlier link appears at the
    // group's first article, and no later one at its last. After 1470-1479 the next block would be
    // the newest one, so that link is the plain group address.
    struct Case {
        const char* address;
        long long from, to;  // the articles listed
        const char* earlier; // "" for none
        const char* later;
        const char* lead;
    } cases[] = {
        {"news:comp.x", 1480, 1499, "comp.x/1460-1479", "", "\nArticles in "},
        {"news:comp.x/1000-1030", 1000, 1030, "", "news:comp.x/1031-1050", "\nArticles in "},
        {"news:comp.x/1470-1479", 1470, 1479, "comp.x/1450-1469", "news:comp.x", "\nArticles in "},
        {"news:comp.x/1200-1200", 1200, 1200, "comp.x/1180-1199", "news:comp.x/1201-1220",
         "\nArticles in "},
        {"news:comp.x/1000-1039", 1000, 1039, "", "news:comp.x/1040-1059", "\nArticles in "},
        {"news:comp.x/1000-1040", 1021, 1040, "comp.x/1000-1020", "news:comp.x/1041-1060",
         "\nArticles in "},
        // A range that does not scan asks for the newest block.
        {"news:comp.x/-1010", 1480, 1499, "comp.x/1460-1479", "", "\nArticles in "},
    };
    for (const Case& c : cases) {
        // The reply fields are count, first, last and name. The canned heads cover just the block
        // expected, so a reader that asked for more articles would run out of bytes and one that
        // asked for fewer would miss the HEAD count below.
        Read r = readFrom(c.address, "211 500 1000 1499 comp.x\r\n" + heads(c.from, c.to));
        std::string title = "<TITLE>Newsgroup comp.x,  Articles " + std::to_string(c.from) + "-" +
                            std::to_string(c.to) + "</TITLE>";
        EXPECT_NE(std::string::npos, r.events.find(title)) << c.address << "\n" << r.events;
        EXPECT_EQ(static_cast<int>(c.to - c.from + 1), count(r.sent, "HEAD ")) << c.address;
        EXPECT_NE(std::string::npos, r.sent.find("HEAD " + std::to_string(c.from) + "\r\n"));
        // Comparing the two conditions checks both directions: the link text must be there when an
        // address is expected and must be missing when the case holds "".
        EXPECT_EQ(*c.earlier != 0, r.events.find("Earlier articles") != std::string::npos);
        if (*c.earlier) {
            // Earlier links are written relative to the current address, without the "news:" that
            // the later links carry, so the two columns of the table are not in the same form.
            EXPECT_NE(std::string::npos, r.events.find(std::string("<A HREF=") + c.earlier + ">"))
                << c.address << "\n"
                << r.events;
        }
        EXPECT_EQ(*c.later != 0, r.events.find("Later articles") != std::string::npos);
        if (*c.later) {
            EXPECT_NE(std::string::npos, r.events.find(std::string("<A HREF=") + c.later + ">"))
                << c.address << "\n"
                << r.events;
        }
        // The wording before the group name depends on the block: it stays "Articles in" while
        // part of the group is left out, and becomes "All available articles in" when the block
        // covers the whole group, as with 1-3 further down.
        EXPECT_NE(std::string::npos, r.events.find(std::string(c.lead) + "comp.x<UL>"));
        EXPECT_EQ(static_cast<int>(c.to - c.from + 1), count(r.events, "<LI>"));
        EXPECT_TRUE(balanced(r.events)) << r.events;
        EXPECT_EQ(1, r.freed);
    }
    Read all = readFrom("news:comp.x", "211 3 1 3 comp.x\r\n" + heads(1, 3));
    EXPECT_NE(std::string::npos, all.events.find("\nAll available articles in comp.x<UL>"));
}

TEST(NewsGroupIndex, EmptyGroupsRangesAndHostileNumbers) {
    struct Case {
        const char* address;
        const char* reply;
        const char* shows;
        int heads;
        // Left at 0 together with `heads` at 0, this asks the helper for articles 0 to -1, which
        // is no reply at all; a reader that still sent a HEAD would be caught by the count.
        long long from = 0; // the first article asked for
    } cases[] = {
        {"news:comp.x", "211 0 0 0 comp.x\r\n", "\nNo articles in this group.\n", 0},
        {"news:comp.x/2000-2100", "211 500 1000 1499 comp.x\r\n", "\nNo articles in this range.\n",
         0},
        // first > last: an empty group, whatever the count says.
        {"news:comp.x", "211 5 900 10 comp.x\r\n", "\nNo articles in this group.\n", 0},
        // Fields that do not scan stay 0.
        {"news:comp.x", "211 x\r\n", "\nNo articles in this group.\n", 0},
        {"news:comp.x", "211\r\n", "\nNo articles in this group.\n", 0},
        // Numbers beyond 32 bits keep their value.
        {"news:comp.x", "211 5 4294967300 4294967304 comp.x\r\n", "Articles 4294967300-4294967304",
         5, 4294967300LL},
        {"news:comp.x", "211 9 1 99999999999999999999999 comp.x\r\n", "Articles", 20,
         999999999999999981LL},
        {"news:comp.x/1-99999999999", "211 500 1000 1499 comp.x\r\n", "Articles 1480-1499", 20,
         1480},
    };
    for (const Case& c : cases) {
        // The number 4294967300 is 4 above 2 to the 32nd, so a 32-bit value would show articles
        // 4-8 instead. For the range 1-99999999999 the block is first limited to the group's
        // 1000-1499, and those 500 articles then shrink to the newest 20, 1480-1499. For the last
        // number with 23 nines, the 20 canned replies end at 1000000000000000000.
        Read r = readFrom(c.address, c.reply + heads(c.from, c.from + c.heads - 1));
        EXPECT_NE(std::string::npos, r.events.find(c.shows)) << c.address << " " << c.reply << "\n"
                                                             << r.events;
        EXPECT_EQ(c.heads, count(r.sent, "HEAD ")) << c.reply;
        EXPECT_LE(count(r.sent, "HEAD "), 40);
        EXPECT_TRUE(balanced(r.events)) << r.events;
    }
    // A correct title alone would not show that large numbers survive further on, so this looks at
    // the last HEAD command and at the link made from its reply.
    Read big = readFrom("news:comp.x", "211 5 4294967300 4294967304 comp.x\r\n" +
                                           heads(4294967300LL, 4294967304LL));
    EXPECT_NE(std::string::npos, big.sent.find("HEAD 4294967304\r\n"));
    EXPECT_NE(std::string::npos, big.events.find("<A HREF=news:4294967304@x>"));
}

TEST(NewsGroupIndex, HeadRepliesBecomeItems) {
    // The author is the text in parentheses, or else the name before a bracketed address, or else
    // the bare address. The link needs a usable Message-ID header; without one the item text
    // stands directly before the list's end, with no A element around it.
    struct Case {
        const char* headers;
        const char* item;
    } cases[] = {
        {"From: ann@x (Ann Example)\r\nSubject: Hi\r\nMessage-ID: <1@x>\r\n",
         "<LI><A HREF=news:1@x>\"Hi\" - Ann Example</A>"},
        {"From: Ann Example <ann@x>\r\nSubject: Hi\r\nMessage-ID: <1@x>\r\n",
         "<LI><A HREF=news:1@x>\"Hi\" - Ann Example</A>"},
        {"from: ann@x\r\nsubject: low\r\nmessage-id: <1@x>\r\n",
         "<LI><A HREF=news:1@x>\"low\" - ann@x</A>"},
        // A bare Subject, an empty or one-character Message-ID: no read past
        // the line, no link.
        {"Subject:\r\nMessage-ID:\r\n", "<LI>\"\" - </UL>"},
        {"Subject: x\r\nMessage-ID: <\r\n", "<LI>\"x\" - </UL>"},
        {"Subject: x\r\nMessage-ID: <>\r\n", "<LI>\"x\" - </UL>"},
        // A folded Subject continues; a line beginning with a dot is no end.
        {"Subject: one\r\n\ttwo\r\n..dotted: x\r\nFrom: b@x\r\n", "<LI>\"one\ttwo\" - b@x</UL>"},
        // Bytes of 0x80 and up are data.
        {"Subject: Caf\xc3\xa9\r\nFrom: \xff\xfe\r\n", "<LI>\"Caf\xc3\xa9\" - \xff\xfe</UL>"},
    };
    for (const Case& c : cases) {
        // The status line names <5@x> as well, yet the cases without a usable Message-ID header
        // expect no link, so that id must not be used in its place.
        Read r = readFrom("news:comp.x",
                          std::string("211 1 5 5 comp.x\r\n221 5 <5@x>\r\n") + c.headers + ".\r\n");
        EXPECT_NE(std::string::npos, r.events.find(c.item)) << c.headers << "\n" << r.events;
    }
    Read longSubject =
        readFrom("news:comp.x",
                 "211 1 5 5 comp.x\r\n221 5\r\nSubject: " + std::string(2000, 's') + "\r\n.\r\n");
    std::size_t item = longSubject.events.find("<LI>\"");
    // The position is used in arithmetic below, so the test has to stop here if no item was found.
    ASSERT_NE(std::string::npos, item);
    // Subtracting 4 drops "<LI>", leaving the length from the opening quote up to the list's end,
    // including the quote and dash after the subject. The upper bound shows that 2000 characters
    // were cut; the lower one shows that the cut keeps a good part of them.
    std::size_t shown = longSubject.events.find("</UL>") - item - 4;
    EXPECT_LE(shown, 511u) << "the item text is cut";
    EXPECT_GT(shown, 400u);
}

TEST(NewsGroupIndex, RefusedHeadsAddNoItemAndALostConnectionClosesTheList) {
    // A reply other than 221 is taken as its status line alone, and the next HEAD follows at once.
    // The strings therefore have no dot line after 423, 430, 220 or 222; a reader that waited for
    // one would swallow the reply for article 2.
    const std::string replies[] = {
        "423 no such\r\n" + head(2) + "430 gone\r\n",
        // Only 221 answers HEAD: another reply of class 2 adds no item either.
        "220 1 <1@x> article\r\n" + head(2) + "222 3 <3@x> body\r\n",
    };
    for (const std::string& reply : replies) {
        Read r = readFrom("news:comp.x", "211 3 1 3 comp.x\r\n" + reply);
        EXPECT_EQ(1, count(r.events, "<LI>")) << reply << r.events;
        EXPECT_NE(std::string::npos, r.events.find("\"S2\" - Ann")) << reply;
        EXPECT_EQ(3, count(r.sent, "HEAD ")) << reply;
        EXPECT_EQ(std::string::npos, r.events.find("Network Error")) << reply;
    }

    // The bytes stop in the middle of the second reply. The error text has to land inside the
    // list, before its end tag, and the HEAD for article 3 must not be sent.
    Read lost = readFrom("news:comp.x", "211 3 1 3 comp.x\r\n" + head(1) + "221 2\r\nSubject: s");
    EXPECT_NE(std::string::npos, lost.events.find("Network Error: connection lost\n</UL>"))
        << lost.events;
    EXPECT_EQ(2, count(lost.sent, "HEAD ")) << "no command after the loss";
    EXPECT_TRUE(balanced(lost.events));
}

TEST(NewsArticle, HeadersLinksAndBody) {
    Read r = readFrom("news:<2@x>", "220 0 <2@x> article\r\n"
                                    "From: bob@x (Bob)\r\n"
                                    "subject: Re: Hi\r\n"
                                    "Date: today\r\n"
                                    "Newsgroups: a.b,c.d\r\n"
                                    "References: <1@x>\r\n"
                                    "\t<0@x>\r\n"
                                    "X-Other: y\r\n"
                                    "\r\n"
                                    "See <3@x> and <4@x>.\r\n"
                                    "Not <this> nor <5@x>\r\n"
                                    "..one dot\r\n"
                                    "..\r\n"
                                    "Stra\xc3\x9f\xff\r\n"
                                    ".\r\n"
                                    "after the end\r\n");
    EXPECT_EQ("ARTICLE <2@x>\r\n", r.sent);
    // The value is kept from right after the colon, which is why the title, the heading and the
    // address lines begin with a space. One Subject header fills both TITLE and H1.
    EXPECT_NE(std::string::npos, r.events.find("<TITLE> Re: Hi</TITLE><H1> Re: Hi</H1>"))
        << r.events;
    EXPECT_NE(std::string::npos, r.events.find(" bob@x (Bob)\n"));
    EXPECT_NE(std::string::npos, r.events.find(" today\n"));
    EXPECT_NE(
        std::string::npos,
        r.events.find("<DT>Newsgroups:<DD><A HREF=news:a.b>a.b,</A><A HREF=news:c.d>c.d</A>"));
    // The link value here is "news:<1@x", with the opening bracket and no closing one; the first
    // `>` in the expected text belongs to the recorded tag. HTNewsCommandFor accepts that form, as
    // its "news:<abc@def" case shows. The tab from the folded line stays in the text of the first
    // link.
    EXPECT_NE(std::string::npos, r.events.find("<DT>References:<DD><A HREF=news:<1@x><1@x>\t</A>"
                                               "<A HREF=news:<0@x><0@x></A></DLC>"))
        << "the folded line continues the header\n"
        << r.events;
    EXPECT_EQ(std::string::npos, r.events.find("X-Other"));
    // In the body the link value is the bare id, while the text keeps its brackets.
    EXPECT_NE(std::string::npos, r.events.find("\n\n\n<PRE>See <A HREF=3@x><3@x></A> and "
                                               "<A HREF=4@x><4@x></A>.\n"));
    // The line holds a valid id, but <this> comes first and is not one, so the whole line comes
    // out as plain text.
    EXPECT_NE(std::string::npos, r.events.find("Not <this> nor <5@x>\n")) << "nothing linked";
    // NNTP doubles a dot at the start of a line. One is removed again, so ".." shows as "." and
    // does not end the article; only a line of a single dot does. Bytes that are not valid UTF-8
    // pass through unchanged.
    EXPECT_NE(std::string::npos, r.events.find("\n.one dot\n.\nStra\xc3\x9f\xff\n</PRE>"));
    EXPECT_EQ(std::string::npos, r.events.find("after the end"));
    EXPECT_TRUE(balanced(r.events)) << r.events;
}

TEST(NewsArticle, EndsAndLossesLeaveTheElementsBalanced) {
    // The error text goes into whichever part is open when the bytes run out: ADDRESS if no header
    // has come yet, PRE once the body has begun. In either case the open elements still have to be
    // closed afterwards.
    struct Case {
        const char* bytes;
        const char* shows;
    } cases[] = {
        // Several Subject lines grow nothing.
        {"220 a\r\nSubject: a\r\nSubject: b\r\nSubject: c\r\n\r\nbody\r\n.\r\n", "body\n</PRE>"},
        // A line of one dot among the headers ends the article.
        {"220 a\r\nSubject: a\r\n.\r\n", "<PRE></PRE>"},
        // Only the empty line ends the headers: a header of 0x80 and up is one.
        {"220 a\r\n\xe9t\xe9: x\r\nFrom: f\r\n\r\nb\r\n.\r\n", " f\n"},
        {"220 a\r\nSubject: a\r\nFrom: f", "Network Error: connection lost\n"},
        {"220 a\r\nSubject: a\r\n\r\nbody\r\n", "body\nNetwork Error: connection lost\n</PRE>"},
        {"220 a\r\n", "<ADDRESS>Network Error: connection lost\n</ADDRESS>"},
    };
    for (const Case& c : cases) {
        Read r = readFrom("news:a@b", c.bytes);
        EXPECT_NE(std::string::npos, r.events.find(c.shows)) << c.bytes << "\n" << r.events;
        EXPECT_TRUE(balanced(r.events)) << r.events;
        // The page must be ended once and freed once on both the complete and the cut replies; a
        // second free from an error path would show here as 2.
        EXPECT_EQ(1, r.ended);
        EXPECT_EQ(1, r.freed);
    }
}

TEST(NewsList, LinesBecomeItemsLinkingTheirGroups) {
    Read r = readFrom("news:*", "215 list follows\r\n"
                                "comp.x 0000000010 0000000001 y\r\n"
                                "not a group line\r\n"
                                "..dotted\r\n"
                                "caf\xc3\xa9.x 2 1 y\r\n"
                                ".\r\n");
    EXPECT_EQ("LIST \r\n", r.sent);
    // The link address is the first word of the line, while its text is the whole line with the
    // counters. A line that does not have the form of a group entry still becomes an item, without
    // a link.
    EXPECT_NE(std::string::npos,
              r.events.find("<H1>Newsgroups</H1><UL><LI><A HREF=news:comp.x>comp.x 0000000010 "
                            "0000000001 y\n</A><LI>not a group line\n<LI>.dotted\n"))
        << r.events;
    EXPECT_NE(std::string::npos, r.events.find("<LI><A HREF=news:caf\xc3\xa9.x>"));
    // The closing dot line leaves one empty item behind, so the expected end of the list is
    // `<LI></UL>`.
    EXPECT_NE(std::string::npos, r.events.find("<LI></UL>")) << "the list ends after its item";
    EXPECT_TRUE(balanced(r.events));

    Read lost = readFrom("news:*", "215 list\r\ncomp.x 1 1 y\r\n");
    EXPECT_NE(std::string::npos, lost.events.find("Network Error: connection lost\n</UL>"));
    EXPECT_TRUE(balanced(lost.events));

    std::string longName(3000, 'g');
    Read bounded = readFrom("news:*", "215 list\r\n" + longName + " 1 1 y\r\n.\r\n");
    EXPECT_TRUE(balanced(bounded.events)) << "a long line is cut, not overrun";
}

namespace {

// Loads over real sockets, with the server named in a private settings file.
class News : public ::testing::Test {
  protected:
    void SetUp() override {
        // The remembered host and connection are not members of the fixture, so a leftover from an
        // earlier test would send this one to a server that is gone.
        HTNewsForget();
        // Value initialisation sets the remaining upcalls to null; showProgress gets an empty
        // function so that progress reports during a load have something to call.
        HTUpcalls u{};
        u.showProgress = [](const char*) {};
        HTSetUpcalls(u);
    }
    void TearDown() override { HTNewsForget(); }
    // Writing the file does not drop a connection that is already kept. A test that moves on from
    // a host it has connected to calls HTNewsForget first.
    void useServer(const std::string& server) {
        home.write("wveltra.ini", "[Services]\nNNTP_Server=" + server + "\n");
    }
    // A load written as HTML into a recording sink, as Load to Disk makes it.
    int toSink(const std::string& address, Record* into) {
        // The sink reports into `into`, which therefore has to outlive the load and can still be
        // read after the sink itself is gone.
        HTStream* sink = NewRecordingStream(into);
        int status =
            HTLoadNews(address.c_str(), anchorOf(address), F("www/present"), sink, 0, nullptr);
        // Some paths through the load may return without freeing the sink. Testing the record
        // first frees it in that case and avoids a second free in the other.
        if (!into->freed)
            sink->isa->free(sink);
        return status;
    }
    ScopedHome home;
    // Collects the message boxes with their text and caption, so a test can check the latest one
    // with asked().back(), after making sure the list is not empty.
    AnsweredModals modals;
};

// A session with a greeting and the given answers.
FtpSession newsSession(std::map<std::string, std::vector<FtpAnswer>> replies) {
    // The scripted FTP server serves for news too, as both protocols exchange command lines and
    // numbered replies. Answers are looked up by verb, so "HEAD" answers "HEAD 1"; an answer is a
    // series of steps, such as sending text and then closing.
    FtpSession s;
    s.greeting = {FtpSend("200 scripted news ready\r\n")};
    s.replies = std::move(replies);
    return s;
}

const char* kArticle = "220 0 <a@b>\r\nSubject: Hello\r\n\r\nThe body.\r\n.\r\n";

} // namespace

TEST_F(News, SetUpFromTheSettings) {
    CapturedOutput out;
    EXPECT_EQ(-1, HTLoadNews("news:*", anchorOf("news:*"), F("www/present"), nullptr, 0, nullptr))
        << "no NNTP_Server: no built-in server";
    useServer("no-such-host.invalid");
    EXPECT_EQ(-1, HTLoadNews("news:*", anchorOf("news:*"), F("www/present"), nullptr, 0, nullptr));
    EXPECT_NE(std::string::npos, out.all().find("HTNews: Can't find news host "
                                                "`no-such-host.invalid'.\r\nPlease see online "
                                                "documentation for instructions to set the news "
                                                "host.\r\n"));
    // These are three parts instead of four, a part above 255, a port of 0, one above 65535 and
    // one that is not a number. Each must fail the load with -1.
    for (const char* bad :
         {"1.2.3", "1.2.3.400", "127.0.0.1:0", "127.0.0.1:99999", "127.0.0.1:x"}) {
        HTNewsForget();
        useServer(bad);
        EXPECT_EQ(-1,
                  HTLoadNews("news:*", anchorOf("news:*"), F("www/present"), nullptr, 0, nullptr))
            << bad;
    }
    // The access manager shows its failure for a news address it cannot load.
    HTNewsForget();
    useServer("");
    HTOutputStream = nullptr;
    EXPECT_EQ(0, HTLoadAbsolute("news:comp.x", 0, nullptr));
    // Stops the test before back() is called on an empty list.
    ASSERT_FALSE(modals.asked().empty());
    EXPECT_EQ("HTAccess: Can't access `news:comp.x'\r\n", modals.asked().back().text);
}

TEST_F(News, TheKeptConnectionServesLoadsOfThreeKindsAndAnotherProtocolBetween) {
    ScriptedFtpServer server;
    server.session(newsSession({{"ARTICLE", {{FtpSend(kArticle)}}},
                                {"LIST", {{FtpSend("215 x\r\ncomp.x 1 1 y\r\n.\r\n")}}},
                                {"GROUP", {{FtpSend("211 1 1 1 comp.x\r\n")}}},
                                {"HEAD", {{FtpSend(head(1))}}}}));
    ASSERT_TRUE(server.start());
    useServer("127.0.0.1:" + std::to_string(server.port()));

    Record list;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink("news:*", &list));
    EXPECT_NE(std::string::npos, list.bytes.find("news:comp.x")) << list.bytes;
    EXPECT_TRUE(HTNewsConnected());

    // A load of another kind rebinds the shared input buffer meanwhile.
    TempDir dir;
    dir.write("other.txt", "other bytes");
    Record file;
    // The file is read to its end between two news loads, so news bytes still waiting in the
    // shared buffer, or a reader still pointing at it, would spoil either this result or the index
    // that follows.
    HFILE h = _lopen((dir.path() + "/other.txt").c_str(), OF_READ);
    HTParseSocket(F("application/binary"), F("www/present"), anchorOf("file:/x"), h,
                  NewRecordingStream(&file));
    _lclose(h);
    EXPECT_EQ("other bytes", file.bytes);

    Record index;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink("news:comp.x", &index));
    EXPECT_NE(std::string::npos, index.bytes.find("S1")) << index.bytes;
    Record article;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink("news:a@b", &article));
    EXPECT_NE(std::string::npos, article.bytes.find("The body.")) << article.bytes;
    // The leading number is the connection a command came in on. All of them carry 1, which shows
    // that no load opened a second connection; the blank after LIST is part of the command.
    EXPECT_EQ(
        (std::vector<std::string>{"1 LIST ", "1 GROUP comp.x", "1 HEAD 1", "1 ARTICLE <a@b>"}),
        server.commands());
}

TEST_F(News, AConnectionClosedBetweenLoadsIsMadeAgainOnce) {
    ScriptedFtpServer server;
    // The first connection serves one article and is closed by the server.
    server.session(newsSession({{"ARTICLE", {{FtpSend(kArticle), FtpClose()}}}}));
    server.session(newsSession({{"ARTICLE", {{FtpSend(kArticle)}}}}));
    ASSERT_TRUE(server.start());
    useServer("127.0.0.1:" + std::to_string(server.port()));
    Record first;
    Record second;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink("news:a@b", &first));
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink("news:a@b", &second));
    EXPECT_NE(std::string::npos, second.bytes.find("The body.")) << second.bytes;
    EXPECT_EQ(std::string::npos, second.bytes.find("Sorry"));
    // Only the last command is compared, so it does not matter whether the first connection also
    // received the repeated ARTICLE before its close was noticed. The 2 proves that the article
    // came over a new connection.
    std::vector<std::string> c = server.commands();
    ASSERT_FALSE(c.empty());
    EXPECT_EQ("2 ARTICLE <a@b>", c.back());
}

// A reply the server ends before its closing "." fails the load, so the
// failure box shows and the cut page is not kept.
TEST_F(News, RepliesCutShortBeforeTheirEndFailTheLoad) {
    struct Case {
        const char* address;
        const char* verb;
        const char* sent;
    } cases[] = {
        {"news:a@b", "ARTICLE", "220 0 <a@b>\r\nSubject: S\r\n\r\nthe body\r\n"},
        {"news:a@b", "ARTICLE", "220 0 <a@b>\r\nSubject: S\r\n"},
        {"news:*", "LIST", "215 list\r\ncomp.x 1 1 y\r\n"},
        {"news:comp.x", "HEAD", "221 1\r\nSubject: s\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.verb) + " " + c.sent);
        HTNewsForget();
        ScriptedFtpServer server;
        // GROUP is scripted in each session but is needed only by the HEAD case, where the index
        // asks for the group before its articles. The step that closes the connection comes right
        // after text that lacks its final dot line.
        server.session(newsSession({{"GROUP", {{FtpSend("211 1 1 1 comp.x\r\n")}}},
                                    {c.verb, {{FtpSend(c.sent), FtpClose()}}}}));
        ASSERT_TRUE(server.start());
        useServer("127.0.0.1:" + std::to_string(server.port()));
        Record page;
        // The status must be negative. A refusal by the server is different: it yields a page of
        // its own and counts as a loaded document.
        EXPECT_GT(0, toSink(c.address, &page));
        EXPECT_EQ(1, page.freed) << "the page stream is ended all the same";
        // A half-read reply leaves the connection at an unknown point, so it must not be kept for
        // the next load.
        EXPECT_FALSE(HTNewsConnected());
    }
}

TEST_F(News, RefusalsAndBadGreetings) {
    ScriptedFtpServer server;
    server.session(newsSession({{"GROUP", {{FtpSend("411 no such group\r\n")}}}}));
    ASSERT_TRUE(server.start());
    useServer("127.0.0.1:" + std::to_string(server.port()));
    Record refused;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink("news:no.group", &refused));
    // A refused command is tried once more on a new connection, and both attempts write the
    // server's answer into the page, hence two copies. The command list below shows the same two
    // attempts, numbered 1 and 2.
    EXPECT_EQ(2, count(refused.bytes, "411 no such group")) << refused.bytes;
    EXPECT_NE(std::string::npos, refused.bytes.find("Sorry, could not load requested news.\n"));
    EXPECT_EQ((std::vector<std::string>{"1 GROUP no.group", "2 GROUP no.group"}),
              server.commands());

    ScriptedFtpServer rude;
    FtpSession s;
    s.greeting = {FtpSend("502 go away\r\n")};
    rude.session(s);
    ASSERT_TRUE(rude.start());
    HTNewsForget();
    useServer("127.0.0.1:" + std::to_string(rude.port()));
    Record greeted;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink("news:*", &greeted));
    EXPECT_NE(std::string::npos, greeted.bytes.find("News host response"));
    EXPECT_NE(std::string::npos,
              greeted.bytes.find("Sorry, could not retrieve information: 502 go away"));
    ASSERT_FALSE(modals.asked().empty());
    // The server's line keeps its newline when it is put into the message, so the final full stop
    // stands on a line of its own.
    EXPECT_EQ("Could not retrieve information: 502 go away\n.", modals.asked().back().text);
    EXPECT_EQ("WWW", modals.asked().back().caption);
    EXPECT_FALSE(HTNewsConnected());
}

TEST_F(News, HostileAddressesAndInlineImagesSendNothing) {
    ScriptedFtpServer server;
    server.session(newsSession({}));
    ASSERT_TRUE(server.start());
    useServer("127.0.0.1:" + std::to_string(server.port()));
    for (const char* bad : {"news:comp.x\r\nQUIT", "news:a@b\nQUIT", "news:a b"}) {
        EXPECT_EQ(-1, HTLoadNews(bad, anchorOf("news:x"), F("www/present"), nullptr, 0, nullptr))
            << bad;
    }
    EXPECT_EQ(
        -1, HTLoadNews("news:a@b", anchorOf("news:a@b"), F("www/inline_img"), nullptr, 0, nullptr))
        << "an inline image fails cleanly";
    // Checked after all the refused loads together: none of them may have let a command reach the
    // server, not even the part before the line break.
    EXPECT_TRUE(server.commands().empty());
    // An empty address gives 0 and not the -1 of a refused one, so callers can tell the two apart.
    EXPECT_EQ(0, HTLoadNews("", anchorOf("news:x"), F("www/present"), nullptr, 0, nullptr));
}

TEST_F(News, NoServerListening) {
    int port = FreePort();
    useServer("127.0.0.1:" + std::to_string(port));
    Record page;
    // Failing to connect still counts as a loaded document, because the apology itself is the
    // page; HTNewsConnected is what tells the difference.
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink("news:*", &page));
    EXPECT_NE(std::string::npos, page.bytes.find("Sorry, could not load requested news.\n"));
    EXPECT_FALSE(HTNewsConnected());
}

// The system's news server: the group list, an index and the articles it
// links, as Load to Disk writes them.
TEST_F(News, TheRealServerListsIndexesAndServesArticles) {
    NewsServer server;
    ASSERT_TRUE(server.start());
    useServer(server.server());

    Record list;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink("news:*", &list));
    EXPECT_NE(std::string::npos, list.bytes.find("Newsgroups")) << list.bytes;
    EXPECT_NE(std::string::npos, list.bytes.find("news:veltra.test")) << list.bytes;

    Record index;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink("news:veltra.test", &index));
    EXPECT_NE(std::string::npos, index.bytes.find("Newsgroup veltra.test,  Articles 1-4"))
        << index.bytes;
    EXPECT_NE(std::string::npos, index.bytes.find("news:first@veltra.test"));
    EXPECT_NE(std::string::npos, index.bytes.find("Ann Example"));
    EXPECT_NE(std::string::npos, index.bytes.find("Bob Example"));
    EXPECT_NE(std::string::npos, index.bytes.find("Caf\xc3\xa9 au lait")) << index.bytes;
    EXPECT_EQ(std::string::npos, index.bytes.find('\r')) << "no line's CR reaches the page";

    Record reply;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink("news:second@veltra.test", &reply));
    // The sink holds HTML, where the bracket may be written as `&lt;` or stand as it is. The
    // expression yields npos, and so fails, only if neither form is found.
    EXPECT_NE(std::string::npos, reply.bytes.find("news:&lt;first@veltra.test") == std::string::npos
                                     ? reply.bytes.find("news:<first@veltra.test")
                                     : reply.bytes.find("news:&lt;first@veltra.test"))
        << reply.bytes;
    EXPECT_NE(std::string::npos, reply.bytes.find("other@veltra.test")) << "folded References";
    EXPECT_NE(std::string::npos, reply.bytes.find("\n.a line that begins with a dot\n.\nlast line"))
        << reply.bytes;

    Record third;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink("news:<third@veltra.test>", &third));
    // The literal is split after \x9f because the next letter, e, is a hex digit and would
    // otherwise be read as part of the escape.
    EXPECT_NE(std::string::npos, third.bytes.find("Stra\xc3\x9f"
                                                  "e \xe2\x82\xac and \xff\xfe"))
        << third.bytes;

    // The folded References header fills its line with whole ids only.
    Record thread;
    EXPECT_EQ(HT_DOCUMENT_LOADED, toSink("news:fourth@veltra.test", &thread));
    EXPECT_NE(std::string::npos, thread.bytes.find("ref-23@veltra.test")) << thread.bytes;
    // The search leaves out the "@", so an id cut off in the middle would be found as well as a
    // whole one.
    EXPECT_EQ(std::string::npos, thread.bytes.find("ref-24")) << thread.bytes;
    EXPECT_NE(std::string::npos, thread.bytes.find("Deep in a thread.")) << thread.bytes;
}
