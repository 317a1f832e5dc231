// Invariant checks: VELTRA_ASSERT(cond) states a condition the code relies on.
// The debug build and the sanitizer and fuzz build (VELTRA_CHECKS) test it:
// when it does not hold, one line naming the source file, the line and the
// condition goes to the debugger output and the program aborts. In release
// builds the check is empty and the condition is not evaluated.
#pragma once

namespace platform {

#ifdef VELTRA_CHECKS
inline constexpr bool kInvariantChecks = true;
#else
inline constexpr bool kInvariantChecks = false;
#endif

[[noreturn]] void InvariantFailed(const char* file, int line, const char* condition);

} // namespace platform

// A macro, because it must vanish from release builds and name the place of
// the check.
#ifdef VELTRA_CHECKS
#define VELTRA_ASSERT(cond)                                                                        \
    ((cond) ? static_cast<void>(0) : ::platform::InvariantFailed(__FILE__, __LINE__, #cond))
#else
#define VELTRA_ASSERT(cond) static_cast<void>(sizeof(!(cond)))
#endif
