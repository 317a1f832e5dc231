// The view's second print layout: the page laid out afresh for a printer
// in a device-independent way. Positions are tenths of a millimetre from
// the sheet's top-left corner, with y decreasing downward; the styles'
// indents and the paragraph gap are scaled from the screen to the printer
// (ScaleXByDC, ScaleYByDC), images not yet loaded are fetched, and each
// image is converted to its size on paper. It draws one sheet and stores
// nothing: the screen's layout, hot spots and scroll sizes stay as they
// were. Nothing in the program calls it; it stands beside OnPrint's
// sheets of the screen's layout.
#include <algorithm>
#include <vector>

#include "document/htstyle.h"
#include "library/htaccess.h"
#include "library/winutils.h"
#include "platform/kernel/format.h"
#include "platform/kernel/profile.h"
#include "view/image.h"
#include "view/linebreak.h"
#include "view/onprint.h"
#include "view/runfonts.h"
#include "view/winvevw.h"

namespace {

// Tenths of a millimetre in an inch.
constexpr long long kTenthsPerInch = 254;

// A sheet in tenths of a millimetre, y decreasing downward from its top.
class Sheet {
  public:
    explicit Sheet(CDC* dc)
        : dpiX_(std::max(1, dc->GetDeviceCaps(LOGPIXELSX))),
          dpiY_(std::max(1, dc->GetDeviceCaps(LOGPIXELSY))),
          width_(dc->GetDeviceCaps(HORZSIZE) * 10), depth_(dc->GetDeviceCaps(VERTSIZE) * 10) {}

    int deviceX(LONG x) const { return static_cast<int>(x * dpiX_ / kTenthsPerInch); }
    int deviceY(LONG y) const { return static_cast<int>(-y * dpiY_ / kTenthsPerInch); }
    // A measure in device pixels as tenths of a millimetre.
    LONG across(LONG pixels) const { return static_cast<LONG>(pixels * kTenthsPerInch / dpiX_); }
    LONG down(LONG pixels) const { return static_cast<LONG>(pixels * kTenthsPerInch / dpiY_); }
    LONG width() const { return width_; }
    LONG depth() const { return depth_; }

  private:
    long long dpiX_, dpiY_;
    LONG width_, depth_;
};

class Layout {
  public:
    Layout(CWinveltrView& view, CDC* dc, CDC* screen)
        : view_(view), dc_(dc), screen_(screen), sheet_(dc) {
        int paraBreak =
            ReadProfileInt("Default Spacing", "Paragraph Break", 30, SettingKind::Distance);
        gap_ = ScaleYByDC(paraBreak, dc_, screen_);
    }
    void run(CWinveltrDoc* doc);

  private:
    void newLine() {
        y_ -= std::max(lineHeight_, imageJump_);
        imageJump_ = 0;
    }
    void takeStyle(HTStyle* style) {
        style_ = style;
        if (style_->font && style_->font->m_hObject) {
            dc_->SelectObject(style_->font);
            TEXTMETRIC tm;
            dc_->GetTextMetrics(&tm);
            lineHeight_ = sheet_.down(tm.tmHeight + tm.tmExternalLeading);
        }
        left_ = ScaleXByDC(style_->leftIndent, dc_, screen_);
        indent1st_ = ScaleXByDC(style_->indent1st, dc_, screen_);
        right_ = ScaleXByDC(style_->rightIndent, dc_, screen_);
    }
    LONG extent(const char* t, int n) const { return sheet_.across(dc_->GetTextExtent(t, n).cx); }
    void text(CHyperTextObj* o);
    void image(CHyperTextObj* o);
    void marker(CHyperTextObj* o);
    void handle(CHyperTextObj* o);

    CWinveltrView& view_;
    CDC* dc_;
    CDC* screen_;
    Sheet sheet_;
    LONG gap_ = 0;
    HTStyle* style_ = nullptr;
    LONG x_ = 0, y_ = 0;
    LONG lineHeight_ = 0, imageJump_ = 0;
    LONG left_ = 0, indent1st_ = 0, right_ = 0;
    int listNum_ = 1;
    bool first_ = true;
    CWinveltrDoc* doc_ = nullptr;
    RunFonts runFonts_;
    std::vector<RunPiece> pieces_;
};

void Layout::marker(CHyperTextObj* o) {
    if (o->m_ListType == 0) {
        listNum_ = 1;
        return;
    }
    if (!o->m_listIdx)
        return;
    LONG size = lineHeight_ / 2;
    if (o->m_ListType == LIST_BULLETED) {
        CGdiObject* old = dc_->SelectStockObject(BLACK_BRUSH);
        LONG top = y_ - lineHeight_ / 4;
        dc_->Ellipse(sheet_.deviceX(x_ - 2 * size), sheet_.deviceY(top), sheet_.deviceX(x_ - size),
                     sheet_.deviceY(top - size));
        if (old)
            dc_->SelectObject(old);
    } else if (o->m_ListType == LIST_NUMBERED) {
        char number[16];
        int n = wsprintf(number, "%d", listNum_);
        dc_->TextOut(sheet_.deviceX(x_ - extent(number, n) - size / 2), sheet_.deviceY(y_), number,
                     n);
        ++listNum_;
    }
}

void Layout::text(CHyperTextObj* o) {
    CString* s = o->GetString();
    if (!s || o->isAllWhiteSpace())
        return;
    const char* t = s->c_str();
    int len = s->GetLength();
    // Bold and italic runs in the style's own font, made heavier or slanted.
    CFont* variant =
        o->m_wAttrib && style_ ? runFonts_.variant(style_, o->m_wAttrib, false) : nullptr;
    if (variant)
        dc_->SelectObject(variant);
    bool linked = o->getAnchor() && !o->getAnchor()->IsEmpty();
    dc_->SetTextColor(linked ? RGB(0, 0, 255) : RGB(0, 0, 0));
    LONG limit = sheet_.width() - right_;
    if (style_ && style_->freeFormat && style_->wordWrap) {
        auto measure = [this](const char* run, int n) { return extent(run, n); };
        BreakRun(t, len, {x_, limit, indent1st_, left_}, measure, pieces_);
        for (const RunPiece& piece : pieces_) {
            if (piece.newLine) {
                newLine();
                x_ = left_;
            }
            dc_->TextOut(sheet_.deviceX(x_), sheet_.deviceY(y_), t + piece.begin,
                         piece.end - piece.begin);
            x_ += piece.width;
        }
    } else if (style_ && style_->freeFormat) {
        dc_->TextOut(sheet_.deviceX(x_), sheet_.deviceY(y_), t, len);
        newLine();
        x_ = left_;
    } else {
        int at = sheet_.deviceX(x_);
        CSize drawn = dc_->TabbedTextOut(at, sheet_.deviceY(y_), t, len, 0, nullptr, at);
        x_ += sheet_.across(drawn.cx);
    }
    if (variant && style_ && style_->font)
        dc_->SelectObject(style_->font);
}

void Layout::image(CHyperTextObj* o) {
    CMyImage* picture = o->m_Image;
    if (!picture)
        return;
    if (!picture->bLoaded && !FindImage(doc_, o)) {
        CreateActualBitmap(o, &view_, dc_);
        doc_->NoteImageBitmap(o);
    }
    // The image's pixels are the screen's: on paper it keeps its size.
    int screenDpi = std::max(1, screen_->GetDeviceCaps(LOGPIXELSX));
    LONG w = static_cast<LONG>(picture->width * kTenthsPerInch / screenDpi);
    LONG h = static_cast<LONG>(picture->height * kTenthsPerInch / screenDpi);
    LONG room = sheet_.width() - right_ - left_;
    if (w > room && room > 0) {
        h = static_cast<LONG>(static_cast<long long>(h) * room / w);
        w = room;
    }
    LONG limit = sheet_.width() - right_;
    if (x_ + w > limit && x_ > left_) {
        newLine();
        x_ = left_;
    }
    HBITMAP source = picture->m_hBitmap;
    if (!source)
        source = view_.m_bFastOpt ? view_.m_hbmFast : view_.m_hbmError;
    if (source && w > 0 && h > 0) {
        CDC memory;
        memory.CreateCompatibleDC(dc_);
        memory.SelectObject(source);
        int left = sheet_.deviceX(x_), top = sheet_.deviceY(y_);
        dc_->StretchBlt(left, top, sheet_.deviceX(x_ + w) - left, sheet_.deviceY(y_ - h) - top,
                        &memory, 0, 0, picture->width, picture->height, SRCCOPY);
        memory.SelectObject(static_cast<HBITMAP>(nullptr));
    }
    x_ += w + gap_ / 2;
    imageJump_ = std::max(imageJump_, h + gap_ / 2);
}

void Layout::handle(CHyperTextObj* o) {
    if (!first_ && (o->hasHR() || o->hasLineBreak() || o->hasParaBreak())) {
        newLine();
        x_ = 0;
        if (o->hasHR() || o->hasParaBreak())
            y_ -= gap_;
    }
    if (o->hasHR()) {
        dc_->MoveTo(sheet_.deviceX(left_), sheet_.deviceY(y_));
        dc_->LineTo(sheet_.deviceX(sheet_.width() - right_), sheet_.deviceY(y_));
        y_ -= gap_;
    }
    first_ = false;
    if (o->getStyle())
        style_ = o->getStyle();
    if (style_)
        takeStyle(style_);
    if (o->m_ListCnt) {
        LONG base = style_ ? ScaleXByDC(style_->leftIndent, dc_, screen_) : 0;
        left_ = base * (o->m_DescTitle ? o->m_ListCnt : o->m_ListCnt + 1);
        indent1st_ = left_;
    }
    if (x_ == 0)
        x_ = indent1st_;
    marker(o);
    if (o->iObjectType == OBJ_IMAGE)
        image(o);
    else
        text(o);
}

void Layout::run(CWinveltrDoc* doc) {
    doc_ = doc;
    dc_->SetBkMode(TRANSPARENT);
    if (HTStyle* normal = HTStyleNamed(styleSheet, "Normal"))
        takeStyle(normal);
    CHyperTextObj* chains[3] = {doc->GetObjList(), doc->m_panList, doc->m_grpanList};
    for (CHyperTextObj* chain : chains)
        for (CHyperTextObj* o = chain; o; o = o->Next()) {
            handle(o);
            // One sheet: the rest of the page is not laid out.
            if (y_ < -sheet_.depth())
                return;
        }
}

} // namespace

void CWinveltrView::OnPrint(CDC* pDC) {
    CWinveltrDoc* doc = GetDocument();
    if (!pDC || !doc || bTransferingFile)
        return;
    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    CGdiObject* original = pDC->SelectStockObject(SYSTEM_FONT);
    Layout layout(*this, pDC, &screen);
    layout.run(doc);
    if (original)
        pDC->SelectObject(original);
}
