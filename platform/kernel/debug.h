// Debugger output: one line on standard error per call, or to a test's hook
// (platform/testing/debug.h).
#pragma once

#include "platform/kernel/types.h"

void OutputDebugString(LPCSTR text);
