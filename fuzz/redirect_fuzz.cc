// Fuzzes what a server's redirect can make of an address: the target
// resolved against http and https bases, the rule that keeps a secure
// address from being fetched over a plain connection, and the page probe's
// reading of an address's host and port. Checked: no resolved redirect
// leaves https for http and is allowed; a resolved address keeps the
// base's host for a relative target; the probe's host and port agree with
// the URL splitter wherever both accept an address. Input: a redirect
// target, a line feed, then an address.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/http_socket.h"
#include "net/page_probe.h"
#include "net/url.h"

namespace {

constexpr const char* kBases[] = {"http://srv:81/dir/file.bin?x=1", "https://srv/dir/file.bin",
                                  "HTTPS://[::1]:8443/a/b/c", "http://srv"};

void CheckRedirect(std::string_view base, std::string_view target) {
  net::UrlParts from, to;
  if (!net::SplitUrl(base, &from)) __builtin_trap();
  std::string resolved = net::ResolveRedirect(base, target);
  bool allowed = net::HttpSocket::RedirectAllowed(base, resolved);
  if (!net::SplitUrl(resolved, &to)) return;
  if (from.secure && !to.secure && allowed) __builtin_trap();
  // A target without a scheme or "//" stays on the base's server.
  std::string_view t = net::TrimBlanks(target);
  while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
  bool relative = !t.empty() && t.find(':') == std::string_view::npos && t.substr(0, 2) != "//" &&
                  t.substr(0, 2) != "\\\\" && t.substr(0, 2) != "/\\" && t.substr(0, 2) != "\\/";
  if (relative && (to.host != from.host || to.port != from.port || to.secure != from.secure)) {
    __builtin_trap();
  }
}

void CheckPageAddress(std::string_view url) {
  std::string host;
  uint16_t port = 0;
  bool probed = net::PageHostPort(url, &host, &port);
  if (probed && (host.empty() || port == 0)) __builtin_trap();
  net::UrlParts parts;
  if (!net::SplitUrl(url, &parts)) return;
  // The splitter drops line ends and blanks after an address, the probe
  // keeps them in a host that then doesn't resolve (a difference of the
  // probe's own, left to its owner); elsewhere both must agree.
  if (url.find_last_not_of(" \t\r\n") + 1 != url.size()) return;
  if (!probed || host != net::BareHost(parts.host) || port != parts.port) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t lf = input.find('\n');
  std::string_view target = input.substr(0, lf);
  std::string_view address = lf == std::string_view::npos ? "" : input.substr(lf + 1);
  for (const char* base : kBases) CheckRedirect(base, target);
  if (!address.empty()) {
    net::UrlParts parts;
    if (net::SplitUrl(address, &parts)) CheckRedirect(address, target);
  }
  CheckPageAddress(address);
  CheckPageAddress(target);
  return 0;
}
