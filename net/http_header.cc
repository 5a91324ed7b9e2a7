// Reading the status code, total size and redirect target of a response.
#include "net/http_header.h"

#include "core/text.h"

namespace net {
namespace {

// The end of the line that `from` lies on: the CR LF (or lone LF) after it,
// or the end of the header.
size_t LineEnd(std::string_view header, size_t from) {
  size_t end = header.find('\n', from);
  if (end == std::string_view::npos) return header.size();
  if (end > from && header[end - 1] == '\r') --end;
  return end;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A non-negative decimal number after leading blanks; -1 when there is none
// or it does not fit in 63 bits.
int64_t ReadNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  int64_t value = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    int d = text[i] - '0';
    if (value > (INT64_MAX - d) / 10) return -1;
    value = value * 10 + d;
  }
  return digits > 0 ? value : -1;
}

// The number after the first `separator` that follows `name` on its line.
int64_t NumberAfter(std::string_view header, const std::string& lower, std::string_view name,
                    char separator, bool* found) {
  size_t match = lower.find(name);
  *found = match != std::string::npos;
  if (!*found) return -1;
  size_t end = LineEnd(header, match);
  size_t sep = lower.find(separator, match + name.size());
  if (sep == std::string::npos || sep >= end) return -1;
  return ReadNumber(header.substr(sep + 1, end - sep - 1));
}

}  // namespace

int ParseStatusCode(std::string_view header) {
  int code = 0;
  for (size_t i = 9; i < 12 && i < header.size(); ++i) {
    if (header[i] < '0' || header[i] > '9') break;
    code = code * 10 + (header[i] - '0');
  }
  return code;
}

int64_t ParseContentLength(std::string_view header) {
  std::string lower = core::AsciiLower(header);
  bool found = false;
  int64_t total = NumberAfter(header, lower, "content-range: bytes", '/', &found);
  if (found) return total;
  return NumberAfter(header, lower, "content-length", ':', &found);
}

bool ParseRedirectTarget(std::string_view header, std::string* target) {
  std::string lower = core::AsciiLower(header);
  constexpr std::string_view kName = "location:";
  size_t match = lower.find(kName);
  if (match == std::string::npos) return false;
  size_t start = match + kName.size();
  size_t end = LineEnd(header, match);
  if (start > end) return false;
  while (start < end && IsBlank(header[start])) ++start;
  while (end > start && IsBlank(header[end - 1])) --end;
  if (start == end) return false;
  *target = std::string(header.substr(start, end - start));
  return true;
}

}  // namespace net
