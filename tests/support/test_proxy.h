// A small HTTP proxy on a free loopback port for tests: plain requests with
// an absolute address are passed to their server as they stand and the
// answer relayed back; CONNECT opens a tunnel (the "200" answer, then bytes
// relayed both ways). Every request header is recorded, so tests see the
// request lines, CONNECTs and credentials that reached the proxy. With
// RequireAuthorization, requests without the right credentials get a 407.
//
//   testing_support::TestProxy proxy;
//   setenv("http_proxy", proxy.Address().c_str(), 1);
//   ... download ...
//   proxy.RequestLines()   // {"GET http://127.0.0.1:PORT/a.bin HTTP/1.1"}
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"

namespace testing_support {

class TestProxy {
 public:
  TestProxy();
  // Stops accepting, ends every relay and joins.
  ~TestProxy();
  TestProxy(const TestProxy&) = delete;
  TestProxy& operator=(const TestProxy&) = delete;

  bool ok() const { return port_ != 0; }
  uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT".
  std::string Address() const;
  // Only requests with "Proxy-Authorization: `value`" are served.
  void RequireAuthorization(const std::string& value);
  // The first `bytes` bytes relayed each way go in pieces of a few bytes
  // with pauses between them, so that the peers read messages in parts.
  void CutFirstBytes(size_t bytes) { cut_bytes_.store(bytes); }

  // The first line of every request header received, in order.
  std::vector<std::string> RequestLines() const;
  // Every request header received, whole.
  std::vector<std::string> Headers() const;

 private:
  void AcceptLoop();
  void Serve(platform::Socket client);

  platform::Socket listener_;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> cut_bytes_{0};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
  mutable std::mutex mutex_;
  std::vector<std::string> headers_;
  std::string required_;
};

}  // namespace testing_support
