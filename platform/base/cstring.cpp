/*
 * Changes a string's case in place, byte by byte, and builds formatted text.
 */
#include "platform/base/cstring.h"

#include <cstdarg>

#include "platform/kernel/ascii.h"
#include "platform/kernel/format.h"

void CString::MakeLower() {
    for (char& c : s_)
        c = toAsciiLower(c);
}

void CString::MakeUpper() {
    for (char& c : s_)
        c = toAsciiUpper(c);
}

void CString::Format(LPCSTR fmt, ...) {
    char buf[1024];
    va_list args;
    va_start(args, fmt);
    wvsprintf(buf, fmt, args);
    va_end(args);
    // Assigned after formatting is done, so an argument may point into this string's own text.
    s_ = buf;
}
