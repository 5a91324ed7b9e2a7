// launcher --verify and --repair end to end: the sample installation (version
// 1.0), its manifest and content store published on nginx beside the patch
// information, damage done to the installation, and the built launcher.
#include <fstream>

#include "pack/manifest_scan.h"
#include "tests/integration/damage.h"
#include "tests/integration/engine_update_fixture.h"

namespace engine_testing {
namespace {

using heal_testing::FlipByteBefore;

class HealTest : public EngineUpdateTest {
 protected:
  void SetUp() override {
    EngineUpdateTest::SetUp();
    Publish("v1", "1.0", "m1");
    dir_.WriteFile("game/saves/player.sav", "the player's own file\n");
  }

  // Publishes tree `tree` as `version` into www/`folder`.
  void Publish(const std::string& tree, const std::string& version, const std::string& folder) {
    ASSERT_EQ(Tool("epktool",
                   {"publish", assets_->dir.Sub(tree), "--version", version, "--out",
                    www_ + "/" + folder},
                   dir_.Sub("publish.out")),
              0);
  }

  // The patch information names `manifest` (the latest game is the
  // installed one, so no patch is due).
  void NameManifest(const std::string& manifest, const std::string& more = "") {
    dir_.WriteFile("www/patchinfo.ini",
                   "[version]\nlatest_launch=1\nlatest_game=1.0\nurl=" + nginx_->Url("/patches/") +
                       "\nserial=1\nprefix=game\nsuffix=epk\nmanifest=" + manifest + "\n" + more +
                       "[patch]\n");
  }

  // The launcher requires signed patch information, signed with key.pem,
  // which also signs the patch information file now published.
  void RequireSignatures() {
    ASSERT_EQ(Tool("launcher-tool", {"keygen", dir_.Sub("key.pem")}), 0);
    ASSERT_EQ(Tool("launcher-tool", {"keygen", dir_.Sub("other.pem")}), 0);
    std::string program = install_ + "/launcher.x86_64";
    std::string ini = dir_.WriteFile("block.ini", "[Launcher]\nSignedPatchInfo=1\n");
    ASSERT_EQ(Tool("launcher-tool", {"embed-config", program, ini}), 0);
    ASSERT_EQ(Tool("launcher-tool", {"sign", program, dir_.Sub("key.pem")}), 0);
  }
  // Signs `path` for `role`; patch information may carry no expiry here.
  void SignFile(const std::string& path, const char* key, const char* role = "patch-info") {
    std::vector<std::string> args = {"sign-file", path, "--key", dir_.Sub(key), "--role", role};
    if (std::string(role) == "patch-info") args.push_back("--no-expiry");
    ASSERT_EQ(Tool("launcher-tool", args), 0);
  }

  std::string Output() { return ReadFileOrEmpty(dir_.Sub("out.log")); }

  int Run(const char* option) {
    fs::remove(dir_.Sub("out.log"));
    return RunLauncher({option});
  }

  // epktool verify-install of the installation against the published
  // manifest of 1.0.
  int VerifyInstall() {
    return Tool("epktool", {"verify-install", install_, www_ + "/m1/manifest-1.0.ini"},
                dir_.Sub("verify.out"));
  }

};

TEST_F(HealTest, VerifyNamesEachDamageAndRepairRestoresTheVersion) {
  struct Case {
    const char* name;
    std::function<void(const std::string& install)> damage;
    const char* finding;
  };
  const Case cases[] = {
      // An item's area is its stored bytes followed by its name.
      {"flipped byte in an item",
       [](const std::string& i) { FlipByteBefore(i + "/data/world.epk", "a.txt"); },
       "damaged-item\tdata/world.epk\tmap\\a.txt"},
      {"archive cut short",
       [](const std::string& i) {
         fs::resize_file(i + "/data/ui.epk", fs::file_size(i + "/data/ui.epk") / 2);
       },
       "unreadable-archive\tdata/ui.epk"},
      {"missing archive", [](const std::string& i) { fs::remove(i + "/data/world.epk"); },
       "missing\tdata/world.epk"},
      {"missing loose file", [](const std::string& i) { fs::remove(i + "/readme.txt"); },
       "missing\treadme.txt"},
      {"file replaced by a folder",
       [](const std::string& i) {
         fs::remove(i + "/readme.txt");
         fs::create_directories(i + "/readme.txt/inside");
       },
       "not-a-file\treadme.txt"},
  };
  NameManifest("m1/manifest-1.0.ini");
  ASSERT_EQ(Run("--verify"), 0) << Output();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage(install_);
    EXPECT_EQ(Run("--verify"), 1) << Output();
    EXPECT_NE(Output().find(c.finding), std::string::npos) << Output();
    EXPECT_EQ(Run("--repair"), 0) << Output();
    EXPECT_EQ(VerifyInstall(), 0) << ReadFileOrEmpty(dir_.Sub("verify.out"));
    EXPECT_EQ(Run("--verify"), 0) << Output();
    ExpectTree("v1");
    EXPECT_EQ(Installed("saves/player.sav"), "the player's own file\n");
  }
  // The folder that stood where a file belongs was kept, moved aside.
  EXPECT_TRUE(fs::is_directory(install_ + "/readme.txt.aside/inside"));
  EXPECT_TRUE(fs::is_regular_file(install_ + "/launcher.x86_64"));
}

TEST_F(HealTest, AnExtraItemIsReportedAndLeft) {
  NameManifest("m1/manifest-1.0.ini");
  fs::copy(assets_->dir.Sub("src/v1/ui"), dir_.Sub("ui"), fs::copy_options::recursive);
  dir_.WriteFile("ui/mod.txt", "the player's mod\n");
  ASSERT_EQ(Tool("epktool", {"pack", dir_.Sub("ui"), install_ + "/data/ui.epk"}), 0);
  fs::remove(install_ + "/readme.txt");
  EXPECT_EQ(Run("--verify"), 1);
  EXPECT_NE(Output().find("extra-item\tdata/ui.epk\tmod.txt"), std::string::npos) << Output();
  EXPECT_EQ(Run("--repair"), 0) << Output();
  EXPECT_NE(Output().find("0 missing or damaged, 1 extra"), std::string::npos) << Output();
  ASSERT_EQ(Tool("epktool", {"extract", install_ + "/data/ui.epk", dir_.Sub("x")}), 0);
  EXPECT_EQ(ReadFileOrEmpty(dir_.Sub("x/mod.txt")), "the player's mod\n");
  EXPECT_EQ(Installed("readme.txt"), ReadFileOrEmpty(assets_->dir.Sub("v1/readme.txt")));
}

TEST_F(HealTest, KilledAtAnyWriteOfARepairTheNextRunRepairs) {
  NameManifest("m1/manifest-1.0.ini");
  FlipByteBefore(install_ + "/data/world.epk", "a.txt");
  fs::remove(install_ + "/data/ui.epk");
  fs::remove(install_ + "/readme.txt");
  const std::string damaged = dir_.Sub("damaged");
  fs::copy(install_, damaged, fs::copy_options::recursive);
  int crashes = 0;
  for (int k = 1; k <= 400; ++k) {
    fs::remove_all(install_);
    fs::copy(damaged, install_, fs::copy_options::recursive);
    int status = RunLauncher({"--repair"}, {"LAUNCHER_FAULT=crash-write:" + std::to_string(k)});
    if (status == 0) break;  // k is past the last write
    ASSERT_EQ(status, 86) << "write " << k;
    ++crashes;
    // The archive being patched opens (as its old, damaged self or its new one).
    ASSERT_EQ(Tool("epktool", {"list", install_ + "/data/world.epk"}, dir_.Sub("v.out")), 0)
        << "write " << k;
    ASSERT_EQ(Run("--repair"), 0) << "rerun after write " << k << "\n" << Output();
    ASSERT_EQ(VerifyInstall(), 0) << "rerun after write " << k;
    for (const auto& entry : fs::recursive_directory_iterator(install_)) {
      std::string name = entry.path().filename().string();
      bool leftover = name.size() == 64 || name == "repair.epk" ||
                      name.find(".rebuilt") != std::string::npos ||
                      name.find("-journal") != std::string::npos;
      ASSERT_FALSE(leftover) << entry.path() << " after write " << k;
    }
  }
  EXPECT_GT(crashes, 5);
}

TEST_F(HealTest, ATamperedBlobIsRefusedAndTheNextMirrorServesIt) {
  fs::copy(www_ + "/m1", www_ + "/m0", fs::copy_options::recursive);
  std::string readme = ReadFileOrEmpty(assets_->dir.Sub("v1/readme.txt"));
  for (const auto& entry : fs::recursive_directory_iterator(www_ + "/m0/store")) {
    if (entry.is_regular_file() && ReadFileOrEmpty(entry.path().string()) == readme) {
      std::ofstream(entry.path()) << "tampered\n";
    }
  }
  NameManifest("m0/manifest-1.0.ini," + nginx_->Url("/m1/manifest-1.0.ini"));
  fs::remove(install_ + "/readme.txt");
  EXPECT_EQ(Run("--repair"), 0) << Output();
  EXPECT_NE(Output().find("is damaged; trying the next mirror"), std::string::npos) << Output();
  EXPECT_EQ(Installed("readme.txt"), readme);
  EXPECT_EQ(VerifyInstall(), 0);
}

TEST_F(HealTest, AManifestOfAnotherVersionOrNoneIsRefusedWithNothingWritten) {
  fs::remove(install_ + "/readme.txt");
  Publish("v2", "1.1", "m2");
  NameManifest("m2/manifest-1.1.ini");
  EXPECT_EQ(Run("--repair"), 1);
  EXPECT_NE(Output().find("the manifest is of version 1.1"), std::string::npos) << Output();
  NameManifest("");
  EXPECT_EQ(Run("--verify"), 1);
  EXPECT_NE(Output().find("publishes no manifest"), std::string::npos) << Output();
  NameManifest("nowhere/manifest-1.0.ini");
  EXPECT_EQ(Run("--repair"), 1);
  EXPECT_NE(Output().find("could not be downloaded"), std::string::npos) << Output();
  EXPECT_FALSE(fs::exists(install_ + "/readme.txt"));
  // A server that can't be reached ends the check instead of waiting on.
  nginx_.reset();
  EXPECT_EQ(Run("--verify"), 1);
  EXPECT_NE(Output().find("the patch information could not be had"), std::string::npos) << Output();
}

TEST_F(HealTest, UnderSignedPatchInfoOnlyATrustedManifestIsUsed) {
  RequireSignatures();
  if (HasFatalFailure()) return;
  std::string manifest = www_ + "/m1/manifest-1.0.ini";
  std::string sha;
  uint64_t size = 0;
  ASSERT_TRUE(pack::FileSha256(manifest, &sha, &size));
  struct Case {
    const char* name;
    std::string more;          // lines added to the patch information
    const char* manifest_key;  // the manifest's .sig, or none
    bool trusted;
  } cases[] = {
      {"no signature and no digest", "", nullptr, false},
      {"another signer", "", "other.pem", false},
      {"a digest that differs", "manifest_sha256=" + std::string(64, '0') + "\n", "key.pem", false},
      {"signed by the launcher's signer", "", "key.pem", true},
      {"named by its digest", "manifest_sha256=" + sha + "\n", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(install_ + "/readme.txt");
    fs::remove(manifest + ".sig");
    if (c.manifest_key) SignFile(manifest, c.manifest_key, "manifest");
    NameManifest("m1/manifest-1.0.ini", c.more);
    SignFile(www_ + "/patchinfo.ini", "key.pem");
    EXPECT_EQ(Run("--repair"), c.trusted ? 0 : 1) << Output();
    EXPECT_EQ(fs::exists(install_ + "/readme.txt"), c.trusted) << Output();
    if (!c.trusted) {
      EXPECT_NE(Output().find(c.more.empty() ? "no valid signature" : "SHA-256 is not"),
                std::string::npos)
          << Output();
    }
  }
}

}  // namespace
}  // namespace engine_testing
