// WorkerThread: runs a body, restarts after it ended, refuses a second start
// while running, and joins on destruction.
#include "core/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace core {
namespace {

TEST(WorkerThreadTest, RunsRestartsAndJoins) {
  std::atomic<int> runs{0};
  std::atomic<bool> release{false};
  WorkerThread worker;
  EXPECT_FALSE(worker.joinable());
  worker.Join();  // nothing to wait for
  ASSERT_TRUE(worker.Start([&] {
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++runs;
  }));
  EXPECT_TRUE(worker.running());
  EXPECT_FALSE(worker.Start([&] { ++runs; }));
  release = true;
  worker.Join();
  EXPECT_FALSE(worker.running());
  EXPECT_EQ(runs.load(), 1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(worker.Start([&] { ++runs; }));
    while (worker.running()) std::this_thread::yield();
  }
  worker.Join();
  EXPECT_EQ(runs.load(), 4);
}

TEST(WorkerThreadTest, DestructionWaitsAndSelfJoinIsHarmless) {
  std::atomic<bool> done{false};
  {
    WorkerThread worker;
    worker.Start([&] {
      worker.Join();  // from the worker itself: returns at once
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      done = true;
    });
  }
  EXPECT_TRUE(done.load());
}

}  // namespace
}  // namespace core
