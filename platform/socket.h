// TCP over IPv4 and IPv6: name resolution, a non-blocking stream socket with waits
// for readiness, and a listening socket for local test servers. The only
// place where the code meets the system's socket calls; every failure is
// turned into our result here, with the system's code in LastError().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The address family of a socket.
enum class AddressFamily { kIpv4, kIpv6 };

// Resolves `host` (a name, a dotted quad or an IPv6 address without
// brackets) to every IPv4 and IPv6 address it has, in the order the system
// prefers, as numeric texts ("192.0.2.1", "2001:db8::1"), without repeats.
// Safe on several threads at once. False (the list empty) when it has none.
bool ResolveAll(const std::string& host, std::vector<std::string>* addresses);
// True when `text` is a numeric IPv4 or IPv6 address (IPv6 without
// brackets); `family` (may be null) then receives which.
bool IsNumericAddress(const std::string& text, AddressFamily* family = nullptr);

// Outcome of a wait for readiness.
enum class WaitResult { kReady, kTimeout, kError };

// Outcome of one transfer call.
struct IoResult {
  enum Status { kOk, kWouldBlock, kClosed, kError };
  Status status = kError;
  size_t bytes = 0;  // bytes moved when kOk
};

// A non-blocking TCP socket of either family. Move-only; closes on destruction. Send and
// Receive may run on two threads at once; everything else on one thread.
class Socket {
 public:
  Socket() = default;
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // The step of CreateTcp that failed: starting the system's socket
  // service (Windows only), creating the socket, or making it non-blocking
  // (a separate step on Windows; part of the creation elsewhere).
  enum class CreateStep { kStartup, kCreate, kNonBlocking };
  // A new non-blocking stream socket of `family`; invalid on failure, with
  // the failed step in `failed_step` (may be null) and the system's code in
  // LastError().
  static Socket CreateTcp(AddressFamily family = AddressFamily::kIpv4,
                          CreateStep* failed_step = nullptr);
  bool valid() const { return fd_ >= 0; }
  // The system's descriptor, for waits that watch it with others.
  int native() const { return fd_; }

  // Options. False when the system refused.
  bool SetNoDelay(bool on);
  bool SetReuseAddress(bool on);
  bool SetKeepAlive(bool on);
  // Linger on with time 0: closing resets the connection at once.
  bool SetResetOnClose();

  // Starts connecting to `address`:`port` (a numeric address of the
  // socket's family). kOk when connected at once, kWouldBlock while in
  // progress (then wait for writability and read ConnectError), kError when
  // refused at once or the address is invalid.
  IoResult::Status StartConnect(const std::string& address, uint16_t port);
  // The pending error of a connection attempt: 0 when it succeeded.
  int ConnectError() const;

  // Waits up to `timeout_ms` until data can be read, or until data can be
  // written. A peer that hung up or a socket with a pending error counts as
  // ready too, so that the next Receive or Send reports what happened.
  // kError only when the wait itself fails (no socket).
  WaitResult WaitReadable(int timeout_ms) const;
  WaitResult WaitWritable(int timeout_ms) const;

  // One send or receive call, never blocking: kOk with the count, kWouldBlock
  // when nothing can move now, kClosed when the peer ended the stream
  // (Receive only), kError otherwise.
  IoResult Send(const void* data, size_t size);
  IoResult Receive(void* buffer, size_t size);

  // Shuts the sending side down (the peer reads the end of the stream).
  bool ShutdownSend();
  // Closes now; false when the close reported an error.
  bool Close();

  // ---- Listening (local test servers) ---------------------------------------

  // A blocking socket listening on `address`:`port` (0 picks a free port;
  // `address` is numeric, IPv4 or IPv6, an IPv6 one listening on IPv6
  // only); invalid on failure.
  static Socket Listen(uint16_t port, int backlog = 16, const std::string& address = "127.0.0.1");
  // The local port this socket is bound to, 0 when unknown.
  uint16_t LocalPort() const;
  // Waits up to `timeout_ms` for a connection and returns it (blocking mode);
  // invalid on time-out or failure.
  Socket Accept(int timeout_ms);
  // Switches between blocking and non-blocking mode.
  bool SetBlocking(bool blocking);
  // Blocking send of all of `size` bytes; false when the connection failed.
  bool SendAll(const void* data, size_t size);

 private:
  explicit Socket(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace platform
