// SHA-256 through Windows' CNG (bcrypt) hashing.
#include "platform/sha256.h"

#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <cstring>

namespace platform {

struct Sha256::Context {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  Context() {
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
      algorithm = nullptr;
    }
  }
  ~Context() {
    Close();
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
  void Close() {
    if (hash) BCryptDestroyHash(hash);
    hash = nullptr;
  }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) { Start(); }

Sha256::~Sha256() = default;

void Sha256::Start() {
  context_->Close();
  ok_ = context_->algorithm &&
        BCryptCreateHash(context_->algorithm, &context_->hash, nullptr, 0, nullptr, 0, 0) == 0;
}

void Sha256::Update(const void* data, size_t size) {
  // CNG takes at most 4 GiB - 1 per call.
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (ok_ && size > 0) {
    ULONG piece = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
    ok_ = BCryptHashData(context_->hash, const_cast<PUCHAR>(bytes), piece, 0) == 0;
    bytes += piece;
    size -= piece;
  }
}

bool Sha256::Final(uint8_t digest[kSha256Bytes]) {
  uint8_t result[kSha256Bytes];
  bool done = ok_ && BCryptFinishHash(context_->hash, result, kSha256Bytes, 0) == 0;
  if (done) std::memcpy(digest, result, kSha256Bytes);
  Start();
  return done;
}

}  // namespace platform
