// RecordingWindow: the window contract's implementation for tests. It keeps
// every notification posted or sent to it, in order, handles sent ones at
// once on the sender's thread, and lets a test wait for one to arrive.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "window/window.h"

namespace ui {

class RecordingWindow : public Window {
 public:
  struct Event {
    bool sent = false;  // sent (true) or posted (false)
    Notification notification;
  };

  // Everything received so far, in order. Any thread.
  std::vector<Event> Events() const;
  // The notifications received (posted and sent alike), in order.
  std::vector<Notification> Notifications() const;
  // The messages received, in order.
  std::vector<uint32_t> Messages() const;
  // The texts of the notifications with `message` (UM_STATUS_TEXT, ...).
  std::vector<std::string> Texts(uint32_t message) const;
  // The first parameters of the notifications with `message`, in order.
  std::vector<int64_t> Values(uint32_t message) const;
  // How many notifications with `message` arrived.
  size_t Count(uint32_t message) const;
  // Waits up to `timeout_ms` until a notification with `message` has
  // arrived; true when one has.
  bool WaitFor(uint32_t message, int timeout_ms) const;
  void Clear();

  // Called for every sent notification before it is recorded (on the
  // sender's thread); its result is what Send returns. A test uses it to
  // hold the sender or to act on a notification.
  void set_on_send(std::function<int64_t(const Notification&)> hook);

 protected:
  void DoPost(Notification notification) override;
  int64_t DoSend(Notification notification) override;

 private:
  void Record(bool sent, Notification notification);

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Event> events_;
  std::function<int64_t(const Notification&)> on_send_;
};

}  // namespace ui
