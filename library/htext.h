// The page builder as the access library sees it: an opaque handle per page
// under construction and the table of builder calls the HTML and plain-text
// streams make. The document fills the table with its HText_* calls at
// start-up; until then every call does nothing, so the library also runs,
// links and tests without any builder (a page then is built into nothing).
#pragma once

#include "library/htanchor.h"
#include "library/htstream.h"

struct _HText;
using HText = _HText;
struct _HTStyle;
using HTStyle = _HTStyle;

constexpr int LIST_BULLETED = 1;
constexpr int LIST_NUMBERED = 2;
constexpr int LIST_DEFINITION = 3;

// How endPage hands a finished page to its document.
// HTEXT_PAGE_PLAIN: the document keeps the handle (freeing an older one) and
// the cache learns that the page is built.
// HTEXT_PAGE_HTML: first the builder moves to the personal annotation chain
// and the page's annotation links are appended there; then the handover as
// above, with the append ended between keeping the handle and telling the cache.
constexpr int HTEXT_PAGE_PLAIN = 0;
constexpr int HTEXT_PAGE_HTML = 1;

// Each member does what the document's HText_* call of its name does (newText:
// HText_new2). A null handle, or one without a document, is accepted
// everywhere and changes nothing.
struct HTBuilder {
    HText* (*newText)(HTParentAnchor* anchor, HTStream* output_stream);
    int (*setTitle)(HText* text, const char* strTitle);
    int (*setIndex)(HText* text);
    int (*beginAppend)(HText* text);
    int (*endAppend)(HText* text);
    int (*beginBold)(HText* text);
    int (*endBold)(HText* text);
    int (*beginItalics)(HText* text);
    int (*endItalics)(HText* text);
    int (*setStyle)(HText* text, HTStyle* style);
    int (*setInlineImage)(HText* text, const char* addr, int align_top, int ismap);
    int (*appendCharacter)(HText* text, char ch);
    int (*appendText)(HText* text, const char* str);
    int (*appendParagraph)(HText* text);
    int (*appendLineBreak)(HText* text);
    int (*appendHorizontalRule)(HText* text);
    int (*beginAnchor)(HText* text, const char* href, const char* name);
    int (*endAnchor)(HText* text);
    int (*beginList)(HText* text, int iType);
    int (*endList)(HText* text, int iType);
    int (*listIndex)(HText* text, int bDT);
    // 1 when the handle has a document to build into.
    int (*hasDocument)(HText* text);
    // The end of a page (`how`: HTEXT_PAGE_PLAIN or HTEXT_PAGE_HTML, above);
    // a handle without a document is freed instead.
    int (*endPage)(HText* text, int how);
    // Builds the paragraph styles unless they exist.
    void (*prepareStyles)();
    // The paragraph style of that exact name, or null.
    HTStyle* (*styleNamed)(const char* name);
    // Destroys the paragraph styles (the clean-up at exit); a second call
    // does nothing.
    int (*destroyStyles)();
    // The `n` bytes at `p`, each as appendCharacter takes it, in one call;
    // until a builder sets it, each byte goes through appendCharacter.
    int (*appendCharacters)(HText* text, const char* p, int n);
};

const HTBuilder& HTGetBuilder();
// Null members keep what is installed.
void HTSetBuilder(const HTBuilder& builder);
