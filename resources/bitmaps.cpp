/*
 * Builds the two placeholder pictures in memory, so no image file is read. LoadResourceBitmap
 * chooses the source by id: the error picture is looked up in a map of characters, the other is
 * computed from each pixel's coordinates. Both sources give the same character codes, which
 * colourOf turns into indexes of one shared colour table. The finished 8-bit rows go to
 * CreateDIBitmap together with that table.
 */
#include "resources/bitmaps.h"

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

// The strings of kError and the border numbers in delayedPixel repeat this size, so all of them
// change together. Rows of a device-independent bitmap are padded to four bytes: a width of 33
// would need rows of 36 bytes.
constexpr int kWidth = 32;
constexpr int kHeight = 45;

// The colour table of both pictures, and each character's index into it.
constexpr RGBQUAD kColours[] = {RGBToQuad(64, 64, 64), RGBToQuad(255, 255, 255),
                                RGBToQuad(200, 0, 0), RGBToQuad(0, 0, 160),
                                RGBToQuad(192, 192, 192)};
constexpr int kColourCount = sizeof kColours / sizeof kColours[0];

BYTE colourOf(char c) {
    switch (c) {
    case '#':
        return 0;
    case '+':
        return 1;
    case 'r':
        return 2;
    case 'b':
        return 3;
    default:
        return 4;
    }
}

char delayedPixel(int x, int y) {
    // 31 and 44 are the last column and row. The frame is tested before the white line inside it:
    // (0, 1) satisfies both tests and must come out grey.
    if (x == 0 || y == 0 || x == 31 || y == 44)
        return '#';
    if (x == 1 || y == 1 || x == 30 || y == 43)
        return '+';
    // A small picture: a blue sun over a hill line.
    int dx = x - 16, dy = y - 14;
    // 25 is the square of the radius 5: (19, 18) gives 9 + 16 = 25 and is blue, (20, 18) gives 16
    // + 16 = 32 and is not.
    if (dx * dx + dy * dy <= 25)
        return 'b';
    // The line rises to the middle and falls evenly again, with smaller rows higher up: x = 3
    // gives row 29, x = 16 row 25, x = 28 row 29.
    if (y == 30 - (x > 16 ? 32 - x : x) / 3)
        return '#';
    return ' ';
}

} // namespace

HBITMAP LoadResourceBitmap(int id) {
    if (id != IDB_IMAGE_ERROR && id != IDB_IMAGE_DELAYED)
        return nullptr;
    // A device-independent bitmap: rows bottom-up, 32 bytes each (no padding).
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 8;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biClrUsed = kColourCount;
    for (int i = 0; i < kColourCount; ++i)
        info.bmiColors[i] = kColours[i];
    BYTE rows[kHeight][kWidth];
    // Picture row 0 is stored in rows[44] and row 44 in rows[0], because a positive biHeight means
    // the bottom row comes first.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            rows[kHeight - 1 - y][x] =
                colourOf(id == IDB_IMAGE_ERROR ? kError[y][x] : delayedPixel(x, y));
    return CreateDIBitmap(nullptr, &info.bmiHeader, CBM_INIT, rows, &info, DIB_RGB_COLORS);
}
