#include "view/image.h"

CMyImage* tmpImage = nullptr;

void ImageInit() { HTSetImageConverters(GIFtoInline, XBMtoInline); }

void ImageCleanup() {
    delete tmpImage;
    tmpImage = nullptr;
}
