// Program signatures: keys, the trailer, what breaks it, the same-signer
// check, and a cross-check of the signature with the openssl command.
#include "platform/signature.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::SignatureState;
using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

// Bytes that cross the hashing pieces (1 MiB) and hold the magic by chance,
// as a program that links the signature code does.
std::string ProgramBytes(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) ^ (i >> 9));
  bytes.replace(size / 3, 8, std::string(platform::kSignatureMagic, 8));
  return bytes;
}

class SignatureTest : public testing::Test {
 protected:
  void SetUp() override {
    key_ = dir_.Sub("key.pem");
    other_key_ = dir_.Sub("other.pem");
    std::string error;
    ASSERT_TRUE(platform::GenerateSigningKey(key_, &public_key_, &error)) << error;
    ASSERT_TRUE(platform::GenerateSigningKey(other_key_, &other_public_, &error)) << error;
  }

  std::string Signed(const std::string& name, const std::string& bytes, const std::string& key) {
    std::string path = dir_.WriteFile(name, bytes);
    platform::PublicKey signer{};
    std::string error;
    EXPECT_TRUE(platform::SignProgramFile(path, key, &signer, &error)) << error;
    return path;
  }

  TempDir dir_;
  std::string key_, other_key_;
  platform::PublicKey public_key_{}, other_public_{};
};

TEST_F(SignatureTest, KeyFileIsTheOwnersAloneAndNeverOverwritten) {
  EXPECT_EQ(platform::FileMode(key_), 0600);
  EXPECT_NE(ReadFileOrEmpty(key_).find("BEGIN PRIVATE KEY"), std::string::npos);
  EXPECT_NE(public_key_, other_public_);
  std::string before = ReadFileOrEmpty(key_);
  platform::PublicKey again{};
  std::string error;
  EXPECT_FALSE(platform::GenerateSigningKey(key_, &again, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadFileOrEmpty(key_), before);
}

TEST_F(SignatureTest, SignAppendsOneTrailerReplacesItAndKeepsTheMode) {
  std::string bytes = ProgramBytes(2500000, 7);
  std::string path = dir_.WriteFile("prog", bytes);
  ASSERT_TRUE(platform::SetFileMode(path, 0751));
  platform::PublicKey signer{};
  std::string error;
  ASSERT_TRUE(platform::SignProgramFile(path, key_, &signer, &error)) << error;
  EXPECT_EQ(signer, public_key_);
  ASSERT_TRUE(platform::SignProgramFile(path, other_key_, &signer, &error)) << error;
  std::string after = ReadFileOrEmpty(path);
  ASSERT_EQ(after.size(), bytes.size() + platform::kSignatureTrailerSize);
  EXPECT_EQ(after.substr(0, bytes.size()), bytes);
  EXPECT_EQ(platform::FileMode(path), 0751);
  platform::PublicKey found{};
  EXPECT_EQ(platform::VerifyProgramFile(path, &found), SignatureState::kValid);
  EXPECT_EQ(found, other_public_);
  EXPECT_FALSE(platform::PathMatchExists(path + ".signing-*"));
}

TEST_F(SignatureTest, DamagedProgramsFailAndTheSameSignerIsRequired) {
  std::string bytes = ProgramBytes(1200000, 3);
  std::string reference = Signed("reference", ProgramBytes(5000, 1), key_);
  std::string good = Signed("good", bytes, key_);
  std::string signed_bytes = ReadFileOrEmpty(good);
  std::string tampered = signed_bytes;
  tampered[1100000] ^= 1;  // in the second hashing piece
  std::string bad_signature = signed_bytes;
  bad_signature[signed_bytes.size() - 60] ^= 0x20;
  struct Case {
    const char* name;
    std::string contents;
    SignatureState state;
  } cases[] = {
      {"unsigned", bytes, SignatureState::kUnsigned},
      {"tampered", tampered, SignatureState::kInvalid},
      {"bad-signature", bad_signature, SignatureState::kInvalid},
      {"cut-by-one", signed_bytes.substr(0, signed_bytes.size() - 1), SignatureState::kUnsigned},
      {"cut-short", signed_bytes.substr(0, 700000), SignatureState::kUnsigned},
      {"block-appended", signed_bytes + "txtEncr\x1a", SignatureState::kUnsigned},
      {"empty", "", SignatureState::kUnsigned},
  };
  EXPECT_TRUE(platform::SignedBySameSigner(good, reference));
  for (const Case& c : cases) {
    std::string path = dir_.WriteFile(c.name, c.contents);
    EXPECT_EQ(platform::VerifyProgramFile(path, nullptr), c.state) << c.name;
    EXPECT_FALSE(platform::SignedBySameSigner(path, reference)) << c.name;
  }
  EXPECT_EQ(platform::FindBuriedTrailer(dir_.Sub("block-appended")),
            static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(platform::FindBuriedTrailer(good), -1);
  EXPECT_EQ(platform::FindBuriedTrailer(dir_.Sub("unsigned")), -1);
  EXPECT_EQ(platform::VerifyProgramFile(dir_.Sub("missing"), nullptr), SignatureState::kUnreadable);

  std::string foreign = Signed("foreign", bytes, other_key_);
  EXPECT_EQ(platform::VerifyProgramFile(foreign, nullptr), SignatureState::kValid);
  EXPECT_FALSE(platform::SignedBySameSigner(foreign, reference));
}

TEST_F(SignatureTest, AnUnsignedReferenceAcceptsNothing) {
  std::string reference = dir_.WriteFile("reference", ProgramBytes(5000, 1));
  std::string good = Signed("good", ProgramBytes(5000, 2), key_);
  std::string unsigned_copy = dir_.WriteFile("plain", ProgramBytes(5000, 2));
  EXPECT_FALSE(platform::SignedBySameSigner(good, reference));
  EXPECT_FALSE(platform::SignedBySameSigner(unsigned_copy, reference));
  // The test program itself is unsigned: it accepts nothing either.
  EXPECT_FALSE(platform::AcceptDownloadedProgram(good));
}

// The signature is Ed25519 over the domain text and the SHA-512 of the
// signed bytes: the openssl command must agree.
TEST_F(SignatureTest, OpensslCommandVerifiesTheSignature) {
  std::string bytes = ProgramBytes(300000, 9);
  std::string path = Signed("prog", bytes, key_);
  std::string all = ReadFileOrEmpty(path);
  dir_.WriteFile("body", bytes);
  dir_.WriteFile("sig", all.substr(bytes.size() + 32, 64));
  std::string d = dir_.path();
  std::string script =
      "cd '" + d +
      "' && openssl pkey -in key.pem -pubout -out pub.pem 2>/dev/null && "
      "printf '%s' '" +
      std::string(platform::kSignatureDomain) +
      "' > msg && "
      "openssl dgst -sha512 -binary body >> msg && "
      "openssl pkeyutl -verify -pubin -inkey pub.pem -rawin -in msg -sigfile sig >/dev/null";
  EXPECT_EQ(std::system(script.c_str()), 0);
}

}  // namespace
