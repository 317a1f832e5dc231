// Printing's arithmetic: where the sheets of a page are cut, the top margin,
// and the scaling of screen measures to another device.
#pragma once

#include <vector>

#include "platform/gdi/dc.h"

// The most sheets one job prints.
constexpr std::size_t kMaxSheets = 0xFFFE;

// Where each sheet starts in a page `pageHeight` high when a sheet holds
// `room` pixels of it: each sheet ends at the last line start that falls
// inside it (`lineStarts` in any order), so no line is cut in two, or at its
// full room when no line starts inside it (a line or image taller than a
// sheet). The first sheet starts at 0; there is always one.
std::vector<LONG> SheetTops(std::vector<LONG> lineStarts, LONG pageHeight, LONG room);

// "Print Top Margin" of "Default Spacing" (default 50) in device pixels,
// kept between 0 and half of a sheet `sheetHeight` high.
LONG PrintTopMargin(LONG sheetHeight);

// A measure of `source` scaled to `target` by their logical pixels per inch,
// then halved. 0 when either context is missing or reports no resolution.
int ScaleXByDC(int value, CDC* target, CDC* source);
int ScaleYByDC(int value, CDC* target, CDC* source);
