// The frame window: the application's main window, holding the view. A later
// main frame derives from it and adds its bars; until then tests host a view
// in the plain frame.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/user/wnd.h"

class CControlBar;
class CDocument;
class CMenu;
class CView;
class CSingleDocTemplate;
class CFrameWnd;

// The id of the frame's one view.
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
// Asks for the document's title in the frame's title.
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

// What a frame needs to make its view: the view's factory and its document.
struct CCreateContext {
    std::function<CView*()> m_pNewViewClass;
    CDocument* m_pCurrentDoc = nullptr;
    CSingleDocTemplate* m_pNewDocTemplate = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

class CFrameWnd : public CWnd {
  public:
    // Registers the frame's own commands: ID_VIEW_TOOLBAR and
    // ID_VIEW_STATUS_BAR show or hide the bar of that id.
    CFrameWnd();
    ~CFrameWnd() override;

    static const CRect rectDefault;

    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
                const CRect& rect = rectDefault, CWnd* pParentWnd = nullptr,
                LPCSTR lpszMenuName = nullptr, DWORD dwExStyle = 0,
                CCreateContext* pContext = nullptr);
    // Creates the frame for the template's resource id: its menu (owned by
    // the frame), accelerator table and icon of that id, and the title from
    // the string of that id up to "\n".
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);

    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    CDocument* GetActiveDocument() const;
    // Makes the view of the context as the frame's child with id `nID`.
    CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);
    // Lays out the bars (LayoutControlBars) and gives the view what is left.
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    // Activates the view, gives it its first update and shows the frame.
    virtual void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);

    // Commands go to the active view (and so its document), then to the
    // frame, then to the application.
    BOOL OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI) override;

    // The menu bar (null when none). SetMenu shows the menu as the bar; the
    // frame does not own it. DrawMenuBar shows changes made to it.
    CMenu* GetMenu() const;
    BOOL SetMenu(CMenu* pMenu);
    void DrawMenuBar();
    // Before the pop-up opens: each command item is updated through the
    // route (checked, enabled; without any handler, disabled).
    virtual void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    // An item highlighted (nItemID, its state in nFlags, hSysMenu the menu
    // that holds it) or the menu closed (nFlags 0xFFFF, no menu): the frame
    // shows the item's prompt in the message pane of its status bar, or the
    // idle text.
    virtual void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);
    // Runs the accelerator table of the frame for a key (VK_*, MK_SHIFT and
    // MK_CONTROL in nFlags); TRUE when it sent a command.
    BOOL TranslateAccelerator(UINT nVirtKey, UINT nFlags);
    // A key pressed in the frame's window or any of its children (a frame
    // with an accelerator table), before the table and the window that has
    // the focus; TRUE takes the key. The default takes none.
    virtual BOOL PreTranslateKey(UINT nVirtKey, UINT nFlags);

    // Control bars made with this frame as parent register themselves.
    void AddControlBar(CControlBar* pBar);
    void RemoveControlBar(CControlBar* pBar);
    CControlBar* GetControlBar(UINT nID) const;
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
    // The idle update of every bar's buttons and controls.
    void OnIdleUpdateCmdUI();
    // The message pane of the frame's status bar (AFX_IDW_STATUS_BAR): the
    // prompt of a command (its string up to "\n") or, for 0, the idle text.
    void SetMessageText(LPCSTR lpszText);
    void SetMessageText(UINT nID);

    int OnCreate(CREATESTRUCT* lpCreateStruct) override;
    void OnSize(UINT nType, int cx, int cy) override;
    // Destroys the frame once no handler runs; the main frame's going ends
    // the application's loop.
    void OnClose() override;
    void OnDestroy() override;

  protected:
    virtual BOOL OnCreateClient(CREATESTRUCT* lpcs, CCreateContext* pContext);
    // Places the frame's visible bars inside `rect` (the client area) and
    // leaves in it the part for the view.
    virtual void LayoutControlBars(CRect& rect);
    // Frames are made with new and delete themselves when destroyed.
    void PostNcDestroy() override;

    CView* m_pViewActive = nullptr;

  private:
    friend class CView;
    struct Ui;
    std::vector<CControlBar*> bars_;
    HMENU menu_ = nullptr;
    UINT accelId_ = 0;
    // The menu loaded by LoadFrame, the menu bar's widgets and the key filter.
    std::unique_ptr<Ui> ui_;
};
