// The program's bitmaps: the two 32 by 45 placeholders of inline images.
#pragma once

#include "platform/gdi/gdi.h"

constexpr int IDB_IMAGE_ERROR = 111;
constexpr int IDB_IMAGE_DELAYED = 112;

// A new device bitmap made from the resource; null for an unknown one.
HBITMAP LoadResourceBitmap(int id);
