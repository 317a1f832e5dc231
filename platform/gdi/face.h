// Realised faces: what a font draws and measures with. There is one face per
// distinct LOGFONT, device resolution and use (the screen's, or a print
// job's: faces realised for a printer or a preview never stand in for the
// screen's, nor the other way round), made on first use and shared by
// every font handle and context that uses it, so selecting a font swaps a
// pointer and measuring a run adds up its bytes' advances. A face lives as
// long as a font or a context holds it; the table keeps a bounded number of
// unused ones for the next selection. Private to platform/gdi.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRawFont>
#include <memory>

#include "platform/gdi/gdi.h"

class QPaintDevice;

namespace platform {

class Face {
  public:
    // Realises `lf` for `device` (null: no device), for a print job's
    // contexts when `forPrint`.
    Face(const LOGFONT& lf, const QPaintDevice* device, bool forPrint);
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    const LOGFONT& LogFont() const { return logFont_; }
    // The resolution measured for; 0 when measured for no device.
    int Dpi() const { return dpi_; }
    // Whether this is the face to use on `device` for that use.
    bool Serves(const QPaintDevice* device, bool forPrint) const;
    const QFont& Font() const { return font_; }
    // The character cell: its baseline lies Ascent() below its top, low
    // enough for the tallest capital with its accent; Height() is the cell's.
    int Ascent() const { return ascent_; }
    int Height() const { return ascent_ + descent_; }
    // The cell metrics a context reports, asked of Qt once when the face is
    // made: every measure and every tab stop uses them.
    int Descent() const { return descent_; }
    int Leading() const { return leading_; }
    int AverageWidth() const { return averageWidth_; }
    int MaxWidth() const { return maxWidth_; }
    // The face's glyphs, when it has a raw font (else Qt draws the text).
    const QRawFont& Raw() const { return raw_; }
    quint32 Glyph(unsigned char byte) const { return glyphs_[byte]; }
    // A byte's advance, measured on its first use (a page uses few of the
    // 256, and measuring one loads its glyph).
    int Advance(unsigned char byte) const {
        int a = advances_[byte];
        return a >= 0 ? a : Measure(byte);
    }
    // The width of a run: its bytes' advances added up.
    int Width(LPCSTR text, int nCount) const;

  private:
    int Measure(unsigned char byte) const;

    LOGFONT logFont_;
    int dpi_;
    bool forPrint_;
    QFont font_;
    QFontMetrics metrics_;
    QRawFont raw_;
    // Each byte is one glyph of a whole number of pixels, as on the old
    // platform, so a run is as wide as its bytes added up.
    quint32 glyphs_[256] = {};
    // -1 until measured. Faces are used by the window system's thread only.
    mutable int advances_[256];
    bool rawGlyphs_ = false;
    int ascent_ = 0;
    int descent_ = 0;
    int leading_ = 0;
    int averageWidth_ = 0;
    int maxWidth_ = 0;
};

using FacePtr = std::shared_ptr<const Face>;

// The resolution a face is measured for on `device` (null: 0).
int DpiOf(const QPaintDevice* device);
// The face of `lf` on `device` for the screen's or a print job's use: the
// shared one when it exists.
FacePtr FaceFor(const LOGFONT& lf, const QPaintDevice* device, bool forPrint);
// The face a font handle (a stock font too) realises on `device`; a handle
// that is no font realises the fallback face, as RealizeFont does.
FacePtr FaceOf(HFONT font, const QPaintDevice* device, bool forPrint);

} // namespace platform
