// A message-box handler for tests: records every box and answers from a list
// (then with a default answer). Installed for the object's lifetime.
#pragma once

#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace testing_support {

struct Box {
  std::string text;
  std::string title;
  platform::Buttons buttons;
  const void* owner;
};

class BoxRecorder {
 public:
  // Answers `fallback` once the list is used up.
  explicit BoxRecorder(platform::Answer fallback = platform::Answer::kYes)
      : BoxRecorder([fallback](platform::Buttons) { return fallback; }) {}
  // Answers `fallback(buttons)` once the list is used up.
  explicit BoxRecorder(std::function<platform::Answer(platform::Buttons)> fallback)
      : fallback_(std::move(fallback)) {
    unsetenv("LAUNCHER_ANSWERS");
    platform::ResetScriptedAnswers();
    platform::SetBoxHandler([this](std::string_view text, std::string_view title,
                                   platform::Buttons buttons, const void* owner) {
      std::lock_guard<std::mutex> lock(mutex_);
      boxes_.push_back({std::string(text), std::string(title), buttons, owner});
      platform::Answer answer = fallback_(buttons);
      if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
      }
      if (on_box_) on_box_(boxes_.size());
      return answer;
    });
  }
  ~BoxRecorder() { platform::SetBoxHandler(nullptr); }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;

  // Answers for the next boxes, in order.
  void Answer(std::initializer_list<platform::Answer> answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.insert(answers_.end(), answers);
  }
  // Called (under the recorder's lock) with the count of boxes so far.
  void OnBox(std::function<void(size_t)> on_box) { on_box_ = std::move(on_box); }

  std::vector<Box> boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
  }

 private:
  mutable std::mutex mutex_;
  std::function<platform::Answer(platform::Buttons)> fallback_;
  std::deque<platform::Answer> answers_;
  std::vector<Box> boxes_;
  std::function<void(size_t)> on_box_;
};

}  // namespace testing_support
