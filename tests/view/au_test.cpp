// The audio stream and the player, against the recording wave device: headers
// and samples made here byte by byte, files made by sox (with sox's own decoding
// of the same file as the expected samples), the caps, and the player's
// handling of the device, a cut-off sound and the end of playback.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "library/htaccess.h"
#include "library/htformat.h"
#include "library/htinit.h"
#include "library/htupcall.h"
#include "library/winutils.h"
#include "platform/kernel/memory.h"
#include "platform/testing/mmsystem.h"
#include "view/au.h"

namespace {

// The braces build the string from a list of four chars, so zero bytes are kept: 24 becomes 00 00
// 00 18, four bytes long, where a C string would end at the first zero.
std::string be32(DWORD v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
std::string le32(DWORD v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}
std::string be16(WORD v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}

// As a declared data size this means the length is not known in advance; the player then has to
// grow its block while samples arrive.
constexpr DWORD kUnknown = 0xFFFFFFFF;

// The five words behind the magic, in file order; with the magic they make the 24 bytes that
// headerSize defaults to. Of the encodings, 1 is µ-law, 2 signed 8-bit and 3 signed 16-bit
// samples. The defaults describe µ-law, mono, 8000 Hz, of unknown length.
struct SunHeader {
    DWORD headerSize = 24;
    DWORD dataSize = kUnknown;
    DWORD encoding = 1;
    DWORD rate = 8000;
    DWORD channels = 1;
};

// A Sun file (big-endian, ".snd") or a DEC one (little-endian, ".sd\0" read
// backwards), the annotation bytes filled with 'A'.
std::string sunFile(const SunHeader& h, const std::string& samples, bool dec = false) {
    // One byte order serves all five header words. The samples are appended as given, so a 16-bit
    // test has to expect them in the order that the chosen header implies.
    auto put = [dec](DWORD v) { return dec ? le32(v) : be32(v); };
    // The DEC magic begins with a zero byte, so its length is passed explicitly; without it the
    // string would come out empty.
    std::string f = dec ? std::string("\0ds.", 4) : std::string(".snd");
    f += put(h.headerSize) + put(h.dataSize) + put(h.encoding) + put(h.rate) + put(h.channels);
    // Only sizes from 25 to 999 add bytes. A headerSize of 16 still yields a full 24-byte header
    // that merely claims 16, which is what the test of a refused size needs.
    if (h.headerSize > 24 && h.headerSize < 1000)
        f += std::string(h.headerSize - 24, 'A');
    return f + samples;
}

// The 80-bit extended float of an integer rate, most significant byte first.
std::string extended(DWORD rate) {
    // Zero has no highest set bit, so the search below would run past bit 0. Ten zero bytes are
    // the format's own zero.
    if (rate == 0)
        return std::string(10, '\0');
    int top = 31;
    while (!(rate & (1u << top)))
        --top;
    // This format stores the leading 1 explicitly, so the highest set bit of the rate must land in
    // bit 63. For 8000 the top bit is 12: the exponent is 16383 + 12 = 0x400B, the mantissa starts
    // with FA, and the result is 40 0B FA followed by seven zero bytes.
    unsigned long long mantissa = static_cast<unsigned long long>(rate) << (63 - top);
    std::string s = be16(static_cast<WORD>(16383 + top));
    for (int i = 7; i >= 0; --i)
        s += static_cast<char>(mantissa >> (8 * i));
    return s;
}

// The size field counts the body without its padding: "abc" gets size 3 but takes four bytes, so
// that the next chunk starts at an even offset. The id must have four characters.
std::string chunk(const std::string& id, const std::string& body) {
    std::string c = id + be32(static_cast<DWORD>(body.size())) + body;
    if (body.size() % 2)
        c += '\0';
    return c;
}

// The body is 18 bytes: 2 + 4 + 2 + 10. The frame count is written as 0 throughout, and sounds
// still have to play whole, so the player may not take its length from here.
std::string comm(WORD channels, WORD bits, const std::string& rate80) {
    return chunk("COMM", be16(channels) + be32(0) + be16(bits) + rate80);
}

// The filler of `offset` bytes sits between the two words and the samples and is part of the chunk
// size: 64 samples behind an offset of 6 give 8 + 6 + 64 = 78. An 'O' among the played samples
// would mean that the offset was not skipped.
std::string ssnd(const std::string& samples, DWORD offset = 0, DWORD blockSize = 0) {
    return chunk("SSND", be32(offset) + be32(blockSize) + std::string(offset, 'O') + samples);
}

// The FORM size covers the four letters "AIFF" and the chunks, but not the eight bytes of "FORM"
// and the size itself.
std::string aiff(const std::string& chunks) {
    return "FORM" + be32(static_cast<DWORD>(4 + chunks.size())) + "AIFF" + chunks;
}

// What one load of a sound left with the recording device.
struct Played {
    std::vector<platform::RecordedWaveBlock> blocks;
    std::string trace;
    bool played() const { return !blocks.empty(); }
    // Only the first block is looked at, and a refused sound gives an empty string, so a table can
    // state "" as the expected samples without testing played() first.
    std::string samples() const { return blocks.empty() ? "" : blocks[0].samples; }
};

std::string ulaw16(const std::string& bytes);

// Each test runs against the recording device, and each ends with a check that the player gave
// back its memory and its device. A test may therefore leave a sound playing.
class Audio : public ::testing::Test {
  protected:
    // The bytes held now are the baseline that TearDown and some tests compare with, so it has to
    // be taken before a sound is loaded.
    void SetUp() override {
        platform::UseRecordingWaveDevice(true);
        held = platform::HeldBytes();
    }
    // AuCleanup comes first because the last sound's block and device are still held after a
    // normal play(). The recording device is switched off last, since the cleanup and the count of
    // open devices still refer to it.
    void TearDown() override {
        AuCleanup();
        EXPECT_EQ(held, platform::HeldBytes()) << "every sample block is freed";
        EXPECT_EQ(0, platform::OpenWaveDevices());
        platform::UseRecordingWaveDevice(false);
    }
    // The first `oneByOne` bytes go in one at a time (as the HTTP reader hands
    // over the bytes behind the header), the rest in blocks of `block`.
    Played play(const std::string& data, std::size_t oneByOne = 0, std::size_t block = 2048) {
        // The recording grows over all plays of a test; remembering its length lets this call
        // return only the blocks it added itself.
        std::size_t before = platform::RecordedWaveOutput().blocks.size();
        CapturedOutput out;
        // The trace is on only while the stream lives. The tests recognise most decisions of the
        // parser by these lines, so nothing would be found in `out` without it.
        WWW_TraceFlag = 1;
        HTStream* s = AUStream(nullptr, nullptr, nullptr);
        EXPECT_TRUE(s);
        // Both loops share the index, so the second goes on where the first stopped. With 125
        // bytes, oneByOne 30 and block 33, the stream gets 30 single bytes and then blocks of 33,
        // 33 and 29. A block of 0 would loop forever.
        std::size_t i = 0;
        for (; i < oneByOne && i < data.size(); ++i)
            s->isa->put_character(s, static_cast<unsigned char>(data[i]));
        for (; i < data.size(); i += block)
            s->isa->put_block(s, data.data() + i,
                              static_cast<int>(std::min(block, data.size() - i)));
        s->isa->end_document(s);
        s->isa->free(s);
        WWW_TraceFlag = 0;
        Played p;
        const auto& all = platform::RecordedWaveOutput().blocks;
        // The blocks are copied out of the recording, so a result stays usable while later plays
        // add to it.
        p.blocks.assign(all.begin() + static_cast<long>(before), all.end());
        p.trace = out.all();
        return p;
    }
    // An empty `line` is found in any trace, so a table entry with "" asks for no message at all.
    static bool has(const Played& p, const std::string& line) {
        return p.trace.find(line) != std::string::npos;
    }
    DWORD held = 0;
};

std::string ulaw16(const std::string& bytes) {
    // G.711: the complement of the byte gives sign, exponent and mantissa.
    std::string out;
    for (unsigned char b : bytes) {
        // Worked through for 0x00: u is 0xFF, the mantissa gives 15 * 8 + 132 = 252, shifted by 7
        // that is 32256, less 132 leaves 32124, and the sign bit makes it -32124. For 0x7F, u is
        // 0x80 and the result is 132 - 132 = 0.
        int u = ~b & 0xFF;
        int m = ((((u & 0x0F) << 3) + 0x84) << ((u >> 4) & 7)) - 0x84;
        int v = (u & 0x80) ? -m : m;
        // The low byte goes first, since the wave device takes 16-bit samples in little-endian
        // order.
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    }
    return out;
}

// Turns signed 8-bit samples into the unsigned ones that a wave device takes: flipping the top bit
// adds 128 modulo 256, so silence 0x00 becomes 0x80 and 'a' (0x61) becomes 0xE1.
std::string invertTopBits(std::string s) {
    for (char& c : s)
        c = static_cast<char>(c ^ 0x80);
    return s;
}

// Turns big-endian 16-bit samples into little-endian ones. A last byte without a partner stays as
// it is.
std::string exchangePairs(std::string s) {
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        std::swap(s[i], s[i + 1]);
    return s;
}

// Starts 11, 48, 85. As 37 is odd, the sequence repeats only after 256 bytes and neighbours always
// differ, so a lost, doubled or swapped byte shows up in a comparison.
std::string ramp(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<char>((i * 37 + 11) & 0xFF);
    return s;
}

} // namespace

TEST_F(Audio, UlawExpansionIsTheG711Table) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    SunHeader h;
    h.dataSize = 256;
    Played p = play(sunFile(h, all));
    ASSERT_TRUE(p.played()) << p.trace;
    EXPECT_EQ(ulaw16(all), p.samples());
    // Puts a sample together from its low and high byte. The unsigned casts keep a low byte of
    // 0x80 or more from spreading its sign into the high byte.
    auto at = [&](int i) {
        return static_cast<short>((static_cast<unsigned char>(p.samples()[2 * i + 1]) << 8) |
                                  static_cast<unsigned char>(p.samples()[2 * i]));
    };
    // Fixed numbers for both ends and both zeros, so that an error shared by ulaw16 and the player
    // would still be noticed.
    EXPECT_EQ(-32124, at(0x00));
    EXPECT_EQ(0, at(0x7F));
    EXPECT_EQ(32124, at(0x80));
    EXPECT_EQ(0, at(0xFF));
}

TEST_F(Audio, SunAndDecHeadersDecodeInEveryFeeding) {
    const std::string bytes = ramp(101);
    struct Case {
        const char* what;
        SunHeader header;
        bool dec;
        std::string expected;
        WORD bits;
        std::vector<std::string> lines;
    };
    SunHeader mulaw;
    mulaw.dataSize = 101;
    SunHeader lin8 = mulaw;
    lin8.encoding = 2;
    lin8.rate = 11025;
    lin8.channels = 1;
    // Two channels of 16 bits make a frame of 4 bytes, so the 101 bytes are cut to 100, which is
    // 25 whole frames.
    SunHeader lin16 = mulaw;
    lin16.encoding = 3;
    lin16.dataSize = 100;
    lin16.channels = 2;
    // The header grows to 28 bytes, and the four 'A's behind its last word must be passed over; if
    // they were played, the samples would be shifted.
    SunHeader annotated = mulaw;
    annotated.headerSize = 28;
    const Case cases[] = {
        {"µ-law, Sun",
         mulaw,
         false,
         ulaw16(bytes),
         16,
         {"Found inverted Sun/NeXT magic word.\r\n", "Sun u-Law encoding.\r\n",
          "Sun/DEC/NeXT header size: 0x18 = 24.\r\n", "Data size: 0x65 = 101.\r\n",
          "Sample rate: 8000 Hz.\r\n", "Number of channels: 1.\r\n", "Playing sound!\r\n"}},
        {"µ-law, DEC", mulaw, true, ulaw16(bytes), 16, {"Found DEC magic word.\r\n"}},
        {"signed 8-bit", lin8, false, invertTopBits(bytes), 8, {"Sun linear 8-bit encoding.\r\n"}},
        {"signed 16-bit, big-endian",
         lin16,
         false,
         exchangePairs(bytes.substr(0, 100)),
         16,
         {"Sun linear 16-bit encoding.\r\n"}},
        {"signed 16-bit, DEC",
         lin16,
         true,
         bytes.substr(0, 100),
         16,
         {"Found DEC magic word.\r\n"}},
        {"four annotation bytes", annotated, false, ulaw16(bytes), 16, {"0x1c = 28"}},
    };
    struct Feeding {
        std::size_t oneByOne, block;
    };
    // The stream must keep its place wherever a call ends. Blocks of 3 split the magic, {7, 5}
    // switches from characters to blocks inside the second word, {30, 33} does so six bytes into
    // the samples or just behind the annotation, and 1000 exceeds the longest file, so that all of
    // it goes through put_character.
    const Feeding feedings[] = {{0, 4096}, {0, 1}, {0, 3}, {7, 5}, {30, 33}, {1000, 1}};
    for (const Case& c : cases) {
        std::string file = sunFile(c.header, bytes.substr(0, c.header.dataSize), c.dec);
        for (const Feeding& f : feedings) {
            Played p = play(file, f.oneByOne, f.block);
            ASSERT_EQ(1u, p.blocks.size()) << c.what << " " << f.block << "\n" << p.trace;
            EXPECT_EQ(c.expected, p.samples()) << c.what << " in blocks of " << f.block;
            EXPECT_EQ(c.header.rate, p.blocks[0].format.wf.nSamplesPerSec) << c.what;
            EXPECT_EQ(c.header.channels, p.blocks[0].format.wf.nChannels) << c.what;
            // For µ-law these are the 16 bits of the expanded samples, not the 8 of the file; the
            // block alignment and the byte rate below follow from them, as in 8000 * 1 * 16 / 8 =
            // 16000.
            EXPECT_EQ(c.bits, p.blocks[0].format.wBitsPerSample) << c.what;
            EXPECT_EQ(c.header.channels * c.bits / 8, p.blocks[0].format.wf.nBlockAlign);
            EXPECT_EQ(c.header.rate * c.header.channels * c.bits / 8,
                      p.blocks[0].format.wf.nAvgBytesPerSec);
            for (const std::string& line : c.lines)
                EXPECT_TRUE(has(p, line)) << c.what << ": " << line << "\n" << p.trace;
        }
    }
}

TEST_F(Audio, DeclaredAndUnknownSizes) {
    const std::string bytes = ramp(40);
    SunHeader declared;
    declared.encoding = 2;
    declared.dataSize = 40;
    SunHeader unknown = declared;
    unknown.dataSize = kUnknown;

    struct Case {
        const char* what;
        std::string file;
        std::size_t block;
        bool plays;
        std::string expected;
        const char* line;
    };
    const std::string big = ramp(70000);
    // The block size decides where the surplus falls. With 32, the 67 bytes arrive as 32, 32 and
    // 3, so "xyz" is a surplus block of its own. With 41, the first block carries the header and
    // 17 samples, and the second holds 23 good samples plus "xyz"; dropping it leaves 23 zero
    // bytes. Surplus in the last call still plays, but a further call after it refuses the sound.
    const Case cases[] = {
        {"exactly the declared bytes", sunFile(declared, bytes), 8, true, invertTopBits(bytes), ""},
        {"one byte too many, last", sunFile(declared, bytes + "x"), 1, true, invertTopBits(bytes),
         "Too many bytes in stream!\r\n"},
        {"a block too many, last", sunFile(declared, bytes + "xyz"), 32, true, invertTopBits(bytes),
         "Too many bytes in stream!\r\n"},
        {"too many, then more", sunFile(declared, bytes + "xyz"), 1, false, "",
         "Too many bytes in stream!\r\n"},
        // The block that does not fit is dropped whole.
        {"a block across the end", sunFile(declared, bytes + "xyz"), 41, true,
         invertTopBits(bytes.substr(0, 17)) + std::string(23, '\0'),
         "Too many bytes in stream!\r\n"},
        {"fewer than declared", sunFile(declared, bytes.substr(0, 10)), 3, true,
         invertTopBits(bytes.substr(0, 10)) + std::string(30, '\0'), ""},
        {"unknown size, grown twice", sunFile(unknown, big), 2048, true, invertTopBits(big), ""},
    };
    for (const Case& c : cases) {
        Played p = play(c.file, 0, c.block);
        EXPECT_EQ(c.plays, p.played()) << c.what << "\n" << p.trace;
        EXPECT_EQ(c.expected, p.samples()) << c.what;
        EXPECT_TRUE(has(p, c.line)) << c.what << ": " << c.line;
    }
    // Unknown µ-law: the block is counted in output bytes; an odd 16-bit
    // count plays whole samples only.
    SunHeader mu = unknown;
    mu.encoding = 1;
    EXPECT_EQ(ulaw16(big), play(sunFile(mu, big)).samples());
    SunHeader w = unknown;
    // The 39 bytes hold 19 samples of two bytes; the odd last byte is left out rather than played
    // as half a sample.
    w.encoding = 3;
    EXPECT_EQ(exchangePairs(bytes.substr(0, 38)),
              play(sunFile(w, bytes.substr(0, 39)), 0, 5).samples());
}

TEST_F(Audio, RefusedHeadersPlayNothing) {
    SunHeader h;
    h.dataSize = 4;
    SunHeader small = h;
    small.headerSize = 16;
    SunHeader odd = h;
    odd.encoding = 27;
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> lines;
    };
    // Its first 20 bytes end just before the channel count, so the data size has been read and
    // traced although the header is incomplete.
    const std::string full = sunFile(h, "abcd");
    const Case cases[] = {
        {"empty", "", {}},
        {"ends in the magic", ".sn", {}},
        {"ends in the header", full.substr(0, 20), {"Data size: 0x4 = 4.\r\n"}},
        {"no magic",
         "RIFF" + full.substr(4),
         {"Sun/NeXT/DEC header doesn't start with magic word.\r\n"}},
        {"header size 16", sunFile(small, "abcd"), {"Incorrect header size.\r\n"}},
        {"encoding 27",
         sunFile(odd, "abcd"),
         {"Encoding: 0x1b.\r\n", "Unsupported encoding in Sun/NeXT header.\r\nOnly U-law, signed "
                                 "bytes, and signed words are supported.\r\n"}},
    };
    for (const Case& c : cases) {
        // One byte per call makes the refusal happen between calls, with more data still to come;
        // one large block makes it happen with the rest of the data in the same call.
        for (std::size_t block : {std::size_t{1}, std::size_t{4096}}) {
            Played p = play(c.file, 0, block);
            EXPECT_FALSE(p.played()) << c.what;
            EXPECT_TRUE(has(p, ".au free.\r\n")) << c.what;
            for (const std::string& line : c.lines)
                EXPECT_TRUE(has(p, line)) << c.what << ": " << line << "\n" << p.trace;
        }
    }
}

TEST_F(Audio, AiffChunksInFileOrder) {
    const std::string bytes = ramp(64);
    struct Case {
        const char* what;
        std::string file;
        bool plays;
        std::string expected;
        WORD bits;
        std::vector<std::string> lines;
    };
    const std::string mono16 = comm(1, 16, extended(22050));
    // Chunks may come in any order up to SSND, whose data runs to the end of the input; a NAME
    // behind it is heard as samples. COMM must therefore come first, or the sample size is still
    // unset when the samples begin. Only a COMM of 18 bytes, a block size of 0 and the form type
    // AIFF are accepted.
    const Case cases[] = {
        {"COMM, odd NAME, SSND",
         aiff(mono16 + chunk("NAME", "abc") + ssnd(bytes)),
         true,
         exchangePairs(bytes),
         16,
         {"Found inverted AIFF magic word.\r\n", "FORM chunk specifies AIFF type.\r\n",
          "COMM chunk found.\r\n", "Number of channels: 1.\r\n", "Number of bits: 16.\r\n",
          "Sample rate is 22050.000000.\r\n", "Unrecognized chunk 0x4e414d45 found.  Skipping.\r\n",
          "SSND chunk found.\r\n", "AIFF offset is 0.\r\n", "Blocksize byte.\r\n"}},
        {"empty chunk, 8-bit stereo",
         aiff(chunk("ANNO", "") + comm(2, 8, extended(11025)) + ssnd(bytes)),
         true,
         invertTopBits(bytes),
         8,
         {"Unrecognized chunk 0x414e4e4f found."}},
        {"SSND offset skipped",
         aiff(mono16 + ssnd(bytes, 6)),
         true,
         exchangePairs(bytes),
         16,
         {"AIFF offset is 6.\r\n"}},
        {"chunks after SSND play as samples",
         aiff(mono16 + ssnd(bytes) + chunk("NAME", "zz")),
         true,
         exchangePairs(bytes + chunk("NAME", "zz")),
         16,
         {}},
        {"SSND before COMM",
         aiff(ssnd(bytes) + mono16),
         false,
         "",
         0,
         {"Unsupported option - not 8- or 16-bit size for SIGN2 encoding!\r\n"}},
        {"non-zero block size",
         aiff(mono16 + ssnd(bytes, 0, 8)),
         false,
         "",
         0,
         {"Blocksize is not zero!\r\n"}},
        {"COMM of 20 bytes",
         aiff(chunk("COMM", std::string(20, '\1')) + ssnd(bytes)),
         false,
         "",
         0,
         {"COMM chunk has incorrect chunksize 0x14.\r\n"}},
        {"not AIFF",
         "FORM" + be32(100) + "AIFC" + mono16 + ssnd(bytes),
         false,
         "",
         0,
         {"FORM chunk does not specify AIFF type!\r\n"}},
    };
    for (const Case& c : cases) {
        // Blocks of 7 do not line up with the four-byte ids and sizes, so these get split over two
        // calls.
        for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            Played p = play(c.file, 0, block);
            ASSERT_EQ(c.plays, p.played()) << c.what << "\n" << p.trace;
            EXPECT_EQ(c.expected, p.samples()) << c.what << " in blocks of " << block;
            // A refused sound has no block whose format could be read.
            if (c.plays) {
                EXPECT_EQ(c.bits, p.blocks[0].format.wBitsPerSample) << c.what;
            }
            for (const std::string& line : c.lines)
                EXPECT_TRUE(has(p, line)) << c.what << ": " << line << "\n" << p.trace;
        }
    }
}

TEST_F(Audio, AiffSampleRatesAreTruncatedAndCheckedBeforeTheDevice) {
    // 8000.75: exponent 12, the fraction in the bits under the integer part.
    std::string fractional = be16(16383 + 12);
    // With exponent 12, bit 63 stands for 4096 and bit 51 for 1, so bits 50 and 49 are a half and
    // a quarter; 3 << 49 sets both and adds 0.75.
    unsigned long long m = (8000ull << 51) | (3ull << 49);
    for (int i = 7; i >= 0; --i)
        fractional += static_cast<char>(m >> (8 * i));
    std::string negative = extended(8000);
    // The top bit of the first byte is the sign, which makes this -8000.
    negative[0] = static_cast<char>(negative[0] | 0x80);
    // The exponent is 40 and only the leading bit is set, which gives 2 to the power of 40. A
    // conversion to 32 bits before the range check could turn that into some other number.
    std::string huge = be16(16383 + 40) + std::string("\x80\0\0\0\0\0\0\0", 8);
    // An exponent with all its bits set and a mantissa of just the leading bit is how the format
    // writes infinity.
    std::string infinity = std::string("\x7F\xFF\x80\0\0\0\0\0\0\0", 10);
    struct Case {
        const char* what;
        std::string rate80;
        DWORD rate; // 0: refused
    };
    // The limits 1000 and 192000 are themselves accepted, and the nearest whole rates outside them
    // are refused.
    const Case cases[] = {
        {"44100", extended(44100), 44100},  {"8000.75 truncated", fractional, 8000},
        {"lowest", extended(1000), 1000},   {"highest", extended(192000), 192000},
        {"too low", extended(999), 0},      {"too high", extended(192001), 0},
        {"zero", std::string(10, '\0'), 0}, {"negative", negative, 0},
        {"beyond 32 bits", huge, 0},        {"infinity", infinity, 0},
    };
    for (const Case& c : cases) {
        Played p = play(aiff(comm(1, 8, c.rate80) + ssnd("abcd")));
        DWORD played = p.played() ? p.blocks[0].format.wf.nSamplesPerSec : 0;
        EXPECT_EQ(c.rate, played) << c.what << "\n" << p.trace;
    }
    // The trace shows the rate as read from the file, with its fraction, although the device is
    // opened with 8000.
    Played p = play(aiff(comm(1, 8, fractional) + ssnd("ab")));
    EXPECT_TRUE(has(p, "Sample rate is 8000.750000.\r\n")) << p.trace;
}

TEST_F(Audio, ChannelCountsOutsideOneToEightAreRefused) {
    // 0x10001 is there because the wave format keeps the channel count in 16 bits, where it would
    // turn into 1; the range has to be checked on the full 32-bit value.
    for (DWORD channels : {0u, 1u, 8u, 9u, 0x10001u}) {
        SunHeader h;
        h.channels = channels;
        h.dataSize = 16;
        Played p = play(sunFile(h, ramp(16)));
        EXPECT_EQ(channels >= 1 && channels <= 8, p.played()) << channels;
    }
}

TEST_F(Audio, SizesFromTheFileAreCapped) {
    // A declared size whose doubling overflows 32 bits: the block is the cap,
    // and the declared length played is cut to what the block holds.
    SunHeader h;
    // Expanded to 16 bits this would need 0x100000002 bytes, which is 2 when cut to 32 bits.
    h.dataSize = 0x80000001;
    Played p = play(sunFile(h, "\x80\x80"));
    ASSERT_TRUE(p.played()) << p.trace;
    EXPECT_EQ(64u * 1024 * 1024, p.samples().size());
    // The µ-law byte 0x80 expands to 32124, or 0x7D7C, stored low byte first. The rest of the
    // block was not filled from the file and has to be zero.
    EXPECT_EQ(std::string("\x7C\x7D\x7C\x7D", 4), p.samples().substr(0, 4));
    EXPECT_EQ(std::string(16, '\0'), p.samples().substr(4, 16));

    // An unknown size stops growing at the cap: the block that crosses it is
    // refused, and being the last one, what came before plays.
    SunHeader u;
    u.encoding = 2;
    const std::string chunkOfSamples(1024 * 1024, 'a');
    // The stream is fed by hand because the header, the 64 blocks and the last byte must be
    // separate calls; the equal blocks of play() would not end exactly at the cap.
    HTStream* s = AUStream(nullptr, nullptr, nullptr);
    std::string head = sunFile(u, "");
    s->isa->put_block(s, head.data(), static_cast<int>(head.size()));
    for (int i = 0; i < 64; ++i)
        s->isa->put_block(s, chunkOfSamples.data(), static_cast<int>(chunkOfSamples.size()));
    s->isa->put_block(s, "b", 1);
    s->isa->end_document(s);
    s->isa->free(s);
    const auto& blocks = platform::RecordedWaveOutput().blocks;
    // The first block is the one from the µ-law sound above.
    ASSERT_EQ(2u, blocks.size());
    EXPECT_EQ(64u * 1024 * 1024, blocks[1].samples.size());
    // This is 'a' with its top bit flipped; the refused 'b' would have left 0xE2.
    EXPECT_EQ('\xE1', blocks[1].samples.back());
}

// sox writes the files and decodes them again into the raw samples the
// device must receive.
TEST_F(Audio, FilesWrittenBySoxPlayAsSoxDecodesThem) {
    ScopedHome home;
    struct Case {
        const char* file;
        const char* make;   // sox options of the written file
        const char* decode; // sox options of the raw samples expected
        DWORD rate;
        WORD channels, bits;
    };
    // The decode options describe what the device takes, not what the file holds: 16-bit samples
    // signed and little-endian, 8-bit samples unsigned.
    const Case cases[] = {
        {"mulaw.au", "-r 8000 -c 1 -e u-law", "-e signed-integer -b 16 -L", 8000, 1, 16},
        {"lin8.au", "-r 11025 -c 1 -e signed-integer -b 8", "-e unsigned-integer -b 8", 11025, 1,
         8},
        {"lin16.au", "-r 22050 -c 2 -e signed-integer -b 16", "-e signed-integer -b 16 -L", 22050,
         2, 16},
        {"s16.aiff", "-r 16000 -c 2 -e signed-integer -b 16", "-e signed-integer -b 16 -L", 16000,
         2, 16},
        {"s8.aiff", "-r 8000 -c 1 -e signed-integer -b 8", "-e unsigned-integer -b 8", 8000, 1, 8},
    };
    for (const Case& c : cases) {
        std::string file = home.path(c.file);
        std::string raw = file + ".raw";
        // -n gives sox no input file, so that synth makes the tone itself. -D turns off dithering,
        // whose random noise would otherwise make the two conversions differ.
        std::string make = std::string("sox -D -n ") + c.make + " " + file +
                           " synth 0.2 sine 440 gain -3 2>/dev/null";
        std::string decode = "sox -D " + file + " -t raw " + c.decode + " " + raw + " 2>/dev/null";
        ASSERT_EQ(0, std::system(make.c_str())) << make;
        ASSERT_EQ(0, std::system(decode.c_str())) << decode;
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ifstream rin(raw, std::ios::binary);
        std::string expected((std::istreambuf_iterator<char>(rin)), {});
        // Guards the comparison below, which would mean nothing if sox had written an empty file.
        ASSERT_FALSE(expected.empty());
        Played p = play(bytes, 40, 2048);
        ASSERT_TRUE(p.played()) << c.file << "\n" << p.trace;
        EXPECT_EQ(expected, p.samples()) << c.file;
        EXPECT_EQ(c.rate, p.blocks[0].format.wf.nSamplesPerSec) << c.file;
        EXPECT_EQ(c.channels, p.blocks[0].format.wf.nChannels) << c.file;
        EXPECT_EQ(c.bits, p.blocks[0].format.wBitsPerSample) << c.file;
    }
}

TEST_F(Audio, ASecondSoundCutsOffTheFirstAndItsDoneLeavesTheSecond) {
    SunHeader h;
    h.dataSize = 4;
    Played first = play(sunFile(h, "abcd"));
    ASSERT_TRUE(first.played());
    // The next sound overwrites both globals, so the handles are kept here to tell the old device
    // and block from the new ones.
    HWAVEOUT a = hwo;
    HGLOBAL blockA = hSnd;
    ASSERT_TRUE(a && blockA);
    Played second = play(sunFile(h, "efgh"));
    ASSERT_TRUE(second.played());
    HWAVEOUT b = hwo;
    EXPECT_NE(a, b);
    // Set because starting the second sound had to reset the device of the first; it is back at 0
    // below, once the notifications of both cut-off devices have arrived.
    EXPECT_EQ(1, bSoundDeviceReset);
    EXPECT_TRUE(has(second, "Closing wave device!\r\n"));
    EXPECT_TRUE(has(second, "Freeing wave memory!\r\n"));
    EXPECT_EQ(0u, GlobalSize(blockA)) << "the first block is gone";
    Played third = play(sunFile(h, "ijkl"));
    HWAVEOUT c = hwo;

    // The cut-off devices' notifications arrive after the third sound began.
    AuPlaybackDone(a);
    AuPlaybackDone(b);
    EXPECT_EQ(c, hwo);
    EXPECT_TRUE(hSnd);
    EXPECT_EQ(0, bSoundDeviceReset);
    EXPECT_EQ(1, platform::OpenWaveDevices());
    // Its own notification closes it and frees its block.
    platform::FinishRecordedPlayback();
    AuPlaybackDone(c);
    EXPECT_FALSE(hwo);
    EXPECT_FALSE(hSnd);
    // Every cut-off block was unprepared once the reset had taken it back.
    const std::vector<std::string> one = {"open", "prepare", "write"};
    const std::vector<std::string> cut = {"reset", "unprepare", "close"};
    std::vector<std::string> expected;
    for (const auto* part : {&one, &cut, &one, &cut, &one})
        expected.insert(expected.end(), part->begin(), part->end());
    // A sound that ends by itself needs no reset, as the device has already handed its block back.
    expected.push_back("unprepare");
    expected.push_back("close");
    EXPECT_EQ(expected, platform::RecordedWaveOutput().calls);
}

TEST_F(Audio, AFailedOpenOrWriteLeavesNoDeviceAndClosesOnlyAnOpenedOne) {
    SunHeader h;
    h.dataSize = 4;
    // The setting stays until it is changed, so it is put back to MMSYSERR_NOERROR before the
    // write is made to fail. The recording notes a failed call with its code, hence "open=32" and
    // "write=7".
    platform::FailRecordingWaveOpen(WAVERR_BADFORMAT);
    Played p = play(sunFile(h, "abcd"));
    EXPECT_FALSE(p.played());
    EXPECT_TRUE(has(p, "Couldn't open wave device - err = \"Attempted to open with an unsupported "
                       "wave format.\"!\r\n"))
        << p.trace;
    EXPECT_FALSE(has(p, "Playing sound!"));
    EXPECT_FALSE(hwo);
    EXPECT_FALSE(hSnd);
    EXPECT_EQ(held, platform::HeldBytes()) << "the refused block is freed";
    EXPECT_EQ((std::vector<std::string>{"open=32"}), platform::RecordedWaveOutput().calls);

    platform::FailRecordingWaveOpen(MMSYSERR_NOERROR);
    platform::FailRecordingWaveWrite(MMSYSERR_NOMEM);
    p = play(sunFile(h, "abcd"));
    EXPECT_TRUE(has(p, "Failed to write data to device!\r\n"));
    EXPECT_FALSE(hwo);
    // After a failed write the device is unprepared and closed at once, but the block stays in
    // hSnd, unlike after a failed open.
    EXPECT_TRUE(hSnd) << "held until the next sound";
    EXPECT_EQ(
        (std::vector<std::string>{"open=32", "open", "prepare", "write=7", "unprepare", "close"}),
        platform::RecordedWaveOutput().calls);
    // The next sound frees it; with no device open, nothing is reset or closed.
    platform::FailRecordingWaveWrite(MMSYSERR_NOERROR);
    p = play(sunFile(h, "abcd"));
    EXPECT_TRUE(p.played());
    EXPECT_FALSE(has(p, "Closing wave device!"));
    EXPECT_TRUE(has(p, "Freeing wave memory!\r\n"));
    EXPECT_EQ(0, bSoundDeviceReset);
}

TEST_F(Audio, ShutDownStopsTheSoundClosesTheDeviceAndFreesTheBlock) {
    SunHeader h;
    h.dataSize = 4;
    ASSERT_TRUE(play(sunFile(h, "abcd")).played());
    // TearDown calls this a second time, so it also has to work when nothing is held any more.
    AuCleanup();
    EXPECT_FALSE(hwo);
    EXPECT_FALSE(hSnd);
    EXPECT_EQ(0, platform::OpenWaveDevices());
    EXPECT_EQ(held, platform::HeldBytes());
    const auto& calls = platform::RecordedWaveOutput().calls;
    // The order matters: the reset takes the block back from the device, only then can it be
    // unprepared, and the device is closed last.
    EXPECT_EQ((std::vector<std::string>{"reset", "unprepare", "close"}),
              std::vector<std::string>(calls.end() - 3, calls.end()));
}

TEST(AudioErrors, OpenErrorsAreNamed) {
    // The codes 1 and 6 have no text of their own and share the general one.
    const std::pair<MMRESULT, const char*> cases[] = {
        {2, "Specified device ID is out of range."},
        {4, "Specified resource is already allocated."},
        {7, "Unable to allocate or lock memory."},
        {32, "Attempted to open with an unsupported wave format."},
        {35, "Attempted to open a synchronous driver without specifying the WAVE_ALLOWSYNC flag."},
        {1, "Unspecified error."},
        {6, "Unspecified error."},
    };
    for (const auto& [code, text] : cases)
        EXPECT_STREQ(text, waveErrStrings(code)) << code;
}

// A local sound of 3 GB (a header, then a sparse body): its samples are cut
// at the cap, and its file is read no further than that.
TEST(AudioDocuments, ASoundCutAtTheCapStopsReadingItsFile) {
    ScopedHome home;
    platform::UseRecordingWaveDevice(true);
    // Static because the hook is a plain function pointer, so its lambda cannot capture a local
    // variable. It is cleared below, as it would keep its text if the test ran twice in one
    // process.
    static std::string lastProgress;
    lastProgress.clear();
    HTUpcalls hooks{};
    hooks.audioStream = AUStream;
    hooks.showProgress = [](const char* text) { lastProgress = text; };
    HTSetUpcalls(hooks);
    SunHeader h;
    h.encoding = 2;
    const unsigned long long fileSize = 3000000000ull;
    // 2999999976 fits an unsigned 32-bit size but is more than a signed one can hold.
    h.dataSize = static_cast<DWORD>(fileSize - 24);
    home.write("big.au", sunFile(h, ""));
    // Lengthens the file with zero bytes behind the 24-byte header, so the 3 GB need not be
    // written.
    std::filesystem::resize_file(home.path("big.au"), fileSize);
    std::string address = "file://" + home.path("big.au");
    EXPECT_EQ(1, HTLoadAbsolute(address.c_str(), 0, nullptr));
    const auto& blocks = platform::RecordedWaveOutput().blocks;
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(64u * 1024 * 1024, blocks[0].samples.size());
    // Takes the number behind the last colon of the latest progress text as the count of bytes
    // read.
    long long counted = std::atoll(lastProgress.substr(lastProgress.rfind(':') + 1).c_str());
    EXPECT_GE(counted, 64ll * 1024 * 1024) << lastProgress;
    // Reading may run past the cap by less than 1 MiB, which leaves room for the header and the
    // buffer that crosses the limit.
    EXPECT_LT(counted, 65ll * 1024 * 1024) << lastProgress;
    // The sound goes first, while the recording device is still in place; the hooks are then
    // emptied so that later tests do not report into lastProgress.
    AuCleanup();
    platform::UseRecordingWaveDevice(false);
    HTSetUpcalls(HTUpcalls{});
    libhtxMemoryCleanup();
}

// A local file reaches the stream through the suffix table and the
// conversion table, with the audio hook that the application installs.
TEST(AudioDocuments, ALocalAiffFileTypedByItsSuffixPlays) {
    ScopedHome home;
    platform::UseRecordingWaveDevice(true);
    HTUpcalls hooks{};
    // The test does not create a stream itself: the library has to recognise ".aiff" and ask this
    // hook for one. A file typed otherwise would leave no recorded block.
    hooks.audioStream = AUStream;
    HTSetUpcalls(hooks);
    const std::string samples = ramp(32);
    home.write("tone.aiff", aiff(comm(1, 16, extended(8000)) + ssnd(samples)));
    std::string address = "file://" + home.path("tone.aiff");
    EXPECT_EQ(1, HTLoadAbsolute(address.c_str(), 0, nullptr));
    const auto& blocks = platform::RecordedWaveOutput().blocks;
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(exchangePairs(samples), blocks[0].samples);
    AuCleanup();
    EXPECT_EQ(0, platform::OpenWaveDevices());
    platform::UseRecordingWaveDevice(false);
    libhtxMemoryCleanup();
}
