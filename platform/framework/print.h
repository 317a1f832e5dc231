// What the print loop hands a view for one job: the page range, the page
// being printed and the sheet's printable area. The loop itself (print,
// preview and the application's printer choice) is CView::OnFilePrint,
// CView::OnFilePrintPreview and CWinApp::OnFilePrintSetup, built with the
// print dialog in platform/commdlg/printing.cpp.
#pragma once

#include "platform/base/geometry.h"
#include "platform/kernel/types.h"

class CPrintDialog;

struct CPrintInfo {
    // The highest page number a view leaves unset.
    static constexpr UINT kNoMaxPage = 0xFFFF;

    CPrintInfo() = default;
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    void SetMinPage(UINT nMinPage) { m_nMinPage = nMinPage; }
    void SetMaxPage(UINT nMaxPage) { m_nMaxPage = nMaxPage; }
    UINT GetMinPage() const { return m_nMinPage; }
    UINT GetMaxPage() const { return m_nMaxPage; }
    // The range the print dialog chose; all pages unless it named some.
    UINT GetFromPage() const { return m_nFromPage; }
    UINT GetToPage() const { return m_nToPage; }

    BOOL m_bPreview = FALSE;
    // Goes off when the view (or, without a highest page, the loop after
    // page 1) has no more to print.
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    // The printable area of the sheet in device units, set before each page.
    CRect m_rectDraw;
    CPrintDialog* m_pPD = nullptr;

    UINT m_nMinPage = 1;
    UINT m_nMaxPage = kNoMaxPage;
    UINT m_nFromPage = 1;
    UINT m_nToPage = kNoMaxPage;
};
