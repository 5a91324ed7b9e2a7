// The launcher window as the workers see it. The engine and the download
// client talk to the window only through this contract, so they never know
// whether the Qt dialog, the console front-end or a test recorder answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/message_box.h"
#include "window/notifications.h"

namespace ui {

// One notification. A text notification carries its text by value (the first
// parameter as a text): a posted text can never be overwritten or freed
// before the window shows it.
struct Notification {
  uint32_t message = 0;
  int64_t wparam = 0;
  int64_t lparam = 0;
  std::string text;
};

class Window {
 public:
  virtual ~Window() = default;

  // Queues a notification for the window's thread and returns at once.
  // Any thread. Writes the trace line "post".
  void Post(uint32_t message, int64_t wparam, int64_t lparam);
  void PostText(uint32_t message, std::string_view text, int64_t lparam);
  // Delivers a notification on the window's thread and returns when it has
  // been handled. Any thread but the window's own (which handles it at
  // once). Writes the trace line "send".
  int64_t Send(uint32_t message, int64_t wparam, int64_t lparam);
  int64_t SendText(uint32_t message, std::string_view text, int64_t lparam);
  // Shows a message box owned by this window and returns the answer; goes
  // through platform::ShowMessageBox (scripted answers and the trace included).
  platform::Answer Ask(std::string_view text, std::string_view title, platform::Buttons buttons);

 protected:
  // Implementations queue or handle the notification.
  virtual void DoPost(Notification notification) = 0;
  virtual int64_t DoSend(Notification notification) = 0;
};

}  // namespace ui
