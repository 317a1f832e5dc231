// Where a run of wrapped text breaks into lines. The paint pass hands over
// the run, the line it starts on and a way to measure text in the run's font,
// and gets back the pieces to draw, each a byte range of the run, and which of
// them begin a new line. Nothing is drawn or stored here.
#pragma once

#include <type_traits>
#include <vector>

#include "platform/kernel/types.h"

class TextMeasure;

// A callable that measures text: the width of `len` bytes at `text`.
template <class F>
concept MeasuresText = !std::is_same_v<std::remove_cvref_t<F>, TextMeasure> &&
                       std::is_invocable_r_v<LONG, const F&, const char*, int>;

// Measures the width of `len` bytes at `text` in the font the run is drawn
// in. It refers to a callable that the caller keeps alive for the call it is
// passed to; copying it copies the reference.
class TextMeasure {
  public:
    template <MeasuresText F>
    TextMeasure(const F& measure) // implicit: a callable is passed as it is
        : object_(&measure), call_([](const void* object, const char* text, int len) -> LONG {
              return (*static_cast<const F*>(object))(text, len);
          }) {}

    LONG operator()(const char* text, int len) const { return call_(object_, text, len); }

  private:
    const void* object_;
    LONG (*call_)(const void*, const char*, int);
};

// The line a run starts on: the pen position, the right limit for material
// (the room left is `limit` - `x`), and the indents. The first line holds
// nothing yet when `x` is one of the two indents; every further line starts
// at `leftIndent`.
struct RunLine {
    LONG x = 0;
    LONG limit = 0;
    LONG indent1st = 0;
    LONG leftIndent = 0;
};

// One piece of a run: the bytes [begin, end), their measured width, and
// whether a new line starts before it.
struct RunPiece {
    int begin = 0;
    int end = 0;
    LONG width = 0;
    bool newLine = false;
};

// Breaks the `len` bytes at `text` into `pieces` (emptied first). A line
// takes as many words as fit, each measured without the blank, carriage
// return or line feed that ends it; that break character belongs to the
// piece. A word that does not fit after earlier material moves to the next
// line; a word that does not fit on a line holding nothing yet is the piece
// by itself, with its break character. Each piece after the first begins a
// new line, and so may the first one. The pieces cover the run in order.
void BreakRun(const char* text, int len, const RunLine& line, TextMeasure measure,
              std::vector<RunPiece>& pieces);
