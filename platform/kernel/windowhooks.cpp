#include "platform/kernel/windowhooks.h"

static BOOL postNothing(HWND, UINT, std::uintptr_t, std::intptr_t) {
    return FALSE;
}

static void makeNoApplication() {}

static platform::WindowHooks& hooksInUse() {
    static platform::WindowHooks hooks{postNothing, makeNoApplication};
    return hooks;
}

namespace platform {

// Every member is merged below; a member added to the table must be too.
static_assert(sizeof(WindowHooks) == 2 * sizeof(void (*)()));

void SetWindowHooks(const WindowHooks& hooks) {
    WindowHooks& in = hooksInUse();
    if (hooks.postMessage)
        in.postMessage = hooks.postMessage;
    if (hooks.ensureApplication)
        in.ensureApplication = hooks.ensureApplication;
}

const WindowHooks& CurrentWindowHooks() {
    return hooksInUse();
}

} // namespace platform
