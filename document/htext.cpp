// The builder interface: every call forwards to the page's document, adding
// the paragraph break of a style change and the list-nesting stack.
#include "document/htext.h"

#include "document/doclist.h"
#include "library/htparse.h"
#include "library/winutils.h"

namespace {

constexpr const char* kUnit = "htext";

struct list_stack_elem {
    int iType;
    list_stack_elem* next; // the node below
};

// The open lists of the page being built, innermost on top: pushing, popping
// and reading the top are constant time however deep the nesting.
list_stack_elem* the_stack = nullptr;

// If the allocation fails, the stack stays as it was and the list goes unrecorded.
void PushList(int iType) {
    auto* node = static_cast<list_stack_elem*>(WinMalloc(sizeof(list_stack_elem), kUnit, __LINE__));
    if (!node)
        return;
    node->iType = iType;
    node->next = the_stack;
    the_stack = node;
}

// 0 means the stack was empty, so list types must be nonzero; TopList follows the same convention.
int PopList() {
    list_stack_elem* top = the_stack;
    if (!top)
        return 0;
    int iType = top->iType;
    the_stack = top->next;
    WinFree(top);
    return iType;
}

int TopList() {
    return the_stack ? the_stack->iType : 0;
}

// The stack is shared by the whole unit, so only one page at a time can be under construction.
void EmptyListStack() {
    while (the_stack)
        PopList();
}

// The document a call on `text` works on, or null.
CWinveltrDoc* DocOf(const HText* text) {
    // Nearly every builder call starts here, which makes it do nothing for a null text or a text
    // without a document.
    return text ? text->doc : nullptr;
}

void TraceHandle(const char* fmt, const HText* text) {
    Trace(fmt, static_cast<const void*>(text));
}

} // namespace

HText* HText_new2(HTParentAnchor* anchor, HTStream* output_stream) {
    // A new page: no list of an earlier page is open in it.
    EmptyListStack();
    // Zeroed memory leaves doc null until it is set below.
    auto* text = static_cast<HText*>(WinCalloc(1, sizeof(HText), kUnit, __LINE__));
    if (!text)
        return nullptr;
    text->output_stream = output_stream;
    text->anchor = anchor;
    text->currStyle = nullptr;
    // Entering the document in the cache can evict older ones, and it guards this one until
    // DocumentBuilt. Without a document the text is still returned, and HText_endPage frees it.
    text->doc = getNewDocument();
    if (text->doc) {
        text->doc->beginDoc(anchor);
        // This string belongs to the caller and is released below. The URL set from it is what
        // SearchForDocument later compares.
        char* address = HTAnchor_address(anchor);
        text->doc->setURL(address);
        WinFree(address);
    }
    return text;
}

HText* HText_new(HTParentAnchor* anchor) {
    return HText_new2(anchor, nullptr);
}

// Frees only the HText itself; the document belongs to the cache and lives on.
void HText_free(HText* me) {
    if (me)
        WinFree(me);
}

// Like the other forwarding calls here, it returns 0 whether or not there was a document, so the
// result says nothing about success.
int HText_setTitle(HText* text, const char* strTitle) {
    CWinveltrDoc* doc = DocOf(text);
    if (!doc)
        return 0;
    // Tested here so that the title is not converted for a trace that is off.
    if (WWW_TraceFlag)
        TraceOutput("HText_setTitle(\"%ls\")\r\n", TraceText(strTitle).c_str());
    doc->setTitle(strTitle);
    return 0;
}

int HText_setIndex(HText* text) {
    CWinveltrDoc* doc = DocOf(text);
    if (!doc)
        return 0;
    Trace("HText_isIndex()\r\n");
    doc->setIndex();
    return 0;
}

// Only traces: appending needs no setup in the document. HText_endAppend is its counterpart.
int HText_beginAppend(HText* text) {
    if (DocOf(text))
        TraceHandle("HText_beginAppend(0x%p)\r\n", text);
    return 0;
}

int HText_endAppend(HText* text) {
    if (DocOf(text))
        TraceHandle("HText_endAppend(0x%p)\r\n", text);
    return 0;
}

int HText_beginBold(HText* text) {
    CWinveltrDoc* doc = DocOf(text);
    if (!doc)
        return 0;
    TraceHandle("HText_beginBold(0x%p)\r\n", text);
    doc->beginBold();
    return 0;
}

int HText_endBold(HText* text) {
    CWinveltrDoc* doc = DocOf(text);
    if (!doc)
        return 0;
    TraceHandle("HText_endBold(0x%p)\r\n", text);
    doc->endBold();
    return 0;
}

int HText_beginItalics(HText* text) {
    CWinveltrDoc* doc = DocOf(text);
    if (!doc)
        return 0;
    TraceHandle("HText_beginItalics(0x%p)\r\n", text);
    doc->beginItalics();
    return 0;
}

int HText_endItalics(HText* text) {
    CWinveltrDoc* doc = DocOf(text);
    if (!doc)
        return 0;
    TraceHandle("HText_endItalics(0x%p)\r\n", text);
    doc->endItalics();
    return 0;
}

int HText_setStyle(HText* text, HTStyle* style) {
    CWinveltrDoc* doc = DocOf(text);
    if (!doc || !style)
        return 0;
    // One break serves both sides: if the old style wants space after and the new one space
    // before, a single paragraph is still appended. For the first style of a page only its own
    // spaceBefore counts. The break goes in before setStyle, so it is made under the old style.
    if (style->spaceBefore != 0 || (text->currStyle && text->currStyle->spaceAfter != 0))
        doc->AppendParagraph();
    doc->setStyle(style);
    // The pointer is kept and read at the next style change, so the style must live at least that
    // long.
    text->currStyle = style;
    return 0;
}

int HText_setInlineImage(HText* text, const char* addr, int align_top, int ismap) {
    CWinveltrDoc* doc = DocOf(text);
    if (!doc)
        return 0;
    TraceHandle("HText_setInlineImage(0x%p)\r\n", text);
    doc->AppendImage(addr, align_top, text->anchor, ismap);
    return 0;
}

int HText_appendCharacter(HText* text, char ch) {
    if (CWinveltrDoc* doc = DocOf(text))
        doc->AppendChar(ch);
    return 0;
}

// Neither p nor n is checked here; both reach the document as given.
int HText_appendCharacters(HText* text, const char* p, int n) {
    if (CWinveltrDoc* doc = DocOf(text))
        doc->AppendChars(p, n);
    return 0;
}

int HText_appendText(HText* text, const char* str) {
    if (CWinveltrDoc* doc = DocOf(text))
        doc->AppendString(str);
    return 0;
}

int HText_appendParagraph(HText* text) {
    if (CWinveltrDoc* doc = DocOf(text))
        doc->AppendParagraph();
    return 0;
}

int HText_appendLineBreak(HText* text) {
    if (CWinveltrDoc* doc = DocOf(text))
        doc->AppendLineBreak();
    return 0;
}

int HText_appendHorizontalRule(HText* text) {
    if (CWinveltrDoc* doc = DocOf(text))
        doc->AppendHR();
    return 0;
}

// A null href or name is not filtered at this level but handed on to the document.
int HText_beginAnchor(HText* text, const char* href, const char* name) {
    if (CWinveltrDoc* doc = DocOf(text))
        doc->beginAnchor(href, name);
    return 0;
}

int HText_endAnchor(HText* text) {
    if (CWinveltrDoc* doc = DocOf(text))
        doc->endAnchor();
    return 0;
}

int HText_beginList(HText* text, int iType) {
    CWinveltrDoc* doc = DocOf(text);
    if (!doc)
        return 0;
    // Only the outermost list opens with a paragraph break.
    if (TopList() == 0)
        doc->AppendParagraph();
    // Pushed only after the test above, which would otherwise see this very list and never ask for
    // the break.
    PushList(iType);
    doc->BeginList(iType);
    return 0;
}

int HText_endList(HText* text, int iType) {
    CWinveltrDoc* doc = DocOf(text);
    if (!doc)
        return 0;
    // Closes inner lists left open as well. With types 1, 2, 3 open from the outside in, ending 2
    // pops 3 and 2 and tells the document that 1 is current again. Ending a type that is not open
    // empties the stack, and the document gets 0.
    int popped;
    do {
        popped = PopList();
    } while (popped != 0 && popped != iType);
    doc->EndList(TopList());
    return 0;
}

// Does not look at the list stack, so an item outside any list is forwarded too.
int HText_listIndex(HText* text, int bDT) {
    if (CWinveltrDoc* doc = DocOf(text))
        doc->listIndex(bDT);
    return 0;
}

// Selects nothing; it only reports whether there is a document to show.
int HText_select(HText* text) {
    return DocOf(text) ? 1 : 0;
}

int HText_hasDocument(HText* text) {
    return DocOf(text) ? 1 : 0;
}

int HText_endPage(HText* text, int how) {
    CWinveltrDoc* doc = DocOf(text);
    if (!doc) {
        // With no document to hold it, the text is freed here and the caller must not use it
        // again.
        HText_free(text);
        return 0;
    }
    if (how == HTEXT_PAGE_HTML) {
        // Switches the document to its pan list before the upcall is given `text`, so the upcall
        // runs with that list current instead of the one the page body left.
        doc->m_iCurrList = OBJLIST_PAN;
        doc->m_currObj = doc->m_currList = doc->m_panList;
        char* address = HTAnchor_address(text->anchor);
        GetDocUpcalls().fetchAnnotationLinks(address, text);
        WinFree(address);
    }
    // A document keeps one HText, so an earlier one is released first. The comparison prevents
    // freeing `text` itself when the page is ended twice.
    if (doc->m_pHtext && doc->m_pHtext != text)
        HText_free(doc->m_pHtext);
    doc->m_pHtext = text;
    if (how == HTEXT_PAGE_HTML)
        HText_endAppend(text);
    // Comes last so that what the annotation upcall added is counted in the size. From here on the
    // cache may evict the document unless it is the shown one.
    DocumentBuilt(doc);
    return 0;
}

// Moves nothing in the document: it traces the anchor's address and returns 1 if both the document
// and the anchor exist.
int HText_selectAnchor(HText* text, HTChildAnchor* anchor) {
    if (!DocOf(text) || !anchor)
        return 0;
    char* address = HTAnchor_address(anchor);
    TraceOutput("HText_selectAnchor(0x%p,\"%ls\");\r\n", static_cast<const void*>(text),
                HTTraceAddress(address).c_str());
    WinFree(address);
    return 1;
}

void InstallDocumentBuilder() {
    // Designated initializers must follow the order in which the struct declares its members, so a
    // new entry goes at its declared place, not wherever it seems to fit.
    HTSetBuilder({
        .newText = HText_new2,
        .setTitle = HText_setTitle,
        .setIndex = HText_setIndex,
        .beginAppend = HText_beginAppend,
        .endAppend = HText_endAppend,
        .beginBold = HText_beginBold,
        .endBold = HText_endBold,
        .beginItalics = HText_beginItalics,
        .endItalics = HText_endItalics,
        .setStyle = HText_setStyle,
        .setInlineImage = HText_setInlineImage,
        .appendCharacter = HText_appendCharacter,
        .appendText = HText_appendText,
        .appendParagraph = HText_appendParagraph,
        .appendLineBreak = HText_appendLineBreak,
        .appendHorizontalRule = HText_appendHorizontalRule,
        .beginAnchor = HText_beginAnchor,
        .endAnchor = HText_endAnchor,
        .beginList = HText_beginList,
        .endList = HText_endList,
        .listIndex = HText_listIndex,
        .hasDocument = HText_hasDocument,
        .endPage = HText_endPage,
        .prepareStyles = HText_prepareStyles,
        .styleNamed = HText_styleNamed,
        .destroyStyles = HText_destroyStyles,
        .appendCharacters = HText_appendCharacters,
    });
}
