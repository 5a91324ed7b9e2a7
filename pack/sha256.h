// SHA-256 (OpenSSL's) over files read in pieces, as the MD5 path reads them,
// or over bytes in memory, and its text of 64 lower-case digits: the strong
// digest that a patch list item may carry instead of an MD5.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pack {

inline constexpr size_t kSha256Bytes = 32;

// One digest in progress: any number of Updates (any lengths, 0 too), then
// Final, after which the object starts a new digest. Should the library fail
// (no memory), Final returns false. Not shared between threads while in use.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, size_t size);
  // Writes the 32-byte digest and starts a new digest; false (output
  // untouched) when the library failed on the way.
  bool Final(uint8_t digest[kSha256Bytes]);

 private:
  void Start();

  struct Context;
  std::unique_ptr<Context> context_;
  bool ok_ = false;
};

// The digest of a whole file, read in 1 MiB pieces through platform::File.
// False (output untouched) when the path is empty, the file can't be opened
// or read, or it is empty (as the MD5 file digest). Memory used is bounded
// whatever the file's size.
bool Sha256File(const std::string& path, uint8_t digest[kSha256Bytes]);
// The same with pieces of `piece_bytes` (at least 1); for tests.
bool Sha256FileInPieces(const std::string& path, uint8_t digest[kSha256Bytes], size_t piece_bytes);
// 64 lower-case hexadecimal digits.
std::string Sha256Hex(const uint8_t digest[kSha256Bytes]);
// The digest of bytes in memory, as text ("" should the library fail).
std::string Sha256BytesHex(const void* data, size_t size);

}  // namespace pack
