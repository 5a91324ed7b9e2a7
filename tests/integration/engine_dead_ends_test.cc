// The built launcher against nginx where something goes wrong: every end
// that isn't a completed update says why (a box, the status text, standard
// error) and ends with a status that tells; the game's failed start too.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/integration/engine_update_fixture.h"

namespace engine_testing {
namespace {

constexpr int kUpdated = 0;
constexpr int kFailed = 1;

class EngineDeadEndsTest : public EngineUpdateTest {
 protected:
  void SetUp() override {
    EngineUpdateTest::SetUp();
    // The game is current: only the patch and server information files.
    dir_.WriteFile("game/launcher/version.ini", "[version]\nLocalLauncher=1\nLocalGame=1.2\n");
  }
  std::string Output() { return ReadFileOrEmpty(dir_.Sub("out.log")); }
  void SetGameExe(const std::string& line) {
    dir_.WriteFile("game/launcher/launcher.ini",
                   "[Launcher]\nPatchInfo=" + nginx_->Url("/patchinfo.ini") +
                       "\nServerInfo=" + nginx_->Url("/serverinfo.ini") + "\n" + line);
  }
};

TEST_F(EngineDeadEndsTest, AGameThatDoesNotStartIsSaidAndTheRunFails) {
  dir_.WriteFile("game/not-a-program", "just text\n");
  struct Case {
    const char* game_exe;
    const char* reason;  // strerror's words
  } cases[] = {
      {"no-such-game", "No such file or directory"},
      {"not-a-program", "Permission denied"},
      {"launcher", "Permission denied"},  // a folder
  };
  for (const Case& c : cases) {
    SetGameExe(std::string("GameExe=") + c.game_exe + "\n");
    ClearTrace();
    fs::remove(dir_.Sub("out.log"));
    // Hidden mode starts the game by itself once the game is current.
    EXPECT_EQ(RunLauncher({"web", "77"}), kFailed) << c.game_exe;
    std::string program = install_ + "/" + c.game_exe;
    auto boxes = Traced({"box", "Error"});
    ASSERT_EQ(boxes.size(), 1u) << c.game_exe;
    EXPECT_NE(boxes[0].find(program), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(c.reason), std::string::npos) << boxes[0];
    // Without a terminal the box's text is on standard error.
    EXPECT_NE(Output().find(c.reason), std::string::npos) << Output();
    EXPECT_EQ(Traced({"exit"}), std::vector<std::string>{"exit\t1"});
  }
  // The same installation with a game that runs ends with 0.
  SetGameExe("GameExe=demo-game\n");
  ClearTrace();
  EXPECT_EQ(RunLauncher({"web", "77"}), kUpdated);
  EXPECT_EQ(Traced({"start", install_ + "/demo-game"}).size(), 1u);
}

}  // namespace
}  // namespace engine_testing
