// The builder interface: the plain calls through which the access library
// builds a page, one handle per page under construction. The library sees the
// handle as opaque and reaches these calls through its builder table
// (library/htext.h), which InstallDocumentBuilder fills.
#pragma once

#include "document/htstyle.h"
#include "document/winvedoc.h"
#include "library/htanchor.h"
#include "library/htext.h"
#include "library/htstream.h"

struct _HText {
    HTStream* output_stream;
    HTParentAnchor* anchor;
    HTStyle* currStyle;
    CWinveltrDoc* doc;
};

// Every call on a null handle, or on a handle without a document, does
// nothing and returns 0.
HText* HText_new(HTParentAnchor* anchor);
HText* HText_new2(HTParentAnchor* anchor, HTStream* output_stream);
void HText_free(HText* me);
int HText_setTitle(HText* text, const char* strTitle);
int HText_setIndex(HText* text);
int HText_beginAppend(HText* text);
int HText_endAppend(HText* text);
int HText_beginBold(HText* text);
int HText_endBold(HText* text);
int HText_beginItalics(HText* text);
int HText_endItalics(HText* text);
int HText_setStyle(HText* text, HTStyle* style);
int HText_setInlineImage(HText* text, const char* addr, int align_top, int ismap);
int HText_appendCharacter(HText* text, char ch);
// HText_appendCharacter for each of the `n` bytes at `p`.
int HText_appendCharacters(HText* text, const char* p, int n);
int HText_appendText(HText* text, const char* str);
int HText_appendParagraph(HText* text);
int HText_appendLineBreak(HText* text);
int HText_appendHorizontalRule(HText* text);
int HText_beginAnchor(HText* text, const char* href, const char* name);
int HText_endAnchor(HText* text);
int HText_beginList(HText* text, int iType);
int HText_endList(HText* text, int iType);
int HText_listIndex(HText* text, int bDT);
int HText_select(HText* text);
int HText_selectAnchor(HText* text, HTChildAnchor* anchor);
// 1 when the handle has a document.
int HText_hasDocument(HText* text);
// The end of a page: `how` is HTEXT_PAGE_PLAIN or HTEXT_PAGE_HTML
// (library/htext.h). Without a document the handle is freed instead.
int HText_endPage(HText* text, int how);

// Hands the access library these calls and the style calls of htstyle.h.
void InstallDocumentBuilder();
