// BufferQueue: a locked first-in first-out list of pool buffers between a
// socket's worker threads and its consumer, with an auto-reset wake event
// (set by every push) and a wait for room that bounds the bytes it holds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "core/mem_cache.h"

namespace net {

// One buffer taken from a queue: `length` bytes at data.get(). The holder
// owns the pool block; it goes back to the pool when the piece is dropped.
struct Piece {
  core::PoolBlock data;
  size_t length = 0;
};

class BufferQueue {
 public:
  // An empty queue whose wake event starts signalled.
  BufferQueue() = default;
  // Gives every queued buffer back to the pool.
  ~BufferQueue() = default;
  BufferQueue(const BufferQueue&) = delete;
  BufferQueue& operator=(const BufferQueue&) = delete;

  // Copies `length` bytes into a new pool block and appends it; sets the
  // wake event. False when the pool has no block (nothing is queued). Any
  // thread.
  bool Push(const void* data, size_t length);
  // Appends a block that already holds `length` bytes, without a copy.
  // False for an empty block. Any thread.
  bool PushBlock(core::PoolBlock block, size_t length);
  // Takes the oldest buffer. False when the queue is empty. Any thread.
  bool Pop(Piece* piece);
  // A time-out that never ends: the wait lasts until the event is set.
  static constexpr uint32_t kForever = UINT32_MAX;
  // Waits up to `timeout_ms` (kForever: no limit) for the wake event and
  // resets it; true when it was set (at once when a push or Wake came since
  // the last wait).
  bool WaitForData(uint32_t timeout_ms);
  // Sets the wake event without pushing.
  void Wake();
  // Waits up to `timeout_ms` until the queue holds fewer than `limit_bytes`
  // bytes; true when it does.
  bool WaitForRoom(size_t limit_bytes, uint32_t timeout_ms);
  // Drops every queued buffer (back to the pool) and wakes waiters.
  void Clear();

  // Number of queued buffers and their bytes; read without the lock.
  int count() const { return count_.load(); }
  size_t bytes() const { return bytes_.load(); }

 private:
  std::mutex mutex_;
  std::condition_variable data_cv_;
  std::condition_variable room_cv_;
  std::deque<Piece> pieces_;
  bool signalled_ = true;
  std::atomic<int> count_{0};
  std::atomic<size_t> bytes_{0};
};

}  // namespace net
