/*
 * Feeds HTML text to the SGML parser and checks the stream of events it sends to its target. The
 * target is a Recorder, whose callbacks append each event to one log string, so a whole parse can
 * be compared with a single expected text. Most tests are tables of input, expected events and
 * optionally one trace line, run with tracing switched on; the rest call the parser directly for
 * zero bytes, very long tokens, memory use and feeding in pieces. The order of calls is fixed:
 * create the stream, feed it, end the document, free it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fixtures.h"
#include "library/htmldtd.h"
#include "library/sgml.h"
#include "library/winutils.h"
#include "platform/kernel/memory.h"

namespace {

// Records every event as text: [NAME ATTR=value ATTR] for a start with its
// present attributes, [/NAME] for an end, (name) for an entity, the text
// itself, and |end and |free.
struct Recorder : _HTStructured {
    // Collects all events in the order they arrive. The target outlives the stream that writes to
    // it, so the log can still be read after the stream is freed.
    std::string log;
};

// Valid because each target handed to the parser in these tests is a Recorder, which derives from
// the structure the callbacks receive.
Recorder* rec(HTStructured* me) {
    return static_cast<Recorder*>(me);
}

// Only notes the call. The Recorder is a local variable of the test, so there is nothing to
// release here.
void r_free(HTStructured* me) {
    rec(me)->log += "|free";
}
void r_end_document(HTStructured* me) {
    rec(me)->log += "|end";
}
// Text arrives here, through r_put_string or through r_write, and leaves the same trace in the
// log. The tests therefore fix what text comes out, not how the parser divides it among calls.
void r_put_character(HTStructured* me, char c) {
    rec(me)->log += c;
}
void r_put_string(HTStructured* me, const char* s) {
    rec(me)->log += s;
}
void r_write(HTStructured* me, const char* p, int n) {
    // The block is counted, not terminated, so a zero byte that slipped through the parser would
    // show up in the log and fail the comparison.
    rec(me)->log.append(p, n);
}
// Both arrays run parallel to the tag's attribute table. Names are printed from that table and in
// its order, so <a href=x> is logged as [A HREF=x] whatever the case of the input.
void r_start_element(HTStructured* me, int n, const int* present, const char* const* value) {
    const _tag& tag = HTML_dtd.tags[n];
    std::string& log = rec(me)->log;
    log += "[";
    log += tag.name;
    for (int i = 0; i < tag.number_of_attributes; ++i) {
        // The value is looked at only for an attribute marked present, because an entry that is
        // not present may still hold the value of an earlier tag.
        if (!present[i])
            continue;
        log += " ";
        log += tag.attributes[i].name;
        // A null value means the attribute was named without one and logs NAME alone; an empty
        // string is a value and logs "HREF=".
        if (value[i]) {
            log += "=";
            log += value[i];
        }
    }
    log += "]";
}
void r_end_element(HTStructured* me, int n) {
    rec(me)->log += std::string("[/") + HTML_dtd.tags[n].name + "]";
}
void r_put_entity(HTStructured* me, int e) {
    rec(me)->log += std::string("(") + HTML_dtd.entity_names[e] + ")";
}

// The entries are positional and must follow the member order of HTStructuredClass. The compiler
// would not notice r_free and r_end_document being swapped, as their types are the same; the check
// of the tail in parse would.
constexpr HTStructuredClass RecorderClass = {
    "Recorder", r_free,          r_end_document, r_put_character, r_put_string,
    r_write,    r_start_element, r_end_element,  r_put_entity,
};

// Feeds `input` as one block (zero bytes included) and returns the events
// before end_document and free, which must come last and once each.
std::string parse(const std::string& input) {
    Recorder target;
    target.isa = &RecorderClass;
    HTStream* s = SGML_new(&HTML_dtd, &target);
    EXPECT_NE(nullptr, s);
    if (!s)
        return "";
    // The length is passed along instead of relying on a terminator, which is what lets a test put
    // zero bytes in the middle of the input.
    s->isa->put_block(s, input.data(), static_cast<int>(input.size()));
    s->isa->end_document(s);
    s->isa->free(s);
    const std::string tail = "|end|free";
    // The smaller of the two sizes keeps the start position from wrapping below zero when the log
    // is shorter than the nine characters of the tail, so a parser that sent too little gives a
    // failed check and not an exception.
    EXPECT_EQ(tail, target.log.substr(target.log.size() - std::min(target.log.size(), tail.size())))
        << target.log;
    // For a log shorter than the tail the subtraction wraps to a huge count, which substr limits
    // to the text there is.
    return target.log.substr(0, target.log.size() - tail.size());
}

// A row holds only one trace line, so an input that should write two of them appears twice in its
// table with the same events.
struct Case {
    const char* input;
    const char* events;
    const char* trace; // a line the trace must hold, or null
};

void run(const Case* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        // A new capture for each row, so a trace line left by an earlier input cannot satisfy this
        // one.
        CapturedOutput out;
        WWW_TraceFlag = 1;
        // The input becomes a std::string up to its first zero byte. Inputs that contain zero
        // bytes therefore cannot go in a table and are passed to parse directly.
        std::string events = parse(c.input);
        WWW_TraceFlag = 0;
        EXPECT_EQ(c.events, events) << "input: " << c.input;
        if (c.trace) {
            EXPECT_NE(std::string::npos, out.all().find(c.trace))
                << "input: " << c.input << "\ntrace:\n"
                << out.all();
        }
    }
}

// Takes the row count from the array type, so a table can grow without a number to keep in step.
template <std::size_t N> void run(const Case (&cases)[N]) {
    run(cases, N);
}

} // namespace

TEST(SGML, EveryElementEntityAndAttributeIsFound) {
    ASSERT_EQ(36, HTML_dtd.number_of_tags);
    ASSERT_EQ(100, HTML_dtd.number_of_entities);
    for (int n = 0; n < HTML_dtd.number_of_tags; ++n) {
        const _tag& tag = HTML_dtd.tags[n];
        // The input is built from the same table that is being tested, with each attribute given
        // the value "v" in table order. A name the parser cannot find again would be missing from
        // the events.
        std::string input = std::string("<") + tag.name;
        std::string expected = std::string("[") + tag.name;
        for (int i = 0; i < tag.number_of_attributes; ++i) {
            input += std::string(" ") + tag.attributes[i].name + "=v";
            expected += std::string(" ") + tag.attributes[i].name + "=v";
        }
        EXPECT_EQ(expected + "]", parse(input + ">")) << tag.name;
    }
    for (int e = 0; e < HTML_dtd.number_of_entities; ++e) {
        std::string name = HTML_dtd.entity_names[e];
        EXPECT_EQ("(" + name + ")", parse("&" + name + ";")) << name;
        if (e > 0) {
            // Strictly less, so this also rules out the same name appearing twice.
            EXPECT_LT(std::string(HTML_dtd.entity_names[e - 1]), name) << "in byte order";
        }
    }
    // Each entity of HTML 2.0 and of the ISO 8859-1 set of HTML 3.2 gives its
    // Windows-1252 byte; together they cover 0xA0 to 0xFF.
    const struct {
        const char* name;
        unsigned char byte;
    } bytes[] = {
        {"amp", '&'},     {"gt", '>'},      {"lt", '<'},     {"quot", '"'},    {"AElig", 198},
        {"szlig", 223},   {"yuml", 255},    {"nbsp", 0xA0},  {"iexcl", 0xA1},  {"copy", 0xA9},
        {"reg", 0xAE},    {"shy", 0xAD},    {"deg", 0xB0},   {"plusmn", 0xB1}, {"micro", 0xB5},
        {"middot", 0xB7}, {"frac12", 0xBD}, {"times", 0xD7}, {"divide", 0xF7}, {"eacute", 0xE9},
    };
    for (const auto& b : bytes) {
        // Stays -1 if the name is not in the table, and the assertion after the search then ends
        // the test before the value is used as an index.
        int e = -1;
        for (int i = 0; i < HTML_dtd.number_of_entities; ++i)
            if (std::string(HTML_dtd.entity_names[i]) == b.name)
                e = i;
        ASSERT_LE(0, e) << b.name;
        EXPECT_EQ(b.byte, HTML_entity_char[e]) << b.name;
        EXPECT_EQ(b.byte, HTML_dtd.entity_chars[e]) << b.name;
    }
    // The range 0xA0 to 0xFF has 96 bytes. With 100 entities, four of which (amp, gt, lt and quot)
    // lie below it, full coverage means that each byte in the range belongs to exactly one entity.
    bool covered[256] = {};
    for (int e = 0; e < HTML_dtd.number_of_entities; ++e)
        covered[HTML_entity_char[e]] = true;
    // The counter is an int because an unsigned char could never exceed 0xFF and the loop would
    // not end.
    for (int byte = 0xA0; byte <= 0xFF; ++byte)
        EXPECT_TRUE(covered[byte]) << byte;
}

TEST(SGML, References) {
    // A known name is reported as an entity event, a numeric reference as a plain character. Names
    // are matched with their case, so AMP is unknown and stays as written. The number 8364 is 20AC
    // in hexadecimal, and both forms give the byte 0x80; 321 has no Windows-1252 byte and gives
    // "?". A reference without any digits gives nothing.
    const Case cases[] = {
        {"&amp; x", "(amp) x", nullptr},
        // A terminator other than ';' stays: text, or the start of markup.
        {"&amp x", "(amp) x", nullptr},
        {"caf&eacute.", "caf(eacute).", nullptr},
        {"&amp<B>x", "(amp)[B]x", nullptr},
        {"&amp&lt;", "(amp)(lt)", nullptr},
        {"&foo<B>", "&foo[B]", nullptr},
        {"&<B>", "&[B]", nullptr},
        {"&#65<B>", "A[B]", nullptr},
        {"&#65 x", "A x", nullptr},
        {"&quot;&nbsp;&copy;&reg;&shy;&deg;", "(quot)(nbsp)(copy)(reg)(shy)(deg)", nullptr},
        {"&lt;&gt;&AElig;", "(lt)(gt)(AElig)", nullptr},
        {"&foo; x", "&foo; x", "SGML: Unknown entity foo\r\n"},
        {"&AMP;", "&AMP;", "SGML: Unknown entity AMP\r\n"},
        {"a & b", "a & b", nullptr},
        {"&#65;", "A", nullptr},
        {"&#x41;", "A", nullptr},
        {"&#XE9;&#xe9;", "\xE9\xE9", nullptr},
        {"&#x;x", "x", nullptr},
        {"&#x20AC;", "\x80", nullptr},
        {"&#;x", "x", nullptr},
        {"&#233;", "\xE9", nullptr},
        // Past 255: the Windows-1252 byte of the Unicode character, or '?'.
        {"&#8364;", "\x80", nullptr},
        {"&#8217;&#8220;&#8221;", "\x92\x93\x94", nullptr},
        {"&#8482;", "\x99", nullptr},
        {"&#321;", "?", nullptr},
        {"&#99999999999;", "?", nullptr},
        {"&#150;", "\x96", nullptr},
        {"<PRE>&amp;</PRE>", "[PRE](amp)[/PRE]", nullptr},
        {"<A>&amp;</A><H2>&amp;</H2>", "[A](amp)[/A][H2](amp)[/H2]", nullptr},
        // A title is text the user reads: its references are expanded too.
        {"<TITLE>&amp;</TITLE>", "[TITLE](amp)[/TITLE]", nullptr},
        {"<XMP>&amp;</XMP>", "[XMP]&amp;[/XMP]", nullptr},
        {"<LISTING>&amp;</LISTING>", "[LISTING]&amp;[/LISTING]", nullptr},
        // B is never pushed: what counts is the element around it.
        {"<B>&amp;</B>", "[B](amp)[/B]", nullptr},
        {"<TITLE><B>&amp;</B></TITLE>", "[TITLE][B](amp)[/B][/TITLE]", nullptr},
    };
    run(cases);
}

TEST(SGML, Attributes) {
    // A repeated attribute counts as last written: HREF=x followed by a bare HREF is present
    // without a value. An unquoted value ends at a blank, so in SRC=a b.gif the second word is
    // taken for an attribute name.
    const Case cases[] = {
        {"<A HREF=one NAME>", "[A HREF=one NAME]", nullptr},
        {"<a href=x>", "[A HREF=x]", nullptr},
        {"<A HREF=\"A&amp;B c\">", "[A HREF=A&B c]", nullptr},
        {"<A HREF='a>b'>", "[A HREF=a>b]", nullptr},
        {"<IMG SRC='a b.gif'>", "[IMG SRC=a b.gif]", nullptr},
        {"<IMG SRC=a b.gif>", "[IMG SRC=a]", "SGML: Unknown attribute b.gif for tag IMG\r\n"},
        {"<IMG ALIGN = \"top\"  ISMAP >", "[IMG ALIGN=top ISMAP]", nullptr},
        {"<A HREF=>", "[A HREF]", "SGML: found = but no value\n"},
        {"<A FOO=bar HREF=x>", "[A HREF=x]", "SGML: Attribute value bar ignored\n"},
        {"<A HREF=x HREF>", "[A HREF]", nullptr},
        // A value left from an earlier tag is not reported as present.
        {"<A HREF=x NAME=y></A><A NAME=z>", "[A HREF=x NAME=y][/A][A NAME=z]", nullptr},
        {"<NEXTID N=27><LI COMPACT>", "[NEXTID N=27][LI COMPACT]", nullptr},
        // A token left unfinished at the end is dropped.
        {"<A HREF=x", "", nullptr},
    };
    run(cases);
}

TEST(SGML, ReferencesInAttributeValuesAreExpanded) {
    // Inside a value there are no entity events; the byte itself is put in the string. The "="
    // after a name decides against expansion even when the name is known, which keeps "&reg=3" in
    // a query intact, while "&copy 2021" is expanded and keeps its blank. The result is not
    // scanned again: "&amp;amp;" becomes "&amp;" and stops there.
    const Case cases[] = {
        {"<A HREF=\"q?a=1&amp;b=2\">", "[A HREF=q?a=1&b=2]", nullptr},
        {"<A HREF=q?a=1&amp;b=2>", "[A HREF=q?a=1&b=2]", nullptr},
        {"<A TITLE='&quot;caf&eacute;&quot; &copy 2021'>", "[A TITLE=\"caf\xE9\" \xA9 2021]",
         nullptr},
        {"<A TITLE=\"&#8220;x&#x201D; &#65;&#66\">", "[A TITLE=\x93x\x94 AB]", nullptr},
        {"<A TITLE=\"&#9731;\">", "[A TITLE=?]", nullptr},
        // Unknown names, a bare '&' and a name ended by '=' stay as written.
        {"<A HREF=\"?a=1&b=2&reg=3&foo;\">", "[A HREF=?a=1&b=2&reg=3&foo;]", nullptr},
        {"<A HREF=\"a & b &\">", "[A HREF=a & b &]", nullptr},
        {"<A HREF=\"&amp;amp;\">", "[A HREF=&amp;]", nullptr},
    };
    run(cases);
}

TEST(SGML, LiteralElements) {
    // Within these elements only the matching end tag is markup, in any mix of cases. While it is
    // being matched the characters are held back; if the match fails they come out as text, as
    // "</XM>" does when followed by ">" too early, and "</XMPX>" when the name runs on.
    const Case cases[] = {
        {"<XMP><B>x</B></XMP>", "[XMP]<B>x</B>[/XMP]", nullptr},
        {"<xmp>a</xmp>b", "[XMP]a[/XMP]b", nullptr},
        {"<XMP><></XM></XMP>", "[XMP]<></XM>[/XMP]", nullptr},
        {"<XMP></XMPX></XMP>", "[XMP]</XMPX>[/XMP]", nullptr},
        {"<LISTING>a<b</LISTING>", "[LISTING]a<b[/LISTING]", nullptr},
        {"<PLAINTEXT>x</Plaintext>y", "[PLAINTEXT]x[/PLAINTEXT]y", nullptr},
        {"<SCRIPT>a<b && c</SCRIPT>", "[SCRIPT]a<b && c[/SCRIPT]", nullptr},
        {"<style>p{}</style>x", "[STYLE]p{}[/STYLE]x", nullptr},
        // A '<' that breaks a partial match begins a new one.
        {"<XMP>a<</XMP>", "[XMP]a<[/XMP]", nullptr},
        {"<XMP><</</XMP>", "[XMP]<</[/XMP]", nullptr},
        {"<XMP></X<</XMP>", "[XMP]</X<[/XMP]", nullptr},
    };
    run(cases);
}

TEST(SGML, MalformedMarkupIsSkipped) {
    // Skipping ends at the first ">", with no regard for quotes or for the end of a comment, so
    // the rest of <FOO bar=">"> appears as text. In "<A/B>" the slash turns the tag into an end
    // tag named AB, which is unknown. An end tag with more than blanks after its name is dropped,
    // and the element gets no end event.
    const Case cases[] = {
        {"a < b> c", "a  c", "SGML: *** Unknown element \r\n"},
        {"a <> b", "a  b", nullptr},
        {"x<!-- a > b -->y", "x b -->y", nullptr},
        {"<FOO bar=\">\">x", "\">x", "SGML: *** Unknown element FOO\r\n"},
        {"<A/B>x", "x", "SGML:  `<A/' found!\r\n"},
        {"<A/B>x", "x", "Unknown end tag </AB>\r\n"},
        // As pages written as XML mark an empty element.
        {"a<BR/>b<hr/>c<A/>", "a[BR]b[HR]c[A]", nullptr},
        {"<A/>x", "[A]x", nullptr},
        {"</A B>x", "x", "SGML:  `</A ' found!\r\n"},
        // A line break or blanks between an end tag's name and its '>'.
        {"<TITLE>t</TITLE\n>x<B>y</B \r\n\t>z", "[TITLE]t[/TITLE]x[B]y[/B]z", nullptr},
        {"<B>y</B\n C>z", "[B]yz", "SGML:  `</B ' found!\r\n"},
        {"<MENU>x</MENU>", "[MENU]x[/MENU]", "SGML: Start <MENU>\r\n"},
    };
    run(cases);
}

TEST(SGML, ElementStackRecovery) {
    // An end tag that does not match the innermost open element first closes that element and is
    // then compared with the next. With H1 and A open, </UL> closes A, finds H1 and is ignored, so
    // "y" falls outside the A. Elements kept off the stack, such as B, have their end tags passed
    // on without any check for a start.
    const Case cases[] = {
        {"<H1><A>x</UL>y</H1>", "[H1][A]x[/A]y[/H1]",
         "SGML: Found </UL> when expecting </A>. </A> assumed.\r\n"},
        {"<H1><A>x</UL>y</H1>", "[H1][A]x[/A]y[/H1]",
         "SGML: Found </UL> when expecting </H1>. </UL> Ignored.\r\n"},
        {"<H1><A>x</H1>y", "[H1][A]x[/A][/H1]y",
         "SGML: Found </H1> when expecting </A>. </A> assumed.\r\n"},
        {"</B>x", "[/B]x", nullptr},
        {"</BR>x", "x", "SGML: Illegal end tag </BR> found.\n"},
        {"</H1>x", "x", "SGML: Extra end tag </H1> found and ignored.\r\n"},
        {"<P><BR><IMG SRC=a></P>", "[P][BR][IMG SRC=a]", "SGML: End   </P>\r\n"},
        // Elements still open at the end are not closed.
        {"<H1><UL>x", "[H1][UL]x", nullptr},
    };
    run(cases);
}

TEST(SGML, ZeroBytesNeverReachTheText) {
    using namespace std::string_literals;
    // The s suffix keeps the whole literal; a plain one would be cut at its first zero when
    // converted to a string.
    EXPECT_EQ("ab", parse("a\0b"s));
    // 256 is tested because its low byte is zero: reduced to eight bits it would put a zero in the
    // text, and instead it gives "?".
    EXPECT_EQ("ab?c", parse("a&#0;b&#256;c"));
    EXPECT_EQ("[A HREF=ab]", parse("<A HREF='a&#0;b'>"));
    EXPECT_EQ("&foo", parse("&foo\0"s));
    EXPECT_EQ("[XMP]<[/XMP]", parse("<XMP><\0</XMP>"s));
    EXPECT_EQ("[A HREF=x]", parse("<A HREF='x\0y'>"s)) << "a value ends at a zero byte";
}

TEST(SGML, LongTokensAreRead) {
    // Long enough to force the token storage to grow many times. The same length is tried for a
    // value, an element name, an entity name, both kinds of number and a failed match in a literal
    // element, as each is collected in a different state of the parser.
    const std::string v(100000, 'v');
    EXPECT_EQ("[A HREF=" + v + "]", parse("<A HREF=\"" + v + "\">"));
    EXPECT_EQ("x", parse("<" + std::string(100000, 'A') + ">x"));
    EXPECT_EQ("&" + v + ";", parse("&" + v + ";"));
    EXPECT_EQ("?", parse("&#" + std::string(100000, '9') + ";")); // 10^100000 - 1
    // A number this long must stay recognised as too large. If it wrapped round while its digits
    // were added up, it could end as some valid character.
    EXPECT_EQ("?", parse("&#x" + std::string(100000, 'f') + ";"));
    EXPECT_EQ("[XMP]<" + v + "[/XMP]", parse("<XMP><" + v + "</XMP>"));
}

TEST(SGML, FreeReleasesEverythingItOwns) {
    DWORD before = platform::HeldBytes();
    // Leaves H1, the outer A and UL open with attribute values stored, so freeing has to release a
    // stack that was never unwound.
    parse("<H1><A HREF=x NAME=y><UL><A HREF=z></A><B>");
    // Ends in the middle of matching an end tag inside a literal element, when characters are
    // still held back.
    parse("<XMP><A");
    EXPECT_EQ(before, platform::HeldBytes());
}

TEST(SGML, StreamClassAndCharacterFeeding) {
    Recorder target;
    target.isa = &RecorderClass;
    HTStream* s = SGML_new(&HTML_dtd, &target);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(&SGMLParser, s->isa);
    EXPECT_STREQ("SGMLParser", s->isa->name);
    // The entity is split over five calls, with only "&a" in the first. The parser has to keep its
    // state and the partial name between calls, since real input arrives in blocks cut at any
    // point.
    s->isa->put_string(s, "<A HREF=u>&a");
    s->isa->put_character(s, 'm');
    s->isa->put_character(s, 'p');
    s->isa->put_character(s, ';');
    // The same byte is passed once as a negative char and once as a positive int, and both must be
    // logged alike.
    s->isa->put_character(s, static_cast<char>(0xE9)); // a signed byte stays one character
    s->isa->put_character(s, 0xE9);
    s->isa->end_document(s);
    s->isa->free(s);
    EXPECT_EQ("[A HREF=u](amp)\xE9\xE9|end|free", target.log);

    EXPECT_EQ(nullptr, SGML_new(&HTML_dtd, nullptr)) << "no target, no stream";
}

TEST(SGML, StartingAnElementSetsOnlyTheGivenHref) {
    for (int n = 0; n < HTML_dtd.number_of_tags; ++n) {
        Recorder target;
        target.isa = &RecorderClass;
        // Without an address no attribute is marked present. Looping over all elements checks this
        // for attribute tables of every length in use.
        HTStartElement(&target, n);
        EXPECT_EQ(std::string("[") + HTML_dtd.tags[n].name + "]", target.log)
            << "no attribute of any element is present";
    }
    // Null and empty differ: an empty address is present with an empty value and logs "HREF=",
    // while null leaves the attribute out.
    const struct {
        int element;
        const char* href;
        const char* events;
    } cases[] = {
        {HTML_A, "/pub/a%20b", "[A HREF=/pub/a%20b]"},
        {HTML_A, "", "[A HREF=]"},
        {HTML_LINK, "x.html", "[LINK HREF=x.html]"},
        {HTML_A, nullptr, "[A]"},
    };
    for (const auto& c : cases) {
        Recorder target;
        target.isa = &RecorderClass;
        HTStartElement(&target, c.element, c.href);
        EXPECT_EQ(c.events, target.log);
    }
}

TEST(SGML, TracesOnlyWhileTheSwitchIsOn) {
    CapturedOutput out;
    // Every piece of this input would write a trace line with the switch on: an unknown element,
    // an end tag with nothing open, an unknown entity, an unknown attribute and a mismatched end
    // tag. It calls parse and not run because run turns the switch on, and it relies on the
    // earlier tests having turned it off again.
    parse("<FOO></H1>&foo;<A BAR=1></UL>");
    EXPECT_TRUE(out.lines.empty()) << out.all();
}
