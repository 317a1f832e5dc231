#include <gtest/gtest.h>

#include "fixtures.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/profile.h"
#include "platform/testing/profile.h"

namespace {

std::string read(const char* section, const char* key, const char* def = "dflt", DWORD size = 64,
                 const char* file = "wveltra.ini") {
    char buf[256];
    GetPrivateProfileString(section, key, def, buf, size, file);
    return buf;
}

} // namespace

TEST(Profile, MissingFileOrKeyGivesTheDefault) {
    ScopedHome home;
    EXPECT_EQ("dflt", read("Main", "Anything"));
    EXPECT_EQ(7u, GetPrivateProfileInt("Main", "Number", 7, "wveltra.ini"));
    home.write("wveltra.ini", "[Main]\nOther=1\n");
    EXPECT_EQ("dflt", read("Main", "Anything"));
    EXPECT_EQ("", read("Main", "Anything", nullptr));
}

TEST(Profile, ReadingRules) {
    ScopedHome home;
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
    EXPECT_EQ(12u, GetPrivateProfileInt("document caching", "NUMBER", 1, "wveltra.ini"));
    EXPECT_EQ(static_cast<UINT>(-3),
              GetPrivateProfileInt("Document Caching", "Negative", 1, "wveltra.ini"));
    EXPECT_EQ(0u, GetPrivateProfileInt("Document Caching", "Word", 1, "wveltra.ini"));
}

TEST(Profile, NumberedKeysReadUntilTheFirstEmpty) {
    ScopedHome home;
    home.write("wveltra.ini", "[HotList]\nURL0=http://a/\nURL1=http://b/\nURL3=http://d/\n");
    std::vector<std::string> urls;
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
    EXPECT_TRUE(WritePrivateProfileString("hotlist", "url0", "http://z/", "wveltra.ini"));
    EXPECT_TRUE(WritePrivateProfileString("New Section", "k", "v", "wveltra.ini"));
    EXPECT_EQ("http://z/", read("HotList", "URL0"));
    EXPECT_EQ("http://b/", read("HotList", "URL1"));
    EXPECT_EQ("v", read("New Section", "k"));
    std::string text = home.read("wveltra.ini");
    EXPECT_NE(std::string::npos, text.find("; keep me"));
    EXPECT_LT(text.find("URL1=http://b/"), text.find("[Main]")) << "new key stays in its section";

    EXPECT_TRUE(WritePrivateProfileString("HotList", "URL1", nullptr, "wveltra.ini"));
    EXPECT_EQ("gone", read("HotList", "URL1", "gone"));
    EXPECT_TRUE(WritePrivateProfileString("Main", nullptr, nullptr, "wveltra.ini"));
    EXPECT_EQ("gone", read("Main", "x", "gone"));
}

TEST(Profile, RefusesLineBreaksInWhatItWrites) {
    ScopedHome home;
    EXPECT_FALSE(
        WritePrivateProfileString("HotList", "URL0", "http://a/\r\nURL1=evil", "wveltra.ini"));
    EXPECT_FALSE(WritePrivateProfileString("HotList", "URL0", "a\nb", "wveltra.ini"));
    EXPECT_FALSE(WritePrivateProfileString("Hot]List", "URL0", "a", "wveltra.ini"));
    EXPECT_FALSE(WritePrivateProfileString("HotList", "U=RL0", "a", "wveltra.ini"));
    EXPECT_EQ("none", read("HotList", "URL0", "none"));
    EXPECT_EQ("none", read("HotList", "URL1", "none"));
}

TEST(Profile, TheApplicationProfileIsTheSameFile) {
    ScopedHome home;
    platform::SetAppProfileName(nullptr);
    EXPECT_EQ("platform_tests.INI", platform::AppProfileName());
    platform::SetAppProfileName("wveltra.INI");
    EXPECT_TRUE(WriteAppProfileInt("Main Window", "x", 40));
    EXPECT_TRUE(WriteAppProfileString("Normal Font", "FaceName", "Arial"));
    EXPECT_EQ(40u, GetPrivateProfileInt("Main Window", "x", 0, "wveltra.ini"));
    EXPECT_EQ("Arial", read("Normal Font", "FaceName"));
    EXPECT_EQ(40u, GetAppProfileInt("main window", "X", 0));
    EXPECT_EQ("Arial", GetAppProfileString("Normal Font", "FaceName", ""));
    platform::SetAppProfileName(nullptr);
}

TEST(Profile, ListsSectionsAndKeys) {
    ScopedHome home;
    home.write("wveltra.ini", "[A]\nk1=1\nk2=2\n[B]\n");
    char buf[64];
    DWORD n = GetPrivateProfileString("A", nullptr, "", buf, sizeof buf, "wveltra.ini");
    EXPECT_EQ(std::string("k1\0k2\0", 6), std::string(buf, n));
    n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, "wveltra.ini");
    EXPECT_EQ(std::string("A\0B\0", 4), std::string(buf, n));
}

TEST(Profile, TheWindowsDirectory) {
    ScopedHome home;
    char buf[512];
    GetWindowsDirectory(buf, sizeof buf);
    EXPECT_EQ(home.dir(), buf);
    std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    unsetenv("VELTRA_HOME");
    setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
    EXPECT_EQ("/x/cfg/veltra", platform::WindowsDirectory());
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ("/home/u/.config/veltra", platform::WindowsDirectory());
    setenv("HOME", savedHome.c_str(), 1);
}
