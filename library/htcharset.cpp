#include "library/htcharset.h"

#include <string>

#include "library/htstring.h"
#include "library/winutils.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/codepage.h"

namespace {

// How the bytes are read once the byte-order mark has been looked for.
enum class Mode {
    Sniffing, // the head is held until a declaration or its end decides
    Plain,    // passed unchanged
    Utf8,     // decoded into Windows-1252
};

// At most this much of a page is searched for a declaration.
constexpr std::size_t kSniffLimit = 8192;

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The longest tag text kept for a look at its charset.
constexpr std::size_t kTagLimit = 1024;

struct Reader : _HTStream {
    HTStream* sink = nullptr;
    Mode mode = Mode::Sniffing;
    int bom_seen = -1; // bytes of the mark matched so far; -1 once decided
    // While sniffing, ASCII (the same in both readings) passes at once; from
    // the first other byte on, the bytes are held until the reading is known.
    std::string held;
    std::size_t sniffed = 0;
    bool in_tag = false;
    std::string tag; // the text of the tag being read, after its '<'
    platform::Utf8Reader utf8;
};

Reader* self(HTStream* me) {
    return static_cast<Reader*>(me);
}

void emit(Reader* me, const char* bytes, int n) {
    for (int i = 0; i < n; ++i)
        if (bytes[i] != '\0')
            me->sink->isa->put_character(me->sink, static_cast<unsigned char>(bytes[i]));
}

void decoded(Reader* me, unsigned char c) {
    if (me->mode == Mode::Plain) {
        me->sink->isa->put_character(me->sink, c);
        return;
    }
    char out[2];
    emit(me, out, me->utf8.put(c, out));
}

std::string lower(std::string s) {
    for (char& c : s)
        c = toAsciiLower(c);
    return s;
}

// The value after `name` in a tag's text (lower case): blanks, '=', blanks,
// then a quoted or bare word. Empty when the name or the '=' is missing.
std::string valueAfter(const std::string& tag, const char* name) {
    std::size_t at = tag.find(name);
    if (at == std::string::npos)
        return "";
    std::size_t p = at + std::char_traits<char>::length(name);
    while (p < tag.size() && isC0ControlOrSpace(static_cast<unsigned char>(tag[p])))
        ++p;
    if (p >= tag.size() || tag[p] != '=')
        return "";
    ++p;
    while (p < tag.size() && (isC0ControlOrSpace(static_cast<unsigned char>(tag[p])) ||
                              tag[p] == '"' || tag[p] == '\''))
        ++p;
    std::size_t end = p;
    while (end < tag.size() &&
           (isAsciiAlnum(static_cast<unsigned char>(tag[end])) || tag[end] == '-' ||
            tag[end] == '_' || tag[end] == '.' || tag[end] == ':'))
        ++end;
    return tag.substr(p, end - p);
}

bool startsWithName(const std::string& tag, const char* name) {
    std::size_t n = std::char_traits<char>::length(name);
    if (tag.compare(0, n, name) != 0)
        return false;
    return tag.size() == n || isC0ControlOrSpace(static_cast<unsigned char>(tag[n])) ||
           tag[n] == '/';
}

// What the tag just ended (its text between '<' and '>') says of the page:
// Utf8 or Plain when it decides, Sniffing when it does not.
Mode decides(const std::string& text) {
    std::string tag = lower(text);
    if (startsWithName(tag, "?xml")) {
        std::string encoding = valueAfter(tag, "encoding");
        if (encoding.empty())
            return Mode::Sniffing;
        return HTCharset_isUtf8(encoding.c_str()) ? Mode::Utf8 : Mode::Plain;
    }
    if (startsWithName(tag, "meta")) {
        std::string charset = valueAfter(tag, "charset");
        if (charset.empty())
            return Mode::Sniffing;
        return HTCharset_isUtf8(charset.c_str()) ? Mode::Utf8 : Mode::Plain;
    }
    if (startsWithName(tag, "body") || startsWithName(tag, "/head"))
        return Mode::Plain; // the head is over without a declaration
    return Mode::Sniffing;
}

void decide(Reader* me, Mode mode) {
    me->mode = mode;
    std::string held;
    held.swap(me->held);
    for (char c : held)
        decoded(me, static_cast<unsigned char>(c));
}

void sniff(Reader* me, unsigned char c) {
    if (me->held.empty() && c < 0x80)
        me->sink->isa->put_character(me->sink, c);
    else
        me->held += static_cast<char>(c);
    if (c == '<') {
        me->in_tag = true;
        me->tag.clear();
    } else if (c == '>' && me->in_tag) {
        me->in_tag = false;
        Mode mode = decides(me->tag);
        if (mode != Mode::Sniffing) {
            decide(me, mode);
            return;
        }
    } else if (me->in_tag && me->tag.size() < kTagLimit) {
        me->tag += static_cast<char>(c);
    }
    if (++me->sniffed >= kSniffLimit)
        decide(me, Mode::Plain);
}

void take(Reader* me, unsigned char c) {
    if (me->mode == Mode::Sniffing)
        sniff(me, c);
    else
        decoded(me, c);
}

void reader_character(HTStream* s, int ch) {
    Reader* me = self(s);
    auto c = static_cast<unsigned char>(ch);
    if (me->bom_seen >= 0) {
        if (c == static_cast<unsigned char>(kByteOrderMark[me->bom_seen])) {
            if (++me->bom_seen == 3) {
                me->bom_seen = -1;
                me->mode = Mode::Utf8; // the mark is dropped
            }
            return;
        }
        int seen = me->bom_seen;
        me->bom_seen = -1;
        for (int i = 0; i < seen; ++i)
            take(me, static_cast<unsigned char>(kByteOrderMark[i]));
    }
    take(me, c);
}

void reader_string(HTStream* s, const char* text) {
    for (; *text; ++text)
        reader_character(s, static_cast<unsigned char>(*text));
}

void reader_block(HTStream* s, const char* p, int n) {
    Reader* me = self(s);
    if (me->bom_seen < 0 && me->mode == Mode::Plain) {
        me->sink->isa->put_block(me->sink, p, n);
        return;
    }
    for (int i = 0; i < n; ++i)
        reader_character(s, static_cast<unsigned char>(p[i]));
}

// The end of the page decides what is still open: bytes of a mark not
// completed, a head never ended, a UTF-8 sequence cut short.
void reader_end(HTStream* s) {
    Reader* me = self(s);
    if (me->bom_seen > 0) {
        int seen = me->bom_seen;
        me->bom_seen = -1;
        for (int i = 0; i < seen; ++i)
            take(me, static_cast<unsigned char>(kByteOrderMark[i]));
    }
    me->bom_seen = -1;
    if (me->mode == Mode::Sniffing)
        decide(me, Mode::Plain);
    if (me->mode == Mode::Utf8) {
        char out[1];
        emit(me, out, me->utf8.finish(out));
    }
    me->sink->isa->end_document(me->sink);
}

void reader_free(HTStream* s) {
    Reader* me = self(s);
    me->sink->isa->free(me->sink);
    delete me;
}

} // namespace

const HTStreamClass HTCharsetReader = {"CharsetReader",  reader_free,   reader_end,
                                       reader_character, reader_string, reader_block};

HTStream* HTCharsetReader_new(HTStream* sink, HTAtom* declared) {
    if (!sink)
        return nullptr;
    auto* me = new Reader;
    me->isa = &HTCharsetReader;
    me->sink = sink;
    me->bom_seen = 0;
    if (declared)
        me->mode = HTCharset_isUtf8(HTAtom_name(declared)) ? Mode::Utf8 : Mode::Plain;
    return me;
}

bool HTCharset_isUtf8(const char* name) {
    return name && (strcasecomp(name, "utf-8") == 0 || strcasecomp(name, "utf8") == 0);
}
