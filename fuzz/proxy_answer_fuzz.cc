// Fuzzes what a proxy (or any server) answers on a real loopback
// connection: the CONNECT answer that opens a tunnel, the proxy exchange
// of the page probe, and the socket's line reader that delivers every
// header line. A small server on 127.0.0.1 reads each request's header and
// answers with the input, then ends the stream. Checked: a tunnel opens
// exactly when the answer's header ends (at its first empty line, within
// 16 KiB) with a 2xx status; the exchange returns that header's status;
// the line reader hands over the bytes after it exactly, in lines.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "net/client_socket.h"
#include "net/http_header.h"
#include "net/proxy.h"
#include "platform/clock.h"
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

// Serves one connection: reads the request's header, answers `answer`,
// ends the stream and waits for the client to close.
void ServeOne(std::string answer) {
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
  peer.SendAll(answer.data(), answer.size());
  peer.ShutdownSend();
  while (peer.WaitReadable(kTimeoutMs) == platform::WaitResult::kReady) {
    platform::IoResult r = peer.Receive(buffer, sizeof buffer);
    if (r.status != platform::IoResult::kOk) break;
  }
}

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

// Every byte after the header that ends a line (or fills one to the
// limit), in pieces of at most the limit, each ending a line or full.
void CheckLines(net::ClientSocket& socket, std::string_view rest, size_t limit) {
  std::string got;
  uint64_t start = platform::NowMs();
  socket.RequestLine();
  for (bool ended = false;;) {
    net::Piece piece;
    if (socket.receive_queue().Pop(&piece)) {
      std::string_view line(reinterpret_cast<const char*>(piece.data.get()), piece.length);
      if (line.empty() || line.size() > limit || (line.back() != '\n' && line.size() != limit)) {
        __builtin_trap();
      }
      got.append(line);
      socket.RequestLine();
      continue;
    }
    // The receive thread may hand over its last line just as it ends:
    // look once more after seeing the end.
    if (ended || platform::NowMs() - start > 4 * kTimeoutMs) break;
    ended = !socket.connected();
    if (!ended) socket.receive_queue().WaitForData(20);
  }
  // What the reader could deliver: whole lines and full pieces.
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
  if (got != rest.substr(0, whole)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static net::ClientSocket* socket = new net::ClientSocket(kTimeoutMs);
  std::string answer(reinterpret_cast<const char*>(data), size);
  size_t header = HeaderLength(answer);
  int status = header == std::string::npos ? -1 : net::ParseStatusCode(answer.substr(0, header));

  // The tunnel: open exactly on a complete 2xx header.
  {
    std::thread server(ServeOne, answer);
    bool open = Connect(*socket, net::ConnectRequest("target.example", 443, net::ProxyServer{}));
    if (open != (status >= 200 && status <= 299)) __builtin_trap();
    if (open) CheckLines(*socket, std::string_view(answer).substr(header), net::ClientSocket::kReceiveBufferBytes);
    socket->Close(net::ClientSocket::CloseMode::kAbortive);
    server.join();
  }
  // The page probe's exchange over a plain connection.
  {
    std::thread server(ServeOne, answer);
    if (!Connect(*socket, "")) __builtin_trap();
    std::atomic<bool> stop{false};
    int got = net::ProxyExchange(*socket, "HEAD http://t/ HTTP/1.1\r\nHost:t\r\n\r\n", kTimeoutMs,
                                 stop);
    if (got != status) __builtin_trap();
    if (got >= 0) CheckLines(*socket, std::string_view(answer).substr(header), kLimitBytes + 1);
    socket->Close(net::ClientSocket::CloseMode::kAbortive);
    server.join();
  }
  return 0;
}
