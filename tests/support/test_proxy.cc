// The test proxy: header reading, the upstream connection and the relay.
#include "tests/support/test_proxy.h"

#include <algorithm>
#include <chrono>

namespace testing_support {
namespace {

using platform::IoResult;
using platform::WaitResult;

// Connects (blocking afterwards) to `host` (a name, an address, or an IPv6
// address in brackets):`port`; invalid when it can't.
platform::Socket ConnectUpstream(std::string host, uint16_t port) {
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  std::vector<std::string> addresses;
  if (!platform::ResolveAll(host, &addresses)) return platform::Socket();
  for (const std::string& address : addresses) {
    platform::AddressFamily family = platform::AddressFamily::kIpv4;
    platform::IsNumericAddress(address, &family);
    platform::Socket s = platform::Socket::CreateTcp(family);
    IoResult::Status status = s.StartConnect(address, port);
    bool ok = status == IoResult::kOk ||
              (status == IoResult::kWouldBlock && s.WaitWritable(5000) == WaitResult::kReady &&
               s.ConnectError() == 0);
    if (ok && s.SetBlocking(true)) return s;
  }
  return platform::Socket();
}

// Splits "host:port" (host maybe in brackets); false when malformed.
bool SplitAuthority(const std::string& authority, std::string* host, uint16_t* port) {
  size_t colon = authority.rfind(':');
  if (colon == std::string::npos || colon + 1 >= authority.size()) return false;
  if (authority.find(']') != std::string::npos && colon < authority.find(']')) return false;
  *host = authority.substr(0, colon);
  int value = std::atoi(authority.c_str() + colon + 1);
  if (value <= 0 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

// Sends `size` bytes, the first `*cut` of them in small pieces with pauses
// (counting `*cut` down).
bool SendCut(platform::Socket& to, const char* data, size_t size, size_t* cut) {
  constexpr size_t kPieceBytes = 7;
  while (size > 0 && *cut > 0) {
    size_t piece = std::min({size, *cut, kPieceBytes});
    if (!to.SendAll(data, piece)) return false;
    data += piece;
    size -= piece;
    *cut -= piece;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return size == 0 || to.SendAll(data, size);
}

// Copies from `from` to `to` until either end closes or `done` is set; sets
// `done` when it ends. The first `cut` bytes go in pieces.
void Relay(platform::Socket& from, platform::Socket& to, std::atomic<bool>& done,
           const std::atomic<bool>& stopping, size_t cut) {
  char buffer[16384];
  while (!done.load() && !stopping.load()) {
    if (from.WaitReadable(50) != WaitResult::kReady) continue;
    IoResult r = from.Receive(buffer, sizeof(buffer));
    if (r.status == IoResult::kWouldBlock) continue;
    if (r.status != IoResult::kOk || !SendCut(to, buffer, r.bytes, &cut)) break;
  }
  done.store(true);
}

}  // namespace

TestProxy::TestProxy() {
  listener_ = platform::Socket::Listen(0, 64);
  if (!listener_.valid()) return;
  port_ = listener_.LocalPort();
  acceptor_ = std::thread(&TestProxy::AcceptLoop, this);
}

TestProxy::~TestProxy() {
  stopping_.store(true);
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& t : workers_) t.join();
}

std::string TestProxy::Address() const { return "http://127.0.0.1:" + std::to_string(port_); }

void TestProxy::RequireAuthorization(const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  required_ = value;
}

std::vector<std::string> TestProxy::Headers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return headers_;
}

std::vector<std::string> TestProxy::RequestLines() const {
  std::vector<std::string> lines;
  for (const std::string& h : Headers()) lines.push_back(h.substr(0, h.find("\r\n")));
  return lines;
}

void TestProxy::AcceptLoop() {
  while (!stopping_.load()) {
    platform::Socket s = listener_.Accept(50);
    if (s.valid()) workers_.emplace_back(&TestProxy::Serve, this, std::move(s));
  }
}

void TestProxy::Serve(platform::Socket client) {
  // The header one byte at a time, so nothing after it is taken early.
  std::string header;
  char byte;
  while (header.find("\r\n\r\n") == std::string::npos && !stopping_.load()) {
    if (client.WaitReadable(50) != WaitResult::kReady) continue;
    IoResult r = client.Receive(&byte, 1);
    if (r.status != IoResult::kOk) return;
    header += byte;
  }
  if (stopping_.load()) return;
  std::string required;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    headers_.push_back(header);
    required = required_;
  }
  auto answer = [&client](const std::string& status) {
    std::string text = "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\n\r\n";
    client.SendAll(text.data(), text.size());
  };
  if (!required.empty() &&
      header.find("\r\nProxy-Authorization: " + required + "\r\n") == std::string::npos) {
    return answer("407 Proxy Authentication Required");
  }
  std::string line = header.substr(0, header.find("\r\n"));
  size_t space = line.find(' ');
  std::string method = line.substr(0, space);
  std::string target = line.substr(space + 1, line.rfind(' ') - space - 1);
  std::string host;
  uint16_t port = 80;
  if (method == "CONNECT") {
    if (!SplitAuthority(target, &host, &port)) return answer("400 Bad Request");
  } else {
    if (target.rfind("http://", 0) != 0) return answer("400 Bad Request");
    std::string authority = target.substr(7, target.find('/', 7) - 7);
    if (!SplitAuthority(authority, &host, &port)) host = authority;
  }
  platform::Socket upstream = ConnectUpstream(host, port);
  if (!upstream.valid()) return answer("502 Bad Gateway");
  if (method == "CONNECT") {
    const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
    if (!client.SendAll(established.data(), established.size())) return;
  } else if (!upstream.SendAll(header.data(), header.size())) {
    return;
  }
  std::atomic<bool> done{false};
  size_t cut = cut_bytes_.load();
  std::thread back([&] { Relay(upstream, client, done, stopping_, cut); });
  Relay(client, upstream, done, stopping_, cut);
  back.join();
}

}  // namespace testing_support
