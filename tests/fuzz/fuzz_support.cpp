#include "fuzz_support.h"

#include <cstdlib>

void check(bool ok) {
    if (!ok)
        std::abort();
}

// The library's tables (atoms, presentations, kept connections) are made by
// the first inputs and kept: the platform's table of memory blocks is gone by
// the time the sanitizer's check at exit runs, so that check would call them
// leaks. Each input is still checked for leaks on its own.
extern "C" const char* __lsan_default_options() {
    return "leak_check_at_exit=0";
}
