// The door of the launcher window's endpoint.
#include "window/outside_messages.h"

#include <string>

#include "platform/trace.h"
#include "platform/window_channel.h"
#include "window/notifications.h"

namespace ui {

bool AcceptedFromOutside(uint32_t message) {
  return message == UM_DOWNLOADER_PROGRESS || message == platform::kShowNormalMessage ||
         message == WM_CLOSE;
}

void TraceDroppedMessage(uint32_t message, int64_t wparam, int64_t lparam) {
  platform::Trace({"drop", MessageName(message), std::to_string(wparam), std::to_string(lparam)});
}

}  // namespace ui
