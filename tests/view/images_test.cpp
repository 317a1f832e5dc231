#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "document/doclist.h"
#include "fixtures.h"
#include "gif_writer.h"
#include "hosted.h"
#include "library/htformat.h"
#include "platform/framework/frame.h"
#include "platform/framework/winapp.h"
#include "platform/testing/gdi.h"
#include "platform/testing/input.h"
#include "platform/testing/windows.h"
#include "resources/bitmaps.h"
#include "servers.h"
#include "view/image.h"
#include "view/winvevw.h"

namespace {

// A page with GIF and X bitmap images from a real server, in a 600 by 400 view.
class Images : public ::testing::Test {
  protected:
    void SetUp() override {
        MakeDocListEmpty();
        HTFormatCleanup();
        home.write("wveltra.ini", "[Document Caching]\nNumber=20\n");
        view = HostView(frame, &start, CRect(0, 0, 600, 400));
        ASSERT_NE(nullptr, view);
    }
    void TearDown() override {
        frame->DestroyWindow();
        platform::ProcessPendingMessages();
        MakeDocListEmpty();
        HTFormatCleanup();
        ImageCleanup();
    }
    QRgb pixel(LONG x, LONG y) {
        CPoint s = view->GetScrollPosition();
        return platform::BackingImage(view).pixel(x - s.x, y - s.y) & 0xFFFFFF;
    }
    ScopedHome home;
    AnsweredModals modals;
    CWinveltrDoc start;
    CFrameWnd* frame = nullptr;
    CWinveltrView* view = nullptr;
};

} // namespace

TEST_F(Images, APagesImagesAreFetchedDecodedAndDrawn) {
    // A 20 by 10 GIF: left half red, right half green.
    std::vector<std::uint8_t> pixels(200);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            pixels[y * 20 + x] = x < 10 ? 1 : 2;
    std::vector<gifwriter::Rgb> colours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}};
    std::string gif =
        gifwriter::header("89a", 20, 10, &colours, 7) + gifwriter::image(20, 10, pixels) + ";";
    std::string xbm = "#define dot_width 8\n#define dot_height 2\n"
                      "static char dot_bits[] = {\n 0x0f, 0xf0 };\n";
    ScriptedServer map;
    map.reply("/map?3,5",
              {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<TITLE>Map</TITLE>hit"}, 0});
    ASSERT_TRUE(map.start());
    NginxServer nginx;
    nginx.put("pic.gif", gif);
    nginx.put("dot.xbm", xbm);
    nginx.put("index.html", "<TITLE>Pictures</TITLE><P><IMG SRC=\"pic.gif\"> <IMG SRC=\"dot.xbm\">"
                            "<P><IMG SRC=\"PIC.GIF\"><A HREF=\"" +
                                map.url("/map") + "\"><IMG SRC=\"pic.gif\" ISMAP></A>");
    ASSERT_TRUE(nginx.start()) << nginx.errorLog();

    ASSERT_EQ(1, view->LoadDocument(nginx.url("/index.html").c_str(), 0, 0, 0));
    platform::ProcessPendingMessages();
    std::vector<CHyperTextObj*> images;
    for (CHyperTextObj* o = view->GetDocument()->GetObjList(); o; o = o->Next())
        if (o->m_Image)
            images.push_back(o);
    ASSERT_EQ(4u, images.size());
    for (CHyperTextObj* o : images) {
        EXPECT_EQ(1, o->m_Image->bLoaded) << o->m_Image->m_Addr.c_str();
        EXPECT_NE(nullptr, o->m_Image->m_hBitmap) << o->m_Image->m_Addr.c_str();
    }
    EXPECT_EQ(20, images[0]->m_Image->width);
    EXPECT_EQ(10, images[0]->m_Image->height);
    EXPECT_EQ(8, images[1]->m_Image->width);
    EXPECT_EQ(2, images[1]->m_Image->height);
    EXPECT_EQ(0, images[2]->m_Image->m_retry) << "the second PIC.GIF is a copy, not a fetch";

    // Drawn 4 pixels inside its place: red, then green; the bitmap black on grey.
    CRect r = images[0]->m_rect;
    EXPECT_EQ(0xFF0000u, pixel(r.left + 4 + 2, r.top + 4 + 5));
    EXPECT_EQ(0x00FF00u, pixel(r.left + 4 + 15, r.top + 4 + 5));
    CRect d = images[1]->m_rect;
    EXPECT_EQ(0x000000u, pixel(d.left + 4 + 0, d.top + 4 + 0)) << "set bit";
    EXPECT_EQ(0xC0C0C0u, pixel(d.left + 4 + 5, d.top + 4 + 0)) << "clear bit";
    // The linked image is framed in blue and sends the click's place to the server.
    CRect m = images[3]->m_rect;
    EXPECT_EQ(0x0000FFu, pixel(m.left + 2, m.top + 2));
    CPoint s = view->GetScrollPosition();
    platform::PostClick(view, CPoint(m.left + 4 + 3 - s.x, m.top + 4 + 5 - s.y));
    platform::ProcessPendingMessages();
    ASSERT_FALSE(map.requestLines().empty());
    EXPECT_EQ("GET /map?3,5 HTTP/1.0", map.requestLines().back());
    EXPECT_STREQ("Map", view->GetDocument()->getTitle()->c_str());
}

TEST(Placeholders, TheBrokenAndTheWaitingPictureAreFramedAndStandUpright) {
    HBITMAP broken = LoadResourceBitmap(IDB_IMAGE_ERROR);
    HBITMAP waiting = LoadResourceBitmap(IDB_IMAGE_DELAYED);
    ASSERT_NE(nullptr, broken);
    ASSERT_NE(nullptr, waiting);
    EXPECT_EQ(nullptr, LoadResourceBitmap(IDB_IMAGE_ERROR + 100));
    struct Pixel {
        HBITMAP bitmap;
        int x, y;
        QRgb colour;
    } const expected[] = {
        {broken, 0, 0, 0x404040},    {broken, 31, 44, 0x404040}, {broken, 1, 1, 0xFFFFFF},
        {broken, 2, 2, 0xC0C0C0},    {broken, 3, 3, 0xC80000},   {broken, 15, 15, 0xC80000},
        {broken, 3, 41, 0xC0C0C0},   {waiting, 0, 44, 0x404040}, {waiting, 30, 43, 0xFFFFFF},
        {waiting, 16, 14, 0x0000A0}, {waiting, 3, 29, 0x404040}, {waiting, 3, 30, 0xC0C0C0},
    };
    for (const Pixel& p : expected) {
        SCOPED_TRACE(testing::Message()
                     << (p.bitmap == broken ? "broken" : "waiting") << " at " << p.x << "," << p.y);
        const QImage* image = platform::BitmapImage(p.bitmap);
        ASSERT_NE(nullptr, image);
        ASSERT_EQ(QSize(32, 45), image->size());
        EXPECT_EQ(p.colour, image->pixel(p.x, p.y) & 0xFFFFFF);
    }
    DeleteObject(broken);
    DeleteObject(waiting);
}
