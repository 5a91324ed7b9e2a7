// Fuzzes what a proxy (or any server) answers on a real loopback
// connection: the CONNECT answer that opens a tunnel, the proxy exchange
// of the page probe, and the socket's line reader that delivers every
// header line. A small server on 127.0.0.1 reads each request's header and
// answers with the input, then ends the stream. Checked: a tunnel opens
// exactly when the answer's header ends (at its first empty line, within
// 16 KiB) with a 2xx status; the exchange returns that header's status;
// the line reader hands over the bytes after it exactly, in lines; the page
// probe takes a page through the proxy exactly when the answer says that
// the proxy reached its server.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "net/client_socket.h"
#include "net/http_header.h"
#include "net/page_probe.h"
#include "net/proxy.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/socket.h"

namespace {

constexpr size_t kLimitBytes = 16384;
constexpr size_t kLimitLines = 128;
constexpr uint32_t kTimeoutMs = 2000;

platform::Socket& Listener() {
  static platform::Socket listener = [] {
    platform::Socket s = platform::Socket::Listen(0, 16, "127.0.0.1");
    if (!s.valid()) std::abort();
    return s;
  }();
  return listener;
}

// One connection's server side. It reads the request's header and answers
// `answer`. When the answer's header is complete it keeps the stream open
// until Release(), so that the client's view of the connection after the
// header is not raced by the end of the stream; otherwise it ends the
// stream at once (a reader waiting for more would wait for nothing).
class Server {
 public:
  Server(std::string answer, bool keep_open)
      : answer_(std::move(answer)), keep_open_(keep_open), thread_([this] { Serve(); }) {}
  ~Server() {
    Release();
    thread_.join();
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  void Serve() {
    platform::Socket peer = Listener().Accept(kTimeoutMs);
    if (!peer.valid()) return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      if (peer.WaitReadable(kTimeoutMs) != platform::WaitResult::kReady) return;
      platform::IoResult r = peer.Receive(buffer, sizeof buffer);
      if (r.status != platform::IoResult::kOk) return;
      request.append(buffer, r.bytes);
    }
    peer.SendAll(answer_.data(), answer_.size());
    if (keep_open_) {
      std::unique_lock<std::mutex> lock(mutex_);
      cv_.wait_for(lock, std::chrono::milliseconds(4 * kTimeoutMs), [this] { return released_; });
    }
    peer.ShutdownSend();
    while (peer.WaitReadable(kTimeoutMs) == platform::WaitResult::kReady) {
      platform::IoResult r = peer.Receive(buffer, sizeof buffer);
      if (r.status != platform::IoResult::kOk) break;
    }
  }

  std::string answer_;
  bool keep_open_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
  std::thread thread_;
};

// The answer's header as the documented rules read it: lines up to the
// first empty one ("\r\n" or "\n"). Its length, or npos when it doesn't end
// within the limits (or the stream ends first).
size_t HeaderLength(std::string_view answer) {
  size_t at = 0;
  for (size_t lines = 1; lines <= kLimitLines; ++lines) {
    size_t lf = answer.find('\n', at);
    if (lf == std::string_view::npos || lf + 1 > kLimitBytes) return std::string_view::npos;
    std::string_view line = answer.substr(at, lf + 1 - at);
    at = lf + 1;
    if (line == "\r\n" || line == "\n") return at;
  }
  return std::string_view::npos;
}

bool Connect(net::ClientSocket& socket, const std::string& tunnel) {
  if (!socket.Reconnect(net::ClientSocket::CloseMode::kAbortive)) std::abort();
  socket.set_line_limit(net::ClientSocket::kReceiveBufferBytes);
  socket.set_tunnel_request(tunnel, kTimeoutMs);
  if (!socket.Connect("127.0.0.1", Listener().LocalPort())) std::abort();
  while (socket.IsConnecting()) platform::SleepMs(1);
  return socket.connected();
}

// The bytes after the header that the line reader can deliver while the
// stream stays open: whole lines, and full pieces of a longer one.
size_t Deliverable(std::string_view rest, size_t limit) {
  size_t whole = 0;
  while (whole < rest.size()) {
    size_t lf = rest.find('\n', whole);
    size_t end = lf == std::string_view::npos ? rest.size() : lf + 1;
    if (end - whole > limit) {
      whole += limit;
    } else if (lf != std::string_view::npos) {
      whole = end;
    } else {
      break;
    }
  }
  return whole;
}

// The line reader hands over exactly those bytes, in pieces of at most the
// limit, each ending a line or full.
void CheckLines(net::ClientSocket& socket, std::string_view rest, size_t limit) {
  const size_t want = Deliverable(rest, limit);
  std::string got;
  uint64_t start = platform::NowMs();
  socket.RequestLine();
  while (got.size() < want && platform::NowMs() - start < 2 * kTimeoutMs) {
    net::Piece piece;
    if (!socket.receive_queue().Pop(&piece)) {
      socket.receive_queue().WaitForData(20);
      continue;
    }
    std::string_view line(reinterpret_cast<const char*>(piece.data.get()), piece.length);
    if (line.empty() || line.size() > limit || (line.back() != '\n' && line.size() != limit)) {
      __builtin_trap();
    }
    got.append(line);
    socket.RequestLine();
  }
  if (got != rest.substr(0, want)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static net::ClientSocket* socket = new net::ClientSocket(kTimeoutMs);
  std::string answer(reinterpret_cast<const char*>(data), size);
  size_t header = HeaderLength(answer);
  int status = header == std::string::npos ? -1 : net::ParseStatusCode(answer.substr(0, header));

  const bool complete = header != std::string::npos;
  const std::string_view rest =
      complete ? std::string_view(answer).substr(header) : std::string_view();
  // The tunnel: open exactly on a complete 2xx header.
  {
    Server server(answer, complete);
    bool open = Connect(*socket, net::ConnectRequest("target.example", 443, net::ProxyServer{}));
    if (open != (status >= 200 && status <= 299)) __builtin_trap();
    if (open) CheckLines(*socket, rest, net::ClientSocket::kReceiveBufferBytes);
    server.Release();
    socket->Close(net::ClientSocket::CloseMode::kAbortive);
  }
  // The page probe's exchange over a plain connection.
  {
    Server server(answer, complete);
    if (!Connect(*socket, "")) __builtin_trap();
    std::atomic<bool> stop{false};
    int got =
        net::ProxyExchange(*socket, "HEAD http://t/ HTTP/1.1\r\nHost:t\r\n\r\n", kTimeoutMs, stop);
    if (got != status) __builtin_trap();
    if (got >= 0) CheckLines(*socket, rest, kLimitBytes + 1);
    server.Release();
    socket->Close(net::ClientSocket::CloseMode::kAbortive);
  }
  // The page probe through a proxy: it takes the page exactly when the
  // proxy's answer says that the server was reached (a 2xx to its CONNECT
  // for https; for http any answer but a refusal or a gateway failure).
  for (bool https : {false, true}) {
    Server server(answer, complete);
    std::atomic<bool> stop{false};
    bool navigated = false;
    net::PageProbeHooks hooks;
    hooks.navigate = [&navigated](const std::string&) { navigated = true; };
    hooks.page_loaded = [] { return true; };
    std::string proxy = "http://127.0.0.1:" + std::to_string(Listener().LocalPort());
    net::ProxyConfig proxies{proxy, proxy, ""};
    net::SelectPage(https ? "https://page.example/news" : "http://page.example/news", *socket,
                    hooks, stop, 0, proxies);
    bool reached = https ? status >= 200 && status <= 299
                         : status >= 100 && status != 407 && status != 502 && status != 503 &&
                               status != 504;
    if (navigated != reached) __builtin_trap();
    server.Release();
  }
  return 0;
}
