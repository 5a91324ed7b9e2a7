// Proxies for the download client: which proxy (if any) serves a target,
// from the launcher's own setting or the conventional environment
// variables, the proxy's address and Basic credentials, and the CONNECT
// exchange that opens a tunnel for a secure connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace net {

class ClientSocket;

// One proxy server.
struct ProxyServer {
  std::string host;  // name, dotted quad or "[IPv6]", as written
  uint16_t port = kDefaultPort;
  // "Basic <base64 of user:password>" when the address held credentials,
  // else "". A secret: never shown, traced or written to the debug output.
  std::string authorization;
  // The proxy's address without its credentials, fit for messages.
  std::string shown;

  // The port of a proxy address that names none, as curl assumes.
  static constexpr uint16_t kDefaultPort = 1080;
};

// Which proxies are in force.
struct ProxyConfig {
  std::string http;      // proxy address for http targets ("" none)
  std::string https;     // proxy address for https targets ("" none)
  std::string no_proxy;  // hosts reached directly
};

// The proxies in force: `launcher_setting` (launcher.ini's "Proxy") for
// both schemes when it is not empty; otherwise http_proxy (else
// HTTP_PROXY) and https_proxy (else HTTPS_PROXY). no_proxy (else
// NO_PROXY) applies either way.
ProxyConfig ProxyConfigFromEnvironment(const std::string& launcher_setting);

// Splits a proxy address: "[http://][user[:password]@]host[:port][/]",
// user and password percent-decoded. False for another scheme, an empty
// or invalid host, a bad port, or a line break anywhere.
bool ParseProxyAddress(std::string_view address, ProxyServer* proxy);

// True when `no_proxy` (entries separated by commas or blanks) exempts
// `host` (a name or an address, IPv6 with or without brackets): "*"
// exempts every host; a name exempts the host it names and, with or
// without a leading ".", every host below it ("example.com" exempts
// "a.example.com"); an address exempts that address only, whatever its
// text form ("::1" and "0:0::1" are one), and a CIDR block
// ("10.0.0.0/8", "fd00::/8") every address inside it. A name never
// matches an address as a suffix ("2.3.4" doesn't exempt "1.2.3.4").
// Letter case and a ":port" on an entry don't count.
bool NoProxyExempts(std::string_view no_proxy, std::string_view host);

// The decision for one target.
enum class ProxyUse {
  kDirect,    // connect to the target itself
  kProxy,     // go through `proxy`
  kUnusable,  // a proxy applies but its address is unusable: fail
};
ProxyUse ChooseProxy(const ProxyConfig& config, bool https, std::string_view host,
                     ProxyServer* proxy);

// The CONNECT request for `host`:`port` (IPv6 in brackets), with the
// proxy's credentials when it has any.
std::string ConnectRequest(std::string_view host, uint16_t port, const ProxyServer& proxy);

// Sends `request` on `socket` (connected to a proxy) and reads its answer's
// header, line by line, up to the blank line. The status code, or -1 when
// the connection ended, `timeout_ms` passed, `stop` was set, or the header
// ran past 16 KiB or 128 lines. The socket is left idle after the header:
// after a 2xx to a CONNECT, the tunnel is open and the next bytes are the
// target's.
int ProxyExchange(ClientSocket& socket, const std::string& request, uint32_t timeout_ms,
                  const std::atomic<bool>& stop);

// `text` with the value of every Proxy-Authorization line replaced, for the
// debug output.
std::string HideProxyCredentials(std::string_view text);

}  // namespace net
