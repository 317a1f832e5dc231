// Inline images: the shared decoded image that the GIF and X bitmap streams
// leave their result in, the converters of those streams, and the fetching
// of a page's images.
#pragma once

#include "document/winvedoc.h"
#include "library/htformat.h"

// The one decoded image, replaced by each GIF or X bitmap stream when it
// ends; null at start. Its data is one byte per pixel (a colour index, or 1
// and 0 for a set and a clear bitmap bit), rows bottom-up, each row padded to
// a multiple of 4 bytes.
extern CMyImage* tmpImage;

// The GIF stream's byte count and the decoder's read position.
extern LONG lGifSize;
extern LONG lGifLoc;

// Both decoders turn their top-down rows into the shared image's layout:
// reversed in place, or reversed into rows padded to a multiple of 4 bytes
// (the padding zero; the old block is released, null when out of memory).
void FlipBitmapVertical(LONG width, LONG height, BYTE* rows);
BYTE* FlipAndPadBitmap(LONG width, LONG height, BYTE* rows);

HTStream* GIFtoInline(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink);
HTStream* XBMtoInline(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink);

// Hands the two image converters to the access library's conversion table
// (at start-up, by the one installer of the upward calls).
void ImageInit();
// Deletes the shared decoded image (at exit).
void ImageCleanup();

class CWinveltrView;
class CDC;

// One load attempt for the image of `obj`: fetched and converted into a
// device bitmap, or given the placeholder size.
void CreateActualBitmap(CHyperTextObj* obj, CWinveltrView* view, CDC* pDC);
// Gives `image` a copy of the bitmap of the first image of the chain that has
// a bitmap and the same address (compared without case); 1 when it did.
int FindImage(CHyperTextObj* objList, CMyImage* image);
// The same for the image of `obj` in the page chain of `doc`, through the
// document's table of fetched images instead of a walk. Whoever gives a page
// image a bitmap otherwise tells the document (NoteImageBitmap).
int FindImage(CWinveltrDoc* doc, CHyperTextObj* obj);
HBITMAP CopyBitmap(HBITMAP bitmap);
HBITMAP CropBitmap(HBITMAP bitmap, const CRect& rect);
