/*
 * Pins down what a failed invariant check prints before it aborts, and that the checked expression
 * runs once where checks are compiled in and not at all elsewhere.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/kernel/debug.h"
#include "platform/kernel/invariant.h"
#include "platform/testing/debug.h"

TEST(Invariants, AFailedCheckWritesOneLineToTheDebuggerOutputAndAborts) {
    if (!platform::kInvariantChecks)
        GTEST_SKIP() << "the checks are compiled into the debug and the fuzz builds only";
    // This style starts the test binary afresh for the dying child, so threads already running
    // here cannot upset it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int two = 2;
    EXPECT_DEATH(
        {
            platform::SetDebugOutputHook(
                [](const char* text) { std::fprintf(stderr, "debugger: %s", text); });
            VELTRA_ASSERT(two == 3);
        },
        "debugger: [^\n]*invariant_test\\.cpp:[0-9]+: invariant failed: two == 3\r\n$");
}

TEST(Invariants, AHoldingCheckGoesOnAndReleaseBuildsEvaluateNothing) {
    int evaluated = 0;
    VELTRA_ASSERT(++evaluated == 1);
    EXPECT_EQ(platform::kInvariantChecks ? 1 : 0, evaluated);
}
