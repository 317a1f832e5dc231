/*
 * Makes, inspects and frees drawing objects, with one GdiObject struct behind the font, palette,
 * bitmap, pen and brush handles and its kind field telling them apart. The create functions go
 * through make, which counts the object in live and reports its size, and DeleteObject undoes
 * both; stock objects sit in a static array outside that count. A font stays a LOGFONT until
 * RealizeFont turns it into a QFont, while a bitmap holds its QImage from creation. The wrapper
 * classes call the free functions, own the result and drop their old object before making a new
 * one.
 */
#include "platform/gdi/gdi.h"

#include "platform/gdi/gdiobj.h"
#include "platform/gdi/qtgdi.h"
#include "platform/kernel/memory.h"
#include "platform/testing/liveobjects.h"

#include <QFont>
#include <QImage>
#include <cstddef>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

int live = 0;

// The array is filled on first use and keeps its addresses afterwards, which isStock relies on.
// Brush and pen slots get a face name too. lfHeight stays 0, so a stock font is realised at 16
// pixels.
GdiObject* stockObjects() {
    static GdiObject stock[17];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 17; ++i) {
            stock[i].kind = GdiObject::Stock;
            stock[i].stockIndex = i;
            std::strcpy(stock[i].font.lfFaceName, i == ANSI_VAR_FONT ? "Arial" : "Courier New");
            stock[i].font.lfWeight = FW_NORMAL;
        }
        made = true;
    }
    return stock;
}

bool isStock(HGDIOBJ o) {
    return o >= stockObjects() && o < stockObjects() + 17;
}

// The bytes noted cover the struct alone, not a palette's colours or a bitmap's pixels.
// DeleteObject subtracts the same sizeof, so the two must change together.
GdiObject* make(GdiObject::Kind kind) {
    auto* o = new GdiObject;
    o->kind = kind;
    platform::NoteHeldBytes(static_cast<long long>(sizeof(GdiObject)));
    ++live;
    return o;
}

// The whole name must match, in either case: "ARIAL" gives "Liberation Sans", but "Arial Narrow"
// comes back unchanged. An unmatched name is the caller's own pointer, so it lives only as long as
// the caller's string.
const char* liberationFace(const char* face) {
    struct {
        const char *classic, *liberation;
    } static const faces[] = {
        {"Times New Roman", "Liberation Serif"},
        {"Times", "Liberation Serif"},
        {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"MS Sans Serif", "Liberation Sans"},
        {"Courier New", "Liberation Mono"},
        {"Courier", "Liberation Mono"},
    };
    for (const auto& f : faces)
        if (strcasecmp(face, f.classic) == 0)
            return f.liberation;
    return face;
}

} // namespace

HFONT CreateFontIndirect(const LOGFONT* lf) {
    if (!lf)
        return nullptr;
    GdiObject* o = make(GdiObject::Font);
    o->font = *lf;
    // liberationFace reads the name as a C string, so a name that fills all 32 bytes loses its
    // last character to the terminator.
    o->font.lfFaceName[LF_FACESIZE - 1] = '\0';
    return reinterpret_cast<HFONT>(o);
}

HPALETTE CreatePalette(const LOGPALETTE* lp) {
    if (!lp || lp->palNumEntries == 0)
        return nullptr;
    GdiObject* o = make(GdiObject::Palette);
    // palPalEntry is declared with one element, so the caller must have allocated palNumEntries of
    // them in a row. They are copied here, and the caller's block is not needed afterwards.
    o->colours.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
    return reinterpret_cast<HPALETTE>(o);
}

HBITMAP CreateDeviceBitmap(int width, int height) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return nullptr;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return nullptr;
    image.fill(Qt::white);
    GdiObject* o = make(GdiObject::Bitmap);
    o->image = std::move(image);
    return reinterpret_cast<HBITMAP>(o);
}

namespace {

bool dibLayoutKnown(const BITMAPINFOHEADER* header) {
    return header->biBitCount == 8 && header->biCompression == BI_RGB && header->biHeight > 0;
}

bool sameLayout(const BITMAPINFOHEADER& a, const BITMAPINFOHEADER& b) {
    return a.biWidth == b.biWidth && a.biHeight == b.biHeight && a.biBitCount == b.biBitCount &&
           a.biCompression == b.biCompression;
}

// Fills a bitmap's image from bottom-up rows of colour indexes.
void fillFromRows(QImage& image, const BYTE* rows, const RGBQUAD* table, DWORD count) {
    QRgb colours[256];
    for (int i = 0; i < 256; ++i) {
        // Entries from count up repeat the first colour, so the pixel loop can look up any byte
        // without a range check.
        const RGBQUAD& c = table[static_cast<DWORD>(i) < count ? i : 0];
        colours[i] = qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue);
    }
    int width = image.width();
    int height = image.height();
    // Rounds the row length up to a multiple of 4: a width of 5 gives (5 + 3) & ~3 = 8 bytes, a
    // width of 8 stays 8.
    std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    for (int y = 0; y < height; ++y) {
        const BYTE* row = rows + static_cast<std::size_t>(height - 1 - y) * stride;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = colours[row[x]];
    }
}

} // namespace

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
    (void)hdc;
    if (!header || !dibLayoutKnown(header))
        return nullptr;
    bool filled = (init & CBM_INIT) != 0;
    // The layout check matters because the image is sized from header while the rows are described
    // by info; differing sizes would make fillFromRows step through bits wrongly. Without
    // CBM_INIT, bits, info and usage are ignored.
    if (filled &&
        (!bits || !info || usage != DIB_RGB_COLORS || !sameLayout(*header, info->bmiHeader)))
        return nullptr;
    HBITMAP bitmap = CreateDeviceBitmap(header->biWidth, header->biHeight);
    if (bitmap && filled) {
        DWORD count = info->bmiHeader.biClrUsed;
        // A count of 0 means the full table, and a larger one is cut to the 256 entries bmiColors
        // has.
        if (count == 0 || count > 256)
            count = 256;
        fillFromRows(*platform::BitmapImage(bitmap), static_cast<const BYTE*>(bits),
                     info->bmiColors, count);
    }
    return bitmap;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
    GdiObject* o = make(GdiObject::Pen);
    o->penStyle = style;
    o->penWidth = width < 1 ? 1 : width;
    o->colour = colour;
    return reinterpret_cast<HPEN>(o);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    GdiObject* o = make(GdiObject::Brush);
    o->colour = colour;
    return reinterpret_cast<HBRUSH>(o);
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!object)
        return FALSE;
    // Stock objects are elements of a static array, so they must be turned away before the delete;
    // the call still reports success.
    if (isStock(object))
        return TRUE;
    platform::NoteHeldBytes(-static_cast<long long>(sizeof(GdiObject)));
    --live;
    delete object;
    return TRUE;
}

HGDIOBJ GetStockObject(int which) {
    if (which < 0 || which > 16)
        return nullptr;
    return stockObjects() + which;
}

// Any stock handle is accepted, whatever its index, since all of them carry a LOGFONT. The return
// value is the number of bytes filled in.
int GetObject(HFONT font, int size, LOGFONT* lf) {
    auto* o = reinterpret_cast<GdiObject*>(font);
    if (!o || !lf || size < static_cast<int>(sizeof(LOGFONT)) ||
        (o->kind != GdiObject::Font && o->kind != GdiObject::Stock))
        return 0;
    *lf = o->font;
    return sizeof(LOGFONT);
}

int GetObject(HBITMAP bitmap, int size, BITMAP* bm) {
    QImage* image = platform::BitmapImage(bitmap);
    if (!image || !bm || size < static_cast<int>(sizeof(BITMAP)))
        return 0;
    *bm = BITMAP{};
    bm->bmWidth = image->width();
    bm->bmHeight = image->height();
    bm->bmWidthBytes = static_cast<LONG>(image->bytesPerLine());
    bm->bmPlanes = 1;
    bm->bmBitsPixel = 32;
    return sizeof(BITMAP);
}

// With a null entries the result is the palette's full size, whatever start and count say;
// GetEntryCount depends on this. Otherwise it is the number copied: 256 colours, start 250 and
// count 10 give 6.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    auto* o = reinterpret_cast<GdiObject*>(palette);
    if (!o || o->kind != GdiObject::Palette)
        return 0;
    UINT n = 0;
    for (UINT i = start; i < o->colours.size() && n < count; ++i, ++n)
        if (entries)
            entries[n] = o->colours[i];
    return entries ? n : static_cast<UINT>(o->colours.size());
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject)
        return FALSE;
    BOOL ok = ::DeleteObject(m_hObject);
    // Cleared so that the destructor or a second call does not free the same object again.
    m_hObject = nullptr;
    return ok;
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lf) {
    // The old object goes first, so a null lf leaves the wrapper empty rather than holding its
    // former font.
    DeleteObject();
    m_hObject = reinterpret_cast<HGDIOBJ>(::CreateFontIndirect(lf));
    return m_hObject != nullptr;
}

int CFont::GetLogFont(LOGFONT* lf) const {
    return ::GetObject(reinterpret_cast<HFONT>(m_hObject), sizeof(LOGFONT), lf);
}

BOOL CPalette::CreatePalette(const LOGPALETTE* lp) {
    DeleteObject();
    m_hObject = reinterpret_cast<HGDIOBJ>(::CreatePalette(lp));
    return m_hObject != nullptr;
}

BOOL CPen::CreatePen(int style, int width, COLORREF colour) {
    DeleteObject();
    m_hObject = reinterpret_cast<HGDIOBJ>(::CreatePen(style, width, colour));
    return m_hObject != nullptr;
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
    DeleteObject();
    m_hObject = reinterpret_cast<HGDIOBJ>(::CreateSolidBrush(colour));
    return m_hObject != nullptr;
}

UINT CPalette::GetEntryCount() const {
    return GetPaletteEntries(reinterpret_cast<HPALETTE>(m_hObject), 0, 0, nullptr);
}

namespace platform {

int LiveGdiObjects() {
    return live;
}

int RealizedPixelSize(const LOGFONT& lf) {
    // The sign is dropped, so -12 and 12 both give 12 pixels. Widening comes before the negation
    // because the lowest 32-bit value has no positive counterpart in 32 bits.
    long long h = lf.lfHeight < 0 ? -static_cast<long long>(lf.lfHeight) : lf.lfHeight;
    if (h == 0)
        h = 16;
    if (h < 1)
        h = 1;
    if (h > 400)
        h = 400;
    return static_cast<int>(h);
}

const LOGFONT& FallbackLogFont() {
    static const LOGFONT fallback = [] {
        LOGFONT lf{};
        std::strcpy(lf.lfFaceName, "Courier New");
        return lf;
    }();
    return fallback;
}

QFont RealizeFont(HFONT font) {
    LOGFONT lf{};
    // A null handle or one of another kind ends up here with the fallback, whose zero height and
    // weight then become 16 pixels and FW_NORMAL.
    if (!GetObject(font, sizeof lf, &lf))
        lf = FallbackLogFont();
    return RealizeFont(lf);
}

QFont RealizeFont(const LOGFONT& lf) {
    QFont f(QString::fromLatin1(liberationFace(lf.lfFaceName)));
    f.setPixelSize(RealizedPixelSize(lf));
    // Zero or less counts as unspecified and becomes 400; the rest is held between 100 and 900, so
    // 50 becomes 100.
    LONG weight = lf.lfWeight <= 0 ? FW_NORMAL : lf.lfWeight;
    if (weight < 100)
        weight = 100;
    if (weight > 900)
        weight = 900;
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH)
        f.setFixedPitch(true);
    return f;
}

// The kind check makes this the test for a bitmap handle that GetObject uses as well. The pointer
// refers into the object and ends with it.
QImage* BitmapImage(HBITMAP bitmap) {
    auto* o = reinterpret_cast<GdiObject*>(bitmap);
    return o && o->kind == GdiObject::Bitmap ? &o->image : nullptr;
}

} // namespace platform
