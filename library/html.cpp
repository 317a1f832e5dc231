#include "library/html.h"

#include "library/htalert.h"

static HTMLFactory factory = nullptr;

HTStructured* HTML_new(HTParentAnchor* anchor, HTFormat format_out, HTStream* stream) {
    return factory ? factory(anchor, format_out, stream) : nullptr;
}

int HTLoadError(HTStream*, int number, const char* message) {
    HTAlert(message);
    return -number;
}

void HTML_setFactory(HTMLFactory f) {
    factory = f;
}
