// The one reader of decimal numbers in text, bounded so that a number of any
// length is read without overflow.
#pragma once

#include "platform/kernel/ascii.h"

// Reads the run of decimal digits at `p` into `*value`. Each digit is taken
// while the value read so far is below `limit`; the digits after that are
// passed over and change nothing. So a number below `limit` is read exactly,
// and a larger one ends at a value from `limit` up to ten times `limit` plus
// 9, which the caller clamps or refuses as its rules say. `limit` is at most
// (LLONG_MAX - 9) / 10. Returns the first character after the digits: `p`
// itself when there is none, with `*value` 0.
constexpr const char* readDecimal(const char* p, long long limit, long long* value) {
    long long n = 0;
    for (; isAsciiDigit(static_cast<unsigned char>(*p)); ++p)
        if (n < limit)
            n = n * 10 + (*p - '0');
    *value = n;
    return p;
}
