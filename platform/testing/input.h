// Synthetic input for tests: events posted to a window through Qt's event
// queue, which the event loop delivers as it would the user's (points in
// client coordinates, key flags MK_*).
#pragma once

#include <string>
#include <vector>

#include "platform/user/wnd.h"

namespace platform {

// WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEMOVE.
void PostMouse(CWnd* pWnd, UINT message, CPoint point, UINT nFlags = 0);
// A left button press and release.
void PostClick(CWnd* pWnd, CPoint point, UINT nFlags = 0);
void PostKey(CWnd* pWnd, UINT nVirtKey, UINT nFlags = 0);
// A key as the user types it: to the window that has the keyboard focus, if
// any has.
void PostKeyToFocus(UINT nVirtKey, UINT nFlags = 0);
void PostWheel(CWnd* pWnd, short zDelta, UINT nFlags = 0);
void PostDropFiles(CWnd* pWnd, const std::vector<std::string>& names);

} // namespace platform
