// The downloader hand-off inside one process: the commands posted to the
// downloader's window, the probe of its mutex before a stop or a start, and
// the wait for its first data.
#include "engine/downloader_handoff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/downloader_names.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/named_mutex.h"
#include "platform/window_channel.h"
#include "tests/engine/downloader_fixture.h"
#include "window/notifications.h"

namespace {

using engine_testing::InstallationTest;

// A stand-in for the downloader's window that counts the commands it gets.
class FakeDownloaderWindow {
 public:
  FakeDownloaderWindow() {
    EXPECT_TRUE(endpoint_.Open(engine::kDownloaderWindowClass, engine::kDownloaderName,
                               [this](const platform::WindowMessage& m) {
                                 std::lock_guard<std::mutex> lock(mutex_);
                                 received_.push_back(m);
                                 changed_.notify_all();
                               }));
  }
  // The codes of the commands received, after waiting up to `wait_ms` for
  // `count` of them.
  std::vector<int64_t> Codes(size_t count, int wait_ms = 3000) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(wait_ms),
                      [&] { return received_.size() >= count; });
    std::vector<int64_t> codes;
    for (const platform::WindowMessage& m : received_) {
      EXPECT_EQ(m.message, ui::WM_COMMAND);
      EXPECT_EQ(m.wparam, ui::CMD_DOWNLOADER);
      codes.push_back(m.lparam);
    }
    return codes;
  }

 private:
  platform::WindowEndpoint endpoint_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<platform::WindowMessage> received_;
};

using DownloaderHandoffTest = InstallationTest;

TEST_F(DownloaderHandoffTest, CommandsReachTheWindowOnlyWhenItExists) {
  engine::Process& p = MakeEngine("NewDownloader=http://h/mini/dl.x86_64\n", "IsMini=1\n");
  p.NotifyDownloader(1);  // no window: nothing happens
  EXPECT_EQ(Trace().find("CMD_DOWNLOADER"), std::string::npos);

  FakeDownloaderWindow downloader;
  p.StopDownloader();  // its mutex isn't held: it doesn't run
  p.NotifyDownloader(1);
  p.NotifyDownloader(2);
  {
    platform::NamedMutex marker;
    bool exists = false;
    ASSERT_TRUE(marker.Create(engine::kDownloaderName, &exists));
    p.StopDownloader();
  }
  EXPECT_EQ(downloader.Codes(3), (std::vector<int64_t>{1, 2, 0}));
  EXPECT_NE(Trace().find("post\tCMD_DOWNLOADER\t1236\t0\n"), std::string::npos);
}

TEST_F(DownloaderHandoffTest, StartsTheInstalledProgramOnlyWhenNoneRunsAndItIsThere) {
  engine::Process& p = MakeEngine("NewDownloader=http://h/a,http://h/mini/dl.x86_64\n", "");
  EXPECT_EQ(engine::InstalledDownloaderPath(p), dir_.Sub("dl.x86_64"));
  EXPECT_FALSE(p.StartDownloader());  // not installed: nothing is started
  EXPECT_EQ(Trace().find("start"), std::string::npos);
  {
    platform::NamedMutex marker;
    bool exists = false;
    ASSERT_TRUE(marker.Create(engine::kDownloaderName, &exists));
    std::string installed = dir_.WriteFile("dl.x86_64", "#!/bin/sh\nexit 0\n");
    ASSERT_TRUE(platform::SetFileMode(installed, 0755));
    EXPECT_FALSE(p.StartDownloader());
    EXPECT_EQ(Trace().find("start\t"), std::string::npos);
  }
  EXPECT_TRUE(p.StartDownloader());
  EXPECT_NE(Trace().find("start\t" + dir_.Sub("dl.x86_64") + "\t\t" + dir_.path() + "/\n"),
            std::string::npos)
      << Trace();
}

TEST_F(DownloaderHandoffTest, EmptyNewDownloaderStartsNothingButStillWaitsForData) {
  engine::Process& p = MakeEngine("NewDownloader=\n", "IsMini=1\n");
  EXPECT_EQ(engine::InstalledDownloaderPath(p), "");
  dir_.WriteFile("data/map/s10.epk", "x");
  FakeDownloaderWindow downloader;
  EXPECT_TRUE(p.RunDownloaderSteps());
  EXPECT_EQ(Trace().find("start\t"), std::string::npos);
  EXPECT_EQ(downloader.Codes(1), (std::vector<int64_t>{2}));
  // The data was there: no waiting status, the done notification at once.
  std::vector<ui::Notification> posted = window_.Notifications();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, ui::UM_DOWNLOADER_DONE);
}

TEST_F(DownloaderHandoffTest, WaitsForTheFirstDataThenPostsDone) {
  engine::Process& p = MakeEngine("", "IsMini=1\n");
  std::thread late([&] {
    platform::SleepMs(1500);
    dir_.WriteFile("data/map/s10.epk", "x");
  });
  EXPECT_TRUE(engine::WaitForFirstData(p));
  late.join();
  std::vector<ui::Notification> posted = window_.Notifications();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].message, ui::UM_STATUS_TEXT);
  EXPECT_NE(posted[0].text.find("WaitDownloader"), std::string::npos);  // no table: miss text
  EXPECT_EQ(posted[0].lparam, 3);
  EXPECT_EQ(posted[1].message, ui::UM_DOWNLOADER_DONE);
}

TEST_F(DownloaderHandoffTest, StopDuringTheWaitEndsWithinASecondWithoutDone) {
  engine::Process& p = MakeEngine("", "IsMini=1\n");
  uint64_t stop_at = 0;
  std::thread stopper([&] {
    platform::SleepMs(700);
    stop_at = platform::NowMs();
    p.RequestStop();
  });
  EXPECT_FALSE(engine::WaitForFirstData(p));
  uint64_t ended = platform::NowMs();
  stopper.join();
  EXPECT_LE(ended - stop_at, 1500u);
  EXPECT_GT(window_.Count(ui::UM_STATUS_TEXT), 0u);
  EXPECT_EQ(window_.Count(ui::UM_DOWNLOADER_DONE), 0u);
}

}  // namespace
