// SHA-256 through OpenSSL's EVP interface.
#include "platform/sha256.h"

#include <cstring>

#include "platform/posix/openssl_api.h"

namespace platform {

struct Sha256::Context {
  const openssl::Api* api = openssl::Load();
  EVP_MD_CTX* ctx = api != nullptr ? api->EVP_MD_CTX_new() : nullptr;
  ~Context() {
    if (ctx != nullptr) api->EVP_MD_CTX_free(ctx);
  }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) { Start(); }

Sha256::~Sha256() = default;

void Sha256::Start() {
  const openssl::Api* api = context_->api;
  ok_ = context_->ctx && api->EVP_DigestInit_ex(context_->ctx, api->EVP_sha256(), nullptr) == 1;
}

void Sha256::Update(const void* data, size_t size) {
  if (ok_ && size > 0) ok_ = context_->api->EVP_DigestUpdate(context_->ctx, data, size) == 1;
}

bool Sha256::Final(uint8_t digest[kSha256Bytes]) {
  uint8_t result[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  bool done = ok_ && context_->api->EVP_DigestFinal_ex(context_->ctx, result, &length) == 1 &&
              length == kSha256Bytes;
  if (done) std::memcpy(digest, result, kSha256Bytes);
  Start();
  return done;
}

}  // namespace platform
