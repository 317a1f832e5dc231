// The main frame: the one top-level window, with the menu bar, the toolbar,
// the status bar whose first pane is the progress line, the title and
// address bar, the search bar, and the navigation history.
#pragma once

#include <memory>

#include "platform/base/cstringlist.h"
#include "platform/framework/ctrlbar.h"
#include "platform/framework/dialog.h"
#include "platform/user/menu.h"

class CHistoryDialog;
class CWinveltrView;
class CWinveltrDoc;

// The title and address bar (template 106).
class CDocTitleBar : public CDialogBar {
  public:
    ~CDocTitleBar() override = default;
    // The fields are refilled at every repaint of the bar.
    void OnPaint() override;

    CEdit m_edit;
};

// The search bar (template 113): its Search button reaches the frame.
class CSearchdlg : public CDialogBar {
  public:
    ~CSearchdlg() override = default;
};

class CMainFrame : public CFrameWnd {
  public:
    CMainFrame();
    ~CMainFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(CREATESTRUCT* lpCreateStruct) override;
    void OnMove(int x, int y) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnPaint() override;
    void OnDropFiles(HDROP hDropInfo) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // Escape during a transfer ends it, as on the old platform it cancelled
    // the blocking call.
    BOOL PreTranslateKey(UINT nVirtKey, UINT nFlags) override;
    // Closing during a transfer ends it and refuses further loads; the
    // window goes once the transfer's handler has returned.
    void OnClose() override;
    // Highlighting a menu item writes nothing into the progress line; an
    // item of a user menu is recorded in lastMenuItemSelected.
    void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnEditCopy();
    void OnUpdateEditCopy(CCmdUI* pCmdUI);
    void OnSearchButton();
    LRESULT OnFindReplace(WPARAM wParam, LPARAM lParam);

    // The user-defined menus: built once, while the frame is created, into a
    // new menu bar.
    void CreateUserMenus();
    // Item `nID` of user menu `menu` chosen: its address as the settings
    // file holds it now is loaded into the active view.
    void OnMenuItemSelected(int menu, UINT nID);
    void OnMenu1ItemSelected(UINT nID) { OnMenuItemSelected(1, nID); }
    void OnMenu2ItemSelected(UINT nID) { OnMenuItemSelected(2, nID); }
    void OnMenu3ItemSelected(UINT nID) { OnMenuItemSelected(3, nID); }
    void OnMenu4ItemSelected(UINT nID) { OnMenuItemSelected(4, nID); }
    void OnMenu5ItemSelected(UINT nID) { OnMenuItemSelected(5, nID); }
    void OnMenu6ItemSelected(UINT nID) { OnMenuItemSelected(6, nID); }
    void OnMenu7ItemSelected(UINT nID) { OnMenuItemSelected(7, nID); }
    void OnMenu8ItemSelected(UINT nID) { OnMenuItemSelected(8, nID); }
    void OnMenu9ItemSelected(UINT nID) { OnMenuItemSelected(9, nID); }
    void OnMenu10ItemSelected(UINT nID) { OnMenuItemSelected(10, nID); }

    // The history.
    void AddToHistoryList(const char* address);
    // The step before a load displays `address`: returns the recording
    // switch as it was when the step turned it off for this load, or -1.
    int HistoryStep(const char* address);
    // Back or Forward: the entry before or after the current one is loaded.
    void StepHistory(bool forward);
    void OnNavBack();
    void OnNavFoward();
    void OnHistory();
    // Loads an entry of the history without recording it.
    void LoadUnrecorded(const CString& address);

    // Lays out the title, address and search fields for the client width.
    void LayoutFields();
    // Puts the active document's title and address into the title bar.
    void FillTitleFields();
    CWinveltrView* ActiveView() const;
    CWinveltrDoc* ActiveDoc() const;

    CHistoryDialog* m_historydialog = nullptr;
    CStringList m_historylist{10};
    POSITION m_HistListPos = nullptr;
    int m_bRegisterVisit = 1;
    CStatusBar m_wndStatusBar;
    CDocTitleBar m_wndDocTitleBar;
    CSearchdlg m_wndSearchBar;
    CMenu* userMenu[10] = {};
    WORD lastMenuItemSelected[10] = {};
    // The menu bar that CreateUserMenus made, handed over to the window.
    std::unique_ptr<CMenu> m_userMenuBar;
    CToolBar m_wndToolBar;
    CDialogBar m_wndLeftBar;
    CDialogBar m_wndRightBar;

  private:
    void addUserMenuCommands();
};

// The main frame, or null while there is none.
CMainFrame* MainFrame();
