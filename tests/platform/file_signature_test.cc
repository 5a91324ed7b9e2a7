// Detached file signatures (FILE.sig): what signing writes, what breaks a
// signature, the same-signer check against a program, the separation from
// program signatures, and a cross-check with the openssl command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/file.h"
#include "platform/signature.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::SignatureState;
using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

// Bytes that cross the hashing pieces (1 MiB).
std::string Bytes(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 167 + seed) ^ (i >> 11));
  return bytes;
}

class FileSignatureTest : public testing::Test {
 protected:
  void SetUp() override {
    key_ = dir_.Sub("key.pem");
    other_key_ = dir_.Sub("other.pem");
    std::string error;
    ASSERT_TRUE(platform::GenerateSigningKey(key_, &public_key_, &error)) << error;
    platform::PublicKey other{};
    ASSERT_TRUE(platform::GenerateSigningKey(other_key_, &other, &error)) << error;
    reference_ = dir_.WriteFile("launcher", Bytes(4000, 5));
    ASSERT_TRUE(platform::SignProgramFile(reference_, key_, &other, &error)) << error;
  }

  std::string SignedFile(const std::string& name, const std::string& bytes,
                         const std::string& key) {
    std::string path = dir_.WriteFile(name, bytes);
    platform::PublicKey signer{};
    std::string error;
    EXPECT_TRUE(platform::SignFile(path, key, &signer, &error)) << error;
    return path;
  }

  TempDir dir_;
  std::string key_, other_key_, reference_;
  platform::PublicKey public_key_{};
};

TEST_F(FileSignatureTest, SigningWritesOneRecordBesideTheUnchangedFile) {
  std::string bytes = Bytes(1500000, 1);
  std::string path = dir_.WriteFile("patchinfo.ini", bytes);
  platform::PublicKey signer{};
  std::string error;
  ASSERT_TRUE(platform::SignFile(path, key_, &signer, &error)) << error;
  EXPECT_EQ(signer, public_key_);
  EXPECT_EQ(ReadFileOrEmpty(path), bytes);
  std::string record = ReadFileOrEmpty(path + ".sig");
  ASSERT_EQ(record.size(), platform::kFileSignatureSize);
  platform::FileSignature parsed;
  ASSERT_TRUE(platform::ParseFileSignature(reinterpret_cast<const uint8_t*>(record.data()),
                                           record.size(), &parsed));
  EXPECT_EQ(parsed.key, public_key_);
  platform::PublicKey found{};
  EXPECT_EQ(platform::VerifySignedFile(path, path + ".sig", &found), SignatureState::kValid);
  EXPECT_EQ(found, public_key_);
  EXPECT_TRUE(platform::FileSignedBySameSigner(path, path + ".sig", reference_));
  // Signing again replaces the record; an empty file can be signed too.
  ASSERT_TRUE(platform::SignFile(path, other_key_, &signer, &error)) << error;
  EXPECT_FALSE(platform::FileSignedBySameSigner(path, path + ".sig", reference_));
  std::string empty = SignedFile("empty", "", key_);
  EXPECT_TRUE(platform::FileSignedBySameSigner(empty, empty + ".sig", reference_));
  EXPECT_FALSE(platform::SignFile(dir_.Sub("missing"), key_, &signer, &error));
  EXPECT_FALSE(platform::PathMatchExists(dir_.Sub("missing*")));
}

TEST_F(FileSignatureTest, WhatBreaksTheSignatureAndTheSigner) {
  std::string bytes = Bytes(1200000, 2);
  std::string good = SignedFile("good", bytes, key_);
  std::string record = ReadFileOrEmpty(good + ".sig");
  std::string tampered = bytes;
  tampered[1100000] ^= 1;  // in the second hashing piece
  std::string bad_signature = record;
  bad_signature[50] ^= 0x20;
  std::string other_key_record = ReadFileOrEmpty(SignedFile("foreign", bytes, other_key_) + ".sig");
  struct Case {
    const char* name;
    std::string file, sig;
    SignatureState state;
  } cases[] = {
      {"changed after signing", tampered, record, SignatureState::kInvalid},
      {"grown after signing", bytes + "\n", record, SignatureState::kInvalid},
      {"broken signature", bytes, bad_signature, SignatureState::kInvalid},
      {"another signer", bytes, other_key_record, SignatureState::kValid},
      {"record cut short", bytes, record.substr(0, 111), SignatureState::kUnsigned},
      {"record with a byte more", bytes, record + "\n", SignatureState::kUnsigned},
      {"no record (a page)", bytes, "<html>404 Not Found</html>", SignatureState::kUnsigned},
      {"empty record", bytes, "", SignatureState::kUnsigned},
  };
  for (const Case& c : cases) {
    std::string path = dir_.WriteFile("case", c.file);
    dir_.WriteFile("case.sig", c.sig);
    EXPECT_EQ(platform::VerifySignedFile(path, path + ".sig", nullptr), c.state) << c.name;
    EXPECT_FALSE(platform::FileSignedBySameSigner(path, path + ".sig", reference_)) << c.name;
  }
  EXPECT_EQ(platform::VerifySignedFile(good, dir_.Sub("none.sig"), nullptr),
            SignatureState::kUnsigned);
  EXPECT_EQ(platform::VerifySignedFile(dir_.Sub("none"), good + ".sig", nullptr),
            SignatureState::kUnreadable);
  // An unsigned or broken reference accepts nothing.
  std::string plain = dir_.WriteFile("plain-launcher", Bytes(4000, 5));
  EXPECT_FALSE(platform::FileSignedBySameSigner(good, good + ".sig", plain));
  EXPECT_FALSE(platform::FileSignedBySameSigner(good, good + ".sig", dir_.Sub("none")));
  EXPECT_TRUE(platform::FileSignedBySameSigner(good, good + ".sig", reference_));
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
  EXPECT_EQ(platform::VerifySignedFile(file, file + ".sig", nullptr), SignatureState::kUnsigned);
  // The same trailer with the file magic: the domain text still differs.
  std::string relabelled = trailer;
  relabelled.replace(104, 8, std::string(platform::kFileSignatureMagic, 8));
  dir_.WriteFile("file.sig", relabelled);
  EXPECT_EQ(platform::VerifySignedFile(file, file + ".sig", nullptr), SignatureState::kInvalid);

  std::string record = ReadFileOrEmpty(SignedFile("data", bytes, key_) + ".sig");
  record.replace(104, 8, std::string(platform::kSignatureMagic, 8));
  std::string appended = dir_.WriteFile("appended", bytes + record);
  EXPECT_EQ(platform::VerifyProgramFile(appended, nullptr), SignatureState::kInvalid);
}

// The record is Ed25519 over the file domain text and the SHA-512 of the
// file: the openssl command must agree.
TEST_F(FileSignatureTest, OpensslCommandVerifiesTheRecord) {
  std::string path = SignedFile("info", Bytes(200000, 4), key_);
  dir_.WriteFile("sig", ReadFileOrEmpty(path + ".sig").substr(32, 64));
  std::string script = "cd '" + dir_.path() +
                       "' && openssl pkey -in key.pem -pubout -out pub.pem 2>/dev/null && "
                       "printf '%s' '" +
                       std::string(platform::kFileSignatureDomain) +
                       "' > msg && openssl dgst -sha512 -binary info >> msg && "
                       "openssl pkeyutl -verify -pubin -inkey pub.pem -rawin -in msg -sigfile "
                       "sig >/dev/null";
  EXPECT_EQ(std::system(script.c_str()), 0);
}

}  // namespace
