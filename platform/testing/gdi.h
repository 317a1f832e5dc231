// For tests only: drawing in Qt's terms, to draw on an image of the test's
// own (CImageDC) and to read the pixels behind a device bitmap
// (platform::BitmapImage) or the Qt font a font handle realises
// (platform::RealizeFont).
#pragma once

#include "platform/gdi/qtgdi.h"
