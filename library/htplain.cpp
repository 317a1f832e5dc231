// The plain-text stream: a text/plain document built in the style "Example".
#include "document/doclist.h"
#include "document/htext.h"
#include "document/htstyle.h"
#include "library/html.h"
#include "library/winutils.h"

namespace {

struct PlainStream : _HTStream {
    HText* text;
};

PlainStream* self(HTStream* me) {
    return static_cast<PlainStream*>(me);
}

void plainPutCharacter(HTStream* s, int c) {
    HText_appendCharacter(self(s)->text, static_cast<char>(c));
}

void plainPutString(HTStream* s, const char* str) {
    HText_appendText(self(s)->text, str);
}

void plainWrite(HTStream* s, const char* p, int n) {
    for (int i = 0; i < n; ++i)
        HText_appendCharacter(self(s)->text, p[i]);
}

void plainEndDocument(HTStream* s) {
    HText_endAppend(self(s)->text);
}

// The document keeps its handle, as a page built by the HTML stream does.
void plainFree(HTStream* s) {
    PlainStream* me = self(s);
    if (me->text && me->text->doc) {
        CWinveltrDoc* doc = me->text->doc;
        if (doc->m_pHtext && doc->m_pHtext != me->text)
            HText_free(doc->m_pHtext);
        doc->m_pHtext = me->text;
        DocumentBuilt(doc);
    } else {
        HText_free(me->text);
    }
    WinFree(me);
}

const HTStreamClass HTPlain = {"SocketWriter",    plainFree,      plainEndDocument,
                               plainPutCharacter, plainPutString, plainWrite};

} // namespace

HTStream* HTPlainPresent(HTPresentation*, HTParentAnchor* anchor, HTStream*) {
    HTML_init_styles();
    auto* me = static_cast<PlainStream*>(WinMalloc(sizeof(PlainStream), "htplain", __LINE__));
    if (!me) {
        TraceOutOfMemory("htplain", "HTPlain_new");
        return nullptr;
    }
    me->isa = &HTPlain;
    me->text = HText_new(anchor);
    HText_setStyle(me->text, HTStyleNamed(styleSheet, "Example"));
    HText_beginAppend(me->text);
    return me;
}
