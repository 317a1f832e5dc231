// Tracing: the debugger-output lines of every part of the browser, the one
// trace switch, and the out-of-memory line.
#pragma once

#include <string>
#include <type_traits>

// The one trace switch, toggled by the debugging command.
extern int WWW_TraceFlag;

// Formats into 256 bytes and writes the text to the debugger output.
void TraceOutput(const char* sz, ...);

// TraceOutput while the trace switch is on, nothing while it is off. The
// arguments are built either way: one that costs something to build (a new
// string, a lookup) belongs under an explicit test of WWW_TraceFlag instead.
template <typename... Args> void Trace(const char* sz, Args... args) {
    static_assert((std::is_scalar_v<Args> && ...), "a trace value is a number or a pointer");
    if (WWW_TraceFlag)
        TraceOutput(sz, args...);
}

// Text from outside (a page's title or addresses) as a trace line may carry
// it: each control character (0x00 to 0x1F, and 0x7F) becomes \xHH.
std::string TraceText(const char* text);

// The out-of-memory line, written whatever the trace switch holds: `unit` is
// the caller's source file, `what` its function or a description of the
// allocation.
void TraceOutOfMemory(const char* unit, const char* what);
// While a load runs only its first out-of-memory line is written: one limit
// reached fails every allocation after it, byte after byte. The access manager
// marks where a load begins and ends.
void BeginLoadOutOfMemory();
void EndLoadOutOfMemory();
