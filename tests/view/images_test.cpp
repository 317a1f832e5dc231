/*
 * Checks how the view's images are fetched, decoded, shared within a page and drawn, using
 * pictures made by gifwriter and real local servers. The fixture tests host a view in a frame,
 * load a page with LoadDocument, let the pending messages run, and then read the document's object
 * list, the drawn pixels or the servers' request lines. The lookup test needs no window: it
 * compares two ways of finding an already fetched image in random documents. The last test samples
 * single pixels of the two placeholder bitmaps.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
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
#include "platform/user/cursor.h"
#include "platform/user/hwnd.h"
#include "resources/bitmaps.h"
#include "servers.h"
#include "view/image.h"
#include "view/winvevw.h"

namespace {

// A page with GIF and X bitmap images from a real server, in a 600 by 400 view.
class Images : public ::testing::Test {
  protected:
    void SetUp() override {
        // The document list and the format tables outlive a single test, so they are emptied here
        // as well as in TearDown; otherwise a page cached by an earlier test could answer a load.
        MakeDocListEmpty();
        HTFormatCleanup();
        // Written before HostView makes the view, so the setting is in place before the first
        // load. The repeated image test returns to its first page and counts on finding it in the
        // cache.
        home.write("wveltra.ini", "[Document Caching]\nNumber=20\n");
        view = HostView(frame, &start, CRect(0, 0, 600, 400));
        ASSERT_NE(nullptr, view);
    }
    void TearDown() override {
        // HostView sets the frame before anything in it can fail, so the pointer is valid here
        // even when the assertion in SetUp stopped the test. The window goes first, and its
        // remaining messages run before the documents and images are released.
        frame->DestroyWindow();
        platform::ProcessPendingMessages();
        MakeDocListEmpty();
        HTFormatCleanup();
        ImageCleanup();
    }
    // Takes page coordinates, as m_rect holds them, and subtracts the scroll position to reach the
    // view's own. The mask drops alpha, so results compare with plain 0xRRGGBB values.
    QRgb pixel(LONG x, LONG y) {
        CPoint s = view->GetScrollPosition();
        return platform::BackingImage(view).pixel(x - s.x, y - s.y) & 0xFFFFFF;
    }
    // Members are destroyed in reverse order, so the home declared first outlasts the start
    // document and the rest.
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
    // Only three colours are given; table size bits of 7 make 2 << 7 = 256 entries, the others
    // padded with black. That matches the default minCodeSize of 8.
    std::vector<gifwriter::Rgb> colours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}};
    std::string gif =
        gifwriter::header("89a", 20, 10, &colours, 7) + gifwriter::image(20, 10, pixels) + ";";
    // The lowest bit is the leftmost pixel: 0x0f sets columns 0 to 3 of the first row and leaves 4
    // to 7 clear, which is why columns 0 and 5 are sampled below.
    std::string xbm = "#define dot_width 8\n#define dot_height 2\n"
                      "static char dot_bits[] = {\n 0x0f, 0xf0 };\n";
    ScriptedServer map;
    map.reply("/map?3,5",
              {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<TITLE>Map</TITLE>hit"}, 0});
    ASSERT_TRUE(map.start());
    NginxServer nginx;
    nginx.put("pic.gif", gif);
    nginx.put("dot.xbm", xbm);
    // Only the lower-case pic.gif is put on the server, so the PIC.GIF image depends on the lookup
    // ignoring case.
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
    // Fatal, because the checks below index images 0 to 3.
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
    // Column 2 lies in the red half (x < 10) and column 15 in the green; row 5 is inside the 10
    // rows.
    EXPECT_EQ(0xFF0000u, pixel(r.left + 4 + 2, r.top + 4 + 5));
    EXPECT_EQ(0x00FF00u, pixel(r.left + 4 + 15, r.top + 4 + 5));
    CRect d = images[1]->m_rect;
    EXPECT_EQ(0x000000u, pixel(d.left + 4 + 0, d.top + 4 + 0)) << "set bit";
    EXPECT_EQ(0xC0C0C0u, pixel(d.left + 4 + 5, d.top + 4 + 0)) << "clear bit";
    // The linked image is framed in blue and sends the click's place to the server.
    CRect m = images[3]->m_rect;
    // Two pixels in from the corner is still within the 4 pixel margin, so this reads the frame
    // and not the picture.
    EXPECT_EQ(0x0000FFu, pixel(m.left + 2, m.top + 2));
    CPoint s = view->GetScrollPosition();
    // The click is given in view coordinates, hence the scroll offset. After the 4 pixel margin it
    // lands on the image's own point 3,5, the one the scripted reply is keyed to.
    platform::PostClick(view, CPoint(m.left + 4 + 3 - s.x, m.top + 4 + 5 - s.y));
    platform::ProcessPendingMessages();
    ASSERT_FALSE(map.requestLines().empty());
    EXPECT_EQ("GET /map?3,5 HTTP/1.0", map.requestLines().back());
    EXPECT_STREQ("Map", view->GetDocument()->getTitle()->c_str());
}

// The hourglass of each image's load, failed ones too (missing, not a GIF, no
// server), gives way to the arrow, in the view and in what Qt shows.
TEST_F(Images, TheArrowComesBackAfterAPageOfManyImagesFailedOnesIncluded) {
    std::vector<std::uint8_t> pixels(6 * 4, 1);
    std::vector<gifwriter::Rgb> colours = {{0, 0, 0}, {0, 0, 255}};
    NginxServer nginx;
    std::string page = "<TITLE>Many</TITLE><P>";
    // Of each four names one is broken, one is never put on the server and two are good: 6, 6 and
    // 12 of the 24.
    for (int i = 0; i < 24; ++i) {
        std::string name = "pic" + std::to_string(i) + ".gif";
        if (i % 4 == 1)
            nginx.put(name, "GIF89a broken");
        else if (i % 4 != 2)
            nginx.put(name, gifwriter::header("89a", 6, 4, &colours, 0) +
                                gifwriter::image(6, 4, pixels) + ";");
        page += "<IMG SRC=\"" + name + "\"> ";
    }
    page += "<IMG SRC=\"http://127.0.0.1:" + std::to_string(FreePort()) + "/none.gif\">";
    nginx.put("index.html", page);
    ASSERT_TRUE(nginx.start()) << nginx.errorLog();
    SetCursor(LoadCursor(nullptr, IDC_ARROW));

    ASSERT_EQ(1, view->LoadDocument(nginx.url("/index.html").c_str(), 0, 0, 0));
    platform::ProcessPendingMessages();
    int loaded = 0;
    for (CHyperTextObj* o = view->GetDocument()->GetObjList(); o; o = o->Next())
        if (o->m_Image && o->m_Image->bLoaded)
            ++loaded;
    // The 12 good and the 6 broken files count as loaded, since a file that arrived but can't be
    // decoded is not asked for again.
    EXPECT_EQ(18, loaded) << "the missing ones and the one with no server wait for a retry";
    EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), GetCursor());
    // Qt returns null when no override cursor is set, which shows the ordinary cursor and is as
    // good as an arrow.
    const QCursor* shown = QGuiApplication::overrideCursor();
    EXPECT_TRUE(!shown || shown->shape() == Qt::ArrowCursor);
}

TEST_F(Images, ARepeatedImageIsFetchedOncePerDocumentAndKeptThroughCacheAndRelayout) {
    std::vector<std::uint8_t> pixels(12 * 5, 1);
    std::vector<gifwriter::Rgb> colours = {{0, 0, 0}, {255, 0, 0}};
    const std::string gif =
        gifwriter::header("89a", 12, 5, &colours, 0) + gifwriter::image(12, 5, pixels) + ";";
    const std::string html = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
    ScriptedServer server;
    server.reply("/one.html", {{html + "<TITLE>One</TITLE><P>a <IMG SRC=\"pic.gif\"> b <IMG "
                                       "SRC=\"PIC.GIF\"><P><IMG SRC=\"pic.gif\"> <IMG "
                                       "SRC=\"/pic.gif\">"}});
    server.reply("/two.html", {{html + "<TITLE>Two</TITLE><IMG SRC=\"pic.gif\">"}});
    const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\n" + gif;
    server.reply("/pic.gif", {{reply}});
    // Both spellings are served, so an unwanted fetch of PIC.GIF would succeed and show up in the
    // count.
    server.reply("/PIC.GIF", {{reply}});
    ASSERT_TRUE(server.start());
    const std::string one = server.url("/one.html");
    // Counts requests since the server started, in either spelling; each line is copied because it
    // is lowered in place.
    auto fetches = [&] {
        int n = 0;
        for (std::string line : server.requestLines()) {
            std::transform(line.begin(), line.end(), line.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            n += line == "get /pic.gif http/1.0";
        }
        return n;
    };
    // Every image of the page shown has the picture; the first was fetched
    // and the others are copies of it, but for "/pic.gif": addresses compare
    // as written, so it is fetched for itself.
    auto shownAsCopies = [&](int images) {
        std::vector<CMyImage*> found;
        for (CHyperTextObj* o = view->GetDocument()->GetObjList(); o; o = o->Next())
            if (o->m_Image)
                found.push_back(o->m_Image);
        // The assertion leaves only this lambda, so the later steps still run.
        ASSERT_EQ(static_cast<std::size_t>(images), found.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            SCOPED_TRACE(found[i]->m_Addr.c_str());
            EXPECT_EQ(1, found[i]->bLoaded);
            EXPECT_NE(nullptr, found[i]->m_hBitmap);
            EXPECT_EQ(12, found[i]->width);
            // A fetched image ends with m_retry at 3 and a copy keeps 0. Index 0 is the first
            // pic.gif and index 3 is "/pic.gif"; the second page's only image is index 0.
            EXPECT_EQ(i == 0 || i == 3 ? 3 : 0, found[i]->m_retry);
        }
    };
    // The steps run in order on one view and the fetch counts are cumulative: 2 for the first
    // page, 1 more for the second, none from the cache, and 2 again for the reload, making 5.
    const struct {
        const char* what;
        std::function<void()> step;
        int images, fetches;
    } steps[] = {
        {"the first layout", [&] { view->LoadDocument(one.c_str(), 0, 0, 0); }, 4, 2},
        {"relayouts",
         [&] {
             for (int width : {300, 700}) {
                 frame->MoveWindow(0, 0, width, 400);
                 // Run inside the loop so that each width is laid out before the next one replaces
                 // it.
                 platform::ProcessPendingMessages();
             }
         },
         4, 2},
        {"another page fetches for itself",
         [&] { view->LoadDocument(server.url("/two.html").c_str(), 0, 0, 0); }, 1, 3},
        {"the first page from the cache", [&] { view->LoadDocument(one.c_str(), 0, 0, 0); }, 4, 3},
        {"a reload builds the page anew", [&] { view->LoadDocument(one.c_str(), 0, 1, 0); }, 4, 5},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        platform::ProcessPendingMessages();
        shownAsCopies(s.images);
        EXPECT_EQ(s.fetches, fetches());
    }
}

// The document's table finds exactly what the walk of the page chain finds,
// whatever the order in which the page's images get their bitmaps.
TEST(ImageLookup, TheTableFindsWhatTheWalkFinds) {
    platform::EnsureGuiApplication();
    const char* addresses[] = {"a.gif", "A.GIF", "a.GIF", "b.xbm", "B.XBM", "c.gif", ""};
    // A fixed seed, so that a failing round can be repeated.
    std::mt19937 random(1994);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        CWinveltrDoc doc;
        doc.beginDoc(nullptr);
        std::vector<CHyperTextObj*> images;
        for (int i = 0; i < 60; ++i) {
            doc.AppendImage(addresses[random() % std::size(addresses)], 0, nullptr, 0);
            doc.AppendString("x");
        }
        for (CHyperTextObj* o = doc.GetObjList(); o; o = o->Next())
            if (o->m_Image)
                images.push_back(o);
        std::shuffle(images.begin(), images.end(), random);
        // Each fetched picture in a round gets a different width, so equal widths show that both
        // lookups chose the same picture even when several share an address. At most 60 images
        // take it to 61, which fits the palette's BYTE.
        int width = 1;
        for (CHyperTextObj* o : images) {
            CMyImage* image = o->m_Image;
            if (random() % 3 == 0) {
                // Fetched: a picture of a width of its own, some with a palette.
                image->width = ++width;
                image->height = 1;
                image->m_hBitmap = CreateDeviceBitmap(width, 1);
                if (width % 2) {
                    LOGPALETTE lp{0x300, 1, {{static_cast<BYTE>(width), 2, 3, 0}}};
                    image->pPal = new CPalette;
                    image->pPal->CreatePalette(&lp);
                }
                // Called once the size, bitmap and palette are set, as this is how the table
                // learns of the picture.
                doc.NoteImageBitmap(o);
                continue;
            }
            // A separate image with the same address receives the walk's result. The walk goes
            // first, while o's own image is untouched, because the table lookup then fills that
            // image, which is part of the chain.
            CMyImage walked(image->m_Addr, 0, nullptr, 0);
            const int byWalk = FindImage(doc.GetObjList(), &walked);
            const int byTable = FindImage(&doc, o);
            ASSERT_EQ(byWalk, byTable) << image->m_Addr.c_str();
            EXPECT_EQ(walked.width, image->width);
            EXPECT_EQ(walked.bLoaded, image->bLoaded);
            EXPECT_EQ(walked.m_retry, image->m_retry);
            // Fatal, so that testing walked.pPal alone is enough before both palettes are read.
            ASSERT_EQ(walked.pPal != nullptr, image->pPal != nullptr);
            if (walked.pPal) {
                PALETTEENTRY a{}, b{};
                GetPaletteEntries(*walked.pPal, 0, 1, &a);
                GetPaletteEntries(*image->pPal, 0, 1, &b);
                EXPECT_EQ(a.peRed, b.peRed);
            }
        }
    }
}

// The samples would expose a flipped picture: in 45 rows, row 3 mirrors to 44 - 3 = 41, and the
// broken picture is red at 3,3 but grey at 3,41.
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
        // The size is settled before sampling, as the points reach the last column and row, 31,44.
        ASSERT_EQ(QSize(32, 45), image->size());
        EXPECT_EQ(p.colour, image->pixel(p.x, p.y) & 0xFFFFFF);
    }
    DeleteObject(broken);
    DeleteObject(waiting);
}
