// The regenerator: structured events written back out as HTML text, and the
// plain-text-to-HTML wrapper.
#include <cstring>

#include "library/html.h"
#include "library/htmldtd.h"
#include "library/sgml.h"
#include "library/winutils.h"

namespace {

// The memory comes from WinMalloc and no constructor runs, so the members must stay plain data
// that newGenerator fills in. The generator owns `target` once it is built: genFree frees both.
struct Generator : _HTStructured {
    HTStream* target;
    HTStreamClass targetClass;
};

// The cast holds only for streams made by newGenerator, whose class tables lead to these
// functions.
Generator* self(HTStructured* me) {
    return static_cast<Generator*>(me);
}

void putText(Generator* me, const char* s) {
    me->targetClass.put_string(me->target, s);
}

// The characters that would change the markup are written as references.
void putEscaped(Generator* me, char c) {
    switch (c) {
    case '&':
        putText(me, "&amp;");
        break;
    case '<':
        putText(me, "&lt;");
        break;
    case '>':
        putText(me, "&gt;");
        break;
    case '"':
        putText(me, "&quot;");
        break;
    default:
        // The cast keeps bytes above 0x7F positive when they widen to int: 0xE9 goes out as 233,
        // not as a negative number.
        me->targetClass.put_character(me->target, static_cast<unsigned char>(c));
    }
}

void genPutCharacter(HTStructured* s, char c) {
    putEscaped(self(s), c);
}

void genPutString(HTStructured* s, const char* str) {
    // A null string writes nothing, the same as an empty one.
    for (; str && *str; ++str)
        putEscaped(self(s), *str);
}

void genWrite(HTStructured* s, const char* p, int n) {
    for (int i = 0; i < n; ++i)
        putEscaped(self(s), p[i]);
}

void genStartElement(HTStructured* s, int element, const int* present, const char* const* value) {
    Generator* me = self(s);
    // A number outside the table is dropped without output, since it would index past the last
    // row.
    if (element < 0 || element >= HTML_dtd.number_of_tags)
        return;
    const _tag& tag = HTML_dtd.tags[element];
    me->targetClass.put_character(me->target, '<');
    putText(me, tag.name);
    int attributes =
        tag.number_of_attributes < MAX_ATTRIBUTES ? tag.number_of_attributes : MAX_ATTRIBUTES;
    for (int i = 0; present && i < attributes; ++i) {
        if (!present[i])
            continue;
        me->targetClass.put_character(me->target, ' ');
        putText(me, tag.attributes[i].name);
        // An attribute that is present without a value is written as its bare name, as in <OL
        // COMPACT>.
        if (value && value[i]) {
            putText(me, "=\"");
            // The value goes through the escaping path, so a quote inside it becomes &quot; and
            // cannot end the attribute early.
            genPutString(s, value[i]);
            me->targetClass.put_character(me->target, '"');
        }
    }
    me->targetClass.put_character(me->target, '>');
}

void genEndElement(HTStructured* s, int element) {
    Generator* me = self(s);
    if (element < 0 || element >= HTML_dtd.number_of_tags)
        return;
    putText(me, "</");
    putText(me, HTML_dtd.tags[element].name);
    me->targetClass.put_character(me->target, '>');
}

void genPutEntity(HTStructured* s, int entity) {
    Generator* me = self(s);
    if (entity < 0 || entity >= HTML_dtd.number_of_entities)
        return;
    // The reference is written straight to the target. Through putEscaped its leading '&' would
    // itself become "&amp;".
    me->targetClass.put_character(me->target, '&');
    putText(me, HTML_dtd.entity_names[entity]);
    me->targetClass.put_character(me->target, ';');
}

void genEndDocument(HTStructured* s) {
    Generator* me = self(s);
    me->targetClass.put_character(me->target, '\n');
    me->targetClass.end_document(me->target);
}

void plainEndDocument(HTStructured* s) {
    Generator* me = self(s);
    putText(me, "</PRE></BODY>\n");
    me->targetClass.end_document(me->target);
}

void genFree(HTStructured* s) {
    Generator* me = self(s);
    // The target goes first, because the call still reads the table and pointer held in `me`.
    me->targetClass.free(me->target);
    WinFree(me);
}

const HTStructuredClass HTMLGeneration = {"text/html",     genFree,       genEndDocument,
                                          genPutCharacter, genPutString,  genWrite,
                                          genStartElement, genEndElement, genPutEntity};

// The element and entity slots are null, so only text events may be sent to this class.
// PlainWrapper keeps to that by forwarding nothing else.
const HTStructuredClass PlainToHTMLConversion = {"plaintexttoHTML", genFree,      plainEndDocument,
                                                 genPutCharacter,   genPutString, genWrite,
                                                 nullptr,           nullptr,      nullptr};

// On failure the result is null and `output` still belongs to the caller; on success the generator
// takes it over.
Generator* newGenerator(HTStream* output, const HTStructuredClass* isa, const char* what) {
    if (!output)
        return nullptr;
    auto* me = static_cast<Generator*>(WinMalloc(sizeof(Generator), "htmlgen", __LINE__));
    if (!me) {
        TraceOutOfMemory("htmlgen", what);
        return nullptr;
    }
    me->isa = isa;
    me->target = output;
    me->targetClass = *output->isa;
    return me;
}

// The wrapper is an element stream; as a byte stream it is reached through
// this adapter, which forwards the text slots.
struct PlainWrapper : _HTStream {
    Generator* generator;
};

void wrapFree(HTStream* s) {
    auto* w = static_cast<PlainWrapper*>(s);
    // This frees the sink as well as the generator, leaving only the adapter itself to release.
    genFree(w->generator);
    WinFree(w);
}
void wrapEnd(HTStream* s) {
    plainEndDocument(static_cast<PlainWrapper*>(s)->generator);
}
void wrapPutCharacter(HTStream* s, int c) {
    genPutCharacter(static_cast<PlainWrapper*>(s)->generator, static_cast<char>(c));
}
void wrapPutString(HTStream* s, const char* str) {
    genPutString(static_cast<PlainWrapper*>(s)->generator, str);
}
void wrapPutBlock(HTStream* s, const char* p, int n) {
    genWrite(static_cast<PlainWrapper*>(s)->generator, p, n);
}

const HTStreamClass PlainWrapperClass = {"plaintexttoHTML", wrapFree,      wrapEnd,
                                         wrapPutCharacter,  wrapPutString, wrapPutBlock};

} // namespace

HTStructured* HTMLGenerator(HTStream* output) {
    return newGenerator(output, &HTMLGeneration, "HTMLGenerator");
}

HTStream* HTPlainToHTML(HTPresentation*, HTParentAnchor*, HTStream* sink) {
    if (!sink)
        return nullptr;
    Generator* g = newGenerator(sink, &PlainToHTMLConversion, "PlainToHTML");
    auto* w = g ? static_cast<PlainWrapper*>(WinMalloc(sizeof(PlainWrapper), "htmlgen", __LINE__))
                : nullptr;
    if (!w) {
        // Only the generator's own memory is released here. genFree would also free the sink,
        // which stays with the caller when null is returned.
        if (g)
            WinFree(g);
        TraceOutOfMemory("htmlgen", "PlainToHTML");
        return nullptr;
    }
    // The opening tags bypass the generator, which would escape their angle brackets. They are
    // written after both allocations have succeeded, so a failure leaves the sink untouched;
    // plainEndDocument writes the matching end tags.
    sink->isa->put_string(sink, "<BODY>\n<PRE>\n");
    w->isa = &PlainWrapperClass;
    w->generator = g;
    return w;
}
