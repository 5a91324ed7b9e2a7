// The mini client's downloader end to end with the real launcher, the
// demo-downloader stand-in and nginx: started when it doesn't run, left
// alone when it does, replaced when a new version is published (and kept
// when that one is wrongly signed), and a stop during the wait for its data.
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "tests/integration/selfupdate_fixture.h"

namespace {

using selfupdate_testing::ReadFileOrEmpty;

class DownloaderNginxTest : public selfupdate_testing::UpdateServerTest {
 protected:
  void SetUp() override {
    UpdateServerTest::SetUp();
    if (HasFatalFailure()) return;
    installed_ = install_ + "/dl.x86_64";
    std::filesystem::copy_file(Bin("demo-downloader"), installed_);
    Configure("NewDownloader=" + nginx_->Url("/mini/dl.x86_64") + "\n",
              "LocalLauncher=1.0\nLocalGame=1.0\nLocalDownloader=1.0\nIsMini=1\n");
    PublishDownloader("1.0");
  }

  void PublishDownloader(const std::string& version) {
    PublishPatchInfo("latest_launch=1.0\nlatest_game=1.0\nlatest_downloader=" + version + "\n");
  }

  std::string FirstData() { return install_ + "/data/map/s10.epk"; }
  std::string Log() { return ReadFileOrEmpty(install_ + "/demo-downloader.log"); }
  bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }
  // Waits until the log ends with `tail`.
  bool WaitForLog(const std::string& tail, int timeout_ms = 5000) {
    for (int waited = 0; waited < timeout_ms; waited += 20, platform::SleepMs(20)) {
      if (EndsWith(Log(), tail)) return true;
    }
    return false;
  }
  // Starts the installed downloader as the test's own child and waits for
  // its window.
  pid_t StartOwnDownloader(const std::vector<std::string>& env) {
    pid_t child = StartChild(installed_, {}, install_, env);
    for (int i = 0; i < 250; ++i, platform::SleepMs(20)) {
      if (platform::FindWindowEndpoint("#32770", engine::kDownloaderName).valid()) return child;
    }
    ADD_FAILURE() << "the downloader's window never appeared";
    return child;
  }
  // Waits up to `timeout_ms` for a child to end; true when it did.
  bool Reaped(pid_t child, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 20, platform::SleepMs(20)) {
      if (waitpid(child, nullptr, WNOHANG) == child) return true;
    }
    return false;
  }
  std::string StartLine() { return "start\t" + installed_ + "\t\t" + install_ + "/\n"; }

  std::string installed_;
};

TEST_F(DownloaderNginxTest, StartsTheDownloaderAndWaitsForItsFirstData) {
  EXPECT_EQ(Launcher({}, {"DEMO_DOWNLOADER_DELAY_MS=1500"}), 0);
  std::string trace = Trace();
  EXPECT_EQ(Count(trace, StartLine()), 1u) << trace;
  size_t waiting = trace.find("post\tUM_STATUS_TEXT\tWaiting for the downloader");
  size_t done = trace.find("post\tUM_DOWNLOADER_DONE\t0\t0");
  size_t update_done = trace.find("post\tUM_UPDATE_DONE");
  ASSERT_NE(waiting, std::string::npos) << trace;
  EXPECT_LT(waiting, done);
  EXPECT_LT(done, update_done);
  EXPECT_NE(update_done, std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(FirstData()));
  // Every command reached the downloader: the launcher waited for the
  // started downloader's window before the first one, and the last one was
  // delivered although the downloader closes as the launcher ends.
  EXPECT_TRUE(WaitForLog("CMD_DOWNLOADER 1\nCMD_DOWNLOADER 2\n")) << Log();
  EXPECT_EQ(Log(), "CMD_DOWNLOADER 2\nCMD_DOWNLOADER 1\nCMD_DOWNLOADER 2\n");
  EXPECT_EQ(Requests("/mini/dl.x86_64"), 0u);
}

TEST_F(DownloaderNginxTest, ARunningDownloaderIsLeftAloneAndCommanded) {
  pid_t own = StartOwnDownloader({"DEMO_DOWNLOADER_DELAY_MS=0"});
  for (int i = 0; i < 100 && !std::filesystem::exists(FirstData()); ++i) platform::SleepMs(20);
  EXPECT_EQ(Launcher(), 0);
  std::string trace = Trace();
  EXPECT_EQ(trace.find("start\t"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("Waiting for the downloader"), std::string::npos);
  EXPECT_NE(trace.find("post\tUM_DOWNLOADER_DONE"), std::string::npos);
  EXPECT_TRUE(WaitForLog("CMD_DOWNLOADER 2\nCMD_DOWNLOADER 1\nCMD_DOWNLOADER 2\n")) << Log();
  EXPECT_EQ(Log(), "CMD_DOWNLOADER 2\nCMD_DOWNLOADER 1\nCMD_DOWNLOADER 2\n");
  platform::PostWindowMessage(platform::FindWindowEndpoint("#32770", engine::kDownloaderName),
                              ui::WM_COMMAND, ui::CMD_DOWNLOADER, 0);
  EXPECT_TRUE(Reaped(own, 3000));
}

TEST_F(DownloaderNginxTest, ANewDownloaderReplacesTheRunningOneOnlyWhenRightlySigned) {
  ASSERT_EQ(Sign(launcher_), 0);
  for (const char* key : {"key.pem", "other.pem"}) {
    bool right = std::string(key) == "key.pem";
    SCOPED_TRACE(key);
    std::filesystem::copy_file(Bin("demo-downloader"), installed_,
                               std::filesystem::copy_options::overwrite_existing);
    dir_.WriteFile("game/launcher/version.ini",
                   "[version]\nLocalLauncher=1.0\nLocalGame=1.0\nLocalDownloader=1.0\nIsMini=1\n");
    std::filesystem::remove(install_ + "/demo-downloader.log");
    std::filesystem::remove(dir_.Sub("trace.log"));
    std::string published = www_ + "/mini/dl.x86_64";
    std::filesystem::create_directories(www_ + "/mini");
    std::filesystem::copy_file(Bin("demo-downloader"), published,
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(published, std::ios::app) << "version 2.0";
    ASSERT_EQ(Sign(published, key), 0);
    PublishDownloader("2.0");
    std::string old_program = ReadFileOrEmpty(installed_);

    // The old downloader never delivers and takes two seconds to end after
    // command 0.
    std::filesystem::remove(FirstData());
    pid_t old = StartOwnDownloader(
        {"DEMO_DOWNLOADER_DELAY_MS=600000", "DEMO_DOWNLOADER_STOP_DELAY_MS=2000"});
    uint64_t start = platform::NowMs();
    EXPECT_EQ(Launcher({}, {"DEMO_DOWNLOADER_DELAY_MS=300"}), 0);
    EXPECT_TRUE(Reaped(old, 5000));
    std::string trace = Trace();
    EXPECT_EQ(Count(trace, StartLine()), 1u) << trace;
    EXPECT_NE(trace.find("post\tUM_UPDATE_DONE"), std::string::npos) << trace;
    EXPECT_EQ(Log().rfind("CMD_DOWNLOADER 0\n", 0), 0u) << Log();
    // Only the started downloader delivers the first data, and it gets
    // the commands that follow.
    EXPECT_NE(trace.find("post\tUM_DOWNLOADER_DONE"), std::string::npos) << trace;
    EXPECT_TRUE(std::filesystem::exists(FirstData()));
    EXPECT_TRUE(WaitForLog("CMD_DOWNLOADER 1\nCMD_DOWNLOADER 2\n")) << Log();
    EXPECT_EQ(Log(), "CMD_DOWNLOADER 0\nCMD_DOWNLOADER 2\nCMD_DOWNLOADER 1\nCMD_DOWNLOADER 2\n");
    if (right) {
      EXPECT_GE(platform::NowMs() - start, 2000u);  // it waited for the old one to end
      EXPECT_EQ(ReadFileOrEmpty(installed_), ReadFileOrEmpty(published));
      EXPECT_EQ(platform::FileMode(installed_) & 0100, 0100);
      EXPECT_NE(VersionIni().find("LocalDownloader=2.0"), std::string::npos) << VersionIni();
    } else {
      EXPECT_FALSE(std::filesystem::exists(install_ + "/launcher/dl.x86_64"));
      EXPECT_EQ(ReadFileOrEmpty(installed_), old_program);
      EXPECT_NE(VersionIni().find("LocalDownloader=1.0"), std::string::npos) << VersionIni();
    }
    // The started downloader ends once the launcher has gone.
    bool gone = false;
    for (int i = 0; i < 250 && !gone; ++i, platform::SleepMs(20)) {
      gone = !platform::FindWindowEndpoint("#32770", engine::kDownloaderName).valid();
    }
    EXPECT_TRUE(gone);
  }
}

TEST_F(DownloaderNginxTest, AFailedReplacementLeavesTheInstalledDownloaderToStart) {
  ASSERT_EQ(Sign(launcher_), 0);
  std::string published = www_ + "/mini/dl.x86_64";
  std::filesystem::create_directories(www_ + "/mini");
  std::filesystem::copy_file(Bin("demo-downloader"), published);
  std::ofstream(published, std::ios::app) << "version 2.0";
  ASSERT_EQ(Sign(published), 0);
  PublishDownloader("2.0");
  std::string old_program = ReadFileOrEmpty(installed_);
  // The launcher's first rename is the one that puts the new program in
  // place (the downloader itself retries its own).
  EXPECT_EQ(Launcher({}, {"DEMO_DOWNLOADER_DELAY_MS=300", "LAUNCHER_FAULT=fail-rename:1"}), 0);
  std::string trace = Trace();
  EXPECT_EQ(ReadFileOrEmpty(installed_), old_program);
  EXPECT_EQ(platform::FileMode(installed_) & 0100, 0100);
  EXPECT_EQ(Count(trace, StartLine()), 1u) << trace;
  EXPECT_NE(trace.find("post\tUM_UPDATE_DONE"), std::string::npos) << trace;
  EXPECT_NE(VersionIni().find("LocalDownloader=1.0"), std::string::npos) << VersionIni();
}

TEST_F(DownloaderNginxTest, NothingIsStartedThatIsNotThere) {
  std::filesystem::remove(installed_);
  std::filesystem::create_directories(install_ + "/data/map");
  dir_.WriteFile("game/data/map/s10.epk", "first data");
  EXPECT_EQ(Launcher(), 0);
  std::string trace = Trace();
  EXPECT_EQ(Count("\n" + trace, "\nstart"), 0u) << trace;  // neither "start" nor "startfailed"
  EXPECT_NE(trace.find("post\tUM_UPDATE_DONE"), std::string::npos) << trace;
}

TEST_F(DownloaderNginxTest, OnlyWhatOtherProgramsMaySendComesInFromOutside) {
  // A hidden launcher waits for the downloader's first data, which never
  // comes; another process posts it the engine's own notifications.
  pid_t launcher =
      StartChild(launcher_, {"web", "1"}, install_, {"DEMO_DOWNLOADER_DELAY_MS=600000"});
  bool waiting = false;
  for (int i = 0; i < 1500 && !waiting; ++i, platform::SleepMs(20)) {
    waiting = Trace().find("Waiting for the downloader") != std::string::npos;
  }
  ASSERT_TRUE(waiting) << Trace();
  platform::WindowHandle window = platform::FindWindowEndpoint("#32770", "Game Launcher");
  ASSERT_TRUE(window.valid());
  EXPECT_TRUE(platform::PostWindowMessage(window, ui::UM_UPDATE_DONE, 0, 0));
  EXPECT_TRUE(platform::PostWindowMessage(window, ui::UM_DOWNLOADER_DONE, 0, 0));
  EXPECT_TRUE(platform::PostWindowMessage(window, ui::UM_DOWNLOADER_PROGRESS, 0, 500));
  bool dropped = false;
  for (int i = 0; i < 500 && !dropped; ++i, platform::SleepMs(20)) {
    dropped = Count(Trace(), "\ndrop\t") == 2;
  }
  EXPECT_TRUE(dropped) << Trace();
  kill(launcher, SIGINT);
  int status = 0;
  for (int i = 0; i < 500 && waitpid(launcher, &status, WNOHANG) == 0; ++i) platform::SleepMs(20);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 130);  // stopped: nothing was updated
  std::string trace = Trace();
  EXPECT_NE(trace.find("\ndrop\tUM_UPDATE_DONE\t0\t0\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("\ndrop\tUM_DOWNLOADER_DONE\t0\t0\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("game.bin"), std::string::npos) << trace;  // the game never started
}

TEST_F(DownloaderNginxTest, AStopDuringTheWaitForTheFirstDataEndsTheLauncher) {
  pid_t launcher = StartChild(launcher_, {}, install_, {"DEMO_DOWNLOADER_DELAY_MS=600000"});
  bool waiting = false;
  for (int i = 0; i < 1500 && !waiting; ++i, platform::SleepMs(20)) {
    waiting = Trace().find("Waiting for the downloader") != std::string::npos;
  }
  ASSERT_TRUE(waiting) << Trace();
  uint64_t stop_at = platform::NowMs();
  kill(launcher, SIGINT);
  int status = 0;
  for (int i = 0; i < 250 && waitpid(launcher, &status, WNOHANG) == 0; ++i) platform::SleepMs(20);
  EXPECT_LT(platform::NowMs() - stop_at, 3000u);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_EQ(Trace().find("UM_DOWNLOADER_DONE"), std::string::npos);
  EXPECT_EQ(Trace().find("UM_UPDATE_DONE"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(FirstData()));
}

}  // namespace
