// MemCache: the process-wide pool of reusable memory blocks in sixteen
// power-of-two size classes (32 bytes to 1 MiB), with a guard word after each
// block, last-in first-out reuse and an eviction scan that keeps blocks that
// have proven their worth. Every large or frequent buffer comes from it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace core {

class MemCache {
 public:
  static constexpr int kClassCount = 16;
  static constexpr uint32_t kSmallestBlock = 32;
  static constexpr uint32_t kLargestBlock = 1u << 20;
  static constexpr uint32_t kGuardWord = 0xDEADBEEF;
  static constexpr uint32_t kDefaultLimit = 16u << 20;
  static constexpr uint32_t kProcessLimit = 128u << 20;

  // An empty pool with the 16 MiB limit.
  MemCache();
  // Gives every kept block back to the heap (no lock: no other thread may
  // use the pool any more).
  ~MemCache();
  MemCache(const MemCache&) = delete;
  MemCache& operator=(const MemCache&) = delete;

  // A user area of at least `size` bytes, or null when the heap has none.
  // Content unspecified. Any thread.
  void* Alloc(size_t size);
  // Gives a block back; null does nothing. Any thread, also another one than
  // the one that took the block. A block whose guard word was overwritten is
  // reported ("MemCache node corruption!") and still kept; a block given back
  // twice is reported ("MemCache Free more than once!") and not linked again.
  // Both reports go through ReportError (after the lock is released, so other
  // threads go on while the box is open), then platform::DebugBreak().
  void Free(void* block);
  // Frees the block whose address `*block` holds (the variable is not cleared).
  void Free(void** block);

  // UTF-8 text to a class 13 block (256 KiB) holding its UTF-16 form with a
  // terminator; a text longer than the block (131,071 units) is cut at a
  // character boundary (never between the halves of a surrogate pair).
  // Invalid UTF-8 becomes U+FFFD. Null text, or no memory, gives null.
  char16_t* AnsiToWide(const char* text);
  // UTF-16 text to a class 12 block (128 KiB) holding its UTF-8 form with a
  // terminator; a text longer than 131,071 bytes is cut before the character
  // that would not fit whole. Null text, or no memory, gives null.
  char* WideToAnsi(const char16_t* text);

  void set_limit(uint32_t limit_bytes) { limit_.store(limit_bytes); }
  uint32_t limit() const { return limit_.load(); }
  // Statistics; read without the lock, so only a snapshot.
  uint32_t fresh_allocations() const { return fresh_allocations_.load(); }
  uint32_t trim_runs() const { return trim_runs_.load(std::memory_order_relaxed); }
  uint32_t kept_bytes() const { return kept_bytes_.load(std::memory_order_relaxed); }

  // Inspection for tests: the class of a request size (-1 above 1 MiB), and
  // a block's header fields.
  static int ClassOf(size_t size);
  static int BlockClass(const void* block);
  static uint32_t BlockSize(const void* block);
  static uint32_t BlockReuseCount(const void* block);
  static uint32_t BlockReturnCount(const void* block);

  // The header that lies before every user area (defined in mem_cache.cc).
  struct Header;

 private:
  // The head is atomic because Alloc peeks at it without the lock (a hint
  // only; it is read again under the lock). Everything else changes only
  // under the lock.
  struct ClassList {
    std::atomic<Header*> head{nullptr};
    Header* tail = nullptr;
  };
  void Lock();
  void Unlock();
  void EvictFor(const Header* returned);
  void Unlink(ClassList& list, Header* block);
  void PushHead(ClassList& list, Header* block);

  ClassList lists_[kClassCount];
  std::atomic<uint32_t> limit_{kDefaultLimit};
  std::atomic<uint32_t> fresh_allocations_{0};
  // Changed under the lock; atomic so that the statistics can be read any time.
  std::atomic<uint32_t> trim_runs_{0};
  std::atomic<uint32_t> kept_bytes_{0};
  std::atomic<uint32_t> lock_{0};
};

// The process-wide pool, created during static initialisation with the
// 128 MiB limit. Never null until DestroyPool().
MemCache* Pool();
// Destroys the process-wide pool (at the end of the application object).
void DestroyPool();

// A pool block owned by RAII.
struct PoolDeleter {
  void operator()(void* block) const;
};
using PoolBlock = std::unique_ptr<uint8_t[], PoolDeleter>;
// A block of `size` bytes from Pool(), or an empty PoolBlock.
PoolBlock AllocBlock(size_t size);

}  // namespace core
