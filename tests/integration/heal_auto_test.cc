// The update's automatic heal end to end: the sample installation (1.0), the
// update server (nginx) with its patches and the manifest of the latest
// version (1.2) beside them, and the built launcher. Where the patch chain
// ends (no patch leads on, a damaged archive) the launcher heals to 1.2 and
// goes on; without a usable manifest it ends as it always did.
#include "pack/manifest_scan.h"
#include "tests/integration/engine_update_fixture.h"

namespace engine_testing {
namespace {

constexpr int kUpdated = 0;
constexpr int kNotCompleted = 1;
constexpr int kNoPatchPath = 2;
constexpr int kCrashed = 86;

class HealAutoTest : public EngineUpdateTest {
 protected:
  void SetUp() override {
    EngineUpdateTest::SetUp();
    ASSERT_EQ(Tool("epktool",
                   {"publish", assets_->dir.Sub("v3"), "--version", "1.2", "--out", www_ + "/m3"},
                   dir_.Sub("publish.out")),
              0);
    dir_.WriteFile("game/saves/player.sav", "the player's own file\n");
  }

  // The patch information with `patch_lines` and, unless empty, `manifest`.
  void Publish(const std::string& patch_lines, const std::string& manifest) {
    dir_.WriteFile("www/patchinfo.ini",
                   "[version]\nlatest_launch=1\nlatest_game=1.2\nurl=" + nginx_->Url("/patches/") +
                       "\nprefix=game\nsuffix=epk\n" +
                       (manifest.empty() ? "" : "manifest=" + manifest + "\n") + "[patch]\n" +
                       patch_lines);
  }

  std::string Output() { return ReadFileOrEmpty(dir_.Sub("out.log")); }
  std::vector<std::string> AutoHeal() { return Traced({"autoheal"}); }
  bool Traces(const std::string& line) {
    std::vector<std::string> lines = AutoHeal();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  void ExpectHealedTo12() {
    EXPECT_NE(VersionIni().find("LocalGame=1.2\r\n"), std::string::npos) << VersionIni();
    ExpectTree("v3");
    EXPECT_EQ(Installed("docs/notes.txt"), "notes of 3\n");
    EXPECT_EQ(Installed("saves/player.sav"), "the player's own file\n");
  }
  void Reset() {
    fs::remove_all(install_ + "/data");
    fs::copy(assets_->dir.Sub("v1/data"), install_ + "/data", fs::copy_options::recursive);
    fs::copy_file(assets_->dir.Sub("v1/readme.txt"), install_ + "/readme.txt",
                  fs::copy_options::overwrite_existing);
    fs::remove_all(install_ + "/docs");
    dir_.WriteFile("game/launcher/version.ini",
                   "; installed versions\r\n[version]\r\nLocalLauncher=1\r\nLocalGame=1.0\r\n");
    ClearTrace();
    fs::remove(dir_.Sub("out.log"));
  }
};

TEST_F(HealAutoTest, WhereNoPatchLeadsOnTheLauncherHealsAndTheGameStarts) {
  struct Case {
    const char* what;
    std::string patch_lines;
    const char* from;  // the version healed from
  } cases[] = {
      {"no line for 1.0", "1.1=1.2[]\n", "1.0"},
      {"a line that can't be read", "1.0=1.1[0123abcd\n", "1.0"},
      {"a circle, once 1.1 is reached", "1.0=1.1[]\n1.1=1.0[]\n", "1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Publish(c.patch_lines, "m3/manifest-1.2.ini");
    // Hidden mode starts the game by itself once the update is done.
    EXPECT_EQ(RunLauncher({"web", "77"}, {"DEMO_GAME_SECONDS=0"}), kUpdated) << Output();
    EXPECT_TRUE(Traced({"box"}).empty());
    EXPECT_TRUE(Traced({"start", "/bin/true"}).empty()) << "the manual page was opened";
    EXPECT_EQ(Traced({"start", install_ + "/demo-game"}).size(), 1u);
    EXPECT_TRUE(Traces("autoheal\tdone\t1.2")) << testing::PrintToString(AutoHeal());
    std::vector<std::string> started = Traced({"autoheal", "start"});
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(
        started[0].rfind("autoheal\tstart\tno-patch-path\t" + std::string(c.from) + "\t1.2\t", 0),
        0u)
        << started[0];
    EXPECT_EQ(Traced({"send", "UM_GAME_VERSION", "1.2"}).size(), 1u);
    EXPECT_EQ(Traced({"post", "UM_UPDATE_DONE"}).size(), 1u);
    ExpectHealedTo12();
  }
}

TEST_F(HealAutoTest, APatchThatMeetsADamagedArchiveHeals) {
  std::string world = install_ + "/data/world.epk";
  std::string whole = ReadFileOrEmpty(world);
  dir_.WriteFile("game/data/world.epk", whole.substr(0, whole.size() / 2));
  Publish(patch_lines_, "m3/manifest-1.2.ini");
  // The archive's report box is answered Yes (go on), as it always was.
  EXPECT_EQ(RunLauncher({}, {"LAUNCHER_ANSWERS=yes"}), kUpdated) << Output();
  // The archive's report, then the console's question at the end.
  std::vector<std::string> boxes = Traced({"box"});
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  EXPECT_NE(boxes[0].find("ReadEPKTableFailed"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[1].find("Start the game now?"), std::string::npos) << boxes[1];
  std::vector<std::string> started = Traced({"autoheal", "start"});
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].rfind("autoheal\tstart\tdamaged-archive\t1.0\t1.2\t", 0), 0u) << started[0];
  EXPECT_EQ(Traced({"post", "UM_UPDATE_DONE"}).size(), 1u);
  // The status line said what was going on while it healed.
  bool said = false;
  for (const std::string& line : Traced({"post", "UM_STATUS_TEXT"})) {
    said = said || line.find("Checking the game's files against version 1.2") != std::string::npos;
  }
  EXPECT_TRUE(said);
  ExpectHealedTo12();
}

// Without a manifest, or with one that can't be used, both ends are what
// they always were: the same box, page, status and version.
TEST_F(HealAutoTest, WithoutAUsableManifestTheDeadEndsStayAsTheyWere) {
  ASSERT_EQ(Tool("epktool",
                 {"publish", assets_->dir.Sub("v2"), "--version", "1.1", "--out", www_ + "/m2"},
                 dir_.Sub("publish.out")),
            0);
  fs::remove_all(www_ + "/m3/store");
  fs::create_directories(www_ + "/broken/store");
  fs::copy_file(www_ + "/m3/manifest-1.2.ini", www_ + "/broken/manifest-1.2.ini");
  struct Case {
    const char* what;
    std::string manifest;
    bool autoheal_lines;  // something was tried and traced
  } cases[] = {
      {"no manifest", "", false},
      {"a manifest of another version", "m2/manifest-1.1.ini", true},
      {"a manifest that isn't there", "nowhere/manifest-1.2.ini", true},
      {"a manifest whose blobs are not there", "broken/manifest-1.2.ini", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Publish("1.1=1.2[]\n", c.manifest);
    EXPECT_EQ(RunLauncher(), kNoPatchPath);
    EXPECT_EQ(Traced({"box"}), std::vector<std::string>{"box\tError\tPatchNotFound\tok\tok"});
    EXPECT_EQ(Traced({"start"}),
              std::vector<std::string>{"start\t/bin/true\thttp://manual.example/full-game\t"});
    EXPECT_EQ(Traced({"exit"}), std::vector<std::string>{"exit\t2"});
    EXPECT_NE(VersionIni().find("LocalGame=1.0\r\n"), std::string::npos);
    EXPECT_EQ(AutoHeal().empty(), !c.autoheal_lines) << testing::PrintToString(AutoHeal());
    EXPECT_FALSE(Traces("autoheal\tdone\t1.2"));

    Reset();
    std::string whole = ReadFileOrEmpty(install_ + "/data/world.epk");
    dir_.WriteFile("game/data/world.epk", whole.substr(0, whole.size() / 2));
    Publish(patch_lines_, c.manifest);
    EXPECT_EQ(RunLauncher({}, {"LAUNCHER_ANSWERS=yes"}), kNotCompleted);
    EXPECT_EQ(EngineStatus().back(),
              "The patch to version 1.1 could not be applied. The game stays at version 1.0.");
    EXPECT_TRUE(Traced({"post", "UM_UPDATE_DONE"}).empty());
    EXPECT_EQ(Traced({"exit"}), std::vector<std::string>{"exit\t1"});
    EXPECT_NE(VersionIni().find("LocalGame=1.0\r\n"), std::string::npos);
    EXPECT_FALSE(Traces("autoheal\tdone\t1.2"));
  }
}

// Under signed patch information the manifest counts only when the signed
// file names its SHA-256 (or its own signature is the launcher's signer's):
// an untrusted one changes nothing, exactly as for --repair.
TEST_F(HealAutoTest, UnderSignedPatchInfoOnlyATrustedManifestHeals) {
  ASSERT_EQ(Tool("launcher-tool", {"keygen", dir_.Sub("key.pem")}), 0);
  std::string program = install_ + "/launcher.x86_64";
  std::string block = dir_.WriteFile("block.ini", "[Launcher]\nSignedPatchInfo=1\n");
  ASSERT_EQ(Tool("launcher-tool", {"embed-config", program, block}), 0);
  ASSERT_EQ(Tool("launcher-tool", {"sign", program, dir_.Sub("key.pem")}), 0);
  ASSERT_EQ(Tool("launcher-tool", {"sign-file", www_ + "/serverinfo.ini", "--key",
                                   dir_.Sub("key.pem"), "--role", "server-info"}),
            0);
  std::string sha;
  uint64_t size = 0;
  ASSERT_TRUE(pack::FileSha256(www_ + "/m3/manifest-1.2.ini", &sha, &size));
  struct Case {
    const char* what;
    std::string digest_line;
    bool heals;
  } cases[] = {
      {"neither its digest nor a signature", "", false},
      {"another digest", "manifest_sha256=" + std::string(64, '0') + "\n", false},
      {"its digest in the signed file", "manifest_sha256=" + sha + "\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    dir_.WriteFile(
        "www/patchinfo.ini",
        "[version]\nlatest_launch=1\nlatest_game=1.2\nserial=1\nurl=" + nginx_->Url("/patches/") +
            "\nprefix=game\nsuffix=epk\nmanifest=m3/manifest-1.2.ini\n" + c.digest_line +
            "[patch]\n");
    ASSERT_EQ(Tool("launcher-tool", {"sign-file", www_ + "/patchinfo.ini", "--key",
                                     dir_.Sub("key.pem"), "--role", "patch-info", "--no-expiry"}),
              0);
    EXPECT_EQ(RunLauncher(), c.heals ? kUpdated : kNoPatchPath) << Output();
    EXPECT_EQ(Traced({"box", "Error", "PatchNotFound"}).size(), c.heals ? 0u : 1u);
    EXPECT_EQ(Traces("autoheal\tdone\t1.2"), c.heals);
    if (c.heals) {
      ExpectHealedTo12();
    } else {
      EXPECT_EQ(Installed("readme.txt"), ReadFileOrEmpty(assets_->dir.Sub("v1/readme.txt")));
      EXPECT_NE(VersionIni().find("LocalGame=1.0\r\n"), std::string::npos);
    }
  }
}

TEST_F(HealAutoTest, KilledAtAnyWriteOfAHealTheNextRunCompletesIt) {
  Publish("", "m3/manifest-1.2.ini");
  int crashes = 0;
  // Every third write point: the archive rebuilds, the patch walk's
  // journal and commit, the loose files and version.ini all lie among
  // them.
  for (int k = 1; k <= 600; k += 3) {
    Reset();
    int status = RunLauncher({}, {"LAUNCHER_FAULT=crash-write:" + std::to_string(k)});
    if (status == kUpdated) break;  // k is past the last write
    ASSERT_EQ(status, kCrashed) << "write " << k << "\n" << Output();
    ++crashes;
    // Every archive opens, as its old self or its new one.
    for (const char* a : {"/data/world.epk", "/data/ui.epk"}) {
      ASSERT_EQ(Tool("epktool", {"list", install_ + a}, dir_.Sub("list.out")), 0)
          << a << " after write " << k;
    }
    ClearTrace();
    ASSERT_EQ(RunLauncher(), kUpdated) << "rerun after write " << k << "\n" << Output();
    ExpectHealedTo12();
    if (HasFailure()) return;
  }
  EXPECT_GT(crashes, 5);
}

}  // namespace
}  // namespace engine_testing
