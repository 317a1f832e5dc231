// An X display of the test's own: Xvfb on a display number it picks, with a
// window manager (openbox) when asked, both stopped with the object. The
// process's DISPLAY names it once started, so the platform's windows and
// the tools the test runs (xdotool) go there.
#pragma once

#include <string>

#include "servers.h"

class Desktop {
  public:
    Desktop() = default;
    ~Desktop() { stop(); }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // False when Xvfb does not start.
    bool startServer();
    // Starts openbox and waits until it runs; false when it does not.
    bool startWindowManager();
    void stop();
    // ":N".
    const std::string& display() const { return display_; }
    // Presses and releases the key named by its keysym through xdotool;
    // false when xdotool fails.
    bool key(const std::string& keysym) const;
    // What the window manager says its frame adds around the X window
    // (through xprop); false while it says nothing.
    bool frameExtents(unsigned long window, int* left, int* right, int* top, int* bottom) const;

  private:
    TempDir dir_;
    ChildProcess server_;
    ChildProcess manager_;
    std::string display_;
};
