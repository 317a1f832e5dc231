/*
 * Turns the events of the SGML parser into calls on the page builder. Bytes pass through a charset
 * reader and the parser to an HTMLStream, whose stack of open elements decides whether text is
 * shown, collected as the title or dropped. The builder's text handle is made on first need, and
 * HTML_free closes the page before it ends the target behind it. HTML_new either makes such a page
 * stream or a generator that writes the markup out again. The style table is shared by the page
 * streams, filled before the first one is made and emptied by HTML_destroy_styles.
 */
#include "library/html.h"

#include <cstring>

#include "library/htaccess.h"
#include "library/htalert.h"
#include "library/htcharset.h"
#include "library/htchunk.h"
#include "library/htext.h"
#include "library/htformat.h"
#include "library/htmldtd.h"
#include "library/htparse.h"
#include "library/htstring.h"
#include "library/htupcall.h"
#include "library/sgml.h"
#include "library/winutils.h"
#include "platform/kernel/debug.h"

namespace {

// Room for the open elements at first; the stack doubles when it is full.
constexpr int kStackStart = 20;

struct StackElement {
    HTStyle* style;
    // The element number, or -1 in the bottom entry, which matches no element, so text outside any
    // element is treated as ordinary text.
    int tag_number;
};

struct HTMLStream : _HTStructured {
    HTParentAnchor* node_anchor;
    HText* text;
    HTStream* target;
    HTStreamClass targetClass;
    // The text of the open TITLE, gathered here and handed over at its end tag.
    HTChunk title;
    // Both are null except in a stream made by HTMLToC, where prose is written as comments and
    // literal text as code.
    const char* comment_start;
    const char* comment_end;
    int style_change;
    // The style that push stores with an element. It is set once, to default_style, when the
    // stream is made.
    HTStyle* new_style;
    StackElement* stack; // `room` entries, the bottom one at 0
    int room;
    int sp;       // the top entry
    int overflow; // pushes for which no memory was left, only counted
};

HTStyle* styles[HTML_ELEMENTS];
HTStyle* default_style = nullptr;
int got_styles = 0;

HTMLStream* self(HTStructured* me) {
    return static_cast<HTMLStream*>(me);
}

// The styles of H1 to H7.
const char* const kHeadingStyles[7] = {"Heading1", "Heading2", "Heading3", "Heading4",
                                       "Heading5", "Heading6", "Heading7"};

void get_styles() {
    const HTBuilder& builder = HTGetBuilder();
    // Has to come before the lookups by name below.
    builder.prepareStyles();
    got_styles = 1;
    auto named = builder.styleNamed;
    // Elements that get no style below keep a null entry.
    for (HTStyle*& s : styles)
        s = nullptr;
    default_style = named("Normal");
    styles[HTML_ADDRESS] = named("Address");
    styles[HTML_BLOCKQUOTE] = named("BlockQuote");
    styles[HTML_DIR] = named("Dir");
    for (int h = 0; h < 7; ++h)
        styles[HTML_H1 + h] = named(kHeadingStyles[h]);
    // This counts on H1 to H7 having consecutive numbers.
    styles[HTML_LISTING] = named("Listing");
    styles[HTML_MENU] = named("Menu");
    styles[HTML_PLAINTEXT] = named("Example");
    styles[HTML_PRE] = named("Preformatted");
    styles[HTML_XMP] = named("Example");
}

// The handle is made on the stream's first content.
void needText(HTMLStream* me) {
    if (me->text)
        return;
    // Later calls return at the test above, so beginAppend runs once for a handle and before
    // anything is appended to it.
    me->text = HTGetBuilder().newText(me->node_anchor, me->target);
    HTGetBuilder().beginAppend(me->text);
}

void change_style(HTMLStream* me, HTStyle* style) {
    // Even a style change with no text after it makes the handle.
    needText(me);
    HTGetBuilder().setStyle(me->text, style);
}

bool isLiteral(int element) {
    return element == HTML_LISTING || element == HTML_PLAINTEXT || element == HTML_PRE ||
           element == HTML_XMP;
}

// Text that is not shown: comments, scripts and style sheets.
bool hidden(int element) {
    return element == HTML_COMMENT || element == HTML_SCRIPT || element == HTML_STYLE;
}

bool pushed(int element) {
    // Start and end tags both ask this, so an element that never gets an entry never takes one
    // away either.
    _SGMLContent c = HTML_dtd.tags[element].contents;
    return c != SGML_EMPTY && c != SGML_ATTRIB;
}

// Every open element keeps its entry, however many there are; only when
// memory runs out is a push counted instead, so that its pop still matches.
void push(HTMLStream* me, int element) {
    // With room for 20 entries and the bottom one in use, 19 pushes fit and the twentieth doubles
    // the room to 40.
    if (me->sp + 1 >= me->room) {
        int room = me->room * 2;
        auto* grown = static_cast<StackElement*>(
            WinRealloc(me->stack, static_cast<DWORD>(sizeof(StackElement)) * room));
        // A failed WinRealloc leaves the old block in use, so `stack` is replaced only after this
        // test.
        if (!grown) {
            ++me->overflow;
            return;
        }
        me->stack = grown;
        me->room = room;
    }
    ++me->sp;
    me->stack[me->sp] = {me->new_style, element};
}

void pop(HTMLStream* me) {
    // Pushes that were only counted are the innermost ones, so they are taken back first.
    if (me->overflow > 0)
        --me->overflow;
    else if (me->sp > 0)
        --me->sp;
}

// A title that cannot grow (an endless one at the memory limit) ends the
// load.
void addToTitle(HTMLStream* me, const char* p, int n) {
    for (int i = 0; i < n; ++i) {
        int size = me->title.size;
        HTChunkPutc(&me->title, p[i]);
        // HTChunkPutc is not asked for a result; a size that did not change shows that the
        // character was not stored.
        if (me->title.size == size) {
            HTStopInput(HT_MEMORY_LIMIT);
            return;
        }
    }
}

void HTML_put_character(HTStructured* s, char c) {
    HTMLStream* me = self(s);
    int element = me->stack[me->sp].tag_number;
    if (hidden(element))
        return;
    // Title text goes to the title chunk and does not make the text handle.
    if (element == HTML_TITLE) {
        addToTitle(me, &c, 1);
        return;
    }
    needText(me);
    if (isLiteral(element))
        HTGetBuilder().appendCharacter(me->text, c);
    else
        HTGetBuilder().appendCharacter(me->text, c == '\n' ? ' ' : c);
}

void HTML_put_string(HTStructured* s, const char* str) {
    if (!str)
        return;
    HTMLStream* me = self(s);
    int element = me->stack[me->sp].tag_number;
    if (hidden(element))
        return;
    if (element == HTML_TITLE) {
        addToTitle(me, str, static_cast<int>(std::strlen(str)));
        return;
    }
    // Literal text too goes character by character, so it breaks at line
    // feeds exactly as the same characters one at a time would.
    for (; *str; ++str)
        HTML_put_character(s, *str);
}

// As HTML_put_character for each byte, handed on in blocks: the element on
// top, which decides what becomes of text, does not change within one write.
void HTML_write(HTStructured* s, const char* p, int n) {
    HTMLStream* me = self(s);
    int element = me->stack[me->sp].tag_number;
    if (n <= 0 || element == HTML_COMMENT)
        return;
    if (element == HTML_TITLE) {
        addToTitle(me, p, n);
        return;
    }
    needText(me);
    const HTBuilder& builder = HTGetBuilder();
    if (isLiteral(element)) {
        builder.appendCharacters(me->text, p, n);
        return;
    }
    // The input is const, so line feeds are replaced in a copy: 600 bytes go out as blocks of 256,
    // 256 and 88.
    char block[256];
    while (n > 0) {
        int k = n < static_cast<int>(sizeof block) ? n : static_cast<int>(sizeof block);
        for (int i = 0; i < k; ++i)
            block[i] = p[i] == '\n' ? ' ' : p[i];
        builder.appendCharacters(me->text, block, k);
        p += k;
        n -= k;
    }
}

void startAnchor(HTMLStream* me, const int* present, const char* const* value) {
    char* link = nullptr;
    const char* href = nullptr;
    if (present[HTML_A_HREF] && value[HTML_A_HREF]) {
        // A reference within the page, such as "#top", is passed on as written; other addresses
        // are resolved against that of the page.
        if (value[HTML_A_HREF][0] == '#') {
            href = value[HTML_A_HREF];
        } else {
            char* here = HTAnchor_address(me->node_anchor);
            link = HTParse(value[HTML_A_HREF], here ? here : "", 31);
            // The page address was needed only for HTParse, and both strings are freed by this
            // function.
            WinFree(here);
            href = link;
        }
    }
    const char* name = present[HTML_A_NAME] ? value[HTML_A_NAME] : nullptr;
    HTGetBuilder().beginAnchor(me->text, href, name);
    // Freed as soon as beginAnchor returns, so the builder has the resolved address only during
    // that call. For a "#" reference or a plain NAME anchor `link` is null.
    WinFree(link);
}

void startImage(HTMLStream* me, const int* present, const char* const* value) {
    Trace("HTML_start_element(HTML_IMG)\r\n");
    // An image without the attribute is skipped, while one with SRC but no value is placed with an
    // empty address.
    if (!present[HTML_IMG_SRC]) {
        OutputDebugString("Inline image must have a SRC! \r\n");
        return;
    }
    const char* align = present[HTML_IMG_ALIGN] ? value[HTML_IMG_ALIGN] : nullptr;
    // 0 for "top" and for no ALIGN at all, 1 for another value such as "middle".
    int alignFlag = align && strcasecomp(align, "top") != 0 ? 1 : 0;
    HTGetBuilder().setInlineImage(me->text, value[HTML_IMG_SRC] ? value[HTML_IMG_SRC] : "",
                                  alignFlag, present[HTML_IMG_ISMAP] ? 1 : 0);
}

void HTML_start_element(HTStructured* s, int element, const int* present,
                        const char* const* value) {
    HTMLStream* me = self(s);
    const HTBuilder& builder = HTGetBuilder();
    // The number indexes `styles` and the DTD's tag table, so it is checked before either is
    // touched.
    if (element < 0 || element >= HTML_ELEMENTS)
        return;
    // The cases below use the handle without a test of their own.
    needText(me);
    switch (element) {
    case HTML_A:
        startAnchor(me, present, value);
        break;
    case HTML_B:
        builder.beginBold(me->text);
        break;
    case HTML_I:
        builder.beginItalics(me->text);
        break;
    case HTML_BR:
        builder.appendLineBreak(me->text);
        break;
    case HTML_HR:
        builder.appendHorizontalRule(me->text);
        break;
    case HTML_P:
        builder.appendParagraph(me->text);
        break;
    case HTML_DD:
    case HTML_LI:
        builder.listIndex(me->text, 0);
        break;
    case HTML_DT:
        builder.listIndex(me->text, 1);
        break;
    case HTML_UL:
        builder.beginList(me->text, LIST_BULLETED);
        break;
    case HTML_OL:
        builder.beginList(me->text, LIST_NUMBERED);
        break;
    case HTML_DL:
        builder.beginList(me->text, LIST_DEFINITION);
        break;
    case HTML_IMG:
        startImage(me, present, value);
        break;
    case HTML_ISINDEX:
        // Kept on the anchor as well as in the text, because HTML_free reads it from there to set
        // the search bar.
        HTAnchor_setIndex(me->node_anchor);
        builder.setIndex(me->text);
        break;
    case HTML_TITLE:
        // A second TITLE starts afresh instead of adding to the first.
        HTChunkClear(&me->title);
        break;
    case HTML_LISTING:
    case HTML_PLAINTEXT:
    case HTML_PRE:
    case HTML_XMP:
        change_style(me, styles[element]);
        // Ends the comment around the prose, so the literal text that follows stands as code.
        if (me->comment_end)
            builder.appendText(me->text, me->comment_end);
        break;
    case HTML_ADDRESS:
    case HTML_BLOCKQUOTE:
    case HTML_DIR:
    case HTML_H1:
    case HTML_H2:
    case HTML_H3:
    case HTML_H4:
    case HTML_H5:
    case HTML_H6:
    case HTML_H7:
    case HTML_MENU:
        change_style(me, styles[element]);
        break;
    case HTML_COMMENT:
    case HTML_DLC:
    case HTML_LINK:
        // These elements pass a null style; the matching end tag sets the stored one again.
        change_style(me, nullptr);
        break;
    default:
        break;
    }
    // Pushed after the switch, so while the start tag is handled the enclosing element is still on
    // top.
    if (pushed(element))
        push(me, element);
}

void HTML_end_element(HTStructured* s, int element) {
    HTMLStream* me = self(s);
    const HTBuilder& builder = HTGetBuilder();
    if (element < 0 || element >= HTML_ELEMENTS)
        return;
    switch (element) {
    case HTML_A:
        builder.endAnchor(me->text);
        break;
    case HTML_B:
        builder.endBold(me->text);
        break;
    case HTML_I:
        builder.endItalics(me->text);
        break;
    case HTML_UL:
        builder.endList(me->text, LIST_BULLETED);
        break;
    case HTML_OL:
        builder.endList(me->text, LIST_NUMBERED);
        break;
    case HTML_DL:
        builder.endList(me->text, LIST_DEFINITION);
        break;
    case HTML_TITLE:
        // The data becomes a zero-terminated string before the anchor and the builder read it.
        HTChunkTerminate(&me->title);
        HTAnchor_setTitle(me->node_anchor, me->title.data);
        builder.setTitle(me->text, me->title.data);
        break;
    case HTML_LISTING:
    case HTML_PLAINTEXT:
    case HTML_PRE:
    case HTML_XMP:
        // Opens the next comment for the prose after the literal text; HTML_free closes the last
        // one.
        if (me->comment_start)
            builder.appendText(me->text, me->comment_start);
        // The style is taken from the top entry, so this has to happen before the pop below.
        change_style(me, me->stack[me->sp].style);
        break;
    case HTML_SCRIPT:
    case HTML_STYLE:
        // The style in force before the script or style sheet goes on.
        break;
    default:
        // Headings, ADDRESS, MENU and the like return to the stored style here.
        change_style(me, me->stack[me->sp].style);
        break;
    }
    if (pushed(element))
        pop(me);
}

void HTML_put_entity(HTStructured* s, int entity) {
    if (entity < 0 || entity >= HTML_ENTITIES)
        return;
    // The table gives one byte for an entity. Sent as a string, it follows the same rules as text:
    // it joins an open title and vanishes in hidden elements.
    char text[2] = {static_cast<char>(HTML_entity_char[entity]), '\0'};
    HTML_put_string(s, text);
}

// Nothing is done here: HTML_free closes the page and also passes the end on to the target.
void HTML_end_document(HTStructured*) {}

// The end of a page. A page without a document changes nothing, not even the
// search bar; its handle goes back to the builder all the same.
void HTML_free(HTStructured* s) {
    HTMLStream* me = self(s);
    const HTBuilder& builder = HTGetBuilder();
    if (builder.hasDocument(me->text)) {
        // The bar is told the state in both cases, so a page without an index passes zero.
        int index = HTAnchor_isIndex(me->node_anchor);
        if (index)
            builder.setIndex(me->text);
        HTGetUpcalls().showSearchBar(index);
        // Closes the last comment of C output. It is still text of the page and so comes before
        // endPage.
        if (me->comment_end)
            HTML_put_string(s, me->comment_end);
    }
    builder.endPage(me->text, HTEXT_PAGE_HTML);
    // newText was given this target, so it is ended and freed only after endPage is done with the
    // text.
    if (me->target) {
        me->targetClass.end_document(me->target);
        me->targetClass.free(me->target);
    }
    HTChunkClear(&me->title);
    WinFree(me->stack);
    WinFree(me);
}

const HTStructuredClass HTMLPresentation = {"text/html",        HTML_free,        HTML_end_document,
                                            HTML_put_character, HTML_put_string,  HTML_write,
                                            HTML_start_element, HTML_end_element, HTML_put_entity};

HTMLStream* newPageStream(HTParentAnchor* anchor, HTStream* stream) {
    if (!got_styles)
        get_styles();
    auto* me = static_cast<HTMLStream*>(WinCalloc(1, sizeof(HTMLStream), "html", __LINE__));
    if (!me) {
        TraceOutOfMemory("html", "HTML_new");
        return nullptr;
    }
    me->isa = &HTMLPresentation;
    me->node_anchor = anchor;
    // The memory is cleared, so the chunk inside the stream needs only its growth step to be
    // usable.
    me->title.growby = 128;
    me->style_change = 1;
    me->new_style = default_style;
    me->stack =
        static_cast<StackElement*>(WinMalloc(sizeof(StackElement) * kStackStart, "html", __LINE__));
    if (!me->stack) {
        TraceOutOfMemory("html", "HTML_new");
        // The stream is not yet complete, so it is freed directly and not through HTML_free.
        WinFree(me);
        return nullptr;
    }
    me->room = kStackStart;
    // This entry supplies the style and the element number whenever no element is open.
    me->stack[0] = {default_style, -1};
    me->sp = 0;
    me->target = stream;
    if (stream)
        me->targetClass = *stream->isa;
    return me;
}

} // namespace

HTStructured* HTML_new(HTParentAnchor* anchor, HTFormat format_out, HTStream* stream) {
    HTFormat present = HTAtom_for("www/present");
    // Presenting into a given stream means writing the markup to it, not building a page.
    if (format_out == present && stream)
        return HTMLGenerator(stream);
    // Other outputs, such as text/x-c, are looked up in the conversion table. Plain text is left
    // out because its row, HTMLToPlain, calls this function, and a lookup would lead back here.
    if (format_out != present && format_out != HTAtom_for("text/plain")) {
        HTStream* out = HTStreamStack(HTAtom_for("text/html"), format_out, stream, anchor);
        if (out)
            return HTMLGenerator(out);
        TraceOutput("** Internal error: can't parse HTML to %ls\r\n", HTAtom_name(format_out));
        return nullptr;
    }
    return newPageStream(anchor, stream);
}

void HTML_init_styles() {
    if (!got_styles)
        get_styles();
}

void HTML_destroy_styles() {
    // A stream that is still open keeps the old style pointers in its stack, so this belongs at a
    // time when no page is being read.
    HTGetBuilder().destroyStyles();
    // Makes the next page stream, or HTML_init_styles, load the styles again.
    got_styles = 0;
    default_style = nullptr;
    for (HTStyle*& style : styles)
        style = nullptr;
}

int HTLoadError(HTStream*, int number, const char* message) {
    HTAlert(message);
    // The number comes back negated: 500 is returned as -500.
    return -number;
}

namespace {

// The parser of a page, behind the reader that turns UTF-8 into the bytes
// the browser keeps.
HTStream* pageParser(HTParentAnchor* anchor, HTStructured* target) {
    HTStream* parser = SGML_new(&HTML_dtd, target);
    // The charset is read from the anchor at this moment, which is why the MIME parser sets it
    // just before it asks for a converter.
    return parser ? HTCharsetReader_new(parser, HTAnchor_charset(anchor)) : nullptr;
}

} // namespace

HTStream* HTMLPresent(HTPresentation*, HTParentAnchor* anchor, HTStream*) {
    // The null stream makes HTML_new build a page; with a stream it would return a generator.
    return pageParser(anchor, HTML_new(anchor, HTAtom_for("www/present"), nullptr));
}

HTStream* HTMLToPlain(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink) {
    return pageParser(anchor, HTML_new(anchor, pres->rep_out, sink));
}

HTStream* HTMLToC(HTPresentation*, HTParentAnchor* anchor, HTStream* sink) {
    // Written straight to the sink before the page stream exists, so it stands ahead of everything
    // the builder writes. A page with one PRE comes out as a comment, the code, and a second
    // comment.
    if (sink)
        sink->isa->put_string(sink, "/* ");
    // Made directly because the comment texts have to be set on the page stream itself; HTML_new
    // would look up text/x-c in the table, whose row is this function.
    HTMLStream* me = newPageStream(anchor, sink);
    if (!me)
        return nullptr;
    me->comment_start = "/* ";
    me->comment_end = " */\n";
    return pageParser(anchor, me);
}
