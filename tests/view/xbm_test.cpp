/*
 * Feeds X bitmap sources to the stream made by XBMtoInline and checks what lands in the global
 * tmpImage and in the captured messages. header() builds the size lines and the declaration,
 * decode() pushes the text through a stream and frees it, and pixels() turns the stored image back
 * into rows that read like the picture. tmpImage and WWW_TraceFlag outlive a single test, so the
 * fixture sets the flag before a test, then resets it and calls ImageCleanup afterwards. Two tests
 * drive streams by hand, one to make the text buffer run out of memory and one to interleave two
 * streams.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "library/htaccess.h"
#include "library/htformat.h"
#include "library/winutils.h"
#include "platform/kernel/memory.h"
#include "view/image.h"

namespace {

// Sends `text` through a new X bitmap stream (its first byte on its own, the
// rest as one block) and frees it; the result is in tmpImage.
void decode(const std::string& text) {
    // A failed ASSERT returns from decode() only and the calling test runs on, so callers check
    // tmpImage for themselves.
    HTStream* s = XBMtoInline(nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    if (!text.empty()) {
        // Splitting the text exercises two entry points, and the decoder has to join the pieces. A
        // one-byte text makes put_block see a length of 0.
        s->isa->put_character(s, static_cast<unsigned char>(text[0]));
        s->isa->put_block(s, text.data() + 1, static_cast<int>(text.size() - 1));
    }
    s->isa->end_document(s);
    s->isa->free(s);
}

// The declaration gets its own newline, so items appended by a caller start on the next line.
// Sizes are written as given, which lets the refusal cases pass -8 or 8193.
std::string header(int w, int h, const std::string& decl = "static char img_bits[] = {") {
    return "#define img_width " + std::to_string(w) + "\n#define img_height " + std::to_string(h) +
           "\n" + decl + "\n";
}

// `text` without its last newline.
std::string oneLine(const std::string& text) {
    return text.substr(0, text.size() - 1);
}

// The decoded pixels, top row first, as '0'/'1' strings.
std::vector<std::string> pixels(const CMyImage& img) {
    // Rows are padded to a multiple of four bytes, one byte a pixel: width 10 gives (10 + 3) & ~3
    // = 12, so the last two bytes of a row are left out of the string.
    int stride = (img.width + 3) & ~3;
    std::vector<std::string> rows;
    for (int y = img.height - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < img.width; ++x)
            row += static_cast<char>('0' + img.data[y * stride + x]);
        rows.push_back(row);
    }
    return rows;
}

class Xbm : public ::testing::Test {
  protected:
    // Some messages appear only while this flag is set, and the refusal cases compare them.
    void SetUp() override { WWW_TraceFlag = 1; }
    void TearDown() override {
        WWW_TraceFlag = 0;
        ImageCleanup();
    }
    CapturedOutput out;
};

struct Accepted {
    const char* what;
    std::string text;
    // Also gives the expected size: the width is the length of rows[0] and the height is the
    // number of rows, so the list must not be empty.
    std::vector<std::string> rows;
};

// In the X10 ten-wide case, 0x0201 has low byte 0x01, which sets column 0, and high byte 0x02,
// whose bit 1 sets column 8 + 1 = 9. In the cut declaration, the text up to '{' is 26 characters
// long and 55 blanks bring it to 81, so the item starts right behind the cut.
TEST_F(Xbm, AcceptedForms) {
    const Accepted cases[] = {
        {"X11, width a multiple of 4, least significant bit leftmost",
         header(8, 2) + "   0x01, 0x80 };\n",
         {"10000000", "00000001"}},
        {"plain names, items without a separating blank, capital digits",
         "/* a comment */\n#define width 4\n#define height 3\r\n"
         "static char bits[] = {\n0x0F,0x0A,0xF5};",
         {"1111", "0101", "1010"}},
        {"X11 ten wide: two bytes a row, the last six bits dropped",
         header(10, 2) + "0xff, 0xfd, 0x00, 0x02 };\n",
         {"1111111110", "0000000001"}},
        {"X10 five wide: one item a row, its high byte ignored",
         header(5, 2, "static short img_bits[] = {") + "0xff11, 0xff0e };\n",
         {"10001", "01110"}},
        {"X10 ten wide: one item a row, both bytes",
         header(10, 1, "static short img_bits[] = {") + "0x0201 };\n",
         {"1000000001"}},
        {"X10 seventeen wide: two items a row, the second's high byte ignored",
         header(17, 1, "static short img_bits[] = {") + "0x8001, 0xff01 };\n",
         {"10000000000000011"}},
        {"a _mono array before the bits is passed over",
         header(4, 1, "static char * img_mono[] = {\nstatic char img_bits[] = {") + "0x09 };\n",
         {"1001"}},
        {"a declaration cut after 81 characters: items right after the cut",
         oneLine(header(4, 1)) + std::string(55, ' ') + "0x06 };",
         {"0110"}},
        {"the last item needs no closing brace", header(4, 1) + "0x03", {"1100"}},
        {"X11 declared unsigned char",
         header(8, 1, "static unsigned char img_bits[] = {") + "0x81 };\n",
         {"10000001"}},
        {"unsigned char, compact, blanks between the words",
         header(4, 1, "static  unsigned\tchar img_bits[]={") + "0x05 };\n",
         {"1010"}},
        {"the compact form, no blanks around '='",
         header(4, 2, "static char a_bits[]={") + "0x01,0x08};\n",
         {"1000", "0001"}},
        {"X10 in the compact form",
         header(5, 1, "static short img_bits[]={") + "0xff11 };\n",
         {"10001"}},
        {"a _mono array in the compact form is passed over",
         header(4, 1, "static char *img_mono[]={\nstatic char img_bits[]={") + "0x09 };\n",
         {"1001"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        decode(c.text);
        // The checks below dereference the image, so a missing one has to stop the test here.
        ASSERT_NE(tmpImage, nullptr);
        EXPECT_EQ(tmpImage->width, static_cast<int>(c.rows[0].size()));
        EXPECT_EQ(tmpImage->height, static_cast<int>(c.rows.size()));
        EXPECT_EQ(tmpImage->pPal, nullptr);
        EXPECT_EQ(pixels(*tmpImage), c.rows);
        EXPECT_EQ(out.all(), "");
    }
}

TEST_F(Xbm, RefusedForms) {
    const std::string big =
        "#define img_width 999999999999999999999999\n#define img_height 999999999999999999999999\n";
    // The zero-byte case passes an explicit length of 28 (20 for the first line, then 4 + 1 + 3),
    // because a string built from the bare literal would end at the zero byte.
    const struct {
        const char* what;
        std::string text;
        // Compared with the whole captured output, so an empty string means the refusal is silent
        // even while tracing.
        const char* message;
    } cases[] = {
        {"unsigned short is no declaration this decoder knows",
         header(8, 1, "static unsigned short img_bits[] = {") + "0x01 };\n", ""},
        {"a name that is only '='", header(8, 1, "static char ={") + "0x01 };\n", ""},
        {"a zero byte in the header",
         std::string("#define img_width 8\n#def\0ine", 28) +
             " img_height 1\nstatic char b[] = {\n0x01};\n",
         ""},
        {"unterminated: no newline anywhere", "#define img_width 8", ""},
        {"empty stream", "", ""},
        {"XPM pixmap", header(8, 1, "static char * img_xpm[] = {") + "\"8 1 2 1\",\n",
         "Can't Handle XPM format inlined images! \r\n"},
        {"XPM pixmap in the compact form",
         header(8, 1, "static char *img_xpm[]={") + "\"8 1 2 1\",\n",
         "Can't Handle XPM format inlined images! \r\n"},
        {"no height", "#define img_width 8\nstatic char b[] = {\n0x01};\n", "Can't read image.\n"},
        {"negative width", header(-8, 1) + "0x01};\n", "Can't read image.\n"},
        {"width over the limit", header(8193, 1) + "0x01};\n", "Can't read image.\n"},
        {"height over the limit", header(8, 8193) + "0x01};\n", "Can't read image.\n"},
        {"sizes past 32 bits", big + "static char b[] = {\n0x01};\n", "Can't read image.\n"},
        {"capital X in an item", header(8, 1) + "0X01 };\n", "Error scanning bits item.\n"},
        {"items on the declaration's line", oneLine(header(8, 2)) + " 0x01, 0x02 };\n",
         "Error scanning bits item.\n"},
        {"truncated items", header(8, 3) + "0x01, 0x02,", "Error scanning bits item.\n"},
        {"items without ',' or '}' run to the end", header(8, 2) + "0x01 0x02\n",
         "Error scanning bits item.\n"},
        {"no hexadecimal digits", header(8, 1) + "0x, };\n", "Error scanning bits item.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The capture lives as long as the test, so an earlier case's message would otherwise be
        // counted again.
        out.lines.clear();
        decode(c.text);
        EXPECT_EQ(tmpImage, nullptr);
        EXPECT_EQ(out.all(), c.message);
    }
}

TEST_F(Xbm, MessagesOnlyWhileTracingExceptTheScanError) {
    WWW_TraceFlag = 0;
    decode(header(8, 1, "static char * img_xpm[] = {"));
    decode(header(0, 1) + "0x01};\n");
    EXPECT_EQ(out.all(), "");
    // The capital X makes the item unreadable, and that message is expected although the flag is
    // still 0.
    decode(header(8, 1) + "0X01};\n");
    EXPECT_EQ(out.all(), "Error scanning bits item.\n");
}

TEST_F(Xbm, LargeImageAcrossBufferSteps) {
    // 200 by 500, X11: 25 bytes a row, each row's first byte 0x01, so that
    // only column 0 is set; the text is far over one 32768-byte step.
    std::string text = header(200, 500);
    // Each item takes 6 characters, so 500 * 25 items make 75,000 characters, enough to pass two
    // buffer steps.
    for (int y = 0; y < 500; ++y)
        for (int b = 0; b < 25; ++b)
            text += b == 0 ? "0x01, " : "0x00, ";
    text += "};\n";
    ASSERT_GT(text.size(), 65536u);
    decode(text);
    ASSERT_NE(tmpImage, nullptr);
    ASSERT_EQ(tmpImage->width, 200);
    ASSERT_EQ(tmpImage->height, 500);
    int ones = 0;
    // Width 200 is already a multiple of 4, so there is no row padding and the pixels are one run
    // of 100,000 bytes.
    for (int i = 0; i < 200 * 500; ++i)
        ones += tmpImage->data[i];
    EXPECT_EQ(ones, 500);
    EXPECT_EQ(tmpImage->data[0], 1);
    // The first pixel of the last stored row, which is the top left corner of the picture.
    EXPECT_EQ(tmpImage->data[499 * 200], 1);
    EXPECT_EQ(iTransferFileType, TRANSFER_INLINE_IMAGE);
}

// A picture whose text outgrows the memory the buffer may take ends its load
// there: the load reads no more of what could not be kept.
TEST_F(Xbm, ABufferThatCannotGrowEndsTheLoad) {
    HTStream* s = XBMtoInline(nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    // The limit is lowered only after the stream exists, so creating it still succeeds and the
    // later growth of its buffer is what fails.
    platform::SetMemoryTotal(platform::HeldBytes());
    const std::string text = header(8, 8) + std::string(40000, ' ');
    s->isa->put_block(s, text.data(), static_cast<int>(text.size()));
    // Restored before the check, so that the low limit does not reach the code that follows.
    platform::SetMemoryTotal(platform::kDefaultMemoryTotal);
    EXPECT_EQ(HT_MEMORY_LIMIT, HTLoadStopped());
    // The stop outlives the stream; left set, it could affect a later load.
    HTClearInputStop();
    s->isa->free(s);
}

TEST_F(Xbm, ShortImageAfterLargerOneReadsOnlyItsOwnBytes) {
    decode(header(8, 2) + "0x01, 0x80 };\n");
    ASSERT_NE(tmpImage, nullptr);
    decode("");
    EXPECT_EQ(tmpImage, nullptr);
    decode("#define img_width 8\n");
    EXPECT_EQ(tmpImage, nullptr);
    // Two streams open at once: each decodes its own bytes.
    HTStream* a = XBMtoInline(nullptr, nullptr, nullptr);
    HTStream* b = XBMtoInline(nullptr, nullptr, nullptr);
    std::string good = header(4, 1) + "0x01 };\n";
    // Neither stream gets end_document here, so the picture has to come out of free alone. Freeing
    // b first leaves no image, and a must still decode its own text afterwards.
    a->isa->put_string(a, good.c_str());
    b->isa->put_string(b, "#define x 1\n");
    b->isa->free(b);
    EXPECT_EQ(tmpImage, nullptr);
    a->isa->free(a);
    ASSERT_NE(tmpImage, nullptr);
    EXPECT_EQ(pixels(*tmpImage), std::vector<std::string>{"1000"});
}

} // namespace
