// epktool publish and verify-install as operators run them: a second
// version published into the same folder adds only its new blobs, the
// store holds every blob under its digest, and verify-install names a
// damaged installation's differences with exit status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pack/sha256.h"
#include "tests/pack/pack_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/epktool_runner.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BinDir;
using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

using epktool_testing::Result;

// Standard error too: the refusals are said there.
Result Epktool(const std::string& args) {
  return epktool_testing::Epktool(args, "", true);
}

void MakeTree(const std::string& root, const std::string& b_contents) {
  fs::create_directories(root + "/data");
  std::ofstream(root + "/game.sh") << "#!/bin/sh\n";
  pack_test::BuildArchive(root + "/data/world.epk",
                          {{"a.txt", std::string(3000, 'a')}, {"b.txt", b_contents}});
}

TEST(EpktoolPublishTest, PublishesOnlyNewBlobsAndVerifyInstallNamesDifferences) {
  TempDir dir;
  std::string out = dir.Sub("out");
  MakeTree(dir.Sub("v1"), "b1");
  MakeTree(dir.Sub("v2"), "b2");
  Result first = Epktool("publish '" + dir.Sub("v1") + "' --version 1.0 --out '" + out + "'");
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_NE(first.out.find("store: 3 new blobs"), std::string::npos) << first.out;
  Result second = Epktool("publish '" + dir.Sub("v2") + "' --version 1.1 --out '" + out + "'");
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_NE(second.out.find("store: 1 new blobs"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("2 already there"), std::string::npos) << second.out;
  // Every blob lies under its own digest.
  int blobs = 0;
  for (const auto& e : fs::recursive_directory_iterator(out + "/store")) {
    if (!e.is_regular_file()) continue;
    ++blobs;
    std::string bytes = ReadFileOrEmpty(e.path().string());
    EXPECT_EQ(pack::Sha256BytesHex(bytes.data(), bytes.size()), e.path().filename().string());
  }
  EXPECT_EQ(blobs, 4);

  std::string manifest = out + "/manifest-1.1.ini";
  Result clean = Epktool("verify-install '" + dir.Sub("v2") + "' '" + manifest + "'");
  EXPECT_EQ(clean.status, 0) << clean.out;
  Result old = Epktool("verify-install '" + dir.Sub("v1") + "' '" + manifest + "'");
  EXPECT_EQ(old.status, 1);
  EXPECT_NE(old.out.find("damaged-item\tdata/world.epk\tb.txt"), std::string::npos) << old.out;
  fs::remove(dir.Sub("v2") + "/game.sh");
  Result missing = Epktool("verify-install '" + dir.Sub("v2") + "' '" + manifest + "'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("missing\tgame.sh"), std::string::npos) << missing.out;
}

TEST(EpktoolPublishTest, RefusesUnsafeVersionsAndForeignManifests) {
  TempDir dir;
  MakeTree(dir.Sub("v1"), "b");
  EXPECT_EQ(
      Epktool("publish '" + dir.Sub("v1") + "' --version '1.0|x' --out '" + dir.Sub("out") + "'")
          .status,
      2);
  EXPECT_FALSE(fs::exists(dir.Sub("out") + "/store"));
  std::ofstream(dir.Sub("bogus.ini")) << "[version]\nlatest_game=1\n";
  Result r = Epktool("verify-install '" + dir.Sub("v1") + "' '" + dir.Sub("bogus.ini") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("not understood"), std::string::npos) << r.out;
}

}  // namespace
