// Choosing a proxy, reading its address and credentials, and the exchange
// of one request with it.
#include "net/proxy.h"

#include <vector>

#include "core/text.h"
#include "net/client_socket.h"
#include "net/http_header.h"
#include "net/ip_address.h"
#include "net/url.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace net {
namespace {

constexpr size_t kAnswerLimitBytes = 16384;
constexpr size_t kAnswerLimitLines = 128;
constexpr uint32_t kWaitSliceMs = 50;

// The first non-empty of two environment variables.
std::string EnvEither(const char* lower, const char* upper) {
  std::string value = platform::GetEnv(lower);
  return value.empty() ? platform::GetEnv(upper) : value;
}

std::string Base64(std::string_view data) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < data.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(data[i]) << 16;
    if (i + 1 < data.size()) n |= static_cast<uint8_t>(data[i + 1]) << 8;
    if (i + 2 < data.size()) n |= static_cast<uint8_t>(data[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < data.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

}  // namespace

ProxyConfig ProxyConfigFromEnvironment(const std::string& launcher_setting) {
  ProxyConfig config;
  std::string_view own = TrimBlanks(launcher_setting);
  if (!own.empty()) {
    config.http = config.https = std::string(own);
  } else {
    config.http = EnvEither("http_proxy", "HTTP_PROXY");
    config.https = EnvEither("https_proxy", "HTTPS_PROXY");
  }
  config.no_proxy = EnvEither("no_proxy", "NO_PROXY");
  return config;
}

bool ParseProxyAddress(std::string_view address, ProxyServer* proxy) {
  address = TrimBlanks(address);
  if (address.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
  size_t scheme = address.find("://");
  if (scheme != std::string_view::npos) {
    if (!core::EqualsAsciiNoCase(address.substr(0, scheme), "http")) return false;
    address.remove_prefix(scheme + 3);
  }
  address = address.substr(0, address.find('/'));
  ProxyServer result;
  size_t at = address.rfind('@');
  if (at != std::string_view::npos) {
    std::string user_info = PercentDecode(address.substr(0, at));
    // "@host" or ":@host" names no one: no credentials are sent.
    if (!user_info.empty() && user_info != ":") result.authorization = "Basic " + Base64(user_info);
    address.remove_prefix(at + 1);
  }
  // The host and port check of a URL, so a proxy is held to the same rules.
  UrlParts parts;
  if (!SplitUrl("http://" + std::string(address) + "/", &parts)) return false;
  result.host = parts.host;
  size_t close = address.find(']');
  bool has_port = address.substr(0, 1) == "["
                      ? close != std::string_view::npos && address.substr(close + 1, 1) == ":"
                      : address.find(':') != std::string_view::npos;
  result.port = has_port ? parts.port : ProxyServer::kDefaultPort;
  result.shown = "http://" + result.host + ":" + std::to_string(result.port);
  *proxy = std::move(result);
  return true;
}

namespace {

// One no_proxy entry against the host: addresses compare as addresses
// (any text form, or inside a CIDR block), names as names.
bool EntryExempts(std::string entry, const std::string& wanted, const IpAddress& wanted_address) {
  // A ":port" after a name or a bracketed address doesn't count.
  size_t close = entry.rfind(']');
  if (!entry.empty() && entry[0] == '[') {
    // "[fd00::]/8" keeps its prefix length; "[::1]:8080" drops its port.
    std::string after = close == std::string::npos ? "" : entry.substr(close + 1);
    bool prefix = !after.empty() && after[0] == '/';
    if (close != std::string::npos) entry = entry.substr(1, close - 1) + (prefix ? after : "");
  } else if (entry.find(':') == entry.rfind(':') && entry.find(':') != std::string::npos) {
    entry = entry.substr(0, entry.find(':'));
  }
  // Trailing dots go as they go from the host, so both are read alike.
  while (!entry.empty() && entry.back() == '.') entry.pop_back();
  size_t slash = entry.find('/');
  if (slash != std::string::npos) {
    IpAddress network;
    std::string_view bits = std::string_view(entry).substr(slash + 1);
    if (bits.empty() || bits.size() > 3 || !ParseIpAddress(entry.substr(0, slash), &network)) {
      return false;
    }
    int prefix = 0;
    for (char c : bits) {
      if (c < '0' || c > '9') return false;
      prefix = prefix * 10 + (c - '0');
    }
    return InNetwork(wanted_address, network, prefix);
  }
  IpAddress entry_address;
  if (ParseIpAddress(entry, &entry_address)) return entry_address == wanted_address;
  // A host given as an address is matched by addresses only.
  if (wanted_address.length != 0) return false;
  while (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
  while (!entry.empty() && entry.back() == '.') entry.pop_back();
  if (entry.empty()) return false;
  if (wanted == entry) return true;
  return wanted.size() > entry.size() &&
         wanted.compare(wanted.size() - entry.size(), entry.size(), entry) == 0 &&
         wanted[wanted.size() - entry.size() - 1] == '.';
}

}  // namespace

bool NoProxyExempts(std::string_view no_proxy, std::string_view host) {
  std::string wanted = core::AsciiLower(BareHost(host));
  while (!wanted.empty() && wanted.back() == '.') wanted.pop_back();
  IpAddress wanted_address;
  if (!ParseIpAddress(wanted, &wanted_address)) wanted_address = IpAddress();
  size_t start = 0;
  while (start < no_proxy.size()) {
    size_t end = no_proxy.find_first_of(", \t", start);
    if (end == std::string_view::npos) end = no_proxy.size();
    std::string entry = core::AsciiLower(no_proxy.substr(start, end - start));
    start = end + 1;
    if (entry == "*") return true;
    if (EntryExempts(std::move(entry), wanted, wanted_address)) return true;
  }
  return false;
}

ProxyUse ChooseProxy(const ProxyConfig& config, bool https, std::string_view host,
                     ProxyServer* proxy) {
  const std::string& address = https ? config.https : config.http;
  if (TrimBlanks(address).empty() || NoProxyExempts(config.no_proxy, host)) {
    return ProxyUse::kDirect;
  }
  return ParseProxyAddress(address, proxy) ? ProxyUse::kProxy : ProxyUse::kUnusable;
}

std::string ConnectRequest(std::string_view host, uint16_t port, const ProxyServer& proxy) {
  std::string authority = std::string(host) + ":" + std::to_string(port);
  std::string text = "CONNECT " + authority + " HTTP/1.1\r\nHost:" + authority + "\r\n";
  if (!proxy.authorization.empty()) {
    text += "Proxy-Authorization: " + proxy.authorization + "\r\n";
  }
  return text + "\r\n";
}

int ProxyExchange(ClientSocket& socket, const std::string& request, uint32_t timeout_ms,
                  const std::atomic<bool>& stop) {
  if (!socket.Send(request.data(), request.size())) return -1;
  socket.set_line_limit(kAnswerLimitBytes + 1);
  socket.RequestLine();
  std::string header;
  size_t lines = 0;
  uint64_t start = platform::NowMs();
  while (!stop.load()) {
    Piece piece;
    if (socket.receive_queue().Pop(&piece)) {
      std::string_view line(reinterpret_cast<const char*>(piece.data.get()), piece.length);
      header.append(line);
      if (header.size() > kAnswerLimitBytes || ++lines > kAnswerLimitLines) return -1;
      if (line == "\r\n" || line == "\n") return ParseStatusCode(header);
      socket.RequestLine();
      continue;
    }
    if (!socket.connected() || platform::NowMs() - start > timeout_ms) return -1;
    socket.receive_queue().WaitForData(kWaitSliceMs);
  }
  return -1;
}

std::string HideProxyCredentials(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(start, end - start);
    constexpr std::string_view kName = "proxy-authorization:";
    if (line.size() >= kName.size() &&
        core::EqualsAsciiNoCase(line.substr(0, kName.size()), kName)) {
      out.append(line.substr(0, kName.size())).append(" (hidden)\r\n");
    } else {
      out.append(line);
    }
    start = end;
  }
  return out;
}

}  // namespace net
