// The inline GIF stream: it keeps every byte it receives, and when the load
// frees it, decodes the file's first image into the shared decoded image.
#include "view/gif.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "library/htaccess.h"
#include "library/htformat.h"
#include "library/htupcall.h"
#include "library/winutils.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/format.h"
#include "view/image.h"
#include "view/testing.h"

LONG lGifSize = 0;
LONG lGifLoc = 0;

namespace {

constexpr const char* kUnit = "gif";

// ---------------------------------------------------------------------------
// The inline image writer.

constexpr LONG kBufferStep = 32768;

struct InlineImageWriter : _HTStream {
    char* pMem;
    LONG loc;
    LONG size;
    // Set when the buffer could not be grown: the rest of the data is
    // dropped and nothing is decoded.
    int bFailed;
};

void append(InlineImageWriter* me, const char* p, LONG n) {
    iTransferFileType = TRANSFER_INLINE_IMAGE;
    if (me->bFailed || n <= 0)
        return;
    if (me->loc + static_cast<long long>(n) > me->size) {
        long long grown = me->size;
        while (grown < me->loc + static_cast<long long>(n))
            grown += kBufferStep;
        void* mem = grown > LONG_MAX ? nullptr : WinRealloc(me->pMem, static_cast<DWORD>(grown));
        if (!mem) {
            TraceOutOfMemory(kUnit, "InlineImageWriter_write");
            // Nothing more of the picture can be kept: the load ends here
            // rather than reading what it would drop, for ever if it never
            // ends.
            HTStopInput(HT_MEMORY_LIMIT);
            me->bFailed = 1;
            me->loc = 0;
            lGifSize = 0;
            return;
        }
        me->pMem = static_cast<char*>(mem);
        me->size = static_cast<LONG>(grown);
    }
    std::memcpy(me->pMem + me->loc, p, static_cast<std::size_t>(n));
    me->loc += n;
    lGifSize = me->loc;
}

void InlineImageWriter_put_character(HTStream* s, int c) {
    char b = static_cast<char>(c);
    append(static_cast<InlineImageWriter*>(s), &b, 1);
}

void InlineImageWriter_put_string(HTStream* s, const char* text) {
    append(static_cast<InlineImageWriter*>(s), text,
           text ? static_cast<LONG>(std::strlen(text)) : 0);
}

void InlineImageWriter_write(HTStream* s, const char* p, int n) {
    append(static_cast<InlineImageWriter*>(s), p, n);
}

void InlineImageWriter_end_document(HTStream*) {}

// Makes the image's palette from the decoded colour table; false when it
// could not be made.
bool makePalette(CMyImage* image, const GifColour colours[256]) {
    auto* lp = static_cast<LOGPALETTE*>(
        WinMalloc(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY), kUnit, __LINE__));
    if (!lp) {
        TraceOutOfMemory(kUnit, "InlineImageWriter_free");
        return false;
    }
    lp->palVersion = 0x300;
    lp->palNumEntries = 256;
    for (int i = 0; i < 256; ++i)
        lp->palPalEntry[i] = {colours[i].red, colours[i].green, colours[i].blue, 0};
    image->pPal = new CPalette;
    BOOL ok = image->pPal->CreatePalette(lp);
    WinFree(lp);
    if (!ok)
        TraceOutput("Couldn't create palette! \r\n");
    return ok;
}

void InlineImageWriter_free(HTStream* s) {
    auto* me = static_cast<InlineImageWriter*>(s);
    delete tmpImage;
    tmpImage = new CMyImage();
    lGifSize = me->loc;
    LONG width = 0;
    LONG height = 0;
    GifColour colours[256];
    BYTE* data = ReadGIF(reinterpret_cast<const BYTE*>(me->pMem), &width, &height, colours);
    if (data) {
        tmpImage->data = data;
        tmpImage->width = width;
        tmpImage->height = height;
    }
    // An image whose palette cannot be made is given up like one that could
    // not be decoded: nothing is left to be drawn with a palette it lacks.
    if (!data || !makePalette(tmpImage, colours)) {
        delete tmpImage;
        tmpImage = nullptr;
    }
    WinFree(me->pMem);
    WinFree(me);
}

const HTStreamClass HTInlineImageWriter = {
    "InlineImageWriter",
    InlineImageWriter_free,
    InlineImageWriter_end_document,
    InlineImageWriter_put_character,
    InlineImageWriter_put_string,
    InlineImageWriter_write,
};

// ---------------------------------------------------------------------------
// Reading the received bytes, with the progress texts.

const BYTE* gifData = nullptr;
LONG lOldLoc = 0;
// Set when a read of this decoding ran past the end of the data.
bool bReadShort = false;

const char* kindText() {
    return iTransferFileType == TRANSFER_INLINE_IMAGE ? "inline image " : "";
}

const char* fileName() {
    return szTransferFileName ? szTransferFileName : "";
}

void showDecodingText(const char* text) {
    if (!szTransferText)
        return;
    std::size_t n = std::min<std::size_t>(std::strlen(text), TRANSFER_TEXT_SIZE - 1);
    std::memcpy(szTransferText, text, n);
    szTransferText[n] = '\0';
    if (*szTransferText)
        HTGetUpcalls().showProgress(szTransferText);
}

void trace(const char* text) {
    Trace("%s", text);
}

bool ReadOK(void* dest, LONG n, bool reset) {
    if (reset) {
        lGifLoc = lOldLoc = 0;
        bReadShort = false;
    }
    if (lGifLoc - lOldLoc > lGifSize / 25) {
        lOldLoc = lGifLoc;
        if (lGifSize != 0) {
            char text[TRANSFER_TEXT_SIZE];
            wsprintf(text, "Decoding %s GIF %ls (%ld/%ld)= %d %%", kindText(), fileName(), lGifLoc,
                     lGifSize, static_cast<int>(static_cast<double>(lGifLoc) / lGifSize * 100));
            showDecodingText(text);
        }
    }
    // The data ends at the first read it cannot satisfy: what is left is
    // never taken for the blocks that follow.
    if (lGifLoc + static_cast<long long>(n) > lGifSize) {
        lGifLoc = lGifSize;
        bReadShort = true;
        return false;
    }
    std::memcpy(dest, gifData + lGifLoc, static_cast<std::size_t>(n));
    lGifLoc += n;
    return true;
}

// ---------------------------------------------------------------------------
// Colour tables, extensions and data sub-blocks.

struct {
    BYTE ColorMap[3][256];
    int BitPixel;
} GifScreen;

int ZeroDataBlock = 0;

int ReadColorMap(int number, BYTE buffer[3][256]) {
    for (int i = 0; i < number; ++i) {
        BYTE rgb[3];
        if (!ReadOK(rgb, 3, false)) {
            TraceOutput("bad colormap\r\n");
            return 1;
        }
        buffer[0][i] = rgb[0];
        buffer[1][i] = rgb[1];
        buffer[2][i] = rgb[2];
    }
    return 0;
}

// Entries 0 to n - 1 of the colour table from `map`, the rest black.
void useColorMap(GifColour colours[256], const BYTE map[3][256], int n) {
    for (int i = 0; i < 256; ++i)
        colours[i] = i < n ? GifColour{map[2][i], map[1][i], map[0][i], 0} : GifColour{0, 0, 0, 0};
}

int GetDataBlock(BYTE* buf) {
    BYTE count;
    if (!ReadOK(&count, 1, false)) {
        trace("error in getting DataBlock size\r\n");
        return -1;
    }
    ZeroDataBlock = count == 0;
    if (count != 0 && !ReadOK(buf, count, false)) {
        trace("error in reading DataBlock\r\n");
        return -1;
    }
    return count;
}

void skipDataBlocks() {
    BYTE buf[256];
    while (GetDataBlock(buf) > 0) {
    }
}

void DoExtension(int label) {
    BYTE buf[256];
    switch (label) {
    case 0xF9:
        // Transparency, delay and disposal have no effect on the image.
        if (GetDataBlock(buf) > 0)
            skipDataBlocks();
        return;
    case 0xFE: {
        int n;
        while ((n = GetDataBlock(buf)) > 0) {
            if (!WWW_TraceFlag)
                continue;
            buf[n] = 0;
            char line[13 + 255 + 3];
            wsnprintf(line, sizeof line, "gif comment: %s\r\n", reinterpret_cast<char*>(buf));
            OutputDebugString(line);
        }
        return;
    }
    default:
        skipDataBlocks();
        return;
    }
}

// ---------------------------------------------------------------------------
// The LZW decoder.

constexpr int kMaxBits = 12;
constexpr int kTableSize = 1 << kMaxBits;
constexpr int kStackSize = 2 * kTableSize;

struct Lzw {
    std::int32_t prefix[kTableSize];
    std::int32_t suffix[kTableSize];
    // The length of each code's string. Exact while `regular`: then every
    // entry's prefix is an earlier code, so no string changes after its
    // entry is made.
    std::uint16_t length[kTableSize];
    std::int32_t stack[kStackSize];
    int sp;
    // Entries from here on are as a clear code leaves them (none before the
    // first start).
    int clean = kTableSize;
    int set_code_size, code_size, clear_code, end_code, max_code, max_code_size;
    std::int32_t firstcode, oldcode;
    bool fresh;
    bool regular;
    // The end code was read: the image's codes are over.
    bool ended;
    // The bit reader.
    BYTE buf[280];
    int curbit, lastbit, last_byte;
    bool done;
};

Lzw lzw;
bool fastRows = true;

int GetCode(int code_size) {
    if (lzw.curbit + code_size >= lzw.lastbit) {
        if (lzw.done) {
            if (lzw.curbit >= lzw.lastbit)
                trace("ran off the end of my bits\r\n");
            return -1;
        }
        // The last two bytes stay in front of the next sub-block; before the
        // first one nothing is buffered yet.
        if (lzw.last_byte >= 2) {
            lzw.buf[0] = lzw.buf[lzw.last_byte - 2];
            lzw.buf[1] = lzw.buf[lzw.last_byte - 1];
        } else {
            lzw.buf[0] = lzw.buf[1] = 0;
        }
        int count = GetDataBlock(&lzw.buf[2]);
        if (count <= 0) {
            lzw.done = true;
            count = 0;
        }
        lzw.last_byte = 2 + count;
        lzw.curbit = (lzw.curbit - lzw.lastbit) + 16;
        lzw.lastbit = lzw.last_byte * 8;
        // The data ran out in the middle of a code.
        if (lzw.curbit + code_size > lzw.lastbit)
            return -1;
    }
    const BYTE* b = lzw.buf + (lzw.curbit >> 3);
    std::uint32_t bits = b[0] | (b[1] << 8) | (b[2] << 16);
    int code = static_cast<int>((bits >> (lzw.curbit & 7)) & ((1u << code_size) - 1));
    lzw.curbit += code_size;
    return code;
}

void resetTable(int from, int to) {
    for (int i = from; i < to; ++i) {
        lzw.prefix[i] = 0;
        lzw.suffix[i] = 0;
        lzw.length[i] = 2;
    }
}

void startDecoder(int input_code_size) {
    // Only the entries that the last image used differ from empty ones.
    const int used = std::max(lzw.clean, std::min(lzw.max_code, kTableSize));
    lzw.set_code_size = input_code_size;
    lzw.code_size = input_code_size + 1;
    lzw.clear_code = 1 << input_code_size;
    lzw.end_code = lzw.clear_code + 1;
    lzw.max_code_size = 2 * lzw.clear_code;
    lzw.max_code = lzw.clear_code + 2;
    for (int i = 0; i < lzw.clear_code; ++i) {
        lzw.prefix[i] = 0;
        lzw.suffix[i] = i;
        lzw.length[i] = 1;
    }
    resetTable(lzw.clear_code, std::max(used, lzw.clear_code));
    lzw.clean = lzw.clear_code;
    lzw.curbit = lzw.lastbit = lzw.last_byte = 0;
    lzw.done = false;
    lzw.fresh = true;
    lzw.regular = true;
    lzw.ended = false;
    lzw.sp = 0;
}

// The clear code: the table as at the start (only the entries made since
// differ from it).
void clearTable() {
    resetTable(lzw.clear_code, std::min(lzw.max_code, kTableSize));
    lzw.code_size = lzw.set_code_size + 1;
    lzw.max_code_size = 2 * lzw.clear_code;
    lzw.max_code = lzw.clear_code + 2;
    lzw.sp = 0;
    lzw.regular = true;
}

// The end code: the rest of the image's sub-blocks are read.
void endOfCodes() {
    lzw.ended = true;
    if (ZeroDataBlock)
        return;
    BYTE buf[256];
    int count;
    while ((count = GetDataBlock(buf)) > 0) {
    }
    if (count != 0)
        trace("missing EOD in data stream (common occurence)\r\n");
}

// The entry that follows a string: the previous code and the first value of
// the string just output.
void addEntry() {
    if (lzw.max_code >= kTableSize)
        return;
    int code = lzw.max_code;
    lzw.prefix[code] = lzw.oldcode;
    lzw.suffix[code] = lzw.firstcode;
    if (lzw.oldcode >= code)
        lzw.regular = false;
    else
        lzw.length[code] = static_cast<std::uint16_t>(lzw.length[lzw.oldcode] + 1);
    ++lzw.max_code;
    if (lzw.max_code >= lzw.max_code_size && lzw.max_code_size < kTableSize) {
        lzw.max_code_size *= 2;
        ++lzw.code_size;
    }
}

// Pushes the string of `code` onto the stack and makes the entry it implies.
// False for a circular table, with the code to hand out in `bad`.
bool expand(int code, int* bad) {
    const int incode = code;
    if (code >= lzw.max_code) {
        lzw.stack[lzw.sp++] = lzw.firstcode;
        code = lzw.oldcode;
    }
    int steps = 0;
    while (code >= lzw.clear_code) {
        if (lzw.prefix[code] == code || ++steps > kTableSize) {
            trace("circular table entry BIG ERROR\r\n");
            lzw.sp = 0;
            *bad = code;
            return false;
        }
        lzw.stack[lzw.sp++] = lzw.suffix[code];
        code = lzw.prefix[code];
    }
    lzw.stack[lzw.sp++] = lzw.firstcode = lzw.suffix[code];
    addEntry();
    lzw.oldcode = incode;
    return true;
}

// The first code after a start or a clear code.
int firstCode(int code) {
    if (code >= 0)
        lzw.firstcode = lzw.oldcode = code;
    return code;
}

// The next pixel value; -1 when no bits are left, -2 at the end of the codes.
int LWZReadByte(bool flag, int input_code_size) {
    if (flag) {
        startDecoder(input_code_size);
        return 0;
    }
    if (lzw.ended)
        return -2;
    if (lzw.fresh) {
        lzw.fresh = false;
        int code;
        do {
            code = GetCode(lzw.code_size);
        } while (code == lzw.clear_code);
        return firstCode(code);
    }
    if (lzw.sp > 0)
        return lzw.stack[--lzw.sp];
    for (;;) {
        int code = GetCode(lzw.code_size);
        if (code < 0)
            return code;
        if (code == lzw.clear_code) {
            clearTable();
            return firstCode(GetCode(lzw.code_size));
        }
        if (code == lzw.end_code) {
            endOfCodes();
            return -2;
        }
        int bad;
        if (!expand(code, &bad))
            return bad;
        if (lzw.sp > 0)
            return lzw.stack[--lzw.sp];
    }
}

// The common case of LWZReadRow, with the decoder's state in locals: codes
// of a regular table whose strings fit in the row and whose bits are
// buffered. Returns the new count; leaves any other code unread.
int fastRun(BYTE* out, int i, int n) {
    int curbit = lzw.curbit;
    const int lastbit = lzw.lastbit;
    int code_size = lzw.code_size;
    int max_code = lzw.max_code;
    int max_code_size = lzw.max_code_size;
    std::int32_t oldcode = lzw.oldcode;
    std::int32_t firstcode = lzw.firstcode;
    const int clear_code = lzw.clear_code;
    const BYTE* const buf = lzw.buf;
    std::int32_t* const prefix = lzw.prefix;
    std::int32_t* const suffix = lzw.suffix;
    std::uint16_t* const length = lzw.length;
    bool regular = true;
    while (i < n && curbit + code_size < lastbit) {
        const BYTE* b = buf + (curbit >> 3);
        const std::uint32_t bits = b[0] | (b[1] << 8) | (b[2] << 16);
        const int code = static_cast<int>((bits >> (curbit & 7)) & ((1u << code_size) - 1));
        if (code == clear_code || code == clear_code + 1)
            break;
        const bool selfDefined = code >= max_code;
        int c = selfDefined ? oldcode : code;
        const int len = length[c] + (selfDefined ? 1 : 0);
        if (len > n - i)
            break;
        curbit += code_size;
        BYTE* p = out + i + len - 1;
        if (selfDefined)
            *p-- = static_cast<BYTE>(firstcode);
        while (p > out + i) {
            *p-- = static_cast<BYTE>(suffix[c]);
            c = prefix[c];
        }
        firstcode = suffix[c];
        *p = static_cast<BYTE>(firstcode);
        i += len;
        if (max_code < kTableSize) {
            prefix[max_code] = oldcode;
            suffix[max_code] = firstcode;
            if (oldcode >= max_code)
                regular = false;
            else
                length[max_code] = static_cast<std::uint16_t>(length[oldcode] + 1);
            ++max_code;
            if (max_code >= max_code_size && max_code_size < kTableSize) {
                max_code_size *= 2;
                ++code_size;
            }
        }
        oldcode = code;
        if (!regular)
            break;
    }
    lzw.curbit = curbit;
    lzw.code_size = code_size;
    lzw.max_code = max_code;
    lzw.max_code_size = max_code_size;
    lzw.oldcode = oldcode;
    lzw.firstcode = firstcode;
    lzw.regular = regular;
    return i;
}

// Stores the next n values of the decoder at out, exactly as n calls of
// LWZReadByte would. Returns how many were stored; when that is fewer than
// n, `stop` is the negative value that ended them.
int LWZReadRow(BYTE* out, int n, int* stop) {
    int i = 0;
    while (i < n) {
        while (lzw.sp > 0 && i < n)
            out[i++] = static_cast<BYTE>(lzw.stack[--lzw.sp]);
        if (i == n)
            break;
        if (lzw.fresh || lzw.ended || !lzw.regular || !fastRows) {
            int v = LWZReadByte(false, lzw.set_code_size);
            if (v < 0) {
                *stop = v;
                return i;
            }
            out[i++] = static_cast<BYTE>(v);
            continue;
        }
        i = fastRun(out, i, n);
        if (i == n || !lzw.regular)
            continue;
        // A refill, a clear or end code, or a string longer than the rest of
        // the row.
        int code = GetCode(lzw.code_size);
        if (code < 0) {
            *stop = code;
            return i;
        }
        if (code == lzw.clear_code) {
            clearTable();
            int v = firstCode(GetCode(lzw.code_size));
            if (v < 0) {
                *stop = v;
                return i;
            }
            out[i++] = static_cast<BYTE>(v);
            continue;
        }
        if (code == lzw.end_code) {
            endOfCodes();
            *stop = -2;
            return i;
        }
        // A regular table: the string is written straight into the row when
        // it fits, last value first.
        const bool selfDefined = code >= lzw.max_code;
        int c = selfDefined ? lzw.oldcode : code;
        int len = lzw.length[c] + (selfDefined ? 1 : 0);
        if (len > n - i) {
            int bad;
            if (!expand(code, &bad))
                out[i++] = static_cast<BYTE>(bad);
            continue;
        }
        BYTE* p = out + i + len - 1;
        if (selfDefined)
            *p-- = static_cast<BYTE>(lzw.firstcode);
        while (p > out + i) {
            *p-- = static_cast<BYTE>(lzw.suffix[c]);
            c = lzw.prefix[c];
        }
        lzw.firstcode = lzw.suffix[c];
        *p = static_cast<BYTE>(lzw.firstcode);
        i += len;
        addEntry();
        lzw.oldcode = code;
    }
    return i;
}

// ---------------------------------------------------------------------------
// Images.

// `allRows` (when not skipping) tells whether the codes reached every row.
BYTE* ReadImage(LONG len, LONG height, bool interlace, bool ignore, bool* allRows = nullptr) {
    if (allRows)
        *allRows = false;
    BYTE c;
    if (!ReadOK(&c, 1, false)) {
        trace("EOF / read error on image data\r\n");
        return nullptr;
    }
    if (c > kMaxBits - 1) {
        trace("error reading image\r\n");
        return nullptr;
    }
    LWZReadByte(true, c);
    int stop = 0;
    if (ignore) {
        trace("skipping image...\r\n");
        static BYTE scratch[4096];
        while (LWZReadRow(scratch, sizeof scratch, &stop) == static_cast<int>(sizeof scratch)) {
        }
        return nullptr;
    }
    if (len == 0 || height == 0)
        return nullptr;
    // Pixels the codes do not reach stay 0.
    auto* image = static_cast<BYTE*>(
        WinCalloc(static_cast<DWORD>(len), static_cast<DWORD>(height), kUnit, __LINE__));
    if (!image) {
        TraceOutOfMemory(kUnit, "ReadImage");
        trace("Cannot allocate space for image data\r\n");
        return nullptr;
    }
    Trace("reading %ld by %ld GIF image\r\n", len, height);
    const auto width = static_cast<std::size_t>(len);
    bool cut = false;
    if (!interlace) {
        // The rows follow each other: many are filled at once.
        const LONG chunk = std::max<LONG>(1, (1 << 30) / len);
        for (LONG y = 0; y < height; y += chunk) {
            const int n = static_cast<int>(std::min(chunk, height - y) * len);
            if (LWZReadRow(image + static_cast<std::size_t>(y) * width, n, &stop) < n) {
                cut = true;
                break;
            }
        }
    } else {
        LONG ypos = 0;
        int pass = 0;
        for (LONG row = 0; row < height; ++row) {
            if (LWZReadRow(image + static_cast<std::size_t>(ypos) * width, static_cast<int>(len),
                           &stop) < len) {
                cut = true;
                break;
            }
            ypos += pass < 2 ? 8 : pass == 2 ? 4 : 2;
            // A pass whose first row lies outside the image is passed over.
            while (ypos >= height && pass < 4) {
                ++pass;
                ypos = pass == 1 ? 4 : pass == 2 ? 2 : 1;
            }
            if (pass == 4)
                break;
        }
    }
    if (LWZReadByte(false, c) >= 0)
        trace("too much input data, ignoring extra...\r\n");
    if (allRows)
        *allRows = !cut;
    return image;
}

} // namespace

void FlipBitmapVertical(LONG width, LONG height, BYTE* rows) {
    const auto w = static_cast<std::size_t>(width);
    for (LONG i = 0; i < height / 2; ++i) {
        BYTE* a = rows + static_cast<std::size_t>(i) * w;
        BYTE* b = rows + static_cast<std::size_t>(height - 1 - i) * w;
        std::swap_ranges(a, a + w, b);
    }
}

BYTE* FlipAndPadBitmap(LONG width, LONG height, BYTE* rows) {
    const auto w = static_cast<std::size_t>(width);
    const std::size_t padded = (w + 3) & ~static_cast<std::size_t>(3);
    auto* out = static_cast<BYTE*>(WinMalloc(static_cast<DWORD>(padded * height), kUnit, __LINE__));
    if (!out) {
        TraceOutOfMemory(kUnit, "FlipAndPadBitmap");
        WinFree(rows);
        return nullptr;
    }
    for (LONG u = 0; u < height; ++u) {
        BYTE* d = out + static_cast<std::size_t>(height - 1 - u) * padded;
        std::memcpy(d, rows + static_cast<std::size_t>(u) * w, w);
        std::memset(d + w, 0, padded - w);
    }
    WinFree(rows);
    return out;
}

namespace gif_internal {

void SetFastRows(bool on) {
    fastRows = on;
}

} // namespace gif_internal

namespace {

// ---------------------------------------------------------------------------
// The file, step by step: header, screen, then one frame after another.

// What a step leaves for the next one.
enum class GifStep { Go, End, Fail };

// What the steps of one decoding share. Only the first image is kept; the
// others are read past.
struct GifRead {
    GifColour* colours;
    BYTE* image = nullptr;
    LONG width = 0;
    LONG height = 0;
    int imageCount = 0;
    bool firstComplete = false;
};

// The signature and the version.
GifStep readHeader() {
    BYTE buf[6];
    if (!ReadOK(buf, 6, true)) {
        trace("error reading magic number\r\n");
        return GifStep::Fail;
    }
    if (std::memcmp(buf, "GIF", 3) != 0) {
        trace("not a GIF file\r\n");
        return GifStep::Fail;
    }
    if (std::memcmp(buf + 3, "87a", 3) != 0 && std::memcmp(buf + 3, "89a", 3) != 0) {
        trace("bad version number, not '87a' or '89a'\r\n");
        return GifStep::Fail;
    }
    return GifStep::Go;
}

// The logical screen descriptor and the global colour table.
GifStep readScreen(GifRead& r) {
    BYTE buf[7];
    if (!ReadOK(buf, 7, false)) {
        trace("failed to read screen descriptor\r\n");
        return GifStep::Fail;
    }
    GifScreen.BitPixel = 2 << (buf[4] & 7);
    const BYTE aspectRatio = buf[6];
    if (buf[4] & 0x80) {
        if (ReadColorMap(GifScreen.BitPixel, GifScreen.ColorMap)) {
            trace("error reading global colormap\r\n");
            return GifStep::Fail;
        }
        useColorMap(r.colours, GifScreen.ColorMap, GifScreen.BitPixel);
    }
    if (aspectRatio != 0 && aspectRatio != 49)
        trace("Warning:  non-square pixels!\r\n");
    return GifStep::Go;
}

// The image descriptor, the local colour table and the image data.
GifStep readImage(GifRead& r) {
    ++r.imageCount;
    BYTE buf[9];
    if (!ReadOK(buf, 9, false)) {
        trace("couldn't read left/top/width/height\r\n");
        return GifStep::Fail;
    }
    const LONG iw = buf[4] | (buf[5] << 8);
    const LONG ih = buf[6] | (buf[7] << 8);
    const BYTE q = buf[8];
    if (q & 0x80) {
        static BYTE localMap[3][256];
        const int n = 1 << ((q & 7) + 1);
        if (ReadColorMap(n, localMap)) {
            trace("error reading local colormap\r\n");
            return GifStep::Fail;
        }
        if (r.imageCount == 1)
            useColorMap(r.colours, localMap, n);
    }
    if (r.imageCount != 1) {
        ReadImage(iw, ih, (q & 0x40) != 0, true);
        return GifStep::Go;
    }
    r.image = ReadImage(iw, ih, (q & 0x40) != 0, false, &r.firstComplete);
    if (!r.image)
        return GifStep::Fail;
    r.width = iw;
    r.height = ih;
    return GifStep::Go;
}

// One block after the screen: an extension, an image, or what ends the file.
GifStep readFrame(GifRead& r) {
    BYTE c;
    // A file whose data is whole up to a missing trailer shows its first
    // image, provided every row of it was decoded.
    const bool wholeSoFar = !bReadShort;
    if (!ReadOK(&c, 1, false)) {
        if (!r.image || !r.firstComplete || !wholeSoFar) {
            trace("EOF / read error on image data\r\n");
            return GifStep::Fail;
        }
        c = ';';
    }
    if (c == '!') {
        if (!ReadOK(&c, 1, false)) {
            trace("EOF / read error on extention function code\r\n");
            return GifStep::Fail;
        }
        DoExtension(c);
        return GifStep::Go;
    }
    if (c == ',')
        return readImage(r);
    if (r.imageCount == 0) {
        trace("No images found in file\r\n");
        return GifStep::Fail;
    }
    return GifStep::End;
}

} // namespace

BYTE* ReadGIF(const BYTE* fd, LONG* width, LONG* height, GifColour colours[256]) {
    gifData = fd;
    lGifLoc = lOldLoc = 0;
    {
        char text[TRANSFER_TEXT_SIZE];
        wsprintf(text, "Decoding %s GIF %ls (%ld/%s)= %s", kindText(), fileName(), lGifLoc, "NA",
                 "NA");
        showDecodingText(text);
    }
    // Without any colour table: black, then white, then black.
    for (int i = 0; i < 256; ++i)
        colours[i] = i == 1 ? GifColour{255, 255, 255, 0} : GifColour{0, 0, 0, 0};

    GifRead r{colours};
    GifStep step = readHeader();
    if (step == GifStep::Go)
        step = readScreen(r);
    while (step == GifStep::Go)
        step = readFrame(r);
    if (step == GifStep::Fail) {
        WinFree(r.image);
        return nullptr;
    }
    // The rows go bottom up, each padded to four bytes, as a
    // device-independent bitmap keeps them.
    if (r.width % 4 == 0) {
        FlipBitmapVertical(r.width, r.height, r.image);
    } else {
        r.image = FlipAndPadBitmap(r.width, r.height, r.image);
        if (!r.image)
            return nullptr;
    }
    *width = r.width;
    *height = r.height;
    return r.image;
}

HTStream* GIFtoInline(HTPresentation*, HTParentAnchor*, HTStream*) {
    iTransferFileType = TRANSFER_INLINE_IMAGE;
    auto* me =
        static_cast<InlineImageWriter*>(WinMalloc(sizeof(InlineImageWriter), kUnit, __LINE__));
    char* mem = static_cast<char*>(WinMalloc(kBufferStep, kUnit, __LINE__));
    if (!me || !mem) {
        TraceOutOfMemory(kUnit, "GIFtoInline");
        WinFree(me);
        WinFree(mem);
        return nullptr;
    }
    me->isa = &HTInlineImageWriter;
    me->pMem = mem;
    me->loc = 0;
    me->size = kBufferStep;
    me->bFailed = 0;
    // Each stream counts its own bytes from zero.
    lGifSize = 0;
    return me;
}
