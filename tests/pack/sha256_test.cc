// SHA-256: the published test vectors in memory, whole files read in pieces
// of any size, the failures of the file digest, and a cross-check with
// sha256sum.
#include "pack/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/temp_dir.h"

namespace pack {
namespace {

using testing_support::TempDir;

TEST(Sha256Test, PublishedVectorsAndIncrementalUpdates) {
  EXPECT_EQ(Sha256BytesHex("", 0),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256BytesHex("abc", 3),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(Sha256BytesHex(two_blocks.data(), two_blocks.size()),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million "a" fed in uneven pieces, and the object used twice.
  Sha256 sha;
  std::string a(1001, 'a');
  for (int i = 0; i < 1000; ++i) sha.Update(a.data(), i % 2 ? 999 : 1001);
  sha.Update(a.data(), 0);
  uint8_t digest[kSha256Bytes];
  ASSERT_TRUE(sha.Final(digest));
  EXPECT_EQ(Sha256Hex(digest), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  sha.Update("abc", 3);
  ASSERT_TRUE(sha.Final(digest));
  EXPECT_EQ(Sha256Hex(digest), Sha256BytesHex("abc", 3));
}

TEST(Sha256Test, FilesInAnyPiecesAndFailures) {
  TempDir dir;
  std::string bytes((1 << 20) + 1, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 13));
  std::string path = dir.WriteFile("patch.epk", bytes);
  std::string expected = Sha256BytesHex(bytes.data(), bytes.size());
  uint8_t digest[kSha256Bytes];
  ASSERT_TRUE(Sha256File(path, digest));  // one whole piece and one byte
  EXPECT_EQ(Sha256Hex(digest), expected);
  for (size_t piece : {size_t{1} << 20, size_t{4096}, size_t{63}, bytes.size() + 10}) {
    ASSERT_TRUE(Sha256FileInPieces(path, digest, piece)) << piece;
    EXPECT_EQ(Sha256Hex(digest), expected) << piece;
  }
  // Failures leave the output alone.
  uint8_t untouched[kSha256Bytes];
  std::fill(std::begin(untouched), std::end(untouched), 0xA5);
  std::string empty = dir.WriteFile("empty", "");
  for (const std::string& bad : {empty, dir.Sub("missing"), std::string(), dir.path()}) {
    uint8_t out[kSha256Bytes];
    std::fill(std::begin(out), std::end(out), 0xA5);
    EXPECT_FALSE(Sha256File(bad, out)) << bad;
    EXPECT_TRUE(std::equal(std::begin(out), std::end(out), std::begin(untouched))) << bad;
  }
  // An independent implementation agrees.
  std::string command = "sha256sum '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[128] = {};
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
  pclose(pipe);
  EXPECT_EQ(std::string(line).substr(0, 64), expected);
}

}  // namespace
}  // namespace pack
