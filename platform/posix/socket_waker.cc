// The socket waker on POSIX: a non-blocking pipe whose read end is polled
// with the socket, so a signal ends the wait at once.
#include "platform/socket_waker.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "platform/clock.h"

namespace platform {
namespace {

// Slice of a wait when the pipe couldn't be made.
constexpr int kFallbackSliceMs = 50;

}  // namespace

SocketWaker::SocketWaker() {
  if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
}

SocketWaker::~SocketWaker() {
  for (int fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
}

void SocketWaker::Signal() {
  if (signalled_.exchange(true)) return;
  if (fds_[1] < 0) return;
  char byte = 1;
  ssize_t n;
  do {
    n = ::write(fds_[1], &byte, 1);
  } while (n < 0 && errno == EINTR);
}

void SocketWaker::Clear() {
  if (!signalled_.exchange(false) || fds_[0] < 0) return;
  char scrap[16];
  while (::read(fds_[0], scrap, sizeof scrap) > 0) {
  }
}

WaitResult SocketWaker::WaitReadable(const Socket& socket, int timeout_ms) const {
  return Wait(socket, false, timeout_ms);
}

WaitResult SocketWaker::WaitWritable(const Socket& socket, int timeout_ms) const {
  return Wait(socket, true, timeout_ms);
}

WaitResult SocketWaker::Wait(const Socket& socket, bool write, int timeout_ms) const {
  if (!socket.valid()) return WaitResult::kError;
  if (signalled_.load()) return WaitResult::kTimeout;
  if (fds_[0] < 0) {
    // No pipe: the socket's own wait in slices, looking at the signal.
    uint64_t start = NowMs();
    for (;;) {
      int slice = kFallbackSliceMs;
      if (timeout_ms >= 0) {
        int left = timeout_ms - static_cast<int>(NowMs() - start);
        if (left <= 0) return WaitResult::kTimeout;
        slice = std::min(slice, left);
      }
      WaitResult w = write ? socket.WaitWritable(slice) : socket.WaitReadable(slice);
      if (w != WaitResult::kTimeout || signalled_.load()) return w;
    }
  }
  short events = write ? POLLOUT : POLLIN;
  pollfd p[2] = {{socket.native(), events, 0}, {fds_[0], POLLIN, 0}};
  int n;
  do {
    n = ::poll(p, 2, timeout_ms);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return WaitResult::kError;
  if (n == 0) return WaitResult::kTimeout;
  if (p[0].revents & POLLNVAL) return WaitResult::kError;
  // Readiness, a hang-up or an error of the socket: the next transfer call
  // tells which. Otherwise only the waker fired.
  if (p[0].revents != 0) return WaitResult::kReady;
  return WaitResult::kTimeout;
}

}  // namespace platform
