// The socket waker: a wait without a time limit on a silent connection ends
// when another thread signals, stays ended until Clear, and data still makes
// a wait ready.
#include "platform/socket_waker.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"
#include "platform/socket.h"

namespace platform {
namespace {

struct Pair {
  Socket listener = Socket::Listen(0);
  Socket client = Socket::CreateTcp();
  Socket server;
  bool Connect() {
    if (!listener.valid() || !client.valid()) return false;
    IoResult::Status s = client.StartConnect("127.0.0.1", listener.LocalPort());
    if (s == IoResult::kError) return false;
    server = listener.Accept(10000);
    return server.valid() && client.WaitWritable(10000) == WaitResult::kReady;
  }
};

TEST(SocketWakerTest, SignalEndsAWaitWithoutLimitAndDataStillWakesIt) {
  Pair pair;
  ASSERT_TRUE(pair.Connect());
  SocketWaker waker;
  uint64_t start = NowMs();
  std::thread signaller([&] {
    SleepMs(200);
    waker.Signal();
  });
  EXPECT_EQ(waker.WaitReadable(pair.client, -1), WaitResult::kTimeout);
  signaller.join();
  EXPECT_GE(NowMs() - start, 150u);
  // Signalled: every wait ends at once until Clear.
  EXPECT_EQ(waker.WaitReadable(pair.client, -1), WaitResult::kTimeout);
  EXPECT_TRUE(waker.signalled());
  waker.Clear();
  EXPECT_FALSE(waker.signalled());
  EXPECT_EQ(waker.WaitReadable(pair.client, 100), WaitResult::kTimeout);
  ASSERT_TRUE(pair.server.SendAll("x", 1));
  EXPECT_EQ(waker.WaitReadable(pair.client, 10000), WaitResult::kReady);
  EXPECT_EQ(waker.WaitWritable(pair.client, 10000), WaitResult::kReady);
}

}  // namespace
}  // namespace platform
