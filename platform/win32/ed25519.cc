// The Ed25519 primitive on Windows: the Ed25519 and SHA-512 code of a
// library compiled from source into the build (cmake/SodiumFromSource.cmake),
// linked statically, so it is always there.
#include "platform/ed25519.h"

#include <sodium/crypto_hash_sha512.h>
#include <sodium/crypto_sign_ed25519.h>

#include <cstring>

namespace platform {

bool Ed25519Available() { return true; }

struct Sha512::State {
  crypto_hash_sha512_state state;
  bool ok = true;
};

Sha512::Sha512() : state_(std::make_unique<State>()) {
  state_->ok = crypto_hash_sha512_init(&state_->state) == 0;
}

Sha512::~Sha512() = default;

bool Sha512::Update(const void* data, size_t size) {
  if (state_->ok && size > 0) {
    state_->ok =
        crypto_hash_sha512_update(&state_->state, static_cast<const unsigned char*>(data), size) ==
        0;
  }
  return state_->ok;
}

bool Sha512::Final(Sha512Digest* digest) {
  bool done = state_->ok && crypto_hash_sha512_final(&state_->state, digest->data()) == 0;
  state_->ok = false;
  return done;
}

namespace {

// The library's secret key is the seed followed by the public key.
struct SecretKey {
  unsigned char bytes[crypto_sign_ed25519_SECRETKEYBYTES];
  ~SecretKey() {
    volatile unsigned char* p = bytes;
    for (size_t i = 0; i < sizeof bytes; ++i) p[i] = 0;
  }
};

bool Expand(const Ed25519Seed& seed, PublicKey* public_key, SecretKey* secret) {
  return crypto_sign_ed25519_seed_keypair(public_key->data(), secret->bytes, seed.data()) == 0;
}

}  // namespace

bool Ed25519PublicKey(const Ed25519Seed& seed, PublicKey* public_key) {
  SecretKey secret;
  return Expand(seed, public_key, &secret);
}

bool Ed25519Sign(const Ed25519Seed& seed, const uint8_t* message, size_t size,
                 Ed25519Signature* signature) {
  SecretKey secret;
  PublicKey public_key{};
  unsigned long long length = 0;
  return Expand(seed, &public_key, &secret) &&
         crypto_sign_ed25519_detached(signature->data(), &length, message, size, secret.bytes) ==
             0 &&
         length == signature->size();
}

bool Ed25519Verify(const PublicKey& key, const Ed25519Signature& signature, const uint8_t* message,
                   size_t size) {
  return crypto_sign_ed25519_verify_detached(signature.data(), message, size, key.data()) == 0;
}

}  // namespace platform
