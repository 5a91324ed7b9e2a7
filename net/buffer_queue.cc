// The locked queue of pool buffers between a socket's threads.
#include "net/buffer_queue.h"

#include <chrono>
#include <cstring>
#include <utility>

namespace net {

bool BufferQueue::Push(const void* data, size_t length) {
  core::PoolBlock block = core::AllocBlock(length);
  if (!block) return false;
  if (length > 0) memcpy(block.get(), data, length);
  return PushBlock(std::move(block), length);
}

bool BufferQueue::PushBlock(core::PoolBlock block, size_t length) {
  if (!block) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pieces_.push_back(Piece{std::move(block), length});
    count_.fetch_add(1);
    bytes_.fetch_add(length);
    signalled_ = true;
  }
  data_cv_.notify_all();
  return true;
}

bool BufferQueue::Pop(Piece* piece) {
  if (count_.load() <= 0) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pieces_.empty()) return false;
    *piece = std::move(pieces_.front());
    pieces_.pop_front();
    count_.fetch_sub(1);
    bytes_.fetch_sub(piece->length);
  }
  room_cv_.notify_all();
  return true;
}

bool BufferQueue::WaitForData(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  bool set = true;
  if (timeout_ms == kForever) {
    data_cv_.wait(lock, [this] { return signalled_; });
  } else {
    set = data_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                            [this] { return signalled_; });
  }
  signalled_ = false;
  return set;
}

void BufferQueue::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
  }
  data_cv_.notify_all();
}

bool BufferQueue::WaitForRoom(size_t limit_bytes, uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return room_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return bytes_.load() < limit_bytes; });
}

void BufferQueue::Clear() {
  std::deque<Piece> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(pieces_);
    count_.store(0);
    bytes_.store(0);
  }
  room_cv_.notify_all();
}

}  // namespace net
