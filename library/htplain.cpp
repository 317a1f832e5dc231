// The plain-text stream: a text/plain document built in the style "Example".
#include "library/htext.h"
#include "library/html.h"
#include "library/winutils.h"

namespace {

// The base comes first and holds isa, so the HTStream pointer given out by HTPlainPresent converts
// back to this record in each callback.
struct PlainStream : _HTStream {
    HText* text;
};

PlainStream* self(HTStream* me) {
    return static_cast<PlainStream*>(me);
}

void plainPutCharacter(HTStream* s, int c) {
    HTGetBuilder().appendCharacter(self(s)->text, static_cast<char>(c));
}

void plainPutString(HTStream* s, const char* str) {
    HTGetBuilder().appendText(self(s)->text, str);
}

void plainWrite(HTStream* s, const char* p, int n) {
    // A zero or negative count appends nothing.
    if (n > 0)
        HTGetBuilder().appendCharacters(self(s)->text, p, n);
}

void plainEndDocument(HTStream* s) {
    HTGetBuilder().endAppend(self(s)->text);
}

// The document keeps its handle, as a page built by the HTML stream does.
void plainFree(HTStream* s) {
    PlainStream* me = self(s);
    // The text handle is read from the record, so the page is ended before the record is freed.
    HTGetBuilder().endPage(me->text, HTEXT_PAGE_PLAIN);
    WinFree(me);
}

const HTStreamClass HTPlain = {"SocketWriter",    plainFree,      plainEndDocument,
                               plainPutCharacter, plainPutString, plainWrite};

} // namespace

// Returns null when the stream record cannot be allocated; no text has been created by then, so
// there is nothing else to release.
HTStream* HTPlainPresent(HTPresentation*, HTParentAnchor* anchor, HTStream*) {
    HTML_init_styles();
    // This is raw memory with no constructor run, so isa and text must both be assigned before the
    // stream is returned.
    auto* me = static_cast<PlainStream*>(WinMalloc(sizeof(PlainStream), "htplain", __LINE__));
    if (!me) {
        TraceOutOfMemory("htplain", "HTPlain_new");
        return nullptr;
    }
    me->isa = &HTPlain;
    const HTBuilder& builder = HTGetBuilder();
    me->text = builder.newText(anchor, nullptr);
    builder.setStyle(me->text, builder.styleNamed("Example"));
    builder.beginAppend(me->text);
    return me;
}
