// The limit of what the browser holds while it builds a page, for tests.
#pragma once

#include "platform/kernel/types.h"

namespace platform {

// From now on CanHold counts against `bytes`; ClearHoldLimit returns to the
// fixed limit.
void SetHoldLimit(DWORD bytes);
void ClearHoldLimit();

} // namespace platform
