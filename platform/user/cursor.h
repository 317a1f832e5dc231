// Cursors: the arrow and the hourglass.
#pragma once

#include "platform/kernel/types.h"

struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

inline LPCSTR MAKEINTRESOURCE(int id) {
    return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id));
}
inline const LPCSTR IDC_ARROW = MAKEINTRESOURCE(32512);
inline const LPCSTR IDC_IBEAM = MAKEINTRESOURCE(32513);
inline const LPCSTR IDC_WAIT = MAKEINTRESOURCE(32514);
inline const LPCSTR IDC_CROSS = MAKEINTRESOURCE(32515);

// The system cursor named by `name`, or null for one the layer does not know.
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
// Shows `cursor` (null: none set by the browser) and returns the one shown before.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

namespace platform {

// Counts SetCursor calls, so that the window layer can tell whether a mouse
// handler set a cursor of its own.
unsigned CursorChanges();

} // namespace platform
