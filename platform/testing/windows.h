// Windows for tests: what a window shows, and the event loop run dry.
#pragma once

#include "platform/user/wnd.h"

class QImage;

namespace platform {

// The window's backing image, as its last paint left it.
const QImage& BackingImage(const CWnd* pWnd);
// Delivers every posted event and message, paints included, and what they
// post in turn (bounded), and frees windows already destroyed.
void ProcessPendingMessages();

} // namespace platform
