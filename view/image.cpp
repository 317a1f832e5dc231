#include "view/image.h"

#include <QImage>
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

int rowBytes(int width) {
    return (width + 3) & ~3;
}

// A palette of 256 entries from another one; null (after the message box)
// when the colour block or the palette cannot be made.
CPalette* copyPalette(CPalette* from, HWND owner) {
    auto* block = static_cast<LOGPALETTE*>(
        WinMalloc(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY), "image", __LINE__));
    if (!block) {
        MessageBox(owner, "Couldn't create palette!", "Image Loading", MB_ICONEXCLAMATION);
        return nullptr;
    }
    block->palVersion = 0x300;
    block->palNumEntries = 256;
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

// The device bitmap of a decoded image: colour indexes through `colours`.
HBITMAP deviceBitmap(const CMyImage* decoded, const QRgb* colours, int count) {
    HBITMAP bitmap = CreateDeviceBitmap(decoded->width, decoded->height);
    QImage* image = platform::BitmapImage(bitmap);
    if (!image || !decoded->data) {
        if (bitmap)
            DeleteObject(bitmap);
        OutputDebugString("CreateDIBitmap failed! \r\n");
        return nullptr;
    }
    int stride = rowBytes(decoded->width);
    for (int y = 0; y < decoded->height; ++y) {
        const BYTE* row =
            decoded->data + static_cast<std::size_t>(decoded->height - 1 - y) * stride;
        auto* line = reinterpret_cast<QRgb*>(image->scanLine(y));
        for (int x = 0; x < decoded->width; ++x)
            line[x] = colours[row[x] < count ? row[x] : 0];
    }
    return bitmap;
}

void convertGif(CMyImage* image, CWinveltrView* view, CDC* pDC) {
    image->pPal = copyPalette(tmpImage->pPal, view ? view->GetSafeHwnd() : nullptr);
    image->width = tmpImage->width;
    image->height = tmpImage->height;
    image->bLoaded = 1;
    if (!image->pPal) {
        // Without a palette the picture cannot be made: given up.
        image->m_retry = 0;
        return;
    }
    PALETTEENTRY entries[256] = {};
    GetPaletteEntries(*image->pPal, 0, 256, entries);
    QRgb colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = qRgb(entries[i].peRed, entries[i].peGreen, entries[i].peBlue);
    if (pDC) {
        pDC->SelectPalette(image->pPal, TRUE);
        pDC->RealizePalette();
    }
    image->m_hBitmap = deviceBitmap(tmpImage, colours, 256);
    Trace("Size: %d x %d \r\n", image->width, image->height);
}

void convertBitmap(CMyImage* image) {
    image->width = tmpImage->width;
    image->height = tmpImage->height;
    const QRgb colours[2] = {qRgb(192, 192, 192), qRgb(0, 0, 0)};
    image->m_hBitmap = deviceBitmap(tmpImage, colours, 2);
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

HBITMAP CropBitmap(HBITMAP bitmap, const CRect& rect) {
    QImage* source = platform::BitmapImage(bitmap);
    if (!source || rect.Width() <= 0 || rect.Height() <= 0)
        return nullptr;
    HBITMAP copy = CreateDeviceBitmap(rect.Width(), rect.Height());
    QImage* target = platform::BitmapImage(copy);
    if (!target)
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
    QImage* source = platform::BitmapImage(bitmap);
    if (!source)
        return nullptr;
    return CropBitmap(bitmap, CRect(0, 0, source->width(), source->height()));
}

int FindImage(CHyperTextObj* objList, CMyImage* image) {
    if (!image || image->m_Addr.IsEmpty())
        return 0;
    for (CHyperTextObj* o = objList; o; o = o->Next()) {
        CMyImage* found = o->m_Image;
        if (!found || !found->m_hBitmap || found->m_Addr.IsEmpty() ||
            strcasecomp(found->m_Addr, image->m_Addr) != 0)
            continue;
        image->m_hBitmap = CopyBitmap(found->m_hBitmap);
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
    return 0;
}

void CreateActualBitmap(CHyperTextObj* obj, CWinveltrView* view, CDC* pDC) {
    CMyImage* image = obj ? obj->m_Image : nullptr;
    if (!image || busy)
        return;
    if (view && view->m_bFastOpt && !view->m_bLoadOneImage) {
        placeholder(image);
        return;
    }
    busy = true;
    HTOutputFormat = HTAtom_for("www/inline_img");
    HTFormat type = HTFileFormat(image->m_Addr, 0);
    delete tmpImage;
    tmpImage = nullptr;
    int ok = 1;
    if (type == HTAtom_for("image/gif") || type == HTAtom_for("image/x-xbitmap"))
        ok = HTLoadRelative(image->m_Addr, image->anchor);
    HTOutputFormat = nullptr;
    if (!ok) {
        placeholder(image);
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
    busy = false;
}
