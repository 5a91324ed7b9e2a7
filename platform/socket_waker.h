// SocketWaker: lets another thread end a socket wait at once. A worker that
// sleeps on its socket without a polling interval passes the waker to its
// wait; whoever wants it to stop signals the waker.
#pragma once

#include <atomic>

#include "platform/socket.h"

namespace platform {

class SocketWaker {
 public:
  // An unsignalled waker. Should the system refuse its descriptors, waits
  // fall back to looking at the signal every few tens of milliseconds.
  SocketWaker();
  ~SocketWaker();
  SocketWaker(const SocketWaker&) = delete;
  SocketWaker& operator=(const SocketWaker&) = delete;

  // Ends every wait that runs or starts with this waker, until Clear. Any
  // thread.
  void Signal();
  // Takes the signal back; waits then sleep again. Call when no wait runs.
  void Clear();
  bool signalled() const { return signalled_.load(); }

  // As Socket::WaitReadable and WaitWritable, with `timeout_ms` -1 for no
  // limit, and ending early with kTimeout when the waker is (or becomes)
  // signalled.
  WaitResult WaitReadable(const Socket& socket, int timeout_ms) const;
  WaitResult WaitWritable(const Socket& socket, int timeout_ms) const;

 private:
  WaitResult Wait(const Socket& socket, bool write, int timeout_ms) const;

  // The descriptors that a wait watches beside the socket (a pipe here, or
  // none where the system's socket wait can't take them).
  int fds_[2] = {-1, -1};
  std::atomic<bool> signalled_{false};
};

}  // namespace platform
