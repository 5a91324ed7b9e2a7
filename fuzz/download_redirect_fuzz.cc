// Fuzzes the download driver's redirect decision: a status, a Location, the
// count of redirects so far and the chain's limit, for an address on a
// mirror. Checked: a redirect is followed only within the limit, never from
// https to http, to an address that splits into the same parts as the
// resolved target and holds no control byte or blank (so neither a request
// nor a status line can be split by it), without user information, on the
// same server for a relative target; and the request built for it has
// exactly the lines of a plain one.
// Input: status byte, count byte, limit byte, then the address, a line
// feed, and the Location.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/http_socket.h"
#include "net/redirect_step.h"
#include "net/url.h"

namespace {

constexpr const char* kBases[] = {"http://srv:81/dir/file.bin?x=1", "https://srv/dir/file.bin",
                                  "HTTPS://[::1]:8443/a/b/c", "http://srv"};

bool SameParts(const net::UrlParts& a, const net::UrlParts& b) {
  return a.host == b.host && a.object == b.object && a.port == b.port && a.secure == b.secure;
}

size_t CountLines(std::string_view text) {
  size_t lines = 0;
  for (size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2))
    ++lines;
  return lines;
}

// A target that names neither a scheme nor a server stays on the base's.
bool Relative(std::string_view target) {
  std::string_view t = net::TrimBlanks(target);
  while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
  std::string_view head = t.substr(0, 2);
  return !t.empty() && t.find(':') == std::string_view::npos && head != "//" && head != "\\\\" &&
         head != "/\\" && head != "\\/";
}

void CheckRequest(const net::UrlParts& parts) {
  static net::HttpSocket* http = new net::HttpSocket;
  size_t plain = http->BuildRequest("/", parts.host, 0, parts.port, parts.secure);
  if (plain == 0) __builtin_trap();
  size_t plain_lines = CountLines(http->request());
  if (http->BuildRequest(parts.object, parts.host, 0, parts.port, parts.secure) == 0) return;
  std::string_view request = http->request();
  if (CountLines(request) != plain_lines) __builtin_trap();
  std::string_view first = request.substr(0, request.find("\r\n"));
  if (first != "GET " + parts.object + " HTTP/1.1") __builtin_trap();
}

void Check(std::string_view url, int status, std::string_view location, int so_far, int limit) {
  net::RedirectStep step = net::DecideRedirect(url, status, location, so_far, limit);
  bool redirect = status >= 300 && status <= 398 && !location.empty();
  if ((step.action == net::RedirectAction::kNone) == redirect) __builtin_trap();
  if (step.action != net::RedirectAction::kFollow) {
    if (!step.next_url.empty()) __builtin_trap();
    if (step.action == net::RedirectAction::kRefuse && *step.why == '\0') __builtin_trap();
    return;
  }
  if (so_far >= limit) __builtin_trap();
  const std::string& next = step.next_url;
  for (char c : next) {
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7F) __builtin_trap();
  }
  net::UrlParts from, to, resolved;
  if (!net::SplitUrl(url, &from) || !net::SplitUrl(next, &to)) __builtin_trap();
  if (from.secure && !to.secure) __builtin_trap();
  if (!net::SplitUrl(net::ResolveRedirect(url, location), &resolved) || !SameParts(to, resolved))
    __builtin_trap();
  // User information never gets through: the server part has no "@".
  std::string_view rest = std::string_view(next).substr(next.find("://") + 3);
  if (rest.substr(0, rest.find_first_of("/?#\\")).find('@') != std::string_view::npos)
    __builtin_trap();
  if (Relative(location) &&
      (to.host != from.host || to.port != from.port || to.secure != from.secure)) {
    __builtin_trap();
  }
  CheckRequest(to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // 300 to 399 for most bytes, and the answers a download also meets.
  static constexpr int kOthers[] = {200, 206, 299, 399, 404, 416};
  int status = data[0] < 200 ? 300 + data[0] % 100 : kOthers[data[0] % 6];
  int so_far = data[1] % 16;
  int limit = static_cast<int8_t>(data[2]) % 16;
  std::string_view input(reinterpret_cast<const char*>(data + 3), size - 3);
  size_t lf = input.find('\n');
  std::string_view url = input.substr(0, lf);
  std::string_view location = lf == std::string_view::npos ? "" : input.substr(lf + 1);
  // As the header parser gives it: one line, blanks trimmed.
  location = net::TrimBlanks(location);
  net::UrlParts parts;
  if (net::SplitUrl(url, &parts)) Check(url, status, location, so_far, limit);
  for (const char* base : kBases) Check(base, status, location, so_far, limit);
  return 0;
}
