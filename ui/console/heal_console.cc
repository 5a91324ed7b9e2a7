// The console's window for --verify and --repair: every notification is
// drawn on the thread that brings it, one at a time.
#include "ui/console/heal_console.h"

#include <iostream>

#include "platform/terminal.h"

namespace ui {

HealConsole::HealConsole()
    : renderer_(std::cout, nullptr, platform::IsTerminal(platform::Stream::kOutput)) {}

HealConsole::~HealConsole() {
  std::lock_guard<std::mutex> lock(mutex_);
  renderer_.Finish();
  std::cout.flush();
}

void HealConsole::Line(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  renderer_.Line(text);
  std::cout.flush();
}

void HealConsole::DoPost(Notification notification) {
  NoteNotification(notification);
  std::lock_guard<std::mutex> lock(mutex_);
  renderer_.Show(view_, view_.Apply(notification));
  std::cout.flush();
}

int64_t HealConsole::DoSend(Notification notification) {
  DoPost(std::move(notification));
  return 0;
}

}  // namespace ui
