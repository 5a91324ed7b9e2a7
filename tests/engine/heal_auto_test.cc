// The patch chain's size that HealAcross weighs a heal against.
#include "engine/heal_auto.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace engine {
namespace {

TEST(PatchChainBytesTest, SumsTheSizesAlongTheChainOrHasNone) {
  testing_support::TempDir dir;
  const std::string patch = "[patch]\n1.0=1.1[]\n1.1=1.2[]\n1.2=1.3[]\n";
  struct Case {
    const char* what;
    std::string text;
    const char* from;
    std::optional<uint64_t> bytes;
  } cases[] = {
      {"three patches", patch + "[patch_size]\n1.0=100\n1.1= 20 \n1.2=3\n", "1.0", 123},
      {"from the middle", patch + "[patch_size]\n1.1=20\n1.2=3\n", "1.1", 23},
      {"current already", patch, "1.3", 0},
      {"a size missing", patch + "[patch_size]\n1.0=100\n1.2=3\n", "1.0", std::nullopt},
      {"a size that isn't bytes", patch + "[patch_size]\n1.0=100\n1.1=2e3\n1.2=3\n", "1.0",
       std::nullopt},
      {"a negative size", patch + "[patch_size]\n1.0=100\n1.1=-2\n1.2=3\n", "1.0", std::nullopt},
      {"sizes that overflow",
       patch + "[patch_size]\n1.0=9999999999999999999\n1.1=9999999999999999999\n1.2=1\n", "1.0",
       std::nullopt},
      {"no way on", "[patch]\n1.0=1.1[]\n[patch_size]\n1.0=100\n1.1=1\n", "1.0", std::nullopt},
      {"a circle", "[patch]\n1.0=1.1[]\n1.1=1.0[]\n[patch_size]\n1.0=1\n1.1=1\n", "1.0",
       std::nullopt},
  };
  for (const Case& c : cases) {
    std::string file = dir.WriteFile("patchinfo.ini", "[version]\nlatest_game=1.3\n" + c.text);
    EXPECT_EQ(PatchChainBytes(file, c.from, "1.3"), c.bytes) << c.what;
  }
}

}  // namespace
}  // namespace engine
