// The token bucket that paces the receive side of a download.
#include "net/token_bucket.h"

#include <algorithm>

namespace net {

uint64_t TokenBucket::BurstBytes(uint64_t rate) {
  return std::max<uint64_t>(kMinBurstBytes, rate * kBurstMs / 1000);
}

void TokenBucket::Reset(Clock::time_point now) {
  tokens_ = 0;
  last_ = now;
  started_ = true;
}

size_t TokenBucket::Allow(size_t want, uint64_t rate, Clock::time_point now,
                          Clock::duration* wait) {
  if (!started_) Reset(now);
  double burst = static_cast<double>(BurstBytes(rate));
  if (now > last_) {
    double seconds = std::chrono::duration<double>(now - last_).count();
    tokens_ = std::min(burst, tokens_ + seconds * static_cast<double>(rate));
    last_ = now;
  }
  // Half a burst is worth a read: the other half leaves room for a wait
  // that ends late (a busy machine), which would otherwise overflow the
  // bucket and lose its tokens.
  double needed = std::min(burst / 2, static_cast<double>(want));
  if (tokens_ >= needed) {
    *wait = Clock::duration::zero();
    return static_cast<size_t>(std::min(tokens_, static_cast<double>(want)));
  }
  double seconds = (needed - tokens_) / static_cast<double>(rate);
  *wait = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)) +
          Clock::duration(1);
  return 0;
}

}  // namespace net
