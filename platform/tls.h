// TLS client sessions over a connected platform::Socket: TLS 1.2 or later,
// the server's certificate checked against the system's trust store (plus
// the file named by LAUNCHER_CA_FILE) and against the name that was asked
// for. Nothing here can turn the check off.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/socket.h"

namespace platform {

// The environment variable that names an extra trust file (PEM).
constexpr const char* kCaFileVariable = "LAUNCHER_CA_FILE";

// One client session. Send and Receive may run on two threads at once (they
// take an internal lock around each non-blocking call and never wait while
// holding it); Start, Handshake and Shutdown on one thread while no Send or
// Receive runs. The socket must outlive the session.
class TlsClient {
 public:
  TlsClient();
  ~TlsClient();
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  // False on a build or a system without TLS (no TLS library can be
  // loaded): every Start then fails.
  static bool Available();

  // Prepares a session over `socket` (connected, non-blocking) for
  // `server_name`, a host name (sent as SNI and matched against the
  // certificate's names) or a dotted quad (matched against its addresses).
  // False when the session can't be made or the extra trust file can't be
  // read; error() says why.
  bool Start(Socket& socket, const std::string& server_name);
  // One non-blocking step of the handshake. kOk when it is done and the
  // server proved its identity; kWouldBlock when it waits for the network
  // (wants_write() tells which way); kError when it failed (error() says
  // why, the certificate's fault included).
  IoResult::Status Handshake();
  bool wants_write() const;

  // Like Socket::Send and Socket::Receive, over the session. kWouldBlock
  // may also mean that the session waits for the other direction.
  IoResult Send(const void* data, size_t size);
  IoResult Receive(void* buffer, size_t size);
  // True when Receive may have bytes at hand without reading the socket, so
  // a wait for readability must not be made. False after a Receive that
  // found only part of a record, until the next one that succeeds.
  bool HasPending() const;
  // Sends the closing alert, best effort and without waiting.
  void Shutdown();

  const std::string& error() const { return error_; }
  // After a failed Start: the extra trust file's name (as the variable
  // gives it) when that file is why, because it can't be read or holds no
  // certificate; empty otherwise. The player is told this rather than
  // that the server failed to prove its identity.
  const std::string& unusable_trust_file() const { return unusable_trust_file_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::string error_;
  std::string unusable_trust_file_;
};

}  // namespace platform
