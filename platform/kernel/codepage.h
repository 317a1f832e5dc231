// The browser keeps its texts as Windows-1252 bytes; Qt wants Unicode.
#pragma once

#include <string>

class QString;

namespace platform {

// Windows-1252 bytes to UTF-8.
std::string AnsiToUtf8(const char* text);
// UTF-8 to Windows-1252; characters the code page lacks become '?'.
std::string Utf8ToAnsi(const std::string& text);
// The Unicode form of `nCount` Windows-1252 bytes, one character per byte
// (nCount -1: up to the terminating zero).
QString AnsiToQString(const char* text, int nCount = -1);
// A Qt string as Windows-1252 bytes, as Utf8ToAnsi makes them.
std::string QStringToAnsi(const QString& text);

} // namespace platform
