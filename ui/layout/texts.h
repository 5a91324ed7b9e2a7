// The launcher window's texts as both windows show them: what each label
// says for a notification, the first texts, and the text-table keys of the
// accessible names. All from the text table, through the safe formatter.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "net/http_header.h"

namespace ui::layout {

// The rate label for `bytes_per_second` ("DownloadProgress", in KiB/s).
std::string RateText(uint32_t bytes_per_second);
// The game-version label for `version` ("GameVersion").
std::string GameVersionText(const std::string& version);
// The latest-version label for `version` ("LatestGameVersion").
std::string LatestVersionText(const std::string& version);
// The quiet line in the page's place when no page can be shown
// ("NewsUnavailable").
std::string NewsUnavailableText();

// The status label while a download reports its progress: the percentage
// of the bar, the size left and the time left in front of the status text
// (the numbers first, since a long status, a path, may not fit). Both
// windows feed it the notifications they get.
class StatusDetail {
 public:
  // A new status text: the numbers stop until the next rate report.
  void SetStatus(const std::string& text) {
    status_ = text;
    remaining_kib_ = -1;
  }
  // A rate report (UM_DOWNLOAD_RATE): bytes a second and KiB left. No
  // download has more left than the largest size taken from the network,
  // so a larger figure is taken as that (the time left is computed from it).
  void SetRate(int64_t rate_bytes, int64_t remaining_kib) {
    rate_bytes_ = rate_bytes;
    remaining_kib_ = std::min(remaining_kib, net::kLargestSize / 1024);
  }
  // The text for a bar at `pos` between `low` and `high`; the plain status
  // while no download reports.
  std::string Text(int64_t low, int64_t high, int64_t pos) const;
  int64_t rate_bytes() const { return rate_bytes_; }

 private:
  std::string status_;
  int64_t remaining_kib_ = -1;
  int64_t rate_bytes_ = 0;
};

// The labels' texts before the first notification.
inline constexpr char kFirstStatusText[] = "state";
inline constexpr char kFirstRateText[] = "progress";
inline constexpr char kFirstGameVersionText[] = "GameVer";

// Text-table keys: the window's title, the labels' font family, and the
// accessible names of the buttons and the bar.
inline constexpr char kTitleKey[] = "AppName";
inline constexpr char kFontKey[] = "FontName";
inline constexpr char kStartNameKey[] = "StartButton";
inline constexpr char kMinimiseNameKey[] = "MinimiseButton";
inline constexpr char kCloseNameKey[] = "CloseButton";
inline constexpr char kProgressNameKey[] = "ProgressBar";

// The title of the page's alert() boxes.
inline constexpr char kAlertTitle[] = "Caption";

}  // namespace ui::layout
