// The socket waker on Windows: the socket's own wait in short slices, with
// the signal looked at between them. An event object tied to the socket
// would wake at once but changes the socket's mode for good; a slice bounds
// the reaction instead.
#include "platform/socket_waker.h"

#include <algorithm>

#include "platform/clock.h"

namespace platform {
namespace {

constexpr int kSliceMs = 50;

}  // namespace

SocketWaker::SocketWaker() = default;
SocketWaker::~SocketWaker() = default;

void SocketWaker::Signal() { signalled_.store(true); }
void SocketWaker::Clear() { signalled_.store(false); }

WaitResult SocketWaker::WaitReadable(const Socket& socket, int timeout_ms) const {
  return Wait(socket, false, timeout_ms);
}

WaitResult SocketWaker::WaitWritable(const Socket& socket, int timeout_ms) const {
  return Wait(socket, true, timeout_ms);
}

WaitResult SocketWaker::Wait(const Socket& socket, bool write, int timeout_ms) const {
  if (!socket.valid()) return WaitResult::kError;
  uint64_t start = NowMs();
  for (;;) {
    if (signalled_.load()) return WaitResult::kTimeout;
    int slice = kSliceMs;
    if (timeout_ms >= 0) {
      int left = timeout_ms - static_cast<int>(NowMs() - start);
      if (left <= 0) return WaitResult::kTimeout;
      slice = std::min(slice, left);
    }
    WaitResult w = write ? socket.WaitWritable(slice) : socket.WaitReadable(slice);
    if (w != WaitResult::kTimeout) return w;
  }
}

}  // namespace platform
