// Message boxes, and the one gate that every modal window passes through, so
// that a test can answer it: the gate records the request and returns the
// button that the test's responder chose, and no test waits on a modal loop.
#pragma once

#include <functional>
#include <string>

#include "platform/kernel/types.h"

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style);

namespace platform {

struct ModalRequest {
    std::string kind; // "MessageBox", or the dialog's name
    HWND owner = nullptr;
    std::string caption;
    std::string text;
    UINT style = 0;
    // What a dialog offers besides its text (a file dialog's filter).
    std::string detail;
    // What a dialog answers besides its button (a file dialog's chosen path).
    // The responder sets it on the request it is handed.
    mutable std::string answer;
    // A dialog made from a template: its window, whose controls the
    // responder may work before it answers.
    HWND window = nullptr;
    // The object behind a common dialog (the CFontDialog ...), which the
    // responder may change before it answers.
    void* subject = nullptr;
};

// Records the request; returns the answer of the test's responder
// (platform/testing/modal.h), or runs `show` (the real modal loop) when no
// responder is set.
int RunModal(const ModalRequest& request, const std::function<int()>& show);

} // namespace platform
