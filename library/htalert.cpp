/*
 * Formats each notice as one line for the trace helpers.
 */
#include "library/htalert.h"

#include "library/winutils.h"

void HTAlert(const char* Msg) {
    TraceOutput("WWW Alert:  %ls\r\n", Msg);
}

void HTProgress(const char* Msg) {
    Trace("   %ls ...\r\n", Msg);
}
