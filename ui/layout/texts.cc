// The labels' texts from the text table.
#include "ui/layout/texts.h"

#include <algorithm>

#include "core/format.h"
#include "core/launcher_table.h"
#include "engine/user_texts.h"

namespace ui::layout {

std::string RateText(uint32_t bytes_per_second) {
  return core::SafeFormat(core::GetText("DownloadProgress"), {bytes_per_second / 1024.0});
}

std::string GameVersionText(const std::string& version) {
  return core::SafeFormat(core::GetText("GameVersion"), {version});
}

std::string LatestVersionText(const std::string& version) {
  return core::SafeFormat(core::GetText("LatestGameVersion"), {version});
}

std::string NewsUnavailableText() { return core::GetText("NewsUnavailable"); }

std::string StatusDetail::Text(int64_t low, int64_t high, int64_t pos) const {
  if (remaining_kib_ < 0) return status_;
  int64_t span = high - low;
  int64_t percent = span > 0 ? (pos - low) * 100 / span : 0;
  percent = std::clamp<int64_t>(percent, 0, 100);
  int64_t remaining = percent >= 100 ? 0 : remaining_kib_;
  return std::to_string(percent) + " %, " + engine::ProgressDetailText(remaining, rate_bytes_) +
         "  " + status_;
}

}  // namespace ui::layout
