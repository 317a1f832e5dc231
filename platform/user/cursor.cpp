#include "platform/user/cursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <map>

#include "platform/user/resource.h"

namespace {

// The cursor the browser set, and the one Qt shows as its override cursor
// (null: none). Qt learns of a change when the event loop or the blocking
// hook next runs, so the hourglass set and restored around every load of a
// page's images costs nothing while the page loads.
HCURSOR current = nullptr;
HCURSOR shown = nullptr;
unsigned changes = 0;
bool overriding = false;
QCoreApplication* postedTo = nullptr;

// Cursors of the program's resources: the handle points at the entry.
struct ResourceCursor {
    BitmapResource bitmap;
    int hotX;
    int hotY;
};

// Map entries keep their address when others are added, so handles pointing at them stay valid.
std::map<UINT, ResourceCursor>& resourceCursors() {
    static std::map<UINT, ResourceCursor> map;
    return map;
}

const ResourceCursor* resourceCursorOf(HCURSOR c) {
    // Compares addresses without following the handle, since it may be a plain number such as
    // 32514.
    for (const auto& [id, rc] : resourceCursors())
        if (reinterpret_cast<const void*>(&rc) == reinterpret_cast<const void*>(c))
            return &rc;
    return nullptr;
}

Qt::CursorShape shapeOf(HCURSOR c) {
    switch (reinterpret_cast<std::uintptr_t>(c)) {
    case 32513:
        return Qt::IBeamCursor;
    case 32514:
        return Qt::WaitCursor;
    case 32515:
        return Qt::CrossCursor;
    default:
        return Qt::ArrowCursor;
    }
}

QCursor qtCursorOf(HCURSOR c) {
    const ResourceCursor* rc = resourceCursorOf(c);
    if (!rc)
        return QCursor(shapeOf(c));
    QImage image(rc->bitmap.width, rc->bitmap.height, QImage::Format_ARGB32);
    // Pixels lie row by row from the top: with width 32, x 3 and y 2 read index 67.
    for (int y = 0; y < rc->bitmap.height; ++y)
        for (int x = 0; x < rc->bitmap.width; ++x)
            image.setPixel(x, y,
                           rc->bitmap.pixels[static_cast<std::size_t>(y * rc->bitmap.width + x)]);
    return QCursor(QPixmap::fromImage(image), rc->hotX, rc->hotY);
}

} // namespace

namespace platform {

void AddCursor(UINT id, BitmapResource cursor, int hotX, int hotY) {
    resourceCursors()[id] = ResourceCursor{std::move(cursor), hotX, hotY};
}

} // namespace platform

// The system cursors by their numbers; the program's own cursors by the id of
// their resource (pixels 0xAARRGGBB, alpha 0 transparent).
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
    (void)instance;
    auto id = reinterpret_cast<std::uintptr_t>(name);
    if (id >= 32512 && id <= 32515)
        return reinterpret_cast<HCURSOR>(id);
    auto& map = resourceCursors();
    auto it = map.find(static_cast<UINT>(id));
    if (it == map.end())
        return nullptr;
    return reinterpret_cast<HCURSOR>(&it->second);
}

namespace {

void showCurrent() {
    postedTo = nullptr;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (overriding && current == shown)
        return;
    if (current) {
        if (overriding)
            QGuiApplication::changeOverrideCursor(qtCursorOf(current));
        else
            QGuiApplication::setOverrideCursor(qtCursorOf(current));
        overriding = true;
    } else if (overriding) {
        QGuiApplication::restoreOverrideCursor();
        overriding = false;
    }
    shown = current;
}

} // namespace

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = current;
    ++changes;
    if (cursor == current)
        return previous;
    current = cursor;
    QCoreApplication* app = QCoreApplication::instance();
    if (qobject_cast<QGuiApplication*>(app) && postedTo != app) {
        postedTo = app;
        QMetaObject::invokeMethod(app, showCurrent, Qt::QueuedConnection);
    }
    return previous;
}

HCURSOR GetCursor() {
    return current;
}

namespace platform {

unsigned CursorChanges() {
    return changes;
}

} // namespace platform
