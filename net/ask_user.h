// The download client's message boxes: owned by the window when one is set,
// else by the main window; a Cancel ends the process at once.
#pragma once

#include <string_view>

#include "platform/message_box.h"

namespace ui {
class Window;
}

namespace net {

// Shows a Retry/Cancel box and returns true for Retry. Cancel (or any other
// answer) ends the process at once with exit status 2 (core::kExitCancelled).
// Any thread.
bool AskRetryOrExit(ui::Window* window, std::string_view text, std::string_view title);

}  // namespace net
