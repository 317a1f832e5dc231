#include "view/image.h"

#include "library/htinit.h"

CMyImage* tmpImage = nullptr;

void ImageInit() { HTSetImageConverters(GIFtoInline, XBMtoInline); }

void ImageCleanup() {
    delete tmpImage;
    tmpImage = nullptr;
}
