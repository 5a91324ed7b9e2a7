// The platform's box buttons and the system's message box types: which
// MB_ type shows a set of buttons, and which set a box type asks for.
#pragma once

#include <windows.h>

#include "platform/message_box.h"

namespace ui::win32 {

// The system's box type (MB_OK, MB_OKCANCEL, ...) that shows `buttons`.
UINT BoxTypeFor(platform::Buttons buttons);

// The buttons that the box type `type` asks for (its button bits; icon and
// other bits are ignored). Types the platform's boxes lack (Yes/No/Cancel,
// Cancel/Try/Continue) fall back to OK, which every box has.
platform::Buttons ButtonsForBoxType(UINT type);

}  // namespace ui::win32
