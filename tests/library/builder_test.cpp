// The HTML and plain-text streams as the library runs them on its own: through
// the builder table, here with a recording builder in place of the document's,
// and with no builder at all.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "library/htanchor.h"
#include "library/htext.h"
#include "library/htinit.h"
#include "library/html.h"
#include "library/htupcall.h"
#include "library/winutils.h"
#include "recorders.h"

namespace {

// Every builder call and search bar change, one line each; characters in a
// row make one line.
std::vector<std::string> calls;
// Counted apart from the calls, so the expected call lists need no line for it.
int stylesPrepared = 0;
// The answer hasDocument gives for a handle that is not null; a test clears it to act as a page
// without a document.
bool withDocument = true;

void record(const std::string& line) {
    calls.push_back(line);
}

// The recorder's handle and styles are tokens: the library never looks inside.
char handleCell;
// The address of a cell serves as the style. Map nodes do not move when others are added, so an
// address handed out earlier stays valid.
std::map<std::string, char> styleCells;

HText* handle() {
    return reinterpret_cast<HText*>(&handleCell);
}

// Goes back from a cell's address to its name. A pointer that came from elsewhere, null included,
// gives "-".
std::string nameOf(HTStyle* style) {
    for (auto& [name, cell] : styleCells)
        if (reinterpret_cast<HTStyle*>(&cell) == style)
            return name;
    return "-";
}

int none(HText*) {
    return 0;
}

// The lambdas capture nothing and write to the variables above, so every table made here shares
// one record.
HTBuilder recorder() {
    HTBuilder b{};
    b.newText = [](HTParentAnchor*, HTStream*) {
        record("new");
        return handle();
    };
    b.setTitle = [](HText*, const char* title) {
        record(std::string("title ") + title);
        return 0;
    };
    b.setIndex = [](HText*) {
        record("index");
        return 0;
    };
    b.beginAppend = [](HText*) {
        record("begin");
        return 0;
    };
    b.endAppend = [](HText*) {
        record("end");
        return 0;
    };
    // Bold and italics leave no line, so a change of either does not split a run of characters.
    b.beginBold = b.endBold = b.beginItalics = b.endItalics = none;
    b.setStyle = [](HText*, HTStyle* style) {
        record("style " + nameOf(style));
        return 0;
    };
    b.appendCharacter = [](HText*, char c) {
        // The search from position 0 tests for the prefix only. After 'a' and 'b' the last line
        // reads "chars ab"; any other recorded line in between makes the next character start a
        // new one.
        if (calls.empty() || calls.back().rfind("chars ", 0) != 0)
            record("chars ");
        calls.back() += c;
        return 0;
    };
    b.appendText = [](HText*, const char* text) {
        record(std::string("text ") + text);
        return 0;
    };
    b.appendParagraph = [](HText*) {
        record("paragraph");
        return 0;
    };
    b.hasDocument = [](HText* text) { return text && withDocument ? 1 : 0; };
    // Any handle other than the one newText returned is named in the line, so a mix-up shows in
    // the comparison.
    b.endPage = [](HText* text, int how) {
        record(std::string(how == HTEXT_PAGE_HTML ? "page html" : "page plain") +
               (text == handle() ? "" : " of another handle"));
        return 0;
    };
    b.prepareStyles = [] { ++stylesPrepared; };
    // The first request for a name creates its cell and later ones find the same, so equal names
    // give equal styles.
    b.styleNamed = [](const char* name) { return reinterpret_cast<HTStyle*>(&styleCells[name]); };
    b.destroyStyles = [] {
        record("destroy styles");
        return 0;
    };
    return b;
}

HTParentAnchor* anchorOf(const char* address) {
    return HTAnchor_parent(HTAnchor_findAddress(address));
}

// The order is fixed: the text, its end, then the free, after which the stream may not be touched.
void feed(HTStream* s, const std::string& text) {
    s->isa->put_string(s, text.c_str());
    s->isa->end_document(s);
    s->isa->free(s);
}

class Recorded : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saved first, because the tables are shared by the whole program and TearDown has to put
        // them back.
        builder_ = HTGetBuilder();
        upcalls_ = HTGetUpcalls();
        HTSetBuilder(recorder());
        HTUpcalls u{};
        u.showSearchBar = [](int show) { record("search bar " + std::to_string(show)); };
        HTSetUpcalls(u);
        HTML_destroy_styles(); // the stream fetches the recorder's styles
        // Dropping the styles can itself record a line through the recorder, so the list is
        // emptied only afterwards.
        calls.clear();
        stylesPrepared = 0;
        withDocument = true;
    }
    void TearDown() override {
        // Done while the recorder is still in place: the styles held now are its tokens and must
        // not reach the builder that is put back next.
        HTML_destroy_styles();
        HTSetBuilder(builder_);
        HTSetUpcalls(upcalls_);
    }
    HTBuilder builder_;
    HTUpcalls upcalls_;
};

} // namespace

TEST_F(Recorded, AnHtmlPageEndsInOneHandoverAfterTheSearchBar) {
    struct Case {
        const char* address;
        const char* html;
        bool document;
        std::vector<std::string> expected;
    } cases[] = {
        {"http://h/a.html",
         "<TITLE>T</TITLE><H1>A</H1>b",
         true,
         {"new", "begin", "title T", "style Heading1", "chars A", "style Normal", "chars b",
          "search bar 0", "page html"}},
        // A searchable page is marked once more at its end, before the bar shows.
        {"http://h/find",
         "<ISINDEX>x",
         true,
         {"new", "begin", "index", "chars x", "index", "search bar 1", "page html"}},
        // Without a document the search bar is left alone; the handle still
        // goes back to the builder, which frees it.
        {"http://h/none", "<ISINDEX>x", false, {"new", "begin", "index", "chars x", "page html"}},
    };
    for (const Case& c : cases) {
        calls.clear();
        // Set before the page is made, so the stream sees the same answer for its whole life.
        withDocument = c.document;
        feed(HTMLPresent(nullptr, anchorOf(c.address), nullptr), c.html);
        EXPECT_EQ(c.expected, calls) << c.html;
    }
}

TEST_F(Recorded, TheCommentEndOfAProgramTextPrecedesTheHandover) {
    Record sink;
    HTStream* s = HTMLToC(nullptr, anchorOf("http://h/c.html"), NewRecordingStream(&sink));
    feed(s, "<PRE>x</PRE>");
    // The search bar comes first, then the comment end, then the handover.
    std::vector<std::string> expected = {
        "new",      "begin",        "style Preformatted", "text  */\n", "chars x",
        "text /* ", "style Normal", "search bar 0",       "chars  */ ", "page html"};
    EXPECT_EQ(expected, calls);
    EXPECT_EQ(1, sink.ended);
    EXPECT_EQ(1, sink.freed) << "the target ends and goes after the handover";
}

TEST_F(Recorded, APlainPageIsHandedOverAfterItsAppendEnded) {
    HTStream* s = HTPlainPresent(nullptr, anchorOf("http://h/t.txt"), nullptr);
    // Single characters and blocks reach the builder one character at a time and join into "a\nb"
    // in the record, while a string arrives whole as one text call.
    s->isa->put_character(s, 'a');
    s->isa->put_block(s, "\nb", 2);
    feed(s, "c\nd");
    std::vector<std::string> expected = {"new",       "style Example", "begin",     "chars a\nb",
                                         "text c\nd", "end",           "page plain"};
    EXPECT_EQ(expected, calls);
}

TEST_F(Recorded, TheCleanUpDestroysTheStylesAndTheNextPageFetchesThemAgain) {
    feed(HTMLPresent(nullptr, anchorOf("http://h/1.html"), nullptr), "<H1>a</H1>");
    feed(HTMLPresent(nullptr, anchorOf("http://h/2.html"), nullptr), "<H1>b</H1>");
    EXPECT_EQ(1, stylesPrepared) << "the table is filled once";

    calls.clear();
    // The recorder is still the builder here, so the one line that follows shows the clean-up
    // giving the styles back through the table.
    libhtxMemoryCleanup();
    EXPECT_EQ(std::vector<std::string>{"destroy styles"}, calls);

    calls.clear();
    feed(HTMLPresent(nullptr, anchorOf("http://h/3.html"), nullptr), "<H1>c</H1>");
    EXPECT_EQ(2, stylesPrepared) << "a page after the clean-up sets the styles up again";
    // Guards the index below: "new" and "begin" come first, so the heading's style is the third
    // line.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ("style Heading1", calls[2]);
}

// Runs without the Recorded fixture and relies on its TearDown having put back the builder that
// was there before.
TEST(NoBuilder, PagesAreBuiltIntoNothing) {
    const HTUpcalls saved = HTGetUpcalls();
    // Static, so the lambda can write to it without a capture.
    static int bar;
    // A value the search bar upcall is not expected to pass, so any call would show.
    bar = -1;
    HTUpcalls u{};
    u.showSearchBar = [](int show) { bar = show; };
    HTSetUpcalls(u);
    CapturedOutput out;
    feed(HTMLPresent(nullptr, anchorOf("http://h/alone.html"), nullptr),
         "<TITLE>t</TITLE><ISINDEX><UL><LI><A HREF=x>x</A></UL><IMG SRC=i.gif>");
    feed(HTPlainPresent(nullptr, anchorOf("http://h/alone.txt"), nullptr), "text");
    // Put back before the checks; the upcall is not needed once both pages are done.
    HTSetUpcalls(saved);
    EXPECT_EQ(-1, bar) << "no document, no search bar";
    EXPECT_EQ("", out.all());
}
