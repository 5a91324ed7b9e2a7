// Fuzzes the proxy settings a player or the environment supplies and the
// requests made from them: the proxy address with its credentials, the
// no_proxy list, the choice for a target, the CONNECT request, and the
// hiding of credentials in what goes to the debug output. Checked: a proxy
// is held to a URL's host rules and its shown form never holds the
// credentials; an exempt host is reached directly; a CONNECT request has
// exactly its own lines (nothing from a host or a credential can add one);
// hidden text never holds a credential. Input: proxy address, no_proxy,
// target URL separated by line feeds; the rest as text to hide.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "net/proxy.h"
#include "fuzz/fields.h"
#include "net/url.h"

namespace {

void CheckProxy(const std::string& address, const net::ProxyServer& proxy) {
  net::UrlParts parts;
  if (proxy.host.empty() || !net::SplitUrl("http://" + proxy.host + "/", &parts) ||
      parts.host != proxy.host) {
    __builtin_trap();
  }
  if (proxy.shown != "http://" + proxy.host + ":" + std::to_string(proxy.port)) __builtin_trap();
  if (proxy.authorization.empty()) return;
  if (proxy.authorization.compare(0, 6, "Basic ") != 0) __builtin_trap();
  for (char c : proxy.authorization.substr(6)) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '/' || c == '=';
    if (!ok) __builtin_trap();
  }
  if (address.find('@') == std::string::npos) __builtin_trap();
}

// "\r\n" ends every line; no lone CR or LF; `lines` of them.
void CheckLines(const std::string& request, size_t lines) {
  size_t count = 0;
  for (size_t i = 0; i < request.size(); ++i) {
    if (request[i] == '\r' || request[i] == '\n') {
      if (request[i] != '\r' || i + 1 >= request.size() || request[i + 1] != '\n') {
        __builtin_trap();
      }
      ++count;
      ++i;
    }
  }
  if (count != lines || request.size() < 4 || request.compare(request.size() - 4, 4, "\r\n\r\n")) {
    __builtin_trap();
  }
}

void CheckHidden(std::string_view text) {
  std::string hidden = net::HideProxyCredentials(text);
  size_t start = 0;
  while (start < hidden.size()) {
    size_t end = hidden.find('\n', start);
    end = end == std::string::npos ? hidden.size() : end + 1;
    std::string_view line = std::string_view(hidden).substr(start, end - start);
    constexpr std::string_view kName = "proxy-authorization:";
    if (line.size() >= kName.size() &&
        core::EqualsAsciiNoCase(line.substr(0, kName.size()), kName) &&
        line.substr(kName.size()) != " (hidden)\r\n") {
      __builtin_trap();
    }
    start = end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view rest;
  std::vector<std::string> f = Fields(input, 3, &rest);
  const std::string& address = f[0];
  const std::string& no_proxy = f[1];

  net::ProxyServer proxy;
  bool parsed = net::ParseProxyAddress(address, &proxy);
  if (parsed) CheckProxy(address, proxy);

  net::UrlParts target;
  if (net::SplitUrl(f[2], &target)) {
    // An exempt host is reached directly; a listed host exempts itself,
    // whatever its letter case.
    if (!net::NoProxyExempts(target.host, target.host)) __builtin_trap();
    bool exempt = net::NoProxyExempts(no_proxy, target.host);
    if (exempt != net::NoProxyExempts(no_proxy, core::AsciiLower(target.host))) __builtin_trap();
    net::ProxyConfig config{address, address, no_proxy};
    net::ProxyServer chosen;
    net::ProxyUse use = net::ChooseProxy(config, target.secure, target.host, &chosen);
    if (exempt && use != net::ProxyUse::kDirect) __builtin_trap();
    if (use == net::ProxyUse::kProxy && (!parsed || chosen.host != proxy.host)) __builtin_trap();
    if (use == net::ProxyUse::kUnusable && parsed) __builtin_trap();
    if (parsed) {
      std::string request = net::ConnectRequest(target.host, target.port, proxy);
      CheckLines(request, proxy.authorization.empty() ? 3 : 4);
      std::string shown = net::HideProxyCredentials(request);
      if (!proxy.authorization.empty() && shown.find(proxy.authorization) != std::string::npos) {
        __builtin_trap();
      }
    }
  }
  net::NoProxyExempts(no_proxy, f[2]);
  CheckHidden(rest);
  CheckHidden(input);
  return 0;
}
