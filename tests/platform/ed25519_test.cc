// The Ed25519 primitive on each system: RFC 8032's test vectors, the
// refusals that matter (a changed message or signature, another key), and
// SHA-512 fed in pieces.
#include "platform/ed25519.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/seed_key.h"

namespace {

std::string Hex(const uint8_t* bytes, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

TEST(Ed25519Test, Rfc8032VectorsSignAndVerify) {
  ASSERT_TRUE(platform::Ed25519Available());
  struct Case {
    int seed;
    std::string message;
    const char* public_key;
    const char* signature;
  } cases[] = {
      {0, "", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e3970"
       "1cf9b46bd25bf5f0595bbe24655141438e7a100b"},
      {1, "\x72", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613"
       "d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
  };
  for (const Case& c : cases) {
    platform::Ed25519Seed seed = testing_support::TestSeed(c.seed);
    platform::PublicKey key{};
    ASSERT_TRUE(platform::Ed25519PublicKey(seed, &key));
    EXPECT_EQ(Hex(key.data(), key.size()), c.public_key);
    const auto* message = reinterpret_cast<const uint8_t*>(c.message.data());
    platform::Ed25519Signature signature{};
    ASSERT_TRUE(platform::Ed25519Sign(seed, message, c.message.size(), &signature));
    EXPECT_EQ(Hex(signature.data(), signature.size()), c.signature);
    EXPECT_TRUE(platform::Ed25519Verify(key, signature, message, c.message.size()));
    // A changed message, a changed signature, another key.
    std::string longer = c.message + "x";
    EXPECT_FALSE(platform::Ed25519Verify(key, signature,
                                         reinterpret_cast<const uint8_t*>(longer.data()),
                                         longer.size()));
    platform::Ed25519Signature changed = signature;
    changed[40] ^= 1;
    EXPECT_FALSE(platform::Ed25519Verify(key, changed, message, c.message.size()));
    platform::PublicKey other{};
    ASSERT_TRUE(platform::Ed25519PublicKey(testing_support::TestSeed(2), &other));
    EXPECT_FALSE(platform::Ed25519Verify(other, signature, message, c.message.size()));
  }
}

TEST(Ed25519Test, Sha512InPiecesMatchesTheKnownDigest) {
  platform::Sha512 whole;
  ASSERT_TRUE(whole.Update("abc", 3));
  platform::Sha512Digest digest{};
  ASSERT_TRUE(whole.Final(&digest));
  EXPECT_EQ(Hex(digest.data(), digest.size()),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c"
            "23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
  platform::Sha512 pieces;
  ASSERT_TRUE(pieces.Update("a", 1) && pieces.Update("", 0) && pieces.Update("bc", 2));
  platform::Sha512Digest again{};
  ASSERT_TRUE(pieces.Final(&again));
  EXPECT_EQ(again, digest);
}

}  // namespace
