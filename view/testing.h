// The view's switches for tests only.
#pragma once

namespace gif_internal {

// Off: every code goes through the plain one-value-at-a-time decoder that the
// fast row decoder must match; for differential tests.
void SetFastRows(bool on);

} // namespace gif_internal
