/*
 * Checks how addresses are split, resolved against a related address, tidied, cleared of passwords
 * and rewritten by rules. Most tests are tables of inputs and expected text, run through small
 * helpers that copy a zero-terminated result into a std::string and give heap blocks back with
 * WinFree. The rule list, the memory total and the trace switch are shared by the whole process,
 * so a test that changes one of them puts it back before it ends; otherwise later tests would see
 * its rules, its lack of memory or its tracing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures.h"
#include "library/htparse.h"
#include "library/htrules.h"
#include "library/winutils.h"
#include "platform/kernel/memory.h"

namespace {

// HTParse as a string; "(null)" for a null result.
std::string parse(const char* name, const char* related, int wanted) {
    // The caller owns the block HTParse returns. It is copied before it is freed, so a test can
    // compare the text at leisure and the count of held bytes comes back to where it was.
    char* result = HTParse(name, related, wanted);
    std::string text = result ? result : "(null)";
    WinFree(result);
    return text;
}

// HTSimplify rewrites its argument in place, so it is given a private copy; the literals in the
// tables may not be written to.
std::string simplified(const char* path) {
    std::string text = path;
    HTSimplify(text.data());
    // The string's own size does not change when HTSimplify writes an earlier terminator. Going
    // through c_str() builds a new string that ends at that terminator: "/a/./././b" becomes
    // "/a/b" without the leftover bytes behind it.
    return text.c_str();
}

// A null result is how HTTranslate reports a refused address, and the rule tables expect it as
// "(null)".
std::string translated(const char* address) {
    char* result = HTTranslate(address);
    std::string text = result ? result : "(null)";
    WinFree(result);
    return text;
}

// One call of HTParse and its result. Both name and related may be null, which is tested as a case
// of its own; expected must be real text because it is compared with a std::string.
struct ParseCase {
    const char* name;
    const char* related;
    int wanted;
    const char* expected;
};

} // namespace

// The examples of reference resolution of the standard for addresses
// (RFC 3986, 5.4), normal and abnormal, against its base address.
TEST(Parse, ResolvesTheStandardsExamples) {
    // The base has a parameter and a query so that the table can tell them apart: "?y" keeps "d;p"
    // and replaces only "?q", while "g" replaces everything after the last slash of the path.
    const char* base = "http://a/b/c/d;p?q";
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g/"}, // "/" for an empty path
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal.
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http://a/b/c/g"}, // the same scheme counts as none, as of old
    };
    // The mask 31 asks for all parts with their punctuation, so each result is a whole address.
    for (const auto& [reference, expected] : cases)
        EXPECT_EQ(expected, parse(reference, base, 31)) << reference;
}

// The third column is a bit mask. As the rows show, 16 picks the scheme, 8 the host and 4 the
// path; 1 adds the punctuation between parts, which is why 5 gives "/p" and WANT_PATH alone gives
// "p". Taking 2 from 31 leaves 29, the address without its fragment.
TEST(Parse, ResolvesAndPicksParts) {
    const ParseCase cases[] = {
        {"x.html", "http://h/a/b.html", 31, "http://h/a/x.html"},
        {"/y", "http://h/a/b.html", 31, "http://h/y"},
        {"//k/z", "http://h/a/b.html", 31, "http://k/z"},
        {"ftp://f/g", "http://h/a/b.html", 31, "ftp://f/g"},
        {"x.html?q/r", "http://h/a/b.html", 31, "http://h/a/x.html?q/r"},
        {"../c.html", "http://h/a/b/d.html", 31, "http://h/a/c.html"},
        {"y", "http://h/a/b.html?x/y", 31, "http://h/a/y"},
        {"?page=2", "http://h/d/p.html", 31, "http://h/d/p.html?page=2"},
        {"?a:b", "http://h/d/p.html", 31, "http://h/d/p.html?a:b"}, // no scheme in a query
        {"http://h/p#s", "", WANT_ANCHOR, "s"},
        {"http://h/p#s", "", 29, "http://h/p"},
        {"http://h/p#a#b", "", 31, "http://h/p#a"}, // the text after a second "#" goes
        {"x", "http://h/a#f", 31, "http://h/x"},    // the base's fragment is not inherited
        {"http://h", "", WANT_PATH, "/"},
        {"http://h/p", "", 16, "http"},
        {"http://h/p", "", 8, "h"},
        {"http://h/p", "", 5, "/p"},
        {"http://h/p", "", WANT_PATH, "p"},
        {"http://h/a/b?x=1#f", "", WANT_PATH | WANT_PUNCTUATION, "/a/b?x=1"},
        {"http://h?x=1", "", 8, "h"},
        {"http://h?x=1", "", 31, "http://h/?x=1"},
        {"ftp://joe:pw@h:2121/a", "", 8, "joe:pw@h:2121"},
        {"file:///c|/x", "", 31, "file:///c|/x"},
        // An absolute path loses its dot segments; a query never does.
        {"http://h/a/./b/../c", "", 31, "http://h/a/c"},
        {"/a/../b", "", 31, "/b"},
        {"/a/b/..?x/../y", "http://h/", 31, "http://h/a/?x/../y"},
        // Without a host a "#" belongs to the path.
        {"file:/c|/doc.html#sec", "", WANT_ANCHOR, ""},
        {"file:/c|/doc.html#sec", "", 29, "file:/c|/doc.html#sec"},
        {"news:a#b", "", 31, "news:a#b"},
        // A path without a root slash is opaque: kept, never merged into.
        {"news:x/../y", "", 31, "news:x/../y"},
        {"news:c.d", "news:a/b@c", 31, "news:c.d"},
        {"x", "", 31, "x"},
        // The text between two colons is dropped.
        {"a:b:c", "", 31, "a:c"},
        // A different scheme forgets the related host and path.
        {"ftp:x", "http://h/a/b.html", 31, "ftp:x"},
        // Below a host without a path.
        {"x.html", "http://h", 31, "http://h/x.html"},
        {"x.html", "http://h", WANT_PATH | WANT_PUNCTUATION, "/x.html"},
        {"../x", "http://h", 31, "http://h/x"},
        // ".." never climbs past the host or the root.
        {"../../x", "http://h/a.html", 31, "http://h/x"},
        {"../../../x", "http://h/a/b.html", 31, "http://h/x"},
        {"../../x", "http://h/a.html", WANT_PATH | WANT_PUNCTUATION, "/x"},
        // Missing names count as empty.
        {nullptr, "http://h/a", 31, "http://h/a"},
        {"x", nullptr, 31, "x"},
        {nullptr, nullptr, 31, "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, parse(c.name, c.related, c.wanted))
            << (c.name ? c.name : "(null)") << " against " << (c.related ? c.related : "(null)")
            << " with " << c.wanted;
}

// HTParseParts has to agree with HTParse for the same address, an empty related name and the same
// mask, but returns a string, so its callers have nothing to free.
TEST(Parse, PartsAsAStringGiveWhatHTParseGivesAndHoldNothing) {
    const struct {
        const char* address;
        int wanted;
        const char* expected;
    } cases[] = {
        {"ftp://joe:pw@h:2121/a/b%20c", WANT_HOST, "joe:pw@h:2121"},
        {"ftp://joe:pw@h:2121/a/b%20c", WANT_PATH | WANT_PUNCTUATION, "/a/b%20c"},
        {"ftp://joe:pw@h:2121/a/b%20c", WANT_ACCESS, "ftp"},
        {"http://h/docs/x.html#s", WANT_PATH | WANT_PUNCTUATION, "/docs/x.html"},
        {"news:*", WANT_HOST, ""},
        {"", WANT_ACCESS, ""},
        {nullptr, WANT_PATH, "/"},
    };
    // Taken before the first call, so the comparison after the loop covers every block made by
    // both functions over all the rows, including the null address.
    DWORD before = platform::HeldBytes();
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, HTParseParts(c.address, c.wanted))
            << (c.address ? c.address : "(null)") << " with " << c.wanted;
        EXPECT_EQ(parse(c.address, "", c.wanted), HTParseParts(c.address, c.wanted));
    }
    EXPECT_EQ(before, platform::HeldBytes()) << "the parsed copy is freed";

    // Output is captured from here on because the failed allocation below writes a message that
    // the last check reads.
    CapturedOutput out;
    // With the total set to what is already held, no further byte can be allocated, and HTParse
    // fails inside HTParseParts.
    platform::SetMemoryTotal(platform::HeldBytes());
    EXPECT_EQ("", HTParseParts("http://h/p", WANT_HOST)) << "no room: nothing";
    // The limit holds for the whole process, so it is lifted straight after the one call that
    // needs it; left in place, it would make allocations in later tests fail too.
    platform::SetMemoryTotal(platform::kDefaultMemoryTotal);
    EXPECT_EQ("htparse HTParse: out of memory.\r\n", out.all());
}

TEST(Parse, TheHostFollowsTheLastAtAndShownAddressesHoldNoSecret) {
    // The user part runs up to the last "@" before the first "/", "?" or "#". What is shown of it
    // ends at its first colon: "a:b@c:pw" leaves "a", and "a@b:pw" leaves "a@b". A user part
    // without a colon may itself be a token, so it is dropped whole. Without "//" there is no
    // host, and news:a:b@c stays as it is.
    const struct {
        const char* address;
        const char* host;  // HTParseHost
        const char* shown; // HTWithoutPassword
    } cases[] = {
        {"http://alice:pw@h:8080/p", "h:8080", "http://alice@h:8080/p"},
        {"http://token@h/p", "h", "http://h/p"},
        {"http://127.0.0.1:1@other/", "other", "http://127.0.0.1@other/"},
        {"http://a@b:pw@h/", "h", "http://a@b@h/"},
        {"http://a:b@c:pw@h/", "h", "http://a@h/"},
        {"ftp://joe:@h/", "h", "ftp://joe@h/"},
        {"http://t@h?q=x@y", "h", "http://h?q=x@y"},
        {"http://t@h#f@g", "h", "http://h#f@g"},
        {"//t@h/p", "h", "//h/p"},
        {"http://h/a:b@c", "h", "http://h/a:b@c"},
        {"http://h/?u=http://a:pw@b/", "h", "http://h/?u=http://a:pw@b/"},
        {"news:a:b@c", "", "news:a:b@c"},
        {"http://@h/", "h", "http://h/"},
        {"http:///p", "", "http:///p"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.host, HTParseHost(c.address)) << c.address;
        EXPECT_EQ(c.shown, HTWithoutPassword(c.address)) << c.address;
    }
    EXPECT_EQ("", HTWithoutPassword(nullptr));
    // Each control byte becomes four visible characters, a carriage return for instance \x0D, so
    // an address cannot break a trace line or send a terminal sequence. The byte 0xE9 is above the
    // control range and passes unchanged.
    EXPECT_EQ("http://t@h/a\\x0D\\x0A\\x1B[1m\\x7F\xe9",
              HTTraceAddress("http://t:pw@h/a\r\n\x1b[1m\x7f\xe9"))
        << "the password goes, controls are escaped, other bytes stay";
}

TEST(Parse, Simplify) {
    // A ".." removes one segment even if that segment is empty, so "/a//../b" gives "/a/b". Behind
    // a host or a leading slash a surplus ".." vanishes; in a relative path it is kept, as the
    // directory it refers to is unknown: in "ab/../../x" the first ".." cancels "ab" and the
    // second remains.
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/a/b/../c/./d", "http://h/a/c/d"},
        {"/a/./././b", "/a/b"},
        {"/a/b/..", "/a/"}, // a last "." or ".." keeps its "/"
        {"http://h/a/b/.", "http://h/a/b/"},
        {"/a/..", "/"},
        {"http://h/../b", "http://h/b"},
        {"http://h/a/..", "http://h/"},
        {"http://h/..", "http://h/"},
        {"http://h/../../b", "http://h/b"},
        {"/a/b/../../../c", "/c"},
        {"/a//../b", "/a/b"},
        {"/a/b?x/../y#z/./w", "/a/b?x/../y#z/./w"}, // query and fragment stay
        {"http://h/a/./b?../c", "http://h/a/b?../c"},
        {"ab/../x", "x"},
        {"ab/..", ""},
        {"ab/../../x", "../x"}, // a relative path keeps a ".." it cannot climb
        {"..", ".."},
        {"../..", "../.."},
        {"a/../..", ".."},
        {"./.", ""},
        {"a/b/../c", "a/c"},
        {"http://h", "http://h"},
        {"", ""},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(expected, simplified(path)) << path;
}

TEST(Parse, StripCutsInPlace) {
    // An array rather than a pointer to a literal, because HTStrip writes terminators into the
    // text it is given.
    char text[] = "  a b \n";
    char* start = HTStrip(text);
    // The result points into the argument, past the two leading blanks. It is not a block of its
    // own and must not be freed.
    EXPECT_EQ(text + 2, start);
    EXPECT_STREQ("a b", start);
    // Both trailing characters, the blank at 5 and the line feed at 6, are overwritten with zero,
    // not only the first of them.
    EXPECT_EQ(0, text[5]);
    EXPECT_EQ(0, text[6]);

    char carriage[] = "\ta\r";
    EXPECT_STREQ("a\r", HTStrip(carriage)) << "carriage returns stay";
    char blanks[] = " \t\n ";
    EXPECT_STREQ("", HTStrip(blanks));
}

TEST(Rules, EmptyListGivesAFreshCopy) {
    HTClearRules();
    const char* address = "http://h/p";
    char* result = HTTranslate(address);
    ASSERT_NE(nullptr, result);
    // The copy matters to callers: they free the result in every case, so handing back the
    // argument itself would make them free memory they do not own, here a literal.
    EXPECT_NE(address, result);
    EXPECT_STREQ(address, result);
    WinFree(result);
}

TEST(Rules, MatchMapPassAndFail) {
    ASSERT_EQ(1, HTAddRule(HT_Map, "http://old/*", "http://new/*"));
    ASSERT_EQ(1, HTAddRule(HT_Fail, "http://new/secret*", nullptr));
    ASSERT_EQ(1, HTAddRule(HT_Pass, "http://new/*.txt", nullptr));
    ASSERT_EQ(1, HTAddRule(HT_Pass, "http://new/*", "file:/mirror/*"));
    ASSERT_EQ(1, HTAddRule(HT_Map, "ftp://x", "ftp://y"));
    // The fixed text around the star is four characters long, so "aba" with three is too short to
    // match, and "abba" matches with nothing for the star.
    ASSERT_EQ(1, HTAddRule(HT_Fail, "ab*ba", nullptr));
    ASSERT_EQ(1, HTAddRule(HT_Invalid, "bad:*", nullptr));

    const std::pair<const char*, const char*> cases[] = {
        {"http://old/a.txt", "http://new/a.txt"}, // mapped, then passed as it stands
        {"http://old/secret/x", "(null)"},        // mapped, then refused
        {"http://new/b.html", "file:/mirror/b.html"},
        {"ftp://x", "ftp://y"},
        {"ftp://x/", "ftp://x/"},
        {"aba", "aba"}, // prefix and suffix may not overlap
        {"abba", "(null)"},
        {"bad:1", "(null)"},
        {"gopher://z", "gopher://z"},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(expected, translated(address)) << address;

    {
        // The three addresses take different ways out: passed unchanged after a mapping, refused
        // after a mapping, and passed with a replacement. Each way writes its own wording.
        CapturedOutput out;
        WWW_TraceFlag = 1;
        translated("http://old/a.txt");
        translated("http://old/secret/x");
        translated("http://new/b.html");
        WWW_TraceFlag = 0;
        std::string all = out.all();
        EXPECT_NE(std::string::npos,
                  all.find("For `http://old/a.txt' using `http://new/a.txt'\r\n"));
        EXPECT_NE(std::string::npos, all.find("HTRule: Pass `http://new/a.txt'\r\n"));
        EXPECT_NE(std::string::npos, all.find("HTRule: *** FAIL `http://new/secret/x'\r\n"));
        EXPECT_NE(std::string::npos, all.find("HTRule: ...and pass `file:/mirror/b.html'\r\n"));
    }

    // Clearing also shows that the rules are really gone: the address refused above now comes back
    // unchanged.
    HTClearRules();
    EXPECT_EQ("http://old/secret/x", translated("http://old/secret/x"));
}
