// The traced entry points of the window contract.
#include "window/window.h"

#include <string>

#include "platform/trace.h"

namespace ui {
namespace {

void TraceNotification(const char* kind, const Notification& n) {
  if (!platform::TraceEnabled()) return;
  std::string first = CarriesText(n.message) ? n.text : std::to_string(n.wparam);
  std::string second = std::to_string(n.lparam);
  platform::Trace({kind, MessageName(n.message), first, second});
}

}  // namespace

void Window::Post(uint32_t message, int64_t wparam, int64_t lparam) {
  Notification n{message, wparam, lparam, {}};
  TraceNotification("post", n);
  DoPost(std::move(n));
}

void Window::PostText(uint32_t message, std::string_view text, int64_t lparam) {
  Notification n{message, 0, lparam, std::string(text)};
  TraceNotification("post", n);
  DoPost(std::move(n));
}

int64_t Window::Send(uint32_t message, int64_t wparam, int64_t lparam) {
  Notification n{message, wparam, lparam, {}};
  TraceNotification("send", n);
  return DoSend(std::move(n));
}

int64_t Window::SendText(uint32_t message, std::string_view text, int64_t lparam) {
  Notification n{message, 0, lparam, std::string(text)};
  TraceNotification("send", n);
  return DoSend(std::move(n));
}

platform::Answer Window::Ask(std::string_view text, std::string_view title,
                             platform::Buttons buttons) {
  return platform::ShowMessageBox(text, title, buttons, this);
}

}  // namespace ui
