/*
 * Brings up a private X display and, when asked, a window manager on it, then drives and queries
 * them through command-line tools. The server has to start first: it yields the display name put
 * into DISPLAY, which openbox, xdotool and xprop inherit. Each child reports that it is ready by
 * writing a line to a file in the object's temporary folder, and waitForLine polls for that line.
 */
#include "desktop.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the file to hold a whole line; false when `process` ends first or
// the time runs out.
bool waitForLine(const TempDir& dir, const std::string& name, ChildProcess& process,
                 std::string* line) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        std::string text = dir.read(name);
        // The newline proves the line is complete. Without this check a read in the middle of a
        // write could take "1" from "12\n" and lead to the wrong display.
        if (std::size_t end = text.find('\n'); end != std::string::npos) {
            *line = text.substr(0, end);
            return true;
        }
        if (!process.running())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

bool Desktop::startServer() {
    stop();
    // Xvfb writes the display number it took to descriptor 3.
    std::string script = "exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>'" +
                         dir_.path() + "/display' 2>'" + dir_.path() + "/server.log'";
    std::string number;
    if (!server_.start({"sh", "-c", script}) || !waitForLine(dir_, "display", server_, &number) ||
        number.empty()) {
        server_.stop();
        return false;
    }
    display_ = ":" + number;
    // This must come before openbox is spawned, since ChildProcess::start hands the process's
    // current environment to the child.
    setenv("DISPLAY", display_.c_str(), 1);
    return true;
}

bool Desktop::startWindowManager() {
    if (display_.empty())
        return false;
    // openbox runs its start-up command once it manages the screen.
    std::string ready = dir_.path() + "/manager-ready";
    std::string line;
    if (!manager_.start({"openbox", "--sm-disable", "--startup", "sh -c 'echo up >" + ready + "'"}))
        return false;
    return waitForLine(dir_, "manager-ready", manager_, &line);
}

void Desktop::stop() {
    // The window manager is a client of the server, so it ends while its display still exists.
    manager_.stop();
    server_.stop();
    display_.clear();
}

bool Desktop::key(const std::string& keysym) const {
    std::string command = "xdotool key " + keysym;
    return std::system(command.c_str()) == 0;
}

bool Desktop::frameExtents(unsigned long window, int* left, int* right, int* top,
                           int* bottom) const {
    // Output such as "= 1, 2, 20, 4" sets left 1, right 2, top 20 and bottom 4. When the property
    // is not set, xprop prints other text, the pattern does not yield four numbers and the result
    // is false.
    std::string command = "xprop -id " + std::to_string(window) + " _NET_FRAME_EXTENTS";
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return false;
    char line[256] = "";
    bool read = std::fgets(line, sizeof line, out) != nullptr;
    pclose(out);
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    return read && std::sscanf(line, "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", left, right,
                               top, bottom) == 4;
}
