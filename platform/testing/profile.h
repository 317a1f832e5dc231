// Profile files for tests.
#pragma once

namespace platform {

// Tests name the application profile themselves; null returns to the default.
void SetAppProfileName(const char* name);
// How many times a profile file has been opened for reading.
unsigned long ProfileFileOpens();

} // namespace platform
