// The X bitmap stream: keeps the received bytes of an inline image and, when
// the load frees it, decodes them as the text of an X10 or X11 bitmap into the
// shared decoded image, one byte per pixel (1 set, 0 clear), rows bottom-up
// and padded to a multiple of 4 bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "library/htaccess.h"
#include "library/htformat.h"
#include "library/htstream.h"
#include "library/winutils.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/decimal.h"
#include "view/image.h"

// The number of bytes the X bitmap stream being filled has received.
LONG lXBMSize = 0;

namespace {

constexpr const char* kUnit = "xbm";
constexpr LONG kLongMax = std::numeric_limits<LONG>::max();
constexpr LONG kBufferStep = 32768;
// Larger bitmaps are refused.
constexpr LONG kMaxSide = 8192;
// A header piece holds at most this many characters.
constexpr int kPieceLength = 81;

// Mask i selects pixel i of a byte: the least significant bit is leftmost.
constexpr BYTE nibMask[8] = {1, 2, 4, 8, 16, 32, 64, 128};

struct XBMWriter : _HTStream {
    char* pMem;
    LONG loc;
    LONG size;
};

XBMWriter* self(HTStream* me) {
    return static_cast<XBMWriter*>(me);
}

// ---- Reading the text --------------------------------------------------

// Matches the start of `s` against `pattern`: a blank in the pattern takes
// any run of white space (none included), "%s" a word (leading white space
// skipped; it ends at white space or '=', so that "a_bits[]={" is a name
// followed by "={") copied to `word`, "%d" an integer stored in `number`
// (clamped to the range of LONG); other characters must match exactly. True
// when every placeholder was filled; what follows the last one is not looked
// at.
bool matchPiece(const char* s, const char* pattern, char* word, LONG* number) {
    for (const char* p = pattern; *p; ++p) {
        if (*p == ' ') {
            while (isAsciiSpace(*s))
                ++s;
        } else if (p[0] == '%' && p[1] == 's') {
            ++p;
            while (isAsciiSpace(*s))
                ++s;
            if (!*s)
                return false;
            if (*s == '=')
                return false;
            while (*s && !isAsciiSpace(*s) && *s != '=')
                *word++ = *s++;
            *word = '\0';
        } else if (p[0] == '%' && p[1] == 'd') {
            ++p;
            while (isAsciiSpace(*s))
                ++s;
            bool negative = *s == '-';
            if (*s == '-' || *s == '+')
                ++s;
            long long value = 0;
            const char* digits = s;
            s = readDecimal(digits, kLongMax, &value);
            if (s == digits)
                return false;
            if (value > kLongMax)
                value = kLongMax;
            *number = static_cast<LONG>(negative ? -value : value);
        } else if (*s == *p) {
            ++s;
        } else {
            return false;
        }
    }
    return true;
}

// The part of a name after its last '_', or the whole name.
const char* lastPart(const char* name) {
    const char* underscore = std::strrchr(name, '_');
    return underscore ? underscore + 1 : name;
}

// Reads the next header piece from `text` at `*pos`: up to a newline (taken
// and dropped) or kPieceLength characters. False at a zero byte or the end.
bool readPiece(const char* text, LONG length, LONG* pos, char* piece) {
    int n = 0;
    while (n < kPieceLength) {
        if (*pos >= length || text[*pos] == '\0')
            return false;
        char c = text[(*pos)++];
        if (c == '\n')
            break;
        piece[n++] = c;
    }
    piece[n] = '\0';
    return true;
}

// Reads one bits item at `*pos`: white space, "0x", hexadecimal digits.
// Then moves just past the next ',' or '}', or to the end of the text.
bool readItem(const char* text, LONG length, LONG* pos, unsigned* value) {
    LONG i = *pos;
    while (i < length && isAsciiSpace(text[i]))
        ++i;
    if (length - i < 2 || text[i] != '0' || text[i + 1] != 'x')
        return false;
    i += 2;
    unsigned v = 0;
    int digits = 0;
    for (; i < length && hexValue(text[i]) >= 0; ++i, ++digits)
        v = v * 16 + static_cast<unsigned>(hexValue(text[i]));
    if (digits == 0)
        return false;
    while (i < length && text[i] != ',' && text[i] != '}')
        ++i;
    *pos = i < length ? i + 1 : length;
    *value = v;
    return true;
}

// ---- The decoder -----------------------------------------------------------

enum class Format { None, X10, X11, XPM };

// Reads the header lines; the bits start at `*pos` afterwards.
Format readHeader(const char* text, LONG length, LONG* pos, LONG* width, LONG* height) {
    char piece[kPieceLength + 1];
    char name[kPieceLength + 1];
    LONG value = 0;
    while (readPiece(text, length, pos, piece)) {
        if (matchPiece(piece, "#define %s %d", name, &value)) {
            const char* what = lastPart(name);
            if (std::strcmp(what, "width") == 0)
                *width = value;
            else if (std::strcmp(what, "height") == 0)
                *height = value;
        } else if (matchPiece(piece, "static short %s = {", name, &value)) {
            return Format::X10;
        } else if (matchPiece(piece, "static char * %s = {", name, &value)) {
            if (char* bracket = std::strchr(name, '['))
                *bracket = '\0';
            if (std::strcmp(lastPart(name), "mono") != 0)
                return Format::XPM;
        } else if (matchPiece(piece, "static char %s = {", name, &value) ||
                   matchPiece(piece, "static unsigned char %s = {", name, &value)) {
            return Format::X11;
        }
    }
    return Format::None;
}

// Stores the bits of byte `byteIndex` of a row, dropping those past `width`.
void storeByte(unsigned value, LONG byteIndex, LONG width, BYTE* row) {
    for (int bit = 0; bit < 8; ++bit) {
        LONG x = byteIndex * 8 + bit;
        if (x < width)
            row[x] = (value & nibMask[bit]) ? 1 : 0;
    }
}

// Decodes the first lXBMSize bytes of `text`; the rows, or null.
BYTE* ReadXBM(const char* text, LONG* width, LONG* height) {
    LONG length = lXBMSize;
    LONG pos = 0;
    *width = 0;
    *height = 0;
    Format format = readHeader(text, length, &pos, width, height);
    if (format == Format::None)
        return nullptr;
    if (format == Format::XPM) {
        Trace("Can't Handle XPM format inlined images! \r\n");
        return nullptr;
    }
    if (*width <= 0 || *width > kMaxSide || *height <= 0 || *height > kMaxSide) {
        Trace("Can't read image.\n");
        return nullptr;
    }
    LONG w = *width;
    LONG h = *height;
    LONG padding = (format == Format::X10 && w % 16 >= 1 && w % 16 <= 8) ? 1 : 0;
    LONG bytesPerLine = (w + 7) / 8 + padding;

    auto* rows = static_cast<BYTE*>(
        WinMalloc(static_cast<DWORD>(w) * static_cast<DWORD>(h), kUnit, __LINE__));
    if (!rows) {
        TraceOutput("Not enough memory.\n");
        return nullptr;
    }
    for (LONG y = 0; y < h; ++y) {
        BYTE* row = rows + y * w;
        if (format == Format::X11) {
            for (LONG b = 0; b < bytesPerLine; ++b) {
                unsigned value = 0;
                if (!readItem(text, length, &pos, &value)) {
                    TraceOutput("Error scanning bits item.\n");
                    WinFree(rows);
                    return nullptr;
                }
                storeByte(value & 0xFF, b, w, row);
            }
        } else {
            LONG items = bytesPerLine / 2;
            for (LONG i = 0; i < items; ++i) {
                unsigned value = 0;
                if (!readItem(text, length, &pos, &value)) {
                    TraceOutput("Error scanning bits item.\n");
                    WinFree(rows);
                    return nullptr;
                }
                storeByte(value & 0xFF, 2 * i, w, row);
                if (!(padding && i == items - 1))
                    storeByte((value >> 8) & 0xFF, 2 * i + 1, w, row);
            }
        }
    }
    if (w % 4 == 0) {
        FlipBitmapVertical(w, h, rows);
        return rows;
    }
    return FlipAndPadBitmap(w, h, rows);
}

// ---- The stream ------------------------------------------------------------

// Makes room for `n` more bytes; false when the buffer cannot grow.
// Nothing more of the picture can be kept then: the load ends there rather
// than reading what it would drop, for ever if it never ends.
bool reserve(XBMWriter* me, int n) {
    if (n < 0)
        return false;
    if (static_cast<long long>(me->loc) + n > kLongMax - kBufferStep) {
        HTStopInput(HT_MEMORY_LIMIT);
        return false;
    }
    while (me->loc + n > me->size) {
        auto* grown =
            static_cast<char*>(WinRealloc(me->pMem, static_cast<DWORD>(me->size) + kBufferStep));
        if (!grown) {
            TraceOutOfMemory(kUnit, "XBMImageWriter");
            HTStopInput(HT_MEMORY_LIMIT);
            return false;
        }
        me->pMem = grown;
        me->size += kBufferStep;
    }
    return true;
}

void append(HTStream* stream, const char* p, int n) {
    XBMWriter* me = self(stream);
    iTransferFileType = TRANSFER_INLINE_IMAGE;
    if (n <= 0 || !reserve(me, n))
        return;
    std::memcpy(me->pMem + me->loc, p, static_cast<std::size_t>(n));
    me->loc += n;
    lXBMSize = me->loc;
}

void XBMImageWriter_put_character(HTStream* me, int c) {
    char byte = static_cast<char>(c);
    append(me, &byte, 1);
}

void XBMImageWriter_put_string(HTStream* me, const char* s) {
    if (s)
        append(me, s, static_cast<int>(std::strlen(s)));
}

void XBMImageWriter_write(HTStream* me, const char* p, int n) {
    append(me, p, n);
}

void XBMImageWriter_end_document(HTStream*) {}

void XBMImageWriter_free(HTStream* stream) {
    XBMWriter* me = self(stream);
    delete tmpImage;
    tmpImage = new CMyImage();
    // Only this stream's bytes are read, whatever another stream received.
    lXBMSize = me->loc;
    LONG width = 0;
    LONG height = 0;
    BYTE* data = ReadXBM(me->pMem, &width, &height);
    if (data) {
        tmpImage->data = data;
        tmpImage->width = width;
        tmpImage->height = height;
    } else {
        delete tmpImage;
        tmpImage = nullptr;
    }
    WinFree(me->pMem);
    WinFree(me);
}

const HTStreamClass HTXBMImageWriter = {"XBMImageWriter",
                                        XBMImageWriter_free,
                                        XBMImageWriter_end_document,
                                        XBMImageWriter_put_character,
                                        XBMImageWriter_put_string,
                                        XBMImageWriter_write};

} // namespace

HTStream* XBMtoInline(HTPresentation*, HTParentAnchor*, HTStream*) {
    iTransferFileType = TRANSFER_INLINE_IMAGE;
    lXBMSize = 0;
    auto* me = static_cast<XBMWriter*>(WinMalloc(sizeof(XBMWriter), kUnit, __LINE__));
    if (!me) {
        TraceOutOfMemory(kUnit, "XBMtoInline");
        return nullptr;
    }
    me->pMem = static_cast<char*>(WinMalloc(kBufferStep, kUnit, __LINE__));
    if (!me->pMem) {
        TraceOutOfMemory(kUnit, "XBMtoInline");
        WinFree(me);
        return nullptr;
    }
    me->isa = &HTXBMImageWriter;
    me->loc = 0;
    me->size = kBufferStep;
    return me;
}
