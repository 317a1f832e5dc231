// Control bars: the frame lays out its bars in the order they were made, top
// bars from the top down and bottom bars from the bottom up, and gives the
// view what is left. The framework updates each bar's controls while idle
// (CFrameWnd::OnIdleUpdateCmdUI) by asking the frame's command route.
#pragma once

#include <string>
#include <vector>

#include "platform/framework/frame.h"
#include "platform/user/resource.h"

// Bar styles.
constexpr UINT CBRS_TOP = 0x0001;
constexpr UINT CBRS_BOTTOM = 0x0002;

// The framework's bar ids and their show commands.
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
constexpr UINT ID_VIEW_TOOLBAR = 0xE800;
constexpr UINT ID_VIEW_STATUS_BAR = 0xE801;
constexpr UINT ID_SEPARATOR = 0;
constexpr UINT ID_INDICATOR_CAPS = 0xE701;
constexpr UINT ID_INDICATOR_NUM = 0xE702;
constexpr UINT ID_INDICATOR_SCRL = 0xE703;
// The idle text of the progress pane.
constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;

class CControlBar : public CWnd {
  public:
    ~CControlBar() override = default;
    // The height the bar takes while visible.
    virtual int CalcHeight() const = 0;
    // Updates the bar's buttons or controls from the command route at `pTarget`.
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
        (void)pTarget;
        (void)bDisableIfNoHndler;
    }
    UINT GetBarStyle() const { return m_dwBarStyle; }
    void SetBarStyle(UINT nStyle) { m_dwBarStyle = nStyle; }
    // The bar leaves its frame's list when its window goes.
    void OnDestroy() override;

  protected:
    CControlBar() = default;
    // Bars belong to their frame as members: nothing to delete.
    void PostNcDestroy() override {}
    UINT m_dwBarStyle = CBRS_TOP;
};

// A row of buttons drawn from one bitmap of equal images. A button shows its
// command's prompt (the string of its id, up to "\n") in the frame's progress
// pane while held down, and the idle text when released; the click sends
// the command to the frame.
class CToolBar : public CControlBar {
  public:
    CToolBar() = default;
    ~CToolBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                UINT nID = AFX_IDW_TOOLBAR);
    // Images of 16 x 15 pixels, side by side.
    BOOL LoadBitmap(UINT nIDResource);
    // ID_SEPARATOR for a gap; the buttons take the images in order.
    BOOL SetButtons(const UINT* lpIDArray, int nIDCount);
    int CalcHeight() const override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

    int GetCount() const { return static_cast<int>(items_.size()); }
    UINT GetItemID(int nIndex) const;
    void GetItemRect(int nIndex, CRect* lpRect) const;
    BOOL IsButtonEnabled(int nIndex) const;

    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;

  private:
    struct Item {
        UINT id;
        int image;
        BOOL enabled;
    };
    std::vector<Item> items_;
    const BitmapResource* bitmap_ = nullptr;
    int pressed_ = -1;
};

// Panes of text at the bottom: pane 0 the message pane, stretched; the others
// indicators whose text is the string of their id, shown while their command
// is enabled: the frame enables the lock keys' indicators while the key's
// lock is on (asked while idle, through the frame's command route).
class CStatusBar : public CControlBar {
  public:
    CStatusBar() = default;
    ~CStatusBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT nID = AFX_IDW_STATUS_BAR);
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    // bUpdate: the pane is invalidated (not yet repainted).
    BOOL SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL bUpdate = TRUE);
    void GetPaneText(int nIndex, CString& rString) const;
    CString GetPaneText(int nIndex) const;
    int CommandToIndex(UINT nIDFind) const;
    // Where the pane stands in the bar's client area.
    void GetItemRect(int nIndex, CRect* lpRect) const;
    int CalcHeight() const override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    void OnPaint() override;

  private:
    struct Pane {
        UINT id;
        std::string text;
        // An indicator shows its text only while enabled.
        bool enabled = false;
    };
    std::vector<Pane> panes_;
};
