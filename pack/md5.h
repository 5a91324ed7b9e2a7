// MD5 of RFC 1321, over files read in pieces of at most 128 MiB (1 MiB by
// default) or over bytes in memory, and its text of 32 lower-case digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pack {

// One digest in progress: Init, any number of Updates (any lengths, 0 too),
// Final. Not shared between threads while in use.
class Md5 {
 public:
  Md5() { Init(); }
  void Init();
  void Update(const void* data, size_t size);
  // Writes the 16-byte digest, clears the state and starts a new digest.
  void Final(uint8_t digest[16]);

 private:
  uint32_t state_[4];
  uint64_t bit_count_;
  uint8_t buffer_[64];
};

// The digest of a whole file, read in 1 MiB pieces through platform::File.
// False (output untouched) when the path is empty, the file can't be opened
// or read, or it is empty. Memory used is bounded whatever the file's size.
bool DigestFile(const std::string& path, uint8_t digest[16]);
// The same with pieces of `view_bytes` (at most 128 MiB, rounded down to the
// mapping granularity, at least one granule); for tests.
bool DigestFileWithViewSize(const std::string& path, uint8_t digest[16], size_t view_bytes);
// 32 lower-case hexadecimal digits.
std::string DigestHex(const uint8_t digest[16]);
// The digest of bytes in memory, as text.
std::string DigestBytesHex(const void* data, size_t size);

}  // namespace pack
