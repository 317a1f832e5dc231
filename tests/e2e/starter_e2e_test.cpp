// The starter settings file as a new user gets it: scripts/starter-settings
// puts resources/wveltra.ini into the settings folder with the checkout's home
// page, leaves a settings file that is there alone, and the browser started
// from the copy shows its home page in the styles' own faces and sizes.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <QFontInfo>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "browser.h"
#include "document/htstyle.h"
#include "library/htfile.h"
#include "library/htformat.h"
#include "library/htinit.h"
#include "library/winutils.h"
#include "platform/gdi/gdi.h"
#include "platform/testing/gdi.h"
#include "servers.h"

// Each test runs the script as a child process whose environment names the settings folder, then
// checks the result from the outside. The helpers read the copy back through the library's own
// profile and address functions, and withHome builds the text the copy should have, so the script
// is held to what the browser reads. The last two tests go on to load the copy, one into the
// format table and one into a running browser, so the script has to succeed before either starts.
extern char** environ;

namespace {

const std::string kSource = VELTRA_SOURCE_DIR;

// Runs the script with the settings variables given (and no others of them);
// the exit status, or -1.
int runStarter(const std::string& script, const std::vector<std::string>& settings) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        // rfind with position 0 matches only at the start, so a variable that merely contains one
        // of these names further on is kept.
        if (v.rfind("VELTRA_HOME=", 0) != 0 && v.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
            v.rfind("HOME=", 0) != 0)
            env.push_back(v);
    }
    env.insert(env.end(), settings.begin(), settings.end());
    // These pointers lead into the strings of env, so env must not change from here until the
    // spawn.
    std::vector<char*> envp;
    for (std::string& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string path = script;
    char* argv[] = {path.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = 0;
    // A child ended by a signal has no exit status and counts as -1, like a failed spawn.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A missing entry and an empty one both give "", so a test that needs the line to be absent must
// compare the file's text as well.
std::string homeAddress(const std::string& ini) {
    char value[256];
    GetPrivateProfileString("HotList", "URL0", "", value, sizeof value, ini.c_str());
    return value;
}

// The local path the browser makes of a file: address.
std::string localPath(const std::string& address) {
    char* local = HTLocalName(address.c_str());
    // The string takes its copy before the block is freed.
    std::string path = local ? local : "";
    WinFree(local);
    return path;
}

// The copy is the source file with the home page entry under [HotList] and
// the annotation folder beside the copy under [Annotations].
std::string withHome(const std::string& address, const std::string& folder) {
    std::string text = readFile(kSource + "/resources/wveltra.ini");
    std::size_t at = text.find("[HotList]\n");
    if (at == std::string::npos)
        return "";
    // 10 is the length of "[HotList]\n", so the entry becomes the section's first line. An empty
    // address adds no line at all.
    text.insert(at + 10, address.empty() ? "" : "URL0=" + address + "\n");
    at = text.find("[Annotations]\n");
    if (at == std::string::npos)
        return "";
    // 14 is the length of "[Annotations]\n". The section is looked up after the first insertion,
    // which may have moved it.
    return text.insert(at + 14, "Directory=" + folder + "/annotate\n");
}

// A copy of what the script needs, at `top`.
void copyCheckout(const std::string& top) {
    namespace fs = std::filesystem;
    fs::create_directories(top + "/scripts");
    fs::create_directories(top + "/resources");
    // copy_file carries the permission bits over, so the copied script can still be executed. It
    // fails on a target that exists, so `top` has to be fresh.
    fs::copy_file(kSource + "/scripts/starter-settings", top + "/scripts/starter-settings");
    for (const char* name : {"wveltra.ini", "home.html"})
        fs::copy_file(kSource + "/resources/" + name, top + "/resources/" + name);
}

} // namespace

TEST(StarterSettings, GoesIntoTheFirstSettingsFolderSetWithThisCheckoutsHomePage) {
    TempDir dir;
    const std::string v = dir.path() + "/v", x = dir.path() + "/x", h = dir.path() + "/h";
    // The cases step down the order of precedence: VELTRA_HOME is used as it is, an empty one
    // gives way to XDG_CONFIG_HOME with /veltra added, and an empty XDG_CONFIG_HOME gives way to
    // .config/veltra under HOME.
    const struct {
        std::vector<std::string> settings;
        std::string file;
    } cases[] = {
        {{"VELTRA_HOME=" + v, "XDG_CONFIG_HOME=" + x, "HOME=" + h}, v + "/wveltra.ini"},
        {{"VELTRA_HOME=", "XDG_CONFIG_HOME=" + x, "HOME=" + h}, x + "/veltra/wveltra.ini"},
        {{"XDG_CONFIG_HOME=", "HOME=" + h}, h + "/.config/veltra/wveltra.ini"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(v);
        std::filesystem::remove_all(x);
        std::filesystem::remove_all(h);
        ASSERT_EQ(0, runStarter(kSource + "/scripts/starter-settings", c.settings)) << c.file;
        ASSERT_TRUE(std::filesystem::exists(c.file)) << c.file;
        const std::string home = homeAddress(c.file);
        EXPECT_EQ(0u, home.rfind("file://", 0)) << home;
        EXPECT_EQ(kSource + "/resources/home.html", localPath(home));
        const std::string folder = std::filesystem::path(c.file).parent_path().string();
        // The address comes from the copy itself, so this compares everything around it; the
        // address is checked separately above.
        EXPECT_EQ(withHome(home, folder), readFile(c.file))
            << "the rest is the starter file as it is";
        auto perms =
            std::filesystem::status(std::filesystem::path(c.file).parent_path()).permissions();
        // Users outside the owner and group get no rights to the settings folder.
        EXPECT_EQ(std::filesystem::perms::none, perms & std::filesystem::perms::others_all);
    }
}

TEST(StarterSettings, LeavesASettingsFileThatIsThereInAnyCaseOfLetters) {
    for (const char* name : {"wveltra.ini", "WVELTRA.INI", "wveltra.INI"}) {
        TempDir dir;
        dir.write(name, "[Main]\nmine=1\n");
        ASSERT_EQ(0,
                  runStarter(kSource + "/scripts/starter-settings", {"VELTRA_HOME=" + dir.path()}))
            << name;
        // With a name in other letters, a second wveltra.ini could appear beside it on a
        // case-sensitive file system; the count catches that.
        int files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
            ++files;
        EXPECT_EQ(1, files) << name;
        EXPECT_EQ("[Main]\nmine=1\n", dir.read(name)) << name;
    }
}

TEST(StarterSettings, TheHomeAddressEscapesThePathAndIsLeftOutWhenTooLong) {
    TempDir dir;
    // The space and # must not appear raw in the address, and the % shows in the round trip
    // through localPath.
    const std::string odd = dir.path() + "/my checkout #1 100%";
    copyCheckout(odd);
    const std::string oddIni = dir.path() + "/odd";
    ASSERT_EQ(0, runStarter(odd + "/scripts/starter-settings", {"VELTRA_HOME=" + oddIni}));
    const std::string home = homeAddress(oddIni + "/wveltra.ini");
    EXPECT_EQ(std::string::npos, home.find_first_of(" #")) << home;
    EXPECT_EQ(odd + "/resources/home.html", localPath(home));

    // 255 characters are all the browser reads of the address.
    const std::string deep = dir.path() + "/" + std::string(100, 'a') + "/" +
                             std::string(100, 'b') + "/" + std::string(100, 'c');
    // Three names of 100 characters and their slashes come to 303 before the script's folder is
    // added, so the address is over 255 whatever the temporary folder is called.
    copyCheckout(deep);
    const std::string deepIni = dir.path() + "/deep";
    ASSERT_EQ(0, runStarter(deep + "/scripts/starter-settings", {"VELTRA_HOME=" + deepIni}));
    EXPECT_EQ("", homeAddress(deepIni + "/wveltra.ini"));
    EXPECT_EQ(withHome("", deepIni), readFile(deepIni + "/wveltra.ini"));
}

TEST(StarterSettings, LinkedImagesAndDocumentsOpenInTheDesktopsViewer) {
    ScopedHome home;
    ASSERT_EQ(0, runStarter(kSource + "/scripts/starter-settings", {"VELTRA_HOME=" + home.dir()}));
    // The table is rebuilt after the script has run, so that its viewers come from the new file.
    HTFormatCleanup();
    HTFormatInit();
    std::map<std::string, std::string> viewers;
    // The walk advances this copy and leaves HTPresentations at its head.
    HTList cursor = HTPresentations;
    while (auto* row = static_cast<HTPresentation*>(HTList_IncObject(&cursor)))
        if (row->command)
            viewers[HTAtom_name(row->rep)] = row->command;
    HTFormatCleanup();
    const std::map<std::string, std::string> desktop = {
        {"image/gif", "xdg-open %ls"},
        {"image/jpeg", "xdg-open %ls"},
        {"image/png", "xdg-open %ls"},
        {"application/pdf", "xdg-open %ls"},
        {"application/postscript", "xdg-open %ls"},
    };
    // Comparing whole maps also fails on a viewer that is not expected.
    EXPECT_EQ(desktop, viewers);
}

TEST(StarterSettings, TheBrowserShowsItsHomePageWithHeadingsLargerThanTheBodyInAnotherFace) {
    TempDir dir;
    ASSERT_EQ(0, runStarter(kSource + "/scripts/starter-settings", {"VELTRA_HOME=" + dir.path()}));
    Browser b(dir.read("wveltra.ini"));
    ASSERT_TRUE(b.start());
    EXPECT_TRUE(b.checked(ID_OPTIONS_DISPLAYINLINEIMAGES));
    ASSERT_TRUE(b.enabled(ID_HOME));
    b.command(ID_HOME);
    ASSERT_EQ("Veltra", b.title());
    EXPECT_EQ(homeAddress(b.home.path("wveltra.ini")), b.urlField());
    EXPECT_TRUE(b.messages().empty());

    // Each style's font as the drawing layer realises it.
    struct Realised {
        std::string family;
        int pixels;
        bool bold, italic, fixed;
    };
    auto realised = [](const char* name) {
        HTStyle* style = HTStyleNamed(styleSheet, name);
        // A missing style or font gives an empty family and 0 pixels, which fails the expectations
        // instead of dereferencing null.
        if (!style || !style->font)
            return Realised{"", 0, false, false, false};
        // QFontInfo describes the font actually matched, not the one asked for, so a substituted
        // face shows up here.
        QFontInfo info(platform::RealizeFont(*style->font));
        return Realised{info.family().toStdString(), info.pixelSize(), info.bold(), info.italic(),
                        info.fixedPitch()};
    };
    const Realised body = realised("Normal");
    EXPECT_EQ("Liberation Serif", body.family);
    EXPECT_EQ(16, body.pixels);
    EXPECT_FALSE(body.bold || body.fixed);
    // Starts above any expected heading size so that Heading1 passes; from then on each size must
    // be strictly smaller than the last.
    int above = 1000;
    for (int i = 1; i <= 7; ++i) {
        const std::string name = "Heading" + std::to_string(i);
        const Realised h = realised(name.c_str());
        EXPECT_EQ("Liberation Sans", h.family) << name;
        EXPECT_TRUE(h.bold) << name;
        EXPECT_FALSE(h.fixed) << name;
        EXPECT_LT(h.pixels, above) << name << " is smaller than the heading above it";
        EXPECT_GE(h.pixels, body.pixels) << name;
        above = h.pixels;
    }
    // Heading7 may equal the body size, but Heading6 may not, and since the sizes fall strictly,
    // Heading1 to Heading5 are larger too.
    EXPECT_GT(realised("Heading6").pixels, body.pixels);
    for (const char* name : {"Menu", "Dir", "Address", "BlockQuote"})
        EXPECT_EQ("Liberation Serif", realised(name).family) << name;
    for (const char* name : {"Address", "BlockQuote"})
        EXPECT_TRUE(realised(name).italic) << name;
    for (const char* name : {"Example", "Preformatted", "Listing"}) {
        const Realised r = realised(name);
        EXPECT_EQ("Liberation Mono", r.family) << name;
        EXPECT_TRUE(r.fixed) << name;
    }

    // On the page: the heading's line is taller than a line of body text, and
    // the README link names the checkout's README.
    int headingHeight = 0, bodyHeight = 0;
    std::string readme;
    for (CHyperTextObj* o = b.doc()->GetObjList(); o; o = o->Next()) {
        const std::string text = o->GetString() ? o->GetString()->c_str() : "";
        const std::string style = o->getStyle() && o->getStyle()->name ? o->getStyle()->name : "";
        if (style == "Heading1" && text.find("Veltra") != std::string::npos)
            headingHeight = o->m_rect.Height();
        // The first matching body object sets the height and later ones are ignored.
        if (style == "Normal" && text.find("browser") != std::string::npos && !bodyHeight)
            bodyHeight = o->m_rect.Height();
        if (o->getAnchor() && text.find("README") != std::string::npos)
            readme = o->getAnchor()->c_str();
    }
    EXPECT_GT(bodyHeight, 0);
    // Integer arithmetic: a body height of 19 gives 57 / 2 = 28, so the heading needs at least 29.
    // A heading that was not found stays 0 and fails.
    EXPECT_GT(headingHeight, bodyHeight * 3 / 2);
    EXPECT_EQ(kSource + "/README.md", localPath(readme)) << readme;
}
