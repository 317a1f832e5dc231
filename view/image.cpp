/*
 * Gives an image object its device bitmap, either by copying one already loaded or by fetching and
 * converting its address. A fetch runs the stream converters registered by ImageInit, which leave
 * their result in the shared tmpImage; CreateActualBitmap then builds the object's own bitmap from
 * it. Nothing taken from tmpImage is kept by reference, because the next fetch deletes it.
 * ImageInit must therefore run before the first fetch, and ImageCleanup after the last.
 */
#include "view/image.h"

#include <cstring>

#include "library/htaccess.h"
#include "library/htfile.h"
#include "library/htinit.h"
#include "library/htstring.h"
#include "library/winutils.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/format.h"
#include "platform/kernel/memory.h"
#include "platform/user/msgbox.h"
#include "view/winvevw.h"

CMyImage* tmpImage = nullptr;

namespace {

// One image fetch and conversion at a time: a paint dispatched meanwhile
// never starts a second attempt nor touches the decoded image in use.
bool busy = false;

void placeholder(CMyImage* image) {
    image->width = 32;
    image->height = 45;
    delete image->pPal;
    image->pPal = nullptr;
}

// A palette of 256 entries from another one; null (after the message box)
// when the colour block or the palette cannot be made.
CPalette* copyPalette(CPalette* from, HWND owner) {
    // LOGPALETTE already holds one entry, so 255 more make room for 256.
    auto* block = static_cast<LOGPALETTE*>(
        WinMalloc(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY), "image", __LINE__));
    if (!block) {
        MessageBox(owner, "Couldn't create palette!", "Image Loading", MB_ICONEXCLAMATION);
        return nullptr;
    }
    block->palVersion = 0x300;
    block->palNumEntries = 256;
    // A source palette with fewer than 256 colours fills only its own entries; the rest stay
    // black.
    std::memset(block->palPalEntry, 0, 256 * sizeof(PALETTEENTRY));
    GetPaletteEntries(*from, 0, 256, block->palPalEntry);
    auto* palette = new CPalette;
    if (!palette->CreatePalette(block)) {
        OutputDebugString("Couldn't create palette! \r\n");
        delete palette;
        palette = nullptr;
    }
    WinFree(block);
    return palette;
}

// The device bitmap of a decoded image, whose rows are a device-independent
// bitmap's: colour indexes through the first `count` colours of `info`,
// whose header this fills in.
HBITMAP deviceBitmap(const CMyImage* decoded, BITMAPINFO& info, DWORD count) {
    BITMAPINFOHEADER& header = info.bmiHeader;
    header = BITMAPINFOHEADER{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = decoded->width;
    // A positive height declares the rows bottom-up, which is how the decoders store them.
    header.biHeight = decoded->height;
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biCompression = BI_RGB;
    header.biClrUsed = count;
    HBITMAP bitmap = decoded->data ? CreateDIBitmap(nullptr, &header, CBM_INIT, decoded->data,
                                                    &info, DIB_RGB_COLORS)
                                   : nullptr;
    if (!bitmap)
        OutputDebugString("CreateDIBitmap failed! \r\n");
    return bitmap;
}

void convertGif(CMyImage* image, CWinveltrView* view, CDC* pDC) {
    image->pPal = copyPalette(tmpImage->pPal, view ? view->GetSafeHwnd() : nullptr);
    image->width = tmpImage->width;
    image->height = tmpImage->height;
    // Set before the palette check, so that a failed conversion is not fetched again at the next
    // paint.
    image->bLoaded = 1;
    if (!image->pPal) {
        // Without a palette the picture cannot be made: given up.
        image->m_retry = 0;
        return;
    }
    PALETTEENTRY entries[256] = {};
    GetPaletteEntries(*image->pPal, 0, 256, entries);
    BITMAPINFO info;
    for (int i = 0; i < 256; ++i)
        info.bmiColors[i] = RGBToQuad(entries[i].peRed, entries[i].peGreen, entries[i].peBlue);
    if (pDC) {
        pDC->SelectPalette(image->pPal, TRUE);
        pDC->RealizePalette();
    }
    image->m_hBitmap = deviceBitmap(tmpImage, info, 256);
    Trace("Size: %d x %d \r\n", image->width, image->height);
}

void convertBitmap(CMyImage* image) {
    image->width = tmpImage->width;
    image->height = tmpImage->height;
    BITMAPINFO info;
    // Index 0, a clear bit, becomes the grey of LTGRAY_BRUSH, which DrawPage uses for a grey page;
    // index 1, a set bit, becomes black.
    info.bmiColors[0] = RGBToQuad(192, 192, 192);
    info.bmiColors[1] = RGBToQuad(0, 0, 0);
    image->m_hBitmap = deviceBitmap(tmpImage, info, 2);
    image->bLoaded = 1;
}

} // namespace

void ImageInit() {
    HTSetImageConverters({GIFtoInline, XBMtoInline});
}

void ImageCleanup() {
    delete tmpImage;
    tmpImage = nullptr;
}

// The caller owns the returned bitmap. The rectangle is in source pixels: (10, 20, 42, 65) gives a
// 32 x 45 copy whose first pixel comes from (10, 20).
HBITMAP CropBitmap(HBITMAP bitmap, const CRect& rect) {
    BITMAP source;
    if (!GetObject(bitmap, sizeof source, &source) || rect.Width() <= 0 || rect.Height() <= 0)
        return nullptr;
    HBITMAP copy = CreateDeviceBitmap(rect.Width(), rect.Height());
    if (!copy)
        return nullptr;
    CDC src, dst;
    src.CreateCompatibleDC(nullptr);
    dst.CreateCompatibleDC(nullptr);
    src.SelectObject(bitmap);
    dst.SelectObject(copy);
    dst.BitBlt(0, 0, rect.Width(), rect.Height(), &src, rect.left, rect.top, SRCCOPY);
    src.SelectObject(static_cast<HBITMAP>(nullptr));
    dst.SelectObject(static_cast<HBITMAP>(nullptr));
    return copy;
}

HBITMAP CopyBitmap(HBITMAP bitmap) {
    BITMAP source;
    if (!GetObject(bitmap, sizeof source, &source))
        return nullptr;
    return CropBitmap(bitmap, CRect(0, 0, source.bmWidth, source.bmHeight));
}

namespace {

// Gives `image` a copy of the bitmap, size and palette of `found`; 0 when the
// bitmap could not be copied.
int copyImage(const CMyImage* found, CMyImage* image) {
    image->m_hBitmap = CopyBitmap(found->m_hBitmap);
    // On failure the size and bLoaded are still untouched, so the paint pass goes on to fetch the
    // image itself.
    if (!image->m_hBitmap)
        return 0;
    image->m_retry = 0;
    image->width = found->width;
    image->height = found->height;
    if (found->pPal)
        image->pPal = copyPalette(found->pPal, nullptr);
    image->bLoaded = 1;
    return 1;
}

} // namespace

int FindImage(CHyperTextObj* objList, CMyImage* image) {
    if (!image || image->m_Addr.IsEmpty())
        return 0;
    for (CHyperTextObj* o = objList; o; o = o->Next()) {
        CMyImage* found = o->m_Image;
        if (found && found->m_hBitmap && !found->m_Addr.IsEmpty() &&
            strcasecomp(found->m_Addr, image->m_Addr) == 0)
            return copyImage(found, image);
    }
    return 0;
}

int FindImage(CWinveltrDoc* doc, CHyperTextObj* obj) {
    CMyImage* image = obj ? obj->m_Image : nullptr;
    if (!doc || !image || image->m_Addr.IsEmpty())
        return 0;
    CHyperTextObj* found = doc->FindLoadedImage(image->m_Addr);
    if (!found || !copyImage(found->m_Image, image))
        return 0;
    // Only after a successful copy, since the document's table is for images that have a bitmap.
    doc->NoteImageBitmap(obj);
    return 1;
}

void CreateActualBitmap(CHyperTextObj* obj, CWinveltrView* view, CDC* pDC) {
    CMyImage* image = obj ? obj->m_Image : nullptr;
    if (!image || busy)
        return;
    // With images off, bLoaded stays as it was, so the image can still be loaded later;
    // m_bLoadOneImage lets a single one through.
    if (view && view->m_bFastOpt && !view->m_bLoadOneImage) {
        placeholder(image);
        return;
    }
    busy = true;
    HTOutputFormat = HTInlineImageFormat();
    HTFormat type = HTFileFormat(image->m_Addr, 0);
    // Cleared first, so that a fetch that produces no image cannot pick up the previous one's
    // result.
    delete tmpImage;
    tmpImage = nullptr;
    // An address of another type is not fetched: ok stays 1 with tmpImage null, which ends in the
    // branch that gives up.
    int ok = 1;
    if (type == HTAtom_for("image/gif") || type == HTAtom_for("image/x-xbitmap"))
        ok = HTLoadRelative(image->m_Addr, image->anchor);
    HTOutputFormat = nullptr;
    if (!ok) {
        placeholder(image);
        // bLoaded here means that no further attempt is made, not that a bitmap exists. With
        // m_retry at 2, the first two failures lower it to 1 and 0, and the third sets bLoaded.
        if (image->m_retry > 0)
            --image->m_retry;
        else
            image->bLoaded = 1;
    } else if (!tmpImage || !tmpImage->data || tmpImage->width <= 0 || tmpImage->height <= 0) {
        placeholder(image);
        image->m_retry = 0;
        image->bLoaded = 1;
    } else if (tmpImage->pPal) {
        // The conversion follows what was decoded: a palette means GIF data.
        convertGif(image, view, pDC);
    } else {
        convertBitmap(image);
    }
    // Each path since busy was set must come through here; a return added in between would stop
    // all later image loads.
    busy = false;
}
