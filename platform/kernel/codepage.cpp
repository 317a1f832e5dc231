/*
 * Converts text between Windows-1252 bytes, UTF-8 and Qt strings. One table for 0x80 to 0x9F
 * serves both directions: it is indexed by byte on the way to Unicode and searched by value in
 * UnicodeToAnsi, where both UTF-8 decoders end. Utf8ToAnsi takes a whole string, while Utf8Reader
 * keeps a partly read sequence between calls, so its input may arrive in pieces of any size.
 */
#include "platform/kernel/codepage.h"

#include <QString>
#include <cstdint>
#include <cstring>

// Unicode of the bytes 0x80 to 0x9F; 0 marks the five unassigned ones.
static const std::uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes one to three bytes, which is enough for the values AnsiToUtf8 passes, none above 0x2122.
// For example, 0x20AC becomes E2 82 AC.
static void putUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace platform {

std::string AnsiToUtf8(const char* text) {
    std::string out;
    if (!text)
        return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        std::uint32_t cp = *p;
        if (cp >= 0x80 && cp < 0xA0)
            cp = kHighControls[cp - 0x80] ? kHighControls[cp - 0x80] : cp;
        putUtf8(out, cp);
    }
    return out;
}

std::string Utf8ToAnsi(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = text[i];
        std::uint32_t cp;
        std::size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            out += '?';
            ++i;
            continue;
        }
        if (i + len > text.size()) {
            out += '?';
            break;
        }
        // Each continuation byte adds six bits: E2 82 AC starts at 2, grows to 0x82, then to
        // 0x20AC, which UnicodeToAnsi turns into byte 0x80.
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += len;
        out += UnicodeToAnsi(cp);
    }
    return out;
}

char UnicodeToAnsi(std::uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    // The five bytes the code page leaves unassigned stand for the C1
    // controls of their own value, both ways, so they come back unchanged.
    if (cp >= 0x80 && cp < 0xA0 && kHighControls[cp - 0x80] == 0)
        return static_cast<char>(cp);
    // The position found gives the byte: U+2019 is at index 18, so it becomes 0x92.
    for (int k = 0; k < 32; ++k)
        if (kHighControls[k] != 0 && kHighControls[k] == cp)
            return static_cast<char>(0x80 + k);
    return '?';
}

int Utf8Reader::put(unsigned char c, char out[2]) {
    int n = 0;
    if (need_ > 0) {
        if ((c & 0xC0) == 0x80) {
            cp_ = (cp_ << 6) | (c & 0x3F);
            if (--need_ > 0)
                return 0;
            // Range checks wait until the sequence is complete. C0 80 decodes to 0, below the
            // least value 0x80 for two bytes, and so gives '?'.
            bool valid = cp_ >= least_ && cp_ <= 0x10FFFF && (cp_ < 0xD800 || cp_ > 0xDFFF);
            out[0] = valid ? UnicodeToAnsi(cp_) : '?';
            return 1;
        }
        // Cut short: the sequence is one '?' and `c` starts afresh.
        need_ = 0;
        // This is why `out` needs room for two: E2 followed by 'A' gives "?A" from a single call.
        out[n++] = '?';
    }
    if (c < 0x80) {
        out[n++] = static_cast<char>(c);
    } else if ((c & 0xE0) == 0xC0) {
        cp_ = c & 0x1F;
        least_ = 0x80;
        need_ = 1;
    } else if ((c & 0xF0) == 0xE0) {
        cp_ = c & 0x0F;
        least_ = 0x800;
        need_ = 2;
    } else if ((c & 0xF8) == 0xF0) {
        cp_ = c & 0x07;
        least_ = 0x10000;
        need_ = 3;
    } else {
        out[n++] = '?';
    }
    return n;
}

int Utf8Reader::finish(char out[1]) {
    if (need_ == 0)
        return 0;
    // Clearing the count leaves the reader ready for another text, and a second call returns 0.
    need_ = 0;
    out[0] = '?';
    return 1;
}

QString AnsiToQString(const char* text, int nCount) {
    QString s;
    if (!text)
        return s;
    if (nCount < 0)
        nCount = static_cast<int>(std::strlen(text));
    // An explicit count takes zero bytes as characters too. Face relies on this when it converts
    // all 256 byte values at once and expects index i to belong to byte i.
    s.resize(nCount);
    QChar* out = s.data();
    for (int i = 0; i < nCount; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        char16_t high = c >= 0x80 && c < 0xA0 ? kHighControls[c - 0x80] : 0;
        out[i] = QChar(high ? high : char16_t(c));
    }
    return s;
}

std::string QStringToAnsi(const QString& text) {
    // Going through UTF-8 joins a surrogate pair into one four-byte sequence, so such a character
    // gives one '?' and not two.
    return Utf8ToAnsi(text.toStdString());
}

} // namespace platform
