// Ed25519 private key files made from a fixed seed (PKCS#8 PEM, the form
// keygen writes), so that tests sign with known keys on every system,
// including the one whose build makes no keys.
#pragma once

#include <string>

#include "platform/ed25519.h"

namespace testing_support {

// The seed of RFC 8032's first test vector, and a second, unrelated one.
platform::Ed25519Seed TestSeed(int which);

// The PEM text of the private key with `seed`.
std::string SeedKeyPem(const platform::Ed25519Seed& seed);

}  // namespace testing_support
