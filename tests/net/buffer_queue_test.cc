// The locked buffer queue: order, the wake event, the bound on its bytes.
#include "net/buffer_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace net {
namespace {

TEST(BufferQueueTest, FirstInFirstOutWithCopiesAndCounts) {
  BufferQueue q;
  EXPECT_TRUE(q.Push("one", 3));
  EXPECT_TRUE(q.Push("three", 5));
  EXPECT_EQ(q.count(), 2);
  EXPECT_EQ(q.bytes(), 8u);
  Piece p;
  ASSERT_TRUE(q.Pop(&p));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p.data.get()), p.length), "one");
  ASSERT_TRUE(q.Pop(&p));
  EXPECT_EQ(p.length, 5u);
  EXPECT_FALSE(q.Pop(&p));
  EXPECT_EQ(q.count(), 0);
  EXPECT_EQ(q.bytes(), 0u);
}

TEST(BufferQueueTest, WakeEventStartsSetAndResetsOnWait) {
  BufferQueue q;
  EXPECT_TRUE(q.WaitForData(0));
  EXPECT_FALSE(q.WaitForData(10));
  q.Push("x", 1);
  EXPECT_TRUE(q.WaitForData(0));
  EXPECT_FALSE(q.WaitForData(0));
  std::thread pusher([&] { q.Push("y", 1); });
  EXPECT_TRUE(q.WaitForData(5000));
  pusher.join();
}

TEST(BufferQueueTest, WaitForRoomReturnsWhenTheConsumerTakes) {
  BufferQueue q;
  q.Push(std::string(100, 'a').data(), 100);
  EXPECT_FALSE(q.WaitForRoom(100, 10));
  std::thread consumer([&] {
    Piece p;
    q.Pop(&p);
  });
  EXPECT_TRUE(q.WaitForRoom(100, 5000));
  consumer.join();
  q.Push("a", 1);
  q.Clear();
  EXPECT_EQ(q.count(), 0);
  EXPECT_EQ(q.bytes(), 0u);
}

}  // namespace
}  // namespace net
