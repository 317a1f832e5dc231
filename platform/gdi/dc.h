// Device contexts: drawing on a window's backing image, a device bitmap
// selected into a memory context, any other image, or a printer's sheet.
// Coordinates are logical pixels; the viewport origin says where logical
// (0, 0) falls on the device. Text is Windows-1252 bytes, measured and drawn
// by byte index, with the cell's top-left at the given point. What a context
// draws with (the painter, the realised font and its glyph table, the clip)
// stays inside the layer, behind the context's private implementation.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/base/cstring.h"
#include "platform/base/geometry.h"
#include "platform/base/object.h"
#include "platform/gdi/gdi.h"

namespace platform {
class PaintSurface;
class DeviceRegion;
} // namespace platform

struct TEXTMETRIC {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using LPTEXTMETRIC = TEXTMETRIC*;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int MM_TEXT = 1;
constexpr DWORD SRCCOPY = 0x00CC0020;

// GetDeviceCaps indexes.
constexpr int HORZSIZE = 4; // millimetres
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_PALETTE = 0x0100;

class CDC : public CObject {
  public:
    CDC();
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory context: it draws on the device bitmap selected into it, and
    // on nothing before one is. `pDC` (may be null: the screen) gives the
    // resolution.
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();
    BOOL IsPrinting() const { return m_bPrinting; }
    static CDC* FromHandle(HDC hDC) { return reinterpret_cast<CDC*>(hDC); }

    // Selecting an object returns the one it replaces, for putting it back.
    // A context starts with the stock system font, black pen, white brush
    // and default palette.
    CFont* SelectObject(CFont* pFont);
    CPen* SelectObject(CPen* pPen);
    CBrush* SelectObject(CBrush* pBrush);
    CGdiObject* SelectObject(CGdiObject* pObject);
    // Memory contexts: selects the bitmap to draw on (null: none).
    HBITMAP SelectObject(HBITMAP hBitmap);
    CGdiObject* SelectStockObject(int nIndex);
    // Palettes are colour tables: selecting and realising always succeed.
    CPalette* SelectPalette(CPalette* pPalette, BOOL bForceBackground);
    UINT RealizePalette();

    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_textColour; }
    int SetBkMode(int nMode);
    int GetBkMode() const { return m_bkMode; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_bkColour; }
    int SetMapMode(int nMode);
    int GetMapMode() const { return MM_TEXT; }

    CPoint GetViewportOrg() const { return m_viewportOrg; }
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(CPoint point) { return SetViewportOrg(point.x, point.y); }
    CPoint OffsetViewportOrg(int dx, int dy);
    // The clip area's bounds in logical coordinates.
    int GetClipBox(CRect* pRect) const;
    // Narrows the clip area to the rectangle (logical coordinates at the
    // current origin; right and bottom outside). An empty rectangle clips
    // everything away: the context then measures without drawing.
    int IntersectClipRect(int x1, int y1, int x2, int y2);
    // Given null, lifts the clip area set by IntersectClipRect: the context
    // draws on its whole device again.
    int SelectClipRgn(std::nullptr_t);

    // Lines end one pixel short of their end point.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(CPoint point) { return MoveTo(point.x, point.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(CPoint point) { return LineTo(point.x, point.y); }
    // Outlined with the pen and filled with the brush; right and bottom are
    // outside. With the null pen the brush fills the whole rectangle.
    BOOL Rectangle(int x1, int y1, int x2, int y2);
    BOOL Rectangle(const CRect* pRect) {
        return Rectangle(pRect->left, pRect->top, pRect->right, pRect->bottom);
    }
    BOOL Ellipse(int x1, int y1, int x2, int y2);
    BOOL Ellipse(const CRect* pRect) {
        return Ellipse(pRect->left, pRect->top, pRect->right, pRect->bottom);
    }
    void FillRect(const CRect* pRect, CBrush* pBrush);

    BOOL TextOut(int x, int y, LPCSTR text, int nCount);
    BOOL TextOut(int x, int y, const CString& text);
    CSize GetTextExtent(LPCSTR text, int nCount) const;
    CSize GetTextExtent(const CString& text) const;
    BOOL GetTextMetrics(LPTEXTMETRIC pMetrics) const;
    // Without tab stops (nTabPositions 0) the stops lie every eight average
    // character widths from nTabOrigin; with one, every that many pixels;
    // with more, at those positions from the origin, then as with none.
    // Returns the extent of the text drawn.
    CSize TabbedTextOut(int x, int y, LPCSTR text, int nCount, int nTabPositions,
                        const int* pTabStops, int nTabOrigin);
    CSize GetTabbedTextExtent(LPCSTR text, int nCount, int nTabPositions,
                              const int* pTabStops) const;

    // Copies pixels (SRCCOPY only) from `pSrc`'s surface; the part of the
    // source rectangle outside the source image is not copied.
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrc, int xSrc, int ySrc, DWORD rop);
    // Copies the source rectangle scaled to the destination's (SRCCOPY only).
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrc, int xSrc, int ySrc,
                    int nSrcWidth, int nSrcHeight, DWORD rop);
    int GetDeviceCaps(int nIndex) const;

    // A print job's abort procedure, which the job's long steps call through
    // QueryAbort (with 0) so that it can handle the user's input and say
    // whether the job goes on (TRUE) or was cancelled (FALSE). Without one,
    // QueryAbort answers TRUE.
    using ABORTPROC = BOOL (*)(HDC, int);
    int SetAbortProc(ABORTPROC proc);
    BOOL QueryAbort() const { return m_pfnAbort ? m_pfnAbort(m_hDC, 0) : TRUE; }

    HDC m_hDC = nullptr;
    BOOL m_bPrinting = FALSE;

  protected:
    // Draws on `surface` (not owned) from now on; null detaches.
    void AttachSurface(platform::PaintSurface* surface);
    // Clips every drawing to `region`, in device coordinates.
    void SetDeviceClip(const platform::DeviceRegion& region);

  private:
    struct Impl;
    void stateChanged();
    void realizeFont();

    std::unique_ptr<Impl> impl_;
    CFont* m_pFont; // only handed back by SelectObject: the context holds the face
    CPen* m_pPen;
    CBrush* m_pBrush;
    CPalette* m_pPalette;
    COLORREF m_textColour = RGB(0, 0, 0);
    COLORREF m_bkColour = RGB(255, 255, 255);
    int m_bkMode = OPAQUE;
    CPoint m_viewportOrg;
    CPoint m_pos;
    ABORTPROC m_pfnAbort = nullptr;
};

namespace platform {

// The stock object's framework wrapper.
CGdiObject* StockWrapper(int nIndex);

} // namespace platform
