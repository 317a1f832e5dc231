// For tests only: the sheets a print preview shows, read from the modal
// request of kind "PrintPreview" while the test's responder answers it.
#pragma once

#include <QImage>
#include <vector>

#include "platform/user/msgbox.h"

namespace platform {

// Null for a request of another kind.
const std::vector<QImage>* PreviewSheetsOf(const ModalRequest& request);

} // namespace platform
