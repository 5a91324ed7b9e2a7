// RunningDigest: a digest that the download thread feeds with the file's
// bytes as it writes them, so that a downloaded file needn't be read again
// to be checked. The algorithm is the caller's; the driver only keeps the
// digest in step with the bytes from the file's start.
#pragma once

#include <cstddef>
#include <cstdint>

namespace net {

class RunningDigest {
 public:
  virtual ~RunningDigest() = default;
  // Forgets every byte added: the digest starts over from the file's first
  // byte.
  virtual void Restart() = 0;
  // Adds the next `length` bytes of the file.
  virtual void Add(const uint8_t* data, size_t length) = 0;
};

}  // namespace net
