// Paragraph styles and the one style sheet, and the set-up of the fifteen
// styles from wveltra.ini.
#pragma once

#include "platform/gdi/gdi.h"

class CFont;

constexpr int SPACE_NONE = 0;
constexpr int SPACE_LINE_BREAK = 1;
constexpr int SPACE_PARAGRAPH_BREAK = 2;

struct HTTabStop {
    short kind;
    float position;
};

struct _HTStyle {
    _HTStyle* next;
    char* name;
    char* SGMLTag;
    CFont* font; // owned
    int fontSize;
    int color;
    int superscript;
    int indent1st;
    int leftIndent;
    int rightIndent;
    short alignment;
    int lineHt;
    HTTabStop* tabs;
    int wordWrap;
    int freeFormat;
    int spaceBefore;
    int spaceAfter;
    int paraFlags;
};
using HTStyle = _HTStyle;

struct _HTStyleSheet {
    const char* name;
    HTStyle* styles;
};
using HTStyleSheet = _HTStyleSheet;

// The fifteen style names, in the sheet's order.
constexpr int HT_STYLE_COUNT = 15;
extern const char* const HTStyleNames[HT_STYLE_COUNT];

extern HTStyleSheet* styleSheet;
extern int HText_initialized;

HTStyle* HTStyleNew();
HTStyle* HTStyleNewNamed(const char* name);
void HTStyleFree(HTStyle* style);
HTStyle* HTStyleNamed(HTStyleSheet* sheet, const char* name);
HTStyleSheet* HTStyleSheetAddStyle(HTStyleSheet* sheet, HTStyle* style);
void HTStyleSheetFree(HTStyleSheet* sheet, int flag);

void HText_initFont(LOGFONT* lplf, const char* stylename);
void HText_setupStyles();
int HText_destroyStyles();
// The fifteen styles, set up unless they exist (HText_initialized).
void HText_prepareStyles();
// The style of `name` in styleSheet.
HTStyle* HText_styleNamed(const char* name);
