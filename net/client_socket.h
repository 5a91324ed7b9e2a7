// ClientSocket: a TCP client over IPv4 or IPv6 that never blocks its consumer. Three
// worker threads per connection (connect with a time-out, send from a queue,
// receive into a queue) and three receive modes chosen by the consumer:
// one line at a time (protocol headers), a counted number of body bytes, or
// idle. What a line means is the protocol's business, not the socket's.
// Optionally TLS: then every byte goes through a verified TLS session.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/mem_cache.h"
#include "net/buffer_queue.h"
#include "net/token_bucket.h"
#include "platform/socket.h"
#include "platform/socket_waker.h"

namespace platform {
class TlsClient;
}

namespace net {

class ClientSocket {
 public:
  // Size of the receive buffer that lines are collected in.
  static constexpr size_t kReceiveBufferBytes = 2u << 20;
  // Largest body piece handed to the consumer (one pooled block). Small
  // enough that the bytes the receive thread stores are still in cache when
  // the consumer writes them out: measured on loopback, 256 KiB pieces take
  // about a quarter of the CPU time of 1 MiB pieces.
  static constexpr size_t kPieceBytes = 256u << 10;
  // Wait granularity of the workers: each looks at its stop flag at least
  // this often, so Close never waits long (an abort must end a download
  // within about 150 ms, of which joining the workers is a part).
  static constexpr int kPollMs = 50;
  // How long a graceful close waits for the peer to end its side.
  static constexpr int kDrainMs = 200;
  static constexpr uint32_t kWakeMs = 120;

  // `connect_timeout_ms`: how long a connection attempt may take.
  // `receive_limit_bytes`: the receive thread stops reading body data while
  // the receive queue holds this many bytes. Takes the receive buffer.
  explicit ClientSocket(uint32_t connect_timeout_ms = 4800, size_t receive_limit_bytes = 8u << 20);
  // Close(): ends every worker and closes the socket.
  ~ClientSocket();
  ClientSocket(const ClientSocket&) = delete;
  ClientSocket& operator=(const ClientSocket&) = delete;

  // Prepares a fresh non-blocking socket and empty queues, after closing
  // whatever an earlier Init left. `keep_delay` false switches the Nagle
  // algorithm off. Resets the receive mode to lines and the counters to 0.
  // False (reported through ReportError) when the socket can't be made.
  bool Init(bool keep_delay);
  // Starts the connect thread for `address`:`port` after Reconnect(); the
  // address is numeric, IPv4 or IPv6 (no brackets). False when Init failed
  // (no thread then). Consumer thread only.
  bool Connect(const std::string& address, uint16_t port);
  // The same for several addresses of one host, tried in order within the
  // one connect time-out until one connects: a refused or unreachable
  // address moves on at once, and each address waits at most its share of
  // the time left. An empty list fails at once.
  bool Connect(std::vector<std::string> addresses, uint16_t port);
  // The name that the next connections prove their identity for over TLS
  // (a host name or a numeric address); "" for plain TCP. Kept until
  // changed. Consumer thread only, never while connecting.
  void set_tls_name(const std::string& name) { tls_name_ = name; }
  // A request (a proxy's CONNECT) that the connect thread sends as soon as
  // the TCP connection is up, before any TLS; the connection counts as made
  // only when the answer's header (at most 16 KiB, within `timeout_ms`)
  // has a 2xx status. "" for none. Kept until changed. Consumer thread
  // only, never while connecting.
  void set_tunnel_request(const std::string& request, uint32_t timeout_ms) {
    tunnel_request_ = request;
    tunnel_timeout_ms_ = timeout_ms;
  }
  // Why the last connection attempt failed in its TLS part ("" when it
  // didn't: plain, refused, timed out, refused by the proxy or up). Read
  // once IsConnecting() is false.
  const std::string& tls_error() const { return tls_error_; }
  // The extra trust file's name when it is why the TLS part failed (it
  // can't be read or holds no certificate); "" otherwise. Read as
  // tls_error().
  const std::string& tls_unusable_trust_file() const { return tls_unusable_trust_file_; }
  // True while the connect thread has not finished its attempt.
  bool IsConnecting() const { return connecting_.load(); }
  // How Close ends a connection that is up.
  enum class CloseMode {
    // Shut the sending side down, read and drop what the peer still sends
    // until it ends its side (at most kDrainMs), then close: for an exchange
    // that is over, so neither side sees a reset.
    kGraceful,
    // Close at once with a reset: for an exchange given up in the middle
    // (abort, a stall, an answer that is refused), where the peer would
    // otherwise go on sending a body nobody reads, and a drain would delay
    // the abort.
    kAbortive,
  };
  // Stops and joins every worker, closes the socket and empties both
  // queues. Returns within about kPollMs (plus kDrainMs for a graceful
  // close of a connection that is up). Consumer thread only.
  void Close(CloseMode mode = CloseMode::kGraceful);
  // Close(mode) and Init() with the last keep-delay flag.
  bool Reconnect(CloseMode mode = CloseMode::kGraceful);

  // True from a successful connect until a worker ends or Close runs.
  bool connected() const { return connected_.load(); }

  // Queues one whole outgoing message (copied) and counts it. False when no
  // buffer could be had.
  bool Send(const void* data, size_t length);
  BufferQueue& send_queue() { return send_queue_; }
  // Received lines (each with its line feed) and body pieces. The consumer
  // pops them and waits on its event.
  BufferQueue& receive_queue() { return receive_queue_; }

  // The receive mode: negative = one line, 0 = idle, positive = body bytes
  // still to receive. A fresh connection starts with one line; after each
  // delivered line the receive thread turns idle until the consumer asks
  // for the next line (RequestLine) or sets a body count and calls Wake().
  // So no byte is read in a mode the consumer didn't choose.
  void set_expected(int64_t expected) { expected_.store(expected); }
  int64_t expected() const { return expected_.load(); }
  // Asks for the next line: line mode and Wake().
  void RequestLine();
  // Longest line delivered as one piece; a longer one comes in pieces of
  // this size (at most kReceiveBufferBytes). Any time; it applies from the
  // next byte read.
  void set_line_limit(size_t bytes);
  // Ends the receive thread's idle wait at once.
  void Wake();
  // Limits the average rate at which body bytes are read to
  // `bytes_per_second` (0: no limit). The receive thread waits for the
  // bucket instead of reading, so TCP holds the server back; a wait lasts
  // at most kPollMs at a time and Close ends it at once. Set it before a
  // body is read; it stays over Init and Close.
  void set_rate_limit(uint64_t bytes_per_second) { rate_limit_.store(bytes_per_second); }
  uint64_t rate_limit() const { return rate_limit_.load(); }

  // Bytes moved in the last complete second, and messages counted.
  uint32_t received_last_second() const;
  uint32_t sent_last_second() const { return sent_last_second_.load(); }
  uint32_t messages_sent() const { return messages_sent_.load(); }
  uint32_t messages_received() const { return messages_received_.load(); }
  // The address being tried, or the one connected to once connected().
  const std::string& host() const { return host_; }
  uint16_t port() const { return port_; }

 private:
  void Reset();
  void ConnectThread();
  bool TryAddress(const std::string& address, bool first, uint64_t budget_ms);
  // A fresh socket of `family` with the options of this connection.
  bool OpenSocket(platform::AddressFamily family);
  void SendThread();
  void ReceiveThread();
  // One round of each receive mode; false ends the receive thread.
  bool ReceiveLine();
  bool ReceiveBody(int64_t expected);
  bool Pace(size_t* want);
  bool WaitWake(uint32_t timeout_ms);
  void CountReceived(size_t bytes);
  void RollRate(uint64_t now, std::atomic<uint64_t>& sample, std::atomic<uint32_t>& this_second,
                std::atomic<uint32_t>& last_second);
  void JoinWorkers();
  void Drain();
  // Every byte read or written on the connection, and every wait for
  // something to read, goes through these: they pick the TLS session or the
  // bare socket.
  platform::IoResult ReadSome(void* buffer, size_t size);
  platform::IoResult WriteSome(const void* data, size_t size);
  platform::WaitResult WaitReadable(int timeout_ms);
  // The TLS handshake on the connect thread, within one more connect
  // time-out; false (tls_error_ set) when it failed or was stopped.
  bool StartTls();
  // Sends tunnel_request_ on the bare connection and reads the answer's
  // header byte by byte (nothing of what follows it is taken); true on a
  // 2xx. Connect thread only.
  bool OpenTunnel();

  // The least time an address of several gets before the next is tried.
  static constexpr uint64_t kMinAddressShareMs = 1500;
  const uint32_t connect_timeout_ms_;
  const size_t receive_limit_bytes_;
  core::PoolBlock receive_buffer_;
  size_t line_length_ = 0;
  std::atomic<size_t> line_limit_{kReceiveBufferBytes};
  std::string host_;
  std::vector<std::string> addresses_;
  uint16_t port_ = 0;
  platform::Socket socket_;
  std::string tls_name_;
  std::string tunnel_request_;
  uint32_t tunnel_timeout_ms_ = 0;
  std::string tls_error_;
  std::string tls_unusable_trust_file_;
  std::unique_ptr<platform::TlsClient> tls_;
  bool keep_delay_ = true;
  bool initialised_ = false;
  BufferQueue send_queue_;
  BufferQueue receive_queue_;
  std::thread connect_thread_;
  std::thread send_thread_;
  std::thread receive_thread_;

  // Signalled by Close: ends the workers' socket waits at once.
  platform::SocketWaker stop_waker_;
  std::mutex wake_mutex_;
  std::condition_variable wake_cv_;
  bool wake_signalled_ = true;

  std::atomic<bool> stop_connect_{false};
  std::atomic<bool> stop_send_{false};
  std::atomic<bool> stop_receive_{false};
  std::atomic<bool> connected_{false};
  std::atomic<bool> connecting_{false};
  // Set once the connection was made; stays set after a worker ended it.
  std::atomic<bool> established_{false};
  std::atomic<int64_t> expected_{-1};
  std::atomic<uint64_t> rate_limit_{0};
  // The receive thread's own; reset by Init while no worker runs.
  TokenBucket bucket_;
  std::atomic<uint64_t> receive_sample_ms_{0};
  std::atomic<uint64_t> send_sample_ms_{0};
  std::atomic<uint32_t> sent_last_second_{0};
  std::atomic<uint32_t> received_last_second_{0};
  std::atomic<uint32_t> sent_this_second_{0};
  std::atomic<uint32_t> received_this_second_{0};
  std::atomic<uint32_t> messages_sent_{0};
  std::atomic<uint32_t> messages_received_{0};
};

}  // namespace net
