// POSIX sockets behind platform/socket.h: getaddrinfo for names, poll
// for readiness (no descriptor limit), and one translation of errno into
// our results.
#include "platform/socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace platform {
namespace {

bool SetIntOption(int fd, int level, int name, int value) {
  return setsockopt(fd, level, name, &value, sizeof(value)) == 0;
}

// Waits for `events` on `fd`; kReady also when the peer hung up or the
// socket has an error, so the next call reports it.
WaitResult WaitFor(int fd, short events, int timeout_ms) {
  if (fd < 0) return WaitResult::kError;
  pollfd p{fd, events, 0};
  int n;
  do {
    n = poll(&p, 1, timeout_ms);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return WaitResult::kError;
  if (n == 0) return WaitResult::kTimeout;
  if (p.revents & events) return WaitResult::kReady;
  if (p.revents & POLLNVAL) return WaitResult::kError;
  // POLLERR or POLLHUP: the next transfer call tells what happened.
  return WaitResult::kReady;
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS; }

// Fills `address` with a numeric IPv4 or IPv6 address and `port`; false
// when `text` is neither.
bool FillAddress(const std::string& text, uint16_t port, sockaddr_storage* address,
                 socklen_t* length) {
  memset(address, 0, sizeof(*address));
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

int SystemFamily(AddressFamily family) {
  return family == AddressFamily::kIpv6 ? AF_INET6 : AF_INET;
}

}  // namespace

bool IsNumericAddress(const std::string& text, AddressFamily* family) {
  in6_addr a;
  AddressFamily found;
  if (inet_pton(AF_INET, text.c_str(), &a) == 1) {
    found = AddressFamily::kIpv4;
  } else if (inet_pton(AF_INET6, text.c_str(), &a) == 1) {
    found = AddressFamily::kIpv6;
  } else {
    return false;
  }
  if (family != nullptr) *family = found;
  return true;
}

bool ResolveAll(const std::string& host, std::vector<std::string>* addresses) {
  addresses->clear();
  if (host.empty()) return false;
  addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return false;
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = nullptr;
    if (a->ai_family == AF_INET) {
      raw = &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
    } else if (a->ai_family == AF_INET6) {
      raw = &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr;
    }
    if (raw == nullptr || inet_ntop(a->ai_family, raw, text, sizeof(text)) == nullptr) continue;
    if (std::find(addresses->begin(), addresses->end(), text) == addresses->end()) {
      addresses->push_back(text);
    }
  }
  freeaddrinfo(list);
  return !addresses->empty();
}

Socket Socket::CreateTcp(AddressFamily family, CreateStep* failed_step) {
  // Non-blocking from its creation: one call, so any failure is the creation's.
  int fd = socket(SystemFamily(family), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0 && failed_step != nullptr) *failed_step = CreateStep::kCreate;
  return Socket(fd);
}

bool Socket::SetNoDelay(bool on) { return SetIntOption(fd_, IPPROTO_TCP, TCP_NODELAY, on); }
bool Socket::SetReuseAddress(bool on) { return SetIntOption(fd_, SOL_SOCKET, SO_REUSEADDR, on); }
bool Socket::SetKeepAlive(bool on) { return SetIntOption(fd_, SOL_SOCKET, SO_KEEPALIVE, on); }

bool Socket::SetResetOnClose() {
  linger l{1, 0};
  return setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof(l)) == 0;
}

IoResult::Status Socket::StartConnect(const std::string& address_text, uint16_t port) {
  sockaddr_storage address;
  socklen_t length = 0;
  if (!FillAddress(address_text, port, &address, &length)) {
    errno = EINVAL;
    return IoResult::kError;
  }
  int rc;
  do {
    rc = connect(fd_, reinterpret_cast<const sockaddr*>(&address), length);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return IoResult::kOk;
  if (errno == EINPROGRESS || errno == EAGAIN) return IoResult::kWouldBlock;
  return IoResult::kError;
}

int Socket::ConnectError() const {
  int error = 0;
  socklen_t length = sizeof(error);
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno ? errno : EIO;
  return error;
}

WaitResult Socket::WaitReadable(int timeout_ms) const { return WaitFor(fd_, POLLIN, timeout_ms); }
WaitResult Socket::WaitWritable(int timeout_ms) const { return WaitFor(fd_, POLLOUT, timeout_ms); }

IoResult Socket::Send(const void* data, size_t size) {
  ssize_t n;
  do {
    n = send(fd_, data, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) return {IoResult::kOk, static_cast<size_t>(n)};
  return {WouldBlock(errno) ? IoResult::kWouldBlock : IoResult::kError, 0};
}

IoResult Socket::Receive(void* buffer, size_t size) {
  ssize_t n;
  do {
    n = recv(fd_, buffer, size, 0);
  } while (n < 0 && errno == EINTR);
  if (n > 0) return {IoResult::kOk, static_cast<size_t>(n)};
  if (n == 0) return {size == 0 ? IoResult::kOk : IoResult::kClosed, 0};
  return {WouldBlock(errno) ? IoResult::kWouldBlock : IoResult::kError, 0};
}

bool Socket::ShutdownSend() { return fd_ >= 0 && shutdown(fd_, SHUT_WR) == 0; }

bool Socket::Close() {
  if (fd_ < 0) return true;
  int fd = std::exchange(fd_, -1);
  return close(fd) == 0;
}

Socket Socket::Listen(uint16_t port, int backlog, const std::string& address_text) {
  sockaddr_storage address;
  socklen_t length = 0;
  if (!FillAddress(address_text, port, &address, &length)) return Socket();
  int fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Socket();
  Socket s(fd);
  s.SetReuseAddress(true);
  if (address.ss_family == AF_INET6) SetIntOption(fd, IPPROTO_IPV6, IPV6_V6ONLY, 1);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      listen(fd, backlog) != 0) {
    return Socket();
  }
  return s;
}

uint16_t Socket::LocalPort() const {
  sockaddr_storage address;
  socklen_t length = sizeof(address);
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

Socket Socket::Accept(int timeout_ms) {
  if (WaitFor(fd_, POLLIN, timeout_ms) != WaitResult::kReady) return Socket();
  int fd;
  do {
    fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return Socket(fd);
}

bool Socket::SetBlocking(bool blocking) {
  int flags = fcntl(fd_, F_GETFL);
  if (flags < 0) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(fd_, F_SETFL, flags) == 0;
}

}  // namespace platform
