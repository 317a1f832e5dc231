/*
 * Creates, finds and releases paragraph styles, which a sheet holds as a singly linked list in the
 * order they were added. Adding a style hands it to the sheet, and freeing the sheet frees its
 * styles. Fonts are outside this: whoever frees a style must delete its font beforehand.
 */
#include "document/htstyle.h"

#include <cstring>

#include "library/htstring.h"
#include "library/winutils.h"

const char* const HTStyleNames[HT_STYLE_COUNT] = {
    "Normal",   "Heading1",   "Heading2", "Heading3",     "Heading4",
    "Heading5", "Heading6",   "Heading7", "Menu",         "Dir",
    "Address",  "BlockQuote", "Example",  "Preformatted", "Listing"};

static HTStyleSheet initialSheet = {"inital", nullptr};
HTStyleSheet* styleSheet = &initialSheet;
int HText_initialized = 0;

HTStyle* HTStyleNew() {
    // The memory comes zeroed, so links, strings and font start out null.
    auto* style = static_cast<HTStyle*>(WinCalloc(1, sizeof(HTStyle), "htstyle", __LINE__));
    if (!style) {
        TraceOutOfMemory("htstyle", "HTStyleNew");
        return nullptr;
    }
    style->fontSize = 120;
    return style;
}

HTStyle* HTStyleNewNamed(const char* name) {
    HTStyle* style = HTStyleNew();
    if (style)
        HTSACopy(&style->name, name, "htstyle", __LINE__);
    return style;
}

void HTStyleFree(HTStyle* style) {
    if (!style)
        return;
    WinFree(style->name);
    WinFree(style->SGMLTag);
    WinFree(style);
}

// The match is exact, including letter case, and the first of several equal names wins.
HTStyle* HTStyleNamed(HTStyleSheet* sheet, const char* name) {
    if (!sheet || !name)
        return nullptr;
    for (HTStyle* s = sheet->styles; s; s = s->next)
        if (s->name && std::strcmp(s->name, name) == 0)
            return s;
    Trace("StyleSheet: No style named `%ls'\r\n", name);
    return nullptr;
}

HTStyleSheet* HTStyleSheetAddStyle(HTStyleSheet* sheet, HTStyle* style) {
    if (!sheet || !style)
        return sheet;
    // Cuts any old link, so only this one style is appended.
    style->next = nullptr;
    if (!sheet->styles) {
        sheet->styles = style;
        return sheet;
    }
    HTStyle* last = sheet->styles;
    while (last->next)
        last = last->next;
    last->next = style;
    return sheet;
}

void HTStyleSheetFree(HTStyleSheet* sheet, int flag) {
    if (!sheet)
        return;
    while (HTStyle* s = sheet->styles) {
        sheet->styles = s->next;
        HTStyleFree(s);
    }
    // The initial sheet is a static object, not heap memory, so it is emptied but never released.
    if (flag && sheet != &initialSheet)
        WinFree(sheet);
}
