// The set-up and tear-down of the fifteen paragraph styles, with the font
// each one takes from its section of wveltra.ini.
#include <cstring>

#include "document/htext.h"
#include "document/htstyle.h"
#include "library/winutils.h"
#include "platform/kernel/format.h"
#include "platform/kernel/profile.h"

namespace {

// The fixed part of a style's layout; a row is matched to its name purely by index, so both tables
// must change together.
struct StyleSpacing {
    int space;  // before and after
    int format; // word wrap and free format
    // Takes half the extra indent on the left in place of the side margin.
    bool listing;
};

// In the order of HTStyleNames.
const StyleSpacing kSpacing[HT_STYLE_COUNT] = {
    {SPACE_NONE, 1, false},
    {SPACE_PARAGRAPH_BREAK, 1, false},
    {SPACE_PARAGRAPH_BREAK, 1, false},
    {SPACE_PARAGRAPH_BREAK, 1, false},
    {SPACE_PARAGRAPH_BREAK, 1, false},
    {SPACE_PARAGRAPH_BREAK, 1, false},
    {SPACE_PARAGRAPH_BREAK, 1, false},
    {SPACE_PARAGRAPH_BREAK, 1, false},
    {SPACE_PARAGRAPH_BREAK, 1, false},
    {SPACE_LINE_BREAK, 1, false},
    {SPACE_LINE_BREAK, 1, false},
    {SPACE_PARAGRAPH_BREAK, 1, false},
    {SPACE_LINE_BREAK, 0, false},
    {SPACE_PARAGRAPH_BREAK, 0, false},
    {SPACE_LINE_BREAK, 1, true},
};

int readInt(const char* section, const char* key, int def) {
    return static_cast<int>(GetPrivateProfileInt(section, key, def, kIniFile));
}

} // namespace

// Reads the section named after the style, such as "Heading1 Font". A missing key falls back to
// its default here: Courier, weight 400, otherwise 0.
void HText_initFont(LOGFONT* lplf, const char* stylename) {
    if (!lplf)
        return;
    char section[64];
    wsprintf(section, "%ls Font", stylename ? stylename : "");
    // Clears the fields that no setting below fills, such as lfOrientation and lfClipPrecision.
    std::memset(lplf, 0, sizeof *lplf);
    GetPrivateProfileString(section, "FaceName", "Courier", lplf->lfFaceName, LF_FACESIZE,
                            kIniFile);
    lplf->lfHeight = ReadProfileInt(section, "Height", 0, SettingKind::FontSize);
    lplf->lfWidth = ReadProfileInt(section, "Width", 0, SettingKind::FontSize);
    // The field is one byte wide, so only the low eight bits of the setting survive: 256 would
    // become 0.
    lplf->lfPitchAndFamily = static_cast<BYTE>(readInt(section, "PitchAndFamily", 0));
    lplf->lfCharSet = static_cast<BYTE>(readInt(section, "CharSet", 0));
    // The escapement keeps its whole value, so a chosen font survives its
    // round trip through the file.
    lplf->lfEscapement = ReadProfileInt(section, "Escapement", 0, SettingKind::Escapement);
    lplf->lfWeight = ReadProfileInt(section, "Weight", 400, SettingKind::FontWeight);
    lplf->lfItalic = static_cast<BYTE>(readInt(section, "Italic", 0));
    lplf->lfUnderline = static_cast<BYTE>(readInt(section, "Underline", 0));
    lplf->lfQuality = PROOF_QUALITY;
    lplf->lfStrikeOut = 0;
}

// Appends without looking for existing styles, so a second run would duplicate all of them;
// HText_prepareStyles guards against that.
void HText_setupStyles() {
    int extra = ReadProfileInt("Default Spacing", "Extra Indent", 40, SettingKind::Distance);
    int side = ReadProfileInt("Default Spacing", "Side Margins", 20, SettingKind::Distance);
    for (int i = 0; i < HT_STYLE_COUNT; ++i) {
        auto* font = new CFont;
        HTStyle* style = HTStyleNewNamed(HTStyleNames[i]);
        // The font has no owner yet, so it goes here; the sheet then simply lacks this style.
        if (!style) {
            delete font;
            continue;
        }
        LOGFONT lf;
        HText_initFont(&lf, HTStyleNames[i]);
        font->CreateFontIndirect(&lf);
        const StyleSpacing& s = kSpacing[i];
        style->spaceBefore = style->spaceAfter = s.space;
        // With an extra indent of 60 and side margins of 20, a listing starts at 30 and other
        // styles at 20.
        style->indent1st = style->leftIndent = s.listing ? extra / 2 : side;
        style->rightIndent = side;
        style->wordWrap = style->freeFormat = s.format;
        style->font = font;
        HTStyleSheetAddStyle(styleSheet, style);
    }
}

// After HText_destroyStyles has reset the flag, the next call reads the settings afresh.
void HText_prepareStyles() {
    if (HText_initialized)
        return;
    HText_setupStyles();
    HText_initialized = 1;
}

HTStyle* HText_styleNamed(const char* name) {
    return HTStyleNamed(styleSheet, name);
}

// Style pointers handed out earlier are invalid afterwards. The result is 0 in either case.
int HText_destroyStyles() {
    if (!HText_initialized)
        return 0;
    // Fonts go first, while the styles can still be found: HTStyleFree releases the strings and
    // the style but not the font.
    for (const char* name : HTStyleNames) {
        HTStyle* style = HTStyleNamed(styleSheet, name);
        if (style && style->font) {
            delete style->font;
            style->font = nullptr;
        }
    }
    // Flag 0 keeps the emptied sheet itself, so it can be filled again.
    HTStyleSheetFree(styleSheet, 0);
    HText_initialized = 0;
    return 0;
}
