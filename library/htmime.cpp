/*
 * Reads a MIME header byte by byte, then passes the body to a stream chosen from the header's
 * content type. The put functions feed step, a state machine that collects the type, encoding,
 * charset and length, until the blank line makes endOfHeader build the target stream. From then on
 * they bypass step and forward the body directly, or only count it when nothing can take it.
 * HTMIME_unconverted and HTMIME_incomplete read the outcome from the parser, so they must be asked
 * before the stream is freed.
 */
#include "library/htmime.h"

#include <cstring>

#include "library/htaccess.h"
#include "library/winutils.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/decimal.h"

namespace {

// States of the header machine. A line starts in BEGINNING_OF_LINE, has its name matched in CHECK
// and its value read in GET_VALUE; other lines are skipped in JUNK_LINE. MIME_TRANSPARENT and
// MIME_IGNORE are final: the header is over and no code leads out of them.
enum _MIME_state {
    BEGINNING_OF_LINE = 0,
    CONTENT_T = 1,
    CONTENT_TRANSFER_ENCODING = 2,
    CONTENT_TYPE = 3,
    SKIP_GET_VALUE = 4,
    GET_VALUE = 5,
    JUNK_LINE = 6,
    NEWLINE = 7,
    CHECK = 8,
    MIME_TRANSPARENT = 9,
    MIME_IGNORE = 10,
    CONTENT_LENGTH = 11,
};

constexpr int VALUE_SIZE = 128;
// The most characters one header line stores into `value`.
constexpr int VALUE_LIMIT = VALUE_SIZE - 1;

// The parser comes zero-filled from HTMIMEConvert, so the text fields start empty, which
// endOfHeader reads as "not given". `if_ok` is the state that follows a full match in CHECK,
// `field` tells which header GET_VALUE is reading, and `fold_state` is where a continuation line
// resumes.
struct MIMEParser : _HTStream {
    _MIME_state state;
    _MIME_state if_ok;
    _MIME_state field;
    _MIME_state fold_state;
    const char* check_pointer;
    char* value_pointer;
    char value[VALUE_SIZE];
    HTParentAnchor* anchor;
    HTStream* sink;
    const char* boundary;
    HTFormat encoding;
    HTFormat format;
    HTStream* target;
    HTStreamClass targetClass;
    HTFormat targetRep;
    // -1 until a Content-Length header gives the length of the body.
    long long declared_length;
    long long body_bytes;
    // Bytes of the header read so far: the transfer count shows the body only.
    long header_bytes;
    int unconverted;
    // The last values read; made atoms once, at the blank line, so that a
    // header of many lines adds at most two atoms.
    char type_text[VALUE_SIZE];
    char encoding_text[VALUE_SIZE];
    // The charset parameter of the last Content-Type line, in lower case.
    char charset_text[VALUE_SIZE];
};

MIMEParser* self(HTStream* me) {
    return static_cast<MIMEParser*>(me);
}

const MIMEParser* self(const HTStream* me) {
    return static_cast<const MIMEParser*>(me);
}

// A blank of the header: every byte up to the blank but the line feed, so a
// carriage return is one.
bool isControlOrSpaceButLf(unsigned char c) {
    return isC0ControlOrSpace(c) && c != '\n';
}

// The type of a Content-Type value: its parameters dropped, in lower case.
void takeContentType(MIMEParser* me) {
    char type[VALUE_SIZE];
    int n = 0;
    // "Text/HTML;charset=x" gives "text/html". A value that begins with ';' gives no characters,
    // and the type read earlier then stays.
    for (const char* p = me->value; *p && *p != ';' && n < VALUE_LIMIT; ++p)
        type[n++] = toAsciiLower(*p);
    type[n] = '\0';
    if (n > 0)
        std::memcpy(me->type_text, type, static_cast<std::size_t>(n) + 1);
}

// The charset parameter of the Content-Type line read so far, whose words
// lie in `value` between zero bytes; empty when the line has none.
void takeCharset(MIMEParser* me) {
    char line[VALUE_SIZE];
    int n = 0;
    // Runs up to value_pointer rather than to the first zero byte, turning the zeros between words
    // into blanks, so the parameters behind the first word can be searched.
    for (const char* p = me->value; p < me->value_pointer && n < VALUE_LIMIT; ++p)
        line[n++] = *p ? toAsciiLower(*p) : ' ';
    line[n] = '\0';
    // GET_VALUE calls this at each blank, so the result is rebuilt every time. For "text/html;
    // charset=UTF-8" it is empty after the first word and "utf-8" once the second has been read.
    me->charset_text[0] = '\0';
    const char* semicolon = std::strchr(line, ';');
    const char* at = semicolon ? std::strstr(semicolon, "charset") : nullptr;
    if (!at)
        return;
    // Steps over the 7 letters of "charset". Blanks are allowed around the '=', and a quote of
    // either kind before the name is skipped.
    const char* p = at + 7;
    while (*p == ' ')
        ++p;
    if (*p++ != '=')
        return;
    while (*p == ' ' || *p == '"' || *p == '\'')
        ++p;
    int k = 0;
    while (p[k] && p[k] != ' ' && p[k] != ';' && p[k] != '"' && p[k] != '\'')
        ++k;
    std::memcpy(me->charset_text, p, static_cast<std::size_t>(k));
    me->charset_text[k] = '\0';
}

void takeContentLength(MIMEParser* me) {
    constexpr long long most = 1LL << 52;
    long long length = 0;
    const char* end = readDecimal(me->value, most, &length);
    // A value without digits, or with anything behind them as in "12x", is ignored, and
    // declared_length keeps what it held.
    if (end == me->value || *end)
        return;
    me->declared_length = length;
}

void endOfHeader(MIMEParser* me) {
    // The count so far includes the header, so it is taken off here and stopped at zero: 1000
    // bytes counted with a header of 200 leave 800.
    lTransferFileBytes =
        lTransferFileBytes > me->header_bytes ? lTransferFileBytes - me->header_bytes : 0;
    if (*me->type_text)
        me->format = HTAtom_for(me->type_text);
    if (*me->encoding_text)
        me->encoding = HTAtom_for(me->encoding_text);
    Trace("HTMIME: MIME content type is %ls, converting to %ls\r\n", HTAtom_name(me->format),
          HTAtom_name(me->targetRep));
    // With a sink the data is to go on into that stream, so the stack is asked for
    // "application/binary"; without one it is asked for the representation of the conversion row.
    if (me->sink) {
        me->target =
            HTStreamStack(me->format, HTAtom_for("application/binary"), me->sink, me->anchor);
    } else {
        // The converter reads the header's charset from the anchor while it
        // is made.
        HTAnchor_setCharset(me->anchor, *me->charset_text ? HTAtom_for(me->charset_text) : nullptr);
        me->target = HTStreamStack(me->format, me->targetRep, nullptr, me->anchor);
        // Cleared again at once, so that the charset of this header does not stay on the anchor
        // for a later load.
        HTAnchor_setCharset(me->anchor, nullptr);
    }
    if (!me->target) {
        Trace("MIME: Can't translate! ** \r\n");
        // With no converter the data goes to the sink as it is. Only when there is no sink either
        // is the body ignored and marked as unconverted.
        me->target = me->sink;
    }
    if (me->target) {
        // The class is copied before the state changes, because in MIME_TRANSPARENT the put
        // functions call through targetClass without a further test.
        me->targetClass = *me->target->isa;
        me->state = MIME_TRANSPARENT;
        Trace("MIME_TRANSPARENT! \r\n");
    } else {
        me->state = MIME_IGNORE;
        me->unconverted = 1;
    }
}

// One step of the header state machine; never called once the body flows.
void step(MIMEParser* me, unsigned char c) {
    // `return` means that the character is used up; `continue` looks at the same character again
    // in the new state.
    for (;;) {
        switch (me->state) {
        case NEWLINE:
            // A carriage return before the line feed does not begin a
            // continuation line.
            if (c == '\r')
                return;
            if (isControlOrSpaceButLf(c)) {
                // A line that begins with a blank continues the one before it. After
                // "Content-Type:" with nothing behind it, fold_state is SKIP_GET_VALUE, so a next
                // line " text/html" still supplies the value.
                me->state = me->fold_state;
                return;
            }
            // A line feed also comes this way, and BEGINNING_OF_LINE then takes it as the blank
            // line that ends the header.
            me->state = BEGINNING_OF_LINE;
            continue;

        case BEGINNING_OF_LINE:
            if (c == '\n') {
                endOfHeader(me);
                return;
            }
            if (c == '\r')
                return;
            if (c == 'C' || c == 'c') {
                // The patterns are in lower case because CHECK folds the incoming character before
                // comparing; the first letter has been matched already.
                me->check_pointer = "ontent-t";
                me->if_ok = CONTENT_T;
                me->state = CHECK;
                return;
            }
            me->state = JUNK_LINE;
            return;

        case CHECK: {
            char folded = toAsciiLower(static_cast<char>(c));
            if (folded == *me->check_pointer) {
                if (!*++me->check_pointer)
                    me->state = me->if_ok;
                return;
            }
            // "Content-" followed by "length:" rather than "t".
            if (me->if_ok == CONTENT_T && std::strcmp(me->check_pointer, "t") == 0 &&
                folded == 'l') {
                // After "Content-" the pointer stands at the final "t" of the pattern. An 'l'
                // there switches to the rest of "length:", so both names share the first part of
                // the match.
                me->check_pointer = "ength:";
                me->if_ok = CONTENT_LENGTH;
                return;
            }
            Trace("HTMIME: Bad character `%c' found where `%ls' expected", c, me->check_pointer);
            me->state = JUNK_LINE;
            // The line feed still ends the line.
            if (c == '\n')
                continue;
            return;
        }

        case CONTENT_T:
            // "Content-T" is matched; the next letter tells "Transfer-Encoding" from "Type", and
            // another one makes the line junk.
            if (c == 'R' || c == 'r') {
                me->check_pointer = "ansfer-encoding:";
                me->if_ok = CONTENT_TRANSFER_ENCODING;
                me->state = CHECK;
                return;
            }
            if (c == 'Y' || c == 'y') {
                me->check_pointer = "pe:";
                me->if_ok = CONTENT_TYPE;
                me->state = CHECK;
                return;
            }
            me->state = JUNK_LINE;
            if (c == '\n')
                continue;
            return;

        case CONTENT_TYPE:
        case CONTENT_TRANSFER_ENCODING:
        case CONTENT_LENGTH:
            // These three states use up no character. They note which field is being read and pass
            // the character on to SKIP_GET_VALUE.
            me->field = me->state;
            me->state = SKIP_GET_VALUE;
            continue;

        case SKIP_GET_VALUE:
            // The line ended before a value began; the next line may still bring it if it starts
            // with a blank.
            if (c == '\n') {
                me->fold_state = SKIP_GET_VALUE;
                me->state = NEWLINE;
                return;
            }
            if (isControlOrSpaceButLf(c))
                return;
            me->value_pointer = me->value;
            me->state = GET_VALUE;
            continue;

        case GET_VALUE:
            if (!isC0ControlOrSpace(c)) {
                if (me->value_pointer - me->value < VALUE_LIMIT) {
                    *me->value_pointer++ = static_cast<char>(c);
                } else {
                    // A first word of more than 127 characters is never taken, so an earlier value
                    // stands. When a later word overflows, what was taken at the blank before it
                    // is kept.
                    Trace("HTMIME: *** Syntax error. (string too long)\r\n");
                    me->state = JUNK_LINE;
                }
                return;
            }
            // Later words of the line are collected behind the terminator
            // and change nothing.
            *me->value_pointer = '\0';
            // Steps past the terminator so that the next word does not overwrite it: as a C
            // string, `value` goes on being the first word alone.
            if (c != '\n' && me->value_pointer - me->value < VALUE_LIMIT)
                ++me->value_pointer;
            if (me->field == CONTENT_TRANSFER_ENCODING)
                std::memcpy(me->encoding_text, me->value, std::strlen(me->value) + 1);
            else if (me->field == CONTENT_TYPE) {
                takeContentType(me);
                takeCharset(me);
            } else if (me->field == CONTENT_LENGTH)
                takeContentLength(me);
            if (c == '\n') {
                me->fold_state = NEWLINE;
                me->state = NEWLINE;
            }
            return;

        case JUNK_LINE:
            if (c == '\n') {
                me->fold_state = NEWLINE;
                me->state = NEWLINE;
            }
            return;

        case MIME_TRANSPARENT:
            ++me->body_bytes;
            me->targetClass.put_character(me->target, c);
            return;

        case MIME_IGNORE:
            ++me->body_bytes;
            return;
        }
        return;
    }
}

} // namespace

void HTMIME_put_character(HTStream* s, int c) {
    MIMEParser* me = self(s);
    if (me->state == MIME_TRANSPARENT) {
        ++me->body_bytes;
        me->targetClass.put_character(me->target, c);
    } else if (me->state == MIME_IGNORE) {
        ++me->body_bytes;
    } else {
        // Counted before step runs, since the line feed that ends the header makes endOfHeader
        // subtract this number and must be in it.
        ++me->header_bytes;
        step(me, static_cast<unsigned char>(c));
    }
}

void HTMIME_put_string(HTStream* s, const char* text) {
    MIMEParser* me = self(s);
    // The header goes character by character; the body, once found, whole.
    while (*text && me->state != MIME_TRANSPARENT && me->state != MIME_IGNORE) {
        ++me->header_bytes;
        step(me, static_cast<unsigned char>(*text++));
    }
    // Whatever the loop left over is body, even when the header ended in the middle of this text;
    // it is counted whether it is forwarded or ignored.
    me->body_bytes += static_cast<long long>(std::strlen(text));
    if (me->state == MIME_TRANSPARENT && *text)
        me->targetClass.put_string(me->target, text);
}

void HTMIME_write(HTStream* s, const char* p, int l) {
    MIMEParser* me = self(s);
    // A zero or negative length makes the block empty.
    const char* end = p + (l > 0 ? l : 0);
    while (p < end && me->state != MIME_TRANSPARENT && me->state != MIME_IGNORE) {
        ++me->header_bytes;
        step(me, static_cast<unsigned char>(*p++));
    }
    me->body_bytes += end - p;
    if (me->state == MIME_TRANSPARENT && p < end)
        me->targetClass.put_block(me->target, p, static_cast<int>(end - p));
}

void HTMIME_end_document(HTStream* s) {
    MIMEParser* me = self(s);
    // `target` is null while the header has not ended and when the body is ignored; there is then
    // no stream to end.
    if (me->target)
        me->targetClass.end_document(me->target);
}

void HTMIME_free(HTStream* s) {
    MIMEParser* me = self(s);
    if (me->target)
        me->targetClass.free(me->target);
    WinFree(me);
}

const HTStreamClass HTMIME = {"MIMEParser",         HTMIME_free,       HTMIME_end_document,
                              HTMIME_put_character, HTMIME_put_string, HTMIME_write};

HTStream* HTMIMEConvert(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink) {
    auto* me = static_cast<MIMEParser*>(WinCalloc(1, sizeof(MIMEParser), "htmime", __LINE__));
    if (!me) {
        TraceOutOfMemory("htmime", "HTMIMEConvert");
        return nullptr;
    }
    me->isa = &HTMIME;
    me->sink = sink;
    me->anchor = anchor;
    me->target = nullptr;
    me->boundary = nullptr;
    me->state = BEGINNING_OF_LINE;
    me->format = HTAtom_for("text/plain");
    me->targetRep = pres ? pres->rep_out : nullptr;
    me->value_pointer = me->value;
    // Zero is a valid body length, so the zero-filled field needs this value to mean that no
    // length was given.
    me->declared_length = -1;
    return me;
}

// Gives the content type for which no stream could be made, else null. Comparing `isa` first lets
// it be called with a stream of another class, which must not be cast to MIMEParser.
HTFormat HTMIME_unconverted(const HTStream* me) {
    return me && me->isa == &HTMIME && self(me)->unconverted ? self(me)->format : nullptr;
}

int HTMIME_incomplete(const HTStream* me) {
    if (!me || me->isa != &HTMIME)
        return 0;
    const MIMEParser* p = self(me);
    bool headerEnded = p->state == MIME_TRANSPARENT || p->state == MIME_IGNORE;
    // A header that never ended counts as incomplete. After that only a declared length can tell:
    // 480 bytes of a declared 500 give 1, while more bytes than declared, or no declared length,
    // give 0.
    return !headerEnded || (p->declared_length >= 0 && p->body_bytes < p->declared_length);
}
