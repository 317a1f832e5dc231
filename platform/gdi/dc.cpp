/*
 * Draws GDI-style lines, figures, text and blits through a QPainter shared by the contexts on one
 * surface. A PaintSurface counts its users, begins the painter for the first and ends it with the
 * last; its owner field names the context whose clip, origin and font the painter carries. Drawing
 * calls get the painter from Impl::painter, which sets that state up again only when the owner is
 * another context or was cleared, so a change of clip, origin or face must go through
 * stateChanged. Pens, brushes and colours are set by the drawing calls that use them. Drawing is
 * in logical coordinates, while the clip is kept and tested in device coordinates.
 */
#include "platform/gdi/dc.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QVector>

#include "platform/gdi/face.h"
#include "platform/gdi/gdiobj.h"
#include "platform/gdi/qtgdi.h"
#include "platform/kernel/codepage.h"

#include <utility>

namespace {

// Unicode of the bytes 0x80 to 0x9F; the five unassigned ones stay as they are.
QColor colourOf(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Null for a null wrapper and for one whose handle is null, so penOf and brushOf treat both alike:
// they fall back to a black pen and a white brush.
GdiObject* objectOf(const CGdiObject* o) {
    return o ? reinterpret_cast<GdiObject*>(o->m_hObject) : nullptr;
}

// The Qt pen for a pen object; NoPen for the null pen.
QPen penOf(const CPen* pen) {
    GdiObject* o = objectOf(pen);
    if (!o)
        return QPen(Qt::black);
    // Stock objects are told apart by index alone; their style, width and colour fields are not
    // read.
    if (o->kind == GdiObject::Stock) {
        if (o->stockIndex == WHITE_PEN)
            return QPen(Qt::white);
        if (o->stockIndex == NULL_PEN)
            return QPen(Qt::NoPen);
        return QPen(Qt::black);
    }
    if (o->penStyle == PS_NULL)
        return QPen(Qt::NoPen);
    Qt::PenStyle style = Qt::SolidLine;
    switch (o->penStyle) {
    case PS_DASH:
        style = Qt::DashLine;
        break;
    case PS_DOT:
        style = Qt::DotLine;
        break;
    case PS_DASHDOT:
        style = Qt::DashDotLine;
        break;
    case PS_DASHDOTDOT:
        style = Qt::DashDotDotLine;
        break;
    // Any other style is drawn solid.
    default:
        break;
    }
    // Qt takes a width of 0 as a cosmetic pen, one pixel wide whatever the transform.
    QPen p(colourOf(o->colour), o->penWidth, style, Qt::SquareCap, Qt::MiterJoin);
    return p;
}

// The Qt brush for a brush object; NoBrush for the null brush.
QBrush brushOf(const CBrush* brush) {
    GdiObject* o = objectOf(brush);
    if (!o)
        return QBrush(Qt::white);
    if (o->kind == GdiObject::Stock) {
        // Indexed by distance from WHITE_BRUSH, so the order must follow the stock indexes from
        // white to black: the second entry gives grey 192.
        static const int greys[] = {255, 192, 128, 64, 0};
        if (o->stockIndex >= WHITE_BRUSH && o->stockIndex <= BLACK_BRUSH) {
            int g = greys[o->stockIndex - WHITE_BRUSH];
            return QBrush(QColor(g, g, g));
        }
        // Reached by the null brush, and by any stock index that is not one of the five solid
        // brushes.
        return QBrush(Qt::NoBrush);
    }
    return QBrush(colourOf(o->colour));
}

} // namespace

namespace platform {

// Hands out the same static wrapper at every call for an index, so the pointers last as long as
// the program and can be compared; callers must not delete them. They are filled in on the first
// call, and an index without a wrapper gives null.
CGdiObject* StockWrapper(int nIndex) {
    static CBrush brushes[6];
    static CPen pens[3];
    static CFont fonts[7];
    static CPalette palette;
    static bool made = false;
    if (!made) {
        // The loops rely on the indexes of each kind being consecutive from their first one.
        // SYSTEM_FIXED_FONT lies outside the run of fonts and so has slot 5 to itself, which the
        // lookup below must match.
        for (int i = 0; i < 6; ++i)
            brushes[i].m_hObject = GetStockObject(WHITE_BRUSH + i);
        for (int i = 0; i < 3; ++i)
            pens[i].m_hObject = GetStockObject(WHITE_PEN + i);
        for (int i = 0; i < 5; ++i)
            fonts[i].m_hObject = GetStockObject(OEM_FIXED_FONT + i);
        fonts[5].m_hObject = GetStockObject(SYSTEM_FIXED_FONT);
        palette.m_hObject = GetStockObject(DEFAULT_PALETTE);
        made = true;
    }
    if (nIndex >= WHITE_BRUSH && nIndex <= NULL_BRUSH)
        return &brushes[nIndex - WHITE_BRUSH];
    if (nIndex >= WHITE_PEN && nIndex <= NULL_PEN)
        return &pens[nIndex - WHITE_PEN];
    if (nIndex >= OEM_FIXED_FONT && nIndex <= DEVICE_DEFAULT_FONT)
        return &fonts[nIndex - OEM_FIXED_FONT];
    if (nIndex == SYSTEM_FIXED_FONT)
        return &fonts[5];
    if (nIndex == DEFAULT_PALETTE)
        return &palette;
    return nullptr;
}

PaintSurface::PaintSurface(QImage* image) : image_(image) {}

PaintSurface::PaintSurface(QPaintDevice* device) : image_(nullptr), device_(device) {}

// An image takes precedence over a device, as it does in Acquire.
QPaintDevice* PaintSurface::Device() const {
    if (image_)
        return image_;
    return device_;
}

PaintSurface::~PaintSurface() {
    if (painter_ && painter_->isActive())
        painter_->end();
}

// Ignored while a context is attached, because the open painter still draws on the old image. A
// caller has to detach first, as SelectObject(HBITMAP) does.
void PaintSurface::SetImage(QImage* image) {
    if (users_ == 0)
        image_ = image;
}

// Registers one more user; each call needs its own Release. The user is counted even if no painter
// could be begun, as with an empty image, and the painter returned is then inactive, which
// Impl::painter checks for.
QPainter* PaintSurface::Acquire() {
    if (users_++ == 0) {
        // A newly begun painter has default state, so no context's settings are in it yet.
        owner = nullptr;
        if (!painter_)
            painter_ = std::make_unique<QPainter>();
        if (image_ && !image_->isNull())
            painter_->begin(image_);
        else if (!image_ && device_)
            painter_->begin(device_);
    }
    return painter_.get();
}

void PaintSurface::Release() {
    // The test for a positive count keeps a surplus call from driving it below zero, after which
    // Acquire would no longer see a first user.
    if (users_ > 0 && --users_ == 0) {
        if (painter_ && painter_->isActive())
            painter_->end();
        owner = nullptr;
    }
}

} // namespace platform

// What a context draws with: its surface, the realised face of the font
// selected (held by the context, so it outlives a font deleted while
// selected), and its clip.
struct CDC::Impl {
    // Not owned: it is either ownSurface or a surface that must stay alive until it is detached.
    platform::PaintSurface* surface = nullptr;
    std::unique_ptr<platform::PaintSurface> ownSurface; // a memory context's
    // Remembered only so that selecting another bitmap can return it.
    HBITMAP bitmap = nullptr;
    // Lets a context keep its handle, and accept bitmaps, while no surface is attached.
    BOOL memory = FALSE;
    // Measuring and drawing use it without a null check, so it has to be set from construction
    // onwards.
    platform::FacePtr face;
    QRegion clip;
    // Tells "no clip" from a clip that is empty: with this set and an empty region, everything is
    // clipped away.
    bool clipped = false;

    QPaintDevice* device() const { return surface ? surface->Device() : nullptr; }
    // Whether a drawing covering `r` (device coordinates) falls wholly
    // outside the clip: it is then not handed to the painter at all, so a
    // printed sheet carries no text that its clip hides.
    bool clippedAway(const QRect& r) const { return clipped && !clip.boundingRect().intersects(r); }
    // The surface's painter set up for `dc`, or null when it cannot draw.
    QPainter* painter(const CDC* dc);
    // Draws a figure in the box from one corner to the other, its right
    // and bottom edges outside: `draw` gets the painter and the box with its
    // corners in order, unless the box is empty. FALSE when the context
    // cannot draw.
    template <typename Draw> BOOL figure(const CDC* dc, int x1, int y1, int x2, int y2, Draw draw);
    // The surface a SRCCOPY blit from `pSrc` copies from, with this
    // context's painter in `p`; null (nothing copied) for another
    // operation, a source without an image or a context that cannot draw.
    platform::PaintSurface* blitSource(const CDC* dc, const CDC* pSrc, DWORD rop, QPainter** p);
    int width(LPCSTR text, int nCount) const { return face->Width(text, nCount); }
    void drawRun(QPainter* p, int x, int y, LPCSTR text, int nCount) const;
    int tabbedRun(QPainter* p, int y, LPCSTR text, int nCount, int start, int nTabPositions,
                  const int* stops, int origin) const;
};

CDC::CDC()
    : impl_(std::make_unique<Impl>()),
      m_pFont(static_cast<CFont*>(platform::StockWrapper(SYSTEM_FONT))),
      m_pPen(static_cast<CPen*>(platform::StockWrapper(BLACK_PEN))),
      m_pBrush(static_cast<CBrush*>(platform::StockWrapper(WHITE_BRUSH))),
      m_pPalette(static_cast<CPalette*>(platform::StockWrapper(DEFAULT_PALETTE))) {
    // There is no device yet, so the face is realised without one; AttachSurface has realizeFont
    // check it again.
    impl_->face = platform::FaceOf(reinterpret_cast<HFONT>(m_pFont->m_hObject), nullptr, false);
}

// Runs while impl_ still exists, since a memory context's surface lives in it and has to be
// released first.
CDC::~CDC() {
    AttachSurface(nullptr);
}

// The one place where a surface is taken or given up, which keeps Acquire and Release paired. The
// old surface is let go before the new one is taken, so attaching the same surface again also
// works: with no other user, its painter is ended and begun afresh.
void CDC::AttachSurface(platform::PaintSurface* surface) {
    Impl& d = *impl_;
    if (d.surface) {
        // Clears the mark before leaving, so that the surface does not keep a pointer to a context
        // that may be gone.
        if (d.surface->owner == this)
            d.surface->owner = nullptr;
        d.surface->Release();
    }
    d.surface = surface;
    // The handle is the context's own address, which FromHandle casts back. A memory context keeps
    // it even with no surface.
    m_hDC = surface || d.memory ? reinterpret_cast<HDC>(this) : nullptr;
    if (d.surface)
        d.surface->Acquire();
    realizeFont();
}

// Replaces any earlier clip instead of narrowing it. IntersectClipRect and SelectClipRgn work on
// the same region.
void CDC::SetDeviceClip(const platform::DeviceRegion& region) {
    impl_->clip = region.Region();
    impl_->clipped = true;
    stateChanged();
}

BOOL CDC::CreateCompatibleDC(CDC* pDC) {
    (void)pDC;
    // Detaches before ownSurface is replaced below, as the attached surface may be the old one.
    AttachSurface(nullptr);
    impl_->memory = TRUE;
    impl_->ownSurface = std::make_unique<platform::PaintSurface>();
    impl_->bitmap = nullptr;
    // Set here because the detaching above clears the handle of a context that was not yet a
    // memory context. Until a bitmap is selected there is no surface, and drawing calls return
    // FALSE.
    m_hDC = reinterpret_cast<HDC>(this);
    return TRUE;
}

// Returns FALSE when there is no handle, so a second call does nothing. The surface is detached
// before ownSurface is destroyed, because AttachSurface still calls Release on it.
BOOL CDC::DeleteDC() {
    if (!m_hDC)
        return FALSE;
    AttachSurface(nullptr);
    impl_->ownSurface.reset();
    impl_->bitmap = nullptr;
    impl_->memory = FALSE;
    m_hDC = nullptr;
    return TRUE;
}

// Makes the next drawing set the painter up again. If another context is the owner nothing need be
// done: this one will be set up anyway when it next draws.
void CDC::stateChanged() {
    if (impl_->surface && impl_->surface->owner == this)
        impl_->surface->owner = nullptr;
}

// Null when there is no surface or its painter is not active; callers report that as failure or
// skip the drawing. The painter stays valid for `dc` only until another context on the surface
// draws, so fetch it anew in each drawing call.
QPainter* CDC::Impl::painter(const CDC* dc) {
    if (!surface)
        return nullptr;
    QPainter* p = surface->Painter();
    if (!p || !p->isActive())
        return nullptr;
    if (surface->owner != dc) {
        // The order matters: Qt reads a clip region in the painter's current coordinates, and this
        // clip is in device coordinates. It must be set after the reset and before the
        // translation, or the viewport origin would shift it.
        p->resetTransform();
        if (clipped)
            p->setClipRegion(clip);
        else
            p->setClipping(false);
        p->translate(dc->m_viewportOrg.x, dc->m_viewportOrg.y);
        p->setFont(face->Font());
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setRenderHint(QPainter::TextAntialiasing, true);
        surface->owner = dc;
    }
    return p;
}

// The surface changed: the face is measured again only for a device of
// another resolution, or when the context now prints (or no longer does).
void CDC::realizeFont() {
    QPaintDevice* on = impl_->device();
    if (!impl_->face->Serves(on, m_bPrinting != FALSE))
        impl_->face = platform::FaceFor(impl_->face->LogFont(), on, m_bPrinting != FALSE);
    // Done even if the face is kept, since the painter of the new surface has not been set up for
    // this context.
    stateChanged();
}

// Draws the bytes as one run of glyphs, each at its whole-pixel place, with
// the cell's top at y.
void CDC::Impl::drawRun(QPainter* p, int x, int y, LPCSTR text, int nCount) const {
    if (!p || !text || nCount <= 0)
        return;
    const platform::Face& f = *face;
    // Without a usable raw font there are no glyph indexes to place, so Qt lays out the converted
    // text itself. Both paths add the ascent because Qt positions text by its baseline while y is
    // the top of the cell.
    if (!f.Raw().isValid()) {
        p->drawText(QPoint(x, y + f.Ascent()), platform::AnsiToQString(text, nCount));
        return;
    }
    QVector<quint32> runGlyphs(nCount);
    QVector<QPointF> positions(nCount);
    int at = 0;
    for (int i = 0; i < nCount; ++i) {
        // Where char is signed, a byte such as 0xE9 would otherwise be negative.
        auto b = static_cast<unsigned char>(text[i]);
        runGlyphs[i] = f.Glyph(b);
        // Positions are relative to the start of the run: with advances 7 and 5, the first three
        // glyphs lie at 0, 7 and 12.
        positions[i] = QPointF(at, 0);
        at += f.Advance(b);
    }
    QGlyphRun run;
    run.setRawFont(f.Raw());
    run.setGlyphIndexes(runGlyphs);
    run.setPositions(positions);
    // The raw font carries no underline or strike-out, so the run has to be told.
    run.setUnderline(f.Font().underline());
    run.setStrikeOut(f.Font().strikeOut());
    p->drawGlyphRun(QPointF(x, y + f.Ascent()), run);
}

CFont* CDC::SelectObject(CFont* pFont) {
    if (!pFont)
        return nullptr;
    // The wrapper is remembered even if the face stays the same, so that the next selection
    // returns the right one.
    CFont* previous = m_pFont;
    m_pFont = pFont;
    // Another font of the same face changes nothing either.
    platform::FacePtr face = platform::FaceOf(reinterpret_cast<HFONT>(pFont->m_hObject),
                                              impl_->device(), m_bPrinting != FALSE);
    // Faces are compared by pointer; keeping the painter's setup when they are equal saves a
    // needless reset.
    if (face != impl_->face) {
        impl_->face = std::move(face);
        stateChanged();
    }
    return previous;
}

CPen* CDC::SelectObject(CPen* pPen) {
    if (!pPen)
        return nullptr;
    // No stateChanged is needed: the drawing calls convert the selected pen and set it themselves.
    // The same holds for the brush.
    return std::exchange(m_pPen, pPen);
}

CBrush* CDC::SelectObject(CBrush* pBrush) {
    if (!pBrush)
        return nullptr;
    return std::exchange(m_pBrush, pBrush);
}

// Finds the real type behind a base pointer and passes it to the matching overload. Stock objects
// share one kind, so for them the stock index decides. An object of another kind, or a wrapper
// without a handle, gives null and changes nothing.
CGdiObject* CDC::SelectObject(CGdiObject* pObject) {
    GdiObject* o = objectOf(pObject);
    if (!o)
        return nullptr;
    int stock = o->stockIndex;
    if (o->kind == GdiObject::Font || stock == SYSTEM_FIXED_FONT ||
        (stock >= OEM_FIXED_FONT && stock <= DEVICE_DEFAULT_FONT))
        return SelectObject(static_cast<CFont*>(pObject));
    if (o->kind == GdiObject::Pen || (stock >= WHITE_PEN && stock <= NULL_PEN))
        return SelectObject(static_cast<CPen*>(pObject));
    if (o->kind == GdiObject::Brush || (stock >= WHITE_BRUSH && stock <= NULL_BRUSH))
        return SelectObject(static_cast<CBrush*>(pObject));
    if (o->kind == GdiObject::Palette || stock == DEFAULT_PALETTE)
        return SelectPalette(static_cast<CPalette*>(pObject), FALSE);
    return nullptr;
}

// Null is returned both for a context that is not a memory context and when no bitmap was selected
// before. The clip and viewport origin carry over to the new bitmap.
HBITMAP CDC::SelectObject(HBITMAP hBitmap) {
    if (!impl_->memory)
        return nullptr;
    HBITMAP previous = impl_->bitmap;
    // Must come before SetImage, which does nothing while the surface is in use; attaching again
    // below begins the painter on the new image.
    AttachSurface(nullptr);
    impl_->bitmap = hBitmap;
    impl_->ownSurface->SetImage(platform::BitmapImage(hBitmap));
    AttachSurface(impl_->ownSurface.get());
    return previous;
}

CGdiObject* CDC::SelectStockObject(int nIndex) {
    CGdiObject* stock = platform::StockWrapper(nIndex);
    return stock ? SelectObject(stock) : nullptr;
}

CPalette* CDC::SelectPalette(CPalette* pPalette, BOOL bForceBackground) {
    (void)bForceBackground;
    if (!pPalette)
        return nullptr;
    return std::exchange(m_pPalette, pPalette);
}

// Returns the number of colours in the selected palette, and 0 for the stock palette, whose kind
// is Stock.
UINT CDC::RealizePalette() {
    GdiObject* o = objectOf(m_pPalette);
    return o && o->kind == GdiObject::Palette ? static_cast<UINT>(o->colours.size()) : 0;
}

COLORREF CDC::SetTextColor(COLORREF colour) {
    // No stateChanged: TextOut and TabbedTextOut set the text colour on the painter at each call.
    return std::exchange(m_textColour, colour);
}

// Any other mode is refused with 0 and leaves the current one in place.
int CDC::SetBkMode(int nMode) {
    if (nMode != TRANSPARENT && nMode != OPAQUE)
        return 0;
    return std::exchange(m_bkMode, nMode);
}

COLORREF CDC::SetBkColor(COLORREF colour) {
    return std::exchange(m_bkColour, colour);
}

// MM_TEXT is the only mode, so the request is ignored and MM_TEXT is reported as the previous one.
int CDC::SetMapMode(int nMode) {
    (void)nMode;
    return MM_TEXT;
}

CPoint CDC::SetViewportOrg(int x, int y) {
    CPoint previous = m_viewportOrg;
    m_viewportOrg = CPoint(x, y);
    // The origin is part of the painter's translation, which has to be rebuilt. The clip stays
    // where it is on the device.
    stateChanged();
    return previous;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    return SetViewportOrg(m_viewportOrg.x + dx, m_viewportOrg.y + dy);
}

// Without a clip the bounds are those of the device; without a device either, the box is empty and
// the result is 1. With a 640 by 480 device and the origin at (100, 50), the box is (-100, -50,
// 540, 430).
int CDC::GetClipBox(CRect* pRect) const {
    QRect r;
    if (impl_->clipped)
        r = impl_->clip.boundingRect();
    else if (QPaintDevice* device = impl_->device())
        r = QRect(0, 0, device->width(), device->height());
    if (pRect)
        *pRect =
            CRect(r.left() - m_viewportOrg.x, r.top() - m_viewportOrg.y,
                  r.left() + r.width() - m_viewportOrg.x, r.top() + r.height() - m_viewportOrg.y);
    return r.isEmpty() ? 1 : 2; // NULLREGION, SIMPLEREGION
}

int CDC::IntersectClipRect(int x1, int y1, int x2, int y2) {
    // A QRect built from two points includes both, hence the -1. With the origin at (5, 5), the
    // rectangle (0, 0, 10, 10) becomes device pixels 5 to 14 each way.
    QRect r(QPoint(x1 + m_viewportOrg.x, y1 + m_viewportOrg.y),
            QPoint(x2 + m_viewportOrg.x - 1, y2 + m_viewportOrg.y - 1));
    // An empty rectangle has to become an empty region explicitly, as its corners would be out of
    // order above.
    QRegion area = x2 > x1 && y2 > y1 ? QRegion(r) : QRegion();
    if (impl_->clipped)
        area = impl_->clip.intersected(area);
    else if (QPaintDevice* device = impl_->device())
        area = area.intersected(QRect(0, 0, device->width(), device->height()));
    impl_->clip = area;
    // Set even for an empty area, which then hides all drawing instead of counting as no clip.
    impl_->clipped = true;
    stateChanged();
    return area.isEmpty() ? 1 : 2; // NULLREGION, SIMPLEREGION
}

int CDC::SelectClipRgn(std::nullptr_t) {
    impl_->clip = QRegion();
    impl_->clipped = false;
    stateChanged();
    return 2;
}

CPoint CDC::MoveTo(int x, int y) {
    return std::exchange(m_pos, CPoint(x, y));
}

BOOL CDC::LineTo(int x, int y) {
    CPoint from = m_pos;
    // The position moves before anything can fail, so a chain of LineTo calls keeps its place even
    // when the context cannot draw or the pen is null.
    m_pos = CPoint(x, y);
    QPainter* p = impl_->painter(this);
    if (!p)
        return FALSE;
    QPen pen = penOf(m_pPen);
    if (pen.style() == Qt::NoPen)
        return TRUE;
    p->setPen(pen);
    // Qt draws both ends of a line, so the end is pulled back by one along the axis: from (10, 5)
    // to (20, 5) stops at x 19, and from (20, 5) to (10, 5) stops at 11.
    int ex = x, ey = y;
    // The end point itself is not drawn.
    if (from.y == y && from.x != x)
        ex += x > from.x ? -1 : 1;
    else if (from.x == x && from.y != y)
        ey += y > from.y ? -1 : 1;
    else if (from == m_pos)
        return TRUE;
    p->drawLine(from.x, from.y, ex, ey);
    return TRUE;
}

template <typename Draw>
BOOL CDC::Impl::figure(const CDC* dc, int x1, int y1, int x2, int y2, Draw draw) {
    // Asked for before the box is looked at, so a context that cannot draw reports FALSE even for
    // an empty box.
    QPainter* p = painter(dc);
    if (!p)
        return FALSE;
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    // Corners 10 and 20 give a width of 10, covering pixels 10 to 19.
    const QRect box(x1, y1, x2 - x1, y2 - y1);
    if (!box.isEmpty())
        draw(p, box);
    return TRUE;
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) {
    const QPen pen = penOf(m_pPen);
    const QBrush brush = brushOf(m_pBrush);
    return impl_->figure(this, x1, y1, x2, y2, [&](QPainter* p, const QRect& box) {
        // Without a pen the brush covers the whole box.
        if (pen.style() == Qt::NoPen) {
            if (brush.style() != Qt::NoBrush)
                p->fillRect(box, brush);
            return;
        }
        p->setPen(pen);
        p->setBrush(brush);
        // Qt's outline with a one-pixel pen reaches one pixel beyond the rectangle's width and
        // height. A box of width 10 at x 10 is therefore drawn with width 9, putting the right
        // edge on pixel 19.
        p->drawRect(box.adjusted(0, 0, -1, -1));
    });
}

BOOL CDC::Ellipse(int x1, int y1, int x2, int y2) {
    return impl_->figure(this, x1, y1, x2, y2, [this](QPainter* p, const QRect& box) {
        p->setPen(penOf(m_pPen));
        p->setBrush(brushOf(m_pBrush));
        p->drawEllipse(box.adjusted(0, 0, -1, -1));
    });
}

void CDC::FillRect(const CRect* pRect, CBrush* pBrush) {
    QPainter* p = impl_->painter(this);
    if (!p || !pRect)
        return;
    // A null `pBrush` fills with white, the fallback of brushOf; the null brush fills nothing.
    QBrush brush = brushOf(pBrush);
    if (brush.style() != Qt::NoBrush)
        p->fillRect(QRect(pRect->left, pRect->top, pRect->Width(), pRect->Height()), brush);
}

BOOL CDC::TextOut(int x, int y, LPCSTR text, int nCount) {
    QPainter* p = impl_->painter(this);
    if (!p)
        return FALSE;
    if (!text || nCount <= 0)
        return TRUE;
    // Moved to device coordinates for the clip test only. The fill and the text below use plain x
    // and y, as the painter already adds the origin: with the origin at 100, x 10 is tested as 110
    // but drawn as 10.
    QRect cell(x + m_viewportOrg.x, y + m_viewportOrg.y, impl_->width(text, nCount),
               impl_->face->Height());
    if (impl_->clippedAway(cell))
        return TRUE;
    // Comes before the glyphs, which it would otherwise cover.
    if (m_bkMode == OPAQUE)
        p->fillRect(QRect(x, y, impl_->width(text, nCount), impl_->face->Height()),
                    colourOf(m_bkColour));
    p->setPen(colourOf(m_textColour));
    impl_->drawRun(p, x, y, text, nCount);
    return TRUE;
}

BOOL CDC::TextOut(int x, int y, const CString& text) {
    return TextOut(x, y, text, text.GetLength());
}

// Uses the face alone, so it also works on a context with no surface.
CSize CDC::GetTextExtent(LPCSTR text, int nCount) const {
    return CSize(impl_->width(text, nCount), impl_->face->Height());
}

CSize CDC::GetTextExtent(const CString& text) const {
    return GetTextExtent(text, text.GetLength());
}

BOOL CDC::GetTextMetrics(LPTEXTMETRIC tm) const {
    if (!tm)
        return FALSE;
    const platform::Face& face = *impl_->face;
    const LOGFONT& lf = face.LogFont();
    const QFont& font = face.Font();
    *tm = TEXTMETRIC{};
    tm->tmAscent = face.Ascent();
    tm->tmDescent = face.Descent();
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    int em = font.pixelSize();
    // The part of the cell beyond the em: height 16 with an em of 13 gives 3.
    tm->tmInternalLeading = tm->tmHeight > em ? tm->tmHeight - em : 0;
    tm->tmExternalLeading = face.Leading() > 0 ? face.Leading() : 0;
    tm->tmAveCharWidth = face.AverageWidth();
    // Never reported below 1, so callers can divide by it.
    if (tm->tmAveCharWidth < 1)
        tm->tmAveCharWidth = 1;
    tm->tmMaxCharWidth = face.MaxWidth();
    tm->tmWeight = font.weight();
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = GetDeviceCaps(LOGPIXELSX);
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    tm->tmItalic = font.italic() ? 1 : 0;
    tm->tmUnderlined = font.underline() ? 1 : 0;
    tm->tmStruckOut = font.strikeOut() ? 1 : 0;
    tm->tmPitchAndFamily = lf.lfPitchAndFamily;
    tm->tmCharSet = lf.lfCharSet;
    return TRUE;
}

// Lays the bytes out from x `start` with their tabs expanded, drawing the
// pieces between tabs when `p` is given; returns the width. Stops lie every
// eight average widths from `origin`, or as the caller gave them.
int CDC::Impl::tabbedRun(QPainter* p, int y, LPCSTR text, int nCount, int start, int nTabPositions,
                         const int* stops, int origin) const {
    // At least 8, which keeps the division below from being by zero.
    int step = 8 * std::max(1, face->AverageWidth());
    if (nTabPositions == 1 && stops && stops[0] > 0)
        step = stops[0];
    int x = start;
    int from = 0;
    // Runs one past the last byte so that the end of the text closes the final piece just as a tab
    // does.
    for (int i = 0; text && i <= nCount; ++i) {
        if (i < nCount && text[i] != '\t')
            continue;
        if (i > from) {
            drawRun(p, x, y, text + from, i - from);
            x += width(text + from, i - from);
        }
        if (i < nCount) {
            int next = -1;
            // Takes the first stop in array order that lies beyond x, so the stops should be
            // ascending. Past the last one, the regular step below takes over.
            if (nTabPositions > 1 && stops)
                for (int k = 0; k < nTabPositions; ++k)
                    if (origin + stops[k] > x) {
                        next = origin + stops[k];
                        break;
                    }
            if (next < 0) {
                int rel = x - origin;
                // The next multiple of the step strictly beyond x: with step 48 and origin 0, x 50
                // goes to 96, and x 48 also goes to 96. Left of the origin, the tab goes to the
                // origin itself.
                next = origin + (rel >= 0 ? (rel / step + 1) * step : 0);
            }
            x = next;
        }
        from = i + 1;
    }
    // Includes the space of a trailing tab.
    return x - start;
}

CSize CDC::TabbedTextOut(int x, int y, LPCSTR text, int nCount, int nTabPositions,
                         const int* pTabStops, int nTabOrigin) {
    // Measured first because the clip test and the background need the whole extent, tab gaps
    // included. It is also returned when nothing is drawn. Both passes must get the same
    // arguments, or the text would not match its background.
    CSize extent(
        impl_->tabbedRun(nullptr, y, text, nCount, x, nTabPositions, pTabStops, nTabOrigin),
        impl_->face->Height());
    QPainter* p = impl_->painter(this);
    if (!p || !text || nCount <= 0)
        return extent;
    if (impl_->clippedAway(QRect(x + m_viewportOrg.x, y + m_viewportOrg.y, extent.cx, extent.cy)))
        return extent;
    if (m_bkMode == OPAQUE)
        p->fillRect(QRect(x, y, extent.cx, extent.cy), colourOf(m_bkColour));
    p->setPen(colourOf(m_textColour));
    impl_->tabbedRun(p, y, text, nCount, x, nTabPositions, pTabStops, nTabOrigin);
    return extent;
}

CSize CDC::GetTabbedTextExtent(LPCSTR text, int nCount, int nTabPositions,
                               const int* pTabStops) const {
    // Lays out from 0 with the tab origin at 0. TabbedTextOut can give another width for the same
    // text when its x differs from its tab origin.
    return CSize(impl_->tabbedRun(nullptr, 0, text, nCount, 0, nTabPositions, pTabStops, 0),
                 impl_->face->Height());
}

platform::PaintSurface* CDC::Impl::blitSource(const CDC* dc, const CDC* pSrc, DWORD rop,
                                              QPainter** p) {
    platform::PaintSurface* source = pSrc ? pSrc->impl_->surface : nullptr;
    // Tested before the painter is asked for, so a refused blit leaves the painter's setup and `p`
    // untouched.
    if (rop != SRCCOPY || !source || !source->Image())
        return nullptr;
    *p = painter(dc);
    return *p ? source : nullptr;
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrc, int xSrc, int ySrc, DWORD rop) {
    QPainter* p = nullptr;
    platform::PaintSurface* source = impl_->blitSource(this, pSrc, rop, &p);
    if (!source)
        return FALSE;
    const QImage& src = *source->Image();
    // The source's own viewport origin applies, giving a rectangle in pixels of its image.
    QRect wanted(xSrc + pSrc->m_viewportOrg.x, ySrc + pSrc->m_viewportOrg.y, nWidth, nHeight);
    QRect from = wanted.intersected(src.rect());
    if (from.isEmpty())
        return TRUE;
    // Shifts the target by as much as was cut off at the left and top: with xSrc -5 and the source
    // origin at 0, copying starts at source pixel 0 and lands at x + 5.
    QPoint to(x + from.left() - wanted.left(), y + from.top() - wanted.top());
    if (impl_->clippedAway(QRect(to + QPoint(m_viewportOrg.x, m_viewportOrg.y), from.size())))
        return TRUE;
    // Copying within one surface goes through a separate image, because overlapping areas would
    // otherwise be overwritten while still being read.
    if (source == impl_->surface)
        p->drawImage(to, src.copy(from));
    else
        p->drawImage(to, src, from);
    return TRUE;
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrc, int xSrc, int ySrc,
                     int nSrcWidth, int nSrcHeight, DWORD rop) {
    QPainter* p = nullptr;
    platform::PaintSurface* source = impl_->blitSource(this, pSrc, rop, &p);
    if (!source)
        return FALSE;
    QRect from(xSrc + pSrc->m_viewportOrg.x, ySrc + pSrc->m_viewportOrg.y, nSrcWidth, nSrcHeight);
    QRect to(x, y, nWidth, nHeight);
    if (from.isEmpty() || to.isEmpty())
        return TRUE;
    if (impl_->clippedAway(to.translated(m_viewportOrg.x, m_viewportOrg.y)))
        return TRUE;
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Taking a copy also makes a source on the same surface work. Where `from` reaches beyond the
    // image, QImage::copy fills in zero pixels, so the scale stays that of the full rectangle.
    p->drawImage(to, source->Image()->copy(from));
    // Switched back because the painter is shared and Impl::painter does not reset this hint.
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    return TRUE;
}

// Sizes come from the attached device and are 0 without one. The colour answers are fixed and
// describe a 32-bit device without a palette.
int CDC::GetDeviceCaps(int nIndex) const {
    QPaintDevice* device = impl_->device();
    switch (nIndex) {
    case HORZRES:
        return device ? device->width() : 0;
    case VERTRES:
        return device ? device->height() : 0;
    case HORZSIZE:
        return device ? device->widthMM() : 0;
    case VERTSIZE:
        return device ? device->heightMM() : 0;
    case LOGPIXELSX:
    case LOGPIXELSY:
        // The same for any device, printers included; GetTextMetrics reports it as the aspect.
        return 96;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return -1;
    case RASTERCAPS:
        return RC_BITBLT;
    case SIZEPALETTE:
        return 0;
    default:
        return 0;
    }
}

// Passing null removes the procedure, after which QueryAbort answers TRUE.
int CDC::SetAbortProc(ABORTPROC proc) {
    m_pfnAbort = proc;
    return 1;
}

CImageDC::CImageDC(QImage& image) : surface_(&image) {
    AttachSurface(&surface_);
}

// Detaches here because surface_ is destroyed before the base destructor runs, which would
// otherwise release a surface that no longer exists.
CImageDC::~CImageDC() {
    AttachSurface(nullptr);
}
