// Clock and sleep.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock (the start point is arbitrary).
uint64_t NowMs();
void SleepMs(uint32_t ms);

}  // namespace platform
