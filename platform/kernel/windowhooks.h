// What units below the window layer ask of it without standing on it: posting
// a message to a window handle, and making sure the application object that
// windows and sound need exists. The window layer installs its calls from the
// unit that makes windows, so any program that can have a window has them;
// until then nothing is posted and no application object is made.
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"

namespace platform {

struct WindowHooks {
    // Posts the message to the window the handle names; FALSE when nothing
    // was posted (no such window, or no window layer).
    BOOL (*postMessage)(HWND window, UINT message, std::uintptr_t wParam, std::intptr_t lParam);
    void (*ensureApplication)();
};

// Each member that is not null replaces the one in use; a null one keeps it.
void SetWindowHooks(const WindowHooks& hooks);
const WindowHooks& CurrentWindowHooks();

} // namespace platform
