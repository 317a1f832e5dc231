// The inline GIF stream and its decoder, driven through the stream protocol
// with hand-made files.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "fixtures.h"
#include "gif_writer.h"
#include "library/htaccess.h"
#include "library/htformat.h"
#include "library/htupcall.h"
#include "library/winutils.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/memory.h"
#include "view/gif.h"
#include "view/image.h"
#include "view/testing.h"

namespace gw = gifwriter;

namespace {

std::vector<std::string> progress;

// No red value is zero or occurs twice in the two tables, so checking red alone tells which entry
// of which table was used, or that it was left black.
const std::vector<gw::Rgb> kGlobal = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
const std::vector<gw::Rgb> kLocal = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {11, 12, 13}};

// Pixels of a w by h image with values below `colours`.
std::vector<std::uint8_t> pattern(int w, int h, int colours) {
    // The x * y term keeps rows from being plain shifts of each other, so a swapped row shows.
    // With four colours and width 4 the first rows are 0 3 2 1, then 3 3 3 3, then 2 3 0 1.
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[static_cast<std::size_t>(y) * w + x] =
                static_cast<std::uint8_t>((x * 7 + y * 3 + x * y) % colours);
    return p;
}

// A one-image file with the four-entry global table.
std::string simpleGif(int w, int h, const std::vector<std::uint8_t>& pixels,
                      gw::ImageOptions opt = {}, const char* version = "89a") {
    // Four colours need two bits. `opt` is a copy, so the caller's value stays as it was. The
    // result starts with 6 signature bytes, 7 of screen descriptor and 12 of colour table, which
    // puts the image at offset 25; the tests below cut files at these offsets.
    opt.minCodeSize = 2;
    return gw::header(version, w, h, &kGlobal, 1) + gw::image(w, h, pixels, opt) + ";";
}

class Gif : public ::testing::Test {
  protected:
    void SetUp() override {
        progress.clear();
        HTUpcalls u{};
        // The lambda captures nothing, so it converts to the plain function pointer the table
        // holds; `progress` is reachable because it is not a local variable.
        u.showProgress = [](const char* t) { progress.push_back(t); };
        HTSetUpcalls(u);
        // The decoder writes many of its messages only while tracing, and the tests look for them
        // in the captured output.
        WWW_TraceFlag = 1;
        std::strcpy(szTransferFileName, "pic.gif");
    }
    void TearDown() override {
        WWW_TraceFlag = 0;
        iTransferFileType = 0;
        // Restores the row decoder even when a test stops early while the plain one is selected.
        gif_internal::SetFastRows(true);
        ImageCleanup();
    }
    // Feeds the bytes as the access library does: the first ones one by one,
    // the rest in blocks of at most 2048 bytes.
    static CMyImage* decode(const std::string& bytes) {
        // Returns whatever the stream leaves in the global tmpImage, which is null after a failed
        // decode even if an earlier one succeeded.
        HTStream* s = GIFtoInline(nullptr, nullptr, nullptr);
        EXPECT_EQ(iTransferFileType, TRANSFER_INLINE_IMAGE);
        std::size_t i = 0;
        // A file of 5000 bytes goes in as five characters and then blocks of 2048, 2048 and 899.
        // An empty file makes no write call at all.
        for (; i < bytes.size() && i < 5; ++i)
            s->isa->put_character(s, static_cast<unsigned char>(bytes[i]));
        for (; i < bytes.size(); i += 2048)
            s->isa->put_block(s, bytes.data() + i,
                              static_cast<int>(std::min<std::size_t>(2048, bytes.size() - i)));
        // The writes just gather bytes; decoding happens in free. tmpImage is therefore read after
        // it, and the stream must not be used again.
        s->isa->end_document(s);
        s->isa->free(s);
        return tmpImage;
    }
    // The image's rows top-down, without their padding.
    static std::vector<std::uint8_t> rows(const CMyImage* im) {
        std::vector<std::uint8_t> out;
        // Rounds the width up to a multiple of 4, so 5 gives 8 and 8 stays 8. The loop starts at
        // the last stored row because the top of the picture is stored last.
        const int stride = (im->width + 3) & ~3;
        for (int y = im->height - 1; y >= 0; --y)
            out.insert(out.end(), im->data + static_cast<std::size_t>(y) * stride,
                       im->data + static_cast<std::size_t>(y) * stride + im->width);
        return out;
    }
    static std::vector<PALETTEENTRY> palette(const CMyImage* im) {
        std::vector<PALETTEENTRY> e(256);
        // Cut to the number of entries actually returned, so a palette with fewer than 256 shows
        // up in the size.
        e.resize(GetPaletteEntries(*im->pPal, 0, 256, e.data()));
        return e;
    }
    CapturedOutput out;
};

TEST_F(Gif, HeaderIsCheckedExactly) {
    const auto px = pattern(4, 2, 4);
    // Everything after the six signature bytes, so that each case can put its own signature in
    // front.
    const std::string body = simpleGif(4, 2, px).substr(6);
    // The cuts are counted in bytes after the signature: 7 are the screen descriptor and the next
    // 12 the colour table. With 7 + 5 the table is incomplete; with 7 + 12 and a trailer the file
    // is well formed but holds no image.
    struct Case {
        std::string bytes;
        const char* message; // null: decoded
    } cases[] = {
        {"GIF87a" + body, nullptr},
        {"GIF89a" + body, nullptr},
        {"GIF90a" + body, "bad version number, not '87a' or '89a'\r\n"},
        {"gif89a" + body, "not a GIF file\r\n"},
        {"", "error reading magic number\r\n"},
        {"GIF8", "error reading magic number\r\n"},
        {"GIF89a\x04\0", "failed to read screen descriptor\r\n"},
        {"GIF89a" + body.substr(0, 7 + 5), "bad colormap\r\n"},
        {"GIF89a" + body.substr(0, 7 + 12) + ";", "No images found in file\r\n"},
    };
    for (const auto& c : cases) {
        // The search below covers all captured lines, so those of the case before have to go
        // first.
        out.lines.clear();
        CMyImage* im = decode(c.bytes);
        if (!c.message) {
            ASSERT_NE(im, nullptr) << c.bytes.substr(0, 6);
            EXPECT_EQ(rows(im), px);
        } else {
            EXPECT_EQ(im, nullptr) << c.message;
            EXPECT_NE(out.all().find(c.message), std::string::npos) << out.all();
        }
    }
}

TEST_F(Gif, RowsAreBottomUpAndPaddedWithTheGlobalColours) {
    const auto px = pattern(5, 3, 4);
    CMyImage* im = decode(simpleGif(5, 3, px));
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->width, 5);
    EXPECT_EQ(im->height, 3);
    EXPECT_EQ(im->bLoaded, 0);
    // Rows of 8 bytes, the bottom row first.
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(im->data[x], px[2 * 5 + x]);
    // Offset 16 is the third stored row of 8 bytes, which holds the picture's top row.
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(im->data[16 + x], px[x]);
    EXPECT_EQ(rows(im), px);
    const auto pal = palette(im);
    ASSERT_EQ(pal.size(), 256u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pal[i].peRed, kGlobal[i].r);
        EXPECT_EQ(pal[i].peGreen, kGlobal[i].g);
        EXPECT_EQ(pal[i].peBlue, kGlobal[i].b);
        EXPECT_EQ(pal[i].peFlags, 0);
    }
    // The file defines four colours, but the palette has 256 entries; the ones left over must be
    // black and not stale memory.
    for (int i = 4; i < 256; ++i)
        EXPECT_EQ(pal[i].peRed + pal[i].peGreen + pal[i].peBlue, 0) << i;
    EXPECT_NE(out.all().find("reading 5 by 3 GIF image\r\n"), std::string::npos);
    EXPECT_EQ(out.all().find("too much input data"), std::string::npos);

    // A width that is a multiple of 4 is flipped in place.
    const auto px8 = pattern(8, 5, 4);
    im = decode(simpleGif(8, 5, px8));
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(rows(im), px8);
}

TEST_F(Gif, LocalColourTables) {
    const auto px = pattern(4, 4, 4);
    // localBits of 1 gives a table of four entries, the same size as kLocal.
    gw::ImageOptions local;
    local.local = &kLocal;
    local.localBits = 1;
    local.minCodeSize = 2;
    // Only a local table, and a global one that the local one overrides.
    for (bool global : {false, true}) {
        std::string file = gw::header("89a", 4, 4, global ? &kGlobal : nullptr, 1) +
                           gw::image(4, 4, px, local) + ";";
        CMyImage* im = decode(file);
        ASSERT_NE(im, nullptr);
        const auto pal = palette(im);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(pal[i].peRed, kLocal[i].r) << global;
        EXPECT_EQ(pal[4].peRed, 0);
    }
    // A later image's table is read and not used.
    gw::ImageOptions plain;
    plain.minCodeSize = 2;
    // The first image has no table of its own and the second has one. The result shows the first
    // image, so its colours must stay those of kGlobal.
    std::string file = gw::header("89a", 4, 4, &kGlobal, 1) + gw::image(4, 4, px, plain) +
                       gw::image(4, 4, px, local) + ";";
    CMyImage* im = decode(file);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(palette(im)[0].peRed, kGlobal[0].r);

    // Indices beyond a two-entry table are black; without any table 0 is
    // black and 1 white.
    file = gw::header("87a", 4, 4, &kGlobal, 0) + gw::image(4, 4, px, plain) + ";";
    im = decode(file);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(palette(im)[1].peRed, kGlobal[1].r);
    EXPECT_EQ(palette(im)[3].peRed, 0);
    im = decode(gw::header("87a", 4, 4) + gw::image(4, 4, px, plain) + ";");
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(palette(im)[0].peRed, 0);
    EXPECT_EQ(palette(im)[1].peRed, 255);
    EXPECT_EQ(palette(im)[2].peGreen, 0);
}

TEST_F(Gif, InterlacedImagesOfEveryHeightStayInsideTheirRows) {
    // Interlaced rows come in four passes, and small heights leave some of them empty. Height 1
    // has the first pass only, height 2 the first and the last, and height 17 puts rows 0, 8 and
    // 16 in the first.
    for (int h = 1; h <= 17; ++h) {
        const auto px = pattern(3, h, 4);
        gw::ImageOptions opt;
        opt.interlace = true;
        CMyImage* im = decode(simpleGif(3, h, px, opt));
        ASSERT_NE(im, nullptr) << h;
        EXPECT_EQ(rows(im), px) << "height " << h;
        EXPECT_EQ(out.all().find("too much input data"), std::string::npos) << h;
    }
}

TEST_F(Gif, ExtensionsAndCommentsDoNotChangeTheImage) {
    const auto px = pattern(4, 3, 4);
    const std::string image = simpleGif(4, 3, px);
    // Cuts the file right after the colour table, where extensions may stand before the first
    // image.
    const std::string head = image.substr(0, 13 + 12);
    const std::string rest = image.substr(13 + 12);
    // The length is given explicitly because the data contains null bytes, at which a plain C
    // string would end.
    const std::string file = head + gw::extension(0xF9, {std::string("\x01\x00\x00\x02", 4)}) +
                             gw::extension(0xFE, {"100%s %n %x done", "second"}) +
                             gw::extension(0xFF, {"NETSCAPE2.0", std::string("\x01\x00\x00", 3)}) +
                             gw::extension(0x01, {std::string(12, 'p'), "text"}) +
                             gw::extension(0x42, {"unknown"}) + rest;
    CMyImage* im = decode(file);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(rows(im), px);
    // Transparent index 2 is an ordinary colour.
    EXPECT_EQ(palette(im)[2].peRed, kGlobal[2].r);
    // The percent signs must come out as written: comment text comes from the file and may not be
    // used as a format string. Each of the two sub-blocks gives a line of its own.
    EXPECT_NE(out.all().find("gif comment: 100%s %n %x done\r\n"), std::string::npos);
    EXPECT_NE(out.all().find("gif comment: second\r\n"), std::string::npos);

    // Comments are written only while tracing.
    WWW_TraceFlag = 0;
    out.lines.clear();
    ASSERT_NE(decode(file), nullptr);
    EXPECT_EQ(out.all(), "");
}

TEST_F(Gif, AnimationShowsTheFirstFrameAtItsSize) {
    const auto first = pattern(4, 2, 4);
    const auto second = pattern(9, 7, 4);
    gw::ImageOptions opt;
    opt.minCodeSize = 2;
    const std::string file = gw::header("89a", 9, 7, &kGlobal, 1) +
                             gw::extension(0xF9, {std::string(4, '\0')}) +
                             gw::image(4, 2, first, opt) + gw::image(9, 7, second, opt) + ";";
    CMyImage* im = decode(file);
    ASSERT_NE(im, nullptr);
    // The header's screen is 9 by 7, so a size of 4 by 2 shows that the frame's own descriptor
    // decides.
    EXPECT_EQ(im->width, 4);
    EXPECT_EQ(im->height, 2);
    EXPECT_EQ(rows(im), first);
    EXPECT_NE(out.all().find("skipping image...\r\n"), std::string::npos);
}

TEST_F(Gif, WhatFollowsTheImageData) {
    const auto px = pattern(6, 4, 4);
    const std::string image = simpleGif(6, 4, px);
    // Drops the one-byte trailer, so the file ends with the terminator of the image data.
    const std::string noTrailer = image.substr(0, image.size() - 1);
    gw::ImageOptions opt;
    opt.minCodeSize = 2;
    const std::string head = gw::header("89a", 6, 4, &kGlobal, 1);
    gw::ImageOptions interlaced = opt;
    interlaced.interlace = true;
    gw::ImageOptions noTerminator = opt;
    noTerminator.terminator = false;
    const std::string comment = gw::extension(0xFE, {"after"});
    // The codes of the first two rows only, and an end code.
    std::string early = head + ",";
    for (int v : {0, 0, 6, 4})
        gw::putWord(early, v);
    early += '\0';
    early += '\x02';
    early += gw::subBlocks(gw::lzwEncode({px.begin(), px.begin() + 12}, 2));
    const std::string second = gw::image(9, 7, pattern(9, 7, 4), opt);
    // A missing trailer is accepted when everything before the end is whole: the image with its
    // terminator, and any later frame or extension. A file that stops inside one of these, or
    // whose codes fall short of the last row, gives no image even if the first picture was already
    // readable.
    struct Case {
        const char* what;
        std::string bytes;
        bool decoded;
        const char* message;
    } cases[] = {
        {"no trailer after whole image data", noTrailer, true, nullptr},
        {"no trailer, interlaced", head + gw::image(6, 4, px, interlaced), true, nullptr},
        {"no trailer after a later frame", noTrailer + second, true, nullptr},
        {"no trailer after a whole extension", noTrailer + comment, true, nullptr},
        {"another byte for the trailer", noTrailer + '\0', true, nullptr},
        {"no trailer, the codes end before the last rows", early, false,
         "EOF / read error on image data\r\n"},
        {"no trailer, no terminator sub-block", head + gw::image(6, 4, px, noTerminator), false,
         "EOF / read error on image data\r\n"},
        {"cut inside the image data", noTrailer.substr(0, noTrailer.size() - 4), false,
         "error in reading DataBlock\r\n"},
        {"cut inside a later frame's data", noTrailer + second.substr(0, second.size() - 3), false,
         "EOF / read error on image data\r\n"},
        {"cut inside an extension after the image",
         noTrailer + comment.substr(0, comment.size() - 2), false,
         "EOF / read error on image data\r\n"},
        {"cut after an extension's introducer", noTrailer + "!", false,
         "EOF / read error on extention function code\r\n"},
        {"cut inside the image descriptor", noTrailer.substr(0, 13 + 12 + 5), false,
         "couldn't read left/top/width/height\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        out.lines.clear();
        CMyImage* im = decode(c.bytes);
        EXPECT_EQ(im != nullptr, c.decoded) << out.all();
        if (im) {
            EXPECT_EQ(rows(im), px);
            // A file that is accepted must not report a read error along the way.
            EXPECT_EQ(out.all().find("EOF / read error"), std::string::npos) << out.all();
        }
        if (c.message) {
            EXPECT_NE(out.all().find(c.message), std::string::npos) << out.all();
        }
    }
}

TEST_F(Gif, ACodeStreamThatEndsEarlyKeepsWhatWasDecoded) {
    const int w = 8, h = 6;
    const auto px = pattern(w, h, 4);
    // The codes of the first three rows only, and an end code.
    std::vector<std::uint8_t> half(px.begin(), px.begin() + 3 * w);
    std::string file = gw::header("89a", w, h, &kGlobal, 1) + ",";
    gw::putWord(file, 0);
    gw::putWord(file, 0);
    gw::putWord(file, w);
    gw::putWord(file, h);
    file += '\0';
    file += '\x02';
    // Everything up to the image data, reused for the code streams further down that differ only
    // in what follows.
    const std::string head = file;
    // The trailer makes the difference to the shortened stream in the test above: with it the same
    // kind of shortage is accepted and the rows decoded so far are kept.
    file += gw::subBlocks(gw::lzwEncode(half, 2)) + ";";
    CMyImage* im = decode(file);
    ASSERT_NE(im, nullptr) << out.all();
    auto got = rows(im);
    EXPECT_TRUE(std::equal(half.begin(), half.end(), got.begin()));
    // All 24 pixels that were never coded must be index 0.
    EXPECT_EQ(std::count(got.begin() + 3 * w, got.end(), 0), 3 * w);

    // Without an end code the bits run out at the terminator.
    gw::LzwOptions noEnd;
    noEnd.endCode = false;
    out.lines.clear();
    im = decode(head + gw::subBlocks(gw::lzwEncode(half, 2, noEnd)) + ";");
    ASSERT_NE(im, nullptr) << out.all();
    got = rows(im);
    EXPECT_TRUE(std::equal(half.begin(), half.end(), got.begin()));

    // All the image, without an end code.
    out.lines.clear();
    im = decode(head + gw::subBlocks(gw::lzwEncode(px, 2, noEnd)) + ";");
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(rows(im), px);

    // Codes beyond the image's pixels.
    out.lines.clear();
    // Twice as many pixels as the image holds. The second half has no row to go to and must be
    // dropped with a message, not written past the end.
    std::vector<std::uint8_t> more = px;
    more.insert(more.end(), px.begin(), px.end());
    im = decode(head + gw::subBlocks(gw::lzwEncode(more, 2)) + ";");
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(rows(im), px);
    EXPECT_NE(out.all().find("too much input data, ignoring extra...\r\n"), std::string::npos);
}

TEST_F(Gif, CodeSizesAndCorruptTables) {
    const auto px = pattern(4, 4, 4);
    std::string file = simpleGif(4, 4, px);
    // Header and table take 25 bytes, then come the separator and nine descriptor bytes, so the
    // code size stands at offset 35. The ASSERT below guards this sum against a change in the
    // writer.
    const std::size_t codeSizeAt = 13 + 12 + 10;
    ASSERT_EQ(file[codeSizeAt], 2);
    // A code size of 12 would put the clear code at 4096 and need codes of 13 bits, one more than
    // GIF allows.
    file[codeSizeAt] = 12;
    EXPECT_EQ(decode(file), nullptr);
    EXPECT_NE(out.all().find("error reading image\r\n"), std::string::npos);

    // Codes that make entries 6 and 7 each other's prefix, then ask for 6.
    gw::BitPacker bits;
    for (int code : {4, 7, 6, 7})
        bits.put(code, 3);
    bits.put(6, 4);
    bits.put(5, 4);
    file = file.substr(0, codeSizeAt) + '\x02' + gw::subBlocks(bits.finish()) + ";";
    // Both decoders follow the prefix chain with loops of their own, and each has to notice the
    // cycle; otherwise 6 leads to 7 and back without end.
    for (bool fast : {true, false}) {
        gif_internal::SetFastRows(fast);
        out.lines.clear();
        CMyImage* im = decode(file);
        ASSERT_NE(im, nullptr);
        EXPECT_NE(out.all().find("circular table entry BIG ERROR\r\n"), std::string::npos);
    }
}

// The row decoder against the plain one on random code streams.
TEST_F(Gif, RowDecoderMatchesThePlainDecoder) {
    // A fixed seed gives the same streams on each run, so the round number in a failure is enough
    // to find the case again.
    std::mt19937 rng(7);
    WWW_TraceFlag = 0;
    for (int round = 0; round < 300; ++round) {
        const int w = 1 + static_cast<int>(rng() % 40);
        const int h = 1 + static_cast<int>(rng() % 40);
        const int c = 2 + static_cast<int>(rng() % 7);
        std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h);
        // The spread is 1 to 2^c - 1, so pixel values always fit the code size. A small spread
        // gives long runs and with them long table strings; a spread of 1 makes the whole picture
        // index 0.
        const int spread = 1 + static_cast<int>(rng() % ((1 << c) - 1));
        for (auto& p : px)
            p = static_cast<std::uint8_t>(rng() % spread);
        // Rounds divisible by 3 keep this data as it is; the others get one to six flipped bits.
        std::string data = gw::lzwEncode(px, c);
        // Corrupt some of them.
        for (int k = round % 3 == 0 ? 0 : 1 + static_cast<int>(rng() % 6); k > 0; --k)
            data[rng() % data.size()] ^= static_cast<char>(1 << (rng() % 8));
        std::string file = gw::header("89a", w, h, &kGlobal, 1) + ",";
        gw::putWord(file, 0);
        gw::putWord(file, 0);
        gw::putWord(file, w);
        gw::putWord(file, h);
        // Sets the interlace flag on odd rounds without reordering the rows, which is enough for
        // comparing the two decoders with each other.
        file += static_cast<char>(round % 2 ? 0x40 : 0);
        file += static_cast<char>(c);
        // Sub-blocks of 1 to 255 bytes make codes cross block borders at changing places. The
        // lengths and the trailer are added after the corruption, so the file's structure stays
        // intact.
        file += gw::subBlocks(data, true, 1 + static_cast<int>(rng() % 255)) + ";";
        std::vector<std::uint8_t> results[2];
        for (int fast = 0; fast < 2; ++fast) {
            gif_internal::SetFastRows(fast);
            CMyImage* im = decode(file);
            // Damaged codes must still give an image, since only the pixel data is wrong and not
            // the file around it.
            ASSERT_NE(im, nullptr) << round;
            results[fast] = rows(im);
        }
        ASSERT_EQ(results[0], results[1]) << "round " << round;
        // Multiples of 6 are both undamaged and not interlaced, so only there do the decoded rows
        // have to equal the source pixels.
        if (round % 6 == 0) {
            ASSERT_EQ(results[1], px) << "round " << round;
        }
    }
}

TEST_F(Gif, EachStreamCountsItsOwnBytes) {
    // A large image (its buffer grows past 32768 bytes), then streams with
    // fewer bytes than it: they never see the earlier bytes.
    std::mt19937 rng(3);
    std::vector<std::uint8_t> px(300 * 300);
    for (auto& p : px)
        p = static_cast<std::uint8_t>(rng() % 256);
    gw::ImageOptions opt;
    const std::string big = gw::header("89a", 300, 300) + gw::image(300, 300, px, opt) + ";";
    ASSERT_GT(big.size(), 65536u);
    CMyImage* im = decode(big);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(rows(im), px);
    EXPECT_EQ(lGifSize, static_cast<LONG>(big.size()));

    out.lines.clear();
    EXPECT_EQ(decode(""), nullptr);
    EXPECT_NE(out.all().find("error reading magic number\r\n"), std::string::npos);
    // The count starts again for each stream; the size of the big file must not linger.
    EXPECT_EQ(lGifSize, 0);

    const auto small = pattern(2, 2, 4);
    im = decode(simpleGif(2, 2, small));
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(rows(im), small);
    out.lines.clear();
    // Eleven bytes are the signature and five of the seven descriptor bytes. If bytes of an
    // earlier stream were still readable behind them, the descriptor would seem complete and this
    // message would be missing.
    EXPECT_EQ(decode(big.substr(0, 11)), nullptr);
    EXPECT_NE(out.all().find("failed to read screen descriptor\r\n"), std::string::npos);
}

TEST_F(Gif, StringsAndCharactersAreAppended) {
    const auto px = pattern(4, 2, 4);
    const std::string file = simpleGif(4, 2, px);
    HTStream* s = GIFtoInline(nullptr, nullptr, nullptr);
    // put_string stops at a null byte, so it is used for the signature only; the binary rest goes
    // through the other two calls. All three must append to the same data: 6 bytes here, 9 after
    // the characters, then the remainder.
    s->isa->put_string(s, "GIF");
    s->isa->put_string(s, "89a");
    EXPECT_EQ(lGifSize, 6);
    for (std::size_t i = 6; i < 9; ++i)
        s->isa->put_character(s, static_cast<unsigned char>(file[i]));
    s->isa->put_block(s, file.data() + 9, static_cast<int>(file.size() - 9));
    EXPECT_EQ(lGifSize, static_cast<LONG>(file.size()));
    s->isa->end_document(s);
    s->isa->free(s);
    ASSERT_NE(tmpImage, nullptr);
    EXPECT_EQ(rows(tmpImage), px);
}

TEST_F(Gif, ProgressTexts) {
    std::mt19937 rng(5);
    // Random pixels hardly compress, which keeps the file large enough for a series of progress
    // texts.
    std::vector<std::uint8_t> px(200 * 200);
    for (auto& p : px)
        p = static_cast<std::uint8_t>(rng() % 256);
    const std::string file = gw::header("89a", 200, 200) + gw::image(200, 200, px) + ";";
    ASSERT_NE(decode(file), nullptr);
    ASSERT_GT(progress.size(), 2u);
    EXPECT_EQ(progress[0], "Decoding inline image  GIF pic.gif (0/NA)= NA");
    const std::regex line(R"(Decoding inline image  GIF pic\.gif \((\d+)/(\d+)\)= (\d+) %)");
    int last = -1;
    for (std::size_t i = 1; i < progress.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(progress[i], m, line)) << progress[i];
        const long loc = std::stol(m[1]), size = std::stol(m[2]);
        const int pct = std::stoi(m[3]);
        EXPECT_EQ(size, static_cast<long>(file.size()));
        // The percentage is cut off, not rounded: position 2 of 3 gives 66.
        EXPECT_EQ(pct, static_cast<int>(static_cast<double>(loc) / size * 100));
        // Strictly rising from -1, so no percentage is shown twice.
        EXPECT_GT(pct, last);
        last = pct;
    }
    // The opening text and at most 25 percentages, so progress is reported in steps and not for
    // each byte read.
    EXPECT_LE(progress.size(), 26u);
    EXPECT_EQ(std::string(szTransferText), progress.back());

    // A stream that is not an inline image's has no kind text.
    progress.clear();
    HTStream* s = GIFtoInline(nullptr, nullptr, nullptr);
    s->isa->put_block(s, file.data(), 100);
    // Changed between the write and free because the text is composed while free decodes. The 100
    // bytes are just a fragment, so only the first text matters here.
    iTransferFileType = 0;
    s->isa->free(s);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0], "Decoding  GIF pic.gif (0/NA)= NA");
}

TEST_F(Gif, OnlyTwoFailuresAreWrittenWithoutTracing) {
    WWW_TraceFlag = 0;
    const std::string file = simpleGif(4, 2, pattern(4, 2, 4));
    // Ends four bytes into the twelve of the colour table.
    EXPECT_EQ(decode(file.substr(0, 13 + 4)), nullptr);
    // An exact comparison, so any other line written with tracing off would fail it too.
    EXPECT_EQ(out.all(), "bad colormap\r\n");
}

// Each allocation failure of the unit writes its out-of-memory line, with
// the trace switch off.
TEST_F(Gif, OutOfMemoryLinesAreWrittenWithoutTracing) {
    WWW_TraceFlag = 0;
    const std::string file = simpleGif(64, 64, pattern(64, 64, 4));
    // Each case sets the memory total so that one particular allocation is the first that cannot
    // be met. HeldBytes() on its own leaves no room at all; an added amount lets the earlier
    // allocations through.
    const struct {
        const char* line;
        void (*run)(const std::string& file);
    } cases[] = {
        {"gif GIFtoInline: out of memory.\r\n",
         [](const std::string&) {
             platform::SetMemoryTotal(platform::HeldBytes());
             EXPECT_EQ(GIFtoInline(nullptr, nullptr, nullptr), nullptr);
         }},
        {"gif InlineImageWriter_write: out of memory.\r\n",
         [](const std::string& file) {
             HTStream* s = GIFtoInline(nullptr, nullptr, nullptr);
             ASSERT_NE(s, nullptr);
             platform::SetMemoryTotal(platform::HeldBytes());
             // More than the 32768 bytes the buffer starts with, so the write has to ask for
             // memory it cannot get.
             const std::string big(40000, 'x');
             s->isa->put_block(s, big.data(), static_cast<int>(big.size()));
             // The load reads no more of what could not be kept.
             EXPECT_EQ(HT_MEMORY_LIMIT, HTLoadStopped());
             HTClearInputStop();
             platform::SetMemoryTotal(platform::kDefaultMemoryTotal);
             // With memory back, a complete and valid file is written to the same stream. It must
             // not be decoded, because the bytes before it were lost.
             s->isa->put_block(s, file.data(), static_cast<int>(file.size()));
             s->isa->free(s);
             // The data that could not be kept is not decoded.
             EXPECT_EQ(tmpImage, nullptr);
         }},
        {"gif InlineImageWriter_free: out of memory.\r\n",
         [](const std::string& file) {
             // Room for the buffer, the image object and its rows, not the
             // palette: the image is given up.
             platform::SetMemoryTotal(platform::HeldBytes() + 32768 + 64 * 64 + 800);
             EXPECT_EQ(decode(file), nullptr);
         }},
        {"gif ReadImage: out of memory.\r\n",
         [](const std::string&) {
             const std::string big = simpleGif(200, 200, pattern(200, 200, 4));
             HTStream* s = GIFtoInline(nullptr, nullptr, nullptr);
             ASSERT_NE(s, nullptr);
             // Written before the limit is set, so the buffer can grow as needed and the failure
             // falls into the decoding done by free.
             s->isa->put_block(s, big.data(), static_cast<int>(big.size()));
             // Room for the image object, not for its 40000 bytes of rows.
             platform::SetMemoryTotal(platform::HeldBytes() + 4096);
             s->isa->free(s);
             EXPECT_EQ(tmpImage, nullptr);
         }},
        {"gif FlipAndPadBitmap: out of memory.\r\n",
         [](const std::string&) {
             // Width 5 is chosen because it needs padding to 8 and so a new buffer; a width
             // divisible by 4 is flipped in place and would allocate nothing.
             void* rows = WinMalloc(5 * 2, "gif_test", __LINE__);
             ASSERT_NE(rows, nullptr);
             platform::SetMemoryTotal(platform::HeldBytes());
             EXPECT_EQ(FlipAndPadBitmap(5, 2, static_cast<BYTE*>(rows)), nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        out.lines.clear();
        c.run(file);
        // Restored here and not in the cases, since a failed ASSERT inside a lambda leaves that
        // lambda only and would skip a reset placed at its end.
        platform::SetMemoryTotal(platform::kDefaultMemoryTotal);
        EXPECT_EQ(out.all(), c.line);
    }
    // After all the failures an ordinary decode must work again, so none of them may leave the
    // unit in a broken state.
    EXPECT_NE(decode(file), nullptr);
}

} // namespace
