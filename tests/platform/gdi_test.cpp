#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QRawFont>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/gdi/dc.h"
#include "platform/gdi/qtgdi.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/gdi.h"
#include "platform/testing/liveobjects.h"
#include "platform/user/hwnd.h"

namespace {

// A negative height asks for a character height in pixels, a positive one for a cell height.
// Fields not named here are zero, and the name must fit lfFaceName with its terminator, as strcpy
// does not check.
LOGFONT face(const char* name, LONG height) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, name);
    return lf;
}

// An image of the given size, white, with a context on it. A context must not
// outlive the font selected into it: declare the fonts first.
struct Canvas {
    // The image is built before the body runs, and so before EnsureGuiApplication. A test whose
    // images must all have the application's resolution makes that call itself first.
    Canvas(int w, int h) : image(w, h, QImage::Format_RGB32) {
        platform::EnsureGuiApplication();
        image.fill(Qt::white);
        dc = std::make_unique<CImageDC>(image);
    }
    QRgb at(int x, int y) const { return image.pixel(x, y) & 0xFFFFFF; }
    // Bounds of the pixels that are not white; empty when none.
    QRect inked() const {
        // Starts from an empty rectangle and joins one pixel at a time. QRect's right and bottom
        // are the last pixels inside, which the comparisons on ink rely on.
        QRect r;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (at(x, y) != 0xFFFFFF)
                    r |= QRect(x, y, 1, 1);
        return r;
    }
    // Declared before dc, so it is destroyed after the context that draws on it.
    QImage image;
    std::unique_ptr<CImageDC> dc;
};

} // namespace

TEST(DeviceContext, TextMetricsOfLiberationFontsAreSane) {
    for (const char* name : {"Times New Roman", "Arial", "Courier New"}) {
        SCOPED_TRACE(name);
        LOGFONT lf = face(name, -16);
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        Canvas c(10, 10);
        c.dc->SelectObject(&font);
        TEXTMETRIC tm;
        ASSERT_TRUE(c.dc->GetTextMetrics(&tm));
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
        // Ranges, not exact numbers, because the cell height exceeds the 16 asked for by an amount
        // that depends on the face.
        EXPECT_GE(tm.tmHeight, 16);
        EXPECT_LE(tm.tmHeight, 22);
        EXPECT_GE(tm.tmExternalLeading, 0);
        EXPECT_LE(tm.tmExternalLeading, 3);
        EXPECT_GE(tm.tmAveCharWidth, 5);
        EXPECT_LE(tm.tmAveCharWidth, 11);
        // The height of a measured text is the height of the cell, even for a low letter such as
        // x.
        EXPECT_EQ(tm.tmHeight, c.dc->GetTextExtent("x", 1).cy);
    }
    // A fixed-pitch face: every byte, the Windows-1252 ones too, is one cell.
    LOGFONT lf = face("Courier New", -16);
    CFont mono;
    mono.CreateFontIndirect(&lf);
    Canvas c(10, 10);
    c.dc->SelectObject(&mono);
    TEXTMETRIC tm;
    c.dc->GetTextMetrics(&tm);
    // The hex escape ends before the z, which is not a hex digit, so this is three bytes. The
    // count argument decides how many are measured: with 2, the z is left out.
    EXPECT_EQ(3 * tm.tmAveCharWidth, c.dc->GetTextExtent("a\x93z", 3).cx);
    EXPECT_EQ(2 * tm.tmAveCharWidth, c.dc->GetTextExtent("a\x93z", 2).cx);
    EXPECT_EQ(0, c.dc->GetTextExtent("", 0).cx);
}

TEST(DeviceContext, TextOutDrawsInsideTheMeasuredCell) {
    LOGFONT lf = face("Times New Roman", -16);
    CFont font;
    font.CreateFontIndirect(&lf);
    Canvas c(200, 60);
    c.dc->SelectObject(&font);
    c.dc->SetBkMode(TRANSPARENT);
    c.dc->SetTextColor(RGB(0, 0, 0));
    CSize extent = c.dc->GetTextExtent("Hello", 5);
    ASSERT_TRUE(c.dc->TextOut(10, 20, "Hello", 5));
    QRect ink = c.inked();
    ASSERT_FALSE(ink.isEmpty());
    // The ink may start up to 2 pixels inside the cell and end up to 4 short of its width, because
    // glyphs have blank space at their sides. It must not start before x 10 or reach below the
    // cell.
    EXPECT_GE(ink.left(), 10);
    EXPECT_LE(ink.left(), 12);
    EXPECT_LE(ink.right(), 10 + extent.cx);
    EXPECT_GE(ink.right(), 10 + extent.cx - 4);
    EXPECT_GE(ink.top(), 20);
    EXPECT_LE(ink.top(), 24);
    EXPECT_LT(ink.bottom(), 20 + extent.cy);

    // Opaque mode fills the cell with the background colour.
    Canvas o(200, 60);
    o.dc->SelectObject(&font);
    o.dc->SetBkColor(RGB(255, 0, 0));
    o.dc->TextOut(10, 20, "Hello", 5);
    // The background mode is not set on this canvas, so opaque is the default. The filled cell
    // runs from 10 up to but not including 10 + extent.cx, hence the last pixel at -1 and white
    // just after it.
    EXPECT_EQ(0xFF0000u, o.at(10, 20));
    EXPECT_EQ(0xFF0000u, o.at(10 + extent.cx - 1, 20 + extent.cy - 1));
    EXPECT_EQ(0xFFFFFFu, o.at(10 + extent.cx, 20));
}

TEST(DeviceContext, TabStopsLieEveryEightAverageWidthsFromTheOrigin) {
    LOGFONT lf = face("Courier New", -16);
    CFont mono;
    mono.CreateFontIndirect(&lf);
    Canvas c(400, 40);
    c.dc->SelectObject(&mono);
    TEXTMETRIC tm;
    c.dc->GetTextMetrics(&tm);
    // In a fixed-pitch face every width is a multiple of this, so stops fall at 8a, 16a and so on.
    const int a = tm.tmAveCharWidth;
    // In "a\tb" the tab moves on to 8a and the b makes 9a. Eight letters end exactly on the stop
    // at 8a, and the tab then goes to the next one: 16a + a = 17a, the same as for nine letters.
    struct {
        const char* text;
        int width;
    } cases[] = {
        {"a\tb", 9 * a},         {"\tb", 9 * a},   {"abcdefghi\tb", 17 * a},
        {"abcdefgh\tb", 17 * a}, {"\t\t", 16 * a}, {"ab", 2 * a},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(t.width, c.dc->GetTabbedTextExtent(t.text, std::strlen(t.text), 0, nullptr).cx);
    }
    // Drawn from x 100 with the origin at 100: the 'b' after the tab lands
    // at the first stop, eight widths on.
    c.dc->SetBkMode(TRANSPARENT);
    // The last argument is the x from which the stops are counted. The returned width is measured
    // from the start of the text, so it is 9a and not 100 + 9a.
    CSize drawn = c.dc->TabbedTextOut(100, 5, "\tb", 2, 0, nullptr, 100);
    EXPECT_EQ(9 * a, drawn.cx);
    QRect ink = c.inked();
    EXPECT_GE(ink.left(), 100 + 8 * a);
    EXPECT_LT(ink.right(), 100 + 9 * a);
    // With the origin further left the stop comes earlier.
    EXPECT_EQ(6 * a, c.dc->TabbedTextOut(3 * a, 5, "\tb", 2, 0, nullptr, 0).cx);
}

TEST(DeviceContext, SelectObjectReturnsWhatItReplaces) {
    Canvas c(10, 10);
    LOGFONT lf = face("Arial", -12);
    CFont f1, f2;
    f1.CreateFontIndirect(&lf);
    f2.CreateFontIndirect(&lf);
    CFont* original = c.dc->SelectObject(&f1);
    ASSERT_NE(nullptr, original);
    // What comes back is the very CFont object selected before, not another wrapper of its handle.
    // Callers depend on this to put the old object back.
    EXPECT_EQ(&f1, c.dc->SelectObject(&f2));
    EXPECT_EQ(&f2, c.dc->SelectObject(original));

    CPen pen(PS_SOLID, 3, RGB(0, 0, 255));
    CPen* firstPen = c.dc->SelectObject(&pen);
    // The test has no object of its own for the initial pen, so the handles are compared instead.
    EXPECT_EQ(GetStockObject(BLACK_PEN), firstPen->m_hObject);
    EXPECT_EQ(&pen, c.dc->SelectStockObject(NULL_PEN));
    CBrush brush(RGB(1, 2, 3));
    CBrush* firstBrush = c.dc->SelectObject(&brush);
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), firstBrush->m_hObject);
    EXPECT_EQ(&brush, c.dc->SelectStockObject(LTGRAY_BRUSH));
    // The generic form dispatches on the object's kind.
    EXPECT_EQ(GetStockObject(LTGRAY_BRUSH),
              c.dc->SelectObject(static_cast<CGdiObject*>(&brush))->m_hObject);

    LOGPALETTE lp{0x300, 1, {{10, 20, 30, 0}}};
    CPalette palette;
    palette.CreatePalette(&lp);
    CPalette* defaultPalette = c.dc->SelectPalette(&palette, TRUE);
    EXPECT_EQ(GetStockObject(DEFAULT_PALETTE), defaultPalette->m_hObject);
    // The palette has one entry, and RealizePalette returns the number of entries.
    EXPECT_EQ(1u, c.dc->RealizePalette());
    EXPECT_EQ(&palette, c.dc->SelectPalette(defaultPalette, FALSE));
    c.dc->SelectObject(original);
}

TEST(DeviceContext, FontsOfOneLogFontShareOneRealisedFace) {
    platform::EnsureGuiApplication(); // before the images, so that all have its resolution
    Canvas c(10, 10);
    LOGFONT lf = face("Times New Roman", -23);
    lf.lfItalic = 1;
    // Two counters that must part ways: live handles grow with each CFont, while faces made grow
    // only when a LOGFONT is first realised at a resolution.
    int live = platform::LiveGdiObjects();
    long made = platform::FacesMade();
    {
        CFont first, second;
        first.CreateFontIndirect(&lf);
        second.CreateFontIndirect(&lf);
        EXPECT_EQ(live + 2, platform::LiveGdiObjects()) << "each font is a handle of its own";
        CFont* original = c.dc->SelectObject(&first);
        LONG width = c.dc->GetTextExtent("Shared face", 11).cx;
        EXPECT_EQ(&first, c.dc->SelectObject(&second));
        // Selecting the font that is already selected returns that same font.
        EXPECT_EQ(&second, c.dc->SelectObject(&second));
        EXPECT_EQ(width, c.dc->GetTextExtent("Shared face", 11).cx);
        // A second context on an image of the same resolution shares it too.
        Canvas other(10, 10);
        other.dc->SelectObject(&first);
        EXPECT_EQ(width, other.dc->GetTextExtent("Shared face", 11).cx);
        // At most one new face for three selections in two contexts. It is not an exact count, as
        // the face may have been made before this test.
        EXPECT_LE(platform::FacesMade(), made + 1);

        // Another LOGFONT is a face of its own.
        LOGFONT upright = lf;
        // One differing field is enough to need a face of its own, and the face is made on
        // selection, not on creation of the font.
        upright.lfItalic = 0;
        CFont third;
        third.CreateFontIndirect(&upright);
        long before = platform::FacesMade();
        c.dc->SelectObject(&third);
        EXPECT_EQ(before + 1, platform::FacesMade());
        // Both contexts let go of the fonts before the block ends and the fonts are destroyed; c
        // lives on after them.
        c.dc->SelectObject(original);
        other.dc->SelectObject(original);
    }
    EXPECT_EQ(live, platform::LiveGdiObjects()) << "DeleteObject still deletes each font";
}

// The cell metrics and tab stops a face gives are Qt's for its font, and the
// same when a later font of the same LOGFONT reuses the face.
TEST(DeviceContext, MetricsAndTabWidthsAreTheSameWhenAFaceIsReused) {
    LOGFONT bold = face("Arial", -27);
    bold.lfWeight = FW_BOLD;
    LOGFONT italic = face("Courier New", -31);
    italic.lfItalic = 1;
    for (const LOGFONT& lf : {face("Times New Roman", -19), bold, italic}) {
        SCOPED_TRACE(lf.lfFaceName);
        Canvas c(10, 10);
        auto measure = [&](TEXTMETRIC& tm, LONG& tabs) {
            CFont font;
            font.CreateFontIndirect(&lf);
            CFont* original = c.dc->SelectObject(&font);
            ASSERT_TRUE(c.dc->GetTextMetrics(&tm));
            // Up to the third stop: what follows the last tab starts there.
            tabs = c.dc->GetTabbedTextExtent("ab\tc\t\td", 7, 0, nullptr).cx -
                   c.dc->GetTextExtent("d", 1).cx;
            c.dc->SelectObject(original);
        };
        TEXTMETRIC first{}, again{};
        LONG firstTabs = 0, againTabs = 0;
        measure(first, firstTabs);
        long made = platform::FacesMade();
        measure(again, againTabs);
        EXPECT_EQ(made, platform::FacesMade()) << "the face was reused";
        EXPECT_EQ(0, std::memcmp(&first, &again, sizeof first));
        EXPECT_EQ(firstTabs, againTabs);
        EXPECT_EQ(24 * first.tmAveCharWidth, firstTabs);

        QFontMetrics qt(platform::RealizeFont(lf), &c.image);
        EXPECT_EQ(qt.descent(), first.tmDescent);
        EXPECT_EQ(std::max(1, qt.averageCharWidth()), first.tmAveCharWidth);
        EXPECT_EQ(qt.maxWidth(), first.tmMaxCharWidth);
        EXPECT_EQ(std::max(0, qt.leading()), first.tmExternalLeading);
    }
}

// A print job's contexts (a printer's, a preview's) realise faces of their
// own: what was realised for them never stands in for the screen's, and
// the other way round.
TEST(DeviceContext, PrintContextsAndScreenContextsNeverShareAFace) {
    platform::EnsureGuiApplication();
    LOGFONT lf = face("Liberation Serif", -19);
    CFont warm, font;
    ASSERT_TRUE(warm.CreateFontIndirect(&lf));
    lf.lfHeight = -21;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    auto measured = [](CFont& with, bool printing) {
        Canvas c(10, 10);
        c.dc->m_bPrinting = printing ? TRUE : FALSE;
        CFont* original = c.dc->SelectObject(&with);
        c.dc->GetTextExtent("Face", 4);
        c.dc->SelectObject(original);
    };
    // The stock font's faces, made once for each use.
    measured(warm, true);
    measured(warm, false);
    long made = platform::FacesMade();
    measured(font, true);
    EXPECT_EQ(made + 1, platform::FacesMade());
    measured(font, false);
    EXPECT_EQ(made + 2, platform::FacesMade()) << "the screen's face is one of its own";
    measured(font, true);
    measured(font, false);
    EXPECT_EQ(made + 2, platform::FacesMade()) << "each use keeps sharing its own";
}

// A face measures each byte on its first use: whatever the order in which
// bytes are first met, every run is as wide as the raw font's advances of its
// glyphs, rounded one by one, added up.
TEST(DeviceContext, EveryByteIsAsWideAsItsGlyphWhateverTheOrderOfFirstUse) {
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order);
        // A height of its own per order, so that each starts from a new face.
        LOGFONT lf = face("Arial", -17 - order);
        lf.lfWeight = FW_BOLD;
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        Canvas c(10, 10);
        CFont* original = c.dc->SelectObject(&font);
        QRawFont raw = QRawFont::fromFont(platform::RealizeFont(lf));
        char all[256];
        for (int i = 0; i < 256; ++i)
            all[i] = static_cast<char>(i);
        QVector<quint32> glyphs = raw.glyphIndexesForString(platform::AnsiToQString(all, 256));
        ASSERT_EQ(256, glyphs.size());
        QVector<QPointF> steps = raw.advancesForGlyphIndexes(glyphs);
        int expected[256];
        LONG sum = 0;
        for (int i = 0; i < 256; ++i) {
            expected[i] = static_cast<int>(std::lround(steps[i].x()));
            sum += expected[i];
        }
        if (order == 0) {
            EXPECT_EQ(sum, c.dc->GetTextExtent(all, 256).cx) << "all at once";
        }
        for (int n = 0; n < 256; ++n) {
            int i = order == 0 ? n : 255 - n;
            ASSERT_EQ(expected[i], c.dc->GetTextExtent(&all[i], 1).cx) << "byte " << i;
        }
        EXPECT_EQ(sum, c.dc->GetTextExtent(all, 256).cx) << "all measured";
        c.dc->SelectObject(original);
    }
}

// A context keeps what it measures and draws with: a font deleted while
// selected leaves it working, across a change of its surface too.
TEST(DeviceContext, AContextOutlivesTheFontSelectedIntoIt) {
    platform::EnsureGuiApplication();
    LOGFONT lf = face("Arial", -20);
    HBITMAP bitmap = CreateDeviceBitmap(200, 40);
    ASSERT_NE(nullptr, bitmap);
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    LONG width = 0;
    TEXTMETRIC before{};
    {
        // Held by a pointer so that the font can be deleted at the end of the block while it is
        // still selected. The measurements taken before that are the reference for those after it.
        auto font = std::make_unique<CFont>();
        font->CreateFontIndirect(&lf);
        memory.SelectObject(font.get());
        width = memory.GetTextExtent("Kept", 4).cx;
        memory.GetTextMetrics(&before);
    }
    // The context has measured without a bitmap so far. Getting a surface could make it realise
    // its font again, which must work although the font object no longer exists.
    memory.SelectObject(bitmap); // a new surface
    EXPECT_EQ(width, memory.GetTextExtent("Kept", 4).cx);
    TEXTMETRIC after{};
    ASSERT_TRUE(memory.GetTextMetrics(&after));
    EXPECT_EQ(before.tmHeight, after.tmHeight);
    EXPECT_EQ(before.tmAveCharWidth, after.tmAveCharWidth);
    EXPECT_TRUE(memory.TextOut(0, 0, "Kept", 4));
    // Takes the bitmap out of the context before its image is read and later deleted.
    memory.SelectObject(static_cast<HBITMAP>(nullptr));
    EXPECT_FALSE(platform::BitmapImage(bitmap)->isNull());
    bool inked = false;
    const QImage& image = *platform::BitmapImage(bitmap);
    // Any pixel that is not white counts as ink, and the search stops at the first one.
    for (int y = 0; y < image.height() && !inked; ++y)
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_TRUE(inked) << "the text is drawn in the deleted font's face";
    memory.DeleteDC();
    DeleteObject(bitmap);
}

// A face is measured for the resolution of the device drawn on: moving to a
// device of another one measures as a context made there does.
TEST(DeviceContext, AFaceIsMeasuredForTheResolutionOfItsDevice) {
    platform::EnsureGuiApplication();
    LOGFONT lf = face("Courier New", -15);
    CFont font;
    font.CreateFontIndirect(&lf);
    // The reference: a context that has this resolution from the start, with which the moved one
    // is compared below.
    QImage fine(20, 20, QImage::Format_RGB32);
    fine.setDotsPerMeterX(47244); // 1200 dots an inch
    fine.setDotsPerMeterY(47244);
    CImageDC direct(fine);
    CFont* original = direct.SelectObject(&font);
    TEXTMETRIC there{};
    direct.GetTextMetrics(&there);

    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    // The font goes in before the bitmap, so it is first realised for the default resolution.
    // Selecting the finer bitmap must measure it anew; keeping the old numbers would make the
    // comparisons fail.
    memory.SelectObject(&font);
    HBITMAP bitmap = CreateDeviceBitmap(20, 20);
    platform::BitmapImage(bitmap)->setDotsPerMeterX(47244);
    platform::BitmapImage(bitmap)->setDotsPerMeterY(47244);
    memory.SelectObject(bitmap);
    TEXTMETRIC moved{};
    memory.GetTextMetrics(&moved);
    EXPECT_EQ(there.tmHeight, moved.tmHeight);
    EXPECT_EQ(there.tmExternalLeading, moved.tmExternalLeading);
    EXPECT_EQ(there.tmAveCharWidth, moved.tmAveCharWidth);
    EXPECT_EQ(direct.GetTextExtent("abc", 3).cx, memory.GetTextExtent("abc", 3).cx);
    // The bitmap and the shared font are taken out of the contexts before either object is
    // destroyed.
    memory.SelectObject(static_cast<HBITMAP>(nullptr));
    memory.SelectObject(original);
    direct.SelectObject(original);
    memory.DeleteDC();
    DeleteObject(bitmap);
}

TEST(DeviceContext, ShapesPensBrushesAndTheViewportOrigin) {
    Canvas c(60, 60);
    CBrush red(RGB(255, 0, 0));
    c.dc->SelectObject(&red);
    c.dc->SelectStockObject(NULL_PEN);
    c.dc->Rectangle(0, 0, 10, 10); // no outline: the brush covers it all
    EXPECT_EQ(0xFF0000u, c.at(0, 0));
    EXPECT_EQ(0xFF0000u, c.at(9, 9));
    EXPECT_EQ(0xFFFFFFu, c.at(10, 10));

    c.dc->SelectStockObject(BLACK_PEN);
    c.dc->Rectangle(20, 20, 30, 30);
    // The right and bottom of a rectangle are not part of it: the outline of 20 to 30 runs through
    // 20 and 29, and pixel 30 stays white. The brush fills what lies between.
    EXPECT_EQ(0x000000u, c.at(20, 20));
    EXPECT_EQ(0x000000u, c.at(29, 29));
    EXPECT_EQ(0xFF0000u, c.at(25, 25));
    EXPECT_EQ(0xFFFFFFu, c.at(30, 30));

    c.dc->Ellipse(40, 40, 50, 50);
    EXPECT_EQ(0xFF0000u, c.at(45, 45));
    // The corner of the bounding box lies outside the curve, so it is not filled.
    EXPECT_EQ(0xFFFFFFu, c.at(40, 40));

    // Lines stop one short of their end.
    c.dc->MoveTo(0, 15);
    c.dc->LineTo(10, 15);
    EXPECT_EQ(0x000000u, c.at(0, 15));
    EXPECT_EQ(0x000000u, c.at(9, 15));
    EXPECT_EQ(0xFFFFFFu, c.at(10, 15));

    // The viewport origin says where logical (0, 0) falls.
    EXPECT_EQ(CPoint(0, 0), c.dc->SetViewportOrg(-30, -25));
    EXPECT_EQ(CPoint(-30, -25), c.dc->GetViewportOrg());
    CRect r(30, 45, 32, 47); // device (0, 20)-(2, 22)
    CBrush blue(RGB(0, 0, 255));
    c.dc->FillRect(&r, &blue);
    EXPECT_EQ(0x0000FFu, c.at(0, 20));
    EXPECT_EQ(0x0000FFu, c.at(1, 21));
    EXPECT_EQ(0xFFFFFFu, c.at(2, 22));

    EXPECT_EQ(96, c.dc->GetDeviceCaps(LOGPIXELSX));
    EXPECT_EQ(96, c.dc->GetDeviceCaps(LOGPIXELSY));
    // The resolution in pixels is the size of the image, not of a screen.
    EXPECT_EQ(60, c.dc->GetDeviceCaps(HORZRES));
    EXPECT_EQ(60, c.dc->GetDeviceCaps(VERTRES));
}

TEST(DeviceContext, BitBltCopiesFromAMemoryContextAndClipsToTheSource) {
    Canvas c(60, 60);
    HBITMAP bitmap = CreateDeviceBitmap(10, 10);
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(c.dc.get()));
    // With no bitmap selected there is nothing to copy from, so the copy is refused. That also
    // explains the null returned by the first selection.
    EXPECT_FALSE(c.dc->BitBlt(0, 0, 5, 5, &memory, 0, 0, SRCCOPY)); // no bitmap yet
    EXPECT_EQ(nullptr, memory.SelectObject(bitmap));
    CRect all(0, 0, 10, 10);
    CBrush red(RGB(255, 0, 0));
    memory.FillRect(&all, &red);

    // Asked for 30 by 30 pixels, it copies the 10 by 10 the source has.
    EXPECT_TRUE(c.dc->BitBlt(5, 5, 30, 30, &memory, 0, 0, SRCCOPY));
    EXPECT_EQ(0xFF0000u, c.at(5, 5));
    EXPECT_EQ(0xFF0000u, c.at(14, 14));
    EXPECT_EQ(0xFFFFFFu, c.at(15, 15));
    EXPECT_EQ(0xFFFFFFu, c.at(4, 4));
    // A source rectangle starting left of the bitmap keeps its pixels in place.
    EXPECT_TRUE(c.dc->BitBlt(40, 40, 10, 10, &memory, -3, 0, SRCCOPY));
    // The source x starts at -3, so the first three columns, 40 to 42, have no source and stay
    // white. Source column 0 lands on x 43 and column 6 on x 49.
    EXPECT_EQ(0xFFFFFFu, c.at(42, 40));
    EXPECT_EQ(0xFF0000u, c.at(43, 40));
    EXPECT_EQ(0xFF0000u, c.at(49, 49));
    EXPECT_FALSE(c.dc->BitBlt(0, 0, 5, 5, &memory, 0, 0, 0x00EE0086)); // only copies

    // The bitmap has to leave the context before it is deleted, and selecting null returns it.
    EXPECT_EQ(bitmap, memory.SelectObject(static_cast<HBITMAP>(nullptr)));
    memory.DeleteDC();
    DeleteObject(bitmap);
}

namespace {

// RGBQUAD stores blue first, so this takes the parts in the usual order and swaps them.
RGBQUAD quad(BYTE red, BYTE green, BYTE blue) {
    return RGBQUAD{blue, green, red, 0};
}

// A 3 by 2 device-independent bitmap: rows of 4 bytes (3 and a pad), the
// bottom one first, through a table of four colours.
struct SmallDib {
    // States four colours but fills entry 7 as well, so that a test can tell whether the stated
    // size of the table is respected.
    SmallDib() {
        BITMAPINFOHEADER& h = info.bmiHeader;
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = 3;
        h.biHeight = 2;
        h.biPlanes = 1;
        h.biBitCount = 8;
        h.biCompression = BI_RGB;
        h.biClrUsed = 4;
        info.bmiColors[0] = quad(10, 20, 30);
        info.bmiColors[1] = quad(255, 0, 0);
        info.bmiColors[2] = quad(0, 255, 0);
        info.bmiColors[3] = quad(0, 0, 255);
        info.bmiColors[7] = quad(1, 2, 3);
    }
    // Reads the fields afresh on every call, so a test can change info and make another bitmap.
    // The caller deletes the result.
    HBITMAP make() {
        return CreateDIBitmap(nullptr, &info.bmiHeader, CBM_INIT, rows, &info, DIB_RGB_COLORS);
    }
    BITMAPINFO info{};
    // Rows are padded to a multiple of 4 bytes. The 9s are padding and must not show up as pixels;
    // the 7 is an index past the four stated colours.
    BYTE rows[8] = {0, 1, 2, 9, /* top row: */ 3, 7, 0, 9};
};

QRgb pixelOf(HBITMAP bitmap, int x, int y) {
    return platform::BitmapImage(bitmap)->pixel(x, y) & 0xFFFFFF;
}

} // namespace

TEST(DeviceIndependentBitmap, RowsAreBottomUpAndPaddedAndGoThroughTheColourTable) {
    SmallDib dib;
    HBITMAP bitmap = dib.make();
    ASSERT_NE(nullptr, bitmap);
    BITMAP bm{};
    // On success GetObject returns the number of bytes it filled in.
    ASSERT_EQ(static_cast<int>(sizeof bm), GetObject(bitmap, sizeof bm, &bm));
    EXPECT_EQ(3, bm.bmWidth);
    EXPECT_EQ(2, bm.bmHeight);
    // The bitmap is kept at 32 bits a pixel although its source has 8, so the indexes are turned
    // into colours when it is made.
    EXPECT_EQ(32, bm.bmBitsPixel);
    EXPECT_EQ(1, bm.bmPlanes);
    // The second row in memory is the top of the picture: 3, 7, 0 gives blue, then the first
    // colour twice. The first row, 0, 1, 2, appears below as the first colour, red and green.
    EXPECT_EQ(0x0000FFu, pixelOf(bitmap, 0, 0));
    EXPECT_EQ(0x0A141Eu, pixelOf(bitmap, 1, 0)) << "an index past the table takes its first colour";
    EXPECT_EQ(0x0A141Eu, pixelOf(bitmap, 2, 0));
    EXPECT_EQ(0x0A141Eu, pixelOf(bitmap, 0, 1));
    EXPECT_EQ(0xFF0000u, pixelOf(bitmap, 1, 1));
    EXPECT_EQ(0x00FF00u, pixelOf(bitmap, 2, 1));
    DeleteObject(bitmap);

    // A table of no stated size has all 256 entries.
    dib.info.bmiHeader.biClrUsed = 0;
    bitmap = dib.make();
    ASSERT_NE(nullptr, bitmap);
    // The same index 7 now finds its own entry, (1, 2, 3), since the table is no longer limited to
    // four.
    EXPECT_EQ(0x010203u, pixelOf(bitmap, 1, 0));
    DeleteObject(bitmap);

    // Without CBM_INIT it is a white bitmap of the size, rows or none.
    bitmap = CreateDIBitmap(nullptr, &dib.info.bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS);
    ASSERT_NE(nullptr, bitmap);
    EXPECT_EQ(0xFFFFFFu, pixelOf(bitmap, 2, 1));
    DeleteObject(bitmap);
}

TEST(DeviceIndependentBitmap, LayoutsAndArgumentsItCannotTakeMakeNoBitmap) {
    int live = platform::LiveGdiObjects();
    // Each case damages one field of an otherwise valid bitmap, so a refusal can be put down to
    // that field. The lambdas capture nothing, which lets them convert to plain function pointers.
    struct Case {
        const char* what;
        void (*spoil)(SmallDib&);
    } const cases[] = {
        {"24 bits a pixel", [](SmallDib& d) { d.info.bmiHeader.biBitCount = 24; }},
        {"compressed", [](SmallDib& d) { d.info.bmiHeader.biCompression = 1; }},
        {"top-down", [](SmallDib& d) { d.info.bmiHeader.biHeight = -2; }},
        {"no width", [](SmallDib& d) { d.info.bmiHeader.biWidth = 0; }},
        {"too wide", [](SmallDib& d) { d.info.bmiHeader.biWidth = 40000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that damage does not add up.
        SmallDib dib;
        c.spoil(dib);
        EXPECT_EQ(nullptr, dib.make());
    }
    SmallDib dib;
    const BITMAPINFOHEADER* header = &dib.info.bmiHeader;
    // From here on the bitmap is valid and one argument at a time is wrong: no header, no rows, no
    // colour information, then another use of the colour table.
    EXPECT_EQ(nullptr, CreateDIBitmap(nullptr, nullptr, CBM_INIT, dib.rows, &dib.info, 0));
    EXPECT_EQ(nullptr, CreateDIBitmap(nullptr, header, CBM_INIT, nullptr, &dib.info, 0));
    EXPECT_EQ(nullptr, CreateDIBitmap(nullptr, header, CBM_INIT, dib.rows, nullptr, 0));
    EXPECT_EQ(nullptr, CreateDIBitmap(nullptr, header, CBM_INIT, dib.rows, &dib.info, 1))
        << "colour tables of palette indexes are not kept";
    // The header gives the size of the bitmap and info the layout of the rows. At width 4 against
    // 3 the two disagree, and the call is refused.
    BITMAPINFOHEADER wider = *header;
    wider.biWidth = 4;
    EXPECT_EQ(nullptr, CreateDIBitmap(nullptr, &wider, CBM_INIT, dib.rows, &dib.info, 0))
        << "the rows' layout differs from the bitmap's";
    // A refused call must not leave a half-made object behind.
    EXPECT_EQ(live, platform::LiveGdiObjects());
}

TEST(DeviceIndependentBitmap, GetObjectDescribesBitmapsOnly) {
    LOGFONT lf = face("Arial", -12);
    HFONT font = CreateFontIndirect(&lf);
    BITMAP bm{};
    // The cast passes a live handle of the wrong kind. GetObject has to look at what the handle
    // is, not at its type in the source.
    EXPECT_EQ(0, GetObject(reinterpret_cast<HBITMAP>(font), sizeof bm, &bm));
    EXPECT_EQ(0, GetObject(static_cast<HBITMAP>(nullptr), sizeof bm, &bm));
    HBITMAP bitmap = CreateDeviceBitmap(5, 7);
    // A buffer one byte too small gets nothing, not a partial description.
    EXPECT_EQ(0, GetObject(bitmap, sizeof bm - 1, &bm));
    EXPECT_EQ(0, GetObject(bitmap, sizeof bm, nullptr));
    EXPECT_EQ(static_cast<int>(sizeof bm), GetObject(bitmap, sizeof bm, &bm));
    EXPECT_EQ(5, bm.bmWidth);
    EXPECT_EQ(7, bm.bmHeight);
    // The description gives no pointer to the pixels, so callers can't reach them this way.
    EXPECT_EQ(nullptr, bm.bmBits);
    DeleteObject(bitmap);
    DeleteObject(font);
}
