#include "library/sgml.h"

#include <initializer_list>
#include <string>

#include "library/htaccess.h"
#include "library/htchunk.h"
#include "library/htformat.h"
#include "library/htstring.h"
#include "library/winutils.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/codepage.h"

namespace {

enum sgml_state {
    S_text,
    S_litteral,
    S_tag,
    S_tag_slash,
    S_tag_gap,
    S_attr,
    S_attr_gap,
    S_equals,
    S_value,
    S_ero,
    S_cro,
    S_squoted,
    S_dquoted,
    S_end,
    S_entity,
    S_junk_tag,
    S_end_gap
};

// One open element; the head of the list is the innermost.
struct _HTElement {
    _HTElement* next;
    const _tag* tag;
};

// The element names of a table by hash, so that a name is found with one
// comparison or a few: each slot holds a row number + 1, or 0.
constexpr int kTagSlots = 256;
struct TagIndex {
    short slot[kTagSlots];
    bool built; // false for a table too large to index: binary search then
};

struct SGMLParserStream : _HTStream {
    const SGML_dtd* dtd;
    const HTStructuredClass* actions;
    HTStructured* target;
    const _tag* current_tag;
    int current_attribute_number;
    HTChunk* string;
    _HTElement* element_stack;
    sgml_state state;
    int present[MAX_ATTRIBUTES];
    char* value[MAX_ATTRIBUTES];
    _HTElement* spare_entries; // popped entries, kept for the next pushes
    TagIndex tag_index;
};

SGMLParserStream* parser(HTStream* me) {
    return static_cast<SGMLParserStream*>(me);
}

// Byte by byte with case; bytes compare as signed 8-bit values and a prefix
// is the smaller.
int binstrcmp(const char* a, const char* b) {
    for (; *a && *a == *b; ++a, ++b) {
    }
    return static_cast<signed char>(*a) - static_cast<signed char>(*b);
}

// Binary search over `count` sorted names; -1 when not found.
template <typename Name, typename Compare>
int search(int count, const char* s, Name name_of, Compare compare) {
    int low = 0;
    int high = count;
    while (low < high) {
        int mid = low + (high - low) / 2;
        int diff = compare(name_of(mid), s);
        if (diff == 0)
            return mid;
        if (diff < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return -1;
}

// A hash of the name without case: the letters fold as strcasecomp folds
// them, so names it finds equal hash alike.
unsigned int tagHash(const char* name) {
    unsigned int h = 2166136261u;
    for (; *name; ++name)
        h = (h ^ static_cast<unsigned char>(toAsciiUpper(*name))) * 16777619u;
    return h;
}

void buildTagIndex(TagIndex& index, const SGML_dtd* dtd) {
    for (short& slot : index.slot)
        slot = 0;
    index.built = dtd->number_of_tags <= kTagSlots / 2;
    if (!index.built)
        return;
    for (int row = 0; row < dtd->number_of_tags; ++row) {
        unsigned int i = tagHash(dtd->tags[row].name) % kTagSlots;
        while (index.slot[i])
            i = (i + 1) % kTagSlots;
        index.slot[i] = static_cast<short>(row + 1);
    }
}

// The row of the element named `name` (without case), or -1.
int find_tag(const SGMLParserStream* me, const char* name) {
    const SGML_dtd* dtd = me->dtd;
    if (!me->tag_index.built)
        return search(
            dtd->number_of_tags, name, [dtd](int i) { return dtd->tags[i].name; }, strcasecomp);
    for (unsigned int i = tagHash(name) % kTagSlots; me->tag_index.slot[i];
         i = (i + 1) % kTagSlots) {
        int row = me->tag_index.slot[i] - 1;
        if (strcasecomp(dtd->tags[row].name, name) == 0)
            return row;
    }
    return -1;
}

int find_attribute(const _tag* tag, const char* name) {
    int count =
        tag->number_of_attributes < MAX_ATTRIBUTES ? tag->number_of_attributes : MAX_ATTRIBUTES;
    return search(
        count, name, [tag](int i) { return tag->attributes[i].name; }, strcasecomp);
}

int find_entity(const SGML_dtd* dtd, const char* name) {
    return search(
        dtd->number_of_entities, name, [dtd](int i) { return dtd->entity_names[i]; }, binstrcmp);
}

// The zero-terminated content of `string`; its size stays as it was.
const char* text_of(HTChunk* ch) {
    int size = ch->size;
    HTChunkTerminate(ch);
    if (ch->size == size)
        return ""; // no room for the terminator
    ch->size = size;
    return ch->data;
}

int tag_number(const SGMLParserStream* me, const _tag* tag) {
    return static_cast<int>(tag - me->dtd->tags);
}

// Text for the target; a zero byte is never text and is dropped.
void put_text(SGMLParserStream* me, int c) {
    if (static_cast<char>(c) != '\0')
        me->actions->put_character(me->target, static_cast<char>(c));
}

void start_element(SGMLParserStream* me) {
    const _tag* tag = me->current_tag;
    Trace("SGML: Start <%ls>\r\n", tag->name);
    me->actions->start_element(me->target, tag_number(me, tag), me->present, me->value);
    if (tag->contents == SGML_EMPTY || tag->contents == SGML_ATTRIB)
        return;
    _HTElement* entry = me->spare_entries;
    if (entry)
        me->spare_entries = entry->next;
    else
        entry = static_cast<_HTElement*>(WinMalloc(sizeof(_HTElement), "sgml", __LINE__));
    if (!entry) {
        TraceOutOfMemory("sgml", "start_element");
        return;
    }
    entry->next = me->element_stack;
    entry->tag = tag;
    me->element_stack = entry;
}

void end_element(SGMLParserStream* me, const _tag* tag) {
    Trace("SGML: End   </%ls>\r\n", tag->name);
    if (tag->contents == SGML_EMPTY) {
        Trace("SGML: Illegal end tag </%s> found.\n", tag->name);
        return;
    }
    if (tag->contents == SGML_ATTRIB) {
        me->actions->end_element(me->target, tag_number(me, tag));
        return;
    }
    if (!me->element_stack) {
        Trace("SGML: Extra end tag </%ls> found and ignored.\r\n", tag->name);
        return;
    }
    while (_HTElement* entry = me->element_stack) {
        const _tag* t = entry->tag;
        if (t != tag) {
            if (!entry->next) {
                Trace("SGML: Found </%ls> when expecting </%ls>. </%ls> Ignored.\r\n", tag->name,
                      t->name, tag->name);
                return;
            }
            Trace("SGML: Found </%ls> when expecting </%ls>. </%ls> assumed.\r\n", tag->name,
                  t->name, t->name);
        }
        me->element_stack = entry->next;
        entry->next = me->spare_entries;
        me->spare_entries = entry;
        me->actions->end_element(me->target, tag_number(me, t));
        if (t == tag)
            return;
    }
}

void attribute_name(SGMLParserStream* me) {
    const char* name = text_of(me->string);
    int i = find_attribute(me->current_tag, name);
    if (i < 0) {
        Trace("SGML: Unknown attribute %ls for tag %ls\r\n", name, me->current_tag->name);
        me->current_attribute_number = -1;
        return;
    }
    me->current_attribute_number = i;
    me->present[i] = 1;
    WinFree(me->value[i]);
    me->value[i] = nullptr;
}

// The byte a numeric reference stands for, from the letters and digits after
// "&#": hexadecimal after an 'x', else decimal from the first digit. Up to 255
// the number is the byte; a greater one is the Unicode character, given as
// its Windows-1252 byte or '?'. -1 when there is no number.
int numeric_reference(const char* p) {
    constexpr unsigned long kPastUnicode = 0x110000;
    unsigned long n = 0;
    bool any = false;
    if (*p == 'x' || *p == 'X') {
        for (++p; hexValue(*p) >= 0; ++p, any = true)
            n = n < kPastUnicode ? n * 16 + static_cast<unsigned long>(hexValue(*p)) : n;
    } else {
        while (*p && !isAsciiDigit(*p))
            ++p;
        for (; isAsciiDigit(*p); ++p, any = true)
            n = n < kPastUnicode ? n * 10 + static_cast<unsigned long>(*p - '0') : n;
    }
    if (!any)
        return -1;
    if (n <= 0xFF)
        return static_cast<int>(n);
    return static_cast<unsigned char>(platform::UnicodeToAnsi(static_cast<std::uint32_t>(n)));
}

// The length of the run of letters and digits at `p`.
std::size_t alnum_run(const char* p) {
    std::size_t n = 0;
    while (isAsciiAlnum(p[n]))
        ++n;
    return n;
}

// An attribute value with its references expanded as in text. A named
// reference followed by '=' ("?a=1&reg=2" in an address) stays as written,
// and so does a name the table does not know.
std::string expand_references(const SGML_dtd* dtd, const char* in) {
    std::string out;
    while (*in) {
        if (*in != '&') {
            out += *in++;
            continue;
        }
        if (in[1] == '#') {
            std::size_t n = alnum_run(in + 2);
            int byte = numeric_reference(std::string(in + 2, n).c_str());
            if (byte > 0)
                out += static_cast<char>(byte);
            in += 2 + n;
            if (*in == ';')
                ++in;
            continue;
        }
        std::size_t n = alnum_run(in + 1);
        const char* end = in + 1 + n;
        int e = n > 0 && *end != '=' ? find_entity(dtd, std::string(in + 1, n).c_str()) : -1;
        if (e < 0 || !dtd->entity_chars) {
            out.append(in, 1 + n);
            in = end;
            continue;
        }
        out += static_cast<char>(dtd->entity_chars[e]);
        in = *end == ';' ? end + 1 : end;
    }
    return out;
}

void attribute_value(SGMLParserStream* me) {
    const char* value = text_of(me->string);
    if (me->current_attribute_number != -1)
        HTSACopy(&me->value[me->current_attribute_number],
                 expand_references(me->dtd, value).c_str(), "sgml", __LINE__);
    else
        Trace("SGML: Attribute value %s ignored\n", value);
    me->current_attribute_number = -1;
}

// A named reference, the name in `string`. True when the terminator was
// taken (the ';' of a known entity); otherwise the terminator is read next as
// text or markup.
bool entity_reference(SGMLParserStream* me, int terminator) {
    const char* name = text_of(me->string);
    int e = find_entity(me->dtd, name);
    if (e >= 0) {
        me->actions->put_entity(me->target, e);
        return terminator == ';';
    }
    Trace("SGML: Unknown entity %ls\r\n", name);
    put_text(me, '&');
    for (const char* p = name; *p; ++p)
        put_text(me, *p);
    return false;
}

// A numeric reference; true when the terminator was taken (a ';').
bool character_reference(SGMLParserStream* me, int terminator) {
    int byte = numeric_reference(text_of(me->string));
    if (byte >= 0)
        put_text(me, byte);
    return terminator == ';';
}

// The chunk keeps its bytes for the next token.
void clear(SGMLParserStream* me) {
    me->string->size = 0;
}

// A name or value that cannot grow (an endless one at the memory limit)
// ends the load.
void append(SGMLParserStream* me, int c) {
    HTChunk* ch = me->string;
    if (ch->size < ch->allocated) {
        ch->data[ch->size++] = static_cast<char>(c);
        return;
    }
    int size = ch->size;
    HTChunkPutc(ch, static_cast<char>(c));
    if (ch->size == size)
        HTStopInput(HT_MEMORY_LIMIT);
}

// Passes '<' and the first `count` characters of `string` to the target.
void pass_literal(SGMLParserStream* me, int count) {
    put_text(me, '<');
    for (int i = 0; i < count; ++i)
        put_text(me, me->string->data[i]);
}

// Inside a literal element after '<': only '/', the element's name in any
// case and '>' end it; anything else is text. A '<' that breaks a partial
// match begins a new one.
void literal_step(SGMLParserStream* me, int c) {
    const char* name = me->element_stack->tag->name;
    int length = 0;
    while (name[length])
        ++length;
    append(me, c);
    int k = me->string->size;
    if (k == 1 && c == '/')
        return;
    if (k >= 2 && k - 2 < length && toAsciiUpper(static_cast<char>(c)) == name[k - 2])
        return;
    if (c == '>' && k - 2 == length) {
        end_element(me, me->element_stack->tag);
        clear(me);
        me->current_attribute_number = -1;
        me->state = S_text;
        return;
    }
    if (c == '<') {
        pass_literal(me, k - 1);
        clear(me);
        return;
    }
    pass_literal(me, k);
    me->state = S_text;
}

void start_tag_name(SGMLParserStream* me, int c) {
    const char* name = text_of(me->string);
    int n = find_tag(me, name);
    if (n < 0) {
        Trace("SGML: *** Unknown element %ls\r\n", name);
        me->state = c == '>' ? S_text : S_junk_tag;
        return;
    }
    me->current_tag = &me->dtd->tags[n];
    for (int i = 0; i < me->current_tag->number_of_attributes && i < MAX_ATTRIBUTES; ++i)
        me->present[i] = 0;
    clear(me);
    me->current_attribute_number = -1;
    if (c == '>') {
        start_element(me);
        me->state = S_text;
    } else {
        me->state = S_tag_gap;
    }
}

void end_tag_name(SGMLParserStream* me) {
    const char* name = text_of(me->string);
    int n = find_tag(me, name);
    if (n < 0) {
        Trace("Unknown end tag </%ls>\r\n", name);
    } else {
        me->current_tag = &me->dtd->tags[n];
        end_element(me, me->current_tag);
    }
    clear(me);
    me->current_attribute_number = -1;
    me->state = S_text;
}

bool references_allowed(const SGMLParserStream* me) {
    if (!me->element_stack)
        return true;
    _SGMLContent contents = me->element_stack->tag->contents;
    return contents == SGML_MIXED || contents == SGML_RCDATA;
}

void SGML_character(HTStream* context, int ch) {
    SGMLParserStream* me = parser(context);
    int c = static_cast<unsigned char>(ch);
    switch (me->state) {
    case S_text:
        if (c == '&' && references_allowed(me)) {
            clear(me);
            me->state = S_ero;
        } else if (c == '<') {
            clear(me);
            me->state = me->element_stack && me->element_stack->tag->contents == SGML_LITTERAL
                            ? S_litteral
                            : S_tag;
        } else {
            put_text(me, c);
        }
        break;

    case S_litteral:
        literal_step(me, c);
        break;

    case S_tag:
        if (isAsciiAlnum(c)) {
            append(me, c);
        } else if (c == '/') {
            me->state = me->string->size > 0 ? S_tag_slash : S_end;
        } else {
            start_tag_name(me, c);
        }
        break;

    case S_tag_slash:
        // "<BR/>" is an element that is empty, as pages written as XML mark
        // it; any other '/' after a name ends the name as an end tag's.
        if (c == '>') {
            start_tag_name(me, c);
            break;
        }
        // text_of terminates the name, which can grow the chunk: only for the line.
        if (WWW_TraceFlag)
            TraceOutput("SGML:  `<%ls/' found!\r\n", text_of(me->string));
        me->state = S_end;
        SGML_character(context, ch);
        break;

    case S_tag_gap:
        if (isC0ControlOrSpace(c))
            break;
        if (c == '>') {
            start_element(me);
            me->state = S_text;
        } else {
            append(me, c);
            me->state = S_attr;
        }
        break;

    case S_attr:
        if (isC0ControlOrSpace(c) || c == '>' || c == '=') {
            attribute_name(me);
            clear(me);
            if (c == '>') {
                start_element(me);
                me->state = S_text;
            } else {
                me->state = c == '=' ? S_equals : S_attr_gap;
            }
        } else {
            append(me, c);
        }
        break;

    case S_attr_gap:
        if (isC0ControlOrSpace(c))
            break;
        if (c == '>') {
            start_element(me);
            me->state = S_text;
        } else if (c == '=') {
            me->state = S_equals;
        } else {
            append(me, c);
            me->state = S_attr;
        }
        break;

    case S_equals:
        if (isC0ControlOrSpace(c))
            break;
        if (c == '>') {
            Trace("SGML: found = but no value\n");
            start_element(me);
            me->state = S_text;
        } else if (c == '\'') {
            me->state = S_squoted;
        } else if (c == '"') {
            me->state = S_dquoted;
        } else {
            append(me, c);
            me->state = S_value;
        }
        break;

    case S_value:
        if (isC0ControlOrSpace(c) || c == '>') {
            attribute_value(me);
            clear(me);
            if (c == '>') {
                start_element(me);
                me->state = S_text;
            } else {
                me->state = S_tag_gap;
            }
        } else {
            append(me, c);
        }
        break;

    case S_squoted:
    case S_dquoted:
        if (c == (me->state == S_squoted ? '\'' : '"')) {
            attribute_value(me);
            clear(me);
            me->state = S_tag_gap;
        } else {
            append(me, c);
        }
        break;

    case S_end:
        if (isAsciiAlnum(c)) {
            append(me, c);
        } else if (c == '>') {
            end_tag_name(me);
        } else if (isC0ControlOrSpace(c) && me->string->size > 0) {
            // Pages made by tools often break the line inside an end tag
            // ("</TITLE" and ">" on the next line): only '>' may follow.
            me->state = S_end_gap;
        } else {
            // As above: the name is terminated only for the line.
            if (WWW_TraceFlag)
                TraceOutput("SGML:  `</%ls%c' found!\r\n", text_of(me->string), c);
            me->state = S_junk_tag;
        }
        break;

    case S_ero:
        if (c == '#') {
            me->state = S_cro;
            break;
        }
        [[fallthrough]];
    case S_entity:
        if (isAsciiAlnum(c)) {
            append(me, c);
            me->state = S_entity;
        } else {
            me->state = S_text;
            // A terminator other than ';' is kept: text, or the start of markup.
            if (!entity_reference(me, c))
                SGML_character(context, c);
        }
        break;

    case S_cro:
        if (isAsciiAlnum(c)) {
            append(me, c);
        } else {
            me->state = S_text;
            if (!character_reference(me, c))
                SGML_character(context, c);
        }
        break;

    case S_junk_tag:
        if (c == '>')
            me->state = S_text;
        break;

    case S_end_gap:
        if (isC0ControlOrSpace(c))
            break;
        if (c == '>') {
            end_tag_name(me);
            break;
        }
        if (WWW_TraceFlag)
            TraceOutput("SGML:  `</%ls ' found!\r\n", text_of(me->string));
        me->state = S_junk_tag;
        break;
    }
}

void SGML_string(HTStream* context, const char* s) {
    for (; *s; ++s)
        SGML_character(context, *s);
}

// Plain text, the bytes that the text state hands on one by one, goes to the
// target in one write per run; every other byte takes its tokenizer step.
void SGML_write(HTStream* context, const char* b, int l) {
    SGMLParserStream* me = parser(context);
    int i = 0;
    while (i < l) {
        if (me->state == S_text) {
            bool references = references_allowed(me);
            int run = i;
            while (run < l && b[run] != '<' && b[run] != '\0' && !(b[run] == '&' && references))
                ++run;
            if (run > i) {
                me->actions->write(me->target, b + i, run - i);
                i = run;
                continue;
            }
        }
        SGML_character(context, b[i]);
        ++i;
    }
}

// A token still being read is dropped and open elements stay open.
void SGML_end(HTStream* context) {
    SGMLParserStream* me = parser(context);
    me->actions->end_document(me->target);
}

void SGML_free(HTStream* context) {
    SGMLParserStream* me = parser(context);
    me->actions->free(me->target);
    for (_HTElement** list : {&me->element_stack, &me->spare_entries}) {
        while (_HTElement* entry = *list) {
            *list = entry->next;
            WinFree(entry);
        }
    }
    for (char*& v : me->value) {
        WinFree(v);
        v = nullptr;
    }
    HTChunkFree(me->string);
    WinFree(me);
}

} // namespace

const HTStreamClass SGMLParser = {"SGMLParser",   SGML_free,   SGML_end,
                                  SGML_character, SGML_string, SGML_write};

HTStream* SGML_new(const SGML_dtd* dtd, HTStructured* target) {
    if (!target)
        return nullptr; // a converter whose target failed gives no stream
    auto* me =
        static_cast<SGMLParserStream*>(WinCalloc(1, sizeof(SGMLParserStream), "sgml", __LINE__));
    if (!me) {
        TraceOutOfMemory("sgml", "SGML_begin");
        return nullptr;
    }
    me->string = HTChunkCreate(128);
    if (!me->string) {
        WinFree(me);
        return nullptr;
    }
    me->isa = &SGMLParser;
    me->dtd = dtd;
    me->actions = target->isa;
    me->target = target;
    me->current_tag = nullptr;
    me->current_attribute_number = -1;
    me->element_stack = nullptr;
    me->spare_entries = nullptr;
    buildTagIndex(me->tag_index, dtd);
    me->state = S_text;
    for (int i = 0; i < MAX_ATTRIBUTES; ++i) {
        me->present[i] = 0;
        me->value[i] = nullptr;
    }
    return me;
}
