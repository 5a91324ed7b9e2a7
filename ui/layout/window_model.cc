// The launcher window's handling of each notification, on a plain state.
#include "ui/layout/window_model.h"

#include "platform/window_channel.h"
#include "window/notifications.h"

namespace ui::layout {

WindowModel::WindowModel() {
  bar_.SetRange(100);
  bar_.SetPos(0);
}

unsigned WindowModel::ShowDownloadDetail() {
  status_text_ = detail_.Text(bar_.low(), bar_.high(), bar_.pos());
  return kStatusLabel;
}

unsigned WindowModel::Apply(const Notification& n, bool hidden_mode) {
  switch (n.message) {
    case WM_CLOSE:
      return kClose;
    case platform::kShowNormalMessage:
      return kShowNormal;
    case UM_STATUS_TEXT:
      // Shown as it stands: a "%" in a status is a character.
      detail_.SetStatus(n.text);
      status_text_ = n.text;
      rate_text_.clear();
      return kStatusLabel | kRateLabel;
    case UM_PROGRESS_RANGE:
      // The bar is redrawn by the next accepted position.
      bar_.SetRange(static_cast<int32_t>(n.wparam));
      return kBarBounds;
    case UM_PROGRESS_POS: {
      unsigned moved = bar_.SetPos(static_cast<int32_t>(n.wparam)) ? kBarPosition : kNone;
      return moved | ShowDownloadDetail();
    }
    case UM_DOWNLOAD_RATE: {
      auto rate = static_cast<uint32_t>(n.wparam);
      detail_.SetRate(rate, n.lparam);
      rate_text_ = RateText(rate);
      return kRateLabel | ShowDownloadDetail();
    }
    case UM_DOWNLOADER_DONE:
      downloader_done_ = true;
      return kNone;
    case UM_UPDATE_DONE:
      // Hidden, the game starts at once and the process ends with it.
      if (hidden_mode) return kStartGame;
      start_enabled_ = true;
      return kStartEnabled;
    case UM_GAME_VERSION:
      game_version_text_ = GameVersionText(n.text);
      return kGameVersionLabel;
    case UM_LATEST_GAME_VERSION:
      latest_version_text_ = LatestVersionText(n.text);
      return kLatestVersionLabel;
    case UM_DOWNLOADER_PROGRESS: {
      // The separate downloader's thousandths, until its data is there.
      if (downloader_done_) return kNone;
      bar_.SetBounds(0, 1000);
      unsigned moved = bar_.SetPos(static_cast<int32_t>(n.lparam)) ? kBarPosition : kNone;
      return kBarBounds | moved;
    }
    default:
      return kNone;
  }
}

}  // namespace ui::layout
