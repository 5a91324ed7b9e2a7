// The page-selection probe: split the list, probe each server with a bare
// connection, hand the first answering page to the window.
#include "net/page_probe.h"

#include <chrono>
#include <thread>
#include <vector>

#include "core/ini_table.h"
#include "net/client_socket.h"
#include "net/url.h"
#include "platform/socket.h"
#include "platform/trace.h"

namespace net {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// How long a proxy may take to answer whether it reaches a page's server.
constexpr uint32_t kProxyAnswerMs = 10000;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Starts a connection to `host` (no brackets):`port`.
bool StartConnect(ClientSocket& socket, const std::string& host, uint16_t port) {
  std::vector<std::string> addresses;
  if (!platform::ResolveAll(host, &addresses)) return false;
  return socket.Init(true) && socket.Connect(std::move(addresses), port);
}

// Through a proxy, a bare connection tells nothing of the page's server, so
// the proxy is asked: a CONNECT for an https page (a 2xx means it reached
// the server), a HEAD for an http page (any answer but the proxy's own
// refusals and gateway failures means the server answered).
bool ProxyReaches(const std::string& url, const std::string& host, uint16_t port, bool https,
                  const ProxyServer& proxy, ClientSocket& socket, const std::atomic<bool>& stop) {
  std::string authority = host.find(':') == std::string::npos ? host : "[" + host + "]";
  if (https) {
    int status =
        ProxyExchange(socket, ConnectRequest(authority, port, proxy), kProxyAnswerMs, stop);
    return status >= 200 && status <= 299;
  }
  UrlParts parts;
  if (!SplitUrl(url, &parts)) return false;
  std::string port_text = ":" + std::to_string(parts.port);
  std::string request = "HEAD http://" + parts.host + port_text + parts.object +
                        " HTTP/1.1\r\nHost:" + parts.host +
                        (parts.port == 80 ? std::string() : port_text) + "\r\n";
  if (!proxy.authorization.empty()) {
    request += "Proxy-Authorization: " + proxy.authorization + "\r\n";
  }
  request += "Connection: close\r\n\r\n";
  int status = ProxyExchange(socket, request, kProxyAnswerMs, stop);
  return status >= 100 && status != 407 && status != 502 && status != 503 && status != 504;
}

// True when the server of `url` accepts a TCP connection; the connection is
// closed again without sending anything. Through a proxy, the proxy says
// whether it reached the server.
bool ServerAccepts(const std::string& url, ClientSocket& socket, const ProxyConfig& proxies,
                   const std::atomic<bool>& stop) {
  std::string host;
  uint16_t port = 0;
  if (!PageHostPort(url, &host, &port)) return false;
  std::string_view scheme = url;
  while (!scheme.empty() && (scheme.front() == ' ' || scheme.front() == '\t')) {
    scheme.remove_prefix(1);
  }
  bool https = StartsWithNoCase(scheme, "https://");
  ProxyServer proxy;
  ProxyUse use = ChooseProxy(proxies, https, host, &proxy);
  if (use == ProxyUse::kUnusable) return false;
  bool started = use == ProxyUse::kProxy ? StartConnect(socket, BareHost(proxy.host), proxy.port)
                                         : StartConnect(socket, host, port);
  if (!started) return false;
  while (socket.IsConnecting() && !stop.load()) Sleep(10);
  bool accepted = socket.connected() && !stop.load();
  if (accepted && use == ProxyUse::kProxy) {
    accepted = ProxyReaches(url, host, port, https, proxy, socket, stop);
  }
  socket.Reconnect(ClientSocket::CloseMode::kAbortive);
  return accepted;
}

}  // namespace

bool PageHostPort(std::string_view url, std::string* host, uint16_t* port) {
  while (!url.empty() && (url.front() == ' ' || url.front() == '\t')) url.remove_prefix(1);
  uint32_t number = 80;
  if (StartsWithNoCase(url, "https://")) {
    number = 443;
    url.remove_prefix(8);
  } else if (StartsWithNoCase(url, "http://")) {
    url.remove_prefix(7);
  }
  size_t end = url.find_first_of("/?#\\");
  std::string_view authority = url.substr(0, end);
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  // A bracketed IPv6 literal: its colons are not the port's.
  size_t colon = authority.find(':');
  std::string_view name = authority.substr(0, colon);
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    name = authority.substr(1, close - 1);
    colon = close + 1 < authority.size() ? close + 1 : std::string_view::npos;
    if (colon != std::string_view::npos && authority[colon] != ':') return false;
  }
  if (name.empty()) return false;
  if (colon != std::string_view::npos) {
    std::string_view digits = authority.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) return false;
    number = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      number = number * 10 + static_cast<uint32_t>(c - '0');
    }
    if (number == 0 || number > 65535) return false;
  }
  host->assign(name);
  *port = static_cast<uint16_t>(number);
  return true;
}

PageProbeResult SelectPage(const std::string& url_list, ClientSocket& socket,
                           const PageProbeHooks& hooks, const std::atomic<bool>& stop,
                           int load_timeout_ms, const ProxyConfig& proxies) {
  PageProbeResult result;
  for (const std::string& item : core::SplitList(url_list, ',')) {
    if (stop.load()) break;
    if (!ServerAccepts(item, socket, proxies, stop)) continue;
    result.url = item;
    if (hooks.navigate) hooks.navigate(item);
    for (int waited = 0; waited <= load_timeout_ms && !stop.load(); waited += 100) {
      if (hooks.page_loaded && hooks.page_loaded()) {
        if (hooks.show) hooks.show();
        result.shown = true;
        break;
      }
      Sleep(100);
    }
    break;
  }
  platform::Trace({"page", result.url, result.shown ? "shown" : "hidden"});
  return result;
}

PageProbe::~PageProbe() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

void PageProbe::Start(std::string url_list, PageProbeHooks hooks, int load_timeout_ms,
                      std::string proxy_setting) {
  if (thread_.joinable()) return;
  running_.store(true);
  thread_ = std::thread([this, list = std::move(url_list), hooks = std::move(hooks),
                         load_timeout_ms, proxy = std::move(proxy_setting)] {
    ClientSocket socket(4800, 64u << 10);
    SelectPage(list, socket, hooks, stop_, load_timeout_ms, ProxyConfigFromEnvironment(proxy));
    running_.store(false);
  });
}

}  // namespace net
