/*
 * Implements the plain view and the scrolling view on top of it. Painting runs from OnPaint
 * through OnPrepareDC to OnDraw, and the print hooks share OnPrepareDC and OnDraw, so one drawing
 * routine serves screen and paper. The scrolling view keeps its scroll position in m_pos; bar, key
 * and wheel input is turned into a target point that ScrollToPosition limits and applies.
 * OnPrepareDC then shifts the origin by m_pos, so OnDraw can draw in document coordinates.
 */
#include "platform/framework/view.h"

#include <algorithm>

#include "platform/framework/frame.h"

// The frame holds a bare pointer to its active view, so a dying view clears it, but only when it
// is the active one.
CView::~CView() {
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->m_pViewActive == this)
        frame->m_pViewActive = nullptr;
}

CFrameWnd* CView::GetParentFrame() const {
    for (CWnd* w = GetParent(); w; w = w->GetParent())
        if (auto* frame = dynamic_cast<CFrameWnd*>(w))
            return frame;
    return nullptr;
}

void CView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
    (void)pDC;
    // Without a highest page the job stops after page 1: for page 2 the flag goes off here. When
    // painting, pInfo is null and the rule is skipped.
    if (pInfo && pInfo->GetMaxPage() == CPrintInfo::kNoMaxPage && pInfo->m_nCurPage != 1)
        pInfo->m_bContinuePrinting = FALSE;
}

BOOL CView::OnPreparePrinting(CPrintInfo* pInfo) {
    return DoPreparePrinting(pInfo);
}

void CView::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
    (void)pDC;
    (void)pInfo;
}

void CView::OnPrint(CDC* pDC, CPrintInfo* pInfo) {
    (void)pInfo;
    OnDraw(pDC);
}

void CView::OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) {
    (void)pDC;
    (void)pInfo;
}

void CView::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
    (void)pSender;
    (void)lHint;
    (void)pHint;
    Invalidate(TRUE);
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI) {
    if (CWnd::OnCmdMsg(nID, nCode, pCmdUI))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pCmdUI);
}

void CView::OnPaint() {
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

// The view must have been made with new, and no member may be touched after this call.
void CView::PostNcDestroy() {
    delete this;
}

const CSize CScrollView::sizeDefault(0, 0);

void CScrollView::SetScrollSizes(int nMapMode, CSize sizeTotal, const CSize& sizePage,
                                 const CSize& sizeLine) {
    m_nMapMode = nMapMode;
    m_totalDev = CSize(std::max<LONG>(0, sizeTotal.cx), std::max<LONG>(0, sizeTotal.cy));
    m_pageDev = sizePage;
    // A size of (0, 0) means the default. A total of 1000 by 2000 gives a page of 100 by 200 and a
    // line of 10 by 20.
    if (m_pageDev == sizeDefault)
        m_pageDev = CSize(m_totalDev.cx / 10, m_totalDev.cy / 10);
    m_lineDev = sizeLine;
    if (m_lineDev == sizeDefault)
        m_lineDev = CSize(m_pageDev.cx / 10, m_pageDev.cy / 10);
    UpdateBars();
}

void CScrollView::GetDeviceScrollSizes(int& nMapMode, CSize& sizeTotal, CSize& sizePage,
                                       CSize& sizeLine) const {
    nMapMode = m_nMapMode;
    sizeTotal = m_totalDev;
    sizePage = m_pageDev;
    sizeLine = m_lineDev;
}

// The furthest position shows the document's end at the client's edge: a total of 1000 in a client
// of 300 gives 0 to 700. A document smaller than the client stays at 0.
CPoint CScrollView::clamp(CPoint pt) const {
    CRect client;
    GetClientRect(&client);
    LONG maxX = std::max<LONG>(0, m_totalDev.cx - client.Width());
    LONG maxY = std::max<LONG>(0, m_totalDev.cy - client.Height());
    return CPoint(std::clamp<LONG>(pt.x, 0, maxX), std::clamp<LONG>(pt.y, 0, maxY));
}

// Sets the bars for the total size and the client area; a bar that appears
// or goes changes the client area, so the bars are set again until it stays.
void CScrollView::UpdateBars() {
    // Setting a bar can resize the client area and lead back here through OnSize; the flag stops
    // that recursion. Without a window the sizes are only stored.
    if (updatingBars_ || !m_hWnd)
        return;
    updatingBars_ = true;
    for (int round = 0; round < 3; ++round) {
        CRect client;
        GetClientRect(&client);
        m_pos = clamp(m_pos);
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        si.nMin = 0;
        // The range includes its last value, hence the minus one: with a total of 1000 and a page
        // of 300 the bar ends at 999 - 300 + 1 = 700, the same limit as clamp.
        si.nMax = std::max<LONG>(0, m_totalDev.cx - 1);
        si.nPage = static_cast<UINT>(std::max<LONG>(0, client.Width()));
        si.nPos = m_pos.x;
        SetScrollInfo(SB_HORZ, &si);
        si.nMax = std::max<LONG>(0, m_totalDev.cy - 1);
        si.nPage = static_cast<UINT>(std::max<LONG>(0, client.Height()));
        si.nPos = m_pos.y;
        SetScrollInfo(SB_VERT, &si);
        CRect after;
        GetClientRect(&after);
        if (after == client)
            break;
    }
    // The last round may have changed the client area after m_pos was limited, so the position is
    // checked once more.
    CPoint pos = clamp(m_pos);
    updatingBars_ = false;
    if (pos != m_pos)
        ScrollToPosition(pos);
}

void CScrollView::ScrollToPosition(CPoint pt) {
    CPoint pos = clamp(pt);
    if (pos == m_pos)
        return;
    // m_pos changes before the window scrolls, so that painting uses the new origin. Going from 0
    // to 40 moves the contents by -40, that is, upwards.
    CPoint before = m_pos;
    m_pos = pos;
    SetScrollPos(SB_HORZ, m_pos.x);
    SetScrollPos(SB_VERT, m_pos.y);
    ScrollWindow(before.x - m_pos.x, before.y - m_pos.y);
}

void CScrollView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
    CView::OnPrepareDC(pDC, pInfo);
    // A printed page starts at its own origin, whatever the screen's scroll position is.
    if (pDC && !pDC->IsPrinting())
        pDC->SetViewportOrg(-m_pos.x, -m_pos.y);
}

// Turns a scroll bar code into a target position on one axis. The result may lie past the end, as
// ScrollToPosition limits it; SB_BOTTOM relies on this by returning the whole total. Steps are at
// least 1, so a tiny document with a line size of 0 still moves. Unhandled codes return the
// current position, which scrolls nothing.
UINT CScrollView::scrollCode(UINT nSBCode, UINT nPos, int bar) {
    LONG pos = bar == SB_VERT ? m_pos.y : m_pos.x;
    LONG line = std::max<LONG>(1, bar == SB_VERT ? m_lineDev.cy : m_lineDev.cx);
    LONG page = std::max<LONG>(1, bar == SB_VERT ? m_pageDev.cy : m_pageDev.cx);
    LONG total = bar == SB_VERT ? m_totalDev.cy : m_totalDev.cx;
    switch (nSBCode) {
    case SB_LINEUP:
        return static_cast<UINT>(std::max<LONG>(0, pos - line));
    case SB_LINEDOWN:
        return static_cast<UINT>(pos + line);
    case SB_PAGEUP:
        return static_cast<UINT>(std::max<LONG>(0, pos - page));
    case SB_PAGEDOWN:
        return static_cast<UINT>(pos + page);
    case SB_TOP:
        return 0;
    case SB_BOTTOM:
        return static_cast<UINT>(total);
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        return nPos;
    default:
        return static_cast<UINT>(pos);
    }
}

void CScrollView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    (void)pScrollBar;
    ScrollToPosition(CPoint(m_pos.x, static_cast<LONG>(scrollCode(nSBCode, nPos, SB_VERT))));
}

void CScrollView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    (void)pScrollBar;
    ScrollToPosition(CPoint(static_cast<LONG>(scrollCode(nSBCode, nPos, SB_HORZ)), m_pos.y));
}

BOOL CScrollView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
    (void)nFlags;
    (void)pt;
    LONG line = std::max<LONG>(1, m_lineDev.cy);
    // Multiplying before dividing keeps partial notches: with a line of 20, a delta of 120 gives
    // -60 (up) and a delta of 60 gives -30.
    LONG by = -static_cast<LONG>(zDelta) * 3 * line / WHEEL_DELTA;
    CPoint before = m_pos;
    ScrollToPosition(CPoint(m_pos.x, m_pos.y + by));
    // FALSE when the view was already at the end of its range.
    return before != m_pos;
}

void CScrollView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    static const struct {
        UINT key;
        UINT code;
    } keys[] = {{VK_PRIOR, SB_PAGEUP}, {VK_NEXT, SB_PAGEDOWN}, {VK_HOME, SB_TOP},
                {VK_END, SB_BOTTOM},   {VK_UP, SB_LINEUP},     {VK_DOWN, SB_LINEDOWN}};
    for (const auto& k : keys)
        if (k.key == nChar) {
            OnVScroll(k.code, 0, GetScrollBarCtrl(SB_VERT));
            return;
        }
    CView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CScrollView::OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    // The map mode is 0 until SetScrollSizes sets one; before that there are no sizes to build
    // bars from.
    if (m_nMapMode)
        UpdateBars();
}
