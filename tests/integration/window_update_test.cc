// The Qt window through whole runs on a virtual display against nginx: the
// update with the start button, the close button during a download, a
// second launcher raising the first, and hidden mode.
#include <chrono>
#include <cstdio>

#include "tests/integration/window_fixture.h"

namespace engine_testing {
namespace {

using Clock = std::chrono::steady_clock;

TEST_F(WindowTest, WholeUpdateEnablesStartAndTheButtonStartsTheGame) {
  Child launcher = Start(install_ + "/launcher.x86_64", {}, install_, WindowEnv());
  ASSERT_TRUE(WaitForTrace({"window", "painted"}));
  ASSERT_TRUE(WaitForTrace({"post", "UM_UPDATE_DONE"}));
  ExpectTree("v3");
  GrabScreen("done.png");
  ASSERT_TRUE(PressButton(1002));
  EXPECT_EQ(Wait(launcher), 0) << ReadFileOrEmpty(dir_.Sub("out.log"));
  EXPECT_EQ(Traced({"start"}), std::vector<std::string>{"start\t" + install_ + "/demo-game\t" +
                                                        "launcher\t" + install_ + "/"});
}

class WindowThrottledTest : public WindowTest {
 protected:
  size_t BigFileBytes() override { return 1536 * 1024; }
  std::string NginxExtra() override { return "location /patches/ { limit_rate 100k; }"; }
};

TEST_F(WindowThrottledTest, StartIsDisabledDuringTheUpdateAndCloseEndsAtOnce) {
  Child launcher = Start(install_ + "/launcher.x86_64", {}, install_, WindowEnv());
  ASSERT_TRUE(WaitForTrace({"post", "UM_DOWNLOAD_RATE"}));
  // The start button is still disabled: pressing it does nothing.
  ASSERT_TRUE(PressButton(1002));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(Traced({"start"}).empty());
  GrabScreen("downloading.png");
  auto before = Clock::now();
  ASSERT_TRUE(PressButton(1005));
  EXPECT_EQ(Wait(launcher, 30000), 0);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before).count();
  EXPECT_LT(ms, 5000) << "the close button took " << ms << " ms";
  std::printf("the close button ended the launcher in %lld ms\n", static_cast<long long>(ms));
  EXPECT_TRUE(Traced({"post", "UM_UPDATE_DONE"}).empty());
  EXPECT_TRUE(Traced({"start"}).empty());
}

TEST_F(WindowThrottledTest, SecondLauncherRaisesTheFirstWindow) {
  Child first = Start(install_ + "/launcher.x86_64", {}, install_, WindowEnv());
  ASSERT_TRUE(WaitForTrace({"window", "painted"}));
  Child second = Start(install_ + "/launcher.x86_64", {}, install_, WindowEnv());
  EXPECT_EQ(Wait(second), 1);
  EXPECT_TRUE(WaitForTrace({"window", "raised"}, 10000));
  EXPECT_TRUE(Traced({"box"}).empty());
  ASSERT_TRUE(PostToWindow(ui::WM_CLOSE));
  EXPECT_EQ(Wait(first, 30000), 0);
}

TEST_F(WindowTest, HiddenModeShowsNothingAndStartsTheGame) {
  Child launcher = Start(install_ + "/launcher.x86_64", {"web 77"}, install_, WindowEnv());
  // While it runs, no window of that title is ever viewable.
  bool seen = false;
  std::string probe = dir_.Sub("xwininfo.out");
  for (int i = 0; i < 400 && Traced({"exit"}).empty() && Traced({"start"}).empty(); ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("DISPLAY", display_.c_str(), 1);
      int out = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(out, 2);
      testing_support::ExecProgram("/usr/bin/xwininfo", {"-root", "-tree"});
    }
    testing_support::WaitForChild(pid, 10000);
    std::string tree = ReadFileOrEmpty(probe);
    if (tree.find(kTitle) != std::string::npos) seen = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(Wait(launcher), 0) << ReadFileOrEmpty(dir_.Sub("out.log"));
  EXPECT_FALSE(seen) << "a window titled " << kTitle << " was on the display";
  EXPECT_TRUE(Traced({"window"}).empty());
  EXPECT_EQ(Traced({"start"}), std::vector<std::string>{"start\t" + install_ + "/demo-game\t" +
                                                        "launcher|web 77\t" + install_ + "/"});
}

}  // namespace
}  // namespace engine_testing
