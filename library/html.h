// The HTML structured stream that builds pages, the converters of text/html
// and text/plain, the regenerator, and the library's alert-and-status routine.
#pragma once

#include "library/htanchor.h"
#include "library/htatom.h"
#include "library/htformat.h"
#include "library/htstream.h"

// A structured stream for the page of `anchor`: the page builder for
// "www/present" (or "text/plain"), or, when a sink is given for
// "www/present" (Load to Disk of a listing) or for any other format, a
// regenerator writing HTML text. Null when there is no way to go.
HTStructured* HTML_new(HTParentAnchor* anchor, HTFormat format_out, HTStream* stream);
void HTML_init_styles();
// The clean-up at exit: the paragraph styles are destroyed (the builder's
// destroyStyles), and the stream's table of them is emptied, so that a later
// page fetches them again.
void HTML_destroy_styles();
// Raises the alert `message` and returns -number.
int HTLoadError(HTStream* sink, int number, const char* message);

HTStream* HTMLPresent(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink);
HTStream* HTMLToPlain(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink);
HTStream* HTMLToC(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink);
HTStream* HTPlainPresent(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink);
HTStream* HTPlainToHTML(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink);
HTStructured* HTMLGenerator(HTStream* output);
