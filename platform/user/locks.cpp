// The lock keys: on X11 the keyboard extension's named indicators, read
// through the display Qt opened for its windows.
#include <QGuiApplication>

#include "platform/user/wnd.h"

// Last: the X headers define macros (None, Bool, Status) that Qt's and the
// layer's headers must not meet.
#if QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#endif

namespace {

#if QT_CONFIG(xcb)
// Whether the indicator of that name is lit; false without an X display.
bool indicatorLit(const char* name) {
    auto* app = qGuiApp;
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    Atom atom = XInternAtom(display, name, False);
    Bool on = False;
    if (atom == 0 || !XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
        return false;
    return on != False;
}
#else
bool indicatorLit(const char*) {
    return false;
}
#endif

} // namespace

short GetKeyState(int nVirtKey) {
    const char* indicator = nullptr;
    switch (static_cast<UINT>(nVirtKey)) {
    case VK_CAPITAL:
        indicator = "Caps Lock";
        break;
    case VK_NUMLOCK:
        indicator = "Num Lock";
        break;
    case VK_SCROLL:
        indicator = "Scroll Lock";
        break;
    default:
        return 0;
    }
    return indicatorLit(indicator) ? 1 : 0;
}
