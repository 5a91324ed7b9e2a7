// Patches whose names differ in letter case from the installation, end to end:
// the built launcher against nginx. A patch made where names ignore case
// patches the installation exactly as a patch of the same case does; an
// installation holding two names that differ only in case refuses it with
// nothing changed; and a patched start script stays one the game starts by.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "tests/integration/engine_update_fixture.h"

namespace engine_testing {
namespace {

// What a test compares of an installation: every file's bytes and mode by
// path, the launcher's folder aside (downloads) except version.ini.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(entry.path(), root).string();
    if (rel.rfind("launcher/", 0) == 0 && rel != "launcher/version.ini") continue;
    struct stat st;
    if (stat(entry.path().c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_mode & 07777);
    if (entry.is_regular_file()) what += " " + ReadFileOrEmpty(entry.path().string());
    out[rel] = what;
  }
  return out;
}

// A copy of the tree `from` as `to` with every name spelt in upper case.
void CopyUpperCased(const std::string& from, const std::string& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    std::string name = entry.path().filename().string();
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (entry.is_directory()) {
      CopyUpperCased(entry.path().string(), to + "/" + upper);
    } else {
      fs::copy_file(entry.path(), to + "/" + upper);
      fs::permissions(to + "/" + upper, fs::status(entry.path()).permissions());
    }
  }
}

const char kGameV1[] = "#!/bin/sh\necho \"game 1 $*\" > started.log\n";
const char kGameV2[] = "#!/bin/sh\necho \"game 2 $*\" > started.log\n";

class EngineCaseUpdateTest : public EngineUpdateTest {
 protected:
  void SetUp() override {
    EngineUpdateTest::SetUp();
    if (HasFatalFailure()) return;
    // Trees of 1.0 and 1.1 with a start script, and the patch between them
    // twice: made from the same names, and from names in upper case.
    fs::create_directories(dir_.Sub("t"));
    fs::copy(assets_->dir.Sub("v1"), dir_.Sub("t/v1"), fs::copy_options::recursive);
    fs::copy(assets_->dir.Sub("v2"), dir_.Sub("t/v2"), fs::copy_options::recursive);
    for (auto [v, text] : {std::pair{"v1", kGameV1}, std::pair{"v2", kGameV2}}) {
      dir_.WriteFile(std::string("t/") + v + "/game.sh", text);
      fs::permissions(dir_.Sub(std::string("t/") + v + "/game.sh"), fs::perms(0755));
    }
    CopyUpperCased(dir_.Sub("t/v1"), dir_.Sub("t/V1"));
    CopyUpperCased(dir_.Sub("t/v2"), dir_.Sub("t/V2"));
    same_line_ = MakeCasePatch("v1", "v2", "same");
    upper_line_ = MakeCasePatch("V1", "V2", "upper");
    fs::copy_file(dir_.Sub("t/v1/game.sh"), install_ + "/game.sh");
    fs::permissions(install_ + "/game.sh", fs::perms(0755));
    dir_.WriteFile("game/launcher/launcher.ini",
                   "[Launcher]\r\nPatchInfo=" + nginx_->Url("/patchinfo.ini") + "\r\nServerInfo=" +
                       nginx_->Url("/serverinfo.ini") + "\r\nGameExe=game.sh\r\n");
    pristine_ = dir_.Sub("pristine");
    fs::copy(install_, pristine_, fs::copy_options::recursive);
  }

  // Makes the patch 1.0 to 1.1 between trees t/`from` and t/`to` into
  // patches-`name`/; returns its patch-list line.
  std::string MakeCasePatch(const std::string& from, const std::string& to,
                            const std::string& name) {
    std::string out = dir_.Sub("t/patches-" + name);
    fs::create_directories(out);
    std::string line_file = dir_.Sub("t/" + name + ".line");
    EXPECT_EQ(Tool("epktool",
                   {"mkpatch", dir_.Sub("t/" + from), dir_.Sub("t/" + to), out, "--from", "1.0",
                    "--to", "1.1"},
                   line_file),
              0);
    return ReadFileOrEmpty(line_file);
  }

  // Serves patch `name` as the one from 1.0 to 1.1, the installation as it
  // was at the start; runs the launcher in hidden mode (it starts the game).
  int UpdateWith(const std::string& name, const std::string& line) {
    fs::remove_all(install_);
    fs::copy(pristine_, install_, fs::copy_options::recursive);
    fs::copy_file(dir_.Sub("t/patches-" + name + "/game(1.0-1.1).epk"),
                  www_ + "/patches/game(1.0-1.1).epk", fs::copy_options::overwrite_existing);
    PublishPatchInfo("1.1", line);
    ClearTrace();
    return RunLauncher({"web", "77"});
  }

  std::string WaitForGame() {
    uint64_t start = platform::NowMs();
    while (Installed("started.log").empty() && platform::NowMs() - start < 10000) {
      platform::SleepMs(20);
    }
    return Installed("started.log");
  }

  std::string pristine_, same_line_, upper_line_;
};

TEST_F(EngineCaseUpdateTest, APatchInAnotherCasePatchesAsTheSameCaseDoes) {
  ASSERT_NE(ReadFileOrEmpty(dir_.Sub("t/patches-upper/game(1.0-1.1).epk")),
            ReadFileOrEmpty(dir_.Sub("t/patches-same/game(1.0-1.1).epk")));
  ASSERT_EQ(UpdateWith("same", same_line_), 0);
  EXPECT_EQ(WaitForGame(), "game 2 launcher|web 77\n");
  auto same = Snapshot(install_);
  ASSERT_EQ(UpdateWith("upper", upper_line_), 0);
  // The start script was replaced, kept its mode and started the game.
  EXPECT_EQ(WaitForGame(), "game 2 launcher|web 77\n");
  EXPECT_EQ(Snapshot(install_), same);
  EXPECT_EQ(same.at("game.sh"), "493 " + std::string(kGameV2));  // 0755
  EXPECT_NE(same.at("launcher/version.ini").find("LocalGame=1.1"), std::string::npos);
  ExpectTree("v2");
}

TEST_F(EngineCaseUpdateTest, TwoNamesThatDifferOnlyInCaseRefuseThePatchWithNothingChanged) {
  dir_.WriteFile("pristine/README.txt", "a second readme\n");
  ASSERT_EQ(UpdateWith("same", same_line_), 1);
  EXPECT_EQ(Snapshot(install_), Snapshot(pristine_));
  std::vector<std::string> boxes = Traced({"box"});
  ASSERT_EQ(boxes.size(), 1u);
  // The launcher's own table predates the text: the names are shown anyway.
  EXPECT_NE(boxes[0].find(install_ + "/README.txt"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find(install_ + "/readme.txt"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[0].rfind("box\tError\t", 0), 0u) << boxes[0];
  EXPECT_TRUE(Traced({"start"}).empty());
}

}  // namespace
}  // namespace engine_testing
