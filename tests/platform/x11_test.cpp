// What the platform does on a real X display: Xvfb with a window manager,
// the lock keys pressed through xdotool. The cases skip when Xvfb cannot
// start.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "desktop.h"
#include "platform/framework/ctrlbar.h"
#include "platform/testing/windows.h"
#include "platform/user/hwnd.h"

namespace {

// One display for the program, made before the platform's application
// exists (Qt opens its display once), with its window manager.
struct OwnDisplay {
    Desktop desktop;
    bool started = false;
    bool managed = false;
};

OwnDisplay& display() {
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
bool settle(const std::function<void()>& step, const std::function<bool()>& done) {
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

// A frame with the three lock indicators in its status bar.
class LockFrame : public CFrameWnd {
  public:
    int OnCreate(CREATESTRUCT* cs) override {
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                                          ID_INDICATOR_SCRL};
        return statusBar.Create(this) && statusBar.SetIndicators(indicators, 4) ? 0 : -1;
    }
    CStatusBar statusBar;
};

// Whether the pane shows any text.
bool paneShows(CStatusBar& bar, int index) {
    CRect r;
    bar.GetItemRect(index, &r);
    const QImage& image = platform::BackingImage(&bar);
    for (int y = r.top + 2; y < r.bottom - 1 && y < image.height(); ++y)
        for (int x = r.left + 2; x < r.right - 1 && x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 64)
                return true;
    return false;
}

} // namespace

TEST_F(OnX11, TheLockIndicatorsFollowTheLocks) {
    platform::AddString(ID_INDICATOR_CAPS, "CAP");
    platform::AddString(ID_INDICATOR_NUM, "NUM");
    platform::AddString(ID_INDICATOR_SCRL, "SCRL");
    auto* frame = new LockFrame;
    ASSERT_TRUE(frame->Create(nullptr, "Locks"));
    frame->ShowWindow(SW_SHOW);
    frame->RecalcLayout();
    CStatusBar& bar = frame->statusBar;
    auto idle = [&] {
        frame->OnIdleUpdateCmdUI();
        bar.UpdateWindow();
    };

    struct Step {
        const char* key;
        bool caps;
        bool num;
    };
    // Each lock pressed twice: the display ends as it began.
    const Step steps[] = {
        {nullptr, false, false},    {"Caps_Lock", true, false}, {"Num_Lock", true, true},
        {"Caps_Lock", false, true}, {"Num_Lock", false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key ? s.key : "at start");
        if (s.key)
            ASSERT_TRUE(display().desktop.key(s.key));
        EXPECT_TRUE(
            settle(idle, [&] { return paneShows(bar, 1) == s.caps && paneShows(bar, 2) == s.num; }))
            << "CAP " << paneShows(bar, 1) << ", NUM " << paneShows(bar, 2);
        EXPECT_EQ(s.caps, (GetKeyState(static_cast<int>(VK_CAPITAL)) & 1) != 0);
        EXPECT_EQ(s.num, (GetKeyState(static_cast<int>(VK_NUMLOCK)) & 1) != 0);
        // The Scroll Lock pane shows what its indicator shows.
        EXPECT_EQ((GetKeyState(static_cast<int>(VK_SCROLL)) & 1) != 0, paneShows(bar, 3));
    }
    frame->DestroyWindow();
    platform::ProcessPendingMessages();
}
