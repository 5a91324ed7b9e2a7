// MD5 of RFC 1321, over files read through read-only views of at most
// 128 MiB or over bytes in memory, and its text of 32 lower-case digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pack {

// One digest in progress.
class Md5 {
 public:
  Md5() { Init(); }
  void Init();
  void Update(const void* data, size_t size);
  // Writes the 16-byte digest and clears the state.
  void Final(uint8_t digest[16]);

 private:
  uint32_t state_[4];
  uint64_t bit_count_;
  uint8_t buffer_[64];
};

// The digest of a whole file. False (output untouched) when the path is
// empty, the file can't be opened or mapped, or it is empty.
bool DigestFile(const std::string& path, uint8_t digest[16]);
// The same with views of `view_bytes` (rounded down to the mapping
// granularity, at least one granule); for tests.
bool DigestFileWithViewSize(const std::string& path, uint8_t digest[16], size_t view_bytes);
// 32 lower-case hexadecimal digits.
std::string DigestHex(const uint8_t digest[16]);
// The digest of bytes in memory, as text.
std::string DigestBytesHex(const void* data, size_t size);

}  // namespace pack
