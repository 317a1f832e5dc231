// The layout and painting pass: the document's display objects are walked in
// order with a running pen position, drawn where they fall, and, in a full
// layout, their positions, the page height and the scroll sizes are stored.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "document/htstyle.h"
#include "library/htaccess.h"
#include "library/htstring.h"
#include "library/winutils.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/decimal.h"
#include "platform/kernel/format.h"
#include "platform/kernel/profile.h"
#include "view/image.h"
#include "view/linebreak.h"
#include "view/runfonts.h"
#include "view/winvevw.h"

namespace {

// Filled by readSettings at the start of each DrawPage and constant during the pass, which keeps
// only a reference to it.
struct Settings {
    int paraBreak = 10;
    bool underline = false;
    COLORREF anchorColour = RGB(0, 0, 255);
    bool grey = true;
};

// Reads one signed number at `p` and moves `p` past it. Blanks may come before the number but are
// not skipped after it: in "10 ,20" `p` stops at the blank, so the caller finds no comma and reads
// no further. Without a digit `*ok` is false and the 0 returned means nothing.
int component(const char*& p, bool* ok) {
    while (*p == ' ')
        ++p;
    bool negative = *p == '-';
    if (negative || *p == '+')
        ++p;
    if (!isAsciiDigit(static_cast<unsigned char>(*p))) {
        *ok = false;
        return 0;
    }
    long long v = 0;
    p = readDecimal(p, 100000, &v);
    *ok = true;
    return static_cast<int>(negative ? -v : v);
}

Settings readSettings() {
    Settings s;
    s.paraBreak = ReadProfileInt("Default Spacing", "Paragraph Break", 10, SettingKind::Distance);
    char text[16];
    // The default is neither "true" nor "yes", so a missing entry leaves links without underline.
    GetPrivateProfileString("Settings", "Anchor Underline", "0,0,255", text, sizeof text, kIniFile);
    s.underline = strcasecomp(text, "true") == 0 || strcasecomp(text, "yes") == 0;
    GetPrivateProfileString("Settings", "Anchor Color", "0,0,255", text, sizeof text, kIniFile);
    // Scanned as "%d,%d,%d": what is missing or out of range falls back.
    const char* p = text;
    bool ok[3] = {};
    int rgb[3] = {0, 0, 255};
    // Stops at the first part that has no number or no comma behind it. "10,,30" gives red 10,
    // finds no digit for green and ends as RGB(10, 0, 255).
    for (int i = 0; i < 3; ++i) {
        int v = component(p, &ok[i]);
        if (!ok[i])
            break;
        rgb[i] = v;
        if (*p != ',')
            break;
        ++p;
    }
    // Each part is judged by itself: "300,20,30" becomes RGB(0, 20, 30).
    int red = ok[0] && rgb[0] >= 0 && rgb[0] <= 255 ? rgb[0] : 0;
    int green = ok[1] && rgb[1] >= 0 && rgb[1] <= 255 ? rgb[1] : 0;
    int blue = ok[2] && rgb[2] >= 0 && rgb[2] <= 255 ? rgb[2] : 255;
    s.anchorColour = RGB(static_cast<BYTE>(red), static_cast<BYTE>(green), static_cast<BYTE>(blue));
    s.grey = ReadProfileSwitch("Main", "Grey Background", "yes", 16) != 0;
    return s;
}

// Whether what a full layout placed of `o` reaches below `y`.
bool reachesBelow(const CHyperTextObj* o, LONG y) {
    if (o->iObjectType == OBJ_IMAGE && o->m_Image)
        return o->m_rect.top + o->m_Image->height + 8 > y;
    return o->m_rect.bottom > y;
}

// How many objects a pass on a print context handles between two calls of
// the job's abort procedure.
constexpr unsigned kObjectsPerAbortCheck = 256;

// Where a pass starts drawing a band from `top` down: the index after the
// last placed object above it (0: from the page's top), moved back over the
// objects before it whose drawing reaches into the band (the earlier runs of
// its line, a run wrapped down onto it). `topOf(i)` never decreases.
template <typename TopOf, typename ReachesBelow>
std::size_t bandStart(std::size_t count, LONG top, TopOf topOf, ReachesBelow reachesBelow) {
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (topOf(mid) < top)
            lo = mid + 1;
        else
            hi = mid;
    }
    while (lo > 1 && (topOf(lo - 2) == topOf(lo - 1) || reachesBelow(lo - 2, top)))
        --lo;
    return lo;
}

// One pass over a document.
class Pass {
  public:
    // With `store` false, no position, hot spot or placed object is recorded. `settings` must
    // outlive the pass.
    Pass(CWinveltrView& view, CDC* dc, bool store, const Settings& settings)
        : view_(view), dc_(dc), store_(store), s_(settings) {}

    // Lays out (`recalc`) or repaints the page `width` wide. A repaint, and
    // a print band (`printBand`, on a print layout's marks), draws from the
    // band's top down to the line that passes its bottom; a print layout
    // without a band records its marks in `marks`.
    void run(CWinveltrDoc* doc, LONG width, const CRect& client, bool recalc,
             const PrintBand* printBand, std::vector<PrintMark>* marks);
    LONG widest() const { return widest_; }
    LONG pageHeight() const { return pageHeight_; }
    bool cancelled() const { return cancelled_; }

  private:
    void selectStyleFont() {
        if (currStyle_ && currStyle_->font && currStyle_->font->m_hObject) {
            dc_->SelectObject(currStyle_->font);
            TEXTMETRIC tm;
            dc_->GetTextMetrics(&tm);
            fontHeight_ = tm.tmHeight + tm.tmExternalLeading;
        }
    }
    void takeIndents() {
        rightIndent_ = currStyle_->rightIndent;
        leftIndent_ = currStyle_->leftIndent;
        indent1st_ = currStyle_->indent1st;
    }
    // The height of the current line: its tallest image's, when that is
    // greater than the font's.
    LONG lineHeight() const { return imageJump_ > fontHeight_ ? imageJump_ : fontHeight_; }
    void advance() {
        lPos_ += lineHeight();
        imageJump_ = 0;
        if (view_.m_pLineTops)
            view_.m_pLineTops->push_back(lPos_);
    }
    void handle(CHyperTextObj* o);
    void marker(CHyperTextObj* o);
    void temporaryFont(CHyperTextObj* o, bool underline);
    void releaseFont();
    // The pass's steps (`run`).
    void begin(CWinveltrDoc* doc);
    void startBand(const PrintBand& band, const std::vector<PrintMark>& marks,
                   CHyperTextObj*& next);
    void startRepaint(LONG top, CHyperTextObj*& next);
    void walk(CWinveltrDoc* doc, CHyperTextObj* o, LONG bottom);
    // A text object's steps.
    void placeText(CHyperTextObj* o);
    bool takeLinkColour(CHyperTextObj* o);
    void placeBlank(const char* t, int len);
    void placeUnstyled(CHyperTextObj* o, const char* t, int len, bool linked);
    void placeLine(CHyperTextObj* o, const char* t, int len, bool linked);
    void placePreformatted(CHyperTextObj* o, const char* t, int len, bool linked);
    void placeWrapped(CHyperTextObj* o, const char* t, int len, bool linked);
    void placeFolded(const char* t, int len);
    // An image object's steps.
    struct ImageBox {
        LONG w, h;
        bool shrunk; // narrower than the image, on paper
    };
    void placeImage(CHyperTextObj* o);
    void fetchImage(CHyperTextObj* o);
    ImageBox fitImage(const CMyImage* image) const;
    HBITMAP selectImageSource(CDC& memory, const CMyImage* image);
    void frameImage(const ImageBox& box);
    void drawImage(const CMyImage* image, const ImageBox& box, bool linked);
    void recordImage(CHyperTextObj* o, const ImageBox& box, bool linked);
    // A full layout stores where the object starts; a print layout marks it.
    void place(CHyperTextObj* o) {
        if (store_) {
            o->m_rect.left = iXPos_;
            o->m_rect.top = lPos_;
            if (chain_ == 0)
                view_.m_placed.push_back(o);
        } else if (marks_ && chain_ == 0) {
            marks_->push_back({o, iXPos_, lPos_, lPos_, layStyle_, layImageJump_, layListNum_});
        }
    }
    // Takes up the pass where a full layout placed `start`, in the state it
    // had there, and draws it; returns the object after it.
    CHyperTextObj* resumeAt(CHyperTextObj* start, LONG left, LONG top, HTStyle* style,
                            LONG imageJump, int listNum);
    void addHotSpot(CHyperTextObj* o, LONG left, LONG top, LONG right, LONG bottom) {
        if (store_)
            view_.m_hotspotList.AddToList(CRect(left, top, right, bottom), o);
    }

    CWinveltrView& view_;
    CDC* dc_;
    bool store_;
    const Settings& s_;
    bool recalc_ = false;
    LONG lPos_ = 0;
    LONG iXPos_ = 0;
    LONG fontHeight_ = 0;
    LONG imageJump_ = 0;
    HTStyle* currStyle_ = nullptr;
    LONG leftIndent_ = 0, rightIndent_ = 0, indent1st_ = 0;
    LONG width_ = 0;
    LONG clientWidth_ = 0;
    int listNum_ = 1;
    int idx_ = 0;
    CFont* base_ = nullptr;
    RunFonts runFonts_;
    CFont* tmp_ = nullptr; // the run's variant, while selected
    LONG widest_ = 0;
    LONG pageHeight_ = 0;
    bool repaintAsked_ = false;
    CWinveltrDoc* doc_ = nullptr;
    int chain_ = 0;
    std::vector<PrintMark>* marks_ = nullptr;
    HTStyle* layStyle_ = nullptr;
    LONG layImageJump_ = 0;
    int layListNum_ = 1;
    bool cancelled_ = false;
    std::vector<RunPiece> pieces_; // of the wrapped run being placed, kept for the next
};

// Draws the bullet or number to the left of the pen without moving it. An object outside any list
// sets the count back to 1, so the next numbered list starts afresh.
void Pass::marker(CHyperTextObj* o) {
    if (o->m_ListType == 0) {
        listNum_ = 1;
        return;
    }
    if (!o->m_listIdx)
        return;
    // Font heights 16 to 19 all give 18. The bullet then spans 18 to 9 pixels left of the pen and
    // 4 to 13 below the top of the line.
    LONG size = fontHeight_ - (fontHeight_ % 4) + 2;
    if (o->m_ListType == LIST_BULLETED) {
        CGdiObject* old = dc_->SelectStockObject(BLACK_BRUSH);
        dc_->Ellipse(iXPos_ - size, lPos_ + size / 4, iXPos_ - size / 2, lPos_ + 3 * size / 4);
        if (old)
            dc_->SelectObject(old);
    } else if (o->m_ListType == LIST_NUMBERED) {
        char number[16];
        int n = wsprintf(number, "%d", listNum_);
        CSize extent = dc_->GetTextExtent(number, n);
        // Numbers end at the same distance from the text whatever their digits: with the pen at
        // 60, a width of 14 and a size of 18, the number starts at 37 and ends at 51.
        dc_->TextOut(iXPos_ - extent.cx - size / 2, lPos_, number, n);
        ++listNum_;
    }
}

// Can run twice for one object: handle asks for the bold or italic variant, then placeText for an
// underlined one that keeps those attributes. When no variant can be made, the font already
// selected stays.
void Pass::temporaryFont(CHyperTextObj* o, bool underline) {
    if (!currStyle_)
        return;
    CFont* font = runFonts_.variant(currStyle_, o->m_wAttrib, underline);
    if (!font)
        return;
    dc_->SelectObject(font);
    tmp_ = font; // in place of the previous one
}

void Pass::releaseFont() {
    if (!tmp_)
        return;
    if (base_)
        dc_->SelectObject(base_);
    else if (currStyle_ && currStyle_->font)
        dc_->SelectObject(currStyle_->font);
    tmp_ = nullptr;
}

// Text colour: links in the anchor colour (underlined when so set), other
// text black. Returns whether the run is a link; an empty link address is
// dropped from the object.
bool Pass::takeLinkColour(CHyperTextObj* o) {
    bool linked = o->getAnchor() && !o->getAnchor()->IsEmpty();
    if (o->getAnchor() && o->getAnchor()->IsEmpty())
        o->setAnchor(nullptr);
    if (linked) {
        if (s_.underline && currStyle_)
            temporaryFont(o, true);
        dc_->SetTextColor(s_.anchorColour);
    } else {
        dc_->SetTextColor(RGB(0, 0, 0));
    }
    return linked;
}

// Blank text is not drawn; in preformatted text (blanks before a bold run
// or a link) it still takes its room on the line. In wrapped text the one
// blank between two runs (`<A>one</A> <A>two</A>`) keeps them apart, except
// where it would start a line or pass its end.
void Pass::placeBlank(const char* t, int len) {
    if (currStyle_ && !currStyle_->freeFormat) {
        iXPos_ += dc_->GetTabbedTextExtent(t, len, 0, nullptr).cx;
    } else if (currStyle_ && currStyle_->wordWrap && iXPos_ != leftIndent_ &&
               iXPos_ != indent1st_) {
        LONG blank = dc_->GetTextExtent(" ", 1).cx;
        if (iXPos_ + blank <= clientWidth_ - rightIndent_)
            iXPos_ += blank;
    }
}

// A run with no style in effect, at the left edge.
void Pass::placeUnstyled(CHyperTextObj* o, const char* t, int len, bool linked) {
    if (recalc_)
        place(o);
    dc_->TextOut(0, lPos_, t, len);
    if (linked)
        addHotSpot(o, 0, lPos_, dc_->GetTextExtent(t, len).cx, lPos_ + fontHeight_);
}

// A run of unwrapped free-format text: a line of its own.
void Pass::placeLine(CHyperTextObj* o, const char* t, int len, bool linked) {
    LONG left = iXPos_, top = lPos_;
    dc_->TextOut(iXPos_, lPos_, t, len);
    LONG right = left + dc_->GetTextExtent(t, len).cx;
    if (right > widest_)
        widest_ = right;
    advance();
    if (linked)
        addHotSpot(o, left, top, right, lPos_);
    iXPos_ = leftIndent_;
}

// Preformatted text goes on along the line; on paper, which does not
// scroll, a line wider than the sheet goes on below.
void Pass::placePreformatted(CHyperTextObj* o, const char* t, int len, bool linked) {
    LONG left = iXPos_, top = lPos_;
    LONG extent = dc_->GetTabbedTextExtent(t, len, 0, nullptr).cx;
    if (!store_ && iXPos_ + extent > width_) {
        placeFolded(t, len);
        return;
    }
    dc_->TabbedTextOut(iXPos_, lPos_, t, len, 0, nullptr, iXPos_);
    iXPos_ += extent;
    if (iXPos_ > widest_)
        widest_ = iXPos_;
    if (linked)
        addHotSpot(o, left, top, iXPos_, lPos_ + lineHeight());
}

void Pass::placeText(CHyperTextObj* o) {
    CString* text = o->GetString();
    if (!text)
        return;
    bool linked = takeLinkColour(o);
    const char* t = text->c_str();
    int len = text->GetLength();
    if (o->isAllWhiteSpace()) {
        placeBlank(t, len);
        return;
    }
    width_ = clientWidth_ - rightIndent_;
    if (!currStyle_) {
        placeUnstyled(o, t, len, linked);
    } else {
        if (recalc_)
            place(o);
        if (currStyle_->freeFormat && currStyle_->wordWrap)
            placeWrapped(o, t, len, linked);
        else if (currStyle_->freeFormat)
            placeLine(o, t, len, linked);
        else
            placePreformatted(o, t, len, linked);
    }
    if (recalc_ && store_) {
        o->m_rect.right = iXPos_;
        o->m_rect.bottom = lPos_ + lineHeight();
    }
}

// Draws the run piece by piece where the line breaking put them; a linked
// run gets one hot spot per line.
void Pass::placeWrapped(CHyperTextObj* o, const char* t, int len, bool linked) {
    auto measure = [this](const char* text, int n) { return dc_->GetTextExtent(text, n).cx; };
    // BreakRun counts each further line from the left indent given here, so the loop below must
    // put the pen at that same indent, or the measured pieces would no longer fit.
    BreakRun(t, len, {iXPos_, width_, indent1st_, leftIndent_}, measure, pieces_);
    LONG hsLeft = iXPos_, hsTop = lPos_;
    for (const RunPiece& piece : pieces_) {
        // Even the first piece can start a new line: with the pen at 500 and the limit at 590, a
        // first word 120 wide does not fit after what is already there.
        if (piece.newLine) {
            advance();
            iXPos_ = leftIndent_;
            hsLeft = iXPos_;
            hsTop = lPos_;
        }
        dc_->TextOut(iXPos_, lPos_, t + piece.begin, piece.end - piece.begin);
        iXPos_ += piece.width;
        if (iXPos_ > widest_)
            widest_ = iXPos_;
        if (linked)
            addHotSpot(o, hsLeft, hsTop, iXPos_, lPos_ + fontHeight_);
    }
}

// Draws a preformatted run on as many lines as it needs, each piece as long
// as fits, cut after its last blank when it has one.
void Pass::placeFolded(const char* t, int len) {
    auto extent = [this, t](int from, int n) {
        return dc_->GetTabbedTextExtent(t + from, n, 0, nullptr).cx;
    };
    int at = 0;
    while (at < len) {
        LONG room = width_ - iXPos_;
        int lo = 0, hi = len - at;
        while (lo < hi) {
            int mid = lo + (hi - lo + 1) / 2;
            if (extent(at, mid) <= room)
                lo = mid;
            else
                hi = mid - 1;
        }
        int n = lo;
        if (n == 0 && iXPos_ > leftIndent_) {
            advance();
            iXPos_ = leftIndent_;
            continue;
        }
        if (n == 0)
            n = 1; // a character wider than the line
        if (at + n < len)
            for (int i = at + n - 1; i > at; --i)
                if (t[i] == ' ') {
                    n = i - at + 1;
                    break;
                }
        dc_->TabbedTextOut(iXPos_, lPos_, t + at, n, 0, nullptr, iXPos_);
        iXPos_ += extent(at, n);
        if (iXPos_ > widest_)
            widest_ = iXPos_;
        at += n;
        if (at < len) {
            advance();
            iXPos_ = leftIndent_;
        }
    }
}

// Fetches an image not yet loaded, or takes a loaded twin's; when it
// arrives during a repaint, the page is laid out once more with its size.
void Pass::fetchImage(CHyperTextObj* o) {
    CMyImage* image = o->m_Image;
    if (image->bLoaded)
        return;
    if (!FindImage(doc_, o)) {
        CreateActualBitmap(o, &view_, dc_);
        doc_->NoteImageBitmap(o);
    }
    if ((image->bLoaded || view_.m_bFastOpt) && !recalc_ && !repaintAsked_ && view_.m_iWidth != 0) {
        view_.ForceRecalc();
        view_.Invalidate(FALSE);
        repaintAsked_ = true;
    }
}

// The size the image takes; on paper, which does not scroll, an image wider
// than the line is made narrower.
Pass::ImageBox Pass::fitImage(const CMyImage* image) const {
    ImageBox box{image->width, image->height, false};
    LONG room = width_ - (currStyle_ ? leftIndent_ : 0) - 8;
    if (!store_ && box.w > room && room > 0) {
        box.h = std::max<LONG>(1, static_cast<LONG>(static_cast<long long>(box.h) * room / box.w));
        box.w = room;
        box.shrunk = true;
    }
    return box;
}

// The bitmap the image is drawn from, selected into `memory` with its
// palette: its own, or the placeholder for images off or for one with none.
HBITMAP Pass::selectImageSource(CDC& memory, const CMyImage* image) {
    HBITMAP source = image->m_hBitmap;
    if (source) {
        if (image->pPal) {
            memory.SelectPalette(image->pPal, TRUE);
            memory.RealizePalette();
            dc_->SelectPalette(image->pPal, TRUE);
            dc_->RealizePalette();
        }
    } else {
        source = view_.m_bFastOpt ? view_.m_hbmFast : view_.m_hbmError;
    }
    if (source)
        memory.SelectObject(source);
    return source;
}

// The blue frame of a linked image.
void Pass::frameImage(const ImageBox& box) {
    CPen frame(PS_SOLID, 3, RGB(0, 0, 255));
    CPen* old = dc_->SelectObject(&frame);
    CGdiObject* oldBrush = dc_->SelectStockObject(NULL_BRUSH);
    dc_->Rectangle(iXPos_ + 2, lPos_ + 2, iXPos_ + box.w + 6, lPos_ + box.h + 6);
    dc_->SelectObject(old);
    if (oldBrush)
        dc_->SelectObject(oldBrush);
}

void Pass::drawImage(const CMyImage* image, const ImageBox& box, bool linked) {
    CDC memory;
    memory.CreateCompatibleDC(dc_);
    HBITMAP source = selectImageSource(memory, image);
    if (linked)
        frameImage(box);
    int x = iXPos_ + 4, y = lPos_ + 4;
    bool drawn = source && (box.shrunk ? dc_->StretchBlt(x, y, box.w, box.h, &memory, 0, 0,
                                                         image->width, image->height, SRCCOPY)
                                       : dc_->BitBlt(x, y, box.w, box.h, &memory, 0, 0, SRCCOPY));
    if (!drawn)
        OutputDebugString("BitBlt didn't work!  Why the hell not? \r\n");
    memory.SelectObject(static_cast<HBITMAP>(nullptr));
}

// The image's hot spot, the line's room it takes and the line's height.
void Pass::recordImage(CHyperTextObj* o, const ImageBox& box, bool linked) {
    CRect spot(iXPos_, lPos_, iXPos_ + box.w + 8, lPos_ + box.h + 8);
    if (store_) {
        if (linked)
            view_.m_hotspotList.AddToList(spot, o);
        if (!o->m_Image->bLoaded)
            view_.m_imageList.AddToList(spot, o);
    }
    iXPos_ += box.w + 8;
    if (iXPos_ > widest_)
        widest_ = iXPos_;
    LONG t = box.h + 8;
    Trace("iTmp = %d\r\n", t);
    Trace("iImageJump (%d) =>", imageJump_);
    if (t > imageJump_)
        imageJump_ = t;
    Trace("%d\r\n", imageJump_);
}

void Pass::placeImage(CHyperTextObj* o) {
    CMyImage* image = o->m_Image;
    if (!image)
        return;
    fetchImage(o);
    width_ = clientWidth_ - rightIndent_;
    ImageBox box = fitImage(image);
    if (box.w + 8 > width_ - iXPos_ && iXPos_ != 0 && (!currStyle_ || iXPos_ > leftIndent_)) {
        advance();
        iXPos_ = currStyle_ ? leftIndent_ : 0;
    }
    if (recalc_)
        place(o);
    bool linked = o->getAnchor() && !o->getAnchor()->IsEmpty();
    drawImage(image, box, linked);
    recordImage(o, box, linked);
}

void Pass::handle(CHyperTextObj* o) {
    if (idx_ && (o->hasHR() || o->hasLineBreak() || o->hasParaBreak())) {
        advance();
        iXPos_ = 0;
        if (o->hasHR() || o->hasParaBreak())
            lPos_ += s_.paraBreak;
    }
    if (o->hasHR()) {
        dc_->MoveTo(leftIndent_, lPos_);
        dc_->LineTo(clientWidth_ - rightIndent_, lPos_);
        lPos_ += s_.paraBreak;
    }
    idx_ = 1;
    if (o->getStyle())
        currStyle_ = o->getStyle();
    if (currStyle_) {
        selectStyleFont();
        takeIndents();
    }
    if (o->m_ListCnt) {
        LONG left = currStyle_ ? currStyle_->leftIndent : 0;
        leftIndent_ = left * (o->m_DescTitle ? o->m_ListCnt : o->m_ListCnt + 1);
        indent1st_ = leftIndent_;
    }
    if (iXPos_ == 0)
        iXPos_ = indent1st_;
    if (recalc_ && store_) {
        o->m_layStored = 1;
        o->m_layStyle = currStyle_;
        o->m_layImageJump = imageJump_;
        o->m_layListNum = listNum_;
    }
    layStyle_ = currStyle_;
    layImageJump_ = imageJump_;
    layListNum_ = listNum_;
    marker(o);
    if (o->m_wAttrib && currStyle_)
        temporaryFont(o, false);
    width_ = clientWidth_ - rightIndent_;
    if (o->iObjectType == OBJ_IMAGE)
        placeImage(o);
    else
        placeText(o);
    releaseFont();
}

CHyperTextObj* Pass::resumeAt(CHyperTextObj* start, LONG left, LONG top, HTStyle* style,
                              LONG imageJump, int listNum) {
    lPos_ = top;
    iXPos_ = left;
    imageJump_ = imageJump;
    listNum_ = listNum;
    if (style) {
        currStyle_ = style;
        selectStyleFont();
        takeIndents();
    }
    // The start object's breaks were applied before its stored place.
    idx_ = 0;
    bool hr = start->m_HR;
    start->m_HR = 0;
    handle(start);
    start->m_HR = hr;
    return start->Next();
}

// The pass's start: the "Normal" style's font and indents, empty hot-spot
// lists for a pass that stores them.
void Pass::begin(CWinveltrDoc* doc) {
    currStyle_ = HTStyleNamed(styleSheet, "Normal");
    if (currStyle_) {
        takeIndents();
        base_ = currStyle_->font;
        if (base_ && base_->m_hObject)
            selectStyleFont();
        else
            base_ = nullptr;
    }
    if (store_) {
        view_.m_hotspotList.MakeListEmpty();
        view_.m_imageList.MakeListEmpty();
    }
    doc->m_iCurrList = OBJLIST_PAGE;
    dc_->SetBkMode(TRANSPARENT);
}

// A print band starts at the mark nearest its top: `next` becomes the object
// after it; it stays the page's first when the band starts with the page.
void Pass::startBand(const PrintBand& band, const std::vector<PrintMark>& marks,
                     CHyperTextObj*& next) {
    std::size_t lo = bandStart(
        marks.size(), band.top, [&marks](std::size_t i) { return marks[i].top; },
        [&marks](std::size_t i, LONG y) { return marks[i].reach > y; });
    if (lo == 0)
        return;
    const PrintMark& start = marks[lo - 1];
    next =
        resumeAt(start.object, start.left, start.top, start.style, start.imageJump, start.listNum);
}

// A repaint starts at the last placed object above the window's band, in
// the state the full layout had there; `next` as for startBand.
void Pass::startRepaint(LONG top, CHyperTextObj*& next) {
    const std::vector<CHyperTextObj*>& placed = view_.m_placed;
    std::size_t lo = bandStart(
        placed.size(), top, [&placed](std::size_t i) { return placed[i]->m_rect.top; },
        [&placed](std::size_t i, LONG y) { return reachesBelow(placed[i], y); });
    if (lo == 0)
        return;
    CHyperTextObj* start = placed[lo - 1];
    next = resumeAt(start, start->m_rect.left, start->m_rect.top, start->m_layStyle,
                    start->m_layImageJump, start->m_layListNum);
}

// Handles the objects from `o` on through the three chains, until a line top
// passes `bottom`; on a print context the job's abort procedure is asked
// between objects.
void Pass::walk(CWinveltrDoc* doc, CHyperTextObj* o, LONG bottom) {
    CHyperTextObj* chains[3] = {doc->GetObjList(), doc->m_panList, doc->m_grpanList};
    int chain = 0;
    bool printing = dc_->IsPrinting() != FALSE;
    unsigned handled = 0;
    for (;;) {
        while (!o && chain < 2) {
            ++chain;
            chain_ = chain;
            o = chains[chain];
            doc->m_iCurrList = chain == 1 ? OBJLIST_PAN : OBJLIST_GRPAN;
            doc->m_currList = o;
        }
        if (!o)
            break;
        handle(o);
        if (marks_ && !marks_->empty() && marks_->back().object == o)
            marks_->back().reach = lPos_ + lineHeight();
        o = o->Next();
        if (lPos_ > bottom)
            break;
        if (printing && ++handled % kObjectsPerAbortCheck == 0 && !dc_->QueryAbort()) {
            cancelled_ = true;
            break;
        }
    }
}

void Pass::run(CWinveltrDoc* doc, LONG width, const CRect& client, bool recalc,
               const PrintBand* printBand, std::vector<PrintMark>* marks) {
    recalc_ = recalc;
    doc_ = doc;
    marks_ = printBand ? nullptr : marks;
    clientWidth_ = width;
    begin(doc);
    // The walk starts at the page's top, at a print band's mark or, in a
    // repaint, near the window's top.
    CHyperTextObj* first = doc->GetObjList();
    LONG bottom = 0x7FFFFFFF;
    if (printBand && marks) {
        bottom = printBand->bottom;
        startBand(*printBand, *marks, first);
    } else if (!recalc) {
        LONG top = -dc_->GetViewportOrg().y;
        bottom = top + client.Height();
        startRepaint(top, first);
    }
    walk(doc, first, bottom);
    double height = lPos_ + 2.5 * fontHeight_ + imageJump_;
    pageHeight_ = height < 0 ? 0 : static_cast<LONG>(height);
}

} // namespace

// Printing stores nothing, so the window's positions and scroll sizes stay those of the screen
// layout.
void CWinveltrView::OnDraw(CDC* pDC) {
    DrawPage(pDC, !pDC->IsPrinting());
}

void CWinveltrView::DrawPage(CDC* pDC, bool store) {
    Settings settings = readSettings();
    CWinveltrDoc* doc = GetDocument();
    // No paint while a transfer runs; the skipped area is painted when it ends.
    if (bTransferingFile || m_bPainting || !doc) {
        if (bTransferingFile)
            m_bPaintSkipped = true;
        return;
    }
    m_bPainting = true;
    CRect r;
    GetClientRect(&r);
    CGdiObject* oldBrush = pDC->SelectStockObject(settings.grey ? LTGRAY_BRUSH : WHITE_BRUSH);
    CGdiObject* oldPen = pDC->SelectStockObject(NULL_PEN);
    CPoint org = pDC->GetViewportOrg();
    pDC->Rectangle(-org.x, -org.y, -org.x + r.Width() + 1, -org.y + r.Height() + 1);
    if (oldBrush)
        pDC->SelectObject(oldBrush);
    if (oldPen)
        pDC->SelectObject(oldPen);

    if (store) {
        int wasVisible = viewUpcalls().showSearchBar(doc->m_isIndex ? 1 : 0);
        if ((wasVisible != 0) != (doc->m_isIndex != 0)) {
            viewUpcalls().recalcLayout();
            ForceRecalc();
        }
        if (doc->m_iUpdateFlags & UPDATE_RELAYOUT) {
            ForceRecalc();
            ScrollToPosition(CPoint(0, 0));
            doc->m_iUpdateFlags &= ~UPDATE_RELAYOUT;
            OnPrepareDC(pDC);
        }
    }
    bool recalc = !store || r.Width() != m_iWidth || r.Height() != m_iHeight;
    if (store) {
        m_iWidth = r.Width();
        m_iHeight = r.Height();
    }
    if (recalc && store)
        m_placed.clear();
    // On paper a line is as wide as the sheet's printable area, or the
    // window when that is narrower.
    LONG width = r.Width();
    if (!store && m_printWidth > 0 && m_printWidth < width)
        width = m_printWidth;
    Pass pass(*this, pDC, store, settings);
    pass.run(doc, width, r, recalc, store ? nullptr : m_pPrintBand,
             store ? nullptr : &m_printMarks);
    if (m_pLineTops)
        m_pLineTops->push_back(pass.pageHeight());
    if (recalc && store) {
        doc->iDocHeight = pass.pageHeight();
        SetScrollSizes(MM_TEXT, CSize(pass.widest(), doc->iDocHeight),
                       CSize(r.Width(), r.Height()));
    }
    m_bPainting = false;
    if (store && recalc && !m_pendingFragment.IsEmpty()) {
        CString fragment = m_pendingFragment;
        m_pendingFragment.Empty();
        for (CHyperTextObj* o = doc->GetObjList(); o; o = o->Next())
            if (o->m_AncName && *o->m_AncName == fragment) {
                ScrollToPosition(CPoint(0, o->m_rect.top));
                break;
            }
    }
}
