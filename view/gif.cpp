#include "view/image.h"

LONG lGifSize = 0;
LONG lGifLoc = 0;

HTStream* GIFtoInline(HTPresentation*, HTParentAnchor*, HTStream*) {
    return nullptr;
}
