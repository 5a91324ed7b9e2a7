// The console window's waits for the engine's worker: a stop while the
// worker is blocked in a sent notification, and a close request that comes
// during that wait.
#include "ui/console/console_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/app_state.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "tests/support/fault_http_server.h"
#include "tests/support/temp_dir.h"
#include "window/notifications.h"

namespace ui {
namespace {

using testing_support::ReadFileOrEmpty;

class ConsoleWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::SetAppName("launcher");
    setenv("LAUNCHER_TRACE", dir_.Sub("trace.log").c_str(), 1);
    platform::ResetTrace();
    ASSERT_TRUE(server_.ok());
    dir_.WriteFile("launcher/launcher.ini",
                   "[Launcher]\nGameExe=game\nPatchInfo=" + server_.Url("/patchinfo.ini") + "\n");
    dir_.WriteFile("launcher/version.ini", "[version]\nLocalLauncher=1\nLocalGame=1\n");
    std::string program = dir_.WriteFile("launcher.x86_64", "launcher");
    engine::ProcessOptions options;
    options.embedded_config_source = program;
    window_ = std::make_unique<ConsoleWindow>(program, std::nullopt, options);
    ASSERT_TRUE(window_->process().config().loaded);
  }
  void TearDown() override {
    window_.reset();
    unsetenv("LAUNCHER_TRACE");
    platform::ResetTrace();
  }

  // Starts the engine without handling anything on this thread, and waits
  // until its worker is blocked in the sent UM_LATEST_LAUNCHER_VERSION.
  void StartUntilTheWorkerSends() {
    ASSERT_TRUE(window_->process().Start(window_.get()));
    uint64_t start = platform::NowMs();
    while (ReadFileOrEmpty(dir_.Sub("trace.log")).find("send\tUM_LATEST_LAUNCHER_VERSION") ==
           std::string::npos) {
      ASSERT_LT(platform::NowMs() - start, 30000u) << "the worker never sent";
      platform::SleepMs(10);
    }
    platform::SleepMs(50);
    EXPECT_TRUE(window_->process().WorkerRunning());  // blocked until handled
  }

  static void ServePatchInfo(testing_support::FaultConnection& c, const std::string&) {
    std::string body = "[version]\nlatest_launch=1\nlatest_game=1\n";
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }

  testing_support::TempDir dir_;
  testing_support::FaultHttpServer server_{ServePatchInfo};
  std::unique_ptr<ConsoleWindow> window_;
};

TEST_F(ConsoleWindowTest, AStopWhileTheWorkerWaitsInASentNotificationEnds) {
  StartUntilTheWorkerSends();
  window_->StopEngine();
  EXPECT_FALSE(window_->process().WorkerRunning());
}

TEST_F(ConsoleWindowTest, ACloseRequestDuringTheWaitIsNotedNotActedOnInside) {
  StartUntilTheWorkerSends();
  // Queued behind the worker's notification: handled inside the wait, it
  // must neither end the process there nor wait for the worker again.
  window_->Post(WM_CLOSE, 0, 0);
  window_->StopEngine();
  EXPECT_FALSE(window_->process().WorkerRunning());
  EXPECT_NE(ReadFileOrEmpty(dir_.Sub("trace.log")).find("post\tWM_CLOSE\t0\t0"), std::string::npos);
}

}  // namespace
}  // namespace ui
