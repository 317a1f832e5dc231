/*
 * Checks how local files become documents: the type is chosen from the name, addresses turn into
 * paths and back, and a file or directory is then loaded through a stream. Each test runs in a
 * home directory of its own, with dialogs answered automatically and the converter's output kept
 * in a record. Suffixes and conversions live in tables shared by the process, so the fixture
 * clears them on both sides of a test. Loads are mostly checked byte by byte, and failures by
 * their status.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fixtures.h"
#include "library/htaccess.h"
#include "library/htfile.h"
#include "library/htformat.h"
#include "library/httcp.h"
#include "library/winutils.h"
#include "recorders.h"

namespace {

// Equal names give the same atom, so formats made here compare by pointer.
HTFormat F(const char* name) {
    return HTAtom_for(name);
}

// Takes over the returned string and frees it. A null becomes a visible word, so a missing result
// shows up as a failed comparison instead of a crash.
std::string text(char* allocated) {
    std::string s = allocated ? allocated : "(null)";
    WinFree(allocated);
    return s;
}

// Answers Yes to each dialog unless a test replaces the member. The tables are cleared in SetUp as
// well, because another suite in the same process may have filled them.
class LocalFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        HTFileCleanup();
        HTFormatCleanup();
        SetConverterRecord(&record);
    }
    void TearDown() override {
        // The converters reach the record through a global pointer, which must be dropped before
        // the member it points to is destroyed.
        SetConverterRecord(nullptr);
        HTFileCleanup();
        HTFormatCleanup();
    }
    ScopedHome home;
    AnsweredModals modals{IDYES};
    Record record;
};

} // namespace

TEST_F(LocalFiles, SuffixesNameTheType) {
    struct {
        const char *name, *type;
    } cases[] = {
        {"report.HTML", "text/html"},      {"x.gif?query", "image/gif"},
        {"X.GIF?query", "image/gif"},      {"/a/b.txt", "text/plain"},
        {"s.aiff", "audio/x-aiff"},        {"s.aif", "audio/x-aiff"},
        {"m.xbm", "image/x-xbitmap"},      {"h.mime", "www/mime"},
        {"/dir.gif/README", "text/plain"},
    };
    // Matching ignores case and stops at the question mark, and a suffix on a directory does not
    // count: README in /dir.gif is not an image.
    for (const auto& c : cases)
        EXPECT_STREQ(c.type, HTAtom_name(HTFileFormat(c.name, 0))) << c.name;
    EXPECT_EQ(1u, modals.asked().size()) << "only the dotted name without an ending asks";

    // The way back gives a single suffix per type, and an empty string, not null, for a type
    // without one.
    EXPECT_STREQ(".htm", HTFileSuffix(F("text/html")));
    EXPECT_STREQ(".txt", HTFileSuffix(F("text/plain")));
    EXPECT_STREQ(".gif", HTFileSuffix(F("image/gif")));
    EXPECT_STREQ("", HTFileSuffix(F("application/x-none")));
}

TEST_F(LocalFiles, ConfiguredSuffixesComeAfterTheFixedOnes) {
    // Blanks around an entry are ignored, but an entry without its leading dot ends the list: .jpg
    // and .jpeg are taken, jpe stops the reading. The file must be written before the first
    // lookup.
    home.write("wveltra.ini", "[Viewers]\nTYPE0=image/jpeg\nTYPE1=application/msword\n"
                              "[Suffixes]\nimage/jpeg=.jpg, .jpeg ,jpe,.jfif\n"
                              "application/msword=.doc\n");
    EXPECT_STREQ("image/jpeg", HTAtom_name(HTFileFormat("a.jpg", 0)));
    EXPECT_STREQ("image/jpeg", HTAtom_name(HTFileFormat("a.jpeg", 0)));
    EXPECT_STREQ("application/msword", HTAtom_name(HTFileFormat("a.doc", 0)));
    // Of the two suffixes accepted, the later one is given back.
    EXPECT_STREQ(".jpeg", HTFileSuffix(F("image/jpeg")));
    // Changes the answer from Yes to No by rebuilding the member in place. The fixture destroys
    // the member at the end, so a live object has to stand there again.
    modals.~AnsweredModals();
    new (&modals) AnsweredModals(IDNO);
    EXPECT_STREQ("application/binary", HTAtom_name(HTFileFormat("a.jfif", 0)))
        << "jpe ended the list, so .jfif is unknown";
}

TEST_F(LocalFiles, UnknownEndings) {
    // Without a dot anywhere no question is asked, and the second argument decides: 0 gives plain
    // text, 1 gives HTML.
    EXPECT_STREQ("text/plain", HTAtom_name(HTFileFormat("README", 0)));
    EXPECT_STREQ("text/html", HTAtom_name(HTFileFormat("README", 1)));
    EXPECT_TRUE(modals.asked().empty());

    // The dot is in the directory, yet it is enough to bring up the question.
    EXPECT_STREQ("text/html", HTAtom_name(HTFileFormat("a.b/README", 1)));
    ASSERT_EQ(1u, modals.asked().size());
    EXPECT_EQ("Would you like to load file as HTML?", modals.asked()[0].text);
    EXPECT_EQ("Unknown file extension!", modals.asked()[0].caption);
    EXPECT_EQ(MB_YESNO, modals.asked()[0].style);

    // A global that the fixture does not reset, so the test has to clear it again. No suffixes are
    // configured here, which makes .jpg unknown.
    HTOutputFormat = F("www/inline_img");
    EXPECT_STREQ("application/binary", HTAtom_name(HTFileFormat("pic.jpg", 0)));
    HTOutputFormat = nullptr;
    EXPECT_EQ(1u, modals.asked().size()) << "an inline image never asks";
}

TEST_F(LocalFiles, AddressesAndPaths) {
    std::string own = HTHostName();
    struct {
        std::string address, path;
    } cases[] = {
        {"file:///home/a/b.html", "/home/a/b.html"},
        {"file:///home/a/my%20file%23x%3F%25.html", "/home/a/my file#x?%.html"},
        {"file:///C|/docs/index.htm", "/docs/index.htm"},
        {"file:///C|/", "/"},
        {"file:///C|/docs/", "/docs"},
        {"file:/docs/a.txt", "/docs/a.txt"},
        {"/docs/a.txt", "/docs/a.txt"},
        {"file://" + own + "/etc/x", "/etc/x"},
        {"file://otherhost/pub/x", "/Net/otherhost/pub/x"},
        {"ftp://host/pub/x.txt", home.dir() + "/WWW/ftp/host/pub/x.txt"},
        {"ftp://host/pub/../../x", home.dir() + "/WWW/ftp/host/x"}, // ".." stops at the root
        {"ftp://../x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.path, text(HTLocalName(c.address.c_str()))) << c.address;

    // The reverse direction keeps the drive, written C| with forward slashes, and turns a path
    // below /Net back into a host.
    struct {
        const char *path, *address;
    } back[] = {
        {"/home/a/b.html", "file:///home/a/b.html"},
        {"C:\\docs\\a.htm", "file:///C|/docs/a.htm"},
        {"/Net/otherhost/pub/x", "file://otherhost/pub/x"},
    };
    for (const auto& c : back)
        EXPECT_EQ(c.address, text(WWW_nameOfFile(c.path))) << c.path;
}

TEST_F(LocalFiles, LoadsAFileThroughTheStreamStack) {
    // HTML meant for display ends in the recorder, so its bytes can be compared; on this road the
    // carriage returns are gone.
    HTSetConversion("text/html", "www/present", RecordingConverter, 1.0f, 0, 0);
    home.write("page.html", "<TITLE>t</TITLE>\r\nbody\r\n");
    std::string address = "file://" + home.path("page.html");
    EXPECT_EQ(1, HTLoadAbsolute(address.c_str(), 0, nullptr));
    EXPECT_EQ("<TITLE>t</TITLE>\nbody\n", record.bytes);
    EXPECT_EQ("www/present", record.format_out);
    EXPECT_EQ(1, record.freed);

    // Load to Disk copies the file as it is, whatever its type.
    Record saved;
    EXPECT_EQ(1, HTLoadToStream(address.c_str(), 0, NewRecordingStream(&saved)));
    EXPECT_EQ("<TITLE>t</TITLE>\r\nbody\r\n", saved.bytes);
    EXPECT_TRUE(modals.asked().empty());
}

TEST_F(LocalFiles, ListsADirectory) {
    std::filesystem::create_directories(home.path("site/Sub"));
    home.write("site/b.TXT", "");
    home.write("site/a&b.html", "");
    home.write("site/.hidden", "");
    // Neither the pipe nor the hidden file may appear in the listing. The ampersand in a&b.html
    // must be escaped in the link as well as in the visible text.
    mkfifo(home.path("site/pipe").c_str(), 0600);
    std::string dir = home.path("site");
    std::string up = "file://" + home.dir() + "/";
    std::string expected =
        "<TITLE>Local Directory " + dir + "</TITLE><H1>Local Directory " + dir +
        "</H1><UL><LI><A HREF=\"" + up + "\">Up to Parent Directory</A><LI><A HREF=\"file://" +
        dir + "/Sub\">Sub</A><LI><A HREF=\"file://" + dir +
        "/a&amp;b.html\">a&amp;b.html</A><LI><A HREF=\"file://" + dir + "/b.TXT\">b.TXT</A></UL>\n";
    // Load to Disk writes the listing as HTML; a trailing slash changes nothing.
    for (std::string address : {"file://" + dir, "file://" + dir + "/"}) {
        Record saved;
        EXPECT_EQ(1, HTLoadToStream(address.c_str(), 0, NewRecordingStream(&saved)));
        EXPECT_EQ(expected, saved.bytes);
        EXPECT_EQ(1, saved.ended);
        EXPECT_EQ(1, saved.freed);
    }
    // For an inline image there is no page to build: the load fails.
    HTOutputFormat = F("www/inline_img");
    EXPECT_EQ(0, HTLoadAbsolute(("file://" + dir).c_str(), 0, nullptr));
    HTOutputFormat = nullptr;
}

TEST_F(LocalFiles, WhatCannotBeRead) {
    // A pipe exists but is no regular file. Opening one for reading would normally wait for a
    // writer, so it has to be refused instead.
    mkfifo(home.path("pipe").c_str(), 0600);
    std::string own = HTHostName();
    // The same missing file gives two results: with the machine's own name in the address it is
    // refused with -403, with an empty host it goes on to the FTP client and ends as -1.
    struct {
        std::string address;
        int status;
    } cases[] = {
        {"file://" + home.path("pipe"), -403},
        {"file://" + own + home.path("missing.html"), -403},
        // Handed to the FTP client, which finds no such host (an empty one
        // among them).
        {"ftp://nowhere.invalid/pub/missing.txt", -1},
        {"file://" + home.path("missing.html"), -1},
    };
    for (const auto& c : cases) {
        auto* anchor = HTAnchor_parent(HTAnchor_findAddress(c.address.c_str()));
        // Calls the file loader directly, since HTLoadAbsolute would reduce these statuses to
        // success or failure.
        EXPECT_EQ(c.status,
                  HTLoadFile(c.address.c_str(), anchor, F("www/present"), nullptr, 0, nullptr))
            << c.address;
    }
}
