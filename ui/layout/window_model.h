// WindowModel: what the launcher window shows and does for each
// notification, decided without a toolkit. Both windows apply a
// notification here and then carry out the returned effects on their
// controls, so the rules (the bar's range and position, the status and rate
// texts, the version labels, the start button, the ways out) are one code.
#pragma once

#include <cstdint>
#include <string>

#include "ui/layout/progress_model.h"
#include "ui/layout/texts.h"
#include "window/window.h"

namespace ui::layout {

class WindowModel {
 public:
  // What a notification asks of the window's controls, as bits.
  enum Effect : unsigned {
    kNone = 0,
    kStatusLabel = 1u << 0,         // the status label shows status_text()
    kRateLabel = 1u << 1,           // the rate label shows rate_text()
    kGameVersionLabel = 1u << 2,    // the game version label: game_version_text()
    kLatestVersionLabel = 1u << 3,  // the latest version label: latest_version_text()
    kBarBounds = 1u << 4,           // the bar takes bar()'s bounds, without a redraw
    kBarPosition = 1u << 5,         // the bar takes bar()'s position and is redrawn
    kStartEnabled = 1u << 6,        // the start button becomes enabled
    kStartGame = 1u << 7,           // start the game (the update's end, hidden)
    kClose = 1u << 8,               // stop the engine and end (a close request)
    kShowNormal = 1u << 9,          // bring the window up (a second launcher)
  };

  // The window's first state: bar 0 to 100 at 0, start button disabled,
  // the first texts of texts.h.
  WindowModel();

  // Handles one notification as the window does and returns its Effect
  // bits; `hidden_mode` is the launcher's hidden mode. Texts come from the
  // text table through the safe formatter; a "%" in a status is shown as it
  // stands. Window's thread.
  unsigned Apply(const Notification& notification, bool hidden_mode);

  const std::string& status_text() const { return status_text_; }
  const std::string& rate_text() const { return rate_text_; }
  const std::string& game_version_text() const { return game_version_text_; }
  const std::string& latest_version_text() const { return latest_version_text_; }
  const ProgressModel& bar() const { return bar_; }
  bool downloader_done() const { return downloader_done_; }
  bool start_enabled() const { return start_enabled_; }

 private:
  // The status label while a download reports: numbers, then the status.
  unsigned ShowDownloadDetail();

  ProgressModel bar_;
  StatusDetail detail_;
  std::string status_text_ = kFirstStatusText;
  std::string rate_text_ = kFirstRateText;
  std::string game_version_text_ = kFirstGameVersionText;
  std::string latest_version_text_;
  bool downloader_done_ = false;
  bool start_enabled_ = false;
};

}  // namespace ui::layout
