// The archive's path hash.
#include "pack/epk_format.h"

#include <algorithm>

#include "core/crc32.h"
#include "core/text.h"

namespace pack {

uint32_t PathHash(std::string_view path) {
  uint32_t crc = core::Crc32(nullptr, 0);
  char chunk[256];
  size_t done = 0;
  while (done < path.size()) {
    size_t n = std::min(sizeof(chunk), path.size() - done);
    for (size_t i = 0; i < n; ++i) chunk[i] = core::AsciiLower(path[done + i]);
    crc = core::Crc32Update(crc, chunk, n);
    done += n;
  }
  return crc;
}

}  // namespace pack
