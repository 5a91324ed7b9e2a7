// HttpSocket: the request, the header collection and the start of the
// download thread. The download itself is DownloadDriver's.
#include "net/http_socket.h"

#include <cstring>
#include <string>

#include "core/app_state.h"
#include "core/format.h"
#include "core/launcher_table.h"
#include "net/ask_user.h"
#include "net/client_socket.h"
#include "net/download_driver.h"
#include "net/http_header.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/socket.h"
#include "window/window.h"

namespace net {

HttpSocket::HttpSocket(const DownloadSettings& settings)
    : settings_(settings),
      socket_(std::make_unique<ClientSocket>(settings.connect_timeout_ms,
                                             settings.receive_queue_limit_bytes)) {}

HttpSocket::~HttpSocket() {
  abort_.store(true);
  thread_.Join();
  socket_.reset();
}

bool HttpSocket::Download(std::string_view url_list, bool cache_allowed) {
  thread_.Join();
  result_.store(0);
  url_list_ = std::string(url_list);
  cache_allowed_ = cache_allowed;
  local_path_.clear();
  return thread_.Start([this] { RunDownload(); });
}

int HttpSocket::Wait() {
  thread_.Join();
  return result_.load();
}

void HttpSocket::RunDownload() {
  DownloadDriver driver(*this);
  result_.store(driver.Run() ? 1 : 0);
}

std::string HttpSocket::LocalPath(std::string_view object, const std::string& output_dir) {
  std::string_view path = object.substr(0, object.find('?'));
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return platform::JoinPath(output_dir.empty() ? core::AppName() : output_dir, std::string(name));
}

void HttpSocket::PostStatus(std::string_view text) {
  if (window_ != nullptr) window_->PostText(ui::UM_STATUS_TEXT, text, 0);
}

bool HttpSocket::ConnectHost(const std::string& host, uint16_t port) {
  if (host.empty()) return false;
  std::string address;
  if (!platform::ResolveIpv4(host, &address)) {
    std::string text = core::SafeFormat(core::GetText("BadHostName"), {host});
    AskRetryOrExit(window_, text, core::GetText("Error"));
    return false;
  }
  if (!socket_->Init(true)) return false;
  return socket_->Connect(address, port);
}

size_t HttpSocket::BuildRequest(std::string_view path, std::string_view host, int64_t offset) {
  memset(request_, 0, sizeof(request_));
  request_length_ = 0;
  // A line break in a field would let it add lines of its own.
  for (std::string_view field : {path, host}) {
    if (field.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return 0;
  }
  std::string text;
  text.reserve(256 + path.size());
  text.append("GET ").append(path).append(" HTTP/1.1\r\n");
  text.append("Host:").append(host).append("\r\n");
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

bool HttpSocket::WaitHeader() {
  memset(header_, 0, sizeof(header_));
  header_length_ = 0;
  uint64_t last = platform::NowMs();
  bool cut = false;
  while (true) {
    Piece piece;
    if (socket_->receive_queue().Pop(&piece)) {
      last = platform::NowMs();
      std::string_view line(reinterpret_cast<const char*>(piece.data.get()), piece.length);
      bool blank = line == "\r\n" || line == "\n";
      if (!cut) {
        size_t room = kHeaderCapacity - 1 - header_length_;
        size_t take = std::min(room, line.size());
        memcpy(header_ + header_length_, line.data(), take);
        header_length_ += take;
      }
      if (blank) return true;
      // A header that reaches the cut is read from what was collected; the
      // lines after it are still read off the connection, up to the blank
      // line, so that none of them is taken for body data.
      if (header_length_ >= kHeaderCutBytes) cut = true;
      continue;
    }
    if (!socket_->connected()) return false;
    if (platform::NowMs() - last > settings_.header_timeout_ms) return false;
    socket_->receive_queue().WaitForData(ClientSocket::kWakeMs);
    if (abort_.load()) return false;
  }
}

int HttpSocket::StatusCode() const { return ParseStatusCode(header()); }
int64_t HttpSocket::ContentLength() const { return ParseContentLength(header()); }
bool HttpSocket::RedirectTarget(std::string* target) const {
  return ParseRedirectTarget(header(), target);
}

}  // namespace net
