// Detached file signatures (FILE.sig) on every system: what signing writes,
// what breaks a signature, the binding to role and channel, legacy records,
// the trusted key list, the separation from program signatures, and a
// cross-check with the openssl command.
#include "platform/file_signature.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/file.h"
#include "platform/signature.h"
#include "tests/support/seed_key.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::SignatureScope;
using platform::SignatureState;
using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

const SignatureScope kPatchInfo{platform::kRolePatchInfo, ""};

// Bytes that cross the hashing pieces (1 MiB).
std::string Bytes(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 167 + seed) ^ (i >> 11));
  return bytes;
}

class FileSignatureTest : public testing::Test {
 protected:
  void SetUp() override {
    key_ = dir_.WriteFile("key.pem", testing_support::SeedKeyPem(testing_support::TestSeed(0)));
    other_key_ =
        dir_.WriteFile("other.pem", testing_support::SeedKeyPem(testing_support::TestSeed(2)));
    ASSERT_TRUE(platform::Ed25519PublicKey(testing_support::TestSeed(0), &public_key_));
    ASSERT_TRUE(platform::Ed25519PublicKey(testing_support::TestSeed(2), &other_public_key_));
  }

  std::string SignedFile(const std::string& name, const std::string& bytes,
                         const std::string& key, const SignatureScope& scope = kPatchInfo) {
    std::string path = dir_.WriteFile(name, bytes);
    platform::PublicKey signer{};
    std::string error;
    EXPECT_TRUE(platform::SignFile(path, key, scope, &signer, &error)) << error;
    return path;
  }

  TempDir dir_;
  std::string key_, other_key_;
  platform::PublicKey public_key_{}, other_public_key_{};
};

TEST_F(FileSignatureTest, SigningWritesOneRecordBesideTheUnchangedFile) {
  std::string bytes = Bytes(1500000, 1);
  std::string path = dir_.WriteFile("patchinfo.ini", bytes);
  platform::PublicKey signer{};
  std::string error;
  ASSERT_TRUE(platform::SignFile(path, key_, kPatchInfo, &signer, &error)) << error;
  EXPECT_EQ(signer, public_key_);
  EXPECT_EQ(ReadFileOrEmpty(path), bytes);
  std::string record = ReadFileOrEmpty(path + ".sig");
  ASSERT_EQ(record.size(), platform::kFileSignatureSize);
  platform::FileSignature parsed;
  ASSERT_TRUE(platform::ParseFileSignature(reinterpret_cast<const uint8_t*>(record.data()),
                                           record.size(), &parsed));
  EXPECT_EQ(parsed.key, public_key_);
  EXPECT_EQ(parsed.version, platform::kFileSignatureVersion);
  platform::PublicKey found{};
  EXPECT_EQ(platform::VerifySignedFile(path, path + ".sig", kPatchInfo, &found),
            SignatureState::kValid);
  EXPECT_EQ(found, public_key_);
  EXPECT_TRUE(platform::FileSignedByTrustedKey(path, path + ".sig", kPatchInfo, {public_key_}));
  // Signing again replaces the record; an empty file can be signed too.
  ASSERT_TRUE(platform::SignFile(path, other_key_, kPatchInfo, &signer, &error)) << error;
  EXPECT_FALSE(platform::FileSignedByTrustedKey(path, path + ".sig", kPatchInfo, {public_key_}));
  std::string empty = SignedFile("empty", "", key_);
  EXPECT_TRUE(platform::FileSignedByTrustedKey(empty, empty + ".sig", kPatchInfo, {public_key_}));
  EXPECT_FALSE(platform::SignFile(dir_.Sub("missing"), key_, kPatchInfo, &signer, &error));
  EXPECT_FALSE(platform::PathMatchExists(dir_.Sub("missing*")));
  dir_.WriteFile("bad.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
  EXPECT_FALSE(platform::SignFile(path, dir_.Sub("bad.pem"), kPatchInfo, &signer, &error));
  EXPECT_NE(error.find("no Ed25519 private key"), std::string::npos) << error;
}

TEST_F(FileSignatureTest, WhatBreaksTheSignature) {
  std::string bytes = Bytes(1200000, 2);
  std::string good = SignedFile("good", bytes, key_);
  std::string record = ReadFileOrEmpty(good + ".sig");
  std::string tampered = bytes;
  tampered[1100000] ^= 1;  // in the second hashing piece
  std::string bad_signature = record;
  bad_signature[50] ^= 0x20;
  std::string future_version = record;
  future_version[96] = 3;
  struct Case {
    const char* name;
    std::string file, sig;
    SignatureState state;
  } cases[] = {
      {"changed after signing", tampered, record, SignatureState::kInvalid},
      {"grown after signing", bytes + "\n", record, SignatureState::kInvalid},
      {"broken signature", bytes, bad_signature, SignatureState::kInvalid},
      {"record cut short", bytes, record.substr(0, 111), SignatureState::kUnsigned},
      {"record with a byte more", bytes, record + "\n", SignatureState::kUnsigned},
      {"unknown format version", bytes, future_version, SignatureState::kUnsigned},
      {"no record (a page)", bytes, "<html>404 Not Found</html>", SignatureState::kUnsigned},
      {"empty record", bytes, "", SignatureState::kUnsigned},
  };
  for (const Case& c : cases) {
    std::string path = dir_.WriteFile("case", c.file);
    dir_.WriteFile("case.sig", c.sig);
    EXPECT_EQ(platform::VerifySignedFile(path, path + ".sig", kPatchInfo, nullptr), c.state)
        << c.name;
    EXPECT_FALSE(platform::FileSignedByTrustedKey(path, path + ".sig", kPatchInfo, {public_key_}))
        << c.name;
  }
  EXPECT_EQ(platform::VerifySignedFile(good, dir_.Sub("none.sig"), kPatchInfo, nullptr),
            SignatureState::kUnsigned);
  EXPECT_EQ(platform::VerifySignedFile(dir_.Sub("none"), good + ".sig", kPatchInfo, nullptr),
            SignatureState::kUnreadable);
}

// A signature holds only for the role and channel it was made for; a
// legacy record binds neither, so it holds only where no channel is named.
TEST_F(FileSignatureTest, RoleChannelAndLegacyRecords) {
  const SignatureScope kServerInfo{platform::kRoleServerInfo, ""};
  const SignatureScope kBeta{platform::kRolePatchInfo, "beta"};
  const SignatureScope kLegacy{"", ""};
  struct Case {
    const char* name;
    SignatureScope signed_for, checked_for;
    SignatureState state;
  } cases[] = {
      {"same role, no channel", kPatchInfo, kPatchInfo, SignatureState::kValid},
      {"same role and channel", kBeta, kBeta, SignatureState::kValid},
      {"server information as patch information", kServerInfo, kPatchInfo,
       SignatureState::kInvalid},
      {"patch information as server information", kPatchInfo, kServerInfo,
       SignatureState::kInvalid},
      {"manifest as patch information", {platform::kRoleManifest, ""}, kPatchInfo,
       SignatureState::kInvalid},
      {"another channel", kBeta, {platform::kRolePatchInfo, "live"}, SignatureState::kInvalid},
      {"a channel where none is named", kBeta, kPatchInfo, SignatureState::kInvalid},
      {"no channel where one is named", kPatchInfo, kBeta, SignatureState::kInvalid},
      {"channel names differ in case", kBeta, {platform::kRolePatchInfo, "Beta"},
       SignatureState::kInvalid},
      {"legacy record, no channel named", kLegacy, kPatchInfo, SignatureState::kValid},
      {"legacy record, server information", kLegacy, kServerInfo, SignatureState::kValid},
      {"legacy record where a channel is named", kLegacy, kBeta, SignatureState::kInvalid},
  };
  for (const Case& c : cases) {
    std::string path = SignedFile("info", "[version]\nserial=1\n", key_, c.signed_for);
    bool legacy = false;
    EXPECT_EQ(platform::VerifySignedFile(path, path + ".sig", c.checked_for, nullptr, &legacy),
              c.state)
        << c.name;
    EXPECT_EQ(legacy, c.signed_for.role.empty()) << c.name;
  }
}

TEST_F(FileSignatureTest, TrustedKeyList) {
  std::string path = SignedFile("info", "data", key_);
  struct Case {
    const char* name;
    std::vector<platform::PublicKey> keys;
    bool trusted;
  } cases[] = {
      {"no key trusts nobody", {}, false},
      {"the signer alone", {public_key_}, true},
      {"another key alone", {other_public_key_}, false},
      {"the signer second of two", {other_public_key_, public_key_}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::FileSignedByTrustedKey(path, path + ".sig", kPatchInfo, c.keys), c.trusted)
        << c.name;
  }
}

TEST(PublicKeyHexTest, ReadsWhatItWritesAndNothingElse) {
  platform::PublicKey key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 9 + 250);
  std::string hex = platform::PublicKeyHex(key);
  platform::PublicKey back{};
  ASSERT_TRUE(platform::ParsePublicKeyHex(hex, &back));
  EXPECT_EQ(back, key);
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(platform::ParsePublicKeyHex(upper, &back));
  for (std::string bad : {hex.substr(1), hex + "0", "g" + hex.substr(1), std::string()}) {
    EXPECT_FALSE(platform::ParsePublicKeyHex(bad, &back)) << bad;
  }
}

// A program's trailer never passes as a file signature, nor a file's record
// as a program's trailer: the magic and the signed domain text differ.
TEST_F(FileSignatureTest, ProgramAndFileSignaturesDoNotStandForEachOther) {
  std::string bytes = Bytes(3000, 3);
  std::string program = dir_.WriteFile("program", bytes);
  platform::PublicKey signer{};
  std::string error;
  ASSERT_TRUE(platform::SignProgramFile(program, key_, &signer, &error)) << error;
  std::string trailer = ReadFileOrEmpty(program).substr(bytes.size());
  std::string file = dir_.WriteFile("file", bytes);
  dir_.WriteFile("file.sig", trailer);
  EXPECT_EQ(platform::VerifySignedFile(file, file + ".sig", {}, nullptr),
            SignatureState::kUnsigned);
  // The same trailer with the file magic: the domain text still differs.
  std::string relabelled = trailer;
  relabelled.replace(104, 8, std::string(platform::kFileSignatureMagic, 8));
  dir_.WriteFile("file.sig", relabelled);
  EXPECT_EQ(platform::VerifySignedFile(file, file + ".sig", {}, nullptr),
            SignatureState::kInvalid);

  std::string record = ReadFileOrEmpty(SignedFile("data", bytes, key_, {}) + ".sig");
  record.replace(104, 8, std::string(platform::kSignatureMagic, 8));
  std::string appended = dir_.WriteFile("appended", bytes + record);
  EXPECT_EQ(platform::VerifyProgramFile(appended, nullptr), SignatureState::kInvalid);
}

// The record is Ed25519 over the role-bound message: the openssl command
// must agree, for the current and the legacy form.
TEST_F(FileSignatureTest, OpensslCommandVerifiesTheRecord) {
  std::string path = SignedFile("info", Bytes(200000, 4), key_, {platform::kRoleServerInfo, "eu"});
  dir_.WriteFile("sig", ReadFileOrEmpty(path + ".sig").substr(32, 64));
  std::string prefix = std::string(platform::kFileSignatureDomainV2) + '\0' +
                       platform::kRoleServerInfo + '\0' + "eu" + '\0';
  dir_.WriteFile("msg", prefix);
  std::string script = "cd '" + dir_.path() +
                       "' && openssl pkey -in key.pem -pubout -out pub.pem 2>/dev/null && "
                       "openssl dgst -sha512 -binary info >> msg && "
                       "openssl pkeyutl -verify -pubin -inkey pub.pem -rawin -in msg -sigfile "
                       "sig >/dev/null";
  EXPECT_EQ(std::system(script.c_str()), 0);
  SignedFile("info", Bytes(200000, 4), key_, {});
  dir_.WriteFile("sig", ReadFileOrEmpty(path + ".sig").substr(32, 64));
  dir_.WriteFile("msg", platform::kFileSignatureDomain);
  EXPECT_EQ(std::system(script.c_str()), 0);
}

}  // namespace
