// Classes and case of ASCII bytes, the same in every locale. Each predicate is
// named after the exact set it tests; no byte from 0x80 up belongs to any of
// them, and the case changes touch only A-Z and a-z.
#pragma once

#include <string_view>

constexpr bool isAsciiDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

constexpr bool isAsciiUpper(unsigned char c) {
    return c >= 'A' && c <= 'Z';
}

constexpr bool isAsciiLower(unsigned char c) {
    return c >= 'a' && c <= 'z';
}

constexpr bool isAsciiAlpha(unsigned char c) {
    return isAsciiUpper(c) || isAsciiLower(c);
}

constexpr bool isAsciiAlnum(unsigned char c) {
    return isAsciiAlpha(c) || isAsciiDigit(c);
}

// The blank and the five controls \t \n \v \f \r.
constexpr bool isAsciiSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool isSpaceOrTab(unsigned char c) {
    return c == ' ' || c == '\t';
}

constexpr bool isSpaceTabOrLf(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

constexpr bool isSpaceTabLfOrCr(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Every byte from 0x00 to 0x20: the controls below the blank, and the blank
// (DEL, 0x7F, is not among them).
constexpr bool isC0ControlOrSpace(unsigned char c) {
    return c <= ' ';
}

// The ASCII controls, 0x00 to 0x1F and 0x7F (DEL): a byte that could end or
// add a command line, or move a terminal.
constexpr bool isControlByte(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

constexpr bool holdsControlByte(std::string_view s) {
    for (char c : s)
        if (isControlByte(static_cast<unsigned char>(c)))
            return true;
    return false;
}

// 0 to 15 for a hexadecimal digit of either case, -1 for any other byte.
constexpr int hexValue(unsigned char c) {
    if (isAsciiDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr char toAsciiLower(char c) {
    return isAsciiUpper(static_cast<unsigned char>(c)) ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char toAsciiUpper(char c) {
    return isAsciiLower(static_cast<unsigned char>(c)) ? static_cast<char>(c - 'a' + 'A') : c;
}
