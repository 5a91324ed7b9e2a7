// Start-up of the built launcher: the text table, the program's name, the
// single instance, a missing configuration, and the console's question at
// the end of an update.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/named_mutex.h"
#include "tests/integration/engine_update_fixture.h"

namespace engine_testing {
namespace {

constexpr int kUpdated = 0;
constexpr int kFailed = 1;

class EngineStartupTest : public EngineUpdateTest {
 protected:
  void SetUp() override {
    EngineUpdateTest::SetUp();
    dir_.WriteFile("game/launcher/version.ini", "[version]\nLocalLauncher=1\nLocalGame=1.2\n");
  }
  // Waits until out.log holds `text`.
  bool WaitForOutput(const std::string& text) {
    uint64_t start = platform::NowMs();
    while (ReadFileOrEmpty(dir_.Sub("out.log")).find(text) == std::string::npos) {
      if (platform::NowMs() - start > 30000) return false;
      platform::SleepMs(20);
    }
    return true;
  }
};

TEST_F(EngineStartupTest, MissingTextTableIsSaidAndNothingElseHappens) {
  fs::remove(install_ + "/launcher/launcher_table.ini");
  // The file helper reports the file first; Yes goes on to start-up's own
  // box. Also before the replacement mode is looked at.
  EXPECT_EQ(RunLauncher({"a", "|", "b", "|", "c"}, {"LAUNCHER_ANSWERS=yes"}), kFailed);
  auto boxes = Traced({"box"});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("launcher/launcher_table.ini"), std::string::npos);
  EXPECT_EQ(boxes[1], "box\tError\tFile: launcher_table.ini could not found!\tok\tok");
  EXPECT_TRUE(nginx_->AccessLog().empty());
}

TEST_F(EngineStartupTest, StartedFromAnotherFolderItWorksInItsOwn) {
  Child child = Start(install_ + "/launcher.x86_64", {}, dir_.path());
  EXPECT_EQ(Wait(child), kUpdated);
  EXPECT_EQ(Installed("launcher/borough_config.ini"), "[server]\r\nname=demo\r\n");
}

TEST_F(EngineStartupTest, AnotherNameWithoutArgumentsEndsQuietly) {
  fs::copy_file(install_ + "/launcher.x86_64", install_ + "/launcher_new.x86_64");
  fs::create_directories(install_ + "/launcher_new");
  fs::copy_file(install_ + "/launcher/launcher_table.ini",
                install_ + "/launcher_new/launcher_table.ini");
  Child child = Start(install_ + "/launcher_new.x86_64", {}, install_);
  EXPECT_EQ(Wait(child), kFailed);
  EXPECT_EQ(Traced({"exit"}), std::vector<std::string>{"exit\t1"});
  EXPECT_TRUE(Traced({"box"}).empty());
  EXPECT_TRUE(nginx_->AccessLog().empty());
}

TEST_F(EngineStartupTest, AProgramNameWithoutExtensionEndsQuietly) {
  // Its configuration folder would share the program's name: nothing is
  // looked for, nothing is shown.
  fs::copy_file(install_ + "/launcher.x86_64", install_ + "/gamelauncher");
  Child child = Start(install_ + "/gamelauncher", {}, install_, {"LAUNCHER_ANSWERS=yes,yes"});
  EXPECT_EQ(Wait(child), kFailed);
  EXPECT_EQ(Traced({"exit"}), std::vector<std::string>{"exit\t1"});
  EXPECT_TRUE(Traced({"box"}).empty());
  EXPECT_TRUE(nginx_->AccessLog().empty());
}

TEST_F(EngineStartupTest, AnUnusableConfigurationSaysWhichFileLacksWhat) {
  const std::string launcher_ini = install_ + "/launcher/launcher.ini";
  const std::string version_ini = install_ + "/launcher/version.ini";
  const std::string good_launcher = ReadFileOrEmpty(launcher_ini);
  const std::string good_version = ReadFileOrEmpty(version_ini);
  struct Case {
    const char* what;
    std::string file;
    const char* contents;  // null: the file is missing
    std::string missing;   // as traced
  } cases[] = {
      {"launcher.ini missing", launcher_ini, nullptr, "file"},
      {"launcher.ini empty", launcher_ini, "", "[Launcher]"},
      {"launcher.ini garbage", launcher_ini, "\x7f\x01garbage\n=\n", "[Launcher]"},
      {"no [Launcher]", launcher_ini, "[Other]\nPatchInfo=http://x/p.ini\n", "[Launcher]"},
      {"no PatchInfo", launcher_ini, "[Launcher]\nGameExe=demo-game\n", "PatchInfo"},
      {"GameExe misspelt", launcher_ini, "[Launcher]\nPatchInfo=http://x/p.ini\nGamExe=g\n",
       "GameExe"},
      {"GameExe empty", launcher_ini, "[Launcher]\nPatchInfo=http://x/p.ini\nGameExe=\n",
       "GameExe"},
      {"version.ini missing", version_ini, nullptr, "file"},
      {"no [version]", version_ini, "LocalGame=1.2\n", "[version]"},
  };
  for (const Case& c : cases) {
    dir_.WriteFile("game/launcher/launcher.ini", good_launcher);
    dir_.WriteFile("game/launcher/version.ini", good_version);
    if (c.contents) {
      std::ofstream(c.file, std::ios::binary | std::ios::trunc) << c.contents;
    } else {
      fs::remove(c.file);
    }
    ClearTrace();
    fs::remove(dir_.Sub("out.log"));
    EXPECT_EQ(RunLauncher(), kFailed) << c.what;
    EXPECT_EQ(Traced({"badconfig"}),
              std::vector<std::string>{"badconfig\t" + c.file + "\t" + c.missing})
        << c.what;
    std::string said = ReadFileOrEmpty(dir_.Sub("out.log"));
    EXPECT_NE(said.find(c.file + ": " + (c.contents ? "no " + c.missing : "missing")),
              std::string::npos)
        << c.what << ": " << said;
  }
  EXPECT_TRUE(nginx_->AccessLog().empty());
}

TEST_F(EngineStartupTest, SecondLauncherWithoutAWindowToRaiseSaysSo) {
  setenv("XDG_RUNTIME_DIR", dir_.Sub("run").c_str(), 1);
  platform::NamedMutex first;
  bool exists = true;
  ASSERT_TRUE(first.Create("Zemra_launcher", &exists));
  EXPECT_EQ(RunLauncher(), kFailed);
  EXPECT_EQ(Traced({"box"}), std::vector<std::string>{"box\tWarning\tAlreadyRunning\tok\tok"});
  EXPECT_TRUE(nginx_->AccessLog().empty());
  unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(EngineStartupTest, SecondLauncherRaisesTheFirstAndTheQuestionStartsTheGame) {
  // The first launcher completes its update and waits for the answer to
  // "Start the game now?" on its standard input.
  Child first = Start(install_ + "/launcher.x86_64", {}, install_, {"DEMO_GAME_SECONDS=0"},
                      /*terminal_stdin=*/true);
  ASSERT_TRUE(WaitForOutput("Start the game now?"));
  Child second = Start(install_ + "/launcher.x86_64", {}, install_);
  EXPECT_EQ(Wait(second), kFailed);
  EXPECT_TRUE(Traced({"box"}).empty());
  EXPECT_TRUE(WaitForOutput("already running"));
  ASSERT_EQ(write(first.stdin_fd, "y\n", 2), 2);
  EXPECT_EQ(Wait(first), kUpdated);
  EXPECT_EQ(Traced({"start"}), std::vector<std::string>{"start\t" + install_ + "/demo-game\t" +
                                                        "launcher\t" + install_ + "/"});
}

}  // namespace
}  // namespace engine_testing
