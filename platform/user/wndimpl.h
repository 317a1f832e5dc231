// The inside of a window, shared by the units that make windows up: the
// window itself (wnd.cpp), window classes (wndclass.cpp), keys (keys.cpp),
// dropped files (dropfiles.cpp), paint contexts (paintdc.cpp) and the input
// that tests post (synthetic.cpp), and the Qt side of windows that controls
// (controls.cpp), frames and dialogs (platform/framework) use. Private to the
// platform.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QSize>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/qtgdi.h"
#include "platform/user/wnd.h"

class QScrollBar;

namespace wnd_internal {

// The whole window: the client area and the standard scroll bars.
class HostWidget;

// What AfxRegisterWndClass registered under one name.
struct WindowClass {
    std::string name;
    UINT style = 0;
    HCURSOR cursor = nullptr;
    HBRUSH brush = nullptr;
};
// The class of that name, or null.
const WindowClass* findClass(LPCSTR name);

// The key flags (MK_*) of Qt's modifiers and mouse buttons.
UINT keyFlags(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons);
// Qt's modifiers of key flags (MK_SHIFT, MK_CONTROL).
Qt::KeyboardModifiers modifiersOf(UINT flags);
// The Qt key of a virtual key, or Qt::Key_unknown.
int qtKey(UINT vk);

// A drop of these files (at least one), which DragQueryFile reads until
// DragFinish frees it.
HDROP makeDrop(std::vector<std::string> names);

} // namespace wnd_internal

namespace platform {

// A frame's menu bar: the widget takes the top rows of the window, above
// the client area (null: none).
void SetMenuBarWidget(CWnd* pWnd, QWidget* bar);
// The virtual key (VK_*, '0' to '9', 'A' to 'Z') of a Qt key; 0 for none.
UINT VirtualKeyOf(int qtKey);

// Controls: a native widget that fills the window's client area and takes
// its focus; the window's text is then the widget's, written and read through
// `setText` and `getText`.
void EmbedWidget(CWnd* pWnd, QWidget* widget, std::function<void(const std::string&)> setText,
                 std::function<std::string()> getText);
// The widget embedded in the window, or null.
QWidget* EmbeddedWidget(const CWnd* pWnd);

} // namespace platform

// What the layer keeps of a window.
struct CWnd::Impl {
    CWnd* owner = nullptr;
    QPointer<wnd_internal::HostWidget> host;
    QWidget* client = nullptr;
    QScrollBar* bars[2] = {nullptr, nullptr};
    SCROLLINFO info[2];
    bool barShown[2] = {false, false};
    QImage backing;
    platform::PaintSurface surface{&backing};
    QSize clientSize;
    QRegion update;
    bool erase = false;
    bool paintPosted = false;
    bool painting = false;
    bool paintBegun = false;
    int busy = 0;
    bool destroyPending = false;
    UINT classStyle = 0;
    HCURSOR classCursor = nullptr;
    HBRUSH classBrush = nullptr;
    QPointer<QWidget> menuBar;
    // A control's native widget, and its text.
    QPointer<QWidget> embedded;
    std::function<void(const std::string&)> setText;
    std::function<std::string()> getText;

    void postPaint();
    void deliverPaint();
    void layoutClient();
    void ensureBacking();
    static BOOL transfer(CWnd* from, CWnd* to);
};
