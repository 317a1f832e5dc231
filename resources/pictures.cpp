// The toolbar's button images, the program icon and the link cursor, drawn
// one character a pixel.
#include <cstdint>
#include <string>

#include "platform/user/resource.h"
#include "resources/resource.h"
#include "resources/tables.h"

namespace {

// The sixteen colours of the pictures; ' ' is the button face (light grey)
// and, in the cursor, transparent.
std::uint32_t colourOf(char c) {
    // Case matters, and not by one rule: 'b', 'r', 'c' and 'm' are the dark shades of 'B', 'R',
    // 'C' and 'M', but 'y' is the bright yellow and 'Y' the dark one. Green is 'G' (dark) and 'L'
    // (bright), since 'g' is grey. The values are 0xRRGGBB with the top byte zero; callers that
    // need an opaque pixel add it.
    switch (c) {
    case 'k':
        return 0x000000;
    case 'w':
        return 0xFFFFFF;
    case 'g':
        return 0x808080;
    case 'b':
        return 0x000080;
    case 'B':
        return 0x0000FF;
    case 'y':
        return 0xFFFF00;
    case 'Y':
        return 0x808000;
    case 'r':
        return 0x800000;
    case 'R':
        return 0xFF0000;
    case 'G':
        return 0x008000;
    case 'L':
        return 0x00FF00;
    case 'c':
        return 0x008080;
    case 'C':
        return 0x00FFFF;
    case 'm':
        return 0x800080;
    case 'M':
        return 0xFF00FF;
    default:
        return 0xC0C0C0;
    }
}

// Twelve 16 x 15 images in toolbar order: open, save, back, forward, reload,
// home, copy, paste, find, print, about, and a help arrow.
const char* const kButtons[12][15] = {
    {"                ", "                ", "          kkk   ", "         k   k k",
     "             kk ", " kkk        kkk ", "kyykkkkkkkk     ", "kywyyyyyyyk     ",
     "kyykkkkkkkkkk   ", "kywkYYYYYYYYYk  ", "kyykYYYYYYYYk   ", "kwkYYYYYYYYk    ",
     "kkYYYYYYYYk     ", "kkkkkkkkkkk     ", "                "},
    {"                ", " kkkkkkkkkkkkk  ", " kGkwwwwwwwkGk  ", " kGkwwwwwwwkGk  ",
     " kGkwwwwwwwkGk  ", " kGkwwwwwwwkGk  ", " kGGkkkkkkkGGk  ", " kGGGGGGGGGGGk  ",
     " kGGkkkkkkkkGk  ", " kGGkkkkkwwkGk  ", " kGGkkkkkwwkGk  ", " kGGkkkkkwwkGk  ",
     "  kkkkkkkkkkkk  ", "                ", "                "},
    {"                ", "                ", "      k         ", "     kk         ",
     "    kGk         ", "   kGGkkkkkkkk  ", "  kGGGGGGGGGGk  ", " kGGGGGGGGGGGk  ",
     "  kGGGGGGGGGGk  ", "   kGGkkkkkkkk  ", "    kGk         ", "     kk         ",
     "      k         ", "                ", "                "},
    {"                ", "                ", "         k      ", "         kk     ",
     "         kGk    ", "  kkkkkkkkGGk   ", "  kGGGGGGGGGGk  ", "  kGGGGGGGGGGGk ",
     "  kGGGGGGGGGGk  ", "  kkkkkkkkGGk   ", "         kGk    ", "         kk     ",
     "         k      ", "                ", "                "},
    {"                ", "     kkkkk      ", "   kkBBBBBkk k  ", "  kBBk   kBBkk  ",
     "  kBk     kBBk  ", " kBk     kBBBk  ", " kBk            ", " kBk        kBk ",
     " kBk        kBk ", "  kBBBk     kBk ", "  kBBk     kBk  ", "  kkBBk   kBBk  ",
     "  k kkBBBBBkk   ", "      kkkkk     ", "                "},
    {"                ", "       kk       ", "      kRRk  kk  ", "     kRRRRk kk  ",
     "    kRRRRRRkkk  ", "   kRRRRRRRRkk  ", "  kRRRRRRRRRRk  ", " kkkkkkkkkkkkkk ",
     "  kwwwwwwwwwwk  ", "  kwkkkwwkkkwk  ", "  kwkYkwwkckwk  ", "  kwkYkwwkkkwk  ",
     "  kwkYkwwwwwwk  ", "  kkkkkkkkkkkk  ", "                "},
    {"                ", "kkkkkkk         ", "kwwwwwkk        ", "kwkkkwkwk       ",
     "kwwwwwkkkkkkk   ", "kwkkkkkwwwwwkk  ", "kwwwwwkwkkkwkwk ", "kwkkkkkwwwwwkkkk",
     "kwwwwwkwkkkkkwwk", "kkkkkkkwwwwwwwwk", "      kwkkkkkkwk", "      kwwwwwwwwk",
     "      kwkkkkkkwk", "      kkkkkkkkkk", "                "},
    {"                ", "     kkkk       ", " kkkkyyyykkkk   ", "kYYkwkkkkwkYYk  ",
     "kYkkkkkkkkkkYk  ", "kYYYYYYYYYYYYk  ", "kYYYYYkkkkkkkk  ", "kYYYYYkwwwwwkwk ",
     "kYYYYYkwkkkwkwwk", "kYYYYYkwwwwwkkkk", "kYYYYYkwkkkkkkwk", "kYYYYYkwwwwwwwwk",
     " kkkkkkwkkkkkkwk", "      kkkkkkkkkk", "                "},
    {"                ", "   kkkkk        ", "  kwwwwwk       ", " kwwCCCwwk      ",
     " kwCwwwCwk      ", " kwCwwwCwk      ", " kwCwwwCwk      ", " kwwCCCwwk      ",
     "  kwwwwwkk      ", "   kkkkkkkk     ", "         kkk    ", "          kkk   ",
     "           kkk  ", "            kk  ", "                "},
    {"                ", "    kkkkkkkk    ", "    kwwwwwwk    ", "    kwkkkkwk    ",
     "    kwwwwwwk    ", "  kkkkkkkkkkkk  ", " kwwwwwwwwwwwwk ", " kwwwwwwwwwLLwk ",
     " kgggggggggggwk ", " kkkkkkkkkkkkkk ", " kwwwwwwwwwwwwk ", "  kkkkkkkkkkkk  ",
     "                ", "                ", "                "},
    {"                ", "      kkkk      ", "     kBBBBk     ", "    kBBkkBBk    ",
     "    kBk  kBBk   ", "         kBBk   ", "        kBBk    ", "       kBBk     ",
     "       kBBk     ", "       kkkk     ", "                ", "       kBBk     ",
     "       kBBk     ", "       kkkk     ", "                "},
    {"                ", " k              ", " kk      kkkk   ", " kwk    kBBBBk  ",
     " kwwk   kBkkBk  ", " kwwwk     kBk  ", " kwwwwk   kBk   ", " kwwwwwk  kBk   ",
     " kwwwkkk  kkk   ", " kwkwk          ", " kk kwk   kBk   ", " k  kwk   kBk   ",
     "     kwk  kkk   ", "     kk         ", "                "},
};

// The program icon, 32 x 32: a blue globe with a white V.
char iconPixel(int x, int y) {
    // Doubled coordinates keep the centre, which lies between pixels 15 and 16, in whole numbers:
    // x = 15 gives -1 and x = 16 gives 1, so the globe comes out symmetrical.
    int dx = 2 * x - 31;
    int dy = 2 * y - 31;
    int r2 = dx * dx + dy * dy;
    // The radius of 31 is in half pixels, 15.5 pixels in all. Row 0 has dy = -31, and dx is odd
    // and so never 0, which makes r2 at least 962 against 961: the outermost rows and columns stay
    // blank.
    if (r2 > 31 * 31)
        return ' ';
    // What lies between the radii 28 and 31 is the black rim, about a pixel and a half wide.
    if (r2 > 28 * 28)
        return 'k';
    // The V: two strokes from the top corners to the bottom middle.
    int left = 7 + (y - 7) * 9 / 18;
    // Both strokes move in one pixel every two rows. At y = 7 they start at 7 and 24; at y = 25
    // the shift is 18 * 9 / 18 = 9, giving left = 16 and right = 15, so they meet.
    int right = 24 - (y - 7) * 9 / 18;
    // Each stroke is three pixels wide, growing inwards from its outer edge: at y = 25 they fill
    // 16 to 18 and 13 to 15, a solid foot. This test comes before the light blue lines so that the
    // V is drawn over them.
    if (y >= 7 && y <= 25 && ((x >= left && x <= left + 2) || (x >= right - 2 && x <= right)))
        return 'w';
    // Lines of latitude and a meridian in light blue.
    if (y == 10 || y == 21 || x == 15 || x == 16)
        return 'C';
    // The order of the tests is the order of the layers: blank, rim, V, lines, and blue for what
    // is left.
    return 'B';
}

// The link cursor, 16 x 16: an arrow with a small chain link; hot spot at the
// arrow's tip.
const char* const kLinkCursor[16] = {
    "k               ", "kk              ", "kwk             ", "kwwk            ",
    "kwwwk           ", "kwwwwk          ", "kwwwwwk         ", "kwwwwwwk        ",
    "kwwwwkkkk       ", "kwkwwk          ", "kk kwwk  kkk kkk", "k  kwwk kw kk wk",
    "    kwwkkw kk wk", "    kwwk kkk kkk", "     kk         ", "                ",
};

// Lays the images side by side in one strip, 12 * 16 = 192 pixels wide. Image i starts at column i
// * 16, so pixel (3, 4) of image 2 is at 4 * 192 + 32 + 3 = 803. Another button changes the 12 and
// the 192 here as well as the size of kButtons. The pixels carry no alpha: blanks become the light
// grey of the button face.
BitmapResource toolbarBitmap() {
    BitmapResource b{192, 15, std::vector<std::uint32_t>(192 * 15)};
    for (int i = 0; i < 12; ++i)
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 16; ++x)
                b.pixels[static_cast<std::size_t>(y * 192 + i * 16 + x)] =
                    colourOf(kButtons[i][y][x]);
    return b;
}

// Unlike the toolbar strip, these pixels carry alpha in the top byte. It is what tells the black
// rim, 0xFF000000, from the transparent outside, 0x00000000.
BitmapResource icon() {
    BitmapResource b{32, 32, std::vector<std::uint32_t>(32 * 32)};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The space is tested before colourOf sees it, because colourOf would turn it into
            // light grey and the icon would get a square background.
            char c = iconPixel(x, y);
            // Outside the globe the icon is transparent.
            b.pixels[static_cast<std::size_t>(y * 32 + x)] =
                c == ' ' ? 0x00000000 : 0xFF000000 | colourOf(c);
        }
    return b;
}

// Uses the icon's alpha scheme, so what is blank in the drawing lets the window under the cursor
// show through.
BitmapResource linkCursor() {
    BitmapResource b{16, 16, std::vector<std::uint32_t>(16 * 16)};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Row first, then column: each string of the drawing is one row.
            char c = kLinkCursor[y][x];
            b.pixels[static_cast<std::size_t>(y * 16 + x)] =
                c == ' ' ? 0x00000000 : 0xFF000000 | colourOf(c);
        }
    return b;
}

} // namespace

namespace resources {

// The cursor's number, 112, equals IDB_IMAGE_DELAYED, but the two don't meet: LoadResourceBitmap
// draws its pictures itself and doesn't look them up among the bitmaps added here.
void RegisterPictures() {
    platform::AddBitmap(IDR_MAINFRAME, toolbarBitmap());
    platform::AddIcon(IDR_MAINFRAME, icon());
    // The two zeros are the hot spot, the top left pixel, where the arrow's tip is drawn. It must
    // move if the drawing does.
    platform::AddCursor(112, linkCursor(), 0, 0);
}

} // namespace resources

// Has to run before anything asks the platform for a menu, string, dialog or picture by id.
// Further calls do nothing, so more than one place may call it. The placeholders of inline images
// aren't part of this: LoadResourceBitmap makes them on demand.
void RegisterResources() {
    static bool done = false;
    if (done)
        return;
    // Set before the work, so a call made while registration is still running returns at once
    // instead of adding everything twice. The flag is a plain bool with no lock, so calls belong
    // on one thread.
    done = true;
    resources::RegisterMenus();
    resources::RegisterStrings();
    resources::RegisterDialogs();
    resources::RegisterPictures();
}
