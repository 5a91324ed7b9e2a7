// Backslash path helpers of the archive format and the patch walk.
#include "pack/epk_path.h"

#include <algorithm>

#include "core/text.h"
#include "pack/epk_format.h"
#include "pack/epk_report.h"

namespace pack {

bool SplitArchivePath(std::string_view path, std::string* archive, std::string* inner) {
  size_t limit = std::min<size_t>(path.size(), 500);
  for (size_t i = 5; i < limit; ++i) {
    if (path[i] != '\\') continue;
    if (!core::EqualsAsciiNoCase(path.substr(i - 4, 4), ".epk")) continue;
    *archive = std::string(path.substr(0, i));
    *inner = std::string(path.substr(i + 1));
    return true;
  }
  return false;
}

bool JoinPath(std::string* base, std::string_view name) {
  if (base->size() >= kMaxJoinBase) {
    ReportKey("TooLongFileName", {*base});
    return false;
  }
  if (!base->empty() && base->back() != '\\') base->push_back('\\');
  base->append(name);
  for (char& c : *base) c = core::AsciiLower(c);
  return true;
}

bool IsSafeItemPath(std::string_view path) {
  if (path.empty()) return false;
  size_t start = 0;
  while (true) {
    size_t end = path.find('\\', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (part.find(':') != std::string_view::npos || part.find('/') != std::string_view::npos) {
      return false;
    }
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

bool HasEpkExtension(std::string_view path) {
  size_t dot = path.rfind('.');
  return dot != std::string_view::npos && core::EqualsAsciiNoCase(path.substr(dot), ".epk");
}

std::string_view LastComponent(std::string_view path) {
  size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace pack
