// The recording window for tests.
#include "window/recording_window.h"

#include <chrono>

namespace ui {

std::vector<RecordingWindow::Event> RecordingWindow::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<Notification> RecordingWindow::Notifications() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Notification> out;
  for (const Event& e : events_) out.push_back(e.notification);
  return out;
}

std::vector<uint32_t> RecordingWindow::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint32_t> out;
  for (const Event& e : events_) out.push_back(e.notification.message);
  return out;
}

std::vector<std::string> RecordingWindow::Texts(uint32_t message) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const Event& e : events_) {
    if (e.notification.message == message) out.push_back(e.notification.text);
  }
  return out;
}

std::vector<int64_t> RecordingWindow::Values(uint32_t message) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<int64_t> out;
  for (const Event& e : events_) {
    if (e.notification.message == message) out.push_back(e.notification.wparam);
  }
  return out;
}

size_t RecordingWindow::Count(uint32_t message) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const Event& e : events_) n += e.notification.message == message;
  return n;
}

bool RecordingWindow::WaitFor(uint32_t message, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    for (const Event& e : events_) {
      if (e.notification.message == message) return true;
    }
    return false;
  });
}

void RecordingWindow::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
}

void RecordingWindow::set_on_send(std::function<int64_t(const Notification&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_send_ = std::move(hook);
}

void RecordingWindow::Record(bool sent, Notification notification) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(Event{sent, std::move(notification)});
  }
  arrived_.notify_all();
}

void RecordingWindow::DoPost(Notification notification) { Record(false, std::move(notification)); }

int64_t RecordingWindow::DoSend(Notification notification) {
  std::function<int64_t(const Notification&)> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hook = on_send_;
  }
  int64_t result = hook ? hook(notification) : 0;
  Record(true, std::move(notification));
  return result;
}

}  // namespace ui
