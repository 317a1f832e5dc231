// The framework's string: Windows-1252 bytes, never null, counted memory.
#pragma once

#include <string>

#include "platform/base/counted.h"
#include "platform/kernel/types.h"

// Wraps a counted `std::basic_string` and speaks in `int` lengths and positions. The constructors,
// assignments and comparisons that take a `const char*` read null as empty text or skip it, and
// the cutting methods bring their arguments into range first.
class CString {
  public:
    using Storage =
        std::basic_string<char, std::char_traits<char>, platform::CountedAllocator<char>>;

    CString() = default;
    CString(const char* s) : s_(s ? s : "") {}
    // Takes `n` bytes as they are, zero bytes included, so `s` must have that many to read. A null
    // `s` or an `n` below 1 gives an empty string.
    CString(const char* s, int n) : s_(s ? s : "", s && n > 0 ? n : 0) {}
    CString(char c, int repeat = 1) : s_(repeat > 0 ? repeat : 0, c) {}

    int GetLength() const { return static_cast<int>(s_.size()); }
    // The characters the string holds room for without growing.
    int GetAllocLength() const { return static_cast<int>(s_.capacity()); }
    BOOL IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    // The index is not checked; it must not be negative or beyond the length.
    char GetAt(int i) const { return s_[i]; }
    char operator[](int i) const { return s_[i]; }
    void SetAt(int i, char c) { s_[i] = c; }
    // The pointer holds until the string is next changed or destroyed.
    operator LPCSTR() const { return s_.c_str(); }
    LPCSTR c_str() const { return s_.c_str(); }

    CString& operator=(const char* s) {
        s_ = s ? s : "";
        return *this;
    }
    CString& operator+=(const char* s) {
        if (s)
            s_ += s;
        return *this;
    }
    CString& operator+=(char c) {
        s_ += c;
        return *this;
    }
    // Appends the `n` bytes at `p`.
    void Append(const char* p, int n) {
        if (p && n > 0)
            s_.append(p, static_cast<std::size_t>(n));
    }
    CString& operator+=(const CString& o) {
        s_ += o.s_;
        return *this;
    }
    friend CString operator+(const CString& a, const CString& b) {
        CString r(a);
        r += b;
        return r;
    }
    friend CString operator+(const CString& a, const char* b) {
        CString r(a);
        r += b;
        return r;
    }
    friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
    // A null `b` equals an empty string.
    friend bool operator==(const CString& a, const char* b) { return a.s_ == (b ? b : ""); }
    friend bool operator!=(const CString& a, const CString& b) { return a.s_ != b.s_; }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }

    int Find(char c) const { return position(s_.find(c)); }
    // An empty or null `sub` is found at 0.
    int Find(const char* sub) const { return position(s_.find(sub ? sub : "")); }
    int ReverseFind(char c) const { return position(s_.rfind(c)); }
    CString Left(int n) const { return CString(s_.c_str(), clamp(n)); }
    CString Right(int n) const {
        // Clamping first keeps the start inside the text: for "abcdef" and 4, the copy starts at 6
        // - 4 = 2 and gives "cdef".
        int k = clamp(n);
        return CString(s_.c_str() + s_.size() - k, k);
    }
    CString Mid(int first) const { return Mid(first, GetLength()); }
    CString Mid(int first, int count) const {
        // The start is clamped before the count is cut to what is left. For "abcdef", Mid(4, 5)
        // has 4 + 5 above 6, so the count becomes 2 and the result is "ef"; a start past the end
        // gives an empty string.
        int f = clamp(first);
        int c = count < 0 ? 0 : count;
        if (f + c > GetLength())
            c = GetLength() - f;
        return CString(s_.c_str() + f, c);
    }
    void MakeLower();
    void MakeUpper();
    // Formats with the layer's formatter; the result is cut at 1024 bytes.
    void Format(LPCSTR fmt, ...);

  private:
    // Turns the library's "not found" value into -1, which callers test for.
    static int position(std::size_t p) { return p == std::string::npos ? -1 : static_cast<int>(p); }
    int clamp(int n) const { return n < 0 ? 0 : n > GetLength() ? GetLength() : n; }
    Storage s_;
};
