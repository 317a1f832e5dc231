#include "view/linebreak.h"

namespace {

bool isBreak(char c) {
    return c == ' ' || c == '\r' || c == '\n';
}

} // namespace

// p1 starts the current piece, p2 ends what has been accepted for it, p3 scans
// for the end of the next word.
void BreakRun(const char* text, int len, const RunLine& line, TextMeasure measure,
              std::vector<RunPiece>& pieces) {
    pieces.clear();
    LONG x = line.x;
    bool newLine = false;
    int p1 = 0, p2 = 0;
    for (;;) {
        int p3 = p2;
        while (p3 < len && !isBreak(text[p3]))
            ++p3;
        if (measure(text + p1, p3 - p1) <= line.limit - x) {
            p2 = p3;
            if (p2 < len) {
                ++p2;
                continue;
            }
        }
        if (p2 == p1) {
            if (x == line.leftIndent || x == line.indent1st) {
                p2 = p3 < len ? p3 + 1 : p3;
            } else {
                newLine = true;
                x = line.leftIndent;
                continue;
            }
        }
        pieces.push_back({p1, p2, measure(text + p1, p2 - p1), newLine});
        if (p2 >= len)
            return;
        newLine = true;
        x = line.leftIndent;
        p1 = p2;
    }
}
