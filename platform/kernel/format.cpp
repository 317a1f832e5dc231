/*
 * Formats printf-style text into a caller's buffer without writing past its end. wvsnprintf walks
 * the format, reads each directive into a Directive and turns the argument into text; putField
 * pads that text and sends it to Output. Output alone writes to the buffer and silently drops what
 * does not fit. Digits are first built backwards in a local array.
 */
#include "platform/kernel/format.h"

#include <cstdint>
#include <cstring>

#include "platform/kernel/decimal.h"

namespace {

class Output {
  public:
    // One byte is kept back for the terminator. With size 0 there is no room at all and buf is
    // never touched, so it may then be null.
    Output(char* buf, std::size_t size) : buf_(buf), room_(size ? size - 1 : 0) {}
    void put(char c) {
        if (used_ < room_)
            buf_[used_++] = c;
    }
    void fill(char c, int n) {
        for (int i = 0; i < n; ++i)
            put(c);
    }
    // Returns the characters stored, not the length the full text would have had as snprintf does,
    // so a cut cannot be told from the result. Size must be the one given to the constructor.
    int finish(std::size_t size) {
        if (size)
            buf_[used_] = '\0';
        return static_cast<int>(used_);
    }

  private:
    char* buf_;
    std::size_t room_;
    std::size_t used_ = 0;
};

struct Directive {
    bool left = false;
    bool zero = false;
    int width = 0;
    // -1 means that no precision was given, which differs from a precision of 0.
    int precision = -1;
};

void putField(Output& out, const Directive& spec, const char* text, int len, bool numeric) {
    int pad = spec.width > len ? spec.width - len : 0;
    if (!spec.left && !(spec.zero && numeric))
        out.fill(' ', pad);
    // With width 6 and zero set, -42 has 3 characters and a pad of 3, giving -00042.
    // Left-justifying overrides zeros, and text is padded with spaces even when zero is set.
    if (!spec.left && spec.zero && numeric) {
        // Zeros go behind a sign.
        if (len > 0 && text[0] == '-') {
            out.put('-');
            ++text;
            --len;
        }
        out.fill('0', pad);
    }
    for (int i = 0; i < len; ++i)
        out.put(text[i]);
    if (spec.left)
        out.fill(' ', pad);
}

// Writes backwards from end, adds no terminator and returns the digit count. The do loop gives the
// value 0 its one digit.
int digitsOf(char* end, unsigned long long value, unsigned base, bool upper, int minDigits) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 0;
    do {
        *--end = digits[value % base];
        value /= base;
        ++n;
    } while (value);
    // The limit of 40 fits putNumber's 48-byte array and leaves a byte for the sign.
    while (n < minDigits && n < 40) {
        *--end = '0';
        ++n;
    }
    return n;
}

void putNumber(Output& out, const Directive& spec, unsigned long long magnitude, bool negative,
               unsigned base, bool upper) {
    char text[48];
    char* end = text + sizeof text;
    int n = digitsOf(end, magnitude, base, upper, spec.precision);
    if (negative) {
        *(end - n - 1) = '-';
        ++n;
    }
    Directive field = spec;
    // A precision switches zero padding off: 7 with width 5, zero set and precision 3 becomes two
    // spaces and 007.
    if (spec.precision >= 0)
        field.zero = false;
    putField(out, field, end - n, n, true);
}

} // namespace

int wvsnprintf(LPSTR buf, std::size_t size, LPCSTR fmt, va_list args) {
    Output out(buf, size);
    if (!fmt)
        return out.finish(size);
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            out.put(*p);
            continue;
        }
        // Remembered so that an unknown directive can be copied out whole.
        const char* start = p++;
        Directive spec;
        for (;; ++p) {
            if (*p == '-')
                spec.left = true;
            else if (*p == '0')
                spec.zero = true;
            else
                break;
        }
        long long number = 0;
        p = readDecimal(p, 10000, &number);
        spec.width = static_cast<int>(number);
        if (*p == '.') {
            p = readDecimal(p + 1, 10000, &number);
            spec.precision = static_cast<int>(number);
        }
        bool shortValue = false;
        if (*p == 'l')
            ++p;
        else if (*p == 'h') {
            shortValue = true;
            ++p;
        }
        switch (*p) {
        case 's': {
            const char* s = va_arg(args, const char*);
            if (!s)
                s = "(null)";
            // The whole string is measured before the precision cuts it, so it must be terminated
            // even when a precision is given.
            std::size_t len = std::strlen(s);
            if (spec.precision >= 0 && len > static_cast<std::size_t>(spec.precision))
                len = spec.precision;
            putField(out, spec, s, static_cast<int>(len), false);
            break;
        }
        case 'c': {
            char c = static_cast<char>(va_arg(args, int));
            putField(out, spec, &c, 1, false);
            break;
        }
        case 'd':
        case 'i': {
            long long v = va_arg(args, int);
            // With h only the low 16 bits count: 70000 prints as 4464.
            if (shortValue)
                v = static_cast<short>(v);
            else
                v = static_cast<std::int32_t>(v);
            bool negative = v < 0;
            // Negating as unsigned avoids overflow and yields the right magnitude even for
            // -2147483648.
            putNumber(out, spec, negative ? -static_cast<unsigned long long>(v) : v, negative, 10,
                      false);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            unsigned long long v = va_arg(args, unsigned);
            v = shortValue ? static_cast<unsigned short>(v) : static_cast<std::uint32_t>(v);
            putNumber(out, spec, v, false, *p == 'u' ? 10 : 16, *p == 'X');
            break;
        }
        case 'p': {
            auto v = reinterpret_cast<std::uintptr_t>(va_arg(args, void*));
            putNumber(out, spec, v, false, 16, false);
            break;
        }
        case '%':
            out.put('%');
            break;
        // An unknown directive takes no argument from the list.
        default:
            // Not a directive: shown as it stands.
            for (const char* q = start; q < p; ++q)
                out.put(*q);
            // The format ended inside a directive, as in "50%". Returning here keeps the loop's
            // ++p from stepping past the terminator.
            if (!*p)
                return out.finish(size);
            out.put(*p);
            break;
        }
    }
    return out.finish(size);
}

int wsnprintf(LPSTR buf, std::size_t size, LPCSTR fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = wvsnprintf(buf, size, fmt, args);
    va_end(args);
    return n;
}
