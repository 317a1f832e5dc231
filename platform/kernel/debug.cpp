/*
 * Sends debug text to an installed hook or else to standard error, and reports failed invariants
 * the same way before aborting. The hook gets the text unchanged.
 */
#include "platform/kernel/debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/invariant.h"
#include "platform/testing/debug.h"

static platform::DebugOutputHook& debugHook() {
    static platform::DebugOutputHook hook;
    return hook;
}

void OutputDebugString(LPCSTR text) {
    if (!text)
        return;
    if (debugHook()) {
        debugHook()(text);
        return;
    }
    std::string line(text);
    // Trailing line ends are stripped so that the output ends in exactly one newline.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

namespace platform {

// Returns the former hook so the caller can put it back; an empty hook restores standard error.
DebugOutputHook SetDebugOutputHook(DebugOutputHook hook) {
    DebugOutputHook previous = std::move(debugHook());
    debugHook() = std::move(hook);
    return previous;
}

void InvariantFailed(const char* file, int line, const char* condition) {
    std::string text = std::string(file ? file : "") + ":" + std::to_string(line) +
                       ": invariant failed: " + (condition ? condition : "") + "\r\n";
    OutputDebugString(text.c_str());
    std::abort();
}

} // namespace platform
