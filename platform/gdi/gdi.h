// Drawing objects: fonts, palettes and device bitmaps, named by handles. A
// font keeps the LOGFONT it was made from and is realised only when a
// context draws with it; a palette is a colour table; a device bitmap is a
// device-independent 32-bit image, made from a device-independent bitmap's
// header, colour table and rows.
#pragma once

#include "platform/base/object.h"
#include "platform/kernel/types.h"

using COLORREF = DWORD;
inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r | (g << 8) | (b << 16));
}
inline constexpr BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c & 0xFF);
}
inline constexpr BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
inline constexpr BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>((c >> 16) & 0xFF);
}

struct GdiObject;
using HGDIOBJ = GdiObject*;
struct HFONT__;
using HFONT = HFONT__*;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HPEN__;
using HPEN = HPEN__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HDC__;
using HDC = HDC__*;

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;

constexpr int LF_FACESIZE = 32;

struct LOGFONT {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};
using LPLOGFONT = LOGFONT*;

constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int DEFAULT_PALETTE = 15;
constexpr int SYSTEM_FIXED_FONT = 16;

HFONT CreateFontIndirect(const LOGFONT* lf);
HPALETTE CreatePalette(const LOGPALETTE* lp);
// A bitmap of the given size, cleared to white.
HBITMAP CreateDeviceBitmap(int width, int height);

// A device-independent bitmap: its header, its colour table, and rows of one
// colour index a pixel (biBitCount 8, BI_RGB), bottom-up (biHeight > 0),
// each row padded to a multiple of 4 bytes. The table holds biClrUsed
// entries (0: all 256); room for all 256 is always there.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// The colour-table entry of a colour given as red, green and blue.
inline constexpr RGBQUAD RGBToQuad(BYTE red, BYTE green, BYTE blue) {
    return RGBQUAD{blue, green, red, 0};
}

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD CBM_INIT = 0x04;
constexpr UINT DIB_RGB_COLORS = 0;

// A device bitmap of the header's size, white; with CBM_INIT its pixels are
// the rows `bits` (as many as the header's height) through the colour table
// of `info` (DIB_RGB_COLORS), whose header gives the same layout; an index
// past the table's end takes its first colour. Device bitmaps are the same on
// every device, so `hdc` may be null. Null for a size CreateDeviceBitmap
// refuses, a layout other than the one above, or CBM_INIT without rows or
// with a table that does not match.
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);

// What GetObject tells of a device bitmap: 32 bits a pixel, one plane.
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

// A pen of a style (PS_*), a width in pixels (at least 1) and a colour.
HPEN CreatePen(int style, int width, COLORREF colour);
HBRUSH CreateSolidBrush(COLORREF colour);
// Frees the object; stock objects stay. FALSE for a handle that names none.
BOOL DeleteObject(HGDIOBJ object);
inline BOOL DeleteObject(HFONT f) {
    return DeleteObject(reinterpret_cast<HGDIOBJ>(f));
}
inline BOOL DeleteObject(HPALETTE p) {
    return DeleteObject(reinterpret_cast<HGDIOBJ>(p));
}
inline BOOL DeleteObject(HBITMAP b) {
    return DeleteObject(reinterpret_cast<HGDIOBJ>(b));
}
inline BOOL DeleteObject(HPEN p) {
    return DeleteObject(reinterpret_cast<HGDIOBJ>(p));
}
inline BOOL DeleteObject(HBRUSH b) {
    return DeleteObject(reinterpret_cast<HGDIOBJ>(b));
}
HGDIOBJ GetStockObject(int which);
// Fills `lf` from a font handle; 0 when the handle names no font.
int GetObject(HFONT font, int size, LOGFONT* lf);
// Fills `bm` from a bitmap handle (bmBits null); 0 when it names no bitmap.
int GetObject(HBITMAP bitmap, int size, BITMAP* bm);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);

// Framework wrappers that own their object.
class CGdiObject : public CObject {
  public:
    ~CGdiObject() override { DeleteObject(); }
    BOOL DeleteObject();
    HGDIOBJ m_hObject = nullptr;
};

class CFont : public CGdiObject {
  public:
    BOOL CreateFontIndirect(const LOGFONT* lf);
    operator HFONT() const { return reinterpret_cast<HFONT>(m_hObject); }
    int GetLogFont(LOGFONT* lf) const;
};

class CPen : public CGdiObject {
  public:
    CPen() = default;
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    BOOL CreatePen(int style, int width, COLORREF colour);
    operator HPEN() const { return reinterpret_cast<HPEN>(m_hObject); }
};

class CBrush : public CGdiObject {
  public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    BOOL CreateSolidBrush(COLORREF colour);
    operator HBRUSH() const { return reinterpret_cast<HBRUSH>(m_hObject); }
};

class CPalette : public CGdiObject {
  public:
    BOOL CreatePalette(const LOGPALETTE* lp);
    operator HPALETTE() const { return reinterpret_cast<HPALETTE>(m_hObject); }
    UINT GetEntryCount() const;
};

namespace platform {

// The pixel size a font is realised at: the LOGFONT's height (16 when it
// gives none), kept between 1 and 400 whatever it asks.
int RealizedPixelSize(const LOGFONT& lf);

} // namespace platform
