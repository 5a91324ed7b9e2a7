// Fuzzes the embedded configuration block's reader with arbitrary program
// bytes: it never reads out of bounds, and whatever it accepts has the size
// its header claims.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/embedded_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text;
  if (engine::ReadConfigBlock(data, size, &text)) {
    int64_t at = engine::FindConfigBlock(data, size);
    if (at < 0) std::abort();
    const uint8_t* n = data + at + 8;
    uint32_t claimed = n[0] | n[1] << 8 | n[2] << 16 | static_cast<uint32_t>(n[3]) << 24;
    if (text.size() != claimed || claimed > engine::kMaxConfigTextBytes) std::abort();
  }
  return 0;
}
