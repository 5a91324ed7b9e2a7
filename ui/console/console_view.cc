// The window's handling of each notification, on a plain state.
#include "ui/console/console_view.h"

#include <algorithm>
#include <string_view>

#include "core/format.h"
#include "core/launcher_table.h"
#include "net/http_header.h"
#include "ui/console/terminal_text.h"
#include "window/notifications.h"

namespace ui {

ConsoleView::ConsoleView() = default;

unsigned ConsoleView::SetPosition(int64_t value) {
  if (value < low_ || value > high_) return kNothing;
  position_ = static_cast<int32_t>(value);
  return kProgress;
}

int ConsoleView::Percent() const {
  if (high_ <= low_) return 0;
  // A new range may leave the last position outside it until the next one.
  int64_t percent =
      (static_cast<int64_t>(position_) - low_) * 100 / (static_cast<int64_t>(high_) - low_);
  return static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
}

unsigned ConsoleView::Apply(const Notification& n) {
  switch (n.message) {
    case UM_STATUS_TEXT:
      // Shown as it stands: a "%" in a status is a character, not a format.
      status_ = TerminalText(n.text);
      rate_.clear();
      remaining_kb_ = -1;
      rate_bytes_ = -1;
      return kStatus;
    case UM_PROGRESS_RANGE: {
      auto bound = static_cast<int32_t>(n.wparam);
      low_ = bound > 0 ? 0 : bound;
      high_ = bound > 0 ? bound : 0;
      return kNothing;  // the bar is redrawn by the next accepted position
    }
    case UM_PROGRESS_POS:
      return SetPosition(static_cast<int32_t>(n.wparam));
    case UM_DOWNLOAD_RATE:
      rate_ = TerminalText(core::SafeFormat(core::GetText("DownloadProgress"),
                                         {static_cast<uint32_t>(n.wparam) / 1024.0}));
      // No download has more left than the largest size taken from the
      // network; the time left is computed from it.
      remaining_kb_ = std::min(n.lparam, net::kLargestSize / 1024);
      rate_bytes_ = static_cast<uint32_t>(n.wparam);
      return kProgress;
    case UM_DOWNLOADER_DONE:
      downloader_done_ = true;
      return kNothing;
    case UM_UPDATE_DONE:
      start_enabled_ = true;
      return kUpdateDone;
    case UM_GAME_VERSION:
      game_version_label_ = TerminalText(core::SafeFormat(core::GetText("GameVersion"), {n.text}));
      return kVersions;
    case UM_LAUNCHER_VERSION:
      launcher_version_ = n.text;
      return kNothing;
    case UM_LATEST_GAME_VERSION:
      latest_version_label_ =
          TerminalText(core::SafeFormat(core::GetText("LatestGameVersion"), {n.text}));
      return kVersions;
    case UM_DOWNLOADER_PROGRESS:
      if (downloader_done_) return kNothing;
      low_ = 0;
      high_ = 1000;
      return SetPosition(static_cast<int32_t>(n.lparam));
    default:
      return kNothing;
  }
}

}  // namespace ui
