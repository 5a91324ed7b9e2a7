// CRC-32 against zlib's (through python3's zlib module) and the known values
// that the name and path hashes rest on.
#include "core/crc32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

TEST(Crc32Test, KnownValues) {
  EXPECT_EQ(core::Crc32("", 0), 0u);
  EXPECT_EQ(core::Crc32("123456789", 9), 0xCBF43926u);
  // The name hash of "abc": its UTF-16LE bytes.
  EXPECT_EQ(core::Crc32("a\0b\0c\0", 6), 0xAD957AB0u);
}

TEST(Crc32Test, MatchesZlibOnDataOfManyLengths) {
  TempDir dir;
  std::mt19937 generator(802);
  std::vector<size_t> sizes = {1, 2, 3, 4, 7, 8, 15, 16, 255, 256, 1023, 4096, 65537};
  std::ostringstream names;
  std::vector<uint32_t> ours;
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string data(sizes[i], '\0');
    for (char& c : data) c = static_cast<char>(generator() & 0xFF);
    std::string name = "d" + std::to_string(i);
    dir.WriteFile(name, data);
    names << " " << dir.Sub(name);
    ours.push_back(core::Crc32(data.data(), data.size()));
  }
  std::string out = dir.Sub("zlib.txt");
  std::string command =
      "python3 -c 'import sys, zlib; [print(zlib.crc32(open(p, \"rb\").read())) for p in "
      "sys.argv[1:]]'" +
      names.str() + " > " + out;
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::istringstream zlib(ReadFileOrEmpty(out));
  for (size_t i = 0; i < sizes.size(); ++i) {
    uint32_t theirs = 0;
    ASSERT_TRUE(zlib >> theirs) << "no zlib value for size " << sizes[i];
    EXPECT_EQ(ours[i], theirs) << "size " << sizes[i];
  }
}

TEST(Crc32Test, UpdateContinuesACrc) {
  const std::string text = "data\\map\\s10.epk";
  for (size_t split = 0; split <= text.size(); ++split) {
    uint32_t first = core::Crc32(text.data(), split);
    EXPECT_EQ(core::Crc32Update(first, text.data() + split, text.size() - split),
              core::Crc32(text.data(), text.size()))
        << split;
  }
  // Nothing added, even from no buffer at all, leaves the CRC unchanged.
  EXPECT_EQ(core::Crc32Update(0x12345678u, nullptr, 0), 0x12345678u);
}

}  // namespace
