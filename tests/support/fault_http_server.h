// A small HTTP server on a free loopback port for what a real server won't
// do: stalls, resets, missing lengths, overlong headers, full answers to
// ranged requests, redirect loops. Each connection runs on a thread of its
// own: its request header is read and recorded, then the test's handler
// answers (or doesn't). The destructor stops every stall and joins.
//
//   FaultHttpServer server([](FaultConnection& c, const std::string& request) {
//     c.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345");
//     c.Stall(60000);   // ends early when the server stops
//   });
//   ... download server.Url("/f.bin") ...
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"

namespace testing_support {

class FaultConnection {
 public:
  FaultConnection(platform::Socket socket, const std::atomic<bool>& stopping)
      : socket_(std::move(socket)), stopping_(stopping) {}
  // Sends all of `data`; false when the peer is gone.
  bool Send(const std::string& data);
  // Waits `ms` milliseconds, or less when the server stops or the peer
  // closes the connection.
  void Stall(int ms);
  // Closes with a reset (RST) instead of an orderly end.
  void Reset();
  // How the client ended the connection, waited for up to `ms`
  // milliseconds (what it sends meanwhile is read and dropped).
  enum class PeerEnd { kOrderly, kReset, kStillOpen };
  PeerEnd WaitForPeerEnd(int ms);
  // Number of the connection on its server, from 1.
  int index = 0;

 private:
  platform::Socket socket_;
  const std::atomic<bool>& stopping_;
};

// Answers one request; `request` is the header as received.
using FaultHandler = std::function<void(FaultConnection& connection, const std::string& request)>;

class FaultHttpServer {
 public:
  explicit FaultHttpServer(FaultHandler handler);
  ~FaultHttpServer();
  FaultHttpServer(const FaultHttpServer&) = delete;
  FaultHttpServer& operator=(const FaultHttpServer&) = delete;

  bool ok() const { return port_ != 0; }
  uint16_t port() const { return port_; }
  std::string Url(const std::string& path) const;
  // Request headers received so far, in order.
  std::vector<std::string> Requests() const;
  int connections() const { return connections_.load(); }

  // Helpers for handlers: a full answer with a length, and the value of
  // the Range request header's start (-1 without one).
  static std::string Answer(int status, const std::string& body,
                            const std::string& extra_headers = "");
  static int64_t RangeStart(const std::string& request);
  // The request's path, percent-decoded, without its query; "" when the
  // request line can't be read.
  static std::string RequestPath(const std::string& request);
  // Answers as a plain file server would from folder `root`: the file at
  // `path` (RequestPath when empty) with 200, or the part from the Range's
  // start with 206 and Content-Range, 416 past its end, 404 when missing.
  static void ServeFile(FaultConnection& connection, const std::string& request,
                        const std::string& root, const std::string& path = "");

 private:
  void AcceptLoop();
  void Serve(platform::Socket socket, int index);

  FaultHandler handler_;
  platform::Socket listener_;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace testing_support
