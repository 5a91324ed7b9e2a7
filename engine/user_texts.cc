// Texts with an English fallback for older text tables.
#include "engine/user_texts.h"

#include <cstdio>

#include "core/format.h"
#include "core/launcher_table.h"

namespace engine {

std::string GetText(const UserText& text) {
  std::string found = core::GetText(text.key);
  std::string miss = std::string(text.key) + ":isn't in str_tab:";
  return found.rfind(miss, 0) == 0 ? std::string(text.fallback) : found;
}

}  // namespace engine

namespace engine {

std::string SizeText(int64_t kib) {
  if (kib < 0) kib = 0;
  if (kib < 1024) return std::to_string(kib) + " KiB";
  char out[32];
  if (kib < 1024 * 1024) {
    std::snprintf(out, sizeof out, "%.1f MiB", static_cast<double>(kib) / 1024);
  } else {
    std::snprintf(out, sizeof out, "%.1f GiB", static_cast<double>(kib) / (1024 * 1024));
  }
  return out;
}

std::string DurationText(int64_t seconds) {
  if (seconds < 0) return "?";
  if (seconds < 60) return std::to_string(seconds) + " s";
  char out[32];
  int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  if (h > 0) {
    std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", static_cast<long long>(h),
                  static_cast<long long>(m), static_cast<long long>(s));
  } else {
    std::snprintf(out, sizeof out, "%lld:%02lld", static_cast<long long>(m),
                  static_cast<long long>(s));
  }
  return out;
}

std::string ProgressDetailText(int64_t remaining_kib, int64_t rate_bytes) {
  int64_t seconds = -1;
  if (remaining_kib <= 0) {
    seconds = 0;
  } else if (rate_bytes > 0) {
    seconds = (remaining_kib * 1024 + rate_bytes - 1) / rate_bytes;
  }
  return core::SafeFormat(GetText(kProgressDetail),
                          {SizeText(remaining_kib), DurationText(seconds)});
}

}  // namespace engine
