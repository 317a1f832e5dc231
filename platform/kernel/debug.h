// Debugger output: one line on standard error per call, or to a test's hook.
#pragma once

#include <functional>

#include "platform/kernel/types.h"

void OutputDebugString(LPCSTR text);

namespace platform {

using DebugOutputHook = std::function<void(const char* text)>;
// The hook receives each text exactly as written; an empty hook restores
// standard error. Returns the previous hook.
DebugOutputHook SetDebugOutputHook(DebugOutputHook hook);

} // namespace platform
