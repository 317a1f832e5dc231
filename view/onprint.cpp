// Printing and print preview of the shown page. The printer's context
// measures in the screen's logical resolution, so the page is printed at the
// screen's size, its lines as wide as the sheet's printable area (or the
// window, when that is narrower): a measuring pass (drawing clipped away)
// lays the page out for paper, noting where the lines start and where each
// object went, the page is cut into sheets between lines, and each sheet is
// drawn by the same store-nothing pass from the mark nearest its top down to
// its bottom, moved down by the top margin and clipped to its band. The
// screen's layout, hot spots and scroll sizes are left as they were.
#include "view/onprint.h"

#include <algorithm>
#include <cstdio>

#include "library/htaccess.h"
#include "library/winutils.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/format.h"
#include "platform/kernel/profile.h"
#include "platform/user/msgbox.h"
#include "view/winvevw.h"

std::vector<LONG> SheetTops(std::vector<LONG> lineStarts, LONG pageHeight, LONG room) {
    std::vector<LONG> tops{0};
    if (room <= 0)
        return tops;
    std::sort(lineStarts.begin(), lineStarts.end());
    LONG top = 0;
    while (pageHeight - top > room && tops.size() < kMaxSheets) {
        LONG limit = top + room;
        auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), limit);
        LONG next = limit;
        if (after != lineStarts.begin() && *(after - 1) > top)
            next = *(after - 1);
        tops.push_back(next);
        top = next;
    }
    return tops;
}

LONG PrintTopMargin(LONG sheetHeight) {
    int margin = ReadProfileInt("Default Spacing", "Print Top Margin", 50, SettingKind::Distance);
    return std::clamp<LONG>(margin, 0, std::max<LONG>(0, sheetHeight / 2));
}

namespace {

int scaleByDC(int value, CDC* target, CDC* source, int index) {
    int to = target ? target->GetDeviceCaps(index) : 0;
    int from = source ? source->GetDeviceCaps(index) : 0;
    if (to <= 0 || from <= 0)
        return 0;
    return static_cast<int>(static_cast<long long>(value) * to / from / 2);
}

} // namespace

int ScaleXByDC(int value, CDC* target, CDC* source) {
    return scaleByDC(value, target, source, LOGPIXELSX);
}

int ScaleYByDC(int value, CDC* target, CDC* source) {
    return scaleByDC(value, target, source, LOGPIXELSY);
}

BOOL CWinveltrView::OnPreparePrinting(CPrintInfo* pInfo) {
    // A sheet printed now would stay blank: the pass does not paint while a
    // transfer runs.
    if (bTransferingFile || HTLoadInProgress()) {
        MessageBox(
            GetSafeHwnd(), "A page is being transferred. Print it when the transfer has ended.",
            pInfo && pInfo->m_bPreview ? "Print Preview" : "Print", MB_OK | MB_ICONINFORMATION);
        return FALSE;
    }
    return DoPreparePrinting(pInfo);
}

void CWinveltrView::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
    int iVertSize = pDC->GetDeviceCaps(VERTSIZE);
    char strPrn[256];
    wsprintf(strPrn, "Printer Vertical Size= %d \r\n", iVertSize);
    OutputDebugString(strPrn);

    LONG sheetHeight = pDC->GetDeviceCaps(VERTRES);
    m_printWidth = std::max(1, pDC->GetDeviceCaps(HORZRES));
    m_printMarks.clear();
    std::vector<LONG> lines;
    m_pLineTops = &lines;
    pDC->IntersectClipRect(0, 0, 0, 0);
    OnDraw(pDC);
    pDC->SelectClipRgn(nullptr);
    m_pLineTops = nullptr;
    m_sheetTops = {0};
    if (!lines.empty()) {
        LONG pageHeight = lines.back();
        lines.pop_back();
        m_sheetTops = SheetTops(lines, pageHeight, sheetHeight - PrintTopMargin(sheetHeight));
    }
    pInfo->SetMaxPage(static_cast<UINT>(m_sheetTops.size()));
}

void CWinveltrView::OnPrint(CDC* pDC, CPrintInfo* pInfo) {
    std::size_t sheet = pInfo->m_nCurPage - 1;
    if (sheet >= m_sheetTops.size())
        return;
    CRect& area = pInfo->m_rectDraw;
    area.top += PrintTopMargin(area.Height());
    LONG top = m_sheetTops[sheet];
    LONG bottom = sheet + 1 < m_sheetTops.size() ? m_sheetTops[sheet + 1] : top + area.Height();
    pDC->SetViewportOrg(area.left, area.top - top);
    pDC->IntersectClipRect(0, top, area.Width(), bottom);
    // The band behind the page, as the pass fills the window behind it.
    bool grey = ReadProfileSwitch("Main", "Grey Background", "yes", 16) != 0;
    CGdiObject* oldBrush = pDC->SelectStockObject(grey ? LTGRAY_BRUSH : WHITE_BRUSH);
    CGdiObject* oldPen = pDC->SelectStockObject(NULL_PEN);
    pDC->Rectangle(0, top, area.Width() + 1, bottom + 1);
    if (oldBrush)
        pDC->SelectObject(oldBrush);
    if (oldPen)
        pDC->SelectObject(oldPen);
    PrintBand band{top, bottom};
    m_pPrintBand = &band;
    OnDraw(pDC);
    m_pPrintBand = nullptr;
    pDC->SelectClipRgn(nullptr);
}

void CWinveltrView::OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) {
    (void)pDC;
    (void)pInfo;
    m_sheetTops.clear();
    m_printMarks.clear();
    m_printMarks.shrink_to_fit();
    m_printWidth = 0;
}
