// TokenBucket: paces a byte stream to an average rate. Tokens (bytes) flow
// in at the rate up to a small burst, a reader takes what is there, and
// when too few are there says how long to wait for them. Not thread-safe:
// one reader owns it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace net {

class TokenBucket {
 public:
  using Clock = std::chrono::steady_clock;

  // The burst is this many milliseconds of the rate: small enough that the
  // average over any two seconds stays well within 5 % of the rate.
  static constexpr uint32_t kBurstMs = 50;
  // The smallest burst, so that very low rates still move whole bytes.
  static constexpr uint64_t kMinBurstBytes = 64;

  // Empties the bucket and starts the refill at `now`; the first Allow
  // does this by itself.
  void Reset(Clock::time_point now);

  // How many of `want` bytes may be read now at `rate` bytes per second
  // (rate > 0), after the refill up to `now`. 0 when fewer than a reading
  // worth it are there (a whole `want` or half a burst, whichever is
  // smaller); `wait` then holds how long until they are.
  size_t Allow(size_t want, uint64_t rate, Clock::time_point now, Clock::duration* wait);
  // Takes `bytes` that were read.
  void Spend(size_t bytes) { tokens_ -= static_cast<double>(bytes); }

  // The largest burst at `rate`.
  static uint64_t BurstBytes(uint64_t rate);

 private:
  double tokens_ = 0;
  Clock::time_point last_{};
  bool started_ = false;
};

}  // namespace net
