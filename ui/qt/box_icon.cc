// The icon rule of the window's message boxes.
#include "ui/qt/box_icon.h"

#include "core/report_error.h"

namespace ui {

BoxIcon IconForBox(std::string_view title, platform::Buttons buttons,
                   std::string_view error_title) {
  if (title == core::kReportTitle) return BoxIcon::kError;
  switch (buttons) {
    case platform::Buttons::kYesNo:
    case platform::Buttons::kOkCancel:
      return BoxIcon::kQuestion;
    case platform::Buttons::kRetryCancel:
    case platform::Buttons::kAbortRetryIgnore:
      return BoxIcon::kError;
    case platform::Buttons::kOk:
      break;
  }
  bool error = (!error_title.empty() && title == error_title) || title == "Error";
  return error ? BoxIcon::kError : BoxIcon::kInformation;
}

}  // namespace ui
