// Profile files for tests.
#pragma once

namespace platform {

// Tests name the application profile themselves; null returns to the default.
void SetAppProfileName(const char* name);

} // namespace platform
