// demo-downloader on its own: one instance per user, its progress to the
// launcher's window, the first data after its delay, its command log, and
// its end after command 0.
#include <filesystem>
#include <mutex>

#include "platform/window_channel.h"
#include "tests/integration/selfupdate_fixture.h"

namespace {

using selfupdate_testing::ReadFileOrEmpty;

class DownloaderStandInTest : public selfupdate_testing::UpdateServerTest {
 protected:
  std::string Log() { return ReadFileOrEmpty(install_ + "/demo-downloader.log"); }
};

TEST_F(DownloaderStandInTest, ReportsProgressDeliversLogsAndEndsOnCommandZero) {
  std::mutex mutex;
  std::vector<platform::WindowMessage> progress;
  platform::WindowEndpoint launcher_window;
  auto record = [&](const platform::WindowMessage& m) {
    std::lock_guard<std::mutex> lock(mutex);
    progress.push_back(m);
  };
  ASSERT_TRUE(launcher_window.Open("#32770", "Game Launcher", record));
  std::string program = Bin("demo-downloader");
  uint64_t start = platform::NowMs();
  pid_t child = StartChild(program, {}, install_, {"DEMO_DOWNLOADER_DELAY_MS=800"});
  platform::WindowHandle window;
  for (int i = 0; i < 250 && !window.valid(); ++i, platform::SleepMs(20)) {
    window = platform::FindWindowEndpoint("#32770", engine::kDownloaderName);
  }
  ASSERT_TRUE(window.valid());
  // A second one sees the mutex and ends at once.
  EXPECT_EQ(Run(program, {}, install_), 0);

  std::string first_data = install_ + "/data/map/s10.epk";
  for (int i = 0; i < 250 && !std::filesystem::exists(first_data); ++i) platform::SleepMs(20);
  EXPECT_TRUE(std::filesystem::exists(first_data));
  EXPECT_GE(platform::NowMs() - start, 800u);
  for (int64_t code : {2, 1, 0}) {
    EXPECT_TRUE(platform::PostWindowMessage(window, ui::WM_COMMAND, ui::CMD_DOWNLOADER, code));
  }
  int status = -1;
  for (int i = 0; i < 250 && waitpid(child, &status, WNOHANG) == 0; ++i) platform::SleepMs(20);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Log(), "CMD_DOWNLOADER 2\nCMD_DOWNLOADER 1\nCMD_DOWNLOADER 0\n");
  EXPECT_FALSE(platform::FindWindowEndpoint("#32770", engine::kDownloaderName).valid());

  launcher_window.Close();
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_GE(progress.size(), 2u);
  int64_t last = -1;
  for (const platform::WindowMessage& m : progress) {
    EXPECT_EQ(m.message, ui::UM_DOWNLOADER_PROGRESS);
    EXPECT_GE(m.lparam, last);
    EXPECT_LE(m.lparam, 1000);
    last = m.lparam;
  }
  EXPECT_EQ(last, 1000);
}

}  // namespace
