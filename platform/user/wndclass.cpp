// Window classes: class styles, cursor and background brush under a name.
#include "platform/user/wnd.h"

#include <deque>
#include <string>

#include "platform/user/wndimpl.h"

namespace {

// A deque: the names handed out stay where they are.
std::deque<wnd_internal::WindowClass>& classes() {
    static std::deque<wnd_internal::WindowClass> list;
    return list;
}

} // namespace

const wnd_internal::WindowClass* wnd_internal::findClass(LPCSTR name) {
    if (!name)
        return nullptr;
    for (const auto& c : classes())
        if (c.name == name)
            return &c;
    return nullptr;
}

LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
    (void)hIcon;
    for (const auto& c : classes())
        if (c.style == nClassStyle && c.cursor == hCursor && c.brush == hbrBackground)
            return c.name.c_str();
    wnd_internal::WindowClass c;
    c.name = "VeltraWnd:" + std::to_string(classes().size() + 1);
    c.style = nClassStyle;
    c.cursor = hCursor;
    c.brush = hbrBackground;
    classes().push_back(std::move(c));
    return classes().back().name.c_str();
}
