// The layer's drawing objects behind the handles. Private to platform/gdi.
#pragma once

#include <QImage>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"

namespace platform {
class Face;
} // namespace platform

struct GdiObject {
    enum Kind { Font, Palette, Bitmap, Pen, Brush, Stock } kind;
    LOGFONT font{};
    std::vector<PALETTEENTRY> colours;
    QImage image;
    int penStyle = 0; // PS_*
    int penWidth = 1;
    COLORREF colour = 0; // of a pen or a brush
    int stockIndex = -1; // for stock objects
    // A font's realised face, shared with the other fonts of its LOGFONT.
    std::shared_ptr<const platform::Face> face;
};
