// The one naming rule for downloaded files.
#include "net/local_name.h"

#include <vector>

#include "core/ini_table.h"
#include "core/text.h"
#include "net/url.h"
#include "platform/file.h"

namespace net {
namespace {

// What DecodeUtf8 gives for bytes that are not UTF-8.
constexpr char32_t kReplacement = 0xFFFD;

bool UnsafeInName(char32_t c) {
  if (c < 0x20 || c == 0x7F || c == kReplacement) return true;
  for (char bad : std::string_view("/\\:*?\"<>|")) {
    if (c == static_cast<char32_t>(bad)) return true;
  }
  return false;
}

// Keeps whole UTF-8 characters that a file name can hold; "_" for the rest.
std::string SafeName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t pos = 0; pos < name.size();) {
    size_t start = pos;
    char32_t c = core::DecodeUtf8(name, &pos);
    if (UnsafeInName(c)) {
      out += '_';
    } else {
      out.append(name.substr(start, pos - start));
    }
  }
  return out;
}

}  // namespace

std::string LocalFileName(std::string_view address) {
  std::vector<std::string> items = core::SplitList(address, ',');
  std::string_view item;
  for (const std::string& each : items) {
    std::string_view trimmed = TrimBlanks(each);
    if (!trimmed.empty()) item = trimmed;
  }
  // Leave out "scheme://host:port" when the item has one.
  size_t scheme = item.find("://");
  if (scheme != std::string_view::npos && scheme < item.find_first_of("/?#")) {
    size_t path = item.find_first_of("/\\?#", scheme + 3);
    item = path == std::string_view::npos ? std::string_view() : item.substr(path);
  }
  item = item.substr(0, item.find_first_of("?#"));
  size_t slash = item.find_last_of("/\\");
  if (slash != std::string_view::npos) item = item.substr(slash + 1);
  std::string name = SafeName(PercentDecode(item));
  if (name == "." || name == "..") return "";
  return name;
}

std::string LocalFilePath(const std::string& folder, std::string_view address) {
  std::string name = LocalFileName(address);
  return name.empty() ? "" : platform::JoinPath(folder, name);
}

}  // namespace net
