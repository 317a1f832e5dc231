/*
 * Runs the INI file calls against real files in the directory that each test's ScopedHome
 * provides. A test usually lays down exact bytes with home.write, goes through the profile calls,
 * and then checks both the values they return and the raw bytes on disk. Reads are answered from a
 * parsed copy that is dropped when the file's time stamp, size or inode changes; the counter of
 * file opens tells a read of the copy from a read of the file. Writes pass through a side file,
 * wveltra.ini.new, which must be gone afterwards whether the write succeeded or not.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>

#include "fixtures.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/profile.h"
#include "platform/testing/profile.h"

namespace {

// Returns the value as a string, cut at the first zero byte, so lists of keys or sections need a
// direct call. The size is what the profile call is told, not the size of buf, and must not exceed
// 256.
std::string read(const char* section, const char* key, const char* def = "dflt", DWORD size = 64,
                 const char* file = "wveltra.ini") {
    char buf[256];
    GetPrivateProfileString(section, key, def, buf, size, file);
    return buf;
}

namespace fs = std::filesystem;

// A time stamp long enough ago that no later change can share it.
fs::file_time_type anHourAgo() {
    return fs::file_time_type::clock::now() - std::chrono::hours(1);
}

// The mask drops the file type and keeps the permission bits. A file that cannot be examined gives
// 0, which equals none of the modes the tests expect.
mode_t modeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

TEST(Profile, MissingFileOrKeyGivesTheDefault) {
    ScopedHome home;
    EXPECT_EQ("dflt", read("Main", "Anything"));
    EXPECT_EQ(7u, GetPrivateProfileInt("Main", "Number", 7, "wveltra.ini"));
    // Now the file and the section exist and only the key is missing; the answer is the same.
    home.write("wveltra.ini", "[Main]\nOther=1\n");
    EXPECT_EQ("dflt", read("Main", "Anything"));
    // A null default counts as an empty string.
    EXPECT_EQ("", read("Main", "Anything", nullptr));
}

TEST(Profile, ReadingRules) {
    ScopedHome home;
    // Line ends are mixed on purpose: both CR LF and a bare LF must end a line without leaving a
    // CR in the value.
    home.write("wveltra.ini", "; a comment\r\n"
                              "[Main]\r\n"
                              "  Autoload Home Page =   yes  \r\n"
                              "Quoted=\"  spaced  \"\r\n"
                              "Long=abcdefghijklmnop\r\n"
                              "Empty=\r\n"
                              "[Document Caching]\n"
                              "Number=12abc\n"
                              "Negative=-3\n"
                              "Word=many\n");
    // Names match without regard to case, blanks around key and value are dropped, and quotes are
    // removed while the blanks inside them stay. The size counts the terminating zero, so 8 leaves
    // seven letters of Long. A key that is present but empty gives an empty string and not the
    // default, and a key is looked for only in its own section.
    struct {
        const char *section, *key, *expected;
        DWORD size;
    } cases[] = {
        {"Main", "Autoload Home Page", "yes", 64},
        {"MAIN", "autoload home page", "yes", 64},
        {"Main", "Quoted", "  spaced  ", 64},
        {"Main", "Long", "abcdefg", 8},
        {"Main", "Empty", "", 64},
        {"Document Caching", "Autoload Home Page", "dflt", 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, read(c.section, c.key, "dflt", c.size)) << c.section << "/" << c.key;
    // The leading digits count and the rest is ignored, so 12abc reads as 12.
    EXPECT_EQ(12u, GetPrivateProfileInt("document caching", "NUMBER", 1, "wveltra.ini"));
    // The call returns an unsigned value, so -3 arrives as its unsigned equivalent.
    EXPECT_EQ(static_cast<UINT>(-3),
              GetPrivateProfileInt("Document Caching", "Negative", 1, "wveltra.ini"));
    // The key exists, so text without a number gives 0 and not the default 1.
    EXPECT_EQ(0u, GetPrivateProfileInt("Document Caching", "Word", 1, "wveltra.ini"));
}

TEST(Profile, IntegersBeyondTheRangeOfIntStopAtItsEnds) {
    ScopedHome home;
    // The values sit just past the limits, where plain 32-bit arithmetic would wrap: 4294967296 to
    // 0, 4294967295 to -1 and -2147483649 to INT_MAX. The last one, min, is the lowest value that
    // still fits.
    home.write("wveltra.ini", "[N]\nbig=4294967296\nhuge=99999999999999999999999\n"
                              "unsigned=4294967295\nlow=-2147483649\nmin=-2147483648\n");
    struct {
        const char* key;
        int expected;
    } cases[] = {{"big", INT_MAX},
                 {"huge", INT_MAX},
                 {"unsigned", INT_MAX},
                 {"low", INT_MIN},
                 {"min", INT_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, static_cast<int>(GetPrivateProfileInt("N", c.key, 0, "wveltra.ini")))
            << c.key;
}

TEST(Profile, NumberedKeysReadUntilTheFirstEmpty) {
    ScopedHome home;
    home.write("wveltra.ini", "[HotList]\nURL0=http://a/\nURL1=http://b/\nURL3=http://d/\n");
    std::vector<std::string> urls;
    // With an empty default, a missing key and an empty value look alike, and either ends the
    // loop. URL2 is missing here, so URL3 is never reached.
    for (int i = 0;; ++i) {
        std::string key = "URL" + std::to_string(i);
        std::string value = read("HotList", key.c_str(), "");
        if (value.empty())
            break;
        urls.push_back(value);
    }
    EXPECT_EQ((std::vector<std::string>{"http://a/", "http://b/"}), urls);
}

TEST(Profile, WritesAreSeenByTheNextReadAndKeepTheRest) {
    ScopedHome home;
    home.write("wveltra.ini", "; keep me\n[HotList]\nURL0=http://a/\n\n[Main]\nx=1\n");
    EXPECT_TRUE(WritePrivateProfileString("HotList", "URL1", "http://b/", "wveltra.ini"));
    // Section and key are matched without regard to case, so this replaces URL0 and adds no second
    // key.
    EXPECT_TRUE(WritePrivateProfileString("hotlist", "url0", "http://z/", "wveltra.ini"));
    EXPECT_TRUE(WritePrivateProfileString("New Section", "k", "v", "wveltra.ini"));
    EXPECT_EQ("http://z/", read("HotList", "URL0"));
    EXPECT_EQ("http://b/", read("HotList", "URL1"));
    EXPECT_EQ("v", read("New Section", "k"));
    std::string text = home.read("wveltra.ini");
    EXPECT_NE(std::string::npos, text.find("; keep me"));
    EXPECT_LT(text.find("URL1=http://b/"), text.find("[Main]")) << "new key stays in its section";

    // A null value deletes the key; further down, a null key deletes the whole section. The
    // default "gone" coming back shows that nothing was found.
    EXPECT_TRUE(WritePrivateProfileString("HotList", "URL1", nullptr, "wveltra.ini"));
    EXPECT_EQ("gone", read("HotList", "URL1", "gone"));
    EXPECT_TRUE(WritePrivateProfileString("Main", nullptr, nullptr, "wveltra.ini"));
    EXPECT_EQ("gone", read("Main", "x", "gone"));
}

TEST(Profile, RefusesLineBreaksInWhatItWrites) {
    ScopedHome home;
    // Written as it stands, this value would become two lines, and the second would read back as a
    // key of its own.
    EXPECT_FALSE(
        WritePrivateProfileString("HotList", "URL0", "http://a/\r\nURL1=evil", "wveltra.ini"));
    EXPECT_FALSE(WritePrivateProfileString("HotList", "URL0", "a\nb", "wveltra.ini"));
    // A bracket in a section name or an equals sign in a key would move the point where the line
    // is split on the next read.
    EXPECT_FALSE(WritePrivateProfileString("Hot]List", "URL0", "a", "wveltra.ini"));
    EXPECT_FALSE(WritePrivateProfileString("HotList", "U=RL0", "a", "wveltra.ini"));
    // The file did not exist before, and none of the refused calls may have left a key in it.
    EXPECT_EQ("none", read("HotList", "URL0", "none"));
    EXPECT_EQ("none", read("HotList", "URL1", "none"));
}

TEST(Profile, TheApplicationProfileIsTheSameFile) {
    ScopedHome home;
    platform::SetAppProfileName(nullptr);
    EXPECT_EQ("platform_tests.INI", platform::AppProfileName());
    // The name differs in case from the wveltra.ini used below, yet both must lead to the same
    // file.
    platform::SetAppProfileName("wveltra.INI");
    EXPECT_TRUE(WriteAppProfileInt("Main Window", "x", 40));
    EXPECT_TRUE(WriteAppProfileString("Normal Font", "FaceName", "Arial"));
    EXPECT_EQ(40u, GetPrivateProfileInt("Main Window", "x", 0, "wveltra.ini"));
    EXPECT_EQ("Arial", read("Normal Font", "FaceName"));
    EXPECT_EQ(40u, GetAppProfileInt("main window", "X", 0));
    EXPECT_EQ("Arial", GetAppProfileString("Normal Font", "FaceName", ""));
    // The profile name is shared by the whole process, so it is put back for the tests that
    // follow.
    platform::SetAppProfileName(nullptr);
}

TEST(Profile, ListsSectionsAndKeys) {
    ScopedHome home;
    home.write("wveltra.ini", "[A]\nk1=1\nk2=2\n[B]\n");
    char buf[64];
    // A null key asks for the names of the keys. Each name ends in a zero byte, and the result
    // counts those but not the extra zero that closes the list: k1 and k2 give 6.
    DWORD n = GetPrivateProfileString("A", nullptr, "", buf, sizeof buf, "wveltra.ini");
    EXPECT_EQ(std::string("k1\0k2\0", 6), std::string(buf, n));
    // A null section lists the sections, including B, which has no keys.
    n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, "wveltra.ini");
    EXPECT_EQ(std::string("A\0B\0", 4), std::string(buf, n));
}

TEST(Profile, TheWindowsDirectory) {
    ScopedHome home;
    char buf[512];
    GetWindowsDirectory(buf, sizeof buf);
    EXPECT_EQ(home.dir(), buf);
    // The environment belongs to the process, so HOME is saved here and restored at the end.
    std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    // Without this variable the directory comes from XDG_CONFIG_HOME, and without that one from
    // .config under HOME; veltra is appended in both cases.
    unsetenv("VELTRA_HOME");
    setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
    EXPECT_EQ("/x/cfg/veltra", platform::WindowsDirectory());
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ("/home/u/.config/veltra", platform::WindowsDirectory());
    setenv("HOME", savedHome.c_str(), 1);
}

TEST(Profile, ReadsComeFromTheParsedCopyUntilAnotherProgramChangesTheFile) {
    // Each change keeps two of the three marks (time stamp, size, inode) and
    // changes the third.
    struct Case {
        const char* name;
        std::function<void(const ScopedHome&, fs::file_time_type)> change;
        const char* expected;
    } cases[] = {
        {"time stamp",
         [](const ScopedHome& h, fs::file_time_type t) {
             // The new value is as long as the old one and the file is rewritten in place, so only
             // the time stamp, moved by ten seconds, gives the change away.
             h.write("wveltra.ini", "[Main]\nKey=bbbb\n");
             fs::last_write_time(h.path("wveltra.ini"), t + std::chrono::seconds(10));
         },
         "bbbb"},
        {"size",
         [](const ScopedHome& h, fs::file_time_type t) {
             // One letter more changes the size, and the old time stamp is put back.
             h.write("wveltra.ini", "[Main]\nKey=bbbbb\n");
             fs::last_write_time(h.path("wveltra.ini"), t);
         },
         "bbbbb"},
        {"inode",
         [](const ScopedHome& h, fs::file_time_type t) {
             // A second file of equal size and time stamp is renamed over the first, which leaves
             // the inode as the only difference.
             h.write("other", "[Main]\nKey=bbbb\n");
             fs::last_write_time(h.path("other"), t);
             fs::rename(h.path("other"), h.path("wveltra.ini"));
         },
         "bbbb"},
    };
    for (const Case& c : cases) {
        ScopedHome home;
        home.write("wveltra.ini", "[Main]\nKey=aaaa\nNumber=7\n[HotList]\nURL0=http://a/\n");
        // The stamp has to be old: a file that changed just before it was read is read again,
        // which would spoil the count of opens.
        fs::file_time_type stamp = anHourAgo();
        fs::last_write_time(home.path("wveltra.ini"), stamp);
        EXPECT_EQ("aaaa", read("Main", "Key")) << c.name;
        // The counter keeps running across cases, so only differences from this value mean
        // anything.
        unsigned long opens = platform::ProfileFileOpens();
        for (int i = 0; i < 1000; ++i) {
            EXPECT_EQ(7u, GetPrivateProfileInt("main", "number", 0, "wveltra.ini"));
            EXPECT_EQ("http://a/", read("HotList", "URL0"));
            // A key that is not there is also answered from the copy, without another look into
            // the file.
            EXPECT_EQ("dflt", read("HotList", "URL1"));
        }
        EXPECT_EQ(opens, platform::ProfileFileOpens()) << c.name << ": reads reopened the file";
        c.change(home, stamp);
        EXPECT_EQ(c.expected, read("Main", "Key")) << c.name;
        // The change costs exactly one open, made by the read just above.
        EXPECT_EQ(opens + 1, platform::ProfileFileOpens()) << c.name;
    }
}

TEST(Profile, AFileChangedJustBeforeItWasReadIsReadAgain) {
    // Written twice within one clock tick, in place and at the same size, the
    // file keeps its time stamp; the copy of the first state is not trusted.
    // (The stamp lies a little ahead, so that it is recent however slowly the
    // test runs.)
    ScopedHome home;
    fs::file_time_type stamp = fs::file_time_type::clock::now() + std::chrono::seconds(1);
    home.write("wveltra.ini", "[Main]\nKey=aaaa\n");
    fs::last_write_time(home.path("wveltra.ini"), stamp);
    EXPECT_EQ("aaaa", read("Main", "Key"));
    home.write("wveltra.ini", "[Main]\nKey=bbbb\n");
    fs::last_write_time(home.path("wveltra.ini"), stamp);
    // Time stamp, size and inode are all as they were at the first read; only the recent stamp can
    // tell the reader not to rely on its copy.
    EXPECT_EQ("bbbb", read("Main", "Key"));
}

TEST(Profile, AWriteGoesToTheFileAtOnceAndUpdatesTheCopy) {
    ScopedHome home;
    home.write("wveltra.ini", "[HotList]\nURL0=http://a/\n");
    fs::last_write_time(home.path("wveltra.ini"), anHourAgo());
    EXPECT_EQ("http://a/", read("HotList", "URL0"));
    unsigned long opens = platform::ProfileFileOpens();
    // Blanks and quotes go into the file as given, but a read strips them. The updated copy must
    // therefore hold the stripped value, or it would answer differently from a newly parsed file.
    EXPECT_TRUE(WritePrivateProfileString("HotList", "URL1", "  \"http://b/\"  ", "wveltra.ini"));
    // A write puts CR LF at the end of the old lines too, not just of the new one.
    EXPECT_EQ("[HotList]\r\nURL0=http://a/\r\nURL1=  \"http://b/\"  \r\n",
              home.read("wveltra.ini"));
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ("http://a/", read("HotList", "URL0"));
        EXPECT_EQ("http://b/", read("HotList", "URL1")) << "as a fresh read gives it";
    }
    // The write changed the file's time stamp, but as it updated the copy as well, the reads after
    // it need no open.
    EXPECT_EQ(opens, platform::ProfileFileOpens());
    // Another program's change after the write is seen.
    home.write("wveltra.ini", "[HotList]\nURL0=http://c/\n");
    EXPECT_EQ("http://c/", read("HotList", "URL0"));
}

TEST(Profile, AWriteKeepsTheModeAndRefusesAReadOnlyFile) {
    struct {
        // Group and other permissions must survive as they are. A file without write permission
        // must be refused explicitly, since replacing a file by renaming needs permission on the
        // directory only.
        mode_t mode;
        bool written;
    } cases[] = {{0600, true}, {0640, true}, {0604, true}, {0400, false}, {0444, false}};
    for (const auto& c : cases) {
        ScopedHome home;
        std::string path = home.path("wveltra.ini");
        home.write("wveltra.ini", "[HotList]\nURL0=http://a/\n");
        chmod(path.c_str(), c.mode);
        EXPECT_EQ(c.written ? TRUE : FALSE,
                  WritePrivateProfileString("HotList", "URL1", "http://b/", "wveltra.ini"))
            << std::oct << c.mode;
        EXPECT_EQ(c.mode, modeOf(path)) << std::oct << c.mode;
        EXPECT_EQ(c.written ? "http://b/" : "none", read("HotList", "URL1", "none"));
        // symlink_status does not follow links, so even a dangling link left under this name would
        // be noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(home.path("wveltra.ini.new"))));
        if (!c.written) {
            // The bare LF line ends show that the file was not rewritten, as a write would have
            // turned them into CR LF.
            EXPECT_EQ("[HotList]\nURL0=http://a/\n", home.read("wveltra.ini"));
        }
    }
}

TEST(Profile, ALeftoverSideFileIsReplacedNeverWrittenThrough) {
    struct {
        const char* name;
        bool link;
    } cases[] = {{"a link to another file", true}, {"a file", false}};
    for (const auto& c : cases) {
        ScopedHome home;
        home.write("wveltra.ini", "[HotList]\nURL0=http://a/\n");
        home.write("victim", "precious\n");
        // Opening the side file through this link would overwrite victim, and renaming the link
        // into place would turn wveltra.ini itself into a link. The checks below cover both.
        if (c.link)
            fs::create_symlink(home.path("victim"), home.path("wveltra.ini.new"));
        else
            home.write("wveltra.ini.new", "half a write\n");
        EXPECT_TRUE(WritePrivateProfileString("HotList", "URL1", "http://b/", "wveltra.ini"))
            << c.name;
        EXPECT_EQ("precious\n", home.read("victim")) << c.name;
        EXPECT_FALSE(fs::exists(fs::symlink_status(home.path("wveltra.ini.new")))) << c.name;
        EXPECT_FALSE(fs::is_symlink(home.path("wveltra.ini"))) << c.name;
        EXPECT_EQ("[HotList]\r\nURL0=http://a/\r\nURL1=http://b/\r\n", home.read("wveltra.ini"))
            << c.name;
    }
}

TEST(Profile, AFailedWriteRemovesTheSideFileAndKeepsTheOldFile) {
    ScopedHome home;
    const std::string old = "[HotList]\nURL0=http://a/\n";
    home.write("wveltra.ini", old);
    // Loads the copy before the write fails, so the reads at the end show that the copy did not
    // take the new key either.
    EXPECT_EQ("http://a/", read("HotList", "URL0"));
    // A file-size limit makes the side file's write fail, as a full disk would.
    BOOL written = TRUE;
    // The old file has 25 bytes and fits the limit; the 200-letter value cannot.
    ASSERT_TRUE(WithFileSizeLimit(64, [&] {
        written = WritePrivateProfileString("HotList", "URL1", std::string(200, 'x').c_str(),
                                            "wveltra.ini");
    }));
    EXPECT_FALSE(written);
    EXPECT_EQ(old, home.read("wveltra.ini"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.path("wveltra.ini.new"))));
    EXPECT_EQ("none", read("HotList", "URL1", "none"));
    EXPECT_EQ("http://a/", read("HotList", "URL0"));
}

// Several keys of a section go in one write: all of them, in order and in
// place of the old values, or none, with the old file kept byte for byte.
TEST(Profile, KeysWrittenTogetherAreAllWrittenOrNone) {
    enum class Block { None, ReadOnlyFile, SizeLimit, RefusedValue };
    // x exists already and is replaced where it stands; y and width are new and go to the end of
    // their section, before [HotList].
    const ProfileEntries keys = {{"x", "10"}, {"y", "20"}, {"width", "640"}};
    for (Block block : {Block::None, Block::ReadOnlyFile, Block::SizeLimit, Block::RefusedValue}) {
        ScopedHome home;
        const std::string old = "[Main Window]\nx=1\nheight=480\n[HotList]\nURL0=http://a/\n";
        home.write("wveltra.ini", old);
        EXPECT_EQ("1", read("Main Window", "x"));
        ProfileEntries entries = keys;
        // The refused value comes last, after three good ones, so a call that wrote keys one at a
        // time would leave those behind.
        if (block == Block::RefusedValue)
            entries.push_back({"note", "two\nlines"});
        if (block == Block::ReadOnlyFile)
            chmod(home.path("wveltra.ini").c_str(), 0444);
        BOOL written = FALSE;
        auto write = [&] {
            written = WritePrivateProfileKeys("Main Window", entries, "wveltra.ini");
        };
        if (block == Block::SizeLimit) {
            // The old file has 54 bytes and the new one would have 77, so a limit at the old size
            // stops the write partway.
            ASSERT_TRUE(WithFileSizeLimit(old.size(), write));
        } else {
            write();
        }
        // An enum class value cannot be streamed as it is, so failures show its number.
        const int row = static_cast<int>(block);
        if (block == Block::None) {
            EXPECT_TRUE(written);
            EXPECT_EQ("[Main Window]\r\nx=10\r\nheight=480\r\ny=20\r\nwidth=640\r\n[HotList]\r\n"
                      "URL0=http://a/\r\n",
                      home.read("wveltra.ini"));
        } else {
            EXPECT_FALSE(written) << row;
            EXPECT_EQ(old, home.read("wveltra.ini")) << row;
            EXPECT_EQ("1", read("Main Window", "x")) << row;
            EXPECT_EQ("dflt", read("Main Window", "y")) << row;
        }
    }
}
