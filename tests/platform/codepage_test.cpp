#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/codepage.h"

namespace {

// The whole of `utf8` through the byte-at-a-time reader.
std::string read(const std::string& utf8) {
    platform::Utf8Reader reader;
    std::string out;
    char bytes[2];
    for (char c : utf8)
        out.append(bytes,
                   static_cast<std::size_t>(reader.put(static_cast<unsigned char>(c), bytes)));
    out.append(bytes, static_cast<std::size_t>(reader.finish(bytes)));
    return out;
}

} // namespace

TEST(CodePage, UnicodeCharactersTakeTheirWindows1252Byte) {
    const struct {
        std::uint32_t cp;
        char byte;
    } cases[] = {
        {'A', 'A'},       {0xA9, '\xA9'},   {0xFF, '\xFF'},   {0x20AC, '\x80'}, {0x2019, '\x92'},
        {0x201C, '\x93'}, {0x201D, '\x94'}, {0x0178, '\x9F'}, {0x0081, '\x81'}, {0x009D, '\x9D'},
        {0x0096, '?'},    {0x0141, '?'},    {0x4E2D, '?'},    {0x1F600, '?'},   {0x110000, '?'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.byte, platform::UnicodeToAnsi(c.cp)) << std::hex << c.cp;
}

TEST(CodePage, TheUtf8ReaderTakesOneByteAtATime) {
    const struct {
        const char* utf8;
        const char* ansi;
    } cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"caf\xC3\xA9", "caf\xE9"},
        {"\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x98s\xE2\x80\x99", "\x93q\x94 \x91s\x92"},
        {"\xC2\xA9 2021", "\xA9 2021"},
        {"\xE2\x82\xAC", "\x80"},
        {"\xE4\xB8\xAD!", "?!"},       // a character the code page lacks
        {"\xF0\x9F\x98\x80!", "?!"},   // outside the basic plane
        {"\x80x", "?x"},               // a stray continuation byte
        {"\xC3x", "?x"},               // cut short by an ASCII byte
        {"\xE2\x80\xC3\xA9", "?\xE9"}, // cut short by a new sequence
        {"\xC0\xAF", "?"},             // overlong
        {"\xED\xA0\x80", "?"},         // a surrogate
        {"\xF4\x90\x80\x80", "?"},     // past U+10FFFF
        {"\xFF\xFE", "??"},
        {"end\xE2\x80", "end?"}, // left open at the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ansi, read(c.utf8)) << c.utf8;
    EXPECT_EQ("caf\xE9 \x93q\x94", platform::Utf8ToAnsi("caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"));
}
