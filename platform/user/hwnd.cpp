/*
 * Maps window handles to their Qt widgets without owning them, and creates the QApplication when
 * none exists yet.
 */
#include "platform/user/hwnd.h"

#include <QApplication>
#include <unordered_map>

static std::unordered_map<HWND, QWidget*>& windows() {
    static std::unordered_map<HWND, QWidget*> map;
    return map;
}

namespace platform {

void RegisterWindow(HWND h, QWidget* widget) {
    if (h)
        windows()[h] = widget;
}

void UnregisterWindow(HWND h) {
    windows().erase(h);
}

QWidget* WidgetOf(HWND h) {
    auto it = windows().find(h);
    return it == windows().end() ? nullptr : it->second;
}

void EnsureGuiApplication() {
    if (QCoreApplication::instance())
        return;
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "wveltra";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

} // namespace platform
