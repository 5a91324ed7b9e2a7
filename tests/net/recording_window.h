// A window for download tests: records every notification and answers
// message boxes from a script (Retry by default), counting them.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "ui/window.h"

namespace net_test {

class RecordingWindow : public ui::Window {
 public:
  RecordingWindow() {
    platform::SetBoxHandler([this](std::string_view text, std::string_view title,
                                   platform::Buttons, const void*) {
      std::lock_guard<std::mutex> lock(mutex_);
      boxes_.push_back(std::string(title) + "|" + std::string(text));
      if (on_box) on_box();
      return platform::Answer::kRetry;
    });
  }
  ~RecordingWindow() override { platform::SetBoxHandler({}); }

  // Runs before each box is answered with Retry (on the asking thread).
  std::function<void()> on_box;

  std::vector<ui::Notification> notifications() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return notifications_;
  }
  std::vector<std::string> statuses() const {
    std::vector<std::string> out;
    for (const auto& n : notifications()) {
      if (n.message == ui::UM_STATUS_TEXT) out.push_back(n.text);
    }
    return out;
  }
  std::vector<int64_t> values(uint32_t message) const {
    std::vector<int64_t> out;
    for (const auto& n : notifications()) {
      if (n.message == message) out.push_back(n.wparam);
    }
    return out;
  }
  std::vector<std::string> boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
  }

 protected:
  void DoPost(ui::Notification n) override {
    std::lock_guard<std::mutex> lock(mutex_);
    notifications_.push_back(std::move(n));
  }
  int64_t DoSend(ui::Notification n) override {
    DoPost(std::move(n));
    return 0;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ui::Notification> notifications_;
  std::vector<std::string> boxes_;
};

// True when some status text holds `key` (the text table is not loaded in
// tests, so each text names its key).
inline bool HasStatus(const std::vector<std::string>& statuses, const std::string& key) {
  for (const auto& s : statuses) {
    if (s.find(key) != std::string::npos) return true;
  }
  return false;
}

}  // namespace net_test
