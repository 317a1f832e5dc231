/*
 * Puts a message box on screen through Qt, or lets a responder answer in its place. MessageBox
 * packs its arguments into a request and passes it to RunModal with a closure that would run the
 * real box. With no responder set, the closure runs and nothing is recorded; with one set, the
 * request is recorded and the responder's return value becomes the answer. The responder and the
 * record are function-local statics shared by the functions here without locking.
 */
#include "platform/user/msgbox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QString>

#include "platform/kernel/codepage.h"
#include "platform/testing/modal.h"
#include "platform/user/controls.h"
#include "platform/user/hwnd.h"

namespace {

platform::ModalResponder& responder() {
    static platform::ModalResponder r;
    return r;
}

std::vector<platform::ModalRequest>& recorded() {
    static std::vector<platform::ModalRequest> list;
    return list;
}

// ids[i] is the answer for buttons[i]; slots from count on are zero filler and must not be read.
struct ButtonSet {
    QMessageBox::StandardButton buttons[3];
    int ids[3];
    int count;
};

// The low four bits hold one value, not a set of flags: style 0x0024 gives 4, the yes/no pair.
ButtonSet buttonsFor(UINT style) {
    switch (style & 0x0F) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, QMessageBox::Cancel}, {IDOK, IDCANCEL}, 2};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore},
                {IDABORT, IDRETRY, IDIGNORE},
                3};
    case MB_YESNOCANCEL:
        return {
            {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}, {IDYES, IDNO, IDCANCEL}, 3};
    case MB_YESNO:
        return {{QMessageBox::Yes, QMessageBox::No}, {IDYES, IDNO}, 2};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, QMessageBox::Cancel}, {IDRETRY, IDCANCEL}, 2};
    default:
        return {{QMessageBox::Ok}, {IDOK}, 1};
    }
}

QMessageBox::Icon iconFor(UINT style) {
    switch (style & 0xF0) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int showMessageBox(HWND owner, const char* text, const char* caption, UINT style) {
    platform::EnsureGuiApplication();
    ButtonSet set = buttonsFor(style);
    QMessageBox box(iconFor(style), platform::AnsiToQString(caption), platform::AnsiToQString(text),
                    QMessageBox::NoButton, platform::WidgetOf(owner));
    platform::ApplyDialogColors(&box);
    for (int i = 0; i < set.count; ++i)
        box.addButton(set.buttons[i]);
    // A default beyond the set is ignored: MB_YESNO with MB_DEFBUTTON3 gives index 2, which is not
    // below the count of 2, so Qt picks the default.
    int def = (style & MB_DEFBUTTON3) ? 2 : (style & MB_DEFBUTTON2) ? 1 : 0;
    if (def < set.count)
        box.setDefaultButton(set.buttons[def]);
    int chosen = box.exec();
    for (int i = 0; i < set.count; ++i)
        if (chosen == set.buttons[i])
            return set.ids[i];
    // Closing the box counts as its cancel button, or as its only button.
    for (int i = 0; i < set.count; ++i)
        if (set.ids[i] == IDCANCEL)
            return IDCANCEL;
    return set.ids[set.count - 1];
}

} // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    platform::ModalRequest request;
    request.kind = "MessageBox";
    request.owner = owner;
    request.caption = caption ? caption : "";
    request.text = text ? text : "";
    request.style = style;
    return platform::RunModal(request, [&] { return showMessageBox(owner, text, caption, style); });
}

namespace platform {

ModalResponder SetModalResponder(ModalResponder r) {
    ModalResponder previous = std::move(responder());
    responder() = std::move(r);
    return previous;
}

int RunModal(const ModalRequest& request, const std::function<int()>& show) {
    if (!responder())
        return show();
    // The copy is stored before the responder runs, so an answer the responder writes reaches the
    // caller's request but not the record.
    recorded().push_back(request);
    return responder()(request);
}

const std::vector<ModalRequest>& RecordedModals() {
    return recorded();
}

void ClearRecordedModals() {
    recorded().clear();
}

} // namespace platform
