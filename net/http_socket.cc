// HttpSocket: the request, the header collection and the start of the
// download thread. The download itself is DownloadDriver's.
#include "net/http_socket.h"

#include <cstring>
#include <string>

#include "core/app_state.h"
#include "core/format.h"
#include "core/ini_table.h"
#include "core/launcher_table.h"
#include "net/ask_user.h"
#include "net/client_socket.h"
#include "net/download_driver.h"
#include "net/http_header.h"
#include "net/ip_address.h"
#include "net/local_name.h"
#include "net/proxy.h"
#include "net/url.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/file.h"
#include "platform/socket.h"
#include "platform/tls.h"
#include "window/window.h"

namespace net {
namespace {

constexpr const char* kSecureConnectFailKey = "SecureConnectFail";
constexpr const char* kSecureConnectFailText =
    "The server %s could not prove its identity, so nothing was downloaded from it.";
constexpr const char* kSecureUnavailableKey = "SecureUnavailable";
constexpr const char* kSecureUnavailableText =
    "Secure connections (https) are not available in this build or on this computer, so the "
    "server %s was not used.";
constexpr const char* kTrustFileUnusableKey = "TrustFileUnusable";
constexpr const char* kTrustFileUnusableText =
    "The trust file %s (LAUNCHER_CA_FILE) can't be read or holds no certificate, so the server %s "
    "was not used.";

// The table's text for `key`, or `fallback` when the table lacks it.
std::string TextOrDefault(const std::string& key, const char* fallback) {
  std::string text = core::GetText(key);
  return text.rfind(key + ":isn't in str_tab:", 0) == 0 ? fallback : text;
}

}  // namespace

HttpSocket::HttpSocket(const DownloadSettings& settings)
    : settings_(settings),
      proxies_(ProxyConfigFromEnvironment(settings.proxy)),
      socket_(std::make_unique<ClientSocket>(settings.connect_timeout_ms,
                                             settings.receive_queue_limit_bytes)) {
  socket_->set_rate_limit(settings.max_bytes_per_second);
}

HttpSocket::~HttpSocket() {
  abort_.store(true);
  thread_.Join();
  socket_.reset();
}

void HttpSocket::set_abort(bool value) {
  abort_.store(value);
  // The download thread sleeps on the receive queue's event while it waits
  // for a connection, a header or body data.
  if (value) socket_->receive_queue().Wake();
}

bool HttpSocket::Download(std::string_view url_list, bool cache_allowed, size_t first_mirror,
                          RunningDigest* digest) {
  thread_.Join();
  result_.store(0);
  completed_mirror_ = -1;
  digest_complete_ = false;
  job_.digest = digest;
  cache_allowed_ = cache_allowed;
  job_.mirrors = core::SplitList(url_list, ',');
  job_.first_mirror = job_.mirrors.empty() ? 0 : first_mirror % job_.mirrors.size();
  const std::string& folder = settings_.output_dir.empty() ? core::AppName() : settings_.output_dir;
  job_.local_path = LocalFilePath(folder, url_list);
  job_.cache_allowed = cache_allowed;
  return thread_.Start([this] { RunDownload(); });
}

int HttpSocket::Wait() {
  thread_.Join();
  return result_.load();
}

void HttpSocket::RunDownload() {
  DownloadDriver driver(*this, job_);
  completed_mirror_ = driver.Run();
  digest_complete_ = completed_mirror_ >= 0 && driver.digest_complete();
  result_.store(completed_mirror_ >= 0 ? 1 : 0);
}

void HttpSocket::PostStatus(std::string_view text) {
  last_status_ = text;
  if (window_ != nullptr && !quiet_) window_->PostText(ui::UM_STATUS_TEXT, text, 0);
}

bool HttpSocket::ConnectHost(const std::string& host, uint16_t port, bool secure) {
  connect_started_ = false;
  if (host.empty()) return false;
  // Over TLS the server proves the identity of the host as the address
  // names it (a bracketed IPv6 literal without its brackets).
  std::string tls_name = secure ? BareHost(host) : std::string();
  ProxyServer proxy;
  switch (ChooseProxy(proxies_, secure, host, &proxy)) {
    case ProxyUse::kUnusable:
      platform::DebugOutput("unusable proxy address: no connection\r\n");
      return false;
    case ProxyUse::kProxy:
      return ConnectProxy(proxy, tls_name,
                          secure ? ConnectRequest(host, port, proxy) : std::string());
    case ProxyUse::kDirect:
      break;
  }
  std::vector<std::string> addresses;
  if (!Resolve(host, &addresses)) {
    std::string text = core::SafeFormat(core::GetText("BadHostName"), {host});
    AskRetryOrExit(window_, text, core::GetText("Error"));
    return false;
  }
  return ConnectTo(std::move(addresses), port, tls_name, std::string());
}

void HttpSocket::PostConnectFailure(const std::string& host) {
  const std::string& why = socket_->tls_error();
  if (!connect_started_ || why.empty()) {
    PostStatus(core::GetText("ConnectFail"));
    return;
  }
  platform::DebugOutput("secure connection to " + host + " refused: " + why + "\r\n");
  // A trust file that can't be used is the computer's fault, not the
  // server's: the text names the file.
  const std::string& trust_file = socket_->tls_unusable_trust_file();
  if (!trust_file.empty()) {
    PostStatus(core::SafeFormat(TextOrDefault(kTrustFileUnusableKey, kTrustFileUnusableText),
                                {trust_file, host}));
    return;
  }
  // Without TLS here the server is not at fault, and the text says so.
  bool unavailable = !platform::TlsClient::Available();
  PostStatus(core::SafeFormat(unavailable
                                  ? TextOrDefault(kSecureUnavailableKey, kSecureUnavailableText)
                                  : TextOrDefault(kSecureConnectFailKey, kSecureConnectFailText),
                              {host}));
}

bool HttpSocket::RedirectAllowed(std::string_view from_url, std::string_view to_url) {
  UrlParts from;
  UrlParts to;
  if (!SplitUrl(from_url, &from) || !from.secure) return true;
  // A target that doesn't split fails on its own later.
  return !SplitUrl(to_url, &to) || to.secure;
}

bool HttpSocket::Resolve(const std::string& host, std::vector<std::string>* addresses) const {
  std::string bare = BareHost(host);
  // A resolver reads "127.0.0.010" as octal, while a certificate or a
  // no_proxy entry would be compared with the text as decimal: only the
  // canonical dotted quad is taken as an address.
  if (IsNonCanonicalIpv4(bare)) {
    platform::DebugOutput("not a canonical address: " + bare + "\r\n");
    return false;
  }
  bool resolved = settings_.resolve ? settings_.resolve(bare, addresses)
                                    : platform::ResolveAll(bare, addresses);
  return resolved && !addresses->empty();
}

bool HttpSocket::ConnectTo(std::vector<std::string> addresses, uint16_t port,
                           const std::string& tls_name, const std::string& tunnel_request) {
  if (!socket_->Init(true)) return false;
  socket_->set_tls_name(tls_name);
  socket_->set_tunnel_request(tunnel_request, settings_.header_timeout_ms);
  connect_started_ = socket_->Connect(std::move(addresses), port);
  return connect_started_;
}

// A proxy that can't be resolved or reached is a failed attempt, as a dead
// mirror is: no box (it names no mirror the player could do anything
// about), and the next mirror's turn.
bool HttpSocket::ConnectProxy(const ProxyServer& proxy, const std::string& tls_name,
                              const std::string& tunnel_request) {
  std::vector<std::string> addresses;
  if (!Resolve(proxy.host, &addresses)) {
    platform::DebugOutput("proxy " + proxy.shown + " not found\r\n");
    return false;
  }
  return ConnectTo(std::move(addresses), proxy.port, tls_name, tunnel_request);
}

size_t HttpSocket::BuildRequest(std::string_view path, std::string_view host, int64_t offset,
                                uint16_t port, bool secure) {
  memset(request_, 0, sizeof(request_));
  request_length_ = 0;
  // A line break in a field would let it add lines of its own.
  for (std::string_view field : {path, host}) {
    if (field.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return 0;
  }
  std::string text;
  text.reserve(256 + path.size());
  ProxyServer proxy;
  // A secure request goes through the proxy's tunnel to the server itself,
  // so it names only the path, and the proxy's credentials stay out of it.
  bool proxied = !secure && ChooseProxy(proxies_, false, host, &proxy) == ProxyUse::kProxy;
  text.append("GET ");
  // Through a proxy the request line holds the whole address.
  if (proxied) {
    text.append("http://").append(host);
    if (port != 80) text.append(":").append(std::to_string(port));
  }
  text.append(path).append(" HTTP/1.1\r\n");
  // HTTP/1.1 names the port in Host unless it is the scheme's default.
  text.append("Host:").append(host);
  if (port != (secure ? 443 : 80)) text.append(":").append(std::to_string(port));
  text.append("\r\n");
  if (proxied && !proxy.authorization.empty()) {
    text.append("Proxy-Authorization: ").append(proxy.authorization).append("\r\n");
  }
  text.append("Accept:*/*\r\n");
  text.append("User-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n");
  text.append("Connection:Keep-Alive\r\n");
  if (!cache_allowed_) text.append("Cache-Control: no-cache\r\n");
  if (offset > 0) text.append("Range: bytes=").append(std::to_string(offset)).append("-\r\n");
  text.append("\r\n");
  if (text.size() >= kRequestCapacity) return 0;
  memcpy(request_, text.data(), text.size());
  request_length_ = text.size();
  return request_length_;
}

std::string HttpSocket::LoggableRequest() const { return HideProxyCredentials(request()); }

bool HttpSocket::WaitHeader() {
  memset(header_, 0, sizeof(header_));
  header_length_ = 0;
  ClientSocket& socket = *socket_;
  socket.set_line_limit(kHeaderLimitBytes + 1);
  // The time-out runs for the whole of one header, so lines that keep
  // coming don't keep an attempt alive; an interim answer starts it again.
  uint64_t start = platform::NowMs();
  size_t bytes = 0;
  size_t lines = 0;
  int interim = 0;
  while (true) {
    Piece piece;
    if (socket.receive_queue().Pop(&piece)) {
      std::string_view line(reinterpret_cast<const char*>(piece.data.get()), piece.length);
      bytes += line.size();
      if (bytes > kHeaderLimitBytes || ++lines > kHeaderLimitLines) return false;
      if (header_length_ < kHeaderCutBytes) {
        size_t take = std::min(kHeaderCapacity - 1 - header_length_, line.size());
        memcpy(header_ + header_length_, line.data(), take);
        header_length_ += take;
      }
      if (line != "\r\n" && line != "\n") {
        socket.RequestLine();
        continue;
      }
      int status = StatusCode();
      if (status < 100 || status > 199 || status == 101) return true;
      // An interim answer (100 Continue, 103 Early Hints, ...): the final
      // one follows on the same connection.
      if (++interim > kMaxInterimAnswers) return false;
      memset(header_, 0, sizeof(header_));
      header_length_ = 0;
      start = platform::NowMs();
      socket.RequestLine();
      continue;
    }
    if (!socket.connected()) return false;
    uint64_t spent = platform::NowMs() - start;
    if (spent > settings_.header_timeout_ms) return false;
    // A line, the end of the connection and the abort flag all wake it.
    socket.receive_queue().WaitForData(
        static_cast<uint32_t>(settings_.header_timeout_ms - spent + 1));
    if (abort_.load()) return false;
  }
}

ResponseHeader HttpSocket::Response() const { return ParseResponseHeader(header()); }
int HttpSocket::StatusCode() const { return ParseStatusCode(header()); }
int64_t HttpSocket::ContentLength() const { return ParseContentLength(header()); }
bool HttpSocket::RedirectTarget(std::string* target) const {
  return ParseRedirectTarget(header(), target);
}

}  // namespace net
