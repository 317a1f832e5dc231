// Counts of the layer's live objects, for tests of ownership.
#pragma once

namespace platform {

// Drawing objects (fonts, pens, brushes, palettes, bitmaps) made and not
// deleted.
int LiveGdiObjects();
// Fonts realised since start (one face per distinct LOGFONT and resolution).
long FacesMade();

} // namespace platform
