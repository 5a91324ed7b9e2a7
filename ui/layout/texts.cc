// The labels' texts from the text table.
#include "ui/layout/texts.h"

#include "core/format.h"
#include "core/launcher_table.h"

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

}  // namespace ui::layout
