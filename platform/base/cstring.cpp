#include "platform/base/cstring.h"

#include <cstdarg>

#include "platform/kernel/format.h"

void CString::MakeLower() {
    for (char& c : s_)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

void CString::MakeUpper() {
    for (char& c : s_)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

void CString::Format(LPCSTR fmt, ...) {
    char buf[1024];
    va_list args;
    va_start(args, fmt);
    wvsprintf(buf, fmt, args);
    va_end(args);
    s_ = buf;
}
