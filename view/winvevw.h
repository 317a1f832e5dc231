// The view: the one scrolling window that shows the current document. Every
// navigation ends in its LoadDocument; OnDraw lays the document out and
// paints it in one pass.
#pragma once

#include <vector>

#include "document/winvedoc.h"
#include "platform/framework/view.h"
#include "platform/gdi/dc.h"
#include "resources/resource.h"
#include "view/rectlist.h"

class CDialog;

// The Load to Disk switch.
extern int bBinTransfer;
// The open mail window, null while none is open.
extern CDialog* mail_dlg;

// Calls from the view up into the main frame; safe defaults while none exists.
struct ViewUpcalls {
    // The history step for a new address. When it turned recording off for
    // this load (the address was the next entry after going back), returns
    // the recording switch as it was; otherwise -1.
    int (*historyStep)(const char* address) = nullptr;
    // Sets the recording switch back to what historyStep returned.
    void (*restoreRecording)(int previous) = nullptr;
    // Records a visit to a cached document.
    void (*addToHistory)(const char* address) = nullptr;
    // Repaints the title and address bar.
    void (*repaintTitleBar)() = nullptr;
    // Shows or hides the search bar; returns whether it was visible before.
    int (*showSearchBar)(int show) = nullptr;
    // Lays out the frame's bars again.
    void (*recalcLayout)() = nullptr;
    // Writes the progress line, the first pane of the status bar.
    void (*setProgressText)(const char* text) = nullptr;
    // The check mark of a command's item in the main window's menu.
    int (*isMenuChecked)(UINT id) = nullptr;
    void (*checkMenuItem)(UINT id, int checked) = nullptr;
    // Shows or hides the title and address bar.
    void (*showTitleBar)(int show) = nullptr;
    // Runs the Open URL dialog; 1 with the confirmed address, 0 when cancelled.
    int (*askAddress)(CString* address) = nullptr;
    // Shows the Annotate window, made on first use.
    void (*showAnnotateWindow)() = nullptr;
    // Makes the Mail to Developers window, owned by the main window; null
    // when none can be made.
    CDialog* (*openMailWindow)(CWnd* view) = nullptr;
};
const ViewUpcalls& viewUpcalls();
// Null members keep their defaults.
void SetViewUpcalls(const ViewUpcalls& upcalls);

// The 8.3 file name made from the last segment of an address.
CString MungeName(CString address);
// "file:///" and the path, with the characters that would change what the
// address names escaped; a drive's ':' becomes '|' and '\' becomes '/'.
CString FileAddressOf(const char* path);

// The link cursor's resource.
constexpr int IDC_LINK = 112;

class CFindReplaceDialog;
class HTLoadAddress;

// Where a print layout placed an object of the page, and the pass's state
// there, so that the pass of one sheet starts near the sheet's top.
struct PrintMark {
    CHyperTextObj* object;
    LONG left, top;
    LONG reach; // the bottom of what it draws
    HTStyle* style;
    LONG imageJump;
    int listNum;
};
// The part of a print layout one sheet shows, from `top` to `bottom`.
struct PrintBand {
    LONG top, bottom;
};

class CWinveltrView : public CScrollView {
  public:
    CWinveltrView();
    ~CWinveltrView() override;

    CWinveltrDoc* GetDocument() const { return static_cast<CWinveltrDoc*>(m_pDocument); }
    BOOL SetDocument(CWinveltrDoc* doc);
    void ForceRecalc() {
        m_iWidth = 0;
        m_iHeight = 0;
    }

    int LoadDocument(CString address, int bToDisk, int bReload, int bSpecifyType);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnDraw(CDC* pDC) override;
    // The layout and painting pass; `store` is off for a pass that must leave
    // positions, page height, scroll sizes and hot spots alone (printing).
    void DrawPage(CDC* pDC, bool store);
    // When set, each pass appends where each of its lines after the first
    // starts and, last, the page's height (the print job's sheet cutting).
    std::vector<LONG>* m_pLineTops = nullptr;

    // Printing (onprint.cpp): the whole page at its screen size, its lines
    // as wide as the sheet (or the window, when narrower), on as many sheets
    // as it needs.
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    // The job in progress: where each sheet starts in the page, the line
    // width on paper (0: none is printing), the marks of its layout and the
    // band of the sheet being drawn.
    std::vector<LONG> m_sheetTops;
    LONG m_printWidth = 0;
    std::vector<PrintMark> m_printMarks;
    const PrintBand* m_pPrintBand = nullptr;
    void OnInitialUpdate() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnDropFiles(HDROP hDropInfo) override;
    void OnFileOpenlocal();
    void OnReload();
    void OnHome();
    void OnFileOpenurl();
    BOOL OnHomeEnabled() const;

    // Commands on the shown page and on the view's options.
    void OnOptionsBinarytransfermode();
    void OnOptionsDisplayinlineimages();
    void OnShowAnchorUrls();
    void OnChangeCursor();
    void OnShowCurURL();
    void OnHotlistAddcurrenttohotlist();
    void OnEditFind();
    void OnAnnotate();
    // Opens the mail window, or gives the open one the focus.
    void OnHelpMailtodevelopers();
    // The mail window's close request: the window is destroyed and deleted.
    void OnKillMail();
    // One search for `text` from after the last hit; called for each Find
    // Next of the find dialog.
    void FindString(const char* text);
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;

    CFindReplaceDialog* m_cfrd = nullptr;
    HBITMAP m_hbmError = nullptr;
    HBITMAP m_hbmFast = nullptr;
    int m_bFastOpt = 0;
    int m_iWidth = 0;
    int m_iHeight = 0;
    CHyperTextObj* m_chtoCurrSearch = nullptr;
    int m_bShowAnchorURL = 1;
    int m_bChangeCursor = 1;
    CRectList m_hotspotList;
    CRectList m_imageList;

    // Lets exactly one image load while inline images are off (the right
    // button's load); the switch itself is left as the user set it.
    bool m_bLoadOneImage = false;
    // A paint that a transfer made the view skip; repainted when it ends.
    bool m_bPaintSkipped = false;
    // A named position to scroll to once the page has had its first layout.
    CString m_pendingFragment;
    // The page objects the last full layout placed, in page order, so that a
    // plain repaint finds its start without walking the page from its top.
    std::vector<CHyperTextObj*> m_placed;

    // The second print layout (printlayout.cpp): the page laid out afresh
    // for the printer `pDC` in tenths of a millimetre, y decreasing
    // downward, on one sheet. Nothing in the program calls it.
    virtual void OnPrint(CDC* pDC);

  private:
    int saveToDisk(const HTLoadAddress& address);
    void addCommands();
    bool hasAddress() const;
    bool m_bPainting = false;
};
