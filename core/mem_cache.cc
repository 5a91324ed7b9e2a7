// MemCache: size-classed block lists under a spin lock, the eviction scan,
// the guard and double-return checks, and the process-wide pool.
#include "core/mem_cache.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "core/report_error.h"
#include "core/text.h"
#include "platform/debug.h"

namespace core {

// Lies directly before every user area; the guard word follows `size` bytes
// of user area.
struct MemCache::Header {
  Header* next;      // towards the tail (older)
  Header* previous;  // towards the head (newer)
  int32_t size_class;
  uint32_t size;
  uint32_t reuse_count;
  uint32_t return_count;
};

namespace {

constexpr int kWideClass = 13;  // 256 KiB: 131,072 UTF-16 units
constexpr int kAnsiClass = 12;  // 128 KiB: 131,072 bytes
constexpr std::string_view kCorruption = "MemCache node corruption!";
constexpr std::string_view kDoubleFree = "MemCache Free more than once!";

uint32_t ClassSize(int size_class) { return MemCache::kSmallestBlock << size_class; }

using Header = MemCache::Header;

Header* HeaderOf(const void* block) {
  return reinterpret_cast<Header*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(block)) -
                                   sizeof(Header));
}
void* UserArea(Header* header) { return reinterpret_cast<uint8_t*>(header) + sizeof(Header); }

bool GuardIntact(Header* header) {
  uint32_t guard;
  std::memcpy(&guard, static_cast<uint8_t*>(UserArea(header)) + header->size, sizeof(guard));
  return guard == MemCache::kGuardWord;
}

void Report(std::string_view text) {
  ReportError(text);
  platform::DebugBreak();
}

}  // namespace

MemCache::MemCache() = default;

MemCache::~MemCache() {
  for (ClassList& list : lists_) {
    Header* block = list.head.load(std::memory_order_relaxed);
    while (block) {
      Header* next = block->next;
      std::free(block);
      block = next;
    }
    list.head.store(nullptr, std::memory_order_relaxed);
    list.tail = nullptr;
  }
  kept_bytes_.store(0, std::memory_order_relaxed);
}

int MemCache::ClassOf(size_t size) {
  if (size > kLargestBlock) return -1;
  int size_class = 0;
  while (ClassSize(size_class) < size) ++size_class;
  return size_class;
}

int MemCache::BlockClass(const void* block) { return HeaderOf(block)->size_class; }
uint32_t MemCache::BlockSize(const void* block) { return HeaderOf(block)->size; }
uint32_t MemCache::BlockReuseCount(const void* block) { return HeaderOf(block)->reuse_count; }
uint32_t MemCache::BlockReturnCount(const void* block) { return HeaderOf(block)->return_count; }

void MemCache::Lock() {
  uint32_t expected = 0;
  while (!lock_.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
    expected = 0;
    std::this_thread::yield();
  }
}

void MemCache::Unlock() { lock_.exchange(0, std::memory_order_release); }

void MemCache::Unlink(ClassList& list, Header* block) {
  if (block->previous) {
    block->previous->next = block->next;
  } else {
    list.head.store(block->next, std::memory_order_relaxed);
  }
  if (block->next) {
    block->next->previous = block->previous;
  } else {
    list.tail = block->previous;
  }
  block->next = nullptr;
  block->previous = nullptr;
}

void MemCache::PushHead(ClassList& list, Header* block) {
  Header* old_head = list.head.load(std::memory_order_relaxed);
  block->previous = nullptr;
  block->next = old_head;
  if (old_head) {
    old_head->previous = block;
  } else {
    list.tail = block;
  }
  list.head.store(block, std::memory_order_relaxed);
}

void* MemCache::Alloc(size_t size) {
  int size_class = ClassOf(size);
  if (size_class >= 0) {
    ClassList& list = lists_[size_class];
    if (list.head.load(std::memory_order_relaxed) != nullptr) {
      Lock();
      Header* block = list.head.load(std::memory_order_relaxed);
      if (block) {
        Unlink(list, block);
        kept_bytes_.store(kept_bytes_.load(std::memory_order_relaxed) - block->size,
                          std::memory_order_relaxed);
        ++block->reuse_count;
        Unlock();
        return UserArea(block);
      }
      Unlock();
    }
  }
  fresh_allocations_.fetch_add(1);
  // A class -1 block keeps its exact size in a 32-bit field.
  if (size_class < 0 && size > UINT32_MAX - sizeof(Header) - sizeof(uint32_t)) return nullptr;
  uint32_t block_size = size_class >= 0 ? ClassSize(size_class) : static_cast<uint32_t>(size);
  auto* block = static_cast<Header*>(std::malloc(sizeof(Header) + block_size + sizeof(kGuardWord)));
  if (!block) return nullptr;
  block->next = nullptr;
  block->previous = nullptr;
  block->size_class = size_class;
  block->size = block_size;
  block->reuse_count = 0;
  block->return_count = 0;
  uint32_t guard = kGuardWord;
  std::memcpy(static_cast<uint8_t*>(UserArea(block)) + block_size, &guard, sizeof(guard));
  return UserArea(block);
}

// Evicts kept blocks reused less often than `returned`: largest classes
// first, each list from its oldest block, until twice the returned block's
// size has gone or every list was visited. Called under the lock.
void MemCache::EvictFor(const Header* returned) {
  trim_runs_.store(trim_runs_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  uint64_t evicted = 0;
  const uint64_t goal = 2ull * returned->size;
  for (int size_class = kClassCount - 1; size_class >= 0; --size_class) {
    ClassList& list = lists_[size_class];
    Header* block = list.tail;
    while (block) {
      Header* newer = block->previous;
      if (block->reuse_count < returned->reuse_count) {
        Unlink(list, block);
        kept_bytes_.store(kept_bytes_.load(std::memory_order_relaxed) - block->size,
                          std::memory_order_relaxed);
        evicted += block->size;
        std::free(block);
      }
      if (evicted >= goal) return;
      block = newer;
    }
  }
}

void MemCache::Free(void* address) {
  if (!address) return;
  Header* block = HeaderOf(address);
  if (block->size_class < 0) {
    std::free(block);
    return;
  }
  if (block->size_class >= kClassCount) {
    // A header this broken can't be linked anywhere: report and leak it.
    Report(kCorruption);
    return;
  }
  Lock();
  uint64_t limit = limit_.load(std::memory_order_relaxed);
  auto over_limit = [&] {
    return uint64_t{kept_bytes_.load(std::memory_order_relaxed)} + block->size > limit;
  };
  if (over_limit() && block->reuse_count > 0) EvictFor(block);
  if (over_limit()) {
    Unlock();
    std::free(block);
    return;
  }
  bool corrupt = !GuardIntact(block);
  ClassList& list = lists_[block->size_class];
  if (list.head.load(std::memory_order_relaxed) == block ||
      block->return_count != block->reuse_count) {
    Unlock();
    if (corrupt) Report(kCorruption);
    Report(kDoubleFree);
    return;
  }
  PushHead(list, block);
  kept_bytes_.store(kept_bytes_.load(std::memory_order_relaxed) + block->size,
                    std::memory_order_relaxed);
  ++block->return_count;
  Unlock();
  if (corrupt) Report(kCorruption);
}

void MemCache::Free(void** block) {
  if (block) Free(*block);
}

char16_t* MemCache::AnsiToWide(const char* text) {
  if (!text) return nullptr;
  auto* out = static_cast<char16_t*>(Alloc(ClassSize(kWideClass)));
  if (!out) return nullptr;
  const size_t capacity = ClassSize(kWideClass) / sizeof(char16_t) - 1;
  std::string_view in(text);
  size_t used = 0;
  char16_t units[2];
  for (size_t pos = 0; pos < in.size();) {
    size_t n = EncodeUtf16(DecodeUtf8(in, &pos), units);
    if (used + n > capacity) break;
    for (size_t k = 0; k < n; ++k) out[used++] = units[k];
  }
  out[used] = 0;
  return out;
}

char* MemCache::WideToAnsi(const char16_t* text) {
  if (!text) return nullptr;
  auto* out = static_cast<char*>(Alloc(ClassSize(kAnsiClass)));
  if (!out) return nullptr;
  const size_t capacity = ClassSize(kAnsiClass) - 1;
  std::u16string_view in(text);
  size_t used = 0;
  char bytes[4];
  for (size_t pos = 0; pos < in.size();) {
    size_t n = EncodeUtf8(DecodeUtf16(in, &pos), bytes);
    if (used + n > capacity) break;
    std::memcpy(out + used, bytes, n);
    used += n;
  }
  out[used] = 0;
  return out;
}

namespace {

std::atomic<MemCache*> g_pool{nullptr};

MemCache* CreateProcessPool() {
  auto* pool = new MemCache;
  pool->set_limit(MemCache::kProcessLimit);
  g_pool.store(pool, std::memory_order_release);
  return pool;
}

}  // namespace

MemCache* Pool() {
  // Made once, by whichever comes first: the static initialiser below or an
  // earlier user's static initialisation in another file.
  static MemCache* const created = CreateProcessPool();
  (void)created;
  return g_pool.load(std::memory_order_acquire);
}

namespace {
[[maybe_unused]] MemCache* const g_pool_at_start = Pool();
}  // namespace

void DestroyPool() {
  Pool();  // so that a later call can't create it again
  delete g_pool.exchange(nullptr);
}

void PoolDeleter::operator()(void* block) const {
  if (MemCache* pool = Pool()) pool->Free(block);
}

PoolBlock AllocBlock(size_t size) {
  MemCache* pool = Pool();
  return PoolBlock(pool ? static_cast<uint8_t*>(pool->Alloc(size)) : nullptr);
}

}  // namespace core
