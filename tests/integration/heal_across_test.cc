// HealAcross end to end: an installation five versions behind (1.0, the
// latest 1.5), a large item that every version changes, the patch chain with
// its sizes and the manifest of 1.5 on nginx, and the built launcher with
// HealAcross in its configuration block or without it.
#include <set>

#include "tests/integration/engine_update_fixture.h"

namespace engine_testing {
namespace {

constexpr int kUpdated = 0;
constexpr int kVersions = 6;  // 1.0 to 1.5
constexpr size_t kBigBytes = 60000;

std::string Version(int i) { return "1." + std::to_string(i); }

// Incompressible bytes, different for every version.
std::string Noise(int seed, size_t size) {
  std::string out(size, '\0');
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed) * 7919u;
  for (char& c : out) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

class HealAcrossTest : public EngineUpdateTest {
 protected:
  void SetUp() override {
    EngineUpdateTest::SetUp();
    for (int i = 0; i < kVersions; ++i) {
      std::string v = "v" + std::to_string(i);
      trees_.WriteFile("src/" + v + "/world/map/big.bin", Noise(i, kBigBytes));
      trees_.WriteFile("src/" + v + "/world/map/a.txt", "map a, version " + Version(i) + "\n");
      trees_.WriteFile("src/" + v + "/ui/skin.txt", "skin\n");
      trees_.WriteFile(v + "/readme.txt", "readme " + Version(i) + "\n");
      fs::create_directories(trees_.Sub(v + "/data"));
      for (const char* a : {"world", "ui"}) {
        ASSERT_EQ(Tool("epktool", {"pack", trees_.Sub("src/" + v + "/" + a),
                                   trees_.Sub(v + "/data/" + a + ".epk")}),
                  0);
      }
    }
    for (int i = 0; i + 1 < kVersions; ++i) {
      patch_lines_across_ += MakePatch(trees_, "v" + std::to_string(i), "v" + std::to_string(i + 1),
                                       Version(i), Version(i + 1), "lzma");
      std::string name = "game(" + Version(i) + "-" + Version(i + 1) + ").epk";
      sizes_ +=
          Version(i) + "=" + std::to_string(fs::file_size(trees_.Sub("patches/" + name))) + "\n";
    }
    fs::copy(trees_.Sub("patches"), www_ + "/across", fs::copy_options::recursive);
    ASSERT_EQ(
        Tool("epktool", {"publish", trees_.Sub("v5"), "--version", "1.5", "--out", www_ + "/m5"},
             dir_.Sub("publish.out")),
        0);
  }

  void Install(const std::string& block, bool sizes) {
    fs::remove_all(install_ + "/data");
    fs::copy(trees_.Sub("v0/data"), install_ + "/data", fs::copy_options::recursive);
    fs::copy_file(trees_.Sub("v0/readme.txt"), install_ + "/readme.txt",
                  fs::copy_options::overwrite_existing);
    dir_.WriteFile("game/launcher/version.ini", "[version]\nLocalLauncher=1\nLocalGame=1.0\n");
    std::string program = install_ + "/launcher.x86_64";
    // A new file, not the old one overwritten: a process of the case before
    // may still be running it (a busy text file can't be written).
    fs::remove(program);
    fs::copy_file(Bin("launcher.x86_64"), program);
    if (!block.empty()) {
      ASSERT_EQ(Tool("launcher-tool", {"embed-config", program,
                                       dir_.WriteFile("block.ini", "[Launcher]\n" + block)}),
                0);
    }
    dir_.WriteFile("www/patchinfo.ini",
                   "[version]\nlatest_launch=1\nlatest_game=1.5\nurl=" + nginx_->Url("/across/") +
                       "\nprefix=game\nsuffix=epk\nmanifest=m5/manifest-1.5.ini\n[patch]\n" +
                       patch_lines_across_ + (sizes ? "[patch_size]\n" + sizes_ : ""));
    ClearTrace();
  }

  // The patches the run fetched.
  size_t PatchesFetched() {
    std::set<std::string> names;
    for (const std::string& line : Traced({"post", "UM_STATUS_TEXT"})) {
      size_t at = line.find("/across/game(");
      if (at != std::string::npos) names.insert(line.substr(at, line.find(')', at) - at));
    }
    return names.size();
  }

  void ExpectLatest() {
    EXPECT_NE(ReadFileOrEmpty(install_ + "/launcher/version.ini").find("LocalGame=1.5"),
              std::string::npos);
    ASSERT_EQ(Tool("epktool", {"extract", install_ + "/data/world.epk", dir_.Sub("x")}), 0);
    EXPECT_TRUE(ReadFileOrEmpty(dir_.Sub("x/map/big.bin")) == Noise(5, kBigBytes));
    EXPECT_EQ(ReadFileOrEmpty(dir_.Sub("x/map/a.txt")), "map a, version 1.5\n");
    EXPECT_EQ(Installed("readme.txt"), "readme 1.5\n");
    fs::remove_all(dir_.Sub("x"));
  }

  testing_support::TempDir trees_;
  std::string patch_lines_across_, sizes_;
};

TEST_F(HealAcrossTest, HealsAcrossFiveVersionsOnlyWhenAllowedAndSmaller) {
  struct Case {
    const char* what;
    std::string block;
    bool sizes;
    bool heals;
  } cases[] = {
      {"HealAcross=1", "HealAcross=1\n", true, true},
      {"HealAcross=0", "HealAcross=0\n", true, false},
      {"no block", "", true, false},
      {"HealAcross=1, the chain's size unknown", "HealAcross=1\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install(c.block, c.sizes);
    if (HasFatalFailure()) return;
    EXPECT_EQ(RunLauncher(), kUpdated) << ReadFileOrEmpty(dir_.Sub("out.log"));
    ExpectLatest();
    std::vector<std::string> across = Traced({"autoheal", "across"});
    if (c.heals) {
      ASSERT_EQ(across.size(), 1u);
      EXPECT_EQ(across[0].substr(across[0].size() - 5), "\theal") << across[0];
      EXPECT_EQ(Traced({"autoheal", "start", "across", "1.0", "1.5"}).size(), 1u);
      EXPECT_EQ(PatchesFetched(), 0u);
    } else {
      EXPECT_EQ(Traced({"autoheal", "start"}).size(), 0u);
      EXPECT_EQ(PatchesFetched(), 5u);
      EXPECT_EQ(across.size(), c.block == "HealAcross=1\n" ? 1u : 0u);
    }
  }
}

TEST_F(HealAcrossTest, TheChainIsTakenWhenItIsFewerBytes) {
  // The patch chain's published sizes are what the heal is measured
  // against: a chain that says it is small is taken.
  Install("HealAcross=1\n", true);
  std::string info = ReadFileOrEmpty(www_ + "/patchinfo.ini");
  size_t at = info.find("[patch_size]");
  std::string cheap = "[patch_size]\n";
  for (int i = 0; i + 1 < kVersions; ++i) cheap += Version(i) + "=10\n";
  dir_.WriteFile("www/patchinfo.ini", info.substr(0, at) + cheap);
  EXPECT_EQ(RunLauncher(), kUpdated);
  ExpectLatest();
  std::vector<std::string> across = Traced({"autoheal", "across"});
  ASSERT_EQ(across.size(), 1u);
  EXPECT_NE(across[0].find("\t50\tchain"), std::string::npos) << across[0];
  EXPECT_EQ(PatchesFetched(), 5u);
}

}  // namespace
}  // namespace engine_testing
