// The Ed25519 primitive behind every signature of ours: SHA-512 in pieces,
// signing with a 32-byte seed and verifying with a 32-byte public key. One
// implementation per system (OpenSSL on POSIX, a library built from source
// on Windows); the record formats around it are shared (signature_record.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

using PublicKey = std::array<uint8_t, 32>;
using Ed25519Seed = std::array<uint8_t, 32>;
using Ed25519Signature = std::array<uint8_t, 64>;
using Sha512Digest = std::array<uint8_t, 64>;

// Whether the primitive can be used at all (on POSIX: whether the crypto
// library loads). Every call below fails while it is false.
bool Ed25519Available();

// SHA-512 fed in pieces. Not copyable; one thread at a time.
class Sha512 {
 public:
  Sha512();
  ~Sha512();
  Sha512(const Sha512&) = delete;
  Sha512& operator=(const Sha512&) = delete;
  // False once anything failed (no library); Final then fails too.
  bool Update(const void* data, size_t size);
  bool Final(Sha512Digest* digest);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The public key of a private key given as its 32-byte seed.
bool Ed25519PublicKey(const Ed25519Seed& seed, PublicKey* public_key);

// Signs `size` bytes of `message` (the whole message: Ed25519 hashes it
// twice, so callers sign a short text with a digest, never a big file).
bool Ed25519Sign(const Ed25519Seed& seed, const uint8_t* message, size_t size,
                 Ed25519Signature* signature);

// True when `signature` is a valid signature of the message by `key`.
// Keys come from trusted lists only: the systems' libraries differ in how
// they treat degenerate (small-order) keys, which no real key is.
bool Ed25519Verify(const PublicKey& key, const Ed25519Signature& signature, const uint8_t* message,
                   size_t size);

}  // namespace platform
