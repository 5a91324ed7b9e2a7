// Private key files from fixed seeds.
#include "tests/support/seed_key.h"

#include <cstdint>

namespace testing_support {

platform::Ed25519Seed TestSeed(int which) {
  platform::Ed25519Seed seed{};
  static const char* const kHex[] = {
      "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
      "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
      "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7"};
  const char* hex = kHex[which % 3];
  for (size_t i = 0; i < seed.size(); ++i) {
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    seed[i] = static_cast<uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
  }
  return seed;
}

std::string SeedKeyPem(const platform::Ed25519Seed& seed) {
  static const uint8_t kPrefix[] = {0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06,
                                    0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};
  std::string der(reinterpret_cast<const char*>(kPrefix), sizeof kPrefix);
  der.append(reinterpret_cast<const char*>(seed.data()), seed.size());
  static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  for (size_t i = 0; i < der.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(der[i]) << 16;
    if (i + 1 < der.size()) n |= static_cast<uint8_t>(der[i + 1]) << 8;
    if (i + 2 < der.size()) n |= static_cast<uint8_t>(der[i + 2]);
    b64 += kB64[n >> 18 & 63];
    b64 += kB64[n >> 12 & 63];
    b64 += i + 1 < der.size() ? kB64[n >> 6 & 63] : '=';
    b64 += i + 2 < der.size() ? kB64[n & 63] : '=';
  }
  return "-----BEGIN PRIVATE KEY-----\n" + b64 + "\n-----END PRIVATE KEY-----\n";
}

}  // namespace testing_support
