// The controls of the find dialog, for tests that work it: the text field
// and the two buttons.
#pragma once

#include "platform/user/msgbox.h"

constexpr UINT IDC_FIND_WHAT = 0x480;
constexpr UINT IDC_FIND_NEXT = IDOK;
constexpr UINT IDC_FIND_CANCEL = IDCANCEL;
