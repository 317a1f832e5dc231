// The modal gate for tests: a responder answers every modal request in the
// user's place, and the requests are recorded.
#pragma once

#include <functional>
#include <vector>

#include "platform/user/msgbox.h"

namespace platform {

using ModalResponder = std::function<int(const ModalRequest&)>;

// While a responder is set, every modal request is recorded and answered by
// it. An empty responder lets modal windows show for real. Returns the
// previous responder.
ModalResponder SetModalResponder(ModalResponder responder);
const std::vector<ModalRequest>& RecordedModals();
void ClearRecordedModals();

} // namespace platform
