// The fonts of bold, italic and underlined runs for one pass over a page:
// each style's font settings are read once, at its first such run, and each
// variant is made once and used again by every later run that asks for it.
#pragma once

#include <memory>
#include <unordered_map>

#include "document/htstyle.h"
#include "platform/gdi/gdi.h"

class RunFonts {
  public:
    // The variant of `style`'s configured font with the weight and slant of
    // `attrib` and the underline; null when it cannot be made.
    CFont* variant(const HTStyle* style, WORD attrib, bool underline);

  private:
    struct Variants {
        LOGFONT logFont{};
        bool tried[8] = {};
        std::unique_ptr<CFont> fonts[8];
    };
    std::unordered_map<const HTStyle*, Variants> styles_;
};
