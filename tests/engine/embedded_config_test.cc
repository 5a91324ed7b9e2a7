// The configuration block appended to the launcher program.
#include "engine/embedded_config.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/text.h"
#include "engine/config_key.h"

namespace engine {
namespace {

std::string Utf16Ini(const std::string& utf8) {
  return std::string("\xFF\xFE") + core::Utf8ToUtf16LeBytes(utf8);
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(EmbeddedConfigTest, BlockLayoutAndRoundTrip) {
  std::string text = Utf16Ini("[Launcher]\r\nPatchInfo=http://h/patchinfo.ini\r\n");
  std::string block;
  ASSERT_TRUE(MakeConfigBlock(text, &block));
  ASSERT_GT(block.size(), kConfigHeaderSize);
  EXPECT_EQ(0, std::memcmp(block.data(), "\x74\x78\x74\x45\x6E\x63\x72\x1A", 8));
  uint32_t n = static_cast<uint8_t>(block[8]) | static_cast<uint8_t>(block[9]) << 8 |
               static_cast<uint8_t>(block[10]) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(block[11])) << 24;
  EXPECT_EQ(n, text.size());

  // The packed data is scrambled: unscrambled it starts like a raw LZMA
  // stream, whose first byte is always 0.
  std::string packed = block.substr(kConfigHeaderSize);
  ScrambleConfig(reinterpret_cast<uint8_t*>(packed.data()), packed.size());
  EXPECT_EQ(packed[0], '\0');
  EXPECT_EQ(static_cast<uint8_t>(block[kConfigHeaderSize]), kConfigKeyTable[0]);

  // Inside a program whose own code holds the marker, and followed by a
  // signature trailer, the appended block is the one found.
  std::string program =
      "\x7F"
      "ELF code txtEncr\x1A\x05\x00\x00\x00 more code";
  std::string file = program + block + std::string(112, '\x5A');
  std::string read;
  ASSERT_TRUE(ReadConfigBlock(Bytes(file), file.size(), &read));
  EXPECT_EQ(read, text);
  EXPECT_EQ(FindConfigBlock(Bytes(file), file.size()), static_cast<int64_t>(program.size()));
}

TEST(EmbeddedConfigTest, DamagedBlocksGiveNothing) {
  std::string text = Utf16Ini("[Launcher]\r\nURL=http://news/\r\n");
  std::string block;
  ASSERT_TRUE(MakeConfigBlock(text, &block));
  std::string out;
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"no block", "just a program"},
      {"header only", block.substr(0, kConfigHeaderSize)},
      {"cut short", block.substr(0, block.size() / 2)},
      {"size too large",
       block.substr(0, 8) + std::string("\xFF\xFF\xFF\x7F", 4) + block.substr(12)},
      {"size zero", block.substr(0, 8) + std::string(4, '\0') + block.substr(12)},
      {"marker too close to the end", block.substr(0, 11)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ReadConfigBlock(Bytes(c.file), c.file.size(), &out)) << c.what;
  }
  EXPECT_FALSE(MakeConfigBlock("", &out));
}

}  // namespace
}  // namespace engine
