// Keys: the virtual keys of Qt's keys and back, and the key flags of Qt's
// modifiers and mouse buttons.
#include "platform/user/wnd.h"

#include "platform/user/wndimpl.h"

namespace {

struct KeyPair {
    int qt;
    UINT vk;
};

// Searched from the top in both directions, so order matters: Key_Return and Key_Enter both give
// VK_RETURN, but VK_RETURN goes back to Key_Return, the earlier entry.
const KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},       {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},   {Qt::Key_Shift, VK_SHIFT},   {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},       {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},   {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},      {Qt::Key_Left, VK_LEFT},     {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},    {Qt::Key_Down, VK_DOWN},     {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
};

} // namespace

// Combines the MK_ bits of the modifiers and buttons held; Shift with the left button gives
// MK_SHIFT | MK_LBUTTON.
UINT wnd_internal::keyFlags(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
    UINT f = 0;
    if (mods & Qt::ShiftModifier)
        f |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        f |= MK_CONTROL;
    if (buttons & Qt::LeftButton)
        f |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        f |= MK_MBUTTON;
    return f;
}

// Reverses the modifier half of keyFlags; mouse button bits are ignored.
Qt::KeyboardModifiers wnd_internal::modifiersOf(UINT flags) {
    Qt::KeyboardModifiers m;
    if (flags & MK_SHIFT)
        m |= Qt::ShiftModifier;
    if (flags & MK_CONTROL)
        m |= Qt::ControlModifier;
    return m;
}

int wnd_internal::qtKey(UINT vk) {
    for (const auto& k : kKeys)
        if (k.vk == vk)
            return k.qt;
    // Qt numbers digits and capital letters by their ASCII codes, as virtual keys do, so the value
    // passes unchanged.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return static_cast<int>(vk);
    // Both function key ranges run without gaps, so the offset carries over: VK_F5 is VK_F1 + 4
    // and becomes Key_F1 + 4.
    if (vk >= VK_F1 && vk <= VK_F12)
        return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
    return Qt::Key_unknown;
}

UINT platform::VirtualKeyOf(int key) {
    for (const auto& k : kKeys)
        if (k.qt == key)
            return k.vk;
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return static_cast<UINT>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    // 0 means the key has no virtual key here, while qtKey reports a miss as Key_unknown.
    return 0;
}
