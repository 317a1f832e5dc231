// The personal annotation store on a temporary annotation directory: the log
// and annotation files byte for byte, set-up from what the directory holds,
// the read-back of hostile addresses and files, and the links at the end of
// an HTML page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/pan.h"
#include "app/panformat.h"
#include "app/testing.h"
#include "browser.h"
#include "document/winvedoc.h"
#include "fixtures.h"
#include "platform/testing/clock.h"

namespace {

// The text form of the instant the Store fixture sets on the clock, 1993-06-05 09:03:07. The day
// is padded with a blank to two columns, so "Jun  5" needs both blanks for the byte comparisons to
// hold.
constexpr const char* kDate = "Sat Jun  5 09:03:07 1993";

// Builds the expected log: two heading lines, then one line for each address, each line closed by
// a newline. A log of n addresses therefore holds n + 2 newlines.
std::string logOf(const std::vector<std::string>& lines) {
    std::string out = std::string(kPanLogMarker) + "\nPersonal\n";
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

// Does no escaping of its own, so a caller passes title, author and text as they should stand in
// the file. The title appears twice, and nothing is added after the text, not even a newline.
std::string annotationFile(const std::string& title, const std::string& author,
                           const std::string& text, const std::string& date = kDate) {
    return "<vosk-annotation-format-1>\n<title>" + title + "</title>\n<h1>" + title +
           "</h1>\n<address>" + author + "</address>\n<address>" + date + "</address>\n" +
           std::string(38, '_') + "\n<pre>\n" + text;
}

// A settings folder whose annotation directory is "annotate" inside it; the
// store starts empty and the clock stands at kDate.
class Store : public ::testing::Test {
  protected:
    // The settings must name the directory before the store is first used, because it takes its
    // place from them. The store's state outlives a single fixture, so it is reset here as well as
    // in the destructor.
    Store() {
        home.write("wveltra.ini", "[Annotations]\nDirectory=" + dir() + "\n");
        std::filesystem::create_directory(dir());
        PanResetForTests();
        platform::SetClock(1993, 6, 5, 9, 3, 7);
    }
    // This body runs before the member "home" is destroyed, so the store is emptied and the clock
    // released while the settings folder still exists.
    ~Store() override {
        PanResetForTests();
        platform::ClearClock();
    }
    std::string dir() const { return home.path("annotate"); }
    std::string file(const std::string& name) const { return home.read("annotate/" + name); }
    void put(const std::string& name, const std::string& text) const {
        home.write("annotate/" + name, text);
    }
    bool exists(const std::string& name) const {
        return std::filesystem::exists(dir() + "/" + name);
    }
    // Returns what ve_new_pan returns: 1 when the annotation was stored, 0 when it was refused.
    // The defaults serve tests that care only about the address or the id.
    int add(const char* url, const char* title = "T", const char* author = "A",
            const char* text = "text") {
        return ve_new_pan(url, title, author, text);
    }

    ScopedHome home;
};

} // namespace

TEST_F(Store, TheFirstAnnotationGetsId1AndTheLogAndFileReadByteForByte) {
    ASSERT_EQ(1, add("http://a/", "Title", "Me", "line one\nline two"));
    // Adding writes the annotation file at once, but the log reaches the disk only through this
    // call.
    ASSERT_EQ(1, ve_write_pan_list());
    EXPECT_EQ(logOf({"http://a/ 1"}), file("LOG"));
    EXPECT_EQ(annotationFile("Title", "Me", "line one\nline two"), file("PAN-1.htm"));
    EXPECT_FALSE(exists("LOG.new")) << "the new log was renamed over the old one";
}

TEST_F(Store, IdsGrowAcrossAddressesAndTheLogListsEachAddressWithItsIds) {
    ASSERT_EQ(1, add("http://a/"));
    ASSERT_EQ(1, add("http://a/"));
    ASSERT_EQ(1, add("http://b/"));
    ASSERT_EQ(1, ve_write_pan_list());
    // One counter serves the whole store: the first address takes 1 and 2, so the next address
    // starts at 3, not at 1.
    EXPECT_EQ((std::vector<int>{1, 2}), PanIdsForTests("http://a/"));
    EXPECT_EQ((std::vector<int>{3}), PanIdsForTests("http://b/"));
    // Bucket order: "http://a/" and "http://b/" in the order of their buckets.
    std::string a = "http://a/ 1 2", b = "http://b/ 3";
    EXPECT_EQ(hash_url("http://a/") <= hash_url("http://b/") ? logOf({a, b}) : logOf({b, a}),
              file("LOG"));
}

TEST_F(Store, EmptyOrMissingTitleAndAuthorGetTheirDefaults) {
    // An empty string and a null pointer are both covered here, the title being the one and the
    // author the other.
    ASSERT_EQ(1, add("http://a/", "", nullptr, "x"));
    EXPECT_EQ(annotationFile("Annotation with no title", "No author name", "x"), file("PAN-1.htm"));
}

TEST_F(Store, TitleAuthorAndTextAreEscapedAndReadBackAsTyped) {
    ASSERT_EQ(1, add("http://a/", "1 < 2 & \"q\"", "<me>", "a <b> & c"));
    EXPECT_EQ(annotationFile("1 &lt; 2 &amp; &quot;q&quot;", "&lt;me&gt;", "a &lt;b&gt; &amp; c"),
              file("PAN-1.htm"));
    // The round trip matters because the file holds the escaped form: the heading must come back
    // with "&lt;" turned into "<" again, while the date needs no change.
    PanHeading h;
    ASSERT_TRUE(ParsePanFile(file("PAN-1.htm"), h));
    EXPECT_EQ("1 < 2 & \"q\"", h.title);
    EXPECT_EQ(kDate, h.date);
}

TEST_F(Store, AnAddressTakesTwentyAnnotationsAndTheTwentyFirstIsRefused) {
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(1, add("http://a/"));
    // The refusal must come before an id is used up and before a file is made. That is why no
    // PAN-21.htm exists and the next address still receives id 21.
    EXPECT_EQ(0, add("http://a/"));
    EXPECT_EQ(20u, PanIdsForTests("http://a/").size());
    EXPECT_FALSE(exists("PAN-21.htm"));
    EXPECT_EQ(1, add("http://b/")) << "another address still takes annotations";
    EXPECT_EQ(std::vector<int>{21}, PanIdsForTests("http://b/"));
}

TEST_F(Store, SetUpReadsTheLogWithItsRulesForIds) {
    // A repeated id counts as an entry. The first line keeps 1, 1, 2 and so on up to 19, which
    // makes twenty entries; had the second 1 been dropped, the last one kept would be 20.
    put("LOG", logOf({"http://a/ 1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 "
                      "40",
                      "http://b/ 0 x -3 7abc +8 99999999999 5", "   ", "http://c/"}));
    ve_setup_pan_list();
    EXPECT_EQ(20u, PanIdsForTests("http://a/").size());
    EXPECT_EQ(19, PanIdsForTests("http://a/").back());
    // Reading takes the leading number of a word, so "7abc" gives 7 and "+8" gives 8. The ids stay
    // in the order of the line and are not sorted, hence 5 at the end.
    EXPECT_EQ((std::vector<int>{7, 8, 5}), PanIdsForTests("http://b/"))
        << "zero, words, negative and out-of-range ids are skipped";
    // The 40 lies beyond the twenty entries kept for its address, yet it must count, or a later
    // annotation could be given an id already in use. The next add therefore gets 41.
    EXPECT_EQ(40, PanHighestIdForTests()) << "a dropped id still raises the highest";
    ASSERT_EQ(1, add("http://c/"));
    EXPECT_EQ(std::vector<int>{41}, PanIdsForTests("http://c/"));
}

TEST_F(Store, ALogWithoutItsMarkerGivesAnEmptyStore) {
    for (const char* text :
         {"", "Personal\nhttp://a/ 1\n", "vosk-veltra-personal\nhttp://a/ 1\n"}) {
        // Each text meets an emptied store, so ids read in one round cannot answer for the next.
        PanResetForTests();
        put("LOG", text);
        ve_setup_pan_list();
        EXPECT_TRUE(PanIdsForTests("http://a/").empty()) << text;
        EXPECT_EQ(0, PanHighestIdForTests()) << text;
    }
}

TEST_F(Store, ALogThatCannotBeReadIsMovedAsideBeforeANewLogIsWritten) {
    // The second text begins with a NUL byte, so its length is given explicitly; without it the
    // string would end up empty. The 14 bytes are the thirteen written ones and the literal's
    // closing NUL.
    const std::string unread[] = {
        "Personal\nhttp://a/ 1\n",
        std::string("\x00\xff\x01 not a log", 14),
        "vosk-veltra-personal\nhttp://a/ 1\n",
    };
    // Every round rebuilds the directory. Files left from the round before would raise the next id
    // above 1 and shift the number given to the log that is set aside.
    for (const std::string& text : unread) {
        PanResetForTests();
        std::filesystem::remove_all(dir());
        std::filesystem::create_directory(dir());
        put("LOG", text);
        // With LOG.1 taken, the unread log has to go to the next free number, LOG.2, and the
        // earlier one must keep its content.
        put("LOG.1", "an earlier one");
        ASSERT_EQ(1, add("http://new/"));
        std::string keptAs;
        ASSERT_EQ(1, ve_write_pan_list(&keptAs));
        EXPECT_EQ(dir() + "/LOG.2", keptAs);
        EXPECT_EQ(text, file("LOG.2")) << "the unread log is kept whole";
        EXPECT_EQ("an earlier one", file("LOG.1"));
        EXPECT_EQ(logOf({"http://new/ 1"}), file("LOG"));

        // Cleared because it still holds the path of LOG.2. The second write finds a log the store
        // wrote itself, so it must set nothing aside and report no path.
        keptAs.clear();
        ASSERT_EQ(1, add("http://new/"));
        ASSERT_EQ(1, ve_write_pan_list(&keptAs));
        EXPECT_EQ("", keptAs) << "the store's own log is replaced as usual";
        EXPECT_EQ(logOf({"http://new/ 1 2"}), file("LOG"));
        EXPECT_FALSE(exists("LOG.3"));
    }
}

TEST_F(Store, TheWholeDirectorySettingIsUsedAndAnEmptyOneWritesNothing) {
    // The two folder names alone make 221 characters with the slash between them. Only the outer
    // folder is created by the test, since the store makes no more than the last level.
    std::string longDir = home.path(std::string(100, 'd') + "/" + std::string(120, 'e'));
    std::filesystem::create_directory(home.path(std::string(100, 'd')));
    home.write("wveltra.ini", "[Annotations]\nDirectory=" + longDir + "\n");
    ASSERT_EQ(1, add("http://a/"));
    ASSERT_EQ(1, ve_write_pan_list());
    EXPECT_TRUE(std::filesystem::exists(longDir + "/PAN-1.htm"));
    EXPECT_TRUE(std::filesystem::exists(longDir + "/LOG"));
    // Counts the entries of the outer folder. A path cut short would have made a second folder
    // with fewer letters next to the full one, and the count would be 2.
    EXPECT_EQ(1,
              std::distance(std::filesystem::directory_iterator(home.path(std::string(100, 'd'))),
                            std::filesystem::directory_iterator()))
        << "no cut folder beside it";

    PanResetForTests();
    std::filesystem::remove_all(home.path(std::string(100, 'd')));
    // The annotation directory goes too, so that the settings file is the single entry left and
    // the count below can show that nothing was written.
    std::filesystem::remove_all(dir());
    home.write("wveltra.ini", "[Annotations]\nDirectory=\n");
    EXPECT_FALSE(PanDirectoryUsable());
    EXPECT_EQ(0, add("http://a/"));
    EXPECT_EQ(0, ve_write_pan_list());
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(home.dir()),
                               std::filesystem::directory_iterator()))
        << "only the settings file";
    // An empty directory joined with "/LOG" would name a file at the root of the file system.
    EXPECT_FALSE(std::filesystem::exists("/LOG"));

    // There is no reset here on purpose: the refused calls above must not leave the store marked
    // as set up, or this add would fail as well.
    home.write("wveltra.ini", "[Annotations]\nDirectory=" + dir() + "\n");
    EXPECT_EQ(1, add("http://a/")) << "a usable setting later sets the store up";
    EXPECT_TRUE(exists("PAN-1.htm"));
}

TEST_F(Store, ALostLogNeverLeadsToAnAnnotationWrittenOver) {
    // Without a log the ids come from the file names, compared without regard to case. The highest
    // here is 7 from "pan-7.HTM", so the new annotation gets 8; the names ending in ".html" and
    // holding "x" do not count.
    put("PAN-3.htm", annotationFile("Old", "A", "kept"));
    put("pan-7.HTM", annotationFile("Old", "A", "kept"));
    put("PAN-9.html", "not an annotation file");
    put("PAN-x.htm", "");
    ASSERT_EQ(1, add("http://a/"));
    EXPECT_EQ(std::vector<int>{8}, PanIdsForTests("http://a/"));
    EXPECT_EQ(annotationFile("Old", "A", "kept"), file("PAN-3.htm"));
}

TEST_F(Store, AnExistingFileOfTheNextIdIsNotOverwrittenAndTheStoreReportsIt) {
    // Set-up runs while the directory is still empty, so the store believes 1 is free. Had the
    // file been there first, the scan would have found it and the collision would never occur.
    ve_setup_pan_list();
    put("PAN-1.htm", "someone else's");
    EXPECT_EQ(0, add("http://a/"));
    EXPECT_EQ("someone else's", file("PAN-1.htm"));
    EXPECT_TRUE(PanIdsForTests("http://a/").empty());
    // The failed attempt uses up id 1, so simply trying again moves past the foreign file and
    // stores the annotation as 2.
    EXPECT_EQ(1, add("http://a/")) << "the next id is free";
    EXPECT_EQ(std::vector<int>{2}, PanIdsForTests("http://a/"));
}

TEST_F(Store, AFailedLogWriteLeavesTheOldLogAndIsReported) {
    // The log is in place before the first add, which sets the store up from it, so it counts as a
    // log that was read.
    put("LOG", logOf({"http://old/ 1"}));
    ASSERT_EQ(1, add("http://a/"));
    // The new log cannot be made: a folder has its name.
    std::filesystem::create_directory(dir() + "/LOG.new");
    EXPECT_EQ(0, ve_write_pan_list());
    EXPECT_EQ(logOf({"http://old/ 1"}), file("LOG"));
}

TEST_F(Store, AMissingDirectoryIsMadeOneLevelOnly) {
    std::filesystem::remove_all(dir());
    ASSERT_EQ(1, add("http://a/"));
    EXPECT_TRUE(exists("PAN-1.htm"));

    PanResetForTests();
    // Two parents of the named directory are missing. Creating it would take several levels, so
    // both calls fail and not even the first folder, "no", may appear.
    home.write("wveltra.ini", "[Annotations]\nDirectory=" + home.path("no/such/dir") + "\n");
    EXPECT_EQ(0, add("http://a/")) << "a file that cannot be created is reported";
    EXPECT_EQ(0, ve_write_pan_list());
    EXPECT_FALSE(std::filesystem::exists(home.path("no")));
}

TEST_F(Store, HostileAddressesSurviveTheLogAndAttachToNoOtherPage) {
    const std::string hostile[] = {
        "http://a/x y 5",         // a blank and an id of its own
        "http://a/\nhttp://b/ 9", // a line of its own
        "http://a/\r\n",          // CR LF
        "http://a/%20 and %zz %", // percent signs, encoded or not
        std::string("http://a/\x01\x1f\x7f\xff", 13),
        "http://a/" + std::string(300, 'x'),
    };
    for (const std::string& a : hostile)
        ASSERT_EQ(1, add(a.c_str())) << a;
    ASSERT_EQ(1, ve_write_pan_list());
    std::string log = file("LOG");
    // Six addresses and two heading lines make eight newlines. An address whose own line break
    // reached the log unescaped would raise the count.
    EXPECT_EQ(2 + std::size(hostile),
              static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')));

    // Forgetting the state in memory makes the checks below depend on what was read from the log.
    PanResetForTests();
    ve_setup_pan_list();
    int id = 1;
    for (const std::string& a : hostile)
        EXPECT_EQ(std::vector<int>{id++}, PanIdsForTests(a.c_str())) << a;
    // These are the addresses a careless reading would produce: the part before a blank, the
    // injected second line, the bare prefix, and the fourth address with its "%20" wrongly decoded
    // to a blank.
    for (const char* other : {"http://a/x", "http://b/", "http://a/", "http://a/  and %zz %"})
        EXPECT_TRUE(PanIdsForTests(other).empty()) << other;
}

TEST_F(Store, ALogOfAddressesAsTheyStandReadsBackAndKeepsItsBytes) {
    // Each address in a bucket of its own, the lines in bucket order: the
    // order the store writes them in.
    std::vector<std::pair<std::string, std::string>> lines = {
        {"http://host/%7Euser/a%20b.html", " 1"},
        {"http://h/q?p=100%25&r=%zz", " 2 5"},
        {"http://h/caf\xc3\xa9/%", " 3"},
        {"file:///tmp/a%25b%2Fc", " 4"},
    };
    // The log is written by bucket, so the expected lines must be sorted the same way before they
    // are compared byte for byte.
    std::sort(lines.begin(), lines.end(), [](const auto& x, const auto& y) {
        return hash_url(x.first.c_str()) < hash_url(y.first.c_str());
    });
    // After sorting, equal buckets would be neighbours, so comparing adjacent pairs is enough.
    // Shared buckets would leave the order of their lines open.
    for (std::size_t i = 1; i < lines.size(); ++i)
        ASSERT_NE(hash_url(lines[i - 1].first.c_str()), hash_url(lines[i].first.c_str()));
    // Gives the log text with id 6 appended to the line of the address "grown", or the unchanged
    // text for an empty argument. Six follows from 5, the highest id in the lines.
    auto log = [&](const std::string& grown) {
        std::vector<std::string> text;
        for (const auto& [address, ids] : lines)
            text.push_back(address + ids + (address == grown ? " 6" : ""));
        return logOf(text);
    };
    put("LOG", log(""));
    ve_setup_pan_list();
    EXPECT_EQ((std::vector<int>{1}), PanIdsForTests("http://host/%7Euser/a%20b.html"));
    EXPECT_EQ((std::vector<int>{2, 5}), PanIdsForTests("http://h/q?p=100%25&r=%zz"));
    // "%7E" stands for "~" and "%20" for a blank, yet the decoded spelling is another address to
    // the store and must find nothing.
    EXPECT_TRUE(PanIdsForTests("http://host/~user/a b.html").empty());
    ASSERT_EQ(1, add("http://host/%7Euser/a%20b.html"));
    ASSERT_EQ(1, ve_write_pan_list());
    EXPECT_EQ(log("http://host/%7Euser/a%20b.html"), file("LOG"));
}

TEST(PanFormat, LogAddressesEncodeAndDecodeExactly) {
    // A field starting with "%%" is an escaped one, and then each '%' of the address becomes
    // "%25": "a b%20" gives "%%a%20b%2520". An address that itself starts with "%%" must be
    // escaped too, or it would be taken for an escaped field. The empty address becomes the bare
    // mark, so its line still has a field.
    const struct {
        std::string address;
        std::string field;
    } cases[] = {
        // Written as they stand: '%', high bytes and an earlier log's %XX.
        {"http://a/b?c=d", "http://a/b?c=d"},
        {"http://host/%7Euser/a%20b.html", "http://host/%7Euser/a%20b.html"},
        {"http://a/q?p=100%25", "http://a/q?p=100%25"},
        {"http://a/caf\xc3\xa9%", "http://a/caf\xc3\xa9%"},
        {"a%", "a%"},
        // Escaped, with every '%' of the address.
        {"a b", "%%a%20b"},
        {"a b%20", "%%a%20b%2520"},
        {"\r\n\t", "%%%0D%0A%09"},
        {std::string("\x7f\x00\xff", 3), "%%%7F%00\xff"},
        {"%%x", "%%%25%25x"},
        {"", "%%"},
        {"%", "%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.field, EncodeLogAddress(c.address)) << c.address;
        EXPECT_EQ(c.address, DecodeLogAddress(c.field)) << c.field;
    }
    // "odd + 2" skips the two characters of the mark. What remains is an incomplete or invalid
    // escape such as "%4", which decoding must pass through unchanged.
    for (const char* odd : {"%%%", "%%%4", "%%%zz"})
        EXPECT_EQ(odd + 2, DecodeLogAddress(odd)) << "a stray '%' stays";
}

TEST(PanFormat, HashUrlFollowsItsRule) {
    EXPECT_EQ(0, hash_url(nullptr));
    EXPECT_EQ(0, hash_url(""));
    EXPECT_EQ(79, hash_url("abc"));
    // A negative sum must be brought back into range: -10 becomes 90.
    EXPECT_EQ(90, hash_url("\xff")) << "bytes are signed: ten times -1";
    // The result must lie within 0 to 99 whatever the bytes, and the second address consists of
    // negative bytes only.
    for (const char* a : {"http://x/", "\x80\x80\x80\x80", "file:///a/b/c.html"}) {
        int b = hash_url(a);
        EXPECT_GE(b, 0);
        EXPECT_LT(b, 100);
    }
}

TEST(PanFormat, AnnotationFilesWithoutTheirLinesAreRefused) {
    // Lines are found by position: the title on the second, the date on the fifth. Lines three and
    // four may be blank and the closing tags may be missing, but a line shorter than its opening
    // tag, as "<tit" is, makes the file refused. A complete tag with nothing after it is accepted
    // as empty.
    const struct {
        const char* text;
        bool ok;
        const char* title;
        const char* date;
    } cases[] = {
        {"<vosk-annotation-format-1>\n<title>T</title>\n<h1>T</h1>\n<address>A</address>\n"
         "<address>D</address>\n",
         true, "T", "D"},
        {"<vosk-annotation-format-1>\n<title>T</title>\n\n\n<address>D", true, "T", "D"},
        {"<vosk-annotation-format-1>\n<title>T</title>\n<h1>T</h1>\n<address>A</address>\n", false,
         "", ""},
        {"<vosk-annotation-format-1>\n<tit\n\n\n<address>D</address>\n", false, "", ""},
        {"<vosk-annotation-format-1>\n<title>\n\n\n<address>\n", true, "", ""},
        {"<vosk-annotation-format-1>\n<title>T</title>\n\n\n<addr\n", false, "", ""},
        {"<vosk-annotation-format-0>\n<title>T</title>\n\n\n<address>D\n", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        PanHeading h;
        EXPECT_EQ(c.ok, ParsePanFile(c.text, h)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.title, h.title) << c.text;
            EXPECT_EQ(c.date, h.date) << c.text;
        }
    }
}

TEST(PanFormat, FileNamesAndIds) {
    // Zero means "not an annotation file", so a file numbered 0 cannot be told from a foreign one.
    // A number too large for an int also gives 0.
    const struct {
        const char* text;
        int id;
    } names[] = {{"PAN-1.htm", 1},  {"pan-12.HTM", 12},        {"PAN-0.htm", 0},
                 {"PAN-.htm", 0},   {"PAN-1.html", 0},         {"PAN-1x.htm", 0},
                 {"XPAN-1.htm", 0}, {"PAN-99999999999.htm", 0}};
    for (const auto& n : names)
        EXPECT_EQ(n.id, PanFileId(n.text)) << n.text;
    // The 7 is the length of "<title>". The text runs from there to the next '<', or to the end
    // with its newline when there is none; a line shorter than 7 gives an empty string.
    EXPECT_EQ("T", extract_meat("<title>T</title>", 7));
    EXPECT_EQ("no tag\n", extract_meat("<title>no tag\n", 7));
    EXPECT_EQ("", extract_meat("<ti", 7));
}
