// ConsoleView: what the launcher window shows (status, rate, the version
// labels, the progress bar, the start button), changed by the notifications
// exactly as the window handles them. The console front-end draws it; tests
// drive it directly.
#pragma once

#include <cstdint>
#include <string>

#include "window/window.h"

namespace ui {

class ConsoleView {
 public:
  // What a notification changed, as bits.
  enum Change : unsigned {
    kNothing = 0,
    kStatus = 1,     // the status line (and the emptied rate)
    kProgress = 2,   // the bar's position or the rate were redrawn
    kVersions = 4,   // a version label
    kUpdateDone = 8  // the start button became enabled
  };

  // The window's first state: status "state", rate "progress", game
  // version "GameVer", latest version empty, range 0 to 100, position 0.
  ConsoleView();

  // Handles one notification as the window does; returns the Change bits.
  // Looks texts up with core::GetText. The texts it keeps hold no control
  // character (each became "?"), so they can't drive a terminal. Window's
  // thread.
  unsigned Apply(const Notification& notification);

  const std::string& status() const { return status_; }
  const std::string& rate() const { return rate_; }
  // Kilobytes still to come, as the last rate report said (-1 before one).
  int64_t remaining_kb() const { return remaining_kb_; }
  // Bytes a second, as the last rate report said (-1 before one).
  int64_t rate_bytes() const { return rate_bytes_; }
  const std::string& game_version_label() const { return game_version_label_; }
  const std::string& latest_version_label() const { return latest_version_label_; }
  const std::string& launcher_version() const { return launcher_version_; }
  int32_t range_low() const { return low_; }
  int32_t range_high() const { return high_; }
  int32_t position() const { return position_; }
  // Position within the range as a percentage (0 when the range is empty).
  int Percent() const;
  bool downloader_done() const { return downloader_done_; }
  bool start_enabled() const { return start_enabled_; }

 private:
  unsigned SetPosition(int64_t value);

  std::string status_ = "state";
  std::string rate_ = "progress";
  int64_t remaining_kb_ = -1;
  int64_t rate_bytes_ = -1;
  std::string game_version_label_ = "GameVer";
  std::string latest_version_label_;
  std::string launcher_version_;
  int32_t low_ = 0;
  int32_t high_ = 100;
  int32_t position_ = 0;
  bool downloader_done_ = false;
  bool start_enabled_ = false;
};

}  // namespace ui
