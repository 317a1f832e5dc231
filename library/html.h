// The HTML structured stream that builds pages, and the library's
// alert-and-status routine.
#pragma once

#include "library/htanchor.h"
#include "library/htatom.h"
#include "library/htstream.h"

// A structured stream for the page of `anchor`, or null.
HTStructured* HTML_new(HTParentAnchor* anchor, HTFormat format_out, HTStream* stream);
// Raises the alert `message` and returns -number.
int HTLoadError(HTStream* sink, int number, const char* message);

// Until the page builder is part of the library, the structured stream that
// HTML_new hands out comes from this factory; without one HTML_new gives null.
using HTMLFactory = HTStructured* (*)(HTParentAnchor* anchor, HTFormat format_out,
                                      HTStream* stream);
void HTML_setFactory(HTMLFactory factory);
