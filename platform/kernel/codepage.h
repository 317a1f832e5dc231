// The browser keeps its texts as Windows-1252 bytes; Qt wants Unicode.
#pragma once

#include <string>

namespace platform {

// Windows-1252 bytes to UTF-8.
std::string AnsiToUtf8(const char* text);
// UTF-8 to Windows-1252; characters the code page lacks become '?'.
std::string Utf8ToAnsi(const std::string& text);

} // namespace platform
