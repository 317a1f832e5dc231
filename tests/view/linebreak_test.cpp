#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "view/linebreak.h"

namespace {

// Every byte is 8 pixels wide, blanks and line ends too.
constexpr LONG kCharWidth = 8;

// Breaks `text` and writes the pieces as "[piece]", each one that begins a
// new line preceded by "/". Checks on the way what holds for every run: the
// measure only sees bytes of the run, the pieces cover the run in order, and
// each piece's width is its measure.
std::string breakRun(const char* text, const RunLine& line) {
    int len = static_cast<int>(std::strlen(text));
    auto measure = [text, len](const char* s, int n) {
        EXPECT_TRUE(s >= text && n >= 0 && s + n <= text + len) << "measured outside the run";
        return static_cast<LONG>(n) * kCharWidth;
    };
    std::vector<RunPiece> pieces(3); // what a previous run left is replaced
    BreakRun(text, len, line, measure, pieces);
    std::string shown;
    int at = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const RunPiece& p = pieces[i];
        EXPECT_EQ(at, p.begin) << "piece " << i << " of \"" << text << "\"";
        EXPECT_LE(p.begin, p.end);
        EXPECT_EQ((p.end - p.begin) * kCharWidth, p.width);
        EXPECT_TRUE(i == 0 || p.newLine) << "only the first piece may stay on the line";
        at = p.end;
        shown += (p.newLine ? "/[" : "[") + std::string(text + p.begin, text + p.end) + "]";
    }
    EXPECT_EQ(len, at) << "the pieces end where the run ends";
    return shown;
}

} // namespace

TEST(LineBreaking, PiecesAndNewLinesByTheWrappingRules) {
    // Unless a case says otherwise, the line's limit is 100, the first-line
    // indent 20 and the left indent 10; a run starting at 20 has room for 10
    // bytes, a continuation line for 11.
    struct {
        const char* what;
        const char* text;
        RunLine line;
        const char* pieces;
    } cases[] = {
        {"fits", "one two", {20, 100, 20, 10}, "[one two]"},
        {"breaks after the blank that ends the last word that fits",
         "aaa bbb ccc",
         {20, 100, 20, 10},
         "[aaa bbb ]/[ccc]"},
        {"a word fits to the pixel, measured without its blank",
         "aaaa bbbbb ccc",
         {20, 100, 20, 10},
         "[aaaa bbbbb ]/[ccc]"},
        {"one pixel over moves the word", "aaaa bbbbbb", {20, 100, 20, 10}, "[aaaa ]/[bbbbbb]"},
        {"continuation lines start at the left indent, with its room",
         "a b c d e f g h",
         {20, 60, 20, 0},
         "[a b c ]/[d e f g ]/[h]"},
        {"a word longer than the line, at its start, is drawn alone with its blank",
         "abcdefghijkl mn",
         {20, 100, 20, 10},
         "[abcdefghijkl ]/[mn]"},
        {"a word longer than the line at the run's end",
         "abcdefghijkl",
         {20, 100, 20, 10},
         "[abcdefghijkl]"},
        {"a word longer than any line, after a word",
         "ab abcdefghijklm cd",
         {20, 100, 20, 10},
         "[ab ]/[abcdefghijklm ]/[cd]"},
        {"the left indent counts as a line holding nothing",
         "abcdefghijklm",
         {10, 100, 20, 10},
         "[abcdefghijklm]"},
        {"after earlier material a word that does not fit starts a new line",
         "abcdef",
         {60, 100, 20, 10},
         "/[abcdef]"},
        {"after earlier material the words that fit stay",
         "ab cdefgh",
         {60, 100, 20, 10},
         "[ab ]/[cdefgh]"},
        {"a word longer than the line after earlier material moves, then stands alone",
         "abcdefghijklm n",
         {60, 100, 20, 10},
         "/[abcdefghijklm ]/[n]"},
        {"room zero at the start of a line", "ab cd", {20, 20, 20, 10}, "[ab ]/[cd]"},
        {"room zero after earlier material", "ab", {100, 100, 20, 10}, "/[ab]"},
        {"a pen already past the limit", "ab", {120, 100, 20, 10}, "/[ab]"},
        {"a leading blank is a word of no width", " ab", {20, 100, 20, 10}, "[ ab]"},
        {"a leading blank stays on the line the word leaves",
         " abcdef",
         {60, 100, 20, 10},
         "[ ]/[abcdef]"},
        {"trailing blanks belong to the last piece", "ab  ", {20, 100, 20, 10}, "[ab  ]"},
        {"a trailing blank past the limit stays with its word", "ab ", {20, 36, 20, 10}, "[ab ]"},
        {"blanks between words", "ab   cd", {20, 100, 20, 10}, "[ab   cd]"},
        {"carriage returns and line feeds break like blanks",
         "ab\r\ncd",
         {20, 100, 20, 10},
         "[ab\r\ncd]"},
        {"a line feed is the break character of its piece",
         "ab\ncd",
         {20, 44, 20, 10},
         "[ab\n]/[cd]"},
        {"a tab is part of the word", "ab\tcd", {20, 44, 20, 10}, "[ab\tcd]"},
        {"an empty run at the start of a line is one empty piece", "", {20, 100, 20, 10}, "[]"},
        {"an empty run after earlier material is one empty piece on a new line",
         "",
         {60, 100, 20, 10},
         "/[]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.pieces, breakRun(c.text, c.line)) << c.what;
}
