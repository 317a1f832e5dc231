/*
 * Derives each font from a copy of the style's cached settings; callers borrow the pointer, which
 * the map owns.
 */
#include "view/runfonts.h"

#include "document/winvedoc.h"

CFont* RunFonts::variant(const HTStyle* style, WORD attrib, bool underline) {
    auto [it, added] = styles_.try_emplace(style);
    Variants& v = it->second;
    if (added)
        HText_initFont(&v.logFont, style->name);
    // Bold and underlined but not italic gives 1 + 4 = 5.
    int index = (attrib & ATTR_BOLD ? 1 : 0) | (attrib & ATTR_ITALIC ? 2 : 0) | (underline ? 4 : 0);
    if (!v.tried[index]) {
        // Set before the attempt, so a variant that fails stays null and is not tried again.
        v.tried[index] = true;
        LOGFONT lf = v.logFont;
        if (attrib & ATTR_BOLD)
            lf.lfWeight = FW_BOLD;
        if (attrib & ATTR_ITALIC)
            lf.lfItalic = 1;
        if (underline)
            lf.lfUnderline = 1;
        auto font = std::make_unique<CFont>();
        if (font->CreateFontIndirect(&lf))
            v.fonts[index] = std::move(font);
    }
    return v.fonts[index].get();
}
