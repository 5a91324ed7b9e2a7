// Reading the status code, framing headers and redirect target of a
// response, as HTTP/1.1 defines header fields.
#include "net/http_header.h"

#include <vector>

#include "core/text.h"

namespace net {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A size: digits only, at most kLargestSize; -1 otherwise.
int64_t ReadSize(std::string_view text) {
  if (text.empty()) return -1;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    int digit = c - '0';
    if (value > (kLargestSize - digit) / 10) return -1;
    value = value * 10 + digit;
  }
  return value;
}

// "42" or "42, 42" (a list of equal values counts as one). False when a
// value isn't a size or the values disagree.
bool ReadContentLength(std::string_view value, int64_t* length) {
  size_t start = 0;
  for (;;) {
    size_t comma = value.find(',', start);
    int64_t n = ReadSize(TrimBlanks(value.substr(start, comma - start)));
    if (n < 0 || (*length >= 0 && *length != n)) return false;
    *length = n;
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

// "bytes first-last/total", "bytes */total" or "bytes first-last/*".
bool ReadContentRange(std::string_view value, ResponseHeader* out) {
  constexpr std::string_view kUnit = "bytes";
  if (value.size() <= kUnit.size() || !core::EqualsAsciiNoCase(value.substr(0, 5), kUnit) ||
      !IsBlank(value[5])) {
    return false;
  }
  value = TrimBlanks(value.substr(kUnit.size()));
  size_t slash = value.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view span = value.substr(0, slash);
  std::string_view total = value.substr(slash + 1);
  int64_t first = -1, last = -1, size = -1;
  if (total != "*" && (size = ReadSize(total)) < 0) return false;
  if (span != "*") {
    size_t dash = span.find('-');
    if (dash == std::string_view::npos) return false;
    first = ReadSize(span.substr(0, dash));
    last = ReadSize(span.substr(dash + 1));
    if (first < 0 || last < first || (size >= 0 && last >= size)) return false;
  } else if (size < 0) {
    return false;
  }
  if (out->has_range &&
      (out->range_first != first || out->range_last != last || out->range_total != size)) {
    return false;
  }
  out->has_range = true;
  out->range_first = first;
  out->range_last = last;
  out->range_total = size;
  return true;
}

// Calls `field(name, value)` for every header line after the status line.
template <typename Field>
void ForEachField(std::string_view header, Field field) {
  size_t start = header.find('\n');
  while (start != std::string_view::npos && start < header.size()) {
    ++start;
    size_t end = header.find('\n', start);
    std::string_view line =
        header.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) {
      field(line.substr(0, colon), TrimBlanks(line.substr(colon + 1)));
    }
    start = end;
  }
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

ResponseHeader ParseResponseHeader(std::string_view header) {
  ResponseHeader out;
  out.status = ParseStatusCode(header);
  bool has_location = false;
  ForEachField(header, [&](std::string_view name, std::string_view value) {
    if (core::EqualsAsciiNoCase(name, "Content-Length")) {
      if (!ReadContentLength(value, &out.content_length)) out.sound = false;
    } else if (core::EqualsAsciiNoCase(name, "Content-Range")) {
      if (!ReadContentRange(value, &out)) out.sound = false;
    } else if (core::EqualsAsciiNoCase(name, "Transfer-Encoding")) {
      if (!core::EqualsAsciiNoCase(value, "identity")) out.transfer_coded = true;
    } else if (core::EqualsAsciiNoCase(name, "Location") && !has_location) {
      has_location = true;
      out.location = std::string(value);
    }
  });
  return out;
}

int64_t ParseContentLength(std::string_view header) {
  ResponseHeader parsed = ParseResponseHeader(header);
  if (!parsed.sound) return -1;
  if (parsed.has_range && parsed.range_total >= 0) return parsed.range_total;
  return parsed.content_length;
}

bool ParseRedirectTarget(std::string_view header, std::string* target) {
  ResponseHeader parsed = ParseResponseHeader(header);
  if (parsed.location.empty()) return false;
  *target = parsed.location;
  return true;
}

}  // namespace net
