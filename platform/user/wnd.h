// Windows of the framework. Each window owns a Qt widget and a backing image
// of its client area. Painting is the layer's own message: invalidating marks
// a region and posts a paint message; the event loop delivers it to OnPaint,
// which draws into the backing image through a CPaintDC; then the layer asks
// Qt to show the image (Qt's paint event only copies it to the screen). Mouse,
// key, wheel, scroll-bar and drop events reach the window's handlers from the
// event loop, outside any Qt paint event.
//
// A window is destroyed only when none of its handlers runs: DestroyWindow
// called from inside one of them takes effect once it returns, and
// platform::DestroyWhenIdle waits until no handler of any window runs (so a
// window closed while a transfer blocks inside a handler goes once it ends).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/cmdtarget.h"
#include "platform/base/cstring.h"
#include "platform/base/geometry.h"
#include "platform/gdi/dc.h"
#include "platform/user/cursor.h"

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr WORD LOWORD(std::uintptr_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
inline constexpr WORD HIWORD(std::uintptr_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
inline constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
    return static_cast<LPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}

struct HICON__;
using HICON = HICON__*;
struct HMENU__;
using HMENU = HMENU__*;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_BYTEALIGNCLIENT = 0x1000;
constexpr UINT CS_BYTEALIGNWINDOW = 0x2000;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

constexpr UINT SIZE_RESTORED = 0;

// Mouse key flags.
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;
constexpr short WHEEL_DELTA = 120;

// Virtual keys.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_CAPITAL = 0x14;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F12 = 0x7B;
constexpr UINT VK_NUMLOCK = 0x90;
constexpr UINT VK_SCROLL = 0x91;

// Scroll bars and their requests.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_BOTH = 3;
constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_ENDSCROLL = 8;
constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS;

struct SCROLLINFO {
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

// Messages that SendMessage and PostMessage carry.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_DROPFILES = 0x0233;
constexpr UINT WM_USER = 0x0400;

struct CREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

// Registers a window class: class styles, the cursor shown over the window
// and the brush its background is erased with. Returns the class name.
LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr,
                           HBRUSH hbrBackground = nullptr, HICON hIcon = nullptr);

// Files dropped on a window. iFile 0xFFFFFFFF asks for the count; a null
// buffer for a name's length. A name is copied whole when the buffer holds it
// and its terminating zero, else cut to the buffer.
struct HDROP__;
using HDROP = HDROP__*;
UINT DragQueryFile(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch);
void DragFinish(HDROP hDrop);

// The state of a key: bit 0 set while the lock of VK_CAPITAL, VK_NUMLOCK or
// VK_SCROLL is on. On X11 the locks are the keyboard's indicators as the X
// server shows them; without a keyboard to ask (offscreen) every lock is off,
// and other keys give 0.
short GetKeyState(int nVirtKey);

// Ends the application's message loop with `nExitCode`.
void PostQuitMessage(int nExitCode);
namespace platform {
// The exit code last given to PostQuitMessage.
int QuitCode();
} // namespace platform

struct CCreateContext;
// The standard scroll bars of a window have no object of their own.
class CScrollBar;

class CWnd : public CCmdTarget {
  public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* FromHandle(HWND hWnd);

    // The window is shown at once when `dwStyle` has WS_VISIBLE. A child's
    // rectangle is in its parent's client coordinates.
    virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                        const CRect& rect, CWnd* pParentWnd, UINT nID,
                        CCreateContext* pContext = nullptr);
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual BOOL DestroyWindow();

    // Returns whether the window was visible before.
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    void GetClientRect(CRect* pRect) const;
    void GetWindowRect(CRect* pRect) const;
    // From the client area's coordinates to the screen's.
    void ClientToScreen(CPoint* pPoint) const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(const CRect& rect, BOOL bRepaint = TRUE) {
        MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), bRepaint);
    }
    CWnd* GetParent() const { return m_pParent; }
    UINT GetDlgCtrlID() const { return m_nID; }
    CWnd* GetDlgItem(int nID) const;
    DWORD GetStyle() const { return m_dwStyle; }
    CWnd* SetFocus();
    void SetWindowText(LPCSTR lpszString);
    int GetWindowText(LPSTR lpszString, int nMaxCount) const;
    void GetWindowText(CString& rString) const;

    // Painting.
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(const CRect* pRect, BOOL bErase = TRUE);
    // Moves what the client area shows by the amounts (positive: right and
    // down), with the area still to paint, and invalidates the band that the
    // move uncovered; a move of the whole area or more invalidates it all.
    void ScrollWindow(int xAmount, int yAmount);
    void ValidateRect(const CRect* pRect);
    BOOL GetUpdateRect(CRect* pRect, BOOL bErase = FALSE) const;
    // Delivers a pending paint at once.
    void UpdateWindow();

    // Messages: WM_COMMAND, WM_PAINT, WM_CLOSE, WM_KEYDOWN, WM_VSCROLL,
    // WM_HSCROLL, the mouse buttons and WM_DROPFILES reach their handlers;
    // others go to WindowProc, which a window overrides for its own.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    void DragAcceptFiles(BOOL bAccept = TRUE);

    // The standard scroll bars (WS_HSCROLL, WS_VSCROLL). A bar shows while
    // its range is larger than its page; showing or hiding one changes the
    // client area, which sends OnSize.
    int SetScrollInfo(int nBar, const SCROLLINFO* pInfo, BOOL bRedraw = TRUE);
    BOOL GetScrollInfo(int nBar, SCROLLINFO* pInfo, UINT nMask = SIF_ALL) const;
    int GetScrollPos(int nBar) const;
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    virtual CScrollBar* GetScrollBarCtrl(int nBar) const;

    HWND m_hWnd = nullptr;

    // Handlers.
    virtual int OnCreate(CREATESTRUCT* lpCreateStruct);
    virtual void OnDestroy() {}
    virtual void OnClose();
    virtual void OnPaint();
    // Fills the area being painted with the class's background brush.
    virtual BOOL OnEraseBkgnd(CDC* pDC);
    virtual void OnSize(UINT nType, int cx, int cy);
    virtual void OnMove(int x, int y);
    virtual void OnLButtonDown(UINT nFlags, CPoint point);
    virtual void OnLButtonUp(UINT nFlags, CPoint point);
    virtual void OnLButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnRButtonDown(UINT nFlags, CPoint point);
    virtual void OnRButtonUp(UINT nFlags, CPoint point);
    virtual void OnMouseMove(UINT nFlags, CPoint point);
    // zDelta: WHEEL_DELTA per notch, positive away from the user; pt in
    // screen coordinates.
    virtual BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    virtual void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    // The default releases the drop.
    virtual void OnDropFiles(HDROP hDropInfo);
    // Routes the command of WM_COMMAND through OnCmdMsg.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

    struct Impl;
    Impl* impl() const { return impl_.get(); }

  protected:
    // Called once the window is gone; windows that delete themselves do it here.
    virtual void PostNcDestroy() {}

  private:
    friend class CPaintDC;
    friend class CClientDC;
    friend struct Impl;
    std::unique_ptr<Impl> impl_;
    CWnd* m_pParent = nullptr;
    UINT m_nID = 0;
    DWORD m_dwStyle = 0;
};

// The context of one paint: the area to paint, taken from the window (which
// is then valid), erased first when the invalidation asked for it; drawing is
// clipped to it. When the context ends, the layer has Qt show the area.
class CPaintDC : public CDC {
  public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

    struct {
        CRect rcPaint;
        BOOL fErase;
    } m_ps{};

  private:
    CWnd* wnd_;
};

// A context for drawing in a window's client area outside its paint.
class CClientDC : public CDC {
  public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

  private:
    CWnd* wnd_;
};

namespace platform {

// Destroys the window once no handler of any window runs (at once when none
// does), then deletes the object when `deleteObject` says so. A window whose
// object goes first drops out of the wait.
void DestroyWhenIdle(CWnd* pWnd, bool deleteObject = false);
// The number of window handlers running, nested ones counted.
int HandlerDepth();
// Puts a top-level window's frame (the window manager's border and title bar
// included) with its top-left corner at `corner`, moved in as far as the
// whole frame needs to stand on the screen's working area.
void PlaceFrame(CWnd* pWnd, CPoint corner);
// Makes `to`, an object without a window, stand for the window of `from`
// (its handle, widgets, place among its parent's children and its own
// children); `from` is left without a window. FALSE while a handler of
// either runs, or for a window with standard scroll bars.
BOOL TransferWindow(CWnd* from, CWnd* to);

} // namespace platform
