// Views: the window inside a frame that shows a document, and the scrolling
// view. A view's document is the pointer m_pDocument, which the view may set
// itself; documents keep no list of their views.
#pragma once

#include "platform/framework/document.h"
#include "platform/framework/print.h"
#include "platform/user/wnd.h"

class CFrameWnd;

class CView : public CWnd {
  public:
    CView() = default;
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    CFrameWnd* GetParentFrame() const;

    // Draws the document on `pDC`, prepared by OnPrepareDC (screen or printer).
    virtual void OnDraw(CDC* pDC) = 0;
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);
    // The first update after the frame made the view: repaints it.
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);

    // Commands go to the view, then to its document.
    BOOL OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI) override;

    // One print job, in the order the loop calls them: OnPreparePrinting (0
    // ends the job before anything is printed), OnBeginPrinting with the
    // printer's context, OnPrepareDC and OnPrint for each page of the chosen
    // range up to the highest page, OnEndPrinting. Without a highest page the
    // loop prints page 1 alone.
    virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
    // The print dialog for a print, nothing for a preview; FALSE when it was
    // cancelled.
    BOOL DoPreparePrinting(CPrintInfo* pInfo);
    // The print and preview commands: a job on the application's printer (a
    // PDF file when no printer is set up), or on preview sheets shown in a
    // window. "Could not start print job." when the printer refuses to start.
    void OnFilePrint();
    void OnFilePrintPreview();

    CDocument* m_pDocument = nullptr;

  protected:
    // Paints through OnPrepareDC and OnDraw.
    void OnPaint() override;
    // Views are made with new by their frame and delete themselves.
    void PostNcDestroy() override;
};

// The view that scrolls its document: scroll sizes in device pixels
// (MM_TEXT), real scroll bars, scrolling by bar, keys and wheel. Painting
// sees the document through a viewport origin shifted by the scroll position.
class CScrollView : public CView {
  public:
    CScrollView() = default;

    // Stands for the default page (a tenth of the total) and line (a tenth of
    // the page) sizes.
    static const CSize sizeDefault;

    void SetScrollSizes(int nMapMode, CSize sizeTotal, const CSize& sizePage = sizeDefault,
                        const CSize& sizeLine = sizeDefault);
    CPoint GetScrollPosition() const { return m_pos; }
    CPoint GetDeviceScrollPosition() const { return m_pos; }
    // Scrolls to the point, kept within the scroll range, and repaints.
    void ScrollToPosition(CPoint pt);
    CSize GetTotalSize() const { return m_totalDev; }
    void GetDeviceScrollSizes(int& nMapMode, CSize& sizeTotal, CSize& sizePage,
                              CSize& sizeLine) const;

    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;

    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    // Three lines per notch.
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    // Page Up, Page Down, Home, End, Up and Down scroll vertically; other
    // keys get the default handling.
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnSize(UINT nType, int cx, int cy) override;

  protected:
    void UpdateBars();

    int m_nMapMode = 0;
    CSize m_totalDev;
    CSize m_pageDev;
    CSize m_lineDev;

  private:
    CPoint clamp(CPoint pt) const;
    UINT scrollCode(UINT nSBCode, UINT nPos, int bar);
    CPoint m_pos;
    bool updatingBars_ = false;
};
