// The token bucket on a simulated clock: a greedy reader gets the rate over
// every two-second window, never a burst above it, and waits when it must.
#include "net/token_bucket.h"

#include <gtest/gtest.h>

#include <deque>
#include <utility>

namespace net {
namespace {

using Clock = TokenBucket::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Reads as fast as the bucket lets a reader that wants `piece` bytes at a
// time, sleeping as told (plus `oversleep`, as a loaded machine does), for
// `seconds`; checks every two-second window against the rate.
void CheckWindows(uint64_t rate, size_t piece, microseconds oversleep, int seconds) {
  TokenBucket bucket;
  Clock::time_point start{};
  Clock::time_point now = start;
  std::deque<std::pair<Clock::time_point, size_t>> window;
  size_t in_window = 0;
  uint64_t total = 0;
  const double two_seconds = 2.0 * static_cast<double>(rate);
  while (now - start < std::chrono::seconds(seconds)) {
    Clock::duration wait;
    size_t got = bucket.Allow(piece, rate, now, &wait);
    if (got == 0) {
      ASSERT_GT(wait, Clock::duration::zero());
      ASSERT_LE(wait, microseconds(TokenBucket::BurstBytes(rate) * 1000000 / rate + 1000));
      now += wait + oversleep;
      continue;
    }
    ASSERT_LE(got, piece);
    bucket.Spend(got);
    total += got;
    window.emplace_back(now, got);
    in_window += got;
    while (now - window.front().first >= std::chrono::seconds(2)) {
      in_window -= window.front().second;
      window.pop_front();
    }
    ASSERT_LE(static_cast<double>(in_window), two_seconds * 1.05)
        << "rate " << rate << " piece " << piece;
    now += microseconds(20);  // the read itself
  }
  double achieved = static_cast<double>(total) / seconds;
  EXPECT_GE(achieved, static_cast<double>(rate) * 0.95) << "rate " << rate << " piece " << piece;
  EXPECT_LE(achieved, static_cast<double>(rate) * 1.05) << "rate " << rate << " piece " << piece;
}

TEST(TokenBucketTest, EveryTwoSecondWindowStaysWithinFivePercent) {
  const struct {
    uint64_t rate;
    size_t piece;
    microseconds oversleep;
  } cases[] = {
      {1024, 256 << 10, microseconds(0)},           // 1 KiB/s, big pieces
      {100 * 1024, 256 << 10, microseconds(3000)},  // a timer that wakes late
      {4u << 20, 256 << 10, microseconds(500)},    {40u << 20, 256 << 10, microseconds(2000)},
      {1u << 20, 1000, microseconds(0)},  // pieces smaller than a burst
  };
  for (const auto& c : cases) CheckWindows(c.rate, c.piece, c.oversleep, 10);
}

TEST(TokenBucketTest, StartsEmptyAndIdleTimeBuysNoMoreThanOneBurst) {
  TokenBucket bucket;
  Clock::time_point t{};
  Clock::duration wait;
  const uint64_t rate = 1u << 20;
  EXPECT_EQ(bucket.Allow(1000, rate, t, &wait), 0u);
  EXPECT_GT(wait, Clock::duration::zero());
  // A minute without reading: still only one burst.
  t += std::chrono::minutes(1);
  size_t got = bucket.Allow(10u << 20, rate, t, &wait);
  EXPECT_EQ(got, TokenBucket::BurstBytes(rate));
  bucket.Spend(got);
  EXPECT_EQ(bucket.Allow(10u << 20, rate, t, &wait), 0u);
}

}  // namespace
}  // namespace net
