// MemCache: size classes, last-in first-out reuse, the eviction scan, the
// guard and double-return checks, the conversions, and use from threads.
#include "core/mem_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/box_recorder.h"

namespace core {
namespace {

using testing_support::BoxRecorder;

TEST(MemCacheTest, RequestSizesMapToClasses) {
  struct Case {
    size_t request;
    int size_class;
    uint32_t block_size;
  } cases[] = {
      {0, 0, 32},
      {32, 0, 32},
      {33, 1, 64},
      {512, 4, 512},
      {513, 5, 1024},
      {128 << 10, 12, 128 << 10},
      {1 << 20, 15, 1 << 20},
      {(1 << 20) + 1, -1, (1 << 20) + 1},
  };
  MemCache pool;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(MemCache::ClassOf(c.request), c.size_class);
    void* block = pool.Alloc(c.request);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MemCache::BlockClass(block), c.size_class);
    EXPECT_EQ(MemCache::BlockSize(block), c.block_size);
    std::memset(block, 0xAB, c.block_size);  // the whole area is usable
    pool.Free(block);
  }
  // Unpooled blocks go straight back to the heap.
  EXPECT_EQ(pool.kept_bytes(), 32u + 64 + 512 + 1024 + (128 << 10) + (1 << 20));
  EXPECT_EQ(pool.fresh_allocations(), 7u);  // 0 and 32 share one block
}

TEST(MemCacheTest, ReusesTheNewestBlockFirst) {
  MemCache pool;
  void* a = pool.Alloc(100);
  void* b = pool.Alloc(100);
  pool.Free(a);
  pool.Free(b);
  EXPECT_EQ(pool.kept_bytes(), 256u);
  void* first = pool.Alloc(128);
  EXPECT_EQ(first, b);
  EXPECT_EQ(MemCache::BlockReuseCount(first), 1u);
  EXPECT_EQ(MemCache::BlockReturnCount(first), 1u);
  EXPECT_EQ(pool.Alloc(65), a);
  void* fresh = pool.Alloc(100);
  EXPECT_EQ(MemCache::BlockReuseCount(fresh), 0u);
  EXPECT_EQ(pool.fresh_allocations(), 3u);
  EXPECT_EQ(pool.kept_bytes(), 0u);
  void* held[] = {a, b, fresh};
  for (void*& block : held) pool.Free(&block);
  EXPECT_EQ(pool.kept_bytes(), 384u);
  pool.Free(static_cast<void*>(nullptr));
}

// Takes a block of `size` bytes and cycles it through the (empty) class list
// until its reuse count is `reuse`; the caller holds it afterwards.
void* BlockWithReuse(MemCache& pool, size_t size, uint32_t reuse) {
  void* block = pool.Alloc(size);
  for (uint32_t i = 0; i < reuse; ++i) {
    pool.Free(block);
    void* again = pool.Alloc(size);
    EXPECT_EQ(again, block);
    block = again;
  }
  EXPECT_EQ(MemCache::BlockReuseCount(block), reuse);
  return block;
}

// Kept, oldest first: class 5 reuse 0, class 5 reuse 3, class 4 reuse 2,
// class 1 reuse 1, class 0 reuse 5; the limit is exactly what they take.
class EvictionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool_.set_limit(64 << 20);
    void* y3 = BlockWithReuse(pool_, 1024, 3);
    void* x0 = pool_.Alloc(1024);
    void* x2 = BlockWithReuse(pool_, 512, 2);
    void* z1 = BlockWithReuse(pool_, 64, 1);
    void* w5 = BlockWithReuse(pool_, 32, 5);
    for (void* block : {x0, y3, x2, z1, w5}) pool_.Free(block);
    y3_ = y3, x2_ = x2, w5_ = w5;
    ASSERT_EQ(pool_.kept_bytes(), 1024u + 1024 + 512 + 64 + 32);
    pool_.set_limit(pool_.kept_bytes());
  }
  MemCache pool_;
  void* y3_ = nullptr;
  void* x2_ = nullptr;
  void* w5_ = nullptr;
};

TEST_F(EvictionTest, NeverReusedBlockGoesToTheHeapAndEvictsNothing) {
  void* fresh = pool_.Alloc(256);
  uint32_t kept = pool_.kept_bytes();
  pool_.Free(fresh);
  EXPECT_EQ(pool_.kept_bytes(), kept);
  EXPECT_EQ(pool_.trim_runs(), 0u);
}

TEST_F(EvictionTest, StopsOnceTwiceTheReturnedSizeIsEvicted) {
  // A 256-byte block with reuse 3 needs 512 bytes: the oldest class 5 block
  // (1024 bytes, reuse 0) is enough, so the class 4 block stays.
  pool_.set_limit(64 << 20);
  void* returned = BlockWithReuse(pool_, 256, 3);
  pool_.set_limit(2656);
  pool_.Free(returned);
  EXPECT_EQ(pool_.trim_runs(), 1u);
  EXPECT_EQ(pool_.kept_bytes(), 2656u - 1024 + 256);
  EXPECT_EQ(pool_.Alloc(1024), y3_);
  EXPECT_EQ(pool_.Alloc(512), x2_);
  EXPECT_EQ(pool_.Alloc(256), returned);
  for (void* block : {returned, y3_, x2_}) pool_.Free(block);
}

TEST_F(EvictionTest, EvictsLessReusedBlocksLargestClassFirst) {
  pool_.set_limit(64 << 20);
  void* returned = BlockWithReuse(pool_, 2048, 3);
  pool_.set_limit(3200);
  // Needs 4096: evicts class 5 reuse 0, class 4 reuse 2 and class 1 reuse 1
  // (1600 bytes in all, short of the goal, so every list is visited), keeps
  // the reuse 3 and reuse 5 blocks, and then the returned block fits.
  pool_.Free(returned);
  EXPECT_EQ(pool_.trim_runs(), 1u);
  EXPECT_EQ(pool_.kept_bytes(), 2656u - 1600 + 2048);
  EXPECT_EQ(pool_.Alloc(2048), returned);
  EXPECT_EQ(pool_.Alloc(1024), y3_);
  void* fresh512 = pool_.Alloc(512);
  EXPECT_EQ(MemCache::BlockReuseCount(fresh512), 0u);
  EXPECT_EQ(pool_.Alloc(32), w5_);
  for (void* block : {returned, y3_, fresh512, w5_}) pool_.Free(block);
}

TEST_F(EvictionTest, BlockThatStillDoesNotFitGoesToTheHeap) {
  pool_.set_limit(64 << 20);
  void* returned = BlockWithReuse(pool_, 2048, 3);
  pool_.set_limit(3000);
  pool_.Free(returned);
  EXPECT_EQ(pool_.trim_runs(), 1u);
  EXPECT_EQ(pool_.kept_bytes(), 2656u - 1600);
}

TEST(MemCacheTest, OverwrittenGuardIsReportedAndTheBlockStillKept) {
  BoxRecorder boxes;
  MemCache pool;
  auto* block = static_cast<uint8_t*>(pool.Alloc(40));
  block[64] = 0;  // one byte past the 64-byte block
  pool.Free(block);
  auto shown = boxes.boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.rfind("MemCache node corruption!", 0), 0u) << shown[0].text;
  EXPECT_EQ(shown[0].title, " Message:");
  EXPECT_EQ(pool.kept_bytes(), 64u);
  EXPECT_EQ(pool.Alloc(64), block);
  // The guard stays broken: it is not rewritten on reuse.
  pool.Free(block);
  EXPECT_EQ(boxes.boxes().size(), 2u);
}

TEST(MemCacheTest, SecondReturnIsReportedAndLeavesTheListIntact) {
  BoxRecorder boxes;
  MemCache pool;
  void* a = pool.Alloc(100);
  void* b = pool.Alloc(100);
  pool.Free(a);
  pool.Free(a);  // a is the head
  pool.Free(b);
  pool.Free(a);  // a is no longer the head, but its counts tell
  auto shown = boxes.boxes();
  ASSERT_EQ(shown.size(), 2u);
  for (const auto& box : shown) {
    EXPECT_EQ(box.text.rfind("MemCache Free more than once!", 0), 0u) << box.text;
  }
  EXPECT_EQ(pool.kept_bytes(), 256u);
  EXPECT_EQ(pool.Alloc(100), b);
  EXPECT_EQ(pool.Alloc(100), a);
  void* fresh = pool.Alloc(100);
  EXPECT_NE(fresh, a);
  EXPECT_NE(fresh, b);
  for (void* block : {a, b, fresh}) pool.Free(block);
}

TEST(MemCacheTest, ConversionsFillPoolBlocks) {
  MemCache pool;
  EXPECT_EQ(pool.AnsiToWide(nullptr), nullptr);
  EXPECT_EQ(pool.WideToAnsi(nullptr), nullptr);
  EXPECT_EQ(pool.fresh_allocations(), 0u);

  char16_t* wide = pool.AnsiToWide("x \xE4\xB8\xAD \xF0\x9F\x98\x80");
  EXPECT_EQ(std::u16string(wide), u"x \u4E2D \U0001F600");
  EXPECT_EQ(MemCache::BlockClass(wide), 13);
  char* narrow = pool.WideToAnsi(wide);
  EXPECT_STREQ(narrow, "x \xE4\xB8\xAD \xF0\x9F\x98\x80");
  EXPECT_EQ(MemCache::BlockClass(narrow), 12);
  pool.Free(wide);
  pool.Free(narrow);
}

TEST(MemCacheTest, ConversionsCutLongTextsAtACharacterBoundary) {
  MemCache pool;
  // 131,070 units and a surrogate pair: the pair doesn't fit whole.
  std::string long_narrow(131070, 'a');
  char16_t* wide = pool.AnsiToWide((long_narrow + "\xF0\x9F\x98\x80").c_str());
  EXPECT_EQ(std::u16string(wide).size(), 131070u);
  char16_t* exact = pool.AnsiToWide((long_narrow + "b").c_str());
  EXPECT_EQ(std::u16string(exact).size(), 131071u);

  std::u16string long_wide(131070, u'a');
  char* narrow = pool.WideToAnsi((long_wide + u"\u4E2D").c_str());  // 3 bytes
  EXPECT_EQ(std::strlen(narrow), 131070u);
  char* longer = pool.WideToAnsi(std::u16string(200000, u'b').c_str());
  EXPECT_EQ(std::strlen(longer), 131071u);
  for (void* block : {static_cast<void*>(wide), static_cast<void*>(exact),
                      static_cast<void*>(narrow), static_cast<void*>(longer)}) {
    pool.Free(block);
  }
}

TEST(MemCacheTest, ProcessPoolHasTheLargeLimit) {
  ASSERT_NE(Pool(), nullptr);
  EXPECT_EQ(Pool()->limit(), MemCache::kProcessLimit);
  PoolBlock block = AllocBlock(1000);
  ASSERT_TRUE(block);
  EXPECT_EQ(MemCache::BlockSize(block.get()), 1024u);
}

TEST(MemCacheTest, BlocksTravelBetweenThreads) {
  MemCache pool;
  pool.set_limit(1 << 20);
  constexpr int kThreads = 6;
  constexpr int kRounds = 3000;
  std::vector<std::thread> threads;
  std::vector<std::vector<void*>> handed(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&pool, &handed, t] {
      for (int i = 0; i < kRounds; ++i) {
        size_t size = 16u << ((i + t) % 8);
        auto* block = static_cast<uint8_t*>(pool.Alloc(size));
        std::memset(block, t, size);
        if (i % 3 == 0) {
          handed[t].push_back(block);  // freed later by another thread
        } else {
          pool.Free(block);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  threads.clear();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&pool, &handed, t] {
      for (void* block : handed[(t + 1) % kThreads]) pool.Free(block);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_LE(pool.kept_bytes(), pool.limit());
}

}  // namespace
}  // namespace core
