// Which icon a message box of the window carries: the box service knows
// only a text, a title and buttons, so the kind of box is told from those.
#pragma once

#include <string_view>

#include "platform/message_box.h"

namespace ui {

enum class BoxIcon { kInformation, kQuestion, kError };

// The error icon for a failure: the internal failure report (its own title,
// although it asks Yes/No), every Retry/Cancel and Abort/Retry/Ignore box
// (each follows a failure), and an OK box titled `error_title` (the
// "Error" text) or "Error". The question icon for the other Yes/No and
// OK/Cancel boxes. Information for the rest (the page's alerts, notices).
BoxIcon IconForBox(std::string_view title, platform::Buttons buttons, std::string_view error_title);

}  // namespace ui
