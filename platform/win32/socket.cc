// Winsock 2 behind platform/socket.h: Winsock started once per process,
// select() on one socket for readiness (it reports a failed connection in
// the exception set, which WSAPoll misses on some systems), and one
// translation of Winsock's codes into our results.
#include "platform/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/win32/win32_util.h"

namespace platform {
namespace {

int SetErrnoFromWsa(int code);

// Starts Winsock once per process; on failure every call says why in errno.
bool StartWinsock() {
  static const int failure = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (failure != 0) SetErrnoFromWsa(failure);
  return failure == 0;
}

SOCKET S(int fd) { return static_cast<SOCKET>(static_cast<intptr_t>(fd)); }
int FromSocket(SOCKET s) { return s == INVALID_SOCKET ? -1 : static_cast<int>(s); }

// errno from Winsock's last error, so LastError() reads the same codes as
// on POSIX.
int SetErrnoFromWsa(int code) {
  int e;
  switch (code) {
    case WSAEWOULDBLOCK:
      e = EWOULDBLOCK;
      break;
    case WSAEINPROGRESS:
    case WSAEALREADY:
      e = EINPROGRESS;
      break;
    case WSAECONNREFUSED:
      e = ECONNREFUSED;
      break;
    case WSAECONNRESET:
      e = ECONNRESET;
      break;
    case WSAECONNABORTED:
      e = ECONNABORTED;
      break;
    case WSAETIMEDOUT:
      e = ETIMEDOUT;
      break;
    case WSAENETUNREACH:
      e = ENETUNREACH;
      break;
    case WSAEHOSTUNREACH:
      e = EHOSTUNREACH;
      break;
    case WSAENOBUFS:
      e = ENOBUFS;
      break;
    case WSAEINVAL:
    case WSAEFAULT:
      e = EINVAL;
      break;
    case WSAENOTSOCK:
      e = EBADF;
      break;
    case WSAEADDRINUSE:
      e = EADDRINUSE;
      break;
    case WSAENOTCONN:
    case WSAESHUTDOWN:
      e = ENOTCONN;
      break;
    default:
      e = code == 0 ? 0 : EIO;
      break;
  }
  errno = e;
  return e;
}

int WsaErrno() { return SetErrnoFromWsa(WSAGetLastError()); }

WaitResult WaitFor(int fd, bool write, int timeout_ms) {
  if (fd < 0) return WaitResult::kError;
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(S(fd), &ready);
  FD_SET(S(fd), &failed);
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  // A closed or reset connection makes a socket readable, so a read waits
  // on the read set alone; only a connection in progress needs the
  // exception set (its failure shows nowhere else). One socket in two sets
  // of a select also trips an assertion in Wine's server when both fire.
  int n = select(0, write ? nullptr : &ready, write ? &ready : nullptr, write ? &failed : nullptr,
                 timeout_ms < 0 ? nullptr : &limit);
  if (n == SOCKET_ERROR) {
    WsaErrno();
    return WaitResult::kError;
  }
  if (n == 0) return WaitResult::kTimeout;
  // A failed connection or a reset: the next call tells what happened.
  return WaitResult::kReady;
}

bool SetIntOption(int fd, int level, int name, int value) {
  if (setsockopt(S(fd), level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0)
    return true;
  WsaErrno();
  return false;
}

// Fills `address` with a numeric IPv4 or IPv6 address and `port`; false
// when `text` is neither.
bool FillAddress(const std::string& text, uint16_t port, sockaddr_storage* address, int* length) {
  std::memset(address, 0, sizeof *address);
  auto* v4 = reinterpret_cast<sockaddr_in*>(address);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    *length = sizeof(sockaddr_in);
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(address);
  if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    *length = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

SOCKET NewSocket(int family) {
  return WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

}  // namespace

bool IsNumericAddress(const std::string& text, AddressFamily* family) {
  StartWinsock();
  in6_addr a;
  AddressFamily found;
  if (inet_pton(AF_INET, text.c_str(), &a) == 1) {
    found = AddressFamily::kIpv4;
  } else if (inet_pton(AF_INET6, text.c_str(), &a) == 1) {
    found = AddressFamily::kIpv6;
  } else {
    return false;
  }
  if (family) *family = found;
  return true;
}

bool ResolveAll(const std::string& host, std::vector<std::string>* addresses) {
  addresses->clear();
  if (host.empty() || !StartWinsock()) return false;
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
  for (addrinfo* a = list; a; a = a->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = nullptr;
    if (a->ai_family == AF_INET) {
      raw = &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
    } else if (a->ai_family == AF_INET6) {
      raw = &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr;
    }
    if (!raw || !inet_ntop(a->ai_family, raw, text, sizeof text)) continue;
    if (std::find(addresses->begin(), addresses->end(), text) == addresses->end()) {
      addresses->push_back(text);
    }
  }
  freeaddrinfo(list);
  return !addresses->empty();
}

Socket Socket::CreateTcp(AddressFamily family, CreateStep* failed_step) {
  CreateStep unused;
  CreateStep* step = failed_step != nullptr ? failed_step : &unused;
  if (!StartWinsock()) {
    *step = CreateStep::kStartup;
    return Socket();
  }
  SOCKET s = NewSocket(family == AddressFamily::kIpv6 ? AF_INET6 : AF_INET);
  if (s == INVALID_SOCKET) {
    WsaErrno();
    *step = CreateStep::kCreate;
    return Socket();
  }
  Socket socket(FromSocket(s));
  if (!socket.SetBlocking(false)) {
    int code = errno;  // closing the socket must not change the reason
    socket.Close();
    errno = code;
    *step = CreateStep::kNonBlocking;
    return Socket();
  }
  return socket;
}

bool Socket::SetNoDelay(bool on) { return SetIntOption(fd_, IPPROTO_TCP, TCP_NODELAY, on); }
bool Socket::SetReuseAddress(bool on) { return SetIntOption(fd_, SOL_SOCKET, SO_REUSEADDR, on); }
bool Socket::SetKeepAlive(bool on) { return SetIntOption(fd_, SOL_SOCKET, SO_KEEPALIVE, on); }

bool Socket::SetResetOnClose() {
  linger l{1, 0};
  if (setsockopt(S(fd_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l) == 0)
    return true;
  WsaErrno();
  return false;
}

IoResult::Status Socket::StartConnect(const std::string& address_text, uint16_t port) {
  sockaddr_storage address;
  int length = 0;
  if (!FillAddress(address_text, port, &address, &length)) {
    errno = EINVAL;
    return IoResult::kError;
  }
  if (connect(S(fd_), reinterpret_cast<const sockaddr*>(&address), length) == 0)
    return IoResult::kOk;
  int e = WsaErrno();
  if (e == EWOULDBLOCK || e == EINPROGRESS) return IoResult::kWouldBlock;
  return IoResult::kError;
}

int Socket::ConnectError() const {
  int error = 0;
  int length = sizeof error;
  if (getsockopt(S(fd_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
    return WsaErrno() ? errno : EIO;
  return error == 0 ? 0 : SetErrnoFromWsa(error);
}

WaitResult Socket::WaitReadable(int timeout_ms) const { return WaitFor(fd_, false, timeout_ms); }
WaitResult Socket::WaitWritable(int timeout_ms) const { return WaitFor(fd_, true, timeout_ms); }

IoResult Socket::Send(const void* data, size_t size) {
  int chunk = static_cast<int>(std::min<size_t>(size, 1u << 30));
  int n = send(S(fd_), static_cast<const char*>(data), chunk, 0);
  if (n >= 0) return {IoResult::kOk, static_cast<size_t>(n)};
  int e = WsaErrno();
  return {e == EWOULDBLOCK || e == ENOBUFS ? IoResult::kWouldBlock : IoResult::kError, 0};
}

IoResult Socket::Receive(void* buffer, size_t size) {
  int chunk = static_cast<int>(std::min<size_t>(size, 1u << 30));
  int n = recv(S(fd_), static_cast<char*>(buffer), chunk, 0);
  if (n > 0) return {IoResult::kOk, static_cast<size_t>(n)};
  if (n == 0) return {size == 0 ? IoResult::kOk : IoResult::kClosed, 0};
  int e = WsaErrno();
  return {e == EWOULDBLOCK ? IoResult::kWouldBlock : IoResult::kError, 0};
}

bool Socket::ShutdownSend() { return fd_ >= 0 && shutdown(S(fd_), SD_SEND) == 0; }

bool Socket::Close() {
  if (fd_ < 0) return true;
  int fd = std::exchange(fd_, -1);
  return closesocket(S(fd)) == 0;
}

Socket Socket::Listen(uint16_t port, int backlog, const std::string& address_text) {
  if (!StartWinsock()) return Socket();
  sockaddr_storage address;
  int length = 0;
  if (!FillAddress(address_text, port, &address, &length)) return Socket();
  SOCKET raw = NewSocket(address.ss_family);
  if (raw == INVALID_SOCKET) return Socket();
  Socket s(FromSocket(raw));
  // SO_REUSEADDR on Windows lets another socket steal a bound port: a
  // listening test server takes the port for itself instead.
  SetIntOption(s.fd_, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
  if (address.ss_family == AF_INET6) SetIntOption(s.fd_, IPPROTO_IPV6, IPV6_V6ONLY, 1);
  if (bind(raw, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      listen(raw, backlog) != 0) {
    WsaErrno();
    return Socket();
  }
  return s;
}

uint16_t Socket::LocalPort() const {
  sockaddr_storage address;
  int length = sizeof address;
  if (getsockname(S(fd_), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

Socket Socket::Accept(int timeout_ms) {
  if (WaitFor(fd_, false, timeout_ms) != WaitResult::kReady) return Socket();
  SOCKET s = accept(S(fd_), nullptr, nullptr);
  if (s == INVALID_SOCKET) {
    WsaErrno();
    return Socket();
  }
  // An accepted socket inherits the listener's non-blocking mode on Windows.
  Socket accepted(FromSocket(s));
  accepted.SetBlocking(true);
  return accepted;
}

bool Socket::SetBlocking(bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  if (ioctlsocket(S(fd_), FIONBIO, &non_blocking) == 0) return true;
  WsaErrno();
  return false;
}

}  // namespace platform
