// The one formatter of the browser's texts, always bounded by its buffer.
//
// Directives: %s and %ls (a narrow string), %c, %d and %i, %u, %x and %X, each
// with an optional l (32 bits, the same as without) or h (16 bits); %p (a
// pointer in hex); %%. Flags '-' (left-justify) and '0' (pad with zeros), a
// width, and a precision (the most characters of a string, the fewest digits
// of a number). Values for %ld, %lu and %lx are 32 bits: pass DWORD or LONG.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "platform/kernel/types.h"

// Formats into buf of `size` bytes, at most size - 1 characters and a zero.
// Returns the number of characters stored.
int wvsnprintf(LPSTR buf, std::size_t size, LPCSTR fmt, va_list args);
int wsnprintf(LPSTR buf, std::size_t size, LPCSTR fmt, ...);

template <std::size_t N> int wvsprintf(char (&buf)[N], LPCSTR fmt, va_list args) {
    return wvsnprintf(buf, N, fmt, args);
}

template <std::size_t N> int wsprintf(char (&buf)[N], LPCSTR fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = wvsnprintf(buf, N, fmt, args);
    va_end(args);
    return n;
}
