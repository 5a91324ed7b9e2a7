// Box buttons to and from the system's box types.
#include "ui/win32/box_types.h"

namespace ui::win32 {

UINT BoxTypeFor(platform::Buttons buttons) {
  switch (buttons) {
    case platform::Buttons::kOk:
      return MB_OK;
    case platform::Buttons::kYesNo:
      return MB_YESNO;
    case platform::Buttons::kRetryCancel:
      return MB_RETRYCANCEL;
    case platform::Buttons::kAbortRetryIgnore:
      return MB_ABORTRETRYIGNORE;
    case platform::Buttons::kOkCancel:
      return MB_OKCANCEL;
  }
  return MB_OK;
}

platform::Buttons ButtonsForBoxType(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return platform::Buttons::kOkCancel;
    case MB_YESNO:
      return platform::Buttons::kYesNo;
    case MB_RETRYCANCEL:
      return platform::Buttons::kRetryCancel;
    case MB_ABORTRETRYIGNORE:
      return platform::Buttons::kAbortRetryIgnore;
    default:
      return platform::Buttons::kOk;
  }
}

}  // namespace ui::win32
