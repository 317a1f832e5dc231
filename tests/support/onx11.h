// The fixture of the cases that run on a real X display: one Xvfb with
// openbox for the program, made before the platform's application exists
// (Qt opens its display once); the cases skip when Xvfb cannot start. With
// what they look at: the frames the window manager drew, and a wait for
// what the server and the window manager do in their own time.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "desktop.h"
#include "platform/testing/windows.h"
#include "platform/user/hwnd.h"

namespace onx11 {

// One display for the program, made before the platform's application
// exists (Qt opens its display once), with its window manager.
struct OwnDisplay {
    Desktop desktop;
    bool started = false;
    bool managed = false;
};

inline OwnDisplay& display() {
    static OwnDisplay d;
    static bool once = [] {
        d.started = d.desktop.startServer();
        if (d.started) {
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            d.managed = d.desktop.startWindowManager();
        }
        return true;
    }();
    (void)once;
    return d;
}

// Runs posted events, the idle update and `step` until `done` holds; false
// when it does not within a few seconds (the X server and the window manager
// answer in their own time).
inline bool settle(const std::function<void()>& step, const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        platform::ProcessPendingMessages();
        step();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

class OnX11 : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!display().started)
            GTEST_SKIP() << "Xvfb did not start";
        ASSERT_TRUE(display().managed) << "openbox did not start";
        platform::EnsureGuiApplication();
        ASSERT_EQ(QString("xcb"), QGuiApplication::platformName());
    }
};

inline QWidget* widgetOf(const CWnd* w) {
    return platform::WidgetOf(w->GetSafeHwnd());
}

// The window's frame as the window manager drew it: its client area grown
// by the frame the window manager says it added. Empty until the window is
// shown, framed and has stood still for a moment.
inline QRect frameOf(QWidget* w) {
    auto now = [w]() -> QRect {
        if (!w || !w->isVisible() || !w->windowHandle() || !w->windowHandle()->isExposed())
            return {};
        int left, right, top, bottom;
        if (!display().desktop.frameExtents(w->winId(), &left, &right, &top, &bottom) || top <= 0)
            return {};
        return w->geometry().adjusted(-left, -top, right, bottom);
    };
    QRect first = now();
    if (first.isEmpty())
        return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    platform::ProcessPendingMessages();
    return now() == first ? first : QRect();
}

inline QRect frameOf(const CWnd* w) {
    return frameOf(widgetOf(w));
}

inline bool framed(const CWnd* w) {
    return !frameOf(w).isEmpty();
}

inline QRect screenArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace onx11

using onx11::OnX11;
