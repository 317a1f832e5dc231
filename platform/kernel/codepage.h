// The browser keeps its texts as Windows-1252 bytes; Qt wants Unicode.
#pragma once

#include <cstdint>
#include <string>

class QString;

namespace platform {

// Windows-1252 bytes to UTF-8. The five bytes the code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls of their
// own value, and those controls become the bytes again, so every byte makes
// the round trip.
std::string AnsiToUtf8(const char* text);
// UTF-8 to Windows-1252; characters the code page lacks become '?'.
std::string Utf8ToAnsi(const std::string& text);
// The Windows-1252 byte of the Unicode character `cp`, or '?' when the code
// page lacks it (the C1 controls U+0080 to U+009F included, but for the five
// that stand for the unassigned bytes).
char UnicodeToAnsi(std::uint32_t cp);

// Reads UTF-8 one byte at a time and gives the Windows-1252 byte of each
// character; a character the code page lacks, and each malformed sequence
// (a stray continuation byte, a sequence cut short, an overlong form, a
// surrogate or a value past U+10FFFF), becomes '?'.
class Utf8Reader {
  public:
    // The bytes `c` completes go to `out` (at most 2); returns how many.
    int put(unsigned char c, char out[2]);
    // At the end of the text: '?' for a sequence left open (returns 1), else 0.
    int finish(char out[1]);

  private:
    std::uint32_t cp_ = 0;
    std::uint32_t least_ = 0; // the smallest value the sequence may have
    int need_ = 0;            // continuation bytes still expected
};

// The Unicode form of `nCount` Windows-1252 bytes, one character per byte
// (nCount -1: up to the terminating zero).
QString AnsiToQString(const char* text, int nCount = -1);
// A Qt string as Windows-1252 bytes, as Utf8ToAnsi makes them.
std::string QStringToAnsi(const QString& text);

} // namespace platform
