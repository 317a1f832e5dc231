// The browser's entry point. Its windows are not built yet: it starts the
// access library's floor, and exits.
#include "library/winutils.h"

int main() {
    libhtxMemoryCleanup();
    return 0;
}
