// Debugger output for tests: a hook takes it in place of standard error.
#pragma once

#include <functional>

namespace platform {

using DebugOutputHook = std::function<void(const char* text)>;
// The hook receives each text exactly as written; an empty hook restores
// standard error. Returns the previous hook.
DebugOutputHook SetDebugOutputHook(DebugOutputHook hook);

} // namespace platform
