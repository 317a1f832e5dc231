// For tests only: the sheets a print preview shows, read from the modal
// request of kind "PrintPreview" while the test's responder answers it, and
// the hook that sees a print job's "Printing" window each time the job lets
// the event loop run (between pages, and while a long step runs).
#pragma once

#include <QImage>
#include <functional>

#include "platform/user/msgbox.h"

class QWidget;

namespace platform {

class PreviewSheets {
  public:
    virtual ~PreviewSheets() = default;
    virtual int Count() const = 0;
    // The sheet drawn anew; the preview keeps no other.
    virtual QImage Sheet(int index) = 0;
};

// Null for a request of another kind.
PreviewSheets* PreviewSheetsOf(const ModalRequest& request);

// Null removes the hook.
void SetPrintingHook(std::function<void(QWidget* printing)> hook);

} // namespace platform
