// The audio stream and the player. The stream reads the header of a Sun/NeXT
// (.snd), DEC (.sd\0) or AIFF (FORM ... AIFF) file one byte at a time, in
// either byte order, and collects the samples in one global block: µ-law bytes
// become 16-bit linear samples, signed 8-bit ones get their top bit inverted,
// and big-endian 16-bit ones are exchanged into little-endian order. When the
// load frees the stream, the player hands the block to the wave device.
#include "view/au.h"

#include <array>
#include <cstdint>

#include "library/htformat.h"
#include "library/htstream.h"
#include "library/winutils.h"
#include "platform/framework/winapp.h"

// Null while no device is open; stopDevice, PlaySound and AuPlaybackDone test it before they touch
// the device.
HWAVEOUT hwo = nullptr;
// The locked block the device plays from. It must outlive the playback, so it is freed only after
// the device has been closed.
HGLOBAL hSnd = nullptr;
int bSoundDeviceReset = 0;
// The driver keeps using this header until the block is done, so it has static storage instead of
// living in PlaySound's frame.
WAVEHDR wh{};

namespace {

constexpr const char* kUnit = "au";
// Positive like the Sun header states, so AuWriter_put_character has to test for it before its
// general s > 0 branch.
constexpr int kErrorState = 1001;
// Follows the header states: 0 to 3 magic, 4 to 7 header size, 8 to 11 data size, 12 to 15
// encoding, 16 to 19 rate, 20 to 23 channels, 24 the rest of the header.
constexpr int kSampleState = 25;
// The AIFF states count down from -1; a field of several bytes takes one
// state per byte, from its first state down to its last.
// The FORM chunk's type, "AIFF": 4 bytes.
constexpr int kAiffFormType = -1;
// The parser steps from one field to the next with s - 1, so these numbers must stay contiguous
// and in the order of the fields in the file.
constexpr int kAiffFormTypeLast = -4;
// Each chunk's identifier and size: 4 bytes each.
constexpr int kAiffChunkId = -5;
constexpr int kAiffChunkIdLast = -8;
constexpr int kAiffChunkSize = -9;
constexpr int kAiffChunkSizeLast = -12;
// The bytes of a chunk passed over.
constexpr int kAiffSkipChunk = -13;
// SSND: the offset to the first sample (4 bytes), the block size (4 bytes,
// all zero, one state), then the bytes before the first sample.
constexpr int kAiffSsndOffset = -14;
constexpr int kAiffSsndOffsetLast = -17;
constexpr int kAiffSsndBlockSize = -18;
constexpr int kAiffSkipToSamples = -19;
// COMM: the channels (2 bytes), the sample frames (4 bytes, not kept), the
// bits per sample (2 bytes), the sample rate (10 bytes of extended float,
// one state).
constexpr int kAiffCommChannels = -20;
constexpr int kAiffCommChannelsLast = -21;
constexpr int kAiffCommFrames = -22;
constexpr int kAiffCommFramesLast = -25;
constexpr int kAiffCommBits = -26;
constexpr int kAiffCommBitsLast = -27;
constexpr int kAiffCommRate = -28;
// Marks a sound without a declared length. AIFF input keeps this value from AUStream, and only
// such sounds may grow their block.
constexpr DWORD kUnknownSize = 0xFFFFFFFF;
constexpr DWORD kGrowStep = 32767;
// No sound holds more sample bytes than this, whatever its header says.
constexpr std::uint64_t kMaxSampleBytes = 64ull * 1024 * 1024;
// What reaches the device format.
constexpr DWORD kMinChannels = 1;
// Together with the rate limit this keeps the products in AuWriter_free small: 192000 * 8 * 2 =
// 3,072,000 bytes a second at most.
constexpr DWORD kMaxChannels = 8;
constexpr DWORD kMinRate = 1000;
constexpr DWORD kMaxRate = 192000;

constexpr int kLinear = 2;
constexpr int kMuLaw = 3;

constexpr DWORD kAiffForm = 0x41494646;  // "AIFF"
constexpr DWORD kCommChunk = 0x434F4D4D; // "COMM"
constexpr DWORD kSsndChunk = 0x53534E44; // "SSND"

// The ITU-T G.711 µ-law expansion of one byte.
constexpr short ulawExpand(int byte) {
    int u = ~byte & 0xFF;
    int exponent = (u >> 4) & 7;
    int magnitude = ((((u & 0x0F) << 3) + 0x84) << exponent) - 0x84;
    return static_cast<short>((u & 0x80) ? -magnitude : magnitude);
}

constexpr std::array<short, 256> makeUlawTable() {
    std::array<short, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[static_cast<std::size_t>(i)] = ulawExpand(i);
    return t;
}

constexpr std::array<short, 256> ulaw_table = makeUlawTable();
static_assert(ulaw_table[0x00] == -32124 && ulaw_table[0x7F] == 0 && ulaw_table[0x80] == 32124 &&
              ulaw_table[0xFF] == 0);

// Parser scratch shared by the streams, one load at a time.
DWORD hdr = 0;
DWORD chunksize = 0;
// Keeps the high byte of a two-byte COMM field between the two states that read it.
WORD wTmp = 0;

struct AuWriter : _HTStream {
    int state;
    DWORD magic;
    // For Sun and DEC files, counts down the header bytes still to be skipped once the fixed 24
    // are read. For AIFF it only holds the FORM size for the trace.
    DWORD hdr_size;
    DWORD data_size;
    DWORD encoding;
    DWORD sample_rate;
    DWORD channels;
    // Owned by the stream and kept locked until AuWriter_free either releases it or passes it to
    // PlaySound.
    HGLOBAL hBuf;
    BYTE* buf;
    int style;
    // Bytes per sample. For µ-law it starts as 1, the input size, and setUpBlock makes it 2, the
    // size after expansion.
    int size;
    // Set when the file is big-endian: header fields are then reversed and 16-bit samples
    // exchanged.
    int swap;
    DWORD buf_size;
    // Output bytes stored so far, and thus the index of the next one in buf.
    DWORD loc;
    int type;
    // Starts at 1 and is cleared when input arrives in the error state; a cleared flag keeps
    // AuWriter_free from playing the block.
    int bValid;
    // Does two jobs: counts the zero bytes of the SSND block size upwards, and walks temp
    // downwards while the COMM rate is read.
    int idx;
    DWORD offset;
    BYTE temp[10];
};

AuWriter* self(HTStream* me) {
    return static_cast<AuWriter*>(me);
}

void fail(AuWriter* me) {
    // Only the state changes here. bValid falls when more input arrives, so samples already stored
    // can still play if the failure came with the last piece.
    me->state = kErrorState;
}

void releaseBlock(AuWriter* me) {
    // Without a block there is nothing to unlock or free, so a load that failed in its header can
    // come through here too.
    if (!me->hBuf)
        return;
    GlobalUnlock(me->hBuf);
    GlobalFree(me->hBuf);
    me->hBuf = nullptr;
    me->buf = nullptr;
    me->buf_size = 0;
}

// ---- Header fields ---------------------------------------------------------

// Adds byte `n` (0 to 3) of a 32-bit header field, the first least
// significant; after the last, a big-endian file's value is reversed.
void addFieldByte(AuWriter* me, DWORD* field, int n, int c) {
    if (n == 0)
        *field = 0;
    *field |= static_cast<DWORD>(c & 0xFF) << (8 * n);
    // The bytes 00 00 00 18 first gather as 0x18000000; the reversal turns that into 0x18 = 24.
    if (n == 3 && me->swap)
        swapLongs(field, 1);
}

// Builds a big-endian value. After four bytes the 32 bits are wholly replaced, so a field needs no
// reset before it is read again.
DWORD shiftIn(DWORD value, int c) {
    return (value << 8) | static_cast<DWORD>(c & 0xFF);
}

// The 80-bit extended float of the COMM chunk (temp holds it least
// significant byte first), truncated to an unsigned integer; negative values
// and NaNs give 0, values beyond 32 bits saturate.
DWORD extendedToRate(const BYTE* temp, DWORD* fraction) {
    *fraction = 0;
    // The exponent has 15 bits; the top bit of temp[9] is the sign and is tested separately below.
    int exponent = ((temp[9] & 0x7F) << 8) | temp[8];
    std::uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i)
        mantissa = (mantissa << 8) | temp[i];
    if ((temp[9] & 0x80) || exponent == 0x7FFF || mantissa == 0)
        return 0;
    // For 44100 Hz the exponent is 0x400E = 16398, so the shift is -48, and the mantissa
    // 0xAC44000000000000 moved down by 48 bits is 0xAC44 = 44100.
    int shift = exponent - 16383 - 63; // value = mantissa * 2^shift
    if (shift >= 0)
        return 0xFFFFFFFF;
    // Shifting a 64-bit value by 64 or more is undefined, and the result would be below 1 anyway.
    if (shift <= -64)
        return 0;
    std::uint64_t whole = mantissa >> -shift;
    if (whole > 0xFFFFFFFFull)
        return 0xFFFFFFFF;
    // Six decimals of what the truncation drops, for the trace.
    int bits = -shift;
    std::uint64_t rest = mantissa & ((std::uint64_t{1} << bits) - 1);
    // Keeps rest below 2^44; multiplied by 1000000, which is below 2^20, it still fits in 64 bits.
    if (bits > 44) {
        rest >>= bits - 44;
        bits = 44;
    }
    *fraction = static_cast<DWORD>((rest * 1000000) >> bits);
    return static_cast<DWORD>(whole);
}

// ---- The sample block -------------------------------------------------------

bool setUpBlock(AuWriter* me) {
    std::uint64_t bytes;
    // Nothing is known of the length, so the block starts at one step and makeRoom enlarges it. A
    // linear sample size is not checked on this path; storeSamples refuses one that is neither 1
    // nor 2.
    if (me->data_size == kUnknownSize) {
        bytes = kGrowStep;
        if (me->style == kMuLaw)
            me->size = 2;
    } else if (me->style == kMuLaw) {
        // Each µ-law byte becomes two output bytes. The product is taken in 64 bits, since
        // doubling a declared size of 0x80000000 would wrap to 0 in 32.
        bytes = 2ull * me->data_size;
        me->size = 2;
    } else if (me->style == kLinear && (me->size == 1 || me->size == 2)) {
        bytes = me->data_size;
    } else {
        Trace("Unsupported Format!\r\n");
        fail(me);
        return false;
    }
    if (bytes > kMaxSampleBytes)
        bytes = kMaxSampleBytes;
    // GHND zeroes the block, so where fewer bytes arrive than were declared, the tail that is
    // played holds zeros.
    me->hBuf = GlobalAlloc(GHND, static_cast<DWORD>(bytes));
    me->buf = me->hBuf ? static_cast<BYTE*>(GlobalLock(me->hBuf)) : nullptr;
    if (!me->buf) {
        if (me->hBuf)
            GlobalFree(me->hBuf);
        me->hBuf = nullptr;
        fail(me);
        return false;
    }
    me->buf_size = static_cast<DWORD>(bytes);
    me->loc = 0;
    return true;
}

// A sound cut at the cap takes nothing more: its source is read no further,
// and what the block holds plays.
void endAtCap(const AuWriter* me) {
    if (me->loc >= kMaxSampleBytes)
        HTEndInput();
}

// Makes room for `need` more output bytes; false (and the error state) when
// there is none.
bool makeRoom(AuWriter* me, std::uint64_t need) {
    // Added in 64 bits so that a large piece cannot wrap around and seem to fit.
    std::uint64_t wanted = static_cast<std::uint64_t>(me->loc) + need;
    if (wanted <= me->buf_size)
        return true;
    // A declared size is final, so more data than it allows ends the sound in the error state;
    // only the cap also stops the input.
    if (me->data_size != kUnknownSize || wanted > kMaxSampleBytes) {
        Trace("Too many bytes in stream!\r\n");
        fail(me);
        if (wanted > kMaxSampleBytes)
            HTEndInput();
        return false;
    }
    std::uint64_t grown = me->buf_size;
    // With a block of 32767 bytes, 32766 of them used and 4 more needed, wanted is 32770 and one
    // step gives 65534.
    while (grown < wanted)
        grown += kGrowStep;
    // wanted was already found to be within the cap, so the trimmed size still holds it.
    if (grown > kMaxSampleBytes)
        grown = kMaxSampleBytes;
    // The block may move while it grows, so the old lock is given up and buf is taken anew from
    // the returned handle.
    GlobalUnlock(me->hBuf);
    HGLOBAL h = GlobalReAlloc(me->hBuf, static_cast<DWORD>(grown), GMEM_MOVEABLE | GMEM_ZEROINIT);
    BYTE* p = h ? static_cast<BYTE*>(GlobalLock(h)) : nullptr;
    if (!p) {
        Trace("Memory reallocation failed!\r\n");
        GlobalFree(me->hBuf);
        me->hBuf = nullptr;
        me->buf = nullptr;
        me->buf_size = 0;
        fail(me);
        return false;
    }
    me->hBuf = h;
    me->buf = p;
    me->buf_size = static_cast<DWORD>(grown);
    return true;
}

// Stores `n` sample bytes, room already made.
void storeSamples(AuWriter* me, const BYTE* p, DWORD n) {
    if (me->style == kMuLaw) {
        for (DWORD i = 0; i < n; ++i) {
            // 0x00 expands to -32124, which is 0x8284 as 16 bits and is stored low byte first as
            // 84 82.
            auto v = static_cast<std::uint16_t>(ulaw_table[p[i]]);
            me->buf[me->loc++] = static_cast<BYTE>(v & 0xFF);
            me->buf[me->loc++] = static_cast<BYTE>(v >> 8);
        }
    } else if (me->size == 1) {
        for (DWORD i = 0; i < n; ++i)
            me->buf[me->loc++] = static_cast<BYTE>(p[i] ^ 0x80);
    } else if (me->size == 2) {
        for (DWORD i = 0; i < n; ++i) {
            me->buf[me->loc++] = p[i];
            // Pairs are found by loc, not by the position in this piece, so a sample split between
            // two calls is still exchanged when its second byte arrives: 12 34 is stored as 34 12.
            if (me->swap && (me->loc % 2) == 0) {
                BYTE t = me->buf[me->loc - 2];
                me->buf[me->loc - 2] = me->buf[me->loc - 1];
                me->buf[me->loc - 1] = t;
            }
        }
    } else {
        Trace("Unsupported option - not 8- or 16-bit size for SIGN2 encoding!\r\n");
        fail(me);
        // Byte by byte, the rest would arrive in the error state.
        if (n > 1)
            me->bValid = 0;
    }
}

void storeSampleByte(AuWriter* me, int c) {
    // Must come before storeSamples, which writes without checking the bounds.
    if (!makeRoom(me, me->style == kMuLaw ? 2 : 1))
        return;
    BYTE b = static_cast<BYTE>(c);
    storeSamples(me, &b, 1);
    endAtCap(me);
}

// ---- The parser --------------------------------------------------------------

void classifyMagic(AuWriter* me) {
    struct Magic {
        DWORD value;
        const char* text;
        int type;
        int swap;
    };
    // The first four bytes, the first least significant.
    static const Magic magics[] = {
        {0x646E732E, "Found inverted Sun/NeXT magic word.\r\n", 0, 1},
        {0x2E736E64, "Found Sun/NeXT magic word.\r\n", 0, 0},
        {0x0064732E, "Found inverted DEC magic word.\r\n", 0, 1},
        {0x2E736400, "Found DEC magic word.\r\n", 0, 0},
        {0x4D524F46, "Found inverted AIFF magic word.\r\n", 1, 1},
        {0x464F524D, "Found AIFF magic word.\r\n", 1, 0},
    };
    for (const Magic& m : magics) {
        if (m.value == me->magic) {
            Trace(m.text);
            me->type = m.type;
            me->swap = m.swap;
            me->state = 4;
            return;
        }
    }
    Trace("Sun/NeXT/DEC header doesn't start with magic word.\r\n");
    fail(me);
}

void takeEncoding(AuWriter* me) {
    switch (me->encoding) {
    case 1:
        Trace("Sun u-Law encoding.\r\n");
        me->style = kMuLaw;
        me->size = 1;
        break;
    case 2:
        Trace("Sun linear 8-bit encoding.\r\n");
        me->style = kLinear;
        me->size = 1;
        break;
    case 3:
        Trace("Sun linear 16-bit encoding.\r\n");
        me->style = kLinear;
        me->size = 2;
        break;
    default:
        Trace("Encoding: 0x%lx.\r\n", me->encoding);
        Trace("Unsupported encoding in Sun/NeXT header.\r\nOnly U-law, signed bytes, and signed "
              "words are supported.\r\n");
        fail(me);
        return;
    }
    // The same value the caller has just stored, so the rate bytes follow; the failing branch
    // returns earlier to keep the error state.
    me->state = 16;
}

void takeChunkHeader(AuWriter* me) {
    if (hdr == kCommChunk) {
        Trace("COMM chunk found.\r\n");
        // The fields read by the COMM states add up to 2 + 4 + 2 + 10 = 18 bytes, so another size
        // would put the parser out of step with the chunks.
        if (chunksize != 18) {
            Trace("COMM chunk has incorrect chunksize 0x%lx.\r\n", chunksize);
            fail(me);
            return;
        }
        me->state = kAiffCommChannels;
    } else if (hdr == kSsndChunk) {
        Trace("SSND chunk found.\r\n");
        me->state = kAiffSsndOffset;
    } else {
        Trace("Unrecognized chunk 0x%lx found.  Skipping.\r\n", hdr);
        // An odd-sized chunk is followed by a pad byte.
        chunksize += chunksize & 1;
        // The skip state decrements before it tests for 0, so an empty chunk must not enter it. A
        // size of 5 becomes 6 with its pad byte.
        me->state = chunksize ? kAiffSkipChunk : kAiffChunkId;
    }
}

void beginSamples(AuWriter* me) {
    // When setUpBlock refuses, it has already set the error state, which must not be overwritten.
    if (setUpBlock(me))
        me->state = kSampleState;
}

void sunHeaderByte(AuWriter* me, int c) {
    int s = me->state;
    if (s >= 4 && s <= 7) {
        addFieldByte(me, &me->hdr_size, s - 4, c);
        // Advances before the value is judged, so that the AIFF branch or fail() can override the
        // next state.
        me->state = s + 1;
        if (s < 7)
            return;
        if (me->type == 1) {
            Trace("AIFF total size: 0x%lx = %ld.\r\n", me->hdr_size, me->hdr_size);
            me->state = kAiffFormType;
        } else if (me->hdr_size >= 24) {
            // The state is already 8 here, so a valid size simply goes on to the data size.
            Trace("Sun/DEC/NeXT header size: 0x%lx = %ld.\r\n", me->hdr_size, me->hdr_size);
        } else {
            Trace("Incorrect header size.\r\n");
            fail(me);
        }
    } else if (s >= 8 && s <= 11) {
        addFieldByte(me, &me->data_size, s - 8, c);
        me->state = s + 1;
        if (s == 11)
            Trace("Data size: 0x%lx = %ld.\r\n", me->data_size, me->data_size);
    } else if (s >= 12 && s <= 15) {
        addFieldByte(me, &me->encoding, s - 12, c);
        me->state = s + 1;
        if (s == 15)
            takeEncoding(me);
    } else if (s >= 16 && s <= 19) {
        addFieldByte(me, &me->sample_rate, s - 16, c);
        me->state = s + 1;
        if (s == 19)
            Trace("Sample rate: %ld Hz.\r\n", me->sample_rate);
    } else if (s >= 20 && s <= 23) {
        addFieldByte(me, &me->channels, s - 20, c);
        me->state = s + 1;
        if (s == 23) {
            Trace("Number of channels: %ld.\r\n", me->channels);
            // Cannot wrap, since a header size below 24 was refused earlier. A size of 28 leaves 4
            // bytes to skip.
            me->hdr_size -= 24;
        }
    } else if (s == 24) {
        if (me->hdr_size > 0) {
            --me->hdr_size;
            return;
        }
        // The byte at hand is already the first sample: the block is set up only when it arrives,
        // and the byte is stored if that worked.
        beginSamples(me);
        if (me->state == kSampleState)
            storeSampleByte(me, c);
    }
}

void aiffByte(AuWriter* me, int c) {
    int s = me->state;
    if (s <= kAiffFormType && s >= kAiffFormTypeLast) {
        hdr = shiftIn(hdr, c);
        me->state = s - 1;
        if (s != kAiffFormTypeLast)
            return;
        if (hdr == kAiffForm) {
            Trace("FORM chunk specifies AIFF type.\r\n");
        } else {
            Trace("FORM chunk does not specify AIFF type!\r\n");
            fail(me);
        }
    } else if (s <= kAiffChunkId && s >= kAiffChunkIdLast) {
        hdr = shiftIn(hdr, c);
        me->state = s - 1;
    } else if (s <= kAiffChunkSize && s >= kAiffChunkSizeLast) {
        chunksize = shiftIn(chunksize, c);
        me->state = s - 1;
        if (s == kAiffChunkSizeLast)
            takeChunkHeader(me);
    } else if (s == kAiffSkipChunk) {
        if (--chunksize == 0)
            me->state = kAiffChunkId;
    } else if (s <= kAiffSsndOffset && s >= kAiffSsndOffsetLast) {
        me->offset = shiftIn(me->offset, c);
        me->state = s - 1;
        if (s == kAiffSsndOffsetLast) {
            Trace("AIFF offset is %lu.\r\n", me->offset);
            // Ready to count the four block-size bytes, which share a single state.
            me->idx = 0;
        }
    } else if (s == kAiffSsndBlockSize) {
        Trace("Blocksize byte.\r\n");
        if (c != 0) {
            Trace("Blocksize is not zero!\r\n");
            fail(me);
        } else if (++me->idx == 4) {
            // The skip state decrements first, so an offset of 0 has to go straight to the
            // samples.
            if (me->offset == 0)
                beginSamples(me);
            else
                me->state = kAiffSkipToSamples;
        }
    } else if (s == kAiffSkipToSamples) {
        if (--me->offset == 0)
            beginSamples(me);
    } else if (s == kAiffCommChannels || s == kAiffCommChannelsLast) {
        wTmp = static_cast<WORD>(s == kAiffCommChannels ? (c & 0xFF) : ((wTmp << 8) | (c & 0xFF)));
        me->state = s - 1;
        if (s == kAiffCommChannelsLast) {
            me->channels = wTmp;
            Trace("Number of channels: %ld.\r\n", me->channels);
        }
    } else if (s <= kAiffCommFrames && s >= kAiffCommFramesLast) {
        me->state = s - 1;
    } else if (s == kAiffCommBits || s == kAiffCommBitsLast) {
        wTmp = static_cast<WORD>(s == kAiffCommBits ? (c & 0xFF) : ((wTmp << 8) | (c & 0xFF)));
        me->state = s - 1;
        if (s == kAiffCommBitsLast) {
            me->size = wTmp == 16 ? 2 : 1;
            Trace("Number of bits: %u.\r\n", static_cast<UINT>(wTmp));
            // The rate comes most significant byte first, so filling temp from 9 down to 0 leaves
            // it in the order extendedToRate expects.
            me->idx = 9;
        }
    } else if (s == kAiffCommRate) {
        me->temp[me->idx--] = static_cast<BYTE>(c);
        if (me->idx >= 0)
            return;
        DWORD fraction = 0;
        me->sample_rate = extendedToRate(me->temp, &fraction);
        Trace("Sample rate is %lu.%06lu.\r\n", me->sample_rate, fraction);
        me->state = kAiffChunkId;
    }
}

void AuWriter_put_character(HTStream* stream, int c) {
    AuWriter* me = self(stream);
    int s = me->state;
    if (s == kErrorState) {
        me->bValid = 0;
    } else if (s == 0) {
        // The scratch values are shared, so the first byte of a stream clears what an earlier load
        // left in them.
        hdr = 0;
        chunksize = 0;
        wTmp = 0;
        me->magic = static_cast<DWORD>(c & 0xFF);
        me->state = 1;
    } else if (s == 1 || s == 2) {
        me->magic |= static_cast<DWORD>(c & 0xFF) << (8 * s);
        me->state = s + 1;
    } else if (s == 3) {
        me->magic |= static_cast<DWORD>(c & 0xFF) << 24;
        classifyMagic(me);
    } else if (s == kSampleState) {
        storeSampleByte(me, c);
    } else if (s > 0) {
        sunHeaderByte(me, c);
    } else {
        aiffByte(me, c);
    }
}

void AuWriter_put_string(HTStream* me, const char* s) {
    Trace(".au put_string.\r\n");
    // Stops at a zero byte, so this entry suits text only; sample data comes through the other
    // two.
    for (; s && *s; ++s)
        AuWriter_put_character(me, static_cast<unsigned char>(*s));
}

void AuWriter_write(HTStream* stream, const char* p, int n) {
    AuWriter* me = self(stream);
    if (n <= 0 || !p)
        return;
    if (me->state == kErrorState) {
        me->bValid = 0;
        return;
    }
    // The header may end anywhere inside this piece, so the whole piece goes byte by byte. Later
    // pieces take the block path below.
    if (me->state != kSampleState) {
        for (int i = 0; i < n; ++i)
            AuWriter_put_character(me, static_cast<unsigned char>(p[i]));
        return;
    }
    std::uint64_t need = (me->style == kMuLaw ? 2ull : 1ull) * static_cast<std::uint64_t>(n);
    // Room is made for the entire piece or not at all, so a piece that does not fit adds nothing.
    if (!makeRoom(me, need))
        return;
    storeSamples(me, reinterpret_cast<const BYTE*>(p), static_cast<DWORD>(n));
    endAtCap(me);
}

void AuWriter_end_document(HTStream*) {}

// The bytes to play: the declared size (in output bytes) or what arrived,
// never more than the block holds.
DWORD playLength(const AuWriter* me) {
    // Drops an incomplete last sample: 7 bytes of 16-bit sound play as 6. The caller has checked
    // that size is 1 or 2, so the division is defined.
    if (me->data_size == kUnknownSize)
        return me->loc - me->loc % static_cast<DWORD>(me->size);
    std::uint64_t declared = (me->style == kMuLaw ? 2ull : 1ull) * me->data_size;
    return declared < me->buf_size ? static_cast<DWORD>(declared) : me->buf_size;
}

void AuWriter_free(HTStream* stream) {
    AuWriter* me = self(stream);
    Trace(".au free.\r\n");
    bool playable = me->bValid && me->hBuf && (me->size == 1 || me->size == 2);
    // Checked before the format is filled in, so the narrowing to WORD below loses nothing.
    if (playable && (me->channels < kMinChannels || me->channels > kMaxChannels ||
                     me->sample_rate < kMinRate || me->sample_rate > kMaxRate)) {
        Trace("Unsupported Format!\r\n");
        playable = false;
    }
    if (!playable) {
        releaseBlock(me);
        WinFree(me);
        return;
    }
    PCMWAVEFORMAT format{};
    format.wf.wFormatTag = WAVE_FORMAT_PCM;
    format.wf.nChannels = static_cast<WORD>(me->channels);
    format.wf.nSamplesPerSec = me->sample_rate;
    // Mono µ-law at 8000 Hz gives 8000 * 1 * 2 = 16000 bytes a second, with size already 2 for the
    // expanded samples.
    format.wf.nAvgBytesPerSec = me->sample_rate * me->channels * static_cast<DWORD>(me->size);
    format.wf.nBlockAlign = static_cast<WORD>(me->channels * static_cast<DWORD>(me->size));
    format.wBitsPerSample = static_cast<WORD>(8 * me->size);
    // The block passes to the player whether or not the call succeeds, so only the stream itself
    // is freed after it.
    if (PlaySound(&format, me->buf, playLength(me), me->hBuf))
        Trace("Playing sound!\r\n");
    WinFree(me);
}

const HTStreamClass HTAuWriter = {
    "AuStream",          AuWriter_free, AuWriter_end_document, AuWriter_put_character,
    AuWriter_put_string, AuWriter_write};

// ---- The player -------------------------------------------------------------

void freeSound() {
    if (!hSnd)
        return;
    GlobalUnlock(hSnd);
    GlobalFree(hSnd);
    hSnd = nullptr;
}

// Stops the open device and closes it; its block is unprepared first.
void stopDevice() {
    if (!hwo)
        return;
    // The reset makes the driver give back the block it is playing; until then the header cannot
    // be unprepared and the device cannot be closed.
    waveOutReset(hwo);
    waveOutUnprepareHeader(hwo, &wh, sizeof wh);
    waveOutClose(hwo);
    hwo = nullptr;
}

HWND callbackWindow() {
    // Without a main window PlaySound opens the device with no callback, and the block then stays
    // until the next sound or AuCleanup.
    CWnd* frame = AfxGetMainWnd();
    return frame ? frame->GetSafeHwnd() : nullptr;
}

} // namespace

HTStream* AUStream(HTPresentation*, HTParentAnchor*, HTStream*) {
    auto* me = static_cast<AuWriter*>(WinCalloc(1, sizeof(AuWriter), kUnit, __LINE__));
    if (!me) {
        TraceOutput("%ls %ls: out of memory.\r\n", kUnit, "AUStream");
        return nullptr;
    }
    me->isa = &HTAuWriter;
    me->state = 0;
    me->magic = 0;
    // An AIFF file never sets this field, so this default is what lets its block grow.
    me->data_size = kUnknownSize;
    me->hBuf = nullptr;
    me->buf = nullptr;
    me->style = kLinear;
    me->size = 0;
    me->swap = 0;
    me->buf_size = 0;
    me->loc = 0;
    me->bValid = 1;
    Trace("Creating new .au stream.\r\n");
    return me;
}

// Takes over hData, locked, on every path: on a failed open it is freed here, otherwise hSnd keeps
// it. Returns 1 once the block is queued and does not wait for it to play.
int PlaySound(const PCMWAVEFORMAT* format, BYTE* data, DWORD length, HGLOBAL hData) {
    if (hwo) {
        Trace("Closing wave device!\r\n");
        // Set while a running sound is being cut off, and cleared by AuPlaybackDone or AuCleanup.
        bSoundDeviceReset = 1;
        stopDevice();
    }
    if (hSnd) {
        Trace("Freeing wave memory!\r\n");
        // Comes after the device is closed, since the driver reads from this block while it plays.
        freeSound();
    }
    HWND window = callbackWindow();
    MMRESULT err = waveOutOpen(
        &hwo, WAVE_MAPPER, &format->wf, reinterpret_cast<std::uintptr_t>(window),
        reinterpret_cast<std::uintptr_t>(hData), window ? CALLBACK_WINDOW : CALLBACK_NULL);
    if (err != MMSYSERR_NOERROR) {
        Trace("Couldn't open wave device - err = \"%ls\"!\r\n", waveErrStrings(err));
        // Only an opened device is closed.
        hwo = nullptr;
        GlobalUnlock(hData);
        GlobalFree(hData);
        return 0;
    }
    hSnd = hData;
    Trace("Opened wave device OK!\r\n");
    wh = WAVEHDR{};
    wh.lpData = reinterpret_cast<LPSTR>(data);
    wh.dwBufferLength = length;
    wh.dwFlags = 0;
    wh.dwLoops = 0;
    if (waveOutPrepareHeader(hwo, &wh, sizeof wh) == MMSYSERR_NOERROR &&
        waveOutWrite(hwo, &wh, sizeof wh) == MMSYSERR_NOERROR)
        return 1;
    // The device is given up, but hSnd still holds the block; the next PlaySound or AuCleanup
    // frees it.
    waveOutUnprepareHeader(hwo, &wh, sizeof wh);
    waveOutClose(hwo);
    hwo = nullptr;
    Trace("Failed to write data to device!\r\n");
    return 0;
}

const char* waveErrStrings(MMRESULT code) {
    switch (code) {
    case MMSYSERR_BADDEVICEID:
        return "Specified device ID is out of range.";
    case MMSYSERR_ALLOCATED:
        return "Specified resource is already allocated.";
    case MMSYSERR_NOMEM:
        return "Unable to allocate or lock memory.";
    case WAVERR_BADFORMAT:
        return "Attempted to open with an unsupported wave format.";
    case WAVERR_SYNC:
        return "Attempted to open a synchronous driver without specifying the WAVE_ALLOWSYNC flag.";
    default:
        return "Unspecified error.";
    }
}

void swapLongs(DWORD* values, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        DWORD v = values[i];
        // Reverses the four bytes in place: 0x12345678 becomes 0x78563412.
        values[i] = (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
    }
}

void swapShorts(WORD* values, DWORD count) {
    for (DWORD i = 0; i < count; ++i)
        values[i] = static_cast<WORD>((values[i] >> 8) | (values[i] << 8));
}

void AuPlaybackDone(HWAVEOUT device) {
    // A notification of a sound that was cut off leaves the one now playing.
    if (hwo && device == hwo) {
        Trace("Closing wave device!\r\n");
        waveOutUnprepareHeader(hwo, &wh, sizeof wh);
        waveOutClose(hwo);
        hwo = nullptr;
        Trace("Freeing wave memory!\r\n");
        freeSound();
    }
    bSoundDeviceReset = 0;
}

void AuCleanup() {
    // The device goes first, because it may still be reading the block. Both steps do nothing when
    // there is nothing left, so a second call is harmless.
    stopDevice();
    freeSound();
    bSoundDeviceReset = 0;
}
