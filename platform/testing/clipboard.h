// The clipboard for tests.
#pragma once

#include <string>

namespace platform {

// The text of the clipboard, as Copy put it there.
std::string ClipboardText();

} // namespace platform
