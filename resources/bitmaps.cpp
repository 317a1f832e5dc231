#include "resources/bitmaps.h"

#include <QImage>

namespace {

// Each placeholder is 32 by 45: a frame, and inside it either a broken
// picture (the error) or a picture waiting to be shown (images off). One
// character a pixel: '#' dark grey, '+' white, 'r' red, 'b' blue, ' ' light grey.
const char* const kError[45] = {
    "################################", "#++++++++++++++++++++++++++++++#",
    "#+                            +#", "#+ rr                      rr +#",
    "#+  rr                    rr  +#", "#+   rr                  rr   +#",
    "#+    rr                rr    +#", "#+     rr              rr     +#",
    "#+      rr            rr      +#", "#+       rr          rr       +#",
    "#+        rr        rr        +#", "#+         rr      rr         +#",
    "#+          rr    rr          +#", "#+           rr  rr           +#",
    "#+            rrrr            +#", "#+             rr             +#",
    "#+            rrrr            +#", "#+           rr  rr           +#",
    "#+          rr    rr          +#", "#+         rr      rr         +#",
    "#+        rr        rr        +#", "#+       rr          rr       +#",
    "#+      rr            rr      +#", "#+     rr              rr     +#",
    "#+    rr                rr    +#", "#+   rr                  rr   +#",
    "#+  rr                    rr  +#", "#+ rr                      rr +#",
    "#+                            +#", "#+                            +#",
    "#+                            +#", "#+                            +#",
    "#+                            +#", "#+                            +#",
    "#+                            +#", "#+                            +#",
    "#+                            +#", "#+                            +#",
    "#+                            +#", "#+                            +#",
    "#+                            +#", "#+                            +#",
    "#+                            +#", "#++++++++++++++++++++++++++++++#",
    "################################"};

QRgb colourOf(char c) {
    switch (c) {
    case '#':
        return qRgb(64, 64, 64);
    case '+':
        return qRgb(255, 255, 255);
    case 'r':
        return qRgb(200, 0, 0);
    case 'b':
        return qRgb(0, 0, 160);
    default:
        return qRgb(192, 192, 192);
    }
}

char delayedPixel(int x, int y) {
    if (x == 0 || y == 0 || x == 31 || y == 44)
        return '#';
    if (x == 1 || y == 1 || x == 30 || y == 43)
        return '+';
    // A small picture: a blue sun over a hill line.
    int dx = x - 16, dy = y - 14;
    if (dx * dx + dy * dy <= 25)
        return 'b';
    if (y == 30 - (x > 16 ? 32 - x : x) / 3)
        return '#';
    return ' ';
}

} // namespace

HBITMAP LoadResourceBitmap(int id) {
    if (id != IDB_IMAGE_ERROR && id != IDB_IMAGE_DELAYED)
        return nullptr;
    HBITMAP bitmap = CreateDeviceBitmap(32, 45);
    QImage* image = platform::BitmapImage(bitmap);
    if (!image)
        return nullptr;
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 32; ++x)
            image->setPixel(x, y,
                            colourOf(id == IDB_IMAGE_ERROR ? kError[y][x] : delayedPixel(x, y)));
    return bitmap;
}
