// A small GIF writer for the tests and the benchmark: an LZW encoder of the
// format's variable-length codes and the blocks around it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace gifwriter {

struct Rgb {
    std::uint8_t r, g, b;
};

// The image's codes, least significant bit first.
class BitPacker {
  public:
    void put(int code, int width) {
        acc_ |= static_cast<std::uint32_t>(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            out_.push_back(static_cast<char>(acc_ & 0xFF));
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    std::string finish() {
        if (bits_ > 0)
            out_.push_back(static_cast<char>(acc_ & 0xFF));
        acc_ = 0;
        bits_ = 0;
        return std::move(out_);
    }

  private:
    std::string out_;
    std::uint32_t acc_ = 0;
    int bits_ = 0;
};

struct LzwOptions {
    bool endCode = true;
    // A clear code after every this many codes (0: only when the table is full).
    int clearEvery = 0;
};

// The LZW codes of `pixels` (each below 1 << minCodeSize, which is at least
// 2), packed into bytes.
inline std::string lzwEncode(const std::vector<std::uint8_t>& pixels, int minCodeSize,
                             LzwOptions opt = {}) {
    const int clear = 1 << minCodeSize;
    BitPacker bits;
    // (prefix code, value) -> code, valid while its generation is the table's.
    static std::vector<int> dict(4096 * 256, 0);
    static std::vector<int> generation(4096 * 256, 0);
    static int current = 0;
    ++current;
    int size = minCodeSize + 1;
    int next = clear + 2;
    int codes = 0;
    auto reset = [&] {
        ++current;
        size = minCodeSize + 1;
        next = clear + 2;
        codes = 0;
    };
    bits.put(clear, size);
    bool afterClear = true;
    if (!pixels.empty()) {
        int prefix = pixels[0];
        for (std::size_t i = 1; i < pixels.size(); ++i) {
            int k = pixels[i];
            const std::size_t key = static_cast<std::size_t>(prefix) * 256 + k;
            if (generation[key] == current) {
                prefix = dict[key];
                continue;
            }
            bits.put(prefix, size);
            ++codes;
            afterClear = false;
            if (next < 4096 && !(opt.clearEvery && codes >= opt.clearEvery)) {
                dict[key] = next++;
                generation[key] = current;
                if (next > (1 << size) && size < 12)
                    ++size;
            } else {
                // The decoder makes the entry for this code, and may widen.
                if (codes > 1 && next < 4096 && next >= (1 << size) && size < 12)
                    ++size;
                bits.put(clear, size);
                reset();
                afterClear = true;
            }
            prefix = k;
        }
        bits.put(prefix, size);
        // The decoder makes one more entry for the last code, which may widen
        // the end code.
        if (!afterClear && next >= (1 << size) && size < 12)
            ++size;
    }
    if (opt.endCode)
        bits.put(clear + 1, size);
    return bits.finish();
}

// Bytes cut into data sub-blocks, with the terminator when asked.
inline std::string subBlocks(const std::string& data, bool terminator = true, int blockSize = 255) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += static_cast<std::size_t>(blockSize)) {
        std::size_t n = std::min(data.size() - i, static_cast<std::size_t>(blockSize));
        out.push_back(static_cast<char>(n));
        out.append(data, i, n);
    }
    if (terminator)
        out.push_back('\0');
    return out;
}

// Top-down rows in the order an interlaced image stores them.
inline std::vector<std::uint8_t> interlaceRows(const std::vector<std::uint8_t>& pixels, int width,
                                               int height) {
    std::vector<std::uint8_t> out;
    const int start[4] = {0, 4, 2, 1};
    const int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass])
            out.insert(out.end(), pixels.begin() + static_cast<std::ptrdiff_t>(y) * width,
                       pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * width);
    return out;
}

inline void putWord(std::string& s, int v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Table size bits: 2 << bits entries.
inline std::string colourTable(const std::vector<Rgb>& colours, int bits) {
    std::string s;
    for (int i = 0; i < (2 << bits); ++i) {
        Rgb c = i < static_cast<int>(colours.size()) ? colours[i] : Rgb{0, 0, 0};
        s.push_back(static_cast<char>(c.r));
        s.push_back(static_cast<char>(c.g));
        s.push_back(static_cast<char>(c.b));
    }
    return s;
}

inline std::string header(const char* version, int width, int height,
                          const std::vector<Rgb>* global = nullptr, int globalBits = 0,
                          int aspect = 0) {
    std::string s = std::string("GIF") + version;
    putWord(s, width);
    putWord(s, height);
    s.push_back(static_cast<char>((global ? 0x80 : 0) | (globalBits & 7)));
    s.push_back('\0'); // background
    s.push_back(static_cast<char>(aspect));
    if (global)
        s += colourTable(*global, globalBits);
    return s;
}

struct ImageOptions {
    bool interlace = false;
    const std::vector<Rgb>* local = nullptr;
    int localBits = 0;
    int minCodeSize = 8;
    LzwOptions lzw;
    bool terminator = true;
};

// An image descriptor and its data; `pixels` are top-down rows.
inline std::string image(int width, int height, const std::vector<std::uint8_t>& pixels,
                         ImageOptions opt = {}) {
    std::string s = ",";
    putWord(s, 0);
    putWord(s, 0);
    putWord(s, width);
    putWord(s, height);
    s.push_back(static_cast<char>((opt.local ? 0x80 | (opt.localBits & 7) : 0) |
                                  (opt.interlace ? 0x40 : 0)));
    if (opt.local)
        s += colourTable(*opt.local, opt.localBits);
    s.push_back(static_cast<char>(opt.minCodeSize));
    const auto& ordered = opt.interlace ? interlaceRows(pixels, width, height) : pixels;
    s += subBlocks(lzwEncode(ordered, opt.minCodeSize, opt.lzw), opt.terminator);
    return s;
}

inline std::string extension(int label, const std::vector<std::string>& blocks) {
    std::string s = "!";
    s.push_back(static_cast<char>(label));
    for (const auto& b : blocks) {
        s.push_back(static_cast<char>(b.size()));
        s += b;
    }
    s.push_back('\0');
    return s;
}

} // namespace gifwriter
