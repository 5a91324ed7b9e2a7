// The Ed25519 primitive on POSIX: OpenSSL 3's EVP interface, its library
// loaded on first use.
#include "platform/ed25519.h"

#include <memory>

#include "platform/posix/openssl_api.h"

namespace platform {
namespace {

using openssl::Ssl;

struct KeyFree {
  void operator()(EVP_PKEY* key) const { Ssl().EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { Ssl().EVP_MD_CTX_free(ctx); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

KeyPtr PrivateKey(const Ed25519Seed& seed) {
  return KeyPtr(Ssl().EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(),
                                                    seed.size()));
}

}  // namespace

bool Ed25519Available() { return openssl::Load() != nullptr; }

struct Sha512::State {
  MdCtxPtr ctx;
  bool ok = false;
};

Sha512::Sha512() : state_(std::make_unique<State>()) {
  if (!Ed25519Available()) return;
  state_->ctx.reset(Ssl().EVP_MD_CTX_new());
  state_->ok = state_->ctx &&
               Ssl().EVP_DigestInit_ex(state_->ctx.get(), Ssl().EVP_sha512(), nullptr) == 1;
}

Sha512::~Sha512() = default;

bool Sha512::Update(const void* data, size_t size) {
  if (state_->ok && size > 0) {
    state_->ok = Ssl().EVP_DigestUpdate(state_->ctx.get(), data, size) == 1;
  }
  return state_->ok;
}

bool Sha512::Final(Sha512Digest* digest) {
  unsigned int size = 0;
  bool done = state_->ok &&
              Ssl().EVP_DigestFinal_ex(state_->ctx.get(), digest->data(), &size) == 1 &&
              size == digest->size();
  state_->ok = false;
  return done;
}

bool Ed25519PublicKey(const Ed25519Seed& seed, PublicKey* public_key) {
  if (!Ed25519Available()) return false;
  KeyPtr key = PrivateKey(seed);
  size_t length = public_key->size();
  return key && Ssl().EVP_PKEY_get_raw_public_key(key.get(), public_key->data(), &length) == 1 &&
         length == public_key->size();
}

bool Ed25519Sign(const Ed25519Seed& seed, const uint8_t* message, size_t size,
                 Ed25519Signature* signature) {
  if (!Ed25519Available()) return false;
  KeyPtr key = PrivateKey(seed);
  MdCtxPtr ctx(Ssl().EVP_MD_CTX_new());
  if (!key || !ctx ||
      Ssl().EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return false;
  }
  size_t length = signature->size();
  return Ssl().EVP_DigestSign(ctx.get(), signature->data(), &length, message, size) == 1 &&
         length == signature->size();
}

bool Ed25519Verify(const PublicKey& key, const Ed25519Signature& signature, const uint8_t* message,
                   size_t size) {
  if (!Ed25519Available()) return false;
  KeyPtr pkey(
      Ssl().EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  MdCtxPtr ctx(Ssl().EVP_MD_CTX_new());
  if (!pkey || !ctx ||
      Ssl().EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
    return false;
  }
  return Ssl().EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message, size) == 1;
}

}  // namespace platform
