/*
 * Formats trace lines for the debugger, escapes control characters in outside text and writes the
 * out-of-memory line. BeginLoadOutOfMemory arms a limit that the first TraceOutOfMemory call uses
 * up and EndLoadOutOfMemory lifts; outside a load each call writes its line.
 */
#include "library/trace.h"

#include <cstdarg>
#include <string>

#include "platform/kernel/ascii.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/format.h"

int WWW_TraceFlag = 0;

void TraceOutput(const char* sz, ...) {
    char buf[256];
    va_list args;
    va_start(args, sz);
    wvsprintf(buf, sz, args);
    va_end(args);
    OutputDebugString(buf);
}

std::string TraceText(const char* text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char* p = text ? text : ""; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (isControlByte(c)) {
            escaped += "\\x";
            // The high four bits pick the first digit and the low four the second, so a tab (9)
            // becomes \x09.
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        } else {
            escaped += *p;
        }
    }
    return escaped;
}

namespace {

// 1 while a load runs; 2 once that load has written its out-of-memory line.
int loadOutOfMemory = 0;

} // namespace

void TraceOutOfMemory(const char* unit, const char* what) {
    if (loadOutOfMemory == 2)
        return;
    if (loadOutOfMemory == 1)
        loadOutOfMemory = 2;
    TraceOutput("%ls %ls: out of memory.\r\n", unit, what);
}

void BeginLoadOutOfMemory() {
    loadOutOfMemory = 1;
}

void EndLoadOutOfMemory() {
    loadOutOfMemory = 0;
}
