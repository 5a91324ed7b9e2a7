// SHA-256 from the system's cryptography (OpenSSL on POSIX, CNG on
// Windows), which uses the processor's SHA instructions where it has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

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

}  // namespace platform
