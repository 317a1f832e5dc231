#include "platform/gdi/face.h"

#include <QPaintDevice>
#include <QPointF>
#include <QString>
#include <QVector>

#include "platform/gdi/gdiobj.h"
#include "platform/gdi/qtgdi.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/liveobjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

long made = 0;

// Unused faces kept for a later selection, at most this many beyond those in
// use.
constexpr std::size_t kKeptFaces = 64;

// A LOGFONT, a resolution and a use as a key: the fields, then the face name
// up to its end.
std::string keyOf(const LOGFONT& lf, int dpi, bool forPrint) {
    const LONG longs[] = {lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation,
                          lf.lfWeight, dpi,        forPrint ? 1 : 0};
    const BYTE bytes[] = {lf.lfItalic,  lf.lfUnderline,     lf.lfStrikeOut,
                          lf.lfCharSet, lf.lfOutPrecision,  lf.lfClipPrecision,
                          lf.lfQuality, lf.lfPitchAndFamily};
    std::string key(reinterpret_cast<const char*>(longs), sizeof longs);
    key.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    key.append(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    return key;
}

// The shared faces. Never destroyed, so that no face outlives the
// application's fonts at exit.
std::unordered_map<std::string, platform::FacePtr>& faces() {
    static auto* table = new std::unordered_map<std::string, platform::FacePtr>;
    return *table;
}

// Drops the faces nobody but the table holds once it keeps too many.
void dropUnused() {
    auto& table = faces();
    std::size_t unused = 0;
    for (const auto& [key, face] : table)
        if (face.use_count() == 1)
            ++unused;
    if (unused <= kKeptFaces)
        return;
    for (auto it = table.begin(); it != table.end();)
        it = it->second.use_count() == 1 ? table.erase(it) : std::next(it);
}

} // namespace

namespace platform {

Face::Face(const LOGFONT& lf, const QPaintDevice* device, bool forPrint)
    : logFont_(lf), dpi_(DpiOf(device)), forPrint_(forPrint), font_(RealizeFont(lf)),
      metrics_(device ? QFontMetrics(font_, device) : QFontMetrics(font_)),
      raw_(QRawFont::fromFont(font_)) {
    ++made;
    char all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    QString chars = AnsiToQString(all, 256);
    QVector<quint32> indexes =
        raw_.isValid() ? raw_.glyphIndexesForString(chars) : QVector<quint32>();
    rawGlyphs_ = indexes.size() == 256;
    for (int i = 0; i < 256; ++i) {
        glyphs_[i] = rawGlyphs_ ? indexes[i] : 0;
        advances_[i] = -1;
    }
    // The accented capitals (bytes 0xC0 to 0xDD) may reach above the font's
    // rounded ascent: the cell is made tall enough for them.
    ascent_ = metrics_.ascent();
    descent_ = metrics_.descent();
    leading_ = metrics_.leading();
    averageWidth_ = metrics_.averageCharWidth();
    maxWidth_ = metrics_.maxWidth();
    if (rawGlyphs_)
        for (int i = 0xC0; i <= 0xDD; ++i)
            ascent_ = std::max(
                ascent_, static_cast<int>(std::ceil(-raw_.boundingRect(glyphs_[i]).top() - 0.01)));
}

int Face::Measure(unsigned char byte) const {
    QPointF step;
    int a = 0;
    if (rawGlyphs_ && raw_.advancesForGlyphIndexes(&glyphs_[byte], &step, 1)) {
        a = static_cast<int>(std::lround(step.x()));
    } else {
        char c = static_cast<char>(byte);
        QString one = AnsiToQString(&c, 1);
        a = one.isEmpty() ? 0 : metrics_.horizontalAdvance(one.at(0));
    }
    advances_[byte] = a;
    return a;
}

bool Face::Serves(const QPaintDevice* device, bool forPrint) const {
    return dpi_ == DpiOf(device) && forPrint_ == forPrint;
}

int Face::Width(LPCSTR text, int nCount) const {
    int w = 0;
    for (int i = 0; text && i < nCount; ++i)
        w += Advance(static_cast<unsigned char>(text[i]));
    return w;
}

int DpiOf(const QPaintDevice* device) {
    return device ? device->logicalDpiY() : 0;
}

FacePtr FaceFor(const LOGFONT& lf, const QPaintDevice* device, bool forPrint) {
    std::string key = keyOf(lf, DpiOf(device), forPrint);
    auto& table = faces();
    auto found = table.find(key);
    if (found != table.end())
        return found->second;
    dropUnused();
    auto face = std::make_shared<const Face>(lf, device, forPrint);
    table.emplace(std::move(key), face);
    return face;
}

FacePtr FaceOf(HFONT font, const QPaintDevice* device, bool forPrint) {
    auto* o = reinterpret_cast<GdiObject*>(font);
    LOGFONT lf{};
    if (!GetObject(font, sizeof lf, &lf))
        return FaceFor(FallbackLogFont(), device, forPrint);
    // A font of its maker keeps the face it last realised; stock fonts live
    // to the end and leave theirs to the table.
    if (o->kind != GdiObject::Font)
        return FaceFor(lf, device, forPrint);
    if (!o->face || !o->face->Serves(device, forPrint))
        o->face = FaceFor(lf, device, forPrint);
    return o->face;
}

long FacesMade() {
    return made;
}

} // namespace platform
