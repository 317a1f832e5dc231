#include "platform/user/cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

HCURSOR current = nullptr;
unsigned changes = 0;
bool overriding = false;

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

} // namespace

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
    if (instance)
        return nullptr; // cursors of the browser's own resources come with them
    auto id = reinterpret_cast<std::uintptr_t>(name);
    if (id < 32512 || id > 32515)
        return nullptr;
    return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = current;
    current = cursor;
    ++changes;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return previous;
    if (cursor) {
        if (overriding)
            QGuiApplication::changeOverrideCursor(QCursor(shapeOf(cursor)));
        else
            QGuiApplication::setOverrideCursor(QCursor(shapeOf(cursor)));
        overriding = true;
    } else if (overriding) {
        QGuiApplication::restoreOverrideCursor();
        overriding = false;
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
