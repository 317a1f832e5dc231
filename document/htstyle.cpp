#include "document/htstyle.h"

#include <cstring>

#include "library/winutils.h"

const char* const HTStyleNames[HT_STYLE_COUNT] = {
    "Normal",   "Heading1",   "Heading2", "Heading3",     "Heading4",
    "Heading5", "Heading6",   "Heading7", "Menu",         "Dir",
    "Address",  "BlockQuote", "Example",  "Preformatted", "Listing",
};

namespace {

HTStyleSheet initialSheet = {"inital", nullptr};

} // namespace

HTStyleSheet* styleSheet = &initialSheet;
int HText_initialized = 0;

HTStyle* HTStyleNamed(HTStyleSheet* sheet, const char* name) {
    if (!sheet || !name)
        return nullptr;
    for (HTStyle* style = sheet->styles; style; style = style->next) {
        if (style->name && std::strcmp(style->name, name) == 0)
            return style;
    }
    if (WWW_TraceFlag)
        TraceOutput("StyleSheet: No style named `%ls'\r\n", name);
    return nullptr;
}
