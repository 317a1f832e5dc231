/*
 * Exercises the file calls, the path mapping and the clock text against real files in a scratch
 * home. The file tests work through small integer handles, so each closes what it opens to leave
 * room in the shared handle table. The clock test sets a fixed time, compares the text, and clears
 * the setting before it ends.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "fixtures.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/files.h"
#include "platform/kernel/paths.h"
#include "platform/testing/clock.h"

TEST(Files, HandlesAreOneToTen) {
    ScopedHome home;
    std::string path = home.path("f.txt");
    HFILE h = _lcreat(path.c_str(), 0);
    ASSERT_GE(h, 1);
    ASSERT_LE(h, 10);
    EXPECT_EQ(5u, _lwrite(h, "hello", 5));
    // From offset 1 only four of the five bytes remain, so a request for 7 returns 4. The zeroed
    // 8-byte buffer supplies the terminator that _lread does not write.
    EXPECT_EQ(1, _llseek(h, 1, FILE_BEGIN));
    char buf[8] = {};
    EXPECT_EQ(4u, _lread(h, buf, 7));
    EXPECT_STREQ("ello", buf);
    EXPECT_EQ(0u, _lread(h, buf, 7)) << "end of file";
    EXPECT_EQ(5, _llseek(h, 0, FILE_END));
    EXPECT_EQ(0, _lclose(h));
    // A second close and a read on the closed handle must both fail; the read's error is
    // HFILE_ERROR cast to unsigned.
    EXPECT_EQ(HFILE_ERROR, _lclose(h));
    EXPECT_EQ(static_cast<UINT>(HFILE_ERROR), _lread(h, buf, 1));

    // The first handle is closed by now, so all kMaxFileHandles places can be taken by opening the
    // same file again and again. They are given back before the missing file is tried, or that
    // open would fail for want of a place.
    std::vector<HFILE> open;
    for (int i = 0; i < kMaxFileHandles; ++i) {
        HFILE f = _lopen(path.c_str(), OF_READ);
        ASSERT_NE(HFILE_ERROR, f);
        open.push_back(f);
    }
    EXPECT_EQ(HFILE_ERROR, _lopen(path.c_str(), OF_READ)) << "the table is full";
    for (HFILE f : open)
        _lclose(f);
    EXPECT_EQ(HFILE_ERROR, _lopen(home.path("missing").c_str(), OF_READ));
}

TEST(Files, DosPathsMapOntoPosixOnes) {
    struct {
        const char *dos, *posix;
    } cases[] = {
        {"c:\\memdebug.txt", "/memdebug.txt"}, {"C:\\docs\\x.htm", "/docs/x.htm"}, {"d:", "/"},
        {"/home/a/b.html", "/home/a/b.html"},  {"rel\\name", "rel/name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.posix, platform::PosixPath(c.dos)) << c.dos;
}

TEST(Files, MakeDirectoryFlushAndReplace) {
    ScopedHome home;
    std::string dir = home.path("one");
    EXPECT_EQ(0, _mkdir(dir.c_str()));
    EXPECT_EQ(-1, _mkdir(dir.c_str())) << "it exists";
    EXPECT_EQ(-1, _mkdir(home.path("a/b").c_str())) << "one level only";
    home.write("one/old", "old");
    HFILE h = _lcreat((dir + "/new").c_str(), 0);
    ASSERT_NE(HFILE_ERROR, h);
    ASSERT_EQ(3u, _lwrite(h, "new", 3));
    EXPECT_TRUE(platform::FlushFile(h));
    _lclose(h);
    EXPECT_FALSE(platform::FlushFile(h)) << "a closed handle";
    // Replacing puts the new file over an existing target. With a missing source it fails, and the
    // target keeps its content.
    EXPECT_TRUE(platform::ReplaceFile((dir + "/new").c_str(), (dir + "/old").c_str()));
    EXPECT_EQ("new", home.read("one/old"));
    EXPECT_FALSE(platform::ReplaceFile((dir + "/missing").c_str(), (dir + "/old").c_str()));
    EXPECT_EQ("new", home.read("one/old"));
}

// New files: private ones 0600, others 0666 less the umask; an existing
// file's mode can be set exactly. Links are followed to the file they name.
TEST(Files, ModesAccessAndTheFileALinkNames) {
    ScopedHome home;
    // The umask belongs to the whole process, so it is set to a known value and put back before
    // any ASSERT can leave the test. With 022, a request for 0666 gives 0644, while 0600 is
    // unaffected.
    mode_t previous = ::umask(022);
    HFILE priv = platform::CreateNewFile(home.path("private").c_str());
    HFILE shared = platform::CreateNewFile(home.path("shared").c_str(), 0666);
    ::umask(previous);
    ASSERT_NE(HFILE_ERROR, priv);
    ASSERT_NE(HFILE_ERROR, shared);
    struct _stat st;
    ASSERT_EQ(0, _stat(home.path("private").c_str(), &st));
    EXPECT_EQ(0600, st.st_mode & 0777);
    EXPECT_TRUE(platform::SetFileMode(priv, 0640));
    _lclose(priv);
    _lclose(shared);
    ASSERT_EQ(0, _stat(home.path("private").c_str(), &st));
    EXPECT_EQ(0640, st.st_mode & 0777);
    ASSERT_EQ(0, _stat(home.path("shared").c_str(), &st));
    EXPECT_EQ(0644, st.st_mode & 0777);
    // Creating is exclusive: a name that exists is refused, not truncated.
    EXPECT_EQ(HFILE_ERROR, platform::CreateNewFile(home.path("shared").c_str(), 0666));

    EXPECT_EQ(0, _access(home.path("shared").c_str(), 6));
    EXPECT_EQ(-1, _access(home.path("missing").c_str(), 0));

    // Four kinds of link: a relative one, resolved against its own directory; an absolute one to
    // that link, making a chain of two; one whose target does not exist, which still yields the
    // target's path; and one naming itself, which has no final file and yields an empty string.
    ASSERT_EQ(0, ::symlink("shared", home.path("link").c_str()));
    ASSERT_EQ(0, ::symlink(home.path("link").c_str(), home.path("link2").c_str()));
    ASSERT_EQ(0, ::symlink("nowhere", home.path("dangling").c_str()));
    ASSERT_EQ(0, ::symlink("loop", home.path("loop").c_str()));
    struct {
        const char *path, *final;
    } cases[] = {
        {"shared", "shared"},    {"link", "shared"},     {"link2", "shared"},
        {"dangling", "nowhere"}, {"missing", "missing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(home.path(c.final), platform::FinalPath(home.path(c.path).c_str())) << c.path;
    EXPECT_EQ("", platform::FinalPath(home.path("loop").c_str()));
}

TEST(Clock, TheLocalTimeIsWrittenInTheTwentyFourCharacterForm) {
    const struct {
        int y, mo, d, h, mi, s;
        const char* text;
    } cases[] = {{1993, 6, 5, 9, 3, 7, "Sat Jun  5 09:03:07 1993"},
                 {2024, 12, 31, 23, 59, 59, "Tue Dec 31 23:59:59 2024"},
                 {2000, 1, 1, 0, 0, 0, "Sat Jan  1 00:00:00 2000"}};
    for (const auto& c : cases) {
        platform::SetClock(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(c.text, platform::LocalTimeText());
    }
    // Once the set time is cleared the text can't be predicted, so only its length of 24 is
    // checked.
    platform::ClearClock();
    EXPECT_EQ(24u, platform::LocalTimeText().size());
}
