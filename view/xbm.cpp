#include "view/image.h"

HTStream* XBMtoInline(HTPresentation*, HTParentAnchor*, HTStream*) {
    return nullptr;
}
