// The GIF decoder behind the inline image stream (GIFtoInline in image.h).
#pragma once

#include "platform/kernel/types.h"

// One entry of the decoded colour table, in the order of a device-independent
// bitmap's colour table.
struct GifColour {
    BYTE blue;
    BYTE green;
    BYTE red;
    BYTE reserved;
};

// Decodes the first image of the GIF file held in the `lGifSize` bytes at
// `fd`. Returns its pixel rows (one colour index a pixel, bottom-up, each row
// padded to a multiple of 4 bytes; a WinMalloc block), or null when nothing
// could be decoded. Fills the size and the 256 entries of `colours`.
BYTE* ReadGIF(const BYTE* fd, LONG* width, LONG* height, GifColour colours[256]);
