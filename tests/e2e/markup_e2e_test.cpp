// Real documents of the machine served by nginx and laid out in the browser's
// window: a chapter of the Debian Reference (XHTML in UTF-8, with a style
// sheet and many named <a id/> elements) and its contents page.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "browser.h"
#include "servers.h"

namespace {

const std::string kReference = "/usr/share/debian-reference/";

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The shown page's objects in order.
std::vector<CHyperTextObj*> objects(const Browser& b) {
    std::vector<CHyperTextObj*> out;
    for (CHyperTextObj* o = b.doc() ? b.doc()->GetObjList() : nullptr; o; o = o->Next())
        out.push_back(o);
    return out;
}

std::string text(const CHyperTextObj* o) {
    return o && o->GetString() ? o->GetString()->c_str() : "";
}

// The object whose text is exactly `line`, or null.
CHyperTextObj* line(const Browser& b, const std::string& line) {
    for (CHyperTextObj* o : objects(b))
        if (text(o) == line)
            return o;
    return nullptr;
}

class Reference : public ::testing::Test {
  protected:
    void SetUp() override {
        chapter = fileText(kReference + "ch08.en.html");
        contents = fileText(kReference + "index.en.html");
        css = fileText(kReference + "debian-reference.css");
        ASSERT_FALSE(chapter.empty() || contents.empty() || css.empty())
            << "the package debian-reference-en (scripts/packages.txt) is installed";
        // The same chapter with its style sheet in the head, as a STYLE element.
        const std::string link =
            "<link rel=\"stylesheet\" type=\"text/css\" href=\"debian-reference.css\"/>";
        std::string inline_ = chapter;
        std::size_t at = inline_.find(link);
        ASSERT_NE(std::string::npos, at);
        inline_.replace(at, link.size(), "<style type=\"text/css\">\n" + css + "</style>");
        nginx.put("ch08.en.html", chapter);
        nginx.put("inline.html", inline_);
        nginx.put("index.en.html", contents);
        nginx.put("debian-reference.css", css);
        ASSERT_TRUE(nginx.start()) << nginx.errorLog();
        ASSERT_TRUE(b.start());
    }
    void open(const std::string& path) {
        const std::string address = nginx.url(path);
        b.onDialog = [address](const platform::ModalRequest& r) {
            return AnswerOpenURL(r, address);
        };
        b.command(ID_FILE_OPENURL);
        platform::ProcessPendingMessages();
    }
    // Two lines of one PRE: in that order, each on its own line, in the
    // preformatted style, laid out one under the other.
    void expectPreLines(const std::string& first, const std::string& second) {
        CHyperTextObj* a = line(b, first);
        CHyperTextObj* c = line(b, second);
        ASSERT_TRUE(a && c) << first << " / " << second;
        ASSERT_TRUE(a->getStyle());
        EXPECT_STREQ("Preformatted", a->getStyle()->name) << first;
        EXPECT_TRUE(c->hasLineBreak()) << second;
        EXPECT_GT(c->m_rect.top, a->m_rect.top) << second;
        EXPECT_EQ(a->m_rect.left, c->m_rect.left) << second;
        EXPECT_GT(a->m_rect.right, a->m_rect.left) << first;
    }
    std::string chapter, contents, css;
    NginxServer nginx;
    Browser b;
};

} // namespace

TEST_F(Reference, AChapterKeepsItsPreLinesQuotesAndHidesItsStyleSheet) {
    for (const char* page : {"/ch08.en.html", "/inline.html"}) {
        SCOPED_TRACE(page);
        open(page);
        // Its title has no-break spaces, U+00A0.
        ASSERT_EQ("Chapter\xA0"
                  "8.\xA0I18N and L10N",
                  b.title());
        // Curly quotes in UTF-8, each the Windows-1252 byte that holds it.
        expectPreLines("\x93"
                       "double quoted text\x94 is not \"double quoted ASCII\"",
                       "\x91single quoted text\x92 is not 'single quoted ASCII'");
        expectPreLines("# dpkg-reconfigure keyboard-configuration",
                       "# dpkg-reconfigure console-setup");
        // Leading blanks and references in a PRE far down the page.
        expectPreLines("   +-> Linux kernel ->  Input method (ibus)  -> Gtk, Qt, X, Wayland",
                       "                          +-- Engine--+");
        // A link's text, with the quotes around a section's name.
        bool quotedLink = false;
        for (CHyperTextObj* o : objects(b)) {
            std::string t = text(o);
            EXPECT_EQ(std::string::npos, t.find("background-color")) << "no style sheet text";
            EXPECT_EQ(std::string::npos, t.find('\xE2')) << "no UTF-8 left: " << t;
            quotedLink = quotedLink ||
                         (o->getAnchor() && t.find("\x93PAM and NSS\x94") != std::string::npos);
        }
        EXPECT_TRUE(quotedLink);
    }
}

TEST_F(Reference, TheContentsPageShowsItsCopyrightSign) {
    open("/index.en.html");
    ASSERT_EQ("Debian Reference", b.title());
    CHyperTextObj* copyright = b.objectWithText("Copyright \xA9 2013-2021 Osamu Aoki", false);
    ASSERT_TRUE(copyright);
    EXPECT_GT(copyright->m_rect.right, copyright->m_rect.left) << "laid out";
}
