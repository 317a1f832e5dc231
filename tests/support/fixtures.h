// Shared test fixtures: a private Windows directory, captured debugger output
// and an answered message box.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/debug.h"
#include "platform/testing/debug.h"
#include "platform/testing/modal.h"
#include "platform/user/msgbox.h"

// Runs `write` with the files the process writes held to `bytes` (as a full
// disk would hold them) and SIGXFSZ ignored, so that a write past the limit
// fails instead of ending the process; both are restored before it returns.
// False, and `write` not run, when the limit cannot be set.
template <class Write> bool WithFileSizeLimit(rlim_t bytes, Write write) {
    rlimit saved{};
    if (::getrlimit(RLIMIT_FSIZE, &saved) != 0)
        return false;
    rlimit small = saved;
    small.rlim_cur = bytes;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) {
        std::signal(SIGXFSZ, oldHandler);
        return false;
    }
    write();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    return true;
}

// Points $VELTRA_HOME at a fresh folder for the life of the object.
class ScopedHome {
  public:
    ScopedHome() {
        char pattern[] = "/tmp/veltra-test-XXXXXX";
        dir_ = mkdtemp(pattern);
        setenv("VELTRA_HOME", dir_.c_str(), 1);
    }
    ~ScopedHome() {
        unsetenv("VELTRA_HOME");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::string dir_;
};

// Collects every text written to the debugger output.
class CapturedOutput {
  public:
    CapturedOutput() {
        previous_ = platform::SetDebugOutputHook([this](const char* t) { lines.push_back(t); });
    }
    ~CapturedOutput() { platform::SetDebugOutputHook(previous_); }
    std::string all() const {
        std::string s;
        for (const auto& l : lines)
            s += l;
        return s;
    }
    std::vector<std::string> lines;

  private:
    platform::DebugOutputHook previous_;
};

// Answers every modal window with `button` and keeps what was asked.
class AnsweredModals {
  public:
    explicit AnsweredModals(int button = IDOK) {
        platform::ClearRecordedModals();
        platform::SetModalResponder([button](const platform::ModalRequest&) { return button; });
    }
    ~AnsweredModals() {
        platform::SetModalResponder(nullptr);
        platform::ClearRecordedModals();
    }
    const std::vector<platform::ModalRequest>& asked() const { return platform::RecordedModals(); }
};
