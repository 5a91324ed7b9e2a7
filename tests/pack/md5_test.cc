// MD5: RFC 1321's test suite in memory and from files, files around the
// boundary of the pieces read against md5sum, and the failures that leave
// the output alone.
#include "pack/md5.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/fault.h"
#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

struct Vector {
  const char* message;
  const char* digest;
};

// RFC 1321, appendix A.5.
const Vector kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890"
     "1234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// md5sum's digest of a file, or "" when it could not be run.
std::string Md5sum(const TempDir& dir, const std::string& path) {
  std::string out = dir.Sub("md5sum.out");
  if (std::system(("md5sum '" + path + "' > '" + out + "'").c_str()) != 0) return "";
  return ReadFileOrEmpty(out).substr(0, 32);
}

std::string FileHex(const std::string& path, size_t view_bytes) {
  uint8_t digest[16];
  if (!pack::DigestFileWithViewSize(path, digest, view_bytes)) return "failed";
  return pack::DigestHex(digest);
}

TEST(Md5Test, Rfc1321SuiteInMemoryAndFromFiles) {
  TempDir dir;
  for (const Vector& v : kRfc1321Suite) {
    SCOPED_TRACE(v.message);
    EXPECT_EQ(pack::DigestBytesHex(v.message, std::strlen(v.message)), v.digest);
    if (*v.message == '\0') continue;  // an empty file has no digest; see below
    std::string path = dir.WriteFile("vector", v.message);
    uint8_t digest[16];
    ASSERT_TRUE(pack::DigestFile(path, digest));
    EXPECT_EQ(pack::DigestHex(digest), v.digest);
  }
}

TEST(Md5Test, PiecesOfAnyLengthGiveTheDigestOfTheWhole) {
  const std::string message = RandomBytes(300, 7);
  const std::string whole = pack::DigestBytesHex(message.data(), message.size());
  for (size_t first = 0; first <= message.size(); ++first) {
    for (size_t second : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}}) {
      size_t middle = std::min(second, message.size() - first);
      pack::Md5 md5;
      md5.Update(message.data(), first);
      md5.Update(nullptr, 0);
      md5.Update(message.data() + first, middle);
      md5.Update(message.data() + first + middle, message.size() - first - middle);
      uint8_t digest[16];
      md5.Final(digest);
      ASSERT_EQ(pack::DigestHex(digest), whole) << first << "+" << middle;
    }
  }
  // Final starts the next digest: the empty message follows.
  pack::Md5 md5;
  md5.Update("abc", 3);
  uint8_t digest[16];
  md5.Final(digest);
  md5.Final(digest);
  EXPECT_EQ(pack::DigestHex(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5Test, FilesAroundTheViewBoundaryMatchMd5sum) {
  TempDir dir;
  const size_t granule = platform::AllocationGranularity();
  const size_t view = 2 * granule;
  for (size_t size : {size_t{1}, granule - 1, granule, view - 1, view, view + 1, 3 * view,
                      3 * view + 17, size_t{1} << 20}) {
    SCOPED_TRACE(size);
    std::string path = dir.WriteFile("data", RandomBytes(size, static_cast<unsigned>(size)));
    std::string expected = Md5sum(dir, path);
    ASSERT_EQ(expected.size(), 32u);
    EXPECT_EQ(FileHex(path, view), expected);
    EXPECT_EQ(FileHex(path, granule), expected);
    EXPECT_EQ(FileHex(path, view + granule / 2), expected) << "view rounded down";
    EXPECT_EQ(FileHex(path, 0), expected) << "view of one granule";
    uint8_t digest[16];
    ASSERT_TRUE(pack::DigestFile(path, digest));
    EXPECT_EQ(pack::DigestHex(digest), expected);
  }
}

TEST(Md5Test, FailuresLeaveTheOutputUntouched) {
  TempDir dir;
  const std::string paths[] = {"", dir.Sub("missing"), dir.WriteFile("empty", ""), dir.path()};
  for (const std::string& path : paths) {
    uint8_t digest[16];
    std::memset(digest, 0x5A, sizeof(digest));
    EXPECT_FALSE(pack::DigestFile(path, digest)) << path;
    for (uint8_t b : digest) ASSERT_EQ(b, 0x5A) << path;
  }
}

TEST(Md5Test, AFailingReadFailsAndAShortOneIsReadOn) {
  TempDir dir;
  const size_t granule = platform::AllocationGranularity();
  std::string path = dir.WriteFile("data", RandomBytes(3 * granule + 5, 3));
  const std::string expected = Md5sum(dir, path);
  platform::SetFaultPlan({platform::FaultKind::kShortRead, 1});
  EXPECT_EQ(FileHex(path, granule), expected);
  platform::SetFaultPlan({platform::FaultKind::kFailRead, 3});
  uint8_t digest[16];
  std::memset(digest, 0x5A, sizeof(digest));
  EXPECT_FALSE(pack::DigestFileWithViewSize(path, digest, granule));
  for (uint8_t b : digest) ASSERT_EQ(b, 0x5A);
  platform::ClearFaultPlan();
}

TEST(Md5Test, HexIsLowerCaseWithoutSeparators) {
  uint8_t digest[16];
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<uint8_t>(i * 17 + (i == 15 ? 0 : 0x0A));
  digest[0] = 0x00;
  digest[15] = 0xFF;
  EXPECT_EQ(pack::DigestHex(digest), "001b2c3d4e5f708192a3b4c5d6e7f8ff");
}

}  // namespace
