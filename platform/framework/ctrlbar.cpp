/*
 * Creates, lays out, paints and runs a frame's two kinds of bar, a row of picture buttons and a
 * row of text panes. One helper creates either window, sizes it from CalcHeight and hands the bar
 * to its frame; OnDestroy takes it off the frame's list again. The content comes from an id array,
 * and painting, hit testing and invalidation all work out their rectangles from that list instead
 * of storing them. OnUpdateCmdUI asks the command route about each button or indicator and
 * repaints those whose state changed. A press is held in pressed_ from mouse down to mouse up, and
 * the release sends the command.
 */
#include "platform/framework/ctrlbar.h"

#include <QImage>
#include <algorithm>
#include <cstring>

#include "platform/gdi/dc.h"
#include "platform/gdi/qtgdi.h"

namespace {

// The bits that say on which side the bar stands. createBar keeps them in the bar and strips them
// from the window style, where they would mean something else.
constexpr UINT kBarStyles = CBRS_TOP | CBRS_BOTTOM;

constexpr int kImageWidth = 16;
constexpr int kImageHeight = 15;
constexpr int kButtonWidth = 23;
constexpr int kButtonHeight = 22;
constexpr int kSeparatorWidth = 8;
// Leaves 3 pixels free above and below a button: 3 + 22 + 3 = 28.
constexpr int kToolBarHeight = 28;
constexpr int kToolBarLeft = 4;
constexpr int kToolBarTop = 3;

// The same colour as the 0xC0C0C0 that makeBitmap leaves alone when greying, so an image's
// background blends into the button.
constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kShadow = RGB(128, 128, 128);
constexpr COLORREF kHighlight = RGB(255, 255, 255);
constexpr COLORREF kOutline = RGB(0, 0, 0);

// Status bar panes: the bar's border, the gap between panes and the room
// around a pane's text.
constexpr int kStatusBorder = 2;
constexpr int kPaneGap = 3;
constexpr int kPanePadding = 3;

// The class is registered on the first call; later bars reuse the name kept in the static.
LPCSTR barClass() {
    static LPCSTR name = AfxRegisterWndClass(
        0, LoadCursor(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    return name;
}

// Makes the bar's window as a child of `parent`, at the top of its client
// area, and registers it with its frame.
BOOL createBar(CControlBar* bar, CWnd* parent, DWORD dwStyle, UINT nID, UINT defaultStyle) {
    // The bar is a child window, so the parent's window must exist first.
    if (!parent || !parent->GetSafeHwnd())
        return FALSE;
    // A caller that names no side gets the bar class's default one.
    bar->SetBarStyle((dwStyle & kBarStyles) ? (dwStyle & kBarStyles) : defaultStyle);
    CRect r;
    parent->GetClientRect(&r);
    // CalcHeight is asked here before the bar has a window, so an override must not depend on one.
    // The height is cut to the parent's client area: in a client 20 high, a tool bar starts 20
    // high instead of 28.
    r.bottom = r.top + std::min<LONG>(r.Height(), bar->CalcHeight());
    if (!bar->CWnd::Create(barClass(), nullptr, (dwStyle & ~kBarStyles) | WS_CHILD, r, parent, nID))
        return FALSE;
    // The frame hears of the bar once its window exists, so a failed creation leaves nothing in
    // its list. Under a parent that is not a frame, the bar is a plain child and the call still
    // succeeds.
    if (auto* frame = dynamic_cast<CFrameWnd*>(parent))
        frame->AddControlBar(bar);
    return TRUE;
}

void line(CDC& dc, int x1, int y1, int x2, int y2) {
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
}

// A raised (or, pressed, sunken) edge inside `r`.
void drawEdge(CDC& dc, const CRect& r, bool sunken, CPen& light, CPen& dark) {
    // LineTo stops short of its end point, as in GDI, so the four lines go round the rectangle and
    // each corner is drawn by the line that starts there. Swapping the pens is what turns a raised
    // edge into a sunken one.
    CPen* old = dc.SelectObject(sunken ? &dark : &light);
    line(dc, r.left, r.bottom - 1, r.left, r.top);
    line(dc, r.left, r.top, r.right - 1, r.top);
    dc.SelectObject(sunken ? &light : &dark);
    line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1);
    line(dc, r.right - 1, r.bottom - 1, r.left, r.bottom - 1);
    dc.SelectObject(old);
}

// The bitmap resource as a device bitmap; greyed, every colour but the
// button face becomes a light grey of its brightness.
HBITMAP makeBitmap(const BitmapResource& b, bool greyed) {
    // The loops below read width times height entries, so a resource with fewer pixels gives null;
    // OnPaint then draws its buttons without images. Otherwise the caller owns the returned handle
    // and must delete it.
    if (b.pixels.size() < static_cast<std::size_t>(std::max(0, b.width)) *
                              static_cast<std::size_t>(std::max(0, b.height)))
        return nullptr;
    HBITMAP bitmap = CreateDeviceBitmap(b.width, b.height);
    QImage* image = platform::BitmapImage(bitmap);
    if (!image)
        return bitmap;
    for (int y = 0; y < b.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image->scanLine(y));
        for (int x = 0; x < b.width; ++x) {
            // Drops the top byte, so that the comparison with the face colour looks at the colour
            // alone.
            std::uint32_t p = b.pixels[static_cast<std::size_t>(y) * b.width + x] & 0xFFFFFF;
            if (greyed && p != 0xC0C0C0) {
                int grey = qGray(static_cast<QRgb>(p));
                // Squeezes brightness 0..255 into 128..255: black becomes 128 and white 128 + 127
                // = 255, so a greyed image keeps its shape but loses its dark tones.
                int v = 128 + grey / 2;
                p = static_cast<std::uint32_t>((v << 16) | (v << 8) | v);
            }
            // The mask above cleared the alpha byte; it is set to opaque here.
            row[x] = 0xFF000000u | p;
        }
    }
    return bitmap;
}

// The font of the status bar, and a context to measure with outside paints.
CFont& statusFont() {
    // Built on first use and kept for the program's life, so every status bar shares one font.
    static CFont* font = [] {
        auto* f = new CFont;
        LOGFONT lf{};
        // Negative, so it asks for a character height of 11 pixels, not a cell height.
        lf.lfHeight = -11;
        lf.lfWeight = FW_NORMAL;
        std::strcpy(lf.lfFaceName, "MS Sans Serif");
        f->CreateFontIndirect(&lf);
        return f;
    }();
    return *font;
}

// Lets CalcHeight and paneRects measure text when no paint is under way, even before the bar has a
// window, which createBar needs. It holds the font that OnPaint selects, so measured and painted
// widths agree.
CDC& measuringDC() {
    static CDC* dc = [] {
        // Kept for the program's life, like the context drawing on it.
        auto* scratch = new QImage(1, 1, QImage::Format_RGB32);
        auto* d = new CImageDC(*scratch);
        d->SelectObject(&statusFont());
        return d;
    }();
    return *dc;
}

// A null string, as for an id without a resource, counts as zero wide.
int textWidth(CDC& dc, const char* text) {
    return text ? dc.GetTextExtent(text, static_cast<int>(std::strlen(text))).cx : 0;
}

// How many bytes of `text` fit in `width` pixels.
int fitting(CDC& dc, const std::string& text, int width) {
    // A binary search for the longest prefix that fits, which relies on the width not shrinking as
    // bytes are added. The result is 0 when not even the first byte fits.
    int lo = 0;
    int hi = static_cast<int>(text.size());
    while (lo < hi) {
        // Rounded up so that the range shrinks on each pass: with lo 3 and hi 4, rounding down
        // would give 3 again, and lo = mid would loop for ever.
        int mid = (lo + hi + 1) / 2;
        if (dc.GetTextExtent(text.c_str(), mid).cx <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// Panes with these ids follow the command route and hide their text while disabled; others show
// their text regardless.
bool isIndicator(UINT id) {
    return id == ID_INDICATOR_CAPS || id == ID_INDICATOR_NUM || id == ID_INDICATOR_SCRL;
}

// The panes' rectangles in a bar `width` by `height`: the indicators at the
// right, each as wide as its string, and pane 0 taking what is left.
template <typename Pane>
std::vector<CRect> paneRects(const std::vector<Pane>& panes, int width, int height) {
    std::vector<CRect> rects(panes.size());
    int top = kStatusBorder;
    // One pixel lower than the border alone would give: a bar 21 high has panes from 2 to 20.
    int bottom = std::max(top, height - kStatusBorder + 1);
    int right = std::max(kStatusBorder, width - kStatusBorder);
    // Goes from right to left because each pane's left edge fixes the right edge of the next. In a
    // bar 400 wide with strings of 30 and 24 pixels in panes 1 and 2, pane 2 spans 368..398, pane
    // 1 329..365 and pane 0 gets 2..326.
    for (std::size_t i = panes.size(); i-- > 1;) {
        // Measures the string of the pane's id, not the text it shows now, so SetPaneText does not
        // move the layout.
        int w = textWidth(measuringDC(), platform::FindString(panes[i].id)) + 2 * kPanePadding;
        // In a narrow bar the edges stop at the left border, so panes that find no room become
        // empty rectangles, which OnPaint skips.
        int left = std::max(kStatusBorder, right - w);
        rects[i] = CRect(left, top, right, bottom);
        right = std::max(kStatusBorder, left - kPaneGap);
    }
    if (!panes.empty())
        rects[0] = CRect(kStatusBorder, top, right, bottom);
    return rects;
}

} // namespace

void CControlBar::OnDestroy() {
    if (auto* frame = dynamic_cast<CFrameWnd*>(GetParent()))
        frame->RemoveControlBar(this);
}

// Tool bar.

CToolBar::~CToolBar() {
    // Done here, before the CWnd part of the object is reached, so that the virtual OnDestroy
    // still runs as the bar's own and the frame drops its pointer.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    return createBar(this, pParentWnd, dwStyle, nID, CBRS_TOP);
}

BOOL CToolBar::LoadBitmap(UINT nIDResource) {
    const BitmapResource* bitmap = platform::FindBitmap(nIDResource);
    // On failure the bar keeps the bitmap it had.
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0)
        return FALSE;
    // Keeps a pointer, not a copy: the resource must outlive the bar.
    bitmap_ = bitmap;
    Invalidate();
    return TRUE;
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount) {
    // A null array is accepted with a count of 0, which empties the bar. A refused call leaves the
    // buttons as they were.
    if (nIDCount < 0 || (nIDCount > 0 && !lpIDArray))
        return FALSE;
    items_.clear();
    // The index referred to the old list, so a press under way is dropped.
    pressed_ = -1;
    int image = 0;
    for (int i = 0; i < nIDCount; ++i) {
        UINT id = lpIDArray[i];
        // A separator uses up no image: ids A, ID_SEPARATOR, B get images 0, -1 and 1. Buttons
        // start enabled until an update says otherwise.
        items_.push_back({id, id == ID_SEPARATOR ? -1 : image, TRUE});
        if (id != ID_SEPARATOR)
            ++image;
    }
    Invalidate();
    return TRUE;
}

int CToolBar::CalcHeight() const {
    return kToolBarHeight;
}

// The 0 returned for a bad index equals ID_SEPARATOR; compare the index with GetCount to tell them
// apart.
UINT CToolBar::GetItemID(int nIndex) const {
    return nIndex >= 0 && nIndex < GetCount() ? items_[static_cast<std::size_t>(nIndex)].id : 0;
}

void CToolBar::GetItemRect(int nIndex, CRect* lpRect) const {
    if (!lpRect)
        return;
    if (nIndex < 0 || nIndex >= GetCount()) {
        lpRect->SetRectEmpty();
        return;
    }
    // Adds up the widths of the items before this one. With A, B, a separator and C, button C
    // starts at 4 + 23 + 23 + 8 = 58 and ends at 81.
    int x = kToolBarLeft;
    for (int i = 0; i < nIndex; ++i)
        x +=
            items_[static_cast<std::size_t>(i)].id == ID_SEPARATOR ? kSeparatorWidth : kButtonWidth;
    bool gap = items_[static_cast<std::size_t>(nIndex)].id == ID_SEPARATOR;
    lpRect->SetRect(x, kToolBarTop, x + (gap ? kSeparatorWidth : kButtonWidth),
                    kToolBarTop + kButtonHeight);
}

BOOL CToolBar::IsButtonEnabled(int nIndex) const {
    return nIndex >= 0 && nIndex < GetCount() && items_[static_cast<std::size_t>(nIndex)].enabled;
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
    // The size is read again each time: an update may change the buttons.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].id == ID_SEPARATOR)
            continue;
        CCmdUI state(items_[i].id);
        state.DoUpdate(pTarget, bDisableIfNoHndler);
        // The index is checked again because the handler just run may have shortened the list. A
        // button whose state no one set stays as it is.
        if (!state.m_bEnableChanged || i >= items_.size())
            continue;
        // Brought to exactly TRUE or FALSE, so that the comparison below does not see two
        // different non-zero values as a change.
        BOOL enabled = state.m_bEnabled ? TRUE : FALSE;
        if (items_[i].enabled == enabled)
            continue;
        items_[i].enabled = enabled;
        // A button disabled while held loses its press, so letting go sends no command.
        if (!enabled && pressed_ == static_cast<int>(i))
            pressed_ = -1;
        CRect r;
        GetItemRect(static_cast<int>(i), &r);
        InvalidateRect(&r);
    }
}

void CToolBar::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CPen light(PS_SOLID, 1, kHighlight), dark(PS_SOLID, 1, kShadow), outline(PS_SOLID, 1, kOutline);
    CBrush face(kFace);
    CPen* oldPen = dc.SelectObject(&light);
    line(dc, 0, 0, client.right, 0);
    dc.SelectObject(&dark);
    line(dc, 0, client.bottom - 1, client.right, client.bottom - 1);

    // Both versions are built for each paint and deleted at its end, so a bitmap set by LoadBitmap
    // shows without any cache to refresh.
    HBITMAP normal = bitmap_ ? makeBitmap(*bitmap_, false) : nullptr;
    HBITMAP greyed = bitmap_ ? makeBitmap(*bitmap_, true) : nullptr;
    CDC images;
    images.CreateCompatibleDC(&dc);
    CBrush* oldBrush = dc.SelectObject(&face);
    for (int i = 0; i < GetCount(); ++i) {
        const Item& item = items_[static_cast<std::size_t>(i)];
        if (item.id == ID_SEPARATOR)
            continue;
        CRect r;
        GetItemRect(i, &r);
        bool down = pressed_ == i;
        dc.SelectObject(&outline);
        dc.Rectangle(&r);
        // One pixel in on each side, so that the edge lies inside the black outline.
        CRect inner(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
        drawEdge(dc, inner, down, light, dark);
        HBITMAP source = item.enabled ? normal : greyed;
        if (source && item.image >= 0) {
            images.SelectObject(source);
            int offset = down ? 1 : 0;
            // Centres the image with 3 pixels on the left and top, (23 - 16) / 2 and (22 - 15) /
            // 2, and moves it one pixel right and down while pressed. The source starts at 16
            // times the image number.
            dc.BitBlt(r.left + (kButtonWidth - kImageWidth) / 2 + offset,
                      r.top + (kButtonHeight - kImageHeight) / 2 + offset, kImageWidth,
                      kImageHeight, &images, item.image * kImageWidth, 0, SRCCOPY);
        }
    }
    // The brush and pens are declared after dc and so are destroyed before it; the old ones go
    // back first.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    // Goes before the bitmaps, because GDI does not delete a bitmap that is still selected into a
    // context.
    images.DeleteDC();
    if (normal)
        DeleteObject(normal);
    if (greyed)
        DeleteObject(greyed);
}

void CToolBar::OnLButtonDown(UINT nFlags, CPoint point) {
    (void)nFlags;
    for (int i = 0; i < GetCount(); ++i) {
        CRect r;
        GetItemRect(i, &r);
        if (items_[static_cast<std::size_t>(i)].id == ID_SEPARATOR || !r.PtInRect(point))
            continue;
        // A disabled button swallows the click: no press and no prompt.
        if (!items_[static_cast<std::size_t>(i)].enabled)
            return;
        pressed_ = i;
        InvalidateRect(&r);
        if (auto* frame = dynamic_cast<CFrameWnd*>(GetParent()))
            frame->SetMessageText(items_[static_cast<std::size_t>(i)].id);
        return;
    }
}

void CToolBar::OnLButtonUp(UINT nFlags, CPoint point) {
    (void)nFlags;
    // No press began on a button, or the list has become shorter since.
    if (pressed_ < 0 || pressed_ >= GetCount())
        return;
    int index = pressed_;
    // Cleared before the frame is called, so that code run from there finds no press under way.
    pressed_ = -1;
    CRect r;
    GetItemRect(index, &r);
    InvalidateRect(&r);
    // A copy, because calls to the frame may replace the button list. The command is sent last,
    // and nothing after it touches the bar.
    const Item item = items_[static_cast<std::size_t>(index)];
    auto* frame = dynamic_cast<CFrameWnd*>(GetParent());
    if (frame)
        frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
    // Released elsewhere: no command.
    if (r.PtInRect(point) && item.enabled && GetParent())
        GetParent()->SendMessage(WM_COMMAND, item.id, 0);
}

// Status bar.

CStatusBar::~CStatusBar() {
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    return createBar(this, pParentWnd, dwStyle, nID, CBRS_BOTTOM);
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount) {
    if (nIDCount < 0 || (nIDCount > 0 && !lpIDArray))
        return FALSE;
    panes_.clear();
    for (int i = 0; i < nIDCount; ++i) {
        // ID_SEPARATOR marks the message pane at index 0; at a later index it has no string, and
        // the pane starts empty.
        UINT id = lpIDArray[i];
        // The message pane starts with the idle text.
        UINT stringId = id == ID_SEPARATOR && i == 0 ? AFX_IDS_IDLEMESSAGE : id;
        const char* text = stringId == ID_SEPARATOR ? nullptr : platform::FindString(stringId);
        panes_.push_back({id, text ? text : "", false});
    }
    Invalidate();
    return TRUE;
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL bUpdate) {
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= panes_.size())
        return FALSE;
    std::string text = lpszNewText ? lpszNewText : "";
    Pane& pane = panes_[static_cast<std::size_t>(nIndex)];
    // Setting the same text again costs no repaint.
    if (pane.text == text)
        return TRUE;
    pane.text = std::move(text);
    // Without a window the text is still stored and appears at the first paint. One rectangle is
    // enough, since a new text does not change the pane's width.
    if (bUpdate && GetSafeHwnd()) {
        CRect client;
        GetClientRect(&client);
        CRect r =
            paneRects(panes_, client.Width(), client.Height())[static_cast<std::size_t>(nIndex)];
        InvalidateRect(&r);
    }
    return TRUE;
}

void CStatusBar::GetPaneText(int nIndex, CString& rString) const {
    rString = nIndex >= 0 && static_cast<std::size_t>(nIndex) < panes_.size()
                  ? panes_[static_cast<std::size_t>(nIndex)].text.c_str()
                  : "";
}

CString CStatusBar::GetPaneText(int nIndex) const {
    CString s;
    GetPaneText(nIndex, s);
    return s;
}

// With duplicate ids the first pane wins; -1 means none.
int CStatusBar::CommandToIndex(UINT nIDFind) const {
    for (std::size_t i = 0; i < panes_.size(); ++i)
        if (panes_[i].id == nIDFind)
            return static_cast<int>(i);
    return -1;
}

void CStatusBar::GetItemRect(int nIndex, CRect* lpRect) const {
    if (!lpRect)
        return;
    CRect client;
    GetClientRect(&client);
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= panes_.size()) {
        lpRect->SetRectEmpty();
        return;
    }
    *lpRect = paneRects(panes_, client.Width(), client.Height())[static_cast<std::size_t>(nIndex)];
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
    // The size is read again each time: an update may change the panes.
    for (std::size_t i = 1; i < panes_.size(); ++i) {
        if (!isIndicator(panes_[i].id))
            continue;
        CCmdUI state(panes_[i].id);
        state.DoUpdate(pTarget, bDisableIfNoHndler);
        if (!state.m_bEnableChanged || i >= panes_.size())
            continue;
        bool enabled = state.m_bEnabled != FALSE;
        // Repaints on a change alone, since this runs repeatedly while the program is idle.
        if (panes_[i].enabled == enabled)
            continue;
        panes_[i].enabled = enabled;
        CRect r;
        GetItemRect(static_cast<int>(i), &r);
        InvalidateRect(&r);
    }
}

int CStatusBar::CalcHeight() const {
    // Leaves room for the border above and below plus 4 pixels: a font 13 high gives 13 + 4 + 4 =
    // 21. It depends on the font alone, so it works without a window.
    TEXTMETRIC tm{};
    measuringDC().GetTextMetrics(&tm);
    return static_cast<int>(tm.tmHeight) + 2 * kStatusBorder + 4;
}

void CStatusBar::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CPen light(PS_SOLID, 1, kHighlight), dark(PS_SOLID, 1, kShadow);
    CPen* oldPen = dc.SelectObject(&light);
    line(dc, 0, 0, client.right, 0);
    dc.SelectObject(oldPen);
    CFont* oldFont = dc.SelectObject(&statusFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    std::vector<CRect> rects = paneRects(panes_, client.Width(), client.Height());
    for (std::size_t i = 0; i < panes_.size(); ++i) {
        const CRect& r = rects[i];
        if (r.IsRectEmpty())
            continue;
        drawEdge(dc, r, true, light, dark);
        // A disabled indicator keeps its sunken frame and loses just its text, so the layout stays
        // still when a lock key changes.
        if (i > 0 && isIndicator(panes_[i].id) && !panes_[i].enabled)
            continue;
        const std::string& text = panes_[i].text;
        int room = std::max(0, static_cast<int>(r.Width()) - 2 * kPanePadding);
        // Text that is too long is cut to the bytes that fit, so it does not run into the next
        // pane.
        int count = fitting(dc, text, room);
        if (count > 0)
            dc.TextOut(r.left + kPanePadding,
                       r.top + std::max(0, (static_cast<int>(r.Height()) - tm.tmHeight) / 2),
                       text.c_str(), count);
    }
    dc.SelectObject(oldFont);
}
