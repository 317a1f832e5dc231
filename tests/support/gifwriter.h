// Writes small GIF files for tests: every pixel goes out as its own code,
// with a clear code often enough that the code size stays at 9 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds a whole GIF89a image in memory: header, a 256-entry colour table, one image descriptor,
// then the pixels as LZW codes cut into sub-blocks. The pixels are colour table indexes, stored
// row by row from the top, and the caller must supply at least width times height of them. Colours
// are read as 0xRRGGBB, and entries past the end of the list become black.
inline std::string MakeGif(int width, int height, const std::vector<std::uint8_t>& pixels,
                           const std::vector<std::uint32_t>& colours, bool interlaced = false) {
    std::string out = "GIF89a";
    auto word = [&](int v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    word(width);
    word(height);
    out += static_cast<char>(0xF7); // global table of 256 colours
    out += '\0';
    out += '\0';
    for (int i = 0; i < 256; ++i) {
        std::uint32_t c = i < static_cast<int>(colours.size()) ? colours[i] : 0;
        out += static_cast<char>((c >> 16) & 0xFF);
        out += static_cast<char>((c >> 8) & 0xFF);
        out += static_cast<char>(c & 0xFF);
    }
    out += ',';
    word(0);
    word(0);
    word(width);
    word(height);
    out += static_cast<char>(interlaced ? 0x40 : 0);
    out += static_cast<char>(8); // minimum code size
    std::string data;
    std::uint32_t bits = 0;
    int count = 0;
    // Codes are packed lowest bit first: 256 then 5 gives the bytes 00 and 0B and leaves two bits
    // waiting.
    auto code = [&](int c) {
        bits |= static_cast<std::uint32_t>(c) << count;
        count += 9;
        while (count >= 8) {
            data += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    // Rows in file order: interlaced files store passes 1 to 4.
    std::vector<int> rows;
    if (interlaced) {
        // With height 8 the order is 0, 4, 2, 6, 1, 3, 5, 7.
        for (int start : {0, 4, 2, 1})
            for (int y = start; y < height; y += start == 0   ? 8
                                                 : start == 4 ? 8
                                                 : start == 2 ? 4
                                                              : 2)
                rows.push_back(y);
    } else {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
    }
    int sinceClear = 0;
    code(256);
    for (int y : rows)
        for (int x = 0; x < width; ++x) {
            // A decoder adds 249 entries for 250 codes, 258 to 506, so it stays below 512, where
            // codes would grow to 10 bits.
            if (sinceClear == 250) {
                code(256);
                sinceClear = 0;
            }
            code(pixels[static_cast<std::size_t>(y) * width + x]);
            ++sinceClear;
        }
    code(257);
    if (count > 0)
        data += static_cast<char>(bits & 0xFF);
    // A sub-block's length is one byte, hence 255 at most; length zero ends the data.
    for (std::size_t at = 0; at < data.size(); at += 255) {
        std::size_t n = std::min<std::size_t>(255, data.size() - at);
        out += static_cast<char>(n);
        out += data.substr(at, n);
    }
    out += '\0';
    out += ';';
    return out;
}
