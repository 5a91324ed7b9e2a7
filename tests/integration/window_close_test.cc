// Close requests that reach the Qt window at awkward moments: while the page
// module loads, and while a box of the engine's waits for its answer. Each
// must end the launcher with status 0, without finishing what it was at.
#include "tests/integration/window_fixture.h"

namespace engine_testing {
namespace {

using WindowCloseTest = WindowNewsTest;

TEST_F(WindowCloseTest, ACloseWhileThePageModuleLoadsEndsBeforeThePageIsMade) {
  // The module posts the close as it loads: the window handles it before
  // it goes on to make the page's view (which starts the web engine).
  std::string module = AddNewsPage();
  fs::remove(module);
  fs::copy_file(Bin("../tests/page-module-closing.so"), module);
  Child launcher = Start(install_ + "/launcher.x86_64", {}, install_, WindowEnv());
  EXPECT_EQ(Wait(launcher), 0) << ReadFileOrEmpty(dir_.Sub("out.log"));
  EXPECT_FALSE(Traced({"window", "painted"}).empty());
  EXPECT_EQ(Traced({"pagemodule"}), std::vector<std::string>{}) << "the view was made";
  EXPECT_EQ(Traced({"exit"}), std::vector<std::string>{"exit\t0"});
}

TEST_F(WindowCloseTest, ACloseWhileTheEngineAsksEndsWithoutAnAnswer) {
  // No patch leads on from the installed version: the engine asks the
  // player to fetch the full game, and would open the manual page once
  // the box is answered. The close ends the launcher instead.
  PublishPatchInfo("1.2", "1.1=1.2[]\n");
  Child launcher = Start(install_ + "/launcher.x86_64", {}, install_, WindowEnv());
  ASSERT_TRUE(WaitForTrace({"send", "UM_LATEST_GAME_VERSION"}));
  // Time for the box to open (a close just before it opens must end the
  // launcher all the same).
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ASSERT_TRUE(PostToWindow(ui::WM_CLOSE));
  EXPECT_EQ(Wait(launcher, 30000), 0) << ReadFileOrEmpty(dir_.Sub("out.log"));
  EXPECT_EQ(Traced({"exit"}), std::vector<std::string>{"exit\t0"});
  EXPECT_TRUE(Traced({"box"}).empty());
  EXPECT_TRUE(Traced({"start"}).empty());
  EXPECT_NE(VersionIni().find("LocalGame=1.0\r\n"), std::string::npos);
}

}  // namespace
}  // namespace engine_testing
