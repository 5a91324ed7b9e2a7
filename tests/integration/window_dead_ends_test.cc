// The Qt window on a virtual display where something goes wrong: an
// unusable configuration, a game that doesn't start, an update that ends
// without completing. Each is said, and the run's status tells.
#include "tests/integration/window_fixture.h"

namespace engine_testing {
namespace {

TEST_F(WindowTest, AnUnusableConfigurationIsSaidInABoxAndFails) {
  const std::string ini = install_ + "/launcher/launcher.ini";
  dir_.WriteFile("game/launcher/launcher.ini",
                 "[Launcher]\nPatchInf=" + nginx_->Url("/patchinfo.ini") + "\nGameExe=demo-game\n");
  Child launcher =
      Start(install_ + "/launcher.x86_64", {}, install_, WindowEnv({"LAUNCHER_ANSWERS=ok"}));
  EXPECT_EQ(Wait(launcher), 1);
  EXPECT_EQ(Traced({"badconfig"}), std::vector<std::string>{"badconfig\t" + ini + "\tPatchInfo"});
  EXPECT_EQ(Traced({"box"}),
            std::vector<std::string>{"box\tError\tThe launcher's configuration can't be used: " +
                                     ini + ": no PatchInfo\tok\tok"});
  EXPECT_NE(ReadFileOrEmpty(dir_.Sub("out.log"))
                .find("launcher: unusable configuration: " + ini + ": no PatchInfo"),
            std::string::npos);
  EXPECT_TRUE(nginx_->AccessLog().empty());
}

TEST_F(WindowTest, AGameThatDoesNotStartIsSaidInABoxAndFails) {
  std::string ini = ReadFileOrEmpty(install_ + "/launcher/launcher.ini");
  ini.replace(ini.find("GameExe=demo-game"), 17, "GameExe=no-such-game");
  dir_.WriteFile("game/launcher/launcher.ini", ini);
  Child launcher =
      Start(install_ + "/launcher.x86_64", {}, install_, WindowEnv({"LAUNCHER_ANSWERS=ok"}));
  ASSERT_TRUE(WaitForTrace({"post", "UM_UPDATE_DONE"}));
  ASSERT_TRUE(PressButton(1002));
  EXPECT_EQ(Wait(launcher), 1);
  auto boxes = Traced({"box", "Error"});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "box\tError\tThe game " + install_ +
                          "/no-such-game could not be started: No such file or directory\tok\tok");
}

TEST_F(WindowTest, AnEndWithoutCompletingShowsItsReasonAndCloseStillWorks) {
  dir_.WriteFile("www/patchinfo.ini", "<html><body>Bad Gateway</body></html>\n");
  Child launcher = Start(install_ + "/launcher.x86_64", {}, install_, WindowEnv());
  const std::string reason =
      "The file from " + nginx_->Url("/patchinfo.ini") + " is not the update information file.";
  ASSERT_TRUE(
      WaitForTrace({"post", "UM_STATUS_TEXT", reason + " Please tell the game's publisher.", "4"}));
  GrabScreen("dead-end.png");
  ASSERT_TRUE(PressButton(1005));
  EXPECT_EQ(Wait(launcher), 0);
  EXPECT_TRUE(Traced({"post", "UM_UPDATE_DONE"}).empty());
}

}  // namespace
}  // namespace engine_testing
