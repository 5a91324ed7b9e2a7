// The redirect rule of the download driver.
#include "net/redirect_step.h"

#include <utility>

#include "net/http_socket.h"
#include "net/url.h"

namespace net {
namespace {

// `url` with the bytes that would end or split a line of text, or drive a
// terminal, escaped as a browser escapes them.
std::string EscapeControls(std::string_view url) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (char ch : url) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x21 || c == 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

RedirectStep DecideRedirect(std::string_view url, int status, std::string_view location,
                            int redirects_so_far, int max_redirects) {
  RedirectStep step;
  if (status < 300 || status > 398 || location.empty()) return step;
  std::string target = ResolveRedirect(url, location);
  step.action = RedirectAction::kRefuse;
  if (!HttpSocket::RedirectAllowed(url, target)) {
    step.why = "redirect from https to http";
    return step;
  }
  // Escaping can only make an address longer or a host invalid, so what
  // splits after it split before, into the same parts.
  std::string next = EscapeControls(target);
  UrlParts parts;
  if (!SplitUrl(next, &parts)) {
    step.why = "redirect to an unusable address";
    return step;
  }
  if (redirects_so_far >= max_redirects) {
    step.action = RedirectAction::kGiveUp;
    return step;
  }
  step.action = RedirectAction::kFollow;
  step.next_url = std::move(next);
  return step;
}

}  // namespace net
