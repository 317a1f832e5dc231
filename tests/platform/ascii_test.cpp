/*
 * Checks the ASCII character tests and the decimal reader on which text parsing can rest. The
 * character tests are run over the 256 byte values and compared with sets written out by hand, so
 * a wrong member and a missing one are both caught. The reader is checked by table for the value
 * it stores and for how far it moves through the text.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/ascii.h"
#include "platform/kernel/decimal.h"

namespace {

// Both ends are included. last must be below the largest char value, or c <= last would hold for
// every c and the loop would not end.
std::string range(char first, char last) {
    std::string s;
    for (char c = first; c <= last; ++c)
        s += c;
    return s;
}

const std::string kDigits = range('0', '9');
const std::string kUpper = range('A', 'Z');
const std::string kLower = range('a', 'z');

// The zero byte is added by count, because a literal "\0" would convert to an empty string. The
// result holds the 33 bytes 0 to 0x20.
std::string upTo0x20() {
    std::string s(1, '\0');
    return s + range('\x01', ' ');
}

struct ClassCase {
    const char* name;
    bool (*test)(unsigned char);
    // A std::string, so that a set can contain the zero byte.
    std::string members;
};

} // namespace

// Every byte, 0x80 and up included, against the exact members of each set.
TEST(CharacterClasses, EachPredicateHoldsForExactlyItsSet) {
    const ClassCase cases[] = {
        {"isAsciiDigit", isAsciiDigit, kDigits},
        {"isAsciiUpper", isAsciiUpper, kUpper},
        {"isAsciiLower", isAsciiLower, kLower},
        {"isAsciiAlpha", isAsciiAlpha, kUpper + kLower},
        {"isAsciiAlnum", isAsciiAlnum, kUpper + kLower + kDigits},
        {"isAsciiSpace", isAsciiSpace, " \t\n\v\f\r"},
        {"isSpaceOrTab", isSpaceOrTab, " \t"},
        {"isSpaceTabOrLf", isSpaceTabOrLf, " \t\n"},
        {"isSpaceTabLfOrCr", isSpaceTabLfOrCr, " \t\n\r"},
        {"isC0ControlOrSpace", isC0ControlOrSpace, upTo0x20()},
    };
    for (const ClassCase& c : cases) {
        for (int b = 0; b < 256; ++b) {
            // The search covers the length of the string and not its terminator, so byte 0 is a
            // member only where it was put in on purpose.
            bool member = c.members.find(static_cast<char>(b)) != std::string::npos;
            EXPECT_EQ(member, c.test(static_cast<unsigned char>(b))) << c.name << " of " << b;
        }
    }
    // A plain char above 0x7F is negative; it still belongs to no set.
    EXPECT_FALSE(isAsciiAlnum('\xE9'));
    // As a signed char \xA0 is -96, which is below the space; it must be tested as the unsigned
    // value 160 to stay outside the set.
    EXPECT_FALSE(isC0ControlOrSpace('\xA0'));
}

TEST(CharacterClasses, HexValuesAndCaseTouchOnlyTheirLetters) {
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        // 'b' gives 98 - 97 + 10 = 11; a byte that is no hex digit gives -1.
        int hex = kDigits.find(c) != std::string::npos ? b - '0'
                  : c >= 'a' && c <= 'f'               ? b - 'a' + 10
                  : c >= 'A' && c <= 'F'               ? b - 'A' + 10
                                                       : -1;
        EXPECT_EQ(hex, hexValue(static_cast<unsigned char>(b))) << b;
        // The two cases lie 32 apart, 'A' being 65 and 'a' 97. Other bytes, accented Latin-1
        // letters included, must come back unchanged.
        char lower = kUpper.find(c) != std::string::npos ? static_cast<char>(b + 32) : c;
        char upper = kLower.find(c) != std::string::npos ? static_cast<char>(b - 32) : c;
        EXPECT_EQ(lower, toAsciiLower(c)) << b;
        EXPECT_EQ(upper, toAsciiUpper(c)) << b;
    }
}

TEST(DecimalReader, TakesDigitsWhileBelowItsLimitAndPassesOverTheRest) {
    // A digit is added while the value is still below limit; later digits are skipped but still
    // counted in consumed. A sign is not accepted.
    struct Case {
        const char* text;
        long long limit;
        long long value;
        int consumed;
    };
    const Case cases[] = {
        {"", 100, 0, 0},
        {"x12", 100, 0, 0},
        {"-5", 100, 0, 0},
        {"0", 100, 0, 1},
        {"0042,", 100, 42, 4},
        {"99", 100, 99, 2},
        {"100", 100, 100, 3},
        // 999 reaches the limit; the fourth digit is passed over.
        {"9999 ", 100, 999, 4},
        {"65535", 65536, 65535, 5},
        {"65536", 65536, 65536, 5},
        {"99999999", 1000000, 9999999, 8},
        {"4294967295", 0xFFFFFFFFll, 4294967295ll, 10},
        {"42949672950", 0xFFFFFFFFll, 4294967295ll, 11},
        // One digit can carry the value past the limit, to at most ten times it.
        {"50000000000", 0xFFFFFFFFll, 5000000000ll, 11},
    };
    for (const Case& c : cases) {
        // Starts at -1 to show that 0 is stored even when the text has no digit.
        long long value = -1;
        const char* end = readDecimal(c.text, c.limit, &value);
        EXPECT_EQ(c.value, value) << c.text;
        EXPECT_EQ(c.consumed, end - c.text) << c.text;
    }
}

TEST(DecimalReader, AnyNumberOfDigitsStaysWithinTenTimesTheLimit) {
    // Sixteen nines are the first value to reach 2^52, and the other 484 digits are skipped. The
    // last digit is added to at most limit - 1, so the result stays below ten times the limit and
    // cannot overflow a long long.
    constexpr long long limit = 1LL << 52;
    std::string digits(500, '9');
    long long value = 0;
    const char* end = readDecimal(digits.c_str(), limit, &value);
    EXPECT_EQ(digits.c_str() + digits.size(), end);
    EXPECT_GE(value, limit);
    EXPECT_LE(value, limit * 10 + 9);
}
