/*
 * Checks the stream that sits in front of a page's parser and turns UTF-8 into Windows-1252 when
 * the page is declared as UTF-8. The reader passes its output to a recording sink, whose bytes are
 * compared with the expected ones. The declaration may come from the header, a byte-order mark, an
 * XML declaration or a META in the head, and the table of cases settles which of them wins. Each
 * case runs as one block and byte by byte, as the result must not depend on how the input is cut.
 */
#include <gtest/gtest.h>

#include <string>

#include "library/htatom.h"
#include "library/htcharset.h"
#include "recorders.h"

namespace {

// What the reader gives its sink for `input`, fed as one block or byte by
// byte, with the header's charset `declared` (or none).
std::string read(const std::string& input, const char* declared, bool byBlock) {
    Record out;
    HTStream* s =
        HTCharsetReader_new(NewRecordingStream(&out), declared ? HTAtom_for(declared) : nullptr);
    EXPECT_NE(nullptr, s);
    if (!s)
        return "";
    if (byBlock)
        s->isa->put_block(s, input.data(), static_cast<int>(input.size()));
    else
        for (char c : input)
            s->isa->put_character(s, static_cast<unsigned char>(c));
    // The end comes before the release because the reader may still hold bytes: a cut sequence
    // turns into its "?" here at the latest.
    s->isa->end_document(s);
    s->isa->free(s);
    // The reader must pass the end and the release on to its sink exactly once each.
    EXPECT_EQ(1, out.ended);
    EXPECT_EQ(1, out.freed);
    return out.bytes;
}

const std::string kMeta =
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>";

} // namespace

TEST(CharsetReader, UTF8PagesBecomeWindows1252) {
    // The curly quotes become 0x93 and 0x94, C2 A9 becomes A9 and C3 A9 becomes E9. The last three
    // bytes form one character that Windows-1252 lacks, so they give a single "?".
    const std::string quoted = "\xE2\x80\x9Cq\xE2\x80\x9D \xC2\xA9 caf\xC3\xA9 \xE4\xB8\xAD";
    const std::string ansi = "\x93q\x94 \xA9 caf\xE9 ?";
    // Long enough to push the META behind it out of the part that is searched, so the page passes
    // unchanged.
    const std::string longHead(9000, ' ');
    // A byte-order mark beats the header, and the header beats a META. An XML declaration of
    // another encoding also settles the matter, while a META without a charset lets the search go
    // on to the next. `</head>` or `<body>` ends the search.
    const struct {
        const char* what;
        const char* declared;
        std::string input, output;
    } cases[] = {
        {"no declaration: unchanged", nullptr, "caf\xE9 " + quoted, "caf\xE9 " + quoted},
        {"the header names utf-8", "utf-8", quoted, ansi},
        {"the header names UTF8", "UTF8", quoted, ansi},
        {"the header names another charset", "iso-8859-1", kMeta + quoted, kMeta + quoted},
        {"a byte-order mark", nullptr, "\xEF\xBB\xBF" + quoted, ansi},
        {"a byte-order mark over the header", "iso-8859-1", "\xEF\xBB\xBF" + quoted, ansi},
        {"the start of a mark only", nullptr, "\xEF\xBBx", "\xEF\xBBx"},
        {"a mark cut by the end", nullptr, "\xEF\xBB", "\xEF\xBB"},
        {"a META of the head, the title before it too", nullptr,
         "<html><head><title>" + quoted + "</title>" + kMeta + "</head><body>" + quoted,
         "<html><head><title>" + ansi + "</title>" + kMeta + "</head><body>" + ansi},
        {"a META's CHARSET", nullptr, "<HEAD><META CHARSET='utf-8'>" + quoted,
         "<HEAD><META CHARSET='utf-8'>" + ansi},
        {"an XML declaration", nullptr, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + quoted,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + ansi},
        {"an XML declaration of another encoding", nullptr,
         "<?xml version='1.0' encoding='ISO-8859-1'?>" + kMeta + "caf\xE9",
         "<?xml version='1.0' encoding='ISO-8859-1'?>" + kMeta + "caf\xE9"},
        {"a META of another charset", nullptr, "<meta charset=\"iso-8859-1\">" + quoted,
         "<meta charset=\"iso-8859-1\">" + quoted},
        {"a META without a charset", nullptr, "<meta name=generator content=x>" + kMeta + quoted,
         "<meta name=generator content=x>" + kMeta + ansi},
        {"a META after the head", nullptr, "<head></head>" + kMeta + quoted,
         "<head></head>" + kMeta + quoted},
        {"a META in the body", nullptr, "<body>" + kMeta + quoted, "<body>" + kMeta + quoted},
        {"a META past the part searched", nullptr, longHead + kMeta + quoted,
         longHead + kMeta + quoted},
        {"a sequence cut by the end", "utf-8", "ab\xE2\x80", "ab?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.output, read(c.input, c.declared, true)) << c.what << ", as a block";
        EXPECT_EQ(c.output, read(c.input, c.declared, false)) << c.what << ", byte by byte";
    }
}

TEST(CharsetReader, ClassAndNames) {
    EXPECT_EQ(nullptr, HTCharsetReader_new(nullptr, nullptr)) << "no sink, no reader";
    Record out;
    HTStream* s = HTCharsetReader_new(NewRecordingStream(&out), nullptr);
    EXPECT_STREQ("CharsetReader", s->isa->name);
    s->isa->put_string(s, "<p>x");
    s->isa->end_document(s);
    s->isa->free(s);
    EXPECT_EQ("<p>x", out.bytes);
    for (const char* yes : {"utf-8", "UTF-8", "utf8", "Utf8"})
        EXPECT_TRUE(HTCharset_isUtf8(yes)) << yes;
    // The whole name has to match, so "utf-8x" is refused although it begins with a valid name.
    for (const char* no : {"utf-16", "iso-8859-1", "", "utf-8x"})
        EXPECT_FALSE(HTCharset_isUtf8(no)) << no;
    EXPECT_FALSE(HTCharset_isUtf8(nullptr));
}

TEST(CharsetReader, ASCIIPassesAtOnceWhileTheHeadIsSearched) {
    Record out;
    HTStream* s = HTCharsetReader_new(NewRecordingStream(&out), nullptr);
    s->isa->put_string(s, "<TITLE>S");
    EXPECT_EQ("<TITLE>S", out.bytes) << "so the page's document is made with its first bytes";
    // The first byte above ASCII could be read either way, so from here on the reader holds
    // everything back, the ASCII of the end tag included.
    s->isa->put_string(s, "\xC3\xA9</TITLE>");
    EXPECT_EQ("<TITLE>S", out.bytes) << "held until the reading is known";
    s->isa->put_string(s, kMeta.c_str());
    // The META settles the charset, and the held bytes come out converted: C3 A9, which arrived
    // before the declaration, is now E9.
    EXPECT_EQ("<TITLE>S\xE9</TITLE>" + kMeta, out.bytes);
    s->isa->end_document(s);
    s->isa->free(s);
}
